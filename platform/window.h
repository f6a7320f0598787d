// The one game window with its OpenGL context (compatibility profile, on
// SDL2), the frame lock and the message box.
//
// The window may run its message loop on a thread of its own (option
// "threaded"); every call of this layer still comes from the thread that
// created the window, and the OpenGL context is current there.  The frame
// mutex is held from velk_begin_frame to velk_end_frame; resizes and display
// switches take it, so they wait for the frame being drawn.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/events.h"

struct SDL_Window;
struct InputDevice;

struct VelkFrame {
    void* pixels;  // NULL for an OpenGL window
    int32_t width, height;
    int32_t pitch;
    int32_t reserved;  // always 0
};

// Creation flags: the low byte is the colour depth in bits per pixel.
enum {
    VELK_WINDOW_FIXED_SIZE = 0x100,
    VELK_WINDOW_FULLSCREEN = 0x200,
};

// VelkWindow::flags
enum {
    VELK_FLAG_RESIZABLE = 1,
    VELK_FLAG_THREADED = 2,
    VELK_FLAG_FULLSCREEN = 4,  // currently presented fullscreen
};

// Process-wide window options, read at the first window creation.
enum {
    VELK_OPTION_THREADED = 1,
    VELK_OPTION_FULLSCREEN = 2,
};

struct VelkGLAttributes {
    int alpha_bits, depth_bits, stencil_bits, accumulation_bits;
};

struct VelkWindow {
    SDL_Window* native;
    VelkFrame frame;
    int32_t width, height;  // client size, updated from size changes
    int32_t colour_depth;
    int32_t fullscreen_width, fullscreen_height;
    char* title;
    std::thread::id creator_thread;
    std::thread window_thread;
    std::recursive_mutex frame_mutex;
    InputDevice* devices;
    const char** axis_names;  // NULL-terminated
    std::recursive_mutex queue_mutex;
    EventQueue queue;
    int window_options;
    std::atomic<int> close_flag;
    std::atomic<int> busy;
    std::atomic<int> flags;
    int in_frame;  // the game's thread holds the frame mutex
    void* gl_context;
    VelkGLAttributes gl_attributes;
    // Hand-over between the creating thread and the window thread.
    std::mutex start_mutex;
    int start_state;  // 0 starting, 1 ready, 2 done
    std::condition_variable start_signal;
};

VelkWindow* velk_gl_window_create(const char* title, int width, int height, int flags, int alpha_bits,
                                  int depth_bits, int stencil_bits, int accumulation_bits);
void velk_gl_window_destroy(VelkWindow* window);

// The frame with the frame mutex held, or NULL when there is no context, the
// window is hidden or minimised, or it is busy switching.
VelkFrame* velk_begin_frame(VelkWindow* window);
// Swaps, releases the frame mutex; nonzero when swapped.
int velk_end_frame(VelkWindow* window);

// A modal box with one OK button.  With the option [messagebox:no] it only
// logs the text and returns at once (tests, unattended runs).
int velk_message_box(const char* title, const char* format, ...) __attribute__((format(printf, 2, 3)));

SDL_Window* velk_get_native_window(VelkWindow* window);

// The address of an OpenGL entry point of the current context, by name, or
// NULL.  The driver may hand out an address even for a name it does not
// implement: only the extension list says what may be called.
void* velk_gl_proc_address(const char* name);

// Handles the window's pending messages on the calling thread (without a
// window thread); with one, only yields.  Called by the event fetch.
void velk_pump_messages(VelkWindow* window);

// SIGINT and SIGTERM become one close request each; a second signal of the
// kind ends the process as usual.
void velk_install_signal_handlers();
// 1 when a signal asked the game to close since the last call.
int velk_take_close_signal();

// Private messages between the game's thread and the window procedure.
enum {
    VELK_MSG_READY = 0x8000,
    VELK_MSG_CLOSE = 0x8001,
    VELK_MSG_DONE = 0x8002,
    VELK_MSG_FULLSCREEN = 0x8006,  // width and height in the parameter
    VELK_MSG_WINDOWED = 0x8007,
};
void velk_post_window_message(VelkWindow* window, int message, int width, int height);

// The window procedure: one SDL event for the window (events.h codes, size
// changes, display requests).  Returns 1 when the event was the window's.
int velk_window_proc(VelkWindow* window, const union SDL_Event* event);
