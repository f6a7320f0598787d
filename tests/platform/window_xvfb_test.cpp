// The game window on an X display, with its message loop on the game's own
// thread.  Skips when no display can be opened.
#include <GL/gl.h>
#include <sys/stat.h>

#include <algorithm>

#include "tests/platform/window_xvfb_support.h"

namespace {

// Exercises a real window from creation through drawing, input, joystick, fullscreen switching and
// unmapping, with everything on one thread. Because of that, waiting for a result means pumping:
// the tests begin and end frames and take events until a condition holds or the tries run out. The
// static object sets the options before main, the fixture skips without a display, and each test
// opens its own window and gets a first frame before it sends input or changes the window's state.
struct Environment {
    Environment() {
        if (system("mkdir -p '" DV_TEST_TMP_DIR "'") != 0) perror(DV_TEST_TMP_DIR);
        setenv("VELK_OPTIONS", "[messagebox:no][threaded:no]", 1);
        setenv("VELK_LOGFILE", DV_TEST_TMP_DIR "window.log", 1);
        // Joystick events reach the game only while it has the focus, which
        // a bare X server without a window manager does not give reliably.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    }
} environment;

struct Window : ::testing::Test {
    void SetUp() override {
        if (!xvfb::display_available()) GTEST_SKIP() << "no X display";
        title = xvfb::unique_title("window");
    }
    // w is null here after a skip, in a test that never opened a window, and in the joystick test,
    // which destroys its window itself.
    void TearDown() override {
        if (w) velk_gl_window_destroy(w);
    }
    // Called from the test body and not from SetUp, so a test can choose size and flags, or attach
    // a joystick before the window exists.
    void open(int width = 640, int height = 480, int flags = 0) {
        w = velk_gl_window_create(title.c_str(), width, height, 32 | flags, 0, 16, 0, 0);
        ASSERT_NE(w, nullptr);
        xvfb::keep_gl_driver_loaded();
    }
    // The game's own start: try frames until one is given.
    VelkFrame* first_frame() {
        // The message loop shares this thread, so each round also takes one event and discards it.
        // 162 waits of 62.5 ms give up after about ten seconds with null.
        for (int i = 0; i < 162; i++) {
            if (VelkFrame* f = velk_begin_frame(w)) return f;
            int code, pressed;
            velk_next_event(w, &code, &pressed);
            velk_sleep(0, 62500);
        }
        return nullptr;
    }
    std::string title;
    VelkWindow* w = nullptr;
};

// Uses no fixture, so it runs even where the window tests are skipped for want of a display.
TEST(MessageBox, DoesNotBlockWhenTheOptionsSaySo) {
    EXPECT_EQ(velk_message_box("Error", "Out of %s", "virtual memory"), 1);
}

TEST_F(Window, OpensWithACompatibilityContextAndDrawsFrames) {
    open();
    VelkFrame* f = first_frame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->pixels, nullptr);
    EXPECT_EQ(f->width, 640);
    EXPECT_EQ(f->height, 480);
    ASSERT_NE(glGetString(GL_VERSION), nullptr);
    // Fixed-function drawing works: a green triangle on red.
    glViewport(0, 0, f->width, f->height);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(0, 1, 0);
    glBegin(GL_TRIANGLES);
    glVertex2f(-0.5f, -0.5f);
    glVertex2f(0.5f, -0.5f);
    glVertex2f(0.0f, 0.5f);
    glEnd();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    unsigned char centre[4] = {0}, corner[4] = {0};
    // With identity matrices the vertices are in the range -1 to 1, so at 640x480 the triangle's
    // corners fall on (160,120), (480,120) and (320,360), with y counted from the bottom. Pixel
    // (320,200) is inside it, and (5,5) is outside, where the red clear colour stays.
    glReadPixels(320, 200, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
    glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
    EXPECT_EQ(centre[0], 0);
    EXPECT_EQ(centre[1], 255);
    EXPECT_EQ(corner[0], 255);
    EXPECT_EQ(corner[1], 0);
    EXPECT_NE(velk_end_frame(w), 0);
    // Once the window has given its first frame, the following ones must come at the first try,
    // without the retries of first_frame.
    for (int i = 0; i < 3; i++) {
        ASSERT_NE(velk_begin_frame(w), nullptr);
        EXPECT_NE(velk_end_frame(w), 0);
    }
}

TEST_F(Window, KeysAndButtonsArriveAsCodesAndCharacters) {
    open();
    ASSERT_NE(first_frame(), nullptr);
    velk_end_frame(w);
    std::string id = xvfb::window_id(title);
    ASSERT_FALSE(id.empty());
    // The predicate holds at once, so this is a single round that drops the events queued so far
    // and keeps them out of the counts below.
    xvfb::pump_until(w, nullptr, [] { return true; });
    ASSERT_EQ(xvfb::xdotool("key --window " + id + " --delay 20 Left KP_Enter Control_R Pause a Return BackSpace"), 0);
    ASSERT_EQ(xvfb::xdotool("mousemove --window " + id + " 100 100 click --window " + id + " 1 click --window " + id + " 3"), 0);
    std::vector<xvfb::Event> ev;
    auto count = [&](int code, int pressed) {
        return std::count_if(ev.begin(), ev.end(), [&](const xvfb::Event& e) { return e.code == code && e.pressed == pressed; });
    };
    // The right button is clicked last, so its release marks the end of the input. The result is
    // not checked here: if the wait runs out, the counts below fail.
    xvfb::pump_until(w, &ev, [&] { return count(VELK_CODE_MOUSE_RIGHT, 0) > 0; });
    struct Want {
        int code;
        const char* what;
    } keys[] = {
        {0x114b, "Left"}, {0x111c, "Keypad Enter"}, {0x111d, "Right Ctrl"}, {0x1045, "Pause"},
        {0x101e, "A"},    {0x101c, "Enter"},        {0x100e, "Backspace"},  {VELK_CODE_MOUSE_LEFT, "left button"},
        {VELK_CODE_MOUSE_RIGHT, "right button"},
    };
    for (const Want& k : keys) {
        // An exact count catches a key reported twice as well as one that was lost.
        EXPECT_EQ(count(k.code, 1), 1) << k.what;
        EXPECT_EQ(count(k.code, 0), 1) << k.what;
    }
    EXPECT_EQ(count('a', 1), 1);
    EXPECT_EQ(count(13, 1), 2);  // Return and Keypad Enter
    EXPECT_EQ(count(8, 1), 1);
    // A letter: key press, character, key release, in that order.
    auto at = [&](int code, int pressed) {
        for (size_t i = 0; i < ev.size(); i++)
            if (ev[i].code == code && ev[i].pressed == pressed) return int(i);
        // A missing event gives -1, which could pass for an early one in the comparisons below,
        // but the exact counts above have then already failed the test.
        return -1;
    };
    EXPECT_LT(at(0x101e, 1), at('a', 1));
    EXPECT_LT(at('a', 1), at(0x101e, 0));
    EXPECT_LT(at(0x114b, 1), at(0x111c, 1));  // time order kept
    // The names the controls menu shows for them.
    EXPECT_STREQ(velk_key_name(w, 0x111d), "Right Ctrl");
    EXPECT_STREQ(velk_key_name(w, 0x1045), "Pause");
}

TEST_F(Window, VirtualJoystickReachesAxesAndButtonEvents) {
    // The device is attached before the window is opened, so it is already present when the window
    // is created. SDL counts subsystem users, and this reference lasts until the end of the test.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 3, 4, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    open();
    ASSERT_NE(first_frame(), nullptr);
    velk_end_frame(w);
    InputDevice* d = velk_find_device(w, "Joystick1");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->axes, 3);
    EXPECT_EQ(d->buttons, 4);
    const char* const* names = velk_axis_names(w);
    ASSERT_NE(names[0], nullptr);
    EXPECT_STREQ(names[0], "Joystick1 axis 0");

    SDL_Joystick* j = SDL_JoystickOpen(index);
    ASSERT_NE(j, nullptr);
    // Both naming styles must work: "joystick-a-x" answers to axis 0, and the other name carries
    // the axis index as velk_axis_names lists it.
    AxisHandle* steer = velk_axis_open(w, "joystick-a-x");
    AxisHandle* throttle = velk_axis_open(w, "Joystick1 axis 2");
    ASSERT_TRUE(steer && throttle);
    int fire = 0;
    // The number in this name counts from one while SDL's buttons count from zero, so
    // "joystick-a-2" is the code that pressing button 1 produces below.
    ASSERT_EQ(velk_key_code(w, &fire, "joystick-a-2"), 1);
    SDL_JoystickSetVirtualAxis(j, 0, -32768);
    SDL_JoystickSetVirtualAxis(j, 2, 20000);
    // The lowest raw value, -32768, must read as -32767, which makes the range symmetric about
    // zero; 20000 passes unchanged.
    EXPECT_TRUE(xvfb::pump_until(w, nullptr, [&] { return velk_axis_read(steer) == -32767 && velk_axis_read(throttle) == 20000; }));
    std::vector<xvfb::Event> ev;
    SDL_JoystickSetVirtualButton(j, 1, SDL_PRESSED);
    EXPECT_TRUE(xvfb::pump_until(w, &ev, [&] { return !ev.empty(); }));
    SDL_JoystickSetVirtualButton(j, 1, SDL_RELEASED);
    // This wait appends to the same list, so a size of exactly two means one press and one
    // release.
    EXPECT_TRUE(xvfb::pump_until(w, &ev, [&] { return ev.size() >= 2; }));
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].code, fire);
    EXPECT_EQ(ev[0].pressed, 1);
    EXPECT_EQ(ev[1].code, fire);
    EXPECT_EQ(ev[1].pressed, 0);
    EXPECT_STREQ(velk_key_name(w, fire), "Joystick1 button 1");
    velk_axis_release(steer);
    velk_axis_release(throttle);
    // The window goes first, while the joystick is still attached; then the test's handle, the
    // device and the subsystem are given up in reverse order of their setup.
    velk_gl_window_destroy(w);
    // Keeps TearDown from destroying the window a second time.
    w = nullptr;
    SDL_JoystickClose(j);
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

TEST_F(Window, SwitchesToFullscreenAndBack) {
    open();
    ASSERT_NE(first_frame(), nullptr);
    velk_end_frame(w);
    int dw, dh;
    ASSERT_EQ(velk_desktop_size(&dw, &dh), 1);
    VelkFrame last{};
    auto frame_size = [&](int fw, int fh) {
        // fw and fh are captured by value because the returned lambda outlives this call;
        // references to them would dangle.
        return [&, fw, fh] {
            // pump_until has ended its own frame before it asks the predicate, so another can be
            // begun here. The size is copied before that frame ends, and serves the failure
            // message too.
            VelkFrame* f = velk_begin_frame(w);
            if (!f) return false;
            last = *f;
            velk_end_frame(w);
            return last.width == fw && last.height == fh;
        };
    };
    // A width and height of zero ask for the desktop size, which the wait below confirms.
    velk_set_display(w, 0, 0, VELK_WINDOW_FULLSCREEN);
    EXPECT_TRUE(xvfb::pump_until(w, nullptr, frame_size(dw, dh))) << last.width << "x" << last.height;
    EXPECT_TRUE(w->flags & VELK_FLAG_FULLSCREEN);
    velk_set_display(w, 640, 480, 0);
    EXPECT_TRUE(xvfb::pump_until(w, nullptr, frame_size(640, 480))) << last.width << "x" << last.height;
    EXPECT_FALSE(w->flags & VELK_FLAG_FULLSCREEN);
    velk_set_display(w, 800, 600, VELK_WINDOW_FULLSCREEN);  // a mode the screen has not: the desktop
    EXPECT_TRUE(xvfb::pump_until(w, nullptr, [&] { return (w->flags & VELK_FLAG_FULLSCREEN) != 0; }));
    // The requested width of 800 is not kept; the window records the desktop's instead.
    EXPECT_EQ(w->fullscreen_width, dw);
}

TEST_F(Window, HiddenWindowGetsNoFramesWithoutBlocking) {
    open();
    ASSERT_NE(first_frame(), nullptr);
    velk_end_frame(w);
    std::string id = xvfb::window_id(title);
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(xvfb::xdotool("windowunmap --sync " + id), 0);
    // Frames may still come for some rounds after the unmapping, so the probe ends each one it
    // gets and goes on until none is given.
    EXPECT_TRUE(xvfb::pump_until(w, nullptr, [&] {
        VelkFrame* f = velk_begin_frame(w);
        if (f) velk_end_frame(w);
        return f == nullptr;
    }));
    ASSERT_EQ(xvfb::xdotool("windowmap --sync " + id), 0);
    EXPECT_TRUE(xvfb::pump_until(w, nullptr, [&] {
        VelkFrame* f = velk_begin_frame(w);
        if (f) velk_end_frame(w);
        return f != nullptr;
    }));
}

TEST_F(Window, StartsFullscreenAtTheDesktopSizeWhenNoSizeIsGiven) {
    open(0, 0, VELK_WINDOW_FULLSCREEN);
    int dw, dh;
    ASSERT_EQ(velk_desktop_size(&dw, &dh), 1);
    VelkFrame* f = first_frame();
    ASSERT_NE(f, nullptr);
    // Here the first frame given must already have the desktop size, while the switching test
    // allows some rounds for it.
    EXPECT_EQ(f->width, dw);
    EXPECT_EQ(f->height, dh);
    velk_end_frame(w);
    EXPECT_TRUE(w->flags & VELK_FLAG_FULLSCREEN);
    EXPECT_EQ(w->fullscreen_width, dw);
}

}  // namespace
