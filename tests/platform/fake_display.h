// A display given by the test: a backend whose desktop mode and mode list
// are the test's own, installed over the SDL backend for one test.
#pragma once
#include <vector>

#include "platform/internal/velk_internal.h"
#include "platform/velk.h"

struct FakeDisplay {
    static std::vector<VelkModeInfo>& modes() {
        static std::vector<VelkModeInfo> m;
        return m;
    }
    static VelkModeInfo& desktop() {
        static VelkModeInfo d;
        return d;
    }
    static int& desktop_readable() {
        static int r = 1;
        return r;
    }
    static int desktop_mode(VelkModeInfo* m) {
        *m = desktop();
        return desktop_readable();
    }
    static int mode_count() { return int(modes().size()); }
    static int mode_at(int i, VelkModeInfo* m) {
        *m = modes()[size_t(i)];
        return 1;
    }
    // Installs the display; the list of modes is built afresh from it.
    void install() {
        backend = velk_sdl_backend;
        backend.desktop_mode = desktop_mode;
        backend.mode_count = mode_count;
        backend.mode_at = mode_at;
        velk_set_backend(&backend);
        desktop_readable() = 1;
        velk_forget_display_modes();
    }
    void remove() {
        velk_set_backend(nullptr);
        velk_forget_display_modes();
    }
    VelkBackend backend{};
};
