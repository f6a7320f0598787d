// The game run with "--record-video" and its video stream read frame by
// frame from a pipe: a fresh user folder, no message boxes, the log beside
// the user folder.  Header only; it reads the test program's
// DV_TEST_DATA_DIR (the game binary sits beside the data folder).
#pragma once
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/support/game_runs.h"

namespace game_video {

struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;   // top row first
};

// The mean colour of a rectangle of a frame, its three channels summed.
inline double mean_level(const Frame& f, int x0, int y0, int x1, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const uint8_t* p = &f.rgb[(size_t(y) * f.width + x) * 3];
            sum += p[0] + p[1] + p[2];
        }
    return sum / ((x1 - x0) * (y1 - y0));
}

inline bool read_exactly(int fd, void* to, size_t size) {
    uint8_t* p = static_cast<uint8_t*>(to);
    while (size > 0) {
        ssize_t n = read(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// One "P6 w h 255" frame of the stream.
inline bool read_frame(int fd, Frame* frame) {
    std::string fields[4];
    for (std::string& field : fields) {
        char c;
        do {
            if (!read_exactly(fd, &c, 1)) return false;
        } while (isspace((unsigned char)c));
        while (!isspace((unsigned char)c)) {
            field += c;
            if (field.size() > 8 || !read_exactly(fd, &c, 1)) return false;
        }
    }
    if (fields[0] != "P6" || fields[3] != "255") return false;
    frame->width = atoi(fields[1].c_str());
    frame->height = atoi(fields[2].c_str());
    if (frame->width <= 0 || frame->height <= 0 || frame->width > 8192 || frame->height > 8192) return false;
    frame->rgb.resize(size_t(frame->width) * frame->height * 3);
    return read_exactly(fd, frame->rgb.data(), frame->rgb.size());
}

// The game on the sample track with the options added after the race ones
// and, when given, the text of the player's configuration file.  The user
// folder starts empty unless keep_home (a second run over the first's).
struct Game {
    pid_t pid = -1;
    int stream = -1;
    explicit Game(const std::string& home, const std::vector<std::string>& extra = {},
                  const std::string& config = "", bool keep_home = false) {
        std::string fresh = keep_home ? "" : "rm -rf '" + home + "' && ";
        if (system((fresh + "mkdir -p '" + home + "'").c_str()) != 0) return;
        if (!config.empty()) {
            if (system(("mkdir -p '" + home + "/Dirtvale'").c_str()) != 0) return;
            FILE* f = fopen((home + "/Dirtvale/config").c_str(), "wb");
            if (!f) return;
            const bool whole = fwrite(config.data(), 1, config.size(), f) == config.size();
            if (fclose(f) != 0 || !whole) return;
        }
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(pipe_fds[1], 1);
            close(pipe_fds[0]);
            close(pipe_fds[1]);
            setenv("XDG_DATA_HOME", home.c_str(), 1);
            setenv("VELK_OPTIONS", "[messagebox:no]", 1);
            setenv("VELK_LOGFILE", (home + "/game.log").c_str(), 1);
            // A game that ends by itself exits after its GL driver is gone.
            game_runs::no_leak_check_at_exit();
            std::string binary = DV_TEST_DATA_DIR "../dirtvale";
            std::vector<std::string> args = {binary, "--track", "sample", "--lock-fps", "32", "--record-video",
                                             "--nosound"};
            args.insert(args.end(), extra.begin(), extra.end());
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(&a[0]);
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            _exit(127);
        }
        close(pipe_fds[1]);
        if (pid < 0) {
            close(pipe_fds[0]);
            return;
        }
        stream = pipe_fds[0];
    }
    ~Game() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            if (stream >= 0) close(stream);
            waitpid(pid, nullptr, 0);
        }
    }
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;
    bool next(Frame* frame) { return stream >= 0 && read_frame(stream, frame); }
    // Reads the stream to its end (the game waits on it) and then the exit
    // status; -1 when the game did not exit by itself.
    int finish() {
        if (pid <= 0) return -1;
        Frame rest;
        while (next(&rest)) {}
        int status = 0;
        pid_t r = waitpid(pid, &status, 0);
        pid = -1;
        close(stream);
        stream = -1;
        return r > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

}  // namespace game_video
