// Random editing: thousands of random actions (any mode and setting, the
// mouse on gradient ends, in corners and far outside, gradients of no
// length, random edinfo lines) leave every height, gradient and statue
// finite and the track saving and loading; mutated edinfo files never
// break the reader.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <random>
#include <string>

#include "engine/streams.h"
#include "tests/editor/editor_track.h"
#include "track/terrain.h"

using namespace editor_fixture;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Feeds the editor random input and checks that its data stays usable. One test performs random
// actions on a loaded track, checks it at intervals, and finally saves and reloads it; the other
// puts damaged edinfo text through the reader and checks the gradients after each text. Both draw
// from one generator with a fixed seed, so a failure repeats, but adding or removing a draw
// changes everything after it. The checking helpers use ASSERT, which ends just the helper, so
// their callers look at HasFatalFailure before going on.
constexpr int ACTIONS = 1500, EDINFO_FILES = 10000;
#else
constexpr int ACTIONS = 10000, EDINFO_FILES = 100000;
#endif

// Every gradient finite, its arrays of one length, its distances rising.
void expect_sound_gradients() {
    const GrowArray& list = editor_state.gradients;
    for (int k = 0; k < list.count; k++) {
        const Gradient* g = grow_array_item<Gradient>(&list, k);
        ASSERT_TRUE(isfinite(g->x0) && isfinite(g->z0) && isfinite(g->x1) && isfinite(g->z1)) << k;
        // The two arrays run in parallel, with one type for each point, so a length mismatch would
        // pair points with the wrong types.
        ASSERT_EQ(g->points.count, g->types.count) << k;
        const ProfilePoint* p = grow_array_items<ProfilePoint>(&g->points);
        for (int i = 0; i < g->points.count; i++) {
            ASSERT_TRUE(isfinite(p[i].distance) && isfinite(p[i].height)) << k << " " << i;
            if (i) {
                // Strictly greater: two points at the same distance would make a segment of no
                // length.
                ASSERT_GT(p[i].distance, p[i - 1].distance) << k << " " << i;
            }
        }
    }
}

void expect_sound_track() {
    const Terrain* t = &terrain_store;
    for (size_t k = 0; k < (size_t)t->grid_size * t->grid_size; k++) ASSERT_TRUE(isfinite(t->heights[k])) << k;
    ASSERT_TRUE(isfinite(t->max_height) && isfinite(t->min_height));
    for (int k = 0; k < track_statues.count; k++) {
        const Statue* s = grow_array_item<Statue>(&track_statues, k);
        ASSERT_TRUE(isfinite(s->x) && isfinite(s->y) && isfinite(s->z) && isfinite(s->angle)) << k;
    }
    expect_sound_gradients();
}

// The reader over text in memory, as over an open file.
void read_edinfo_text(std::string text) {
    // fmemopen may refuse a buffer of size zero, so an empty text is replaced by a single blank
    // line.
    if (text.empty()) text = "\n";
    Stream* s = (Stream*)calloc(1, sizeof(Stream));
    // The stream reads straight from the text's own buffer. The text is passed by value, so it is
    // a private copy that lives until the stream is closed.
    FILE* f = fmemopen(&text[0], text.size(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(setup_stream(s, f, 0, (uint32_t)text.size()));
    read_edinfo_stream(s);
    close_stream(s);
}

class EditorFuzz : public EditorTrack {
protected:
    std::mt19937 random{12345};
    // Gives 0 to n - 1. n must be above zero, as the remainder by zero is undefined.
    int pick(int n) { return (int)(random() % (unsigned)n); }
    float uniform(float a, float b) { return a + (b - a) * (float)(random() % 1000001) / 1000000.0f; }

    void random_mouse() {
        const Gradient* g = selected_gradient_record();
        switch (pick(6)) {
        case 0:
            if (g) {
                // x and z are picked separately, so besides the two ends this also hits the points
                // that mix one end's x with the other's z.
                point_at(pick(2) ? g->x0 : g->x1, pick(2) ? g->z0 : g->z1);
                break;
            }
            // With no gradient selected there is no end to point at, so a corner is used.
            [[fallthrough]];
        case 1: point_at(pick(2) ? 0 : 512, pick(2) ? 0 : 512); break;
        case 2:
            // Set in pixels directly, close to the limits of an int, to try the arithmetic that
            // turns the mouse into a world point.
            mouse_pos[0] = pick(2) ? -pick(2000000000) : pick(2000000000);
            mouse_pos[1] = pick(2) ? -pick(2000000000) : pick(2000000000);
            break;
        default: point_at(uniform(-50, 560), uniform(-50, 560)); break;
        }
    }
    void random_settings() {
        editor_state.mode = pick(EDITOR_MODE_COUNT);
        // Covers -5 to 5 in quarter steps; the zoom below runs from -3 to 8 in eighths.
        strength_option.value = -5 + 0.25 * pick(41);
        radius_option.value = 1 + pick(128);
        focus_option.value = pick(33) / 32.0;
        zoom_option.value = -3 + 0.125 * pick(89);
        submode_option.selected = pick(3);
        tile_option.value = pick((int)tile_option.max + 1);
        // One time in twenty the view has no height, which tries divisions by it. It stays so
        // until the settings are next drawn.
        viewport_size[1] = pick(20) ? VIEW_PIXELS : 0;
    }
    void random_action() {
        static const char keys[] = "=-[]ilpuf123456789xdXMm{}q ";
        switch (pick(12)) {
        case 0: random_settings(); break;
        case 1:
        case 2:
        case 3: {
            random_mouse();
            press(KEY_CURSOR_LEFT);
            int held = pick(100);
            for (int k = 0; k < held; k++) {
                // The mouse jumps on about one tick in eight, so a drag mixes resting and sudden
                // moves.
                if (pick(8) == 0) random_mouse();
                editor_update();
            }
            release(KEY_CURSOR_LEFT);
            break;
        }
        // The 1 taken off leaves out the string's closing zero byte.
        case 4: press(keys[pick(sizeof keys - 1)]); break;
        case 5: press(8); break;
        case 6: {
            static const int widgets[] = {WIDGET_NEW_GRADIENT, WIDGET_COPY_GRADIENT, WIDGET_SET_FROM_TERRAIN,
                                          WIDGET_FLATTEN, WIDGET_SNAP_TO_GRADIENT, WIDGET_SEGMENT_TYPE};
            editor_state.hovered_widget = widgets[pick(6)];
            // Ranges from -1, for none, to the statue count, which is one past the last, so the
            // action must check the index itself.
            editor_state.selected_statue = pick(track_statues.count + 2) - 1;
            editor_state.selected_point = pick(4) - 1;
            editor_widget_action(KEY_ENTER);
            editor_state.hovered_widget = -1;
            break;
        }
        case 7:
            // A gradient dragged to no length, or its end far away.
            if (Gradient* g = selected_gradient_record()) {
                if (pick(2)) {
                    // Both ends on one point make the length zero, which tries code that divides
                    // by it.
                    g->x1 = g->x0, g->z1 = g->z0;
                } else {
                    g->x1 = uniform(-1e4f, 1e4f), g->z1 = uniform(-1e4f, 1e4f);
                }
            }
            break;
        case 8: {
            // Besides infinity, the lines hold numbers that fit a float while their squares do
            // not: ends 2e38 apart have a squared length far above the largest float.
            static const char* const lines[] = {"add_gradient 1 2 3 4", "add_gradient 5 5 5 5", "add_point 0 0 0",
                                                "add_point 1 1e30 1e30", "add_point 1 -5 3", "add_point 0 inf 0",
                                                "add_gradient 1e38 -1e38 1e38 1e38", "add_point 1 7 -1e38"};
            read_edinfo_line(lines[pick(8)]);
            break;
        }
        // May again be one past the last gradient, so code that looks up the selected one has to
        // check the range.
        case 9: editor_state.selected_gradient = pick(editor_state.gradients.count + 2) - 1; break;
        case 10: press(pick(2) ? KEY_LEFT : KEY_DOWN); break;
        default: {
            press(KEY_CURSOR_RIGHT);
            random_mouse();
            editor_update();
            release(KEY_CURSOR_RIGHT);
            break;
        }
        }
    }
};

TEST_F(EditorFuzz, RandomActionsKeepTheTrackSound) {
    for (int k = 0; k < ACTIONS; k++) {
        random_action();
        // Checking every height after each action would take too long, so a fault shows up within
        // 500 actions of its cause.
        if (k % 500 == 0) {
            expect_sound_track();
            if (HasFatalFailure()) return;
        }
    }
    expect_sound_track();
    // The random settings may have left the view without height or the view position far off, so
    // both are restored before the save.
    viewport_size[1] = VIEW_PIXELS;
    editor_state.view_x = editor_state.view_z = 256;
    press('s');
    ASSERT_EQ(editor_state.status_text, std::string("Saved!"));
    ASSERT_TRUE(load_editor_track(EDITOR_TRACK));
    expect_sound_track();
}

TEST_F(EditorFuzz, MutatedEdinfoFiles) {
    std::string base = read_fixture_file(roots.game + EDITOR_TRACK + "/edinfo") +
                       "add_gradient 10 20 30 40\nadd_point 1 0 1\nadd_point 0 4 2\nadd_point 1 9 0\n";
    static const char* const tokens[] = {"inf", "nan", "-", "1e39", "add_point", "add_gradient", "\n", " ",
                                         "0x1p3", "99999999999", "\t", "e", ".", "\r\n"};
    for (int n = 0; n < EDINFO_FILES; n++) {
        std::string text = base;
        int edits = 1 + pick(6);
        for (int e = 0; e < edits; e++) {
            // An earlier edit may have erased the whole text, and pick must not be called with 0.
            size_t at = text.empty() ? 0 : pick((int)text.size());
            switch (pick(5)) {
            // Any byte value may come up, zero and those above 127 included.
            case 0: if (!text.empty()) text[at] = (char)pick(256); break;
            case 1: text.insert(at, tokens[pick(14)]); break;
            case 2: text.erase(at, pick(20)); break;
            case 3: text.insert(at, std::string(pick(3000), 'x')); break;
            default: text.insert(at, text.substr(at, pick(80))); break;
            }
        }
        read_edinfo_text(text);
        expect_sound_gradients();
        if (HasFatalFailure()) return;
        // Forget the gradients before the next file.
        GrowArray& list = editor_state.gradients;
        for (int k = 0; k < list.count; k++) {
            Gradient* g = grow_array_item<Gradient>(&list, k);
            // Each gradient owns its two arrays. Setting the list's count to 0 does not free them,
            // so they would leak with each of the many texts.
            grow_array_free(&g->points);
            grow_array_free(&g->types);
        }
        list.count = 0;
        // The selection must not go on naming a gradient that is gone.
        editor_state.selected_gradient = -1;
    }
    // A million lines read one by one.
    std::string many;
    // Every third line is junk and the other 666666 add a point at distance 1, so the first is
    // kept and the rest must be refused.
    for (int k = 0; k < 1000000; k++) many += k % 3 ? "add_point 1 1 1\n" : "junk\n";
    read_edinfo_text("add_gradient 0 0 9 9\n" + many);
    ASSERT_GE(editor_state.gradients.count, 1);
    EXPECT_EQ(selected_gradient_record()->points.count, 1) << "later points at the same distance are dropped";
}

}  // namespace
