// The game's GL start-up in a real window, and what it makes possible:
// text in the generated font, a page of widgets drawn, read back, saved as
// a screenshot and used with the mouse as a player would.  Skips without a
// display.
#include <GL/gl.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/core_utils.h"
#include "engine/engine_settings.h"
#include "engine/file_system.h"
#include "engine/fonts.h"
#include "engine/gl_extensions.h"
#include "engine/png_files.h"
#include "engine/shader_programs.h"
#include "engine/widgets.h"
#include "frontend/gl_startup.h"
#include "frontend/gl_state.h"
#include "frontend/settings.h"
#include "tests/platform/window_xvfb_support.h"
#include "tests/support/file_fixtures.h"

namespace {

typedef std::vector<unsigned char> Bytes;
const std::string LOG = DV_TEST_TMP_DIR "startup.log";

// Built before main runs, so the variables are set before a test opens a window. The folder comes
// first because the log is written into it, and LOG, defined above in the same file, is already
// constructed here.
struct Environment {
    Environment() {
        if (system("mkdir -p '" DV_TEST_TMP_DIR "'") != 0) perror(DV_TEST_TMP_DIR);
        setenv("VELK_OPTIONS", "[messagebox:no][threaded:no]", 1);
        setenv("VELK_LOGFILE", LOG.c_str(), 1);
        setenv("DV_HOME", DV_TEST_DATA_DIR, 1);
        setenv("XDG_DATA_HOME", DV_TEST_TMP_DIR "home", 1);
    }
} environment;

struct StartUp : ::testing::Test {
    void SetUp() override {
        if (!xvfb::display_available()) GTEST_SKIP() << "no X display";
        reset_file_system_for_tests();
    }
    // Also runs after a skip or a failed start, hence the checks on in_frame and w. An open frame
    // is ended first and the window destroyed last, after the state tied to it is released.
    void TearDown() override {
        if (in_frame) velk_end_frame(w);
        release_window_state();
        if (w) velk_gl_window_destroy(w);
    }
    // Opens the window and runs the start-up inside its first frame.
    void start(int width, int height) {
        // The title is unique so that xdotool can find this very window by name later.
        title = xvfb::unique_title("startup");
        w = velk_gl_window_create(title.c_str(), width, height, 32, 0, 24, 8, 0);
        ASSERT_NE(w, nullptr);
        xvfb::keep_gl_driver_loaded();   // for the leak check at exit
        ASSERT_TRUE(begin());
        ASSERT_EQ(start_gl(w), 1);
    }
    // The assignment is meant: it returns the result and also records for TearDown whether a frame
    // is open.
    bool begin() { return in_frame = xvfb::begin_frame_soon(w); }
    void end() {
        velk_end_frame(w);
        in_frame = false;
    }
    // The back buffer, top row first.
    Bytes frame() {
        // To be called before end(): once the buffers are swapped, the back buffer's contents are
        // undefined. GL returns the bottom row first, so row y is copied from row H - 1 - y, which
        // makes y agree with window and mouse coordinates.
        int W = w->width, H = w->height;
        Bytes up((size_t)W * H * 4), down(up.size());
        glFinish();
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
        for (int y = 0; y < H; y++) memcpy(&down[(size_t)y * W * 4], &up[(size_t)(H - 1 - y) * W * 4], W * 4);
        return down;
    }
    const unsigned char* at(const Bytes& f, int x, int y) { return &f[((size_t)y * w->width + x) * 4]; }
    void save_screenshot(const std::string& name) {
        int W = w->width, H = w->height;
        // Three bytes a pixel could bring row padding, but the widths used here, 640, 800 and
        // 1920, make rows of 1920, 2400 and 5760 bytes. These are multiples of 8, so no pack
        // alignment adds bytes beyond the buffer. The rows are passed on bottom first, as GL gives
        // them.
        Bytes rgb((size_t)W * H * 3);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        EXPECT_EQ(write_png_rgb((std::string(DV_TEST_TMP_DIR) + name).c_str(), rgb.data(), W, H), 1);
    }
    std::string title;
    VelkWindow* w = nullptr;
    bool in_frame = false;
};

TEST_F(StartUp, LogsTheDriverBuildsTheProgramsAndLoadsTheFonts) {
    // Set before start(), since start_gl decides from it whether to build the programs.
    use_shader_option.selected = 1;
    start(640, 480);
    std::string log = read_fixture_file(LOG);
    for (const char* line : {"GL_VENDOR: ", "GL_RENDERER: ", "GL_VERSION: ", "GL_EXTENSIONS: "})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_NE(log.find(std::string("GL_VERSION: ") + gl_info.gl_version + "\n"), std::string::npos);
    EXPECT_EQ(fbo_available, 1);
    EXPECT_EQ(shaders_available, 1);
    EXPECT_EQ(shaders_active, 1);
    EXPECT_EQ(shader_programs_built(), 1);
    // The main font lives in a texture and its pixels are given up after the upload; the two
    // number fonts keep theirs in memory.
    EXPECT_NE(main_font.texture, 0);
    EXPECT_EQ(main_font.pixels, nullptr);
    EXPECT_NE(numbers_font.pixels, nullptr);
    EXPECT_NE(numbers_condensed_font.pixels, nullptr);
    EXPECT_NE(menu_keys[MENU_KEY_ENTER], -1);
    EXPECT_EQ(menu_keys[MENU_KEY_CURSOR_LEFT], VELK_CODE_MOUSE_LEFT);
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE), GL_TRUE);
    EXPECT_FLOAT_EQ(overlay_extent[0] / overlay_extent[1], 640.0f / 480.0f);
    EXPECT_EQ(viewport_size[0], 640);
    // The projection loads its matrices: the same twice over.
    float first[16], second[16], modelview[16];
    // At 90 degrees the half width is tan 45 = 1 and the half height 600 / 800 = 0.75, the extents
    // expected below. The translation between the two calls spoils the current matrix: if
    // set_projection multiplied onto what was there, or left the modelview alone, the comparison
    // or the identity check would fail.
    set_projection(800, 600, 90);
    glGetFloatv(GL_PROJECTION_MATRIX, first);
    glTranslatef(1, 2, 3);
    set_projection(800, 600, 90);
    glGetFloatv(GL_PROJECTION_MATRIX, second);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    EXPECT_EQ(memcmp(first, second, sizeof first), 0);
    // In a 4 x 4 matrix stored as 16 numbers the diagonal is at 0, 5, 10 and 15, so i % 5 == 0
    // picks the ones.
    for (int i = 0; i < 16; i++) EXPECT_EQ(modelview[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    EXPECT_FLOAT_EQ(overlay_extent[0], 1.0f);
    EXPECT_FLOAT_EQ(overlay_extent[1], 0.75f);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 600);
    // Switched off, the programs are not built.
    delete_shader_programs();
    use_shader_option.selected = 0;
    end();
    ASSERT_TRUE(begin());
    // A second start-up in the same window must follow the changed option. The programs were
    // deleted above, so any found now would have been built by this call.
    start_gl(w);
    EXPECT_EQ(shaders_active, 0);
    EXPECT_EQ(shader_programs_built(), 0);
    // The option is global and outlives the test, so it is put back for those that follow.
    use_shader_option.selected = 1;
}

TEST_F(StartUp, GeneratedFontInksOnlyInsideTheMeasuredBox) {
    start(640, 480);
    // Black with zero alpha, so that any red above 0 in the picture is ink from the text.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    begin_text_frame(20);
    draw_text_white("Dirtvale");
    end_frame();
    Bytes f = frame();
    // Twenty lines fill the 480 rows, so a line is 24 pixels. text_width measures in lines and is
    // scaled by the same 24; the extra pixel in the checks allows for rounding at the edge.
    float line = 480 / 20.0f;
    int inked = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            if (at(f, x, y)[0]) {
                inked++;
                EXPECT_LE(x, text_width("Dirtvale") * line + 1) << x << "," << y;
                EXPECT_LE(y, line + 1) << x << "," << y;
            }
    EXPECT_GT(inked, 300);
    save_screenshot("dirtvale-text.png");
}

const char* const methods[] = {"Software", "Hardware/Copy", "Hardware/Direct"};

// The volume of 12.5 lies above the bar's end of 10, so the bar is drawn full. The text holds 16
// characters and the closing zero. The field points at the text of its own page, so assigning a
// Page copies a pointer to the other page's buffer, and the pointer must then be set again.
struct Page {
    ButtonWidget button = {"Race", {}};
    ButtonWidget rows[3] = {{"Sample Track", {}}, {"Desert", {}}, {"Woods", {}}};
    ChoiceWidget choice = {"Method", methods, 3, 2, {}};
    NumberWidget number = {"Volume", 12.5, 1, 0, 10, {}, 0, 0};
    char text[17] = "Rider";
    TextFieldWidget field = {"Name", 16, text, 2, 1, {}};
    float button_pos[2], scale[2];
    float pos_of[7][2];

    // One page: 20 units wide, rows 1.5 units apart from the top.
    void draw() {
        float pos[2];
        // Fills in the start position and the scale from page units to pixels, which the checks
        // later use to work out where the rows should be.
        begin_menu_frame(30, 2, -2, pos, scale);
        // Called before a widget is drawn, to keep the position it starts from: 0 is the button, 1
        // to 3 the list rows, 4 the choice, 5 the number and 6 the text field.
        auto remember = [&](int i) { pos_of[i][0] = pos[0], pos_of[i][1] = pos[1]; };
        remember(0);
        draw_button(&button, 0, pos, scale, 10, 0);
        for (int i = 0; i < 3; i++) {
            move_cursor(pos, scale, 0, -1.5f);
            remember(1 + i);
            draw_list_item(&rows[i], i == 2, pos, scale, 20, 0, i == 0 ? 1 : 0);
        }
        move_cursor(pos, scale, 0, -1.5f);
        remember(4);
        draw_choice(&choice, 0, pos, scale, 20, 0, 0.4f);
        move_cursor(pos, scale, 0, -1.5f);
        remember(5);
        draw_number(&number, 0, pos, scale, 20, 0, 0.4f);
        move_cursor(pos, scale, 0, -1.5f);
        remember(6);
        draw_text_field(&field, 1, pos, scale, 20, 0, 0.4f);
        end_frame();
    }
};

// Page units go up and window rows go down, so the vertical scale is negative and y0 is the upper
// edge. At 800 x 600 a unit is 20 pixels: the button at (2, -2), 10 wide, covers x 40 to 240 and y
// 20 to 40. The casts cut towards zero, and the checks are exact, so they must be done the same
// way here.
void expect_rect(const WidgetRect& r, const float pos[2], const float scale[2], float w) {
    EXPECT_EQ(r.x0, (int)(pos[0] * scale[0]));
    EXPECT_EQ(r.y0, (int)((pos[1] + 1) * scale[1]));
    EXPECT_EQ(r.x1, (int)((pos[0] + w) * scale[0]));
    EXPECT_EQ(r.y1, (int)(pos[1] * scale[1]));
}

void draw_page_and_check(StartUp* t, int width, int height) {
    t->start(width, height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // A choice left active by an earlier page would otherwise still be the current one. The page
    // itself is static, so its widgets' addresses stay valid after this function returns, and it
    // is reset for each size.
    active_choice = nullptr;
    static Page page;
    page = Page();
    page.field.buffer = page.text;  // its own buffer, not the copied one
    choice_key(&page.choice, 'd');  // the type-ahead match in red
    page.draw();
    // Where the rows are: the frame's 4:3 area, rows going down.
    float ex = overlay_extent[0], ey = overlay_extent[1];
    // A window wider than 4:3 centres the page with equal margins at the sides: at 1920 x 1080 a
    // unit is 36 pixels and the offset (1920 - 1440) / 2 / 36 = 6.67 units. A taller one would
    // move it down instead. At 800 x 600 both offsets are 0.
    float x_offset = ex / ey > 4.0f / 3.0f ? (ex - 4.0f / 3.0f * ey) * 30 / (2 * ey) : 0;
    float y_offset = ex / ey > 4.0f / 3.0f ? 0 : -(ey - 0.75f * ex) * 2 * 30 / (3 * ex);
    float unit = ex / ey > 4.0f / 3.0f ? height / 30.0f : 3.0f * width / (4 * 30);
    EXPECT_NEAR(page.scale[0], unit, 1e-3);
    for (int i = 0; i < 7; i++) {
        EXPECT_NEAR(page.pos_of[i][0], 2 + x_offset, 1e-4) << i;
        EXPECT_NEAR(page.pos_of[i][1], -2 + y_offset - 1.5f * i, 1e-4) << i;
    }
    expect_rect(page.button.rect, page.pos_of[0], page.scale, 10);
    for (int i = 0; i < 3; i++) expect_rect(page.rows[i].rect, page.pos_of[1 + i], page.scale, 20);
    expect_rect(page.choice.rect, page.pos_of[4], page.scale, 20);
    expect_rect(page.number.rect, page.pos_of[5], page.scale, 20);
    expect_rect(page.field.rect, page.pos_of[6], page.scale, 20);
    // The label takes 0.4 of the 20 units, so the bar starts 8 units and a border from the row's
    // left edge and ends with the row.
    EXPECT_EQ(page.number.bar_x0, (int)((20 * 0.4f + widget_style.border + page.pos_of[5][0]) * page.scale[0]));
    EXPECT_EQ(page.number.bar_x1, (int)((page.pos_of[5][0] + 20) * page.scale[0]));

    Bytes f = t->frame();
    // A normal button over black: inside 0.25 x 0.5, the border twice.
    const WidgetRect& b = page.button.rect;
    int mid_y = (b.y0 + b.y1) / 2;
    // Sampled one unit in from the right edge, clear of the label. The expected levels are 0.125
    // inside, about 32 of 255, and 0.125 + 0.75 * 0.125 = 0.219 on the border, about 56.
    const unsigned char* inside = t->at(f, b.x1 - (int)unit, mid_y);
    double once = 0.25 * 0.5, twice = once + 0.75 * once;
    for (int c = 0; c < 3; c++) EXPECT_NEAR(inside[c], 255 * once, 2) << c;
    int border_y = b.y0 - (int)(widget_style.border * unit / 2) - 1;
    const unsigned char* border = t->at(f, (b.x0 + b.x1) / 2, border_y);
    for (int c = 0; c < 3; c++) EXPECT_NEAR(border[c], 255 * twice, 2) << c;
    // The number bar is full: its end is the foreground over the box.
    const unsigned char* bar = t->at(f, page.number.bar_x1 - 2, (page.number.rect.y0 + page.number.rect.y1) / 2);
    EXPECT_NEAR(bar[0], 255 * (0.9 * 0.8 + once * 0.2), 2);
    // Some red of the type-ahead match shows in the choice's row.
    int red = 0;
    // Requiring low green and blue leaves out the white and grey of ordinary text and boxes, even
    // where smoothing has dimmed them.
    for (int y = page.choice.rect.y0; y < page.choice.rect.y1; y++)
        for (int x = page.choice.rect.x0; x < page.choice.rect.x1; x++) {
            const unsigned char* p = t->at(f, x, y);
            if (p[0] > 120 && p[1] < 60 && p[2] < 60) red++;
        }
    EXPECT_GT(red, 10);
    t->save_screenshot("widgets-" + std::to_string(width) + "x" + std::to_string(height) + ".png");
}

// The main loop's part, for a menu page: each frame the page is drawn,
// the mouse read, and every event given to the widgets; while the left
// button is held, moving the mouse gives the number bar the drag code.
struct MenuLoop {
    StartUp* t;
    Page* page;
    int activations = 0, clicks = 0, drags = 0;
    bool held = false;
    int last_x = -1;
    void frame() {
        // When no frame can begin, the drawing is skipped but the messages below are still
        // handled, so input isn't held up.
        if (t->begin()) {
            glClear(GL_COLOR_BUFFER_BIT);
            update_window_state(t->w);
            page->draw();
            t->end();
        }
        // The mouse is read after the window's messages are in.
        velk_pump_messages(t->w);
        // Read again after the pump, so that mouse_pos belongs with the events about to be
        // handled; number_key is given no position of its own.
        update_window_state(t->w);
        int code, pressed;
        while (velk_next_event(t->w, &code, &pressed)) {
            if (code != VELK_CODE_MOUSE_LEFT) continue;
            held = pressed;
            // A release just clears held. A press is offered to both the button and the number,
            // and each must decide from its own rectangle whether it was hit.
            if (!pressed) continue;
            if (button_activated(&page->button, code)) activations++;
            // A click counts when it changes the value, so a press where the bar already stands
            // leaves clicks as it was.
            double before = page->number.value;
            number_key(&page->number, code);
            if (page->number.value != before) clicks++;
        }
        // A held button with a still mouse sends nothing. last_x follows the mouse even when the
        // button is up, so pressing without moving is not taken for a drag.
        if (held && mouse_pos[0] != last_x) {
            number_key(&page->number, WIDGET_DRAG_KEY);
            drags++;
        }
        last_x = mouse_pos[0];
    }
    // The condition is tested after a full pass, so at least one frame has run even if it held
    // from the start. Giving up after 300 passes turns lost input into a failed check instead of a
    // hang.
    bool run_until(const std::function<bool()>& done) {
        for (int i = 0; i < 300; i++) {
            frame();
            if (done()) return true;
            velk_sleep(0, 10000);
        }
        return false;
    }
};

TEST_F(StartUp, ClicksAndDragsReachTheWidgetsAsForAPlayer) {
    start(800, 600);
    // Ends the start-up's frame, because the loop begins and ends its own.
    end();
    static Page page;
    page = Page();
    page.field.buffer = page.text;  // its own buffer, not the copied one
    // Inside the range and away from the quarter clicked later, so that click is sure to change
    // the value.
    page.number.value = 5;
    MenuLoop loop = {this, &page};
    // Drawing fills in the widgets' rectangles, which the mouse positions below are taken from.
    loop.frame();
    std::string id = xvfb::window_id(title);
    ASSERT_FALSE(id.empty());
    auto at = [&](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };
    const WidgetRect& b = page.button.rect;
    ASSERT_EQ(xvfb::xdotool("mousemove --window " + id + " " + at((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2) +
                            " click --window " + id + " 1"),
              0);
    EXPECT_TRUE(loop.run_until([&] { return loop.activations > 0; }));
    EXPECT_EQ(loop.activations, 1);
    EXPECT_EQ(page.number.value, 5);  // the button's click is not the bar's

    const NumberWidget& n = page.number;
    int bar_y = (n.rect.y0 + n.rect.y1) / 2, span = n.bar_x1 - n.bar_x0;
    auto value_at = [&](int x) {
        // Rounds to the nearest whole number and clamps to 0..10. A quarter of a 240 pixel bar
        // gives 60 / 240 * 10 + 0.5 = 3; with 239 pixels span / 4 is 59 and the result is 2, so
        // the expected value is computed from the real span.
        return std::min(10.0, std::max(0.0, floor((double)(x - n.bar_x0) / span * 10 + 0.5)));
    };
    int quarter = n.bar_x0 + span / 4;
    ASSERT_EQ(xvfb::xdotool("mousemove --window " + id + " " + at(quarter, bar_y) + " click --window " + id + " 1"), 0);
    // Waiting for the release too makes the drag start with the button up, so the next held is the
    // new press.
    EXPECT_TRUE(loop.run_until([&] { return loop.clicks > 0 && !loop.held; }));
    EXPECT_EQ(page.number.value, value_at(quarter));

    // A drag along the bar: the value follows the mouse.
    int end_x = n.bar_x0 + span * 9 / 10;
    ASSERT_EQ(xvfb::xdotool("mousedown --window " + id + " 1"), 0);
    EXPECT_TRUE(loop.run_until([&] { return loop.held; }));
    double before_drag = page.number.value;
    for (int x = quarter; x <= end_x; x += span / 10) {
        ASSERT_EQ(xvfb::xdotool("mousemove --window " + id + " " + at(x, bar_y)), 0);
        // X delivers the motion some time after xdotool returns. The pass that first sees the new
        // x also sends the drag code, so the value is up to date once the wait ends.
        EXPECT_TRUE(loop.run_until([&] { return mouse_pos[0] == x; })) << x;
        EXPECT_EQ(page.number.value, value_at(x)) << x;
    }
    ASSERT_EQ(xvfb::xdotool("mouseup --window " + id + " 1"), 0);
    EXPECT_TRUE(loop.run_until([&] { return !loop.held; }));
    EXPECT_GT(loop.drags, 3);
    EXPECT_GT(page.number.value, before_drag);
    // The steps may stop short of end_x. With a span of 240 they go from 60 by 24 and end_x is at
    // 216: the last stop is 216 - 156 % 24 = 204, which gives 9.
    EXPECT_EQ(page.number.value, value_at(end_x - (end_x - quarter) % (span / 10)));
}

// The wide window checks the side margins, the 4:3 one below the page without any.
TEST_F(StartUp, WidgetPageAt1920x1080) { draw_page_and_check(this, 1920, 1080); }
TEST_F(StartUp, WidgetPageAt800x600) { draw_page_and_check(this, 800, 600); }

}  // namespace
