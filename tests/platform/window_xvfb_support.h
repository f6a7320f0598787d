// Helpers of the tests that open the game window on an X display: a display
// of the test program's own, the X window id of our window, xdotool input
// aimed at it, and frames pumped until something happens.
#pragma once
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/velk.h"
#include "tests/support/xvfb_server.h"

namespace xvfb {

// These tests send keys, resize windows and switch to fullscreen: on a
// display shared with other test programs, a window of theirs can take the
// focus or the keyboard mapping in the middle of it.  So each test process
// starts an X server of its own (Xvfb picks a free display number itself)
// with a fresh cookie, and it ends with the process.
inline bool start_own_display() {
    static int started = -1;
    if (started >= 0) return started == 1;
    started = 0;
    // The scratch folder may not exist yet when a window test is the first
    // of its program to run in a fresh build tree.
    std::string folder(DV_TEST_TMP_DIR);
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
        mkdir(folder.substr(0, slash).c_str(), 0755);
    std::string auth = folder + "Xauthority" + std::to_string(getpid());
    uint8_t cookie[16];
    int random = open("/dev/urandom", O_RDONLY);
    bool have_cookie = random >= 0 && read(random, cookie, sizeof cookie) == ssize_t(sizeof cookie);
    if (random >= 0) close(random);
    if (!have_cookie) return false;
    // One entry for any address and any display number (family 0xffff, no
    // address, no number), so the number need not be known beforehand.
    std::string entry("\xff\xff\0\0\0\0\0\x12MIT-MAGIC-COOKIE-1\0\x10", 28);
    entry.append(reinterpret_cast<const char*>(cookie), sizeof cookie);
    if (FILE* f = fopen(auth.c_str(), "wb")) {
        bool whole = fwrite(entry.data(), 1, entry.size(), f) == entry.size();
        if (fclose(f) != 0 || !whole) return false;
    } else {
        return false;
    }
    std::string display;
    pid_t server = xvfb_server::start("1280x1024x24", auth.c_str(), &display);
    if (server < 0) return false;
    static pid_t own_server = server;
    static std::string own_auth = auth;
    atexit([] {
        kill(own_server, SIGTERM);
        waitpid(own_server, nullptr, 0);
        remove(own_auth.c_str());
    });
    if (display.empty()) return false;
    setenv("DISPLAY", display.c_str(), 1);
    setenv("XAUTHORITY", auth.c_str(), 1);
    started = 1;
    return true;
}

inline bool display_available() {
    if (!start_own_display()) return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // SDL falls back to other drivers when the X server cannot be reached.
    const char* driver = SDL_GetCurrentVideoDriver();
    bool x11 = driver && strcmp(driver, "x11") == 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return x11;
}

// Mesa unloads its DRI driver when SDL closes the display, before the leak
// check at exit: the driver's process-wide caches then look leaked and their
// stacks have no names to suppress.  Once a GL context exists, the loaded
// driver is pinned so that it stays mapped to the end.
inline void keep_gl_driver_loaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            size_t n = info->dlpi_name ? strlen(info->dlpi_name) : 0;
            if (n > 7 && strcmp(info->dlpi_name + n - 7, "_dri.so") == 0)
                dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

inline std::string unique_title(const char* what) {
    return std::string("dirtvale-") + what + "-" + std::to_string(getpid());
}

inline std::string shell_output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    return out;
}

// The X id of the window with exactly this title ("" when not found).  A
// search can fail when another program's window goes away meanwhile, so it
// is tried again.
inline std::string window_id(const std::string& title) {
    for (int attempt = 0; attempt < 50; attempt++) {
        std::string out = shell_output("xdotool search --limit 1 --name '^" + title + "$' 2>/dev/null");
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        if (!out.empty()) return out;
        usleep(100000);
    }
    return "";
}

inline int xdotool(const std::string& args) { return system(("xdotool " + args + " >/dev/null 2>&1").c_str()); }

struct Event {
    int code, pressed;
};

// Begins a frame, taking the window's events while it cannot (a window
// that is not yet mapped has no frame); false after about four seconds.
inline bool begin_frame_soon(VelkWindow* w) {
    for (int i = 0; i < 200; i++) {
        if (velk_begin_frame(w)) return true;
        int code, pressed;
        velk_next_event(w, &code, &pressed);
        velk_sleep(0, 20000);
    }
    return false;
}

// Draws frames and takes events until the predicate holds; gives up after
// 3000 rounds (at least half a minute), far beyond any loaded machine.
inline bool pump_until(VelkWindow* w, std::vector<Event>* events, const std::function<bool()>& done) {
    for (int i = 0; i < 3000; i++) {
        if (VelkFrame* f = velk_begin_frame(w)) {
            (void)f;
            velk_end_frame(w);
        }
        int code, pressed;
        while (velk_next_event(w, &code, &pressed))
            if (events) events->push_back({code, pressed});
        if (done()) return true;
        velk_sleep(0, 10000);
    }
    return false;
}

}  // namespace xvfb
