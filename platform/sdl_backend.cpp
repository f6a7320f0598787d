/*
 * Answers questions about display modes, key names and the cursor through SDL, and turns SDL's
 * joystick and mouse events into controller items. A roll call makes a source for each joystick it
 * can open, and one for the mouse unless only sticks are wanted. velk_sdl_device_event puts items
 * into the rings of the matching sources, and the controller side drains them through the
 * callbacks in sdl_source. sources_lock guards the list and is taken before a source's own lock,
 * never after it. Event times rest on the offset measured by velk_sdl_start, so subsystems should
 * be started through it.
 */
#include "platform/internal/velk_internal.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/display_modes.h"
#include "platform/input_devices.h"
#include "platform/input_names.h"
#include "platform/window.h"

namespace {

// With the platform clock at 5000 ms and SDL's counter at 200 the offset is 4800, and an event
// stamped 250 happened at 5050.
int64_t sdl_offset_ms = 0;  // platform clock minus SDL's counter

uint32_t clock_ms() { return uint32_t(uint64_t(velk_time_us()) / 1000); }

// Display modes are read with the video subsystem up; outside a window it
// is started for the question only.
struct VideoUp {
    // Set only when this object did the starting, so the destructor leaves a video subsystem that
    // was already up alone.
    bool started = false;
    VideoUp() {
        if (!SDL_WasInit(SDL_INIT_VIDEO)) started = velk_sdl_start(SDL_INIT_VIDEO) != 0;
    }
    ~VideoUp() {
        if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // Asks SDL again, which covers both a subsystem that was already up and one just started.
    bool ok() const { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }
};

void to_info(const SDL_DisplayMode& m, VelkModeInfo* out) {
    out->width = m.w;
    out->height = m.h;
    out->bits_per_pixel = int(SDL_BITSPERPIXEL(m.format));
    // Formats with 24 colour bits stored in four bytes are reported by their storage size, 32;
    // packed three-byte formats stay 24.
    if (out->bits_per_pixel == 24 && SDL_BYTESPERPIXEL(m.format) == 4) out->bits_per_pixel = 32;
    out->refresh_rate = m.refresh_rate;
}

// Reads the first display. On failure it returns 0 and leaves out untouched.
int sdl_desktop_mode(VelkModeInfo* out) {
    VideoUp video;
    SDL_DisplayMode m;
    if (!video.ok() || SDL_GetDesktopDisplayMode(0, &m) != 0) return 0;
    to_info(m, out);
    return 1;
}

int sdl_mode_count() {
    VideoUp video;
    if (!video.ok()) return 0;
    int n = SDL_GetNumDisplayModes(0);
    // SDL reports an error as a negative count; callers see no modes instead.
    return n < 0 ? 0 : n;
}

int sdl_mode_at(int index, VelkModeInfo* out) {
    VideoUp video;
    SDL_DisplayMode m;
    if (!video.ok() || SDL_GetDisplayMode(0, index, &m) != 0) return 0;
    to_info(m, out);
    return 1;
}

// Goes from key position to the key that the current layout puts there, so the name follows the
// user's layout. Null means no name. The string belongs to SDL and may be overwritten by the next
// call, so copy it to keep it.
const char* sdl_key_name(int scan_code) {
    int sdl = velk_sdl_from_scan_code(scan_code);
    if (sdl == SDL_SCANCODE_UNKNOWN) return nullptr;
    SDL_Keycode key = SDL_GetKeyFromScancode(SDL_Scancode(sdl));
    if (key == SDLK_UNKNOWN) return nullptr;
    return SDL_GetKeyName(key);
}

int sdl_cursor_position(VelkWindow* window, int* x, int* y) {
    if (!window || !window->native) return 0;
    // Over the window the pointer's motion events give its position; the
    // global state is not kept up to date by every X server (Xvfb keeps
    // reporting where the pointer started).
    if (SDL_GetMouseFocus() == window->native) {
        SDL_GetMouseState(x, y);
        return 1;
    }
    // Off the window the position is still relative to it and may be negative: pointer at 90,
    // window at 100 gives -10.
    int gx, gy, wx, wy;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(window->native, &wx, &wy);
    *x = gx - wx;
    *y = gy - wy;
    return 1;
}

// --- controller sources --------------------------------------------------

const int RING = 128;

// One controller with a ring of pending items: count items starting at head, wrapping at RING. The
// lock guards the ring and the acquire and resync state, as events are added and items are taken
// by separate calls.
struct SdlSource {
    bool is_mouse;
    SDL_Joystick* joystick;
    // Matched against the which field of joystick events; -1 for the mouse.
    SDL_JoystickID instance;
    int axes, buttons;
    std::mutex lock;
    VelkDeviceItem items[RING];
    int head, count;
    bool acquired;
    bool resync;  // items were lost: report the whole state once
    // Next control to report during a resync, axes first and then buttons.
    int resync_next;
};

// Held for the whole of velk_sdl_device_event, so source_release cannot delete a source while an
// event is being added to it.
std::mutex sources_lock;
std::vector<SdlSource*> sources;

void add_item(SdlSource* s, const VelkDeviceItem& item) {
    std::lock_guard<std::mutex> g(s->lock);
    // Events that arrive while nobody has acquired the device are dropped; acquiring reports the
    // present state instead.
    if (!s->acquired) return;
    if (s->count == RING) {
        // The newest items are kept; the state is reported again after them.
        s->head = (s->head + 1) % RING;
        s->count--;
        s->resync = true;
    }
    // With a full ring and head at 5, head has moved to 6 and count to 127, so the new item lands
    // in slot (6 + 127) % 128 = 5, the one just freed.
    s->items[(s->head + s->count) % RING] = item;
    s->count++;
}

int source_acquire(void* data) {
    SdlSource* s = (SdlSource*)data;
    std::lock_guard<std::mutex> g(s->lock);
    // Acquiring again while already acquired keeps the pending items and starts no new report.
    if (!s->acquired) {
        s->acquired = true;
        s->resync = true;  // start from the device's present state
        s->resync_next = 0;
    }
    return 1;
}

void source_unacquire(void* data) {
    SdlSource* s = (SdlSource*)data;
    std::lock_guard<std::mutex> g(s->lock);
    s->acquired = false;
    // Emptying the ring needs only the count; head may stay anywhere.
    s->count = 0;
}

// SDL's axes reach -32768; cutting that to -32767 makes the range symmetric.
int clamp_axis(int v) { return v < -32767 ? -32767 : v; }

// Queued items go out first, then the resync report one control per call. Returns 0 when neither
// has anything left.
int source_next_item(void* data, VelkDeviceItem* out) {
    SdlSource* s = (SdlSource*)data;
    std::lock_guard<std::mutex> g(s->lock);
    if (s->count > 0) {
        *out = s->items[s->head];
        s->head = (s->head + 1) % RING;
        s->count--;
        return 1;
    }
    if (!s->resync) return 0;
    // Absolute axes and buttons as they are now; motion is not replayed.
    int total = (s->is_mouse ? 0 : s->axes) + s->buttons;
    // A stick with 2 axes and 4 buttons reports axes for steps 0 and 1 and buttons 0 to 3 for
    // steps 2 to 5; the seventh call ends the report.
    if (s->resync_next >= total) {
        s->resync = false;
        s->resync_next = 0;
        return 0;
    }
    int i = s->resync_next++;
    int first_button = s->is_mouse ? 0 : s->axes;
    out->time_ms = clock_ms();
    if (i < first_button) {
        out->is_axis = 1;
        out->index = i;
        out->value = clamp_axis(SDL_JoystickGetAxis(s->joystick, i));
    } else {
        out->is_axis = 0;
        out->index = i - first_button;
        if (s->is_mouse) {
            // Left, right, middle: the same numbering that velk_sdl_device_event gives the mouse
            // buttons.
            static const uint32_t masks[3] = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, SDL_BUTTON_MMASK};
            out->value = (SDL_GetMouseState(nullptr, nullptr) & masks[out->index]) ? 1 : 0;
        } else {
            out->value = SDL_JoystickGetButton(s->joystick, out->index);
        }
    }
    return 1;
}

void source_release(void* data) {
    SdlSource* s = (SdlSource*)data;
    {
        // Taken off the list first, so that no event can reach the source once it is deleted. The
        // lock is let go before the joystick is closed.
        std::lock_guard<std::mutex> g(sources_lock);
        for (size_t i = 0; i < sources.size(); i++)
            if (sources[i] == s) {
                sources.erase(sources.begin() + long(i));
                break;
            }
    }
    if (s->joystick) SDL_JoystickClose(s->joystick);
    delete s;
}

const VelkDeviceSource sdl_source = {source_acquire, source_unacquire, source_next_item, source_release};

SdlSource* new_source(bool is_mouse, SDL_Joystick* joystick, int axes, int buttons) {
    // The parentheses zero the plain fields: a source starts unacquired with an empty ring.
    SdlSource* s = new SdlSource();
    s->is_mouse = is_mouse;
    s->joystick = joystick;
    s->instance = joystick ? SDL_JoystickInstanceID(joystick) : -1;
    s->axes = axes;
    s->buttons = buttons;
    // Listed last, when its fields are filled in, since events can reach it from here on.
    std::lock_guard<std::mutex> g(sources_lock);
    sources.push_back(s);
    return s;
}

void sdl_roll_call(VelkWindow* window, int sticks_only) {
    if (!SDL_WasInit(SDL_INIT_JOYSTICK) && !velk_sdl_start(SDL_INIT_JOYSTICK)) return;
    int n = SDL_NumJoysticks();
    int number = 0;
    for (int i = 0; i < n; i++) {
        SDL_Joystick* j = SDL_JoystickOpen(i);
        if (!j) continue;
        char instance[32];
        // Counts only sticks that opened: if the first of two fails, the second becomes "Joystick
        // 1".
        snprintf(instance, sizeof instance, "Joystick %d", ++number);
        int axes = SDL_JoystickNumAxes(j), buttons = SDL_JoystickNumButtons(j);
        if (axes < 0) axes = 0;
        if (buttons < 0) buttons = 0;
        int kept_axes = axes > VELK_MAX_AXES ? VELK_MAX_AXES : axes;
        int kept_buttons = buttons > VELK_MAX_BUTTONS ? VELK_MAX_BUTTONS : buttons;
        SdlSource* s = new_source(false, j, kept_axes, kept_buttons);
        VelkDeviceDesc d{};
        d.instance_name = instance;
        const char* product = SDL_JoystickName(j);
        d.product_name = product ? product : "";
        d.reported_axes = axes;
        d.reported_buttons = buttons;
        d.axes = axes;
        d.buttons = buttons;
        d.source = &sdl_source;
        d.source_data = s;
        velk_add_device(window, &d);
    }
    if (!sticks_only) {
        // Axes 0 and 1 are pointer motion and axis 2 is the wheel, all reported as changes, not
        // positions.
        static const int relative[3] = {1, 1, 1};
        SdlSource* s = new_source(true, nullptr, 3, 3);
        VelkDeviceDesc d{};
        d.instance_name = "Mouse";
        d.product_name = "System mouse";
        d.reported_axes = d.axes = 3;
        d.reported_buttons = d.buttons = 3;
        d.axis_relative = relative;
        d.source = &sdl_source;
        d.source_data = s;
        velk_add_device(window, &d);
    }
}

}  // namespace

const VelkBackend velk_sdl_backend = {sdl_desktop_mode, sdl_mode_count, sdl_mode_at,
                                      sdl_key_name,     sdl_cursor_position, sdl_roll_call};
const VelkBackend* velk_backend = &velk_sdl_backend;

// Null brings SDL's backend back. Key names and display modes come from the backend, so those
// remembered from the previous one are dropped.
void velk_set_backend(const VelkBackend* backend) {
    velk_backend = backend ? backend : &velk_sdl_backend;
    velk_reset_key_names();
    velk_forget_display_modes();
}

int velk_sdl_start(uint32_t subsystems) {
    // The hints must be set before the subsystem starts, as SDL reads the signal one while
    // initialising.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A fullscreen window that loses the focus gives the desktop its mode
    // back and minimises; it goes fullscreen again when restored.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "1");
    if (SDL_InitSubSystem(subsystems) != 0) return 0;
    // Measured afresh at every successful start.
    sdl_offset_ms = int64_t(uint64_t(velk_time_us()) / 1000) - int64_t(SDL_GetTicks());
    return 1;
}

uint32_t velk_sdl_event_ms(uint32_t sdl_ticks) {
    int64_t t = int64_t(sdl_ticks) + sdl_offset_ms;
    int64_t now = int64_t(uint64_t(velk_time_us()) / 1000);
    // Rounding can put an event just ahead of the clock: 5050 with the clock at 5049 becomes 5049.
    // A negative time also becomes now.
    if (t > now || t < 0) t = now;
    return uint32_t(t);
}

// Returns 1 when a source matched, even if it was not acquired and dropped the item.
int velk_sdl_device_event(const SDL_Event* e) {
    std::lock_guard<std::mutex> g(sources_lock);
    VelkDeviceItem item{};
    bool is_mouse;
    SDL_JoystickID which = -1;
    switch (e->type) {
        case SDL_JOYAXISMOTION:
            is_mouse = false;
            which = e->jaxis.which;
            item = {1, e->jaxis.axis, clamp_axis(e->jaxis.value), velk_sdl_event_ms(e->jaxis.timestamp)};
            break;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            is_mouse = false;
            which = e->jbutton.which;
            item = {0, e->jbutton.button, e->jbutton.state == SDL_PRESSED, velk_sdl_event_ms(e->jbutton.timestamp)};
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            is_mouse = true;
            int b = e->button.button == SDL_BUTTON_LEFT ? 0 : e->button.button == SDL_BUTTON_RIGHT ? 1
                    : e->button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
            // Other mouse buttons have no number here and are left to the caller.
            if (b < 0) return 0;
            item = {0, b, e->button.state == SDL_PRESSED, velk_sdl_event_ms(e->button.timestamp)};
            break;
        }
        default:
            // Motion and wheel events build their items in the loop below, which also skips
            // unrelated event types.
            is_mouse = true;
            break;
    }
    int taken = 0;
    // No early exit: repeated roll calls can list several sources for one device, and each gets
    // its own copy.
    for (SdlSource* s : sources) {
        if (s->is_mouse != is_mouse) continue;
        if (!is_mouse && s->instance != which) continue;
        if (e->type == SDL_MOUSEMOTION) {
            uint32_t t = velk_sdl_event_ms(e->motion.timestamp);
            // An axis that did not move gives no item, so a purely sideways motion queues one.
            if (e->motion.xrel) add_item(s, {1, 0, e->motion.xrel, t});
            if (e->motion.yrel) add_item(s, {1, 1, e->motion.yrel, t});
        } else if (e->type == SDL_MOUSEWHEEL) {
            // Scaled by 120 for each step: a wheel y of -2 becomes -240.
            add_item(s, {1, 2, e->wheel.y * 120, velk_sdl_event_ms(e->wheel.timestamp)});
        } else if (is_mouse && e->type != SDL_MOUSEBUTTONDOWN && e->type != SDL_MOUSEBUTTONUP) {
            continue;
        } else {
            add_item(s, item);
        }
        taken = 1;
    }
    return taken;
}
