// Runs of the game binary as a player starts it: an X server of the run's
// own (Xvfb at the size asked for), a fresh user folder (XDG_DATA_HOME),
// no message boxes, standard output and standard error into files, and
// the exit status with the time it took.  Header only, for the program
// tests and the start-up benchmark.
#pragma once
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/xvfb_server.h"

namespace game_runs {

inline double now_seconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

inline std::string read_file(const std::string& path) {
    std::string out;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
        fclose(f);
    }
    return out;
}

inline long file_size(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

// Polls until the predicate holds; false after the limit (a hung run, not
// a slow one: the limit is far beyond any loaded machine).
inline bool wait_until(const std::function<bool()>& done, double limit_seconds = 120) {
    double end = now_seconds() + limit_seconds;
    while (now_seconds() < end) {
        if (done()) return true;
        usleep(20000);
    }
    return done();
}

// An X server of its own at width x height x 24, gone with the process.
struct OwnDisplay {
    pid_t pid = -1;
    std::string name;   // ":<n>", empty when it could not start

    // With a folder, the screen is also kept in folder + "Xvfb_screen0" (XWD).
    OwnDisplay(int width, int height, const std::string& screen_folder = "") {
        std::vector<std::string> extra;
        if (!screen_folder.empty()) extra = {"-fbdir", screen_folder};
        pid = xvfb_server::start(std::to_string(width) + "x" + std::to_string(height) + "x24", nullptr, &name, extra);
    }
    ~OwnDisplay() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;
};

// In the child about to run the game: under the sanitizers, no leak check
// at its exit.  The GL driver is unloaded with the display before the
// game's exit, so what it keeps looks leaked with no names to suppress;
// the game's own leaks are checked by the in-process tests.
inline void no_leak_check_at_exit() {
#if defined(__SANITIZE_ADDRESS__)
    std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
    setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
#endif
}

// One run of the game.
struct GameRun {
    std::string folder;     // the run's scratch folder: home/, out, err
    pid_t pid = -1;
    int status = -1;        // exit status once ended; -1 killed or not ended
    double started = 0, ended = 0;

    std::string home() const { return folder + "home/Dirtvale/"; }
    std::string log() const { return read_file(home() + "lastlog.txt"); }
    std::string out_path() const { return folder + "out"; }
    std::string err() const { return read_file(folder + "err"); }

    // Starts binary with the arguments; env holds "NAME=value" entries set
    // over the test's environment ("NAME=" with nothing after unsets it).
    // The user folder is made empty first unless keep_home.
    bool start(const std::string& binary, const std::vector<std::string>& args,
               const std::vector<std::string>& env, bool keep_home = false) {
        if (!keep_home) system(("rm -rf '" + folder + "home'").c_str());
        system(("mkdir -p '" + folder + "home' '" + folder + "runtime' && chmod 700 '" + folder + "runtime'").c_str());
        // Gone before the run starts, so no one reads the last run's output.
        remove(out_path().c_str());
        remove((folder + "err").c_str());
        started = now_seconds();
        pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            setenv("XDG_DATA_HOME", (folder + "home").c_str(), 1);
            setenv("VELK_OPTIONS", "[messagebox:no]", 1);
            unsetenv("VELK_LOGFILE");
            unsetenv("DV_HOME");
            setenv("XDG_RUNTIME_DIR", (folder + "runtime").c_str(), 1);
            no_leak_check_at_exit();
            for (const std::string& e : env) {
                size_t eq = e.find('=');
                std::string name = e.substr(0, eq), value = e.substr(eq + 1);
                if (value.empty())
                    unsetenv(name.c_str());
                else
                    setenv(name.c_str(), value.c_str(), 1);
            }
            int out = open(out_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open((folder + "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0) _exit(126);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(binary.c_str()));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            _exit(127);
        }
        return true;
    }
    // Waits for the end; false when it had not ended within the limit (it
    // is then killed).
    bool wait_end(double limit_seconds = 60) {
        double end = now_seconds() + limit_seconds;
        for (;;) {
            int s;
            pid_t r = waitpid(pid, &s, WNOHANG);
            if (r == pid) {
                ended = now_seconds();
                status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
                pid = -1;
                return true;
            }
            if (now_seconds() > end) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                pid = -1;
                return false;
            }
            usleep(5000);
        }
    }
    void signal(int number) {
        if (pid > 0) kill(pid, number);
    }
    ~GameRun() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// The 32-bit pixel at (x, y) of an XWD screen file as 0xRRGGBB; -1 when the
// file holds no such pixel.
inline long xwd_pixel(const std::string& xwd, int x, int y) {
    auto word = [&](size_t at) -> uint32_t {
        if (at + 4 > xwd.size()) return 0;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(xwd.data()) + at;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    uint32_t header = word(0), width = word(16), height = word(20), bits = word(44), line = word(48),
             colours = word(76);
    if (bits != 32 || x < 0 || y < 0 || uint32_t(x) >= width || uint32_t(y) >= height) return -1;
    size_t at = size_t(header) + size_t(colours) * 12 + size_t(y) * line + size_t(x) * 4;
    if (at + 4 > xwd.size()) return -1;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(xwd.data()) + at;
    return long(p[0]) | long(p[1]) << 8 | long(p[2]) << 16;   // stored B, G, R, pad
}

// A picture (not the server's black or white) around the middle of an XWD
// screen file of the size: the title is on the screen.
inline bool picture_on_screen(const std::string& screen_file, int width, int height) {
    std::string xwd = read_file(screen_file);
    for (int dx = -40; dx <= 40; dx += 20) {
        long p = xwd_pixel(xwd, width / 2 + dx, height / 2);
        if (p > 0 && p != 0xffffff) return true;
    }
    return false;
}

// The binary PPM frames "P6\n<w> <h>\n255\n" + w*h*3 bytes of a stream: the
// sizes of the whole frames, in order, and where each frame's pixels start.
struct PpmFrame {
    int width, height;
    size_t pixels;
};
inline std::vector<PpmFrame> ppm_frames(const std::string& stream) {
    std::vector<PpmFrame> frames;
    size_t at = 0;
    while (at < stream.size()) {
        int w = 0, h = 0, n = 0;
        // One newline ends the header: a blank in the pattern would also
        // swallow pixel bytes that happen to read as white space.
        if (sscanf(stream.c_str() + at, "P6\n%d %d\n255%n", &w, &h, &n) != 2 || n == 0 || w <= 0 || h <= 0 ||
            at + n >= stream.size() || stream[at + n] != '\n')
            break;
        n++;
        size_t size = size_t(w) * size_t(h) * 3;
        if (at + n + size > stream.size()) break;
        frames.push_back({w, h, at + n});
        at += n + size;
    }
    return frames;
}

}  // namespace game_runs
