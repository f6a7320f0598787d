/*
 * Makes an OpenGL window, turns SDL events into queued game events and hands out frames to draw
 * in. The native window lives either on the creating thread, where velk_pump_messages drains the
 * events, or on its own thread with its own loop; both feed velk_window_proc. Drawing holds
 * frame_mutex from velk_begin_frame to velk_end_frame, which keeps resizes and mode changes out of
 * a frame. Destruction deletes the GL context first, then the window on the thread that made it,
 * then the record.
 */
#include "platform/window.h"

#include <SDL2/SDL.h>
#include <sched.h>
#include <signal.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/clock.h"
#include "platform/display_modes.h"
#include "platform/input_devices.h"
#include "platform/input_names.h"
#include "platform/internal/velk_internal.h"
#include "platform/log_options.h"

namespace {

std::atomic<int> close_signal{0};
bool window_options_read = false;
int window_options = 0;
// 0 means not registered yet; SDL's user event types start far above it.
std::atomic<uint32_t> message_event_type{0};

// A signal handler may do very little, so it only leaves a mark that the event loops pick up
// later.
void on_close_signal(int) { close_signal.store(1); }

uint32_t message_type() {
    uint32_t t = message_event_type.load();
    if (t == 0) {
        t = SDL_RegisterEvents(1);
        message_event_type.store(t);
    }
    return t;
}

void push_now(VelkWindow* w, uint32_t code, int pressed) {
    int s, u;
    velk_get_time(&s, &u);
    velk_queue_event(w, code, pressed, s, u);
}

void push_at(VelkWindow* w, uint32_t code, int pressed, uint32_t sdl_ticks) {
    uint32_t ms = velk_sdl_event_ms(sdl_ticks);
    // The clock's milliseconds are split into seconds and microseconds: 12345 ms becomes 12 s and
    // 345000 us.
    velk_queue_event(w, code, pressed, int(ms / 1000), int(ms % 1000) * 1000);
}

// Characters the keyboard driver does not send as text.
int control_character(int sdl_scancode) {
    switch (sdl_scancode) {
        case SDL_SCANCODE_BACKSPACE: return 8;
        case SDL_SCANCODE_TAB: return 9;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return 13;
        case SDL_SCANCODE_ESCAPE: return 27;
        case SDL_SCANCODE_DELETE: return 127;
        default: return -1;
    }
}

// Text arrives as UTF-8; characters 0..255 become character events.
void push_text(VelkWindow* w, const char* text, uint32_t ticks) {
    const unsigned char* p = (const unsigned char*)text;
    while (*p) {
        uint32_t c;
        int extra;
        if (*p < 0x80) {
            c = *p;
            extra = 0;
        } else if ((*p & 0xe0) == 0xc0) {
            c = *p & 0x1f;
            extra = 1;
        } else if ((*p & 0xf0) == 0xe0) {
            c = *p & 0x0f;
            extra = 2;
        } else {
            c = *p & 0x07;
            extra = 3;
        }
        p++;
        // Stops at the first byte that does not continue the character, the final zero included,
        // so broken text cannot run past its end. A character cut short leaves extra above 0 and
        // is not sent.
        for (; extra > 0 && (*p & 0xc0) == 0x80; extra--, p++) c = (c << 6) | (*p & 0x3f);
        if (extra == 0 && c < 256) push_at(w, c, 1, ticks);
    }
}

// SDL reads these when it creates the window and the context, so they must be set before
// SDL_CreateWindow.
void set_gl_attributes(const VelkWindow* w) {
    int depth = w->colour_depth;
    // Depths up to 16, 0 included, ask for 5-6-5 bits; deeper ones ask for 8 per channel.
    int rgb = depth <= 16 ? 5 : 8;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, rgb);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, depth <= 16 ? 6 : 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, rgb);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, w->gl_attributes.alpha_bits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, w->gl_attributes.depth_bits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, w->gl_attributes.stencil_bits);
    // The total is shared among four channels: 64 bits make 16 each.
    int accum = w->gl_attributes.accumulation_bits / 4;
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

// Makes the native window on the calling thread (the window thread when
// threaded): SDL's video and joystick services live with it.
int velk_make_native_window(VelkWindow* w) {
    // On failure here or below, what was already made is left for the caller to clear with
    // velk_window_teardown.
    if (!velk_sdl_start(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK)) {
        velk_error("Can't register window class\n");
        velk_log("%s\n", SDL_GetError());
        return 0;
    }
    velk_display_modes();
    velk_log("Choosing pixel format\n");
    set_gl_attributes(w);
    // If either size is missing, both are replaced by the desktop's.
    if (w->width <= 0 || w->height <= 0) velk_desktop_size(&w->width, &w->height);
    uint32_t sdl_flags = SDL_WINDOW_OPENGL;
    if (w->flags & VELK_FLAG_RESIZABLE) sdl_flags |= SDL_WINDOW_RESIZABLE;
    velk_log("Creating window\n");
    w->native = SDL_CreateWindow(w->title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w->width, w->height,
                                 sdl_flags);
    if (!w->native) {
        velk_error("Can't create window!\n");
        velk_log("%s\n", SDL_GetError());
        return 0;
    }
    if (w->flags & VELK_FLAG_FULLSCREEN) velk_enter_fullscreen(w, w->width, w->height);
    SDL_ShowWindow(w->native);
    SDL_RaiseWindow(w->native);
    return 1;
}

// Copes with a half-made window, so failed creation uses it too. Devices and the desktop mode are
// seen to while SDL and the window still exist. Run it on the thread that made the window.
void velk_window_teardown(VelkWindow* w) {
    free(w->axis_names);
    w->axis_names = nullptr;
    if (w->devices) {
        velk_log("Closing input devices\n");
        velk_close_devices(w);
    }
    if (w->native) {
        velk_log("Destroying window\n");
        if (w->flags & VELK_FLAG_FULLSCREEN) velk_restore_desktop_mode(w);
        SDL_DestroyWindow(w->native);
        w->native = nullptr;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        // Leftover events are dropped so that a later window does not receive them.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK);
    }
    velk_log("Window shutdown complete\n");
}

// State 0 is still starting, 1 is window ready and 2 is thread finished. Changing it under the
// mutex keeps the creator from missing the signal.
void set_start_state(VelkWindow* w, int state) {
    std::lock_guard<std::mutex> g(w->start_mutex);
    w->start_state = state;
    w->start_signal.notify_all();
}

void velk_window_thread(VelkWindow* w) {
    if (velk_make_native_window(w)) {
        set_start_state(w, 1);
        while (!w->close_flag) {
            SDL_Event e;
            // The 10 ms limit lets the loop notice the close flag and a close signal even when no
            // events come.
            if (SDL_WaitEventTimeout(&e, 10)) {
                do velk_window_proc(w, &e);
                while (!w->close_flag && SDL_PollEvent(&e));
            }
            if (velk_take_close_signal()) push_now(w, VELK_CODE_CLOSE, 1);
        }
    }
    // Also runs when the window could not be made. State 2 is set afterwards, so a creator that
    // sees it has only the record left to free.
    velk_window_teardown(w);
    set_start_state(w, 2);
}

void free_record(VelkWindow* w) {
    free(w->title);
    delete w;
}

void velk_destroy_window(VelkWindow* w) {
    // A fatal path may end the game inside a frame; the window thread may be
    // waiting for that frame.
    if (w->in_frame) {
        w->in_frame = 0;
        // The mutex belongs to the thread that began the frame, so this path must run on that
        // thread.
        w->frame_mutex.unlock();
    }
    if (w->flags & VELK_FLAG_THREADED) {
        velk_log("Setting close flag\n");
        w->close_flag = 1;
        // The flag alone ends the loop; the message just wakes the thread from its wait.
        velk_post_window_message(w, VELK_MSG_CLOSE, 0, 0);
        // The record may be freed only after this, since the window thread uses it to its end.
        if (w->window_thread.joinable()) w->window_thread.join();
        velk_log("Message processing thread done\n");
    } else {
        w->close_flag = 1;
        velk_window_teardown(w);
    }
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    free_record(w);
}

// Taking the mutex waits for a frame in progress. Once busy is set, velk_begin_frame gives NULL
// instead of blocking during the mode change. The mutex is recursive, so events pumped inside a
// frame on the same thread do not deadlock here.
void set_busy(VelkWindow* w, int busy) {
    std::lock_guard<std::recursive_mutex> g(w->frame_mutex);
    w->busy = busy;
}

}  // namespace

void velk_install_signal_handlers() {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_close_signal;
    sigemptyset(&sa.sa_mask);
    // The handler serves one signal and then the default action returns, so a second Ctrl-C ends a
    // game that no longer responds.
    sa.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// Reading and clearing in one step gives a signal to one loop only. Signals that arrive before it
// is taken count as one.
int velk_take_close_signal() { return close_signal.exchange(0); }

void velk_post_window_message(VelkWindow* w, int message, int width, int height) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = message_type();
    e.user.code = message;
    e.user.data1 = w;
    // Both sizes share one pointer-sized value: 1024x768 becomes 0x04000300. Each has 16 bits, so
    // sizes must stay below 65536.
    e.user.data2 = (void*)(intptr_t)((uint32_t(width & 0xffff) << 16) | uint32_t(height & 0xffff));
    SDL_PushEvent(&e);
}

// Gives 1 for an event it dealt with and 0 for others, or for anything once the window is closing.
int velk_window_proc(VelkWindow* w, const SDL_Event* e) {
    if (w->close_flag) return 0;
    switch (e->type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            int sdl = e->key.keysym.scancode;
            int scan = velk_scan_code_from_sdl(sdl);
            if (!scan) return 1;
            int pressed = e->type == SDL_KEYDOWN;
            push_at(w, uint32_t(VELK_CODE_KEY + scan), pressed, e->key.timestamp);
            int c = control_character(sdl);
            // The character follows its key event with the same time. SDL repeats key-downs while
            // a key is held, so the character repeats too.
            if (pressed && c >= 0) push_at(w, uint32_t(c), 1, e->key.timestamp);
            return 1;
        }
        case SDL_TEXTINPUT:
            push_text(w, e->text.text, e->text.timestamp);
            return 1;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            velk_sdl_device_event(e);
            int b = e->button.button;
            uint32_t code = b == SDL_BUTTON_LEFT     ? VELK_CODE_MOUSE_LEFT
                            : b == SDL_BUTTON_MIDDLE ? VELK_CODE_MOUSE_MIDDLE
                            : b == SDL_BUTTON_RIGHT  ? VELK_CODE_MOUSE_RIGHT
                                                     : 0;
            // Buttons beyond these three reach only the device state above, not the event queue.
            if (code) push_at(w, code, e->type == SDL_MOUSEBUTTONDOWN, e->button.timestamp);
            return 1;
        }
        case SDL_MOUSEMOTION:
        case SDL_MOUSEWHEEL:
        case SDL_JOYAXISMOTION:
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            velk_sdl_device_event(e);
            return 1;
        case SDL_WINDOWEVENT:
            if (e->window.event == SDL_WINDOWEVENT_CLOSE) {
                push_now(w, VELK_CODE_CLOSE, 1);
            } else if (e->window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                if (w->gl_context) {
                    // velk_begin_frame copies width and height under this mutex, so a frame cannot
                    // get one old and one new value.
                    std::lock_guard<std::recursive_mutex> g(w->frame_mutex);
                    w->width = e->window.data1;
                    w->height = e->window.data2;
                }
                velk_log("WM_SIZE message %dx%d\n", int(w->width), int(w->height));
            }
            return 1;
        default:
            break;
    }
    // The type is known only at run time, so it cannot be a case label. The window pointer keeps
    // out messages meant for another window.
    if (e->type == message_type() && e->user.data1 == w) {
        uint32_t size = uint32_t(uintptr_t(e->user.data2));
        int width = int(size >> 16), height = int(size & 0xffff);
        switch (e->user.code) {
            case VELK_MSG_CLOSE:
                // This really ends the window, whereas VELK_CODE_CLOSE above only tells the game
                // that closing was asked for.
                w->close_flag = 1;
                break;
            case VELK_MSG_FULLSCREEN:
                set_busy(w, 1);
                velk_enter_fullscreen(w, width, height);
                set_busy(w, 0);
                break;
            case VELK_MSG_WINDOWED:
                set_busy(w, 1);
                velk_enter_windowed(w, width, height);
                set_busy(w, 0);
                break;
        }
        return 1;
    }
    return 0;
}

void velk_pump_messages(VelkWindow* w) {
    if (velk_take_close_signal()) push_now(w, VELK_CODE_CLOSE, 1);
    if (w->flags & VELK_FLAG_THREADED) {
        // The window thread handles the events, so the caller just gives up its turn.
        sched_yield();
        return;
    }
    if (!w->native) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) velk_window_proc(w, &e);
}

VelkWindow* velk_gl_window_create(const char* title, int width, int height, int flags, int alpha_bits,
                                  int depth_bits, int stencil_bits, int accumulation_bits) {
    VelkWindow* w = new (std::nothrow) VelkWindow();
    if (!window_options_read) {
        window_options_read = true;
        if (velk_option_bool("threaded", 0)) window_options |= VELK_OPTION_THREADED;
        if (velk_option_bool("fullscreen", 0)) window_options |= VELK_OPTION_FULLSCREEN;
        velk_log("Options:\n");
        velk_log("%10s [%s]\n", "threaded:", (window_options & VELK_OPTION_THREADED) ? "on" : "off");
    }
    if (!w) return nullptr;
    w->title = strdup(title ? title : "");
    if (!w->title) {
        delete w;
        return nullptr;
    }
    w->width = width;
    w->height = height;
    // The low byte of flags is the colour depth, such as 32; the window flags lie above it.
    w->colour_depth = flags & 0xff;
    w->window_options = window_options;
    int f = 0;
    if (!(flags & VELK_WINDOW_FIXED_SIZE)) f |= VELK_FLAG_RESIZABLE;
    if (window_options & VELK_OPTION_THREADED) f |= VELK_FLAG_THREADED;
    if (flags & VELK_WINDOW_FULLSCREEN) f |= VELK_FLAG_FULLSCREEN;
    w->flags = f;
    w->creator_thread = std::this_thread::get_id();
    w->gl_attributes = {alpha_bits, depth_bits, stencil_bits, accumulation_bits};
    velk_install_signal_handlers();
    // Registering the type before the window thread starts keeps two threads from each registering
    // their own.
    message_type();

    if (f & VELK_FLAG_THREADED) {
        velk_log("Starting message processing thread\n");
        try {
            w->window_thread = std::thread(velk_window_thread, w);
        } catch (...) {
            velk_error("Can't create thread!\n");
            free_record(w);
            return nullptr;
        }
        std::unique_lock<std::mutex> g(w->start_mutex);
        // The condition is tested before waiting, so a thread that reported early is not missed.
        w->start_signal.wait(g, [w] { return w->start_state != 0; });
        if (w->start_state == 2) {
            // The mutex and the thread object live in the record, so unlock and join come before
            // it is freed.
            g.unlock();
            w->window_thread.join();
            free_record(w);
            return nullptr;
        }
    } else if (!velk_make_native_window(w)) {
        velk_window_teardown(w);
        free_record(w);
        return nullptr;
    }

    velk_enumerate_devices(w);
    static bool button_aliases = false;  // aliases are process-wide
    if (!button_aliases) {
        button_aliases = true;
        velk_alias("cursor-left", "Mouse Left");
        velk_alias("cursor-middle", "Mouse Middle");
        velk_alias("cursor-right", "Mouse Right");
    }

    velk_log("Creating OpenGL context\n");
    // Made on the calling thread even when the window has its own, because a context is current
    // per thread and this one will draw.
    w->gl_context = SDL_GL_CreateContext(w->native);
    if (!w->gl_context) {
        velk_log("Couldn't create OpenGL context\n");
        velk_log("%s\n", SDL_GetError());
        velk_destroy_window(w);
        return nullptr;
    }
    SDL_GL_MakeCurrent(w->native, w->gl_context);
    return w;
}

void velk_gl_window_destroy(VelkWindow* w) {
    if (!w) return;
    if (w->gl_context) {
        velk_log("Deleting OpenGL context\n");
        // The context is released and deleted while the window still exists. Call this on the
        // thread where it is current.
        SDL_GL_MakeCurrent(w->native, nullptr);
        SDL_GL_DeleteContext(w->gl_context);
        w->gl_context = nullptr;
    }
    velk_destroy_window(w);
}

VelkFrame* velk_begin_frame(VelkWindow* w) {
    if (!w->gl_context || !w->native) return nullptr;
    if (SDL_GetWindowFlags(w->native) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) return nullptr;
    // On success the mutex stays held until velk_end_frame, which must come from the same thread.
    // After a NULL result nothing is held, so velk_end_frame must not be called.
    w->frame_mutex.lock();
    if (w->busy) {
        w->frame_mutex.unlock();
        return nullptr;
    }
    w->in_frame = 1;
    w->frame = {nullptr, w->width, w->height, 0, 0};
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(w->native, &dw, &dh);
    // The drawable size is in pixels and wins over the window size, which stays as the fallback
    // when SDL reports none. The frame is part of the window record and is overwritten by the next
    // begin.
    if (dw > 0 && dh > 0) {
        w->frame.width = dw;
        w->frame.height = dh;
    }
    return &w->frame;
}

int velk_end_frame(VelkWindow* w) {
    if (!w->gl_context) return 0;
    // The swap comes before the unlock so that the window thread cannot start a mode change in the
    // middle of it.
    SDL_GL_SwapWindow(w->native);
    w->in_frame = 0;
    w->frame_mutex.unlock();
    return 1;
}

int velk_message_box(const char* title, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 1023 characters and still ends in a zero.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    size_t n = strlen(text);
    const char* end = (n > 0 && text[n - 1] == '\n') ? "" : "\n";
    // With boxes switched off, logging counts as success. If SDL fails to show the box, the text
    // goes to the log and stderr and the result is 0.
    if (!velk_option_bool("messagebox", 1)) {
        velk_log("Message box \"%s\": %s%s", title, text, end);
        return 1;
    }
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0) return 1;
    velk_log("Message box \"%s\": %s%s", title, text, end);
    fprintf(stderr, "%s: %s%s", title, text, end);
    return 0;
}

SDL_Window* velk_get_native_window(VelkWindow* w) { return w->native; }

void* velk_gl_proc_address(const char* name) { return name ? SDL_GL_GetProcAddress(name) : nullptr; }
