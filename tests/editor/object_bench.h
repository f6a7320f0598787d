// The object tools' bench: the editor over a flat terrain made in memory
// (512 ft, height 10) with empty decal storage, no track objects, and two
// timing gates the test fills in; the cursor is read back in world units
// so that cases compare with where the tools really saw it.
#pragma once
#include "editor/object_tools.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/ground_fixture.h"
#include "track/decals.h"
#include "track/object_grid.h"
#include "track/timing_gates.h"
#include "track/track_objects.h"

namespace editor_fixture {

class ObjectBench : public MemoryTerrain {
protected:
    TimingGate gates[3] = {};
    void SetUp() override {
        MemoryTerrain::SetUp();
        current_terrain = &terrain_store;
        ground_fixture::give_decal_storage(&terrain_store);
        clear_track_objects();
        track_checkpoints = gates;
        checkpoint_count = 0;
        billboard_spacing_option.value = 1;
        decal_spacing_option.value = 0.75;
        orientation_option.selected = 0;
        hide_different_option.selected = 0;
        decal_level_option.selected = 0;
        granularity_option.value = 0;
    }
    void TearDown() override {
        track_checkpoints = nullptr;
        checkpoint_count = 0;
        clear_track_objects();
        free_object_grid();
        current_terrain = nullptr;
        MemoryTerrain::TearDown();
    }
    // Points at (x, z) and gives back where the editor sees the cursor.
    static void cursor(float x, float z, float out[2]) {
        point_at(x, z);
        mouse_world(out);
    }
};

}  // namespace editor_fixture
