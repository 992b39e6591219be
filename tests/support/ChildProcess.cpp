/*
 * Spawns a program and follows it until it is reaped. The state turns on m_pid: positive while
 * there is a child to wait for, -1 otherwise. Only poll() calls waitpid and clears m_pid after it;
 * wait() repeats poll() up to a deadline, and waitOrKill() and stop() build on wait(). The
 * destructor and move assignment go through release(), which kills and reaps a child that is still
 * running.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

extern char** environ;

namespace sorvane::test {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(5);
// A killed child is gone at once, unless the kernel holds it in an uninterruptible wait.
constexpr auto kReapAfterKill = std::chrono::seconds(5);

// Builds the null-terminated array that posix_spawn expects. The pointers lead into the strings'
// own buffers, so `strings` must stay alive and unchanged while the array is in use.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

std::vector<std::string> environmentWithout(const std::vector<std::string>& prefixes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool dropped = false;
        // rfind from position 0 can match only at the start: "NAME_" drops "NAME_A=1" but keeps
        // "MY_NAME_=1".
        for (const std::string& prefix : prefixes)
            dropped = dropped || entry.rfind(prefix, 0) == 0;
        if (!dropped)
            env.push_back(entry);
    }
    return env;
}

ChildProcess::ChildProcess(const ChildOptions& options) {
    if (options.args.empty()) {
        m_error = "no program to run";
        return;
    }
    std::vector<std::string> args = options.args;
    // When unset, this stays empty and the spawn below passes `environ` instead; a list that is
    // set but empty really gives the child an empty environment.
    std::vector<std::string> env = options.environment.value_or(std::vector<std::string>{});
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);

    // Output goes to files, so that a child that writes a lot never blocks on a full pipe.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!options.stdinPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, options.stdinPath.c_str(), O_RDONLY, 0);
    if (!options.stdoutPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.stdoutPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added, so this must follow the opening of stdout, or
    // stderr would join the stream stdout had before.
    if (options.stderrToStdout)
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    else if (!options.stderrPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, options.stderrPath.c_str(),
                                         O_WRONLY | O_CREAT | (options.appendStderr ? O_APPEND : O_TRUNC),
                                         0644);
    // Descriptors this process left inheritable (sockets, log files) are none of the child's.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(),
                               options.environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so the message uses rc and not errno.
    if (rc != 0) {
        m_error = "cannot start " + options.args.front() + ": " + std::strerror(rc);
        return;
    }
    m_pid = pid;
    m_started = true;
}

ChildProcess::~ChildProcess() {
    release();
}

// The source gives up the pid, so its destructor finds nothing running and leaves the child alone.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_started(other.m_started), m_error(std::move(other.m_error)),
      m_exit(other.m_exit) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child held so far has to be ended before its pid is overwritten, or nothing could
        // reap it any more.
        release();
        m_pid = std::exchange(other.m_pid, -1);
        m_started = other.m_started;
        m_error = std::move(other.m_error);
        m_exit = other.m_exit;
    }
    return *this;
}

void ChildProcess::release() {
    if (running()) {
        kill(SIGKILL);
        wait(kReapAfterKill);
    }
}

void ChildProcess::kill(int signal) {
    // The check is essential: with m_pid at -1, ::kill would signal every process this one has
    // permission to signal.
    if (running())
        ::kill(m_pid, signal);
}

bool ChildProcess::poll() {
    if (!running())
        return true;
    int status = 0;
    const pid_t rc = waitpid(m_pid, &status, WNOHANG);
    // Zero means the child is still running; an interrupted call says nothing, so the next poll()
    // asks again.
    if (rc == 0 || (rc < 0 && errno == EINTR))
        return false;
    m_exit = {};
    if (rc == m_pid) {
        m_exit.ended = true;
        if (WIFEXITED(status))
            m_exit.code = WEXITSTATUS(status);
    }
    // Any other failure means the child is no longer ours to wait for; it is not reported as ended.
    m_pid = -1;
    return true;
}

ChildExit ChildProcess::wait(Clock::duration bound) {
    const auto deadline = Clock::now() + bound;
    // Blocks until the child exits (its pidfd becomes readable) instead of looking every few
    // milliseconds; a kernel without pidfds falls back to looking.
    const int pidfd = m_pid > 0 ? static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0)) : -1;
    // Polling comes before the deadline check, so even a zero bound notices a child that has
    // already ended.
    while (!poll()) {
        const auto now = Clock::now();
        if (now >= deadline)
            break;
        if (pidfd < 0) {
            std::this_thread::sleep_for(kPollInterval);
            continue;
        }
        // Rounded up, because 0.4 ms left would otherwise become a timeout of 0 and the loop would
        // spin until the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        // The cap of a minute keeps the timeout within an int; a longer wait just goes round
        // again. The result is not needed, since the loop asks poll() each time.
        pollfd p{pidfd, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 60'000)));
    }
    if (pidfd >= 0)
        close(pidfd);
    return m_pid < 0 ? m_exit : ChildExit{};
}

ChildExit ChildProcess::waitOrKill(Clock::duration bound) {
    // Not ended and not running means the child never started or was lost to waitpid, so there is
    // nothing to kill.
    if (ChildExit ended = wait(bound); ended.ended || !running())
        return ended;
    kill(SIGKILL);
    wait(kReapAfterKill);
    // The wait after the kill may have set `ended`; clearing it keeps a killed child from passing
    // as one that ended by itself.
    m_exit = {};
    return m_exit;
}

ChildExit ChildProcess::stop(Clock::duration grace) {
    kill(SIGTERM);
    return waitOrKill(grace);
}

} // namespace sorvane::test
