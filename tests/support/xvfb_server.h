// Starts an X server of the caller's own: Xvfb picks a free display number
// itself and writes it back, the server ends with the process that
// started it.  Header only.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace xvfb_server {

// Xvfb with one screen ("1280x1024x24"), the cookie file auth (NULL: none),
// listening only locally, with the extra arguments.  The server's pid (-1
// when it could not start); name gets ":<number>" (empty when the server
// gave none).
inline pid_t start(const std::string& screen, const char* auth, std::string* name,
                   const std::vector<std::string>& extra = {}) {
    name->clear();
    int number_pipe[2];
    if (pipe(number_pipe) != 0) return -1;
    pid_t server = fork();
    if (server < 0) {
        close(number_pipe[0]);
        close(number_pipe[1]);
        return -1;
    }
    if (server == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(number_pipe[0]);
        std::string fd = std::to_string(number_pipe[1]);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp"};
        if (auth) {
            args.push_back("-auth");
            args.push_back(auth);
        }
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    close(number_pipe[1]);
    std::string number;
    char c;
    while (read(number_pipe[0], &c, 1) == 1 && c != '\n') number += c;
    close(number_pipe[0]);
    if (!number.empty()) *name = ":" + number;
    return server;
}

}  // namespace xvfb_server
