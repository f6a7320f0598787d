// Ground textures copied from a back buffer smaller than they are: in a
// 200 x 150 window method 2 composes each 256 x 256 texture in pieces and
// must give what method 3 draws through its framebuffer object.  A program
// of its own, for the window size.  Skips without a display.
#include <gtest/gtest.h>

#include <vector>

#include "engine/engine_settings.h"
#include "tests/support/game_window.h"
#include "tests/support/ground_view.h"
#include "track/ground_textures.h"

namespace {

using ground_view::Textures;

struct GroundSmallWindow : GameWindowTest<200, 150> {};

TEST_F(GroundSmallWindow, CopiedTexturesEqualTheFramebufferOnes) {
    ASSERT_EQ(viewport_size[0], 200);
    ASSERT_EQ(viewport_size[1], 150);
    for (bool lit : {false, true}) {
        SCOPED_TRACE(lit ? "per-pixel lighting" : "baked shading");
        if (lit && !shaders_active) continue;
        std::vector<Textures> copied = ground_view::sample_ground_textures(2, lit, 256);
        std::vector<Textures> drawn = ground_view::sample_ground_textures(3, lit, 256);
        ASSERT_EQ(copied.size(), lit ? (size_t)GROUND_KINDS : 1u);
        ASSERT_EQ(drawn.size(), copied.size());
        for (size_t kind = 0; kind < copied.size(); kind++) {
            ground_view::Difference d = ground_view::compare_textures(copied[kind], drawn[kind]);
            EXPECT_TRUE(ground_view::within_one(d)) << "kind " << kind << ": " << d.off_by_more << " off by up to "
                                                    << d.most;
        }
    }
}

}  // namespace
