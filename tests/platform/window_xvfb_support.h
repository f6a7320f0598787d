// Helpers of the tests that open the game window on an X display (Xvfb in
// CI): the X window id of our own window, xdotool input aimed at it, and
// frames pumped until something happens.
#pragma once
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/velk.h"

namespace xvfb {

inline bool display_available() {
    if (!getenv("DISPLAY")) return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // SDL falls back to other drivers when the X server cannot be reached.
    const char* driver = SDL_GetCurrentVideoDriver();
    bool x11 = driver && strcmp(driver, "x11") == 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return x11;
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

// Draws frames and takes events until the predicate holds or about five
// seconds have passed.
inline bool pump_until(VelkWindow* w, std::vector<Event>* events, const std::function<bool()>& done) {
    for (int i = 0; i < 500; i++) {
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
