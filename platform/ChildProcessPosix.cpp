// POSIX half of ChildProcess.h: fork and execv, the program found on PATH
// by the parent (between fork and exec the child only calls what is safe
// there), its output through a pipe, and a second pipe, closed by a
// successful exec, that carries the reason when the program cannot start.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/ChildProcess.h"
#include "platform/FilePaths.h"

namespace ostrel {

namespace {

constexpr size_t kKeptOutput = 64 * 1024;

// The file the system would start for a program's name: the name itself
// when it holds a "/", else the first executable file of that name on PATH.
std::string FindProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + name;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

void CloseBoth(int fds[2]) {
    for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0) close(fds[i]);
}

}  // namespace

TChildRun RunChild(const std::vector<std::string>& args, const std::filesystem::path& folder) {
    TChildRun run;
    if (args.empty()) {
        run.Output = "no program to run";
        return run;
    }
    const std::string program = FindProgram(args[0]);
    if (program.empty()) {
        run.Output = "cannot start " + args[0] + " (no such program on PATH)";
        return run;
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string dir = folder.empty() ? std::string() : PathToUtf8(folder);

    int output[2] = {-1, -1}, failure[2] = {-1, -1};
    if (pipe2(output, O_CLOEXEC) != 0 || pipe2(failure, O_CLOEXEC) != 0) {
        run.Output = std::string("cannot start ") + args[0] + " (" + std::strerror(errno) + ")";
        CloseBoth(output);
        CloseBoth(failure);
        return run;
    }
    const pid_t child = fork();
    if (child == 0) {
        // The child: only calls that are safe between fork and exec.
        // What failed goes to the parent: the error and the step (0 the
        // standard handles, 1 the folder, 2 the program).
        int report[2] = {0, 0};
        const int in = open("/dev/null", O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0 || dup2(output[1], 1) < 0 || dup2(output[1], 2) < 0) {
            report[0] = errno;
        } else if (!dir.empty() && chdir(dir.c_str()) != 0) {
            report[0] = errno;
            report[1] = 1;
        } else {
            execv(program.c_str(), argv.data());
            report[0] = errno;
            report[1] = 2;
        }
        ssize_t ignored = write(failure[1], report, sizeof report);
        (void)ignored;
        _exit(127);
    }
    close(output[1]);
    close(failure[1]);
    if (child < 0) {
        run.Output = std::string("cannot start ") + args[0] + " (" + std::strerror(errno) + ")";
        close(output[0]);
        close(failure[0]);
        return run;
    }
    // Whether it could start: the failure pipe closes at a successful exec.
    int report[2] = {0, 0};
    ssize_t got;
    do {
        got = read(failure[0], report, sizeof report);
    } while (got < 0 && errno == EINTR);
    close(failure[0]);
    // Its output until it ends. A program it started and left running may
    // hold the pipe open for ever: the child's end, not the pipe's, ends
    // the wait, and what is in the pipe then is the last read.
    fcntl(output[0], F_SETFL, fcntl(output[0], F_GETFL) | O_NONBLOCK);
    auto drain = [&] {
        char buffer[8192];
        for (;;) {
            const ssize_t n = read(output[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return n == 0;  // the pipe's end, or nothing more for now
            run.Output.append(buffer, static_cast<size_t>(n));
            if (run.Output.size() > 2 * kKeptOutput) run.Output.erase(0, run.Output.size() - kKeptOutput);
        }
    };
    int status = 0;
    bool ended = false, closed = false;
    while (!ended) {
        if (!closed) {
            pollfd wait{output[0], POLLIN, 0};
            poll(&wait, 1, 100);
            closed = drain();
        }
        const pid_t done = waitpid(child, &status, closed ? 0 : WNOHANG);
        ended = done == child || (done < 0 && errno != EINTR);
    }
    if (!closed) drain();
    close(output[0]);
    if (run.Output.size() > kKeptOutput) run.Output.erase(0, run.Output.size() - kKeptOutput);
    if (got == static_cast<ssize_t>(sizeof report)) {
        run.Output = "cannot start " + args[0] + (report[1] == 1 ? " in " + dir : std::string()) + " (" +
                     std::strerror(report[0]) + ")";
        return run;
    }
    run.Started = true;
    if (WIFEXITED(status))
        run.ExitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.Signal = WTERMSIG(status);
    return run;
}

}  // namespace ostrel
