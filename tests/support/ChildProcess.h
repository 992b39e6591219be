#pragma once

// A program run as a child of a test or benchmark: spawned with the chosen arguments and
// environment, its standard streams on files, waited for with a bound and killed past it. A
// child still running when its ChildProcess goes is killed and reaped, so none outlives its run.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::test {

struct ChildOptions {
    std::vector<std::string> args; // args[0] is the program's path
    // "NAME=value" entries; unset: this process's own environment.
    std::optional<std::vector<std::string>> environment;
    // Empty paths leave the stream as this process has it. Output files are created or truncated.
    std::string stdinPath;
    std::string stdoutPath;
    std::string stderrPath;
    bool stderrToStdout = false; // stderr joins stdout (stderrPath is then ignored)
    bool appendStderr = false;   // keep what an earlier child wrote to stderrPath
};

// This process's environment without the entries that start with any of `prefixes` (such as
// "NAME_" or "NAME="), for a child that gets its own values of those.
std::vector<std::string> environmentWithout(const std::vector<std::string>& prefixes);

// How a child ended, or that it did not within the bound.
struct ChildExit {
    bool ended = false;      // reaped within the bound; false also when it had to be killed
    std::optional<int> code; // its exit code, when it exited rather than died of a signal
};

class ChildProcess {
public:
    using Clock = std::chrono::steady_clock;

    // Spawns the child; started() is false, and error() says why, when it could not be.
    explicit ChildProcess(const ChildOptions& options);
    ~ChildProcess();

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_started; }
    const std::string& error() const { return m_error; }
    // True until the child has been reaped (or lost to a failing waitpid).
    bool running() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // Reaps the child if it has ended, without waiting; true when it has.
    bool poll();
    // Waits at most `bound` for the child to end by itself.
    ChildExit wait(Clock::duration bound);
    // wait(bound), then, if it still runs, SIGKILL and a bounded reap.
    ChildExit waitOrKill(Clock::duration bound);
    // SIGTERM, waitOrKill(grace).
    ChildExit stop(Clock::duration grace);
    // The last result of poll() or a wait.
    const ChildExit& exit() const { return m_exit; }

private:
    void kill(int signal);
    void release();

    pid_t m_pid = -1;
    bool m_started = false;
    std::string m_error;
    ChildExit m_exit;
};

} // namespace sorvane::test
