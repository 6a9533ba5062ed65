#pragma once
// Child processes of the whole-program tests, with their output read line by line.

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace e2e {

struct Child {
    pid_t pid = -1;
    int out = -1;  // its standard output (and error), non-blocking
    int in = -1;   // its standard input, -1 when not kept
    std::string pending;
    std::vector<std::string> lines;
};

inline bool Spawn(Child& c, const std::vector<std::string>& argv, bool keepInput) {
    int outPipe[2];
    int inPipe[2];
    if (pipe(outPipe) != 0 || pipe(inPipe) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        setpgid(0, 0);
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(outPipe[1], 2);
        close(inPipe[0]);
        close(inPipe[1]);
        close(outPipe[0]);
        close(outPipe[1]);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        std::_Exit(127);
    }
    close(outPipe[1]);
    close(inPipe[0]);
    c.pid = pid;
    c.out = outPipe[0];
    fcntl(c.out, F_SETFL, fcntl(c.out, F_GETFL) | O_NONBLOCK);
    if (keepInput) {
        c.in = inPipe[1];
    } else {
        close(inPipe[1]);
    }
    return true;
}

// Reads what the child wrote so far into whole lines.
inline void Drain(Child& c) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(c.out, buffer, sizeof(buffer));
        if (n <= 0) return;
        c.pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t eol;
        while ((eol = c.pending.find('\n')) != std::string::npos) {
            c.lines.push_back(c.pending.substr(0, eol));
            c.pending.erase(0, eol + 1);
        }
    }
}

inline bool Exited(Child& c, int* status) {
    return c.pid > 0 && waitpid(c.pid, status, WNOHANG) == c.pid;
}

inline void Stop(Child& c) {
    if (c.pid <= 0) return;
    kill(-c.pid, SIGTERM);
    waitpid(c.pid, nullptr, 0);
    c.pid = -1;
}

inline int RunToEnd(const std::vector<std::string>& argv) {
    Child c;
    if (!Spawn(c, argv, false)) return -1;
    int status = 0;
    waitpid(c.pid, &status, 0);
    close(c.out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The command after the driver's own "--": what starts the program under test.
inline std::vector<std::string> CommandAfterDashes(int argc, char** argv) {
    std::vector<std::string> command;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0 && command.empty()) continue;
        command.push_back(argv[i]);
    }
    return command;
}

// The start of a driver's main: its output unbuffered for the log, a closed pipe no reason to
// die, and the command after "--"; empty, after a usage line, when there is none.
inline std::vector<std::string> DriverCommand(int argc, char** argv, const char* driver) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> command = CommandAfterDashes(argc, argv);
    if (command.empty())
        std::fprintf(stderr, "usage: %s -- COMMAND-THAT-STARTS-SVREMOTE...\n", driver);
    return command;
}

// Waits up to timeoutMs for an output line that contains text; the lines read are echoed.
inline bool WaitForLine(Child& c, const char* text, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Drain(c);
        bool found = false;
        for (const std::string& line : c.lines) {
            std::printf("  | %s\n", line.c_str());
            found |= line.find(text) != std::string::npos;
        }
        c.lines.clear();
        if (found) return true;
        int status = 0;
        if (std::chrono::steady_clock::now() >= end || Exited(c, &status)) return false;
        usleep(20000);
    }
}

// Closes the child's input and waits (at most a minute) for it to end; its output is read and
// printed for the log. True when it ended by itself with status 0.
inline bool EndsWhenInputEnds(Child& c) {
    close(c.in);
    c.in = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    bool exited = false;
    while (!(exited = Exited(c, &status)) && std::chrono::steady_clock::now() < end)
        usleep(20000);
    Drain(c);
    for (const std::string& line : c.lines)
        std::printf("  | %s\n", line.c_str());
    if (exited) c.pid = -1;
    return exited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether svremote's gain list ("gain DEVICE cell N GAIN" lines) holds a send at level (32768 =
// unity), or 3 dB lower: a mono input sent to the middle of a stereo output reaches each side
// 3 dB lower.
inline bool ListsCellGain(const std::vector<std::string>& lines, double level) {
    const double expected[] = {level, level * std::sqrt(0.5)};
    for (const std::string& line : lines) {
        int device = 0, n = 0, gain = 0;
        char kind[16] = {};
        if (std::sscanf(line.c_str(), "gain %d %15s %d %d", &device, kind, &n, &gain) != 4 ||
            std::strcmp(kind, "cell") != 0)
            continue;
        for (double e : expected)
            if (std::fabs(gain - e) < e * 0.01) return true;
    }
    return false;
}

}  // namespace e2e
