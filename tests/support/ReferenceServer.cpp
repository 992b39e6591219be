/*
 * Runs the server binary as a child process and talks to it over HTTP on the loopback address.
 * start() launches the child and reads its stdout file until a port appears there, while
 * StartWatch wakes it when the work folder changes or the child exits. Only then does the child
 * move into m_server, whose presence is what running() reports and what the requests check first.
 * stop() and kill() end the child and empty m_server but keep m_port and the work folder, which
 * lets restart() come back on the same data.
 */
#include "ReferenceServer.h"

#include "TestFiles.h"

#include <httplib.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace sorvane::test {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kStartTimeout = std::chrono::seconds(20);
constexpr auto kStopTimeout = std::chrono::seconds(5);
constexpr auto kPollInterval = std::chrono::milliseconds(5);

// Wakes when the server writes into its work folder or exits, so that its start is waited for
// as it happens instead of by looking every few milliseconds (which stays the fallback).
class StartWatch {
public:
    explicit StartWatch(const std::string& dir) : m_inotify(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        if (m_inotify >= 0 &&
            inotify_add_watch(m_inotify, dir.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE) < 0) {
            // Without a usable folder watch the descriptor becomes -1, which switches wait() to
            // plain short sleeps.
            close(m_inotify);
            m_inotify = -1;
        }
    }
    ~StartWatch() {
        if (m_inotify >= 0)
            close(m_inotify);
        if (m_pidfd >= 0)
            close(m_pidfd);
    }
    StartWatch(const StartWatch&) = delete;
    StartWatch& operator=(const StartWatch&) = delete;

    // Called through syscall(), which gives -1 where the kernel lacks pidfd_open; wait() then
    // polls the folder alone.
    void watchExit(pid_t pid) { m_pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

    // Returns once something was written or the child ended (events wait in the queue, so none
    // that came since the last look is missed), or after `left`.
    void wait(Clock::duration left) {
        if (m_inotify < 0) {
            std::this_thread::sleep_for(std::min<Clock::duration>(left, kPollInterval));
            return;
        }
        pollfd fds[2] = {{m_inotify, POLLIN, 0}, {m_pidfd, POLLIN, 0}};
        // Rounded up, so that a last 0.4 ms waits 1 ms instead of spinning with a timeout of 0.
        // The clamp keeps a passed deadline from turning negative, which poll() would take as no
        // time limit.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        ::poll(fds, m_pidfd >= 0 ? 2 : 1, static_cast<int>(std::clamp<long long>(ms, 0, 60'000)));
        char events[4096];
        // Empties the event queue, or the next poll() would return at once for old events. The
        // descriptor is non-blocking, so the read fails and ends the loop when nothing is left.
        while (read(m_inotify, events, sizeof events) > 0) {
        }
    }

private:
    int m_inotify;
    int m_pidfd = -1;
};

// The port of a complete "listening on ADDR:PORT" line, or 0.
int listeningPort(const std::string& output) {
    const std::string marker = "listening on ";
    const size_t at = output.find(marker);
    if (at == std::string::npos)
        return 0;
    // A line without its newline may still be half written, and its port could be cut short, so it
    // does not count yet.
    const size_t end = output.find('\n', at);
    if (end == std::string::npos)
        return 0;
    const size_t colon = output.rfind(':', end);
    if (colon == std::string::npos || colon < at)
        return 0;
    return std::atoi(output.substr(colon + 1, end - colon - 1).c_str());
}

std::unique_ptr<httplib::Client> client(int port) {
    auto cli = std::make_unique<httplib::Client>("127.0.0.1", port);
    cli->set_connection_timeout(std::chrono::seconds(10));
    cli->set_read_timeout(std::chrono::seconds(30));
    cli->set_write_timeout(std::chrono::seconds(10));
    return cli;
}

// A result without a response becomes the default Reply with status 0, so callers need only look
// at the status.
ReferenceServer::Reply toReply(const httplib::Result& result) {
    if (!result)
        return {};
    return {result->status, result->body};
}

} // namespace

ReferenceServer::ReferenceServer() : ReferenceServer(Options{}) {}

ReferenceServer::ReferenceServer(Options options)
    : m_options(std::move(options)), m_workDir("sorvane-server-") {
    if (m_workDir.path().empty()) {
        m_error = "cannot create a temporary folder";
        return;
    }
    m_dataDir = (m_workDir.path() / "data").string();
    // Port 0 lets the system pick a free port; start() learns which one from the server's output.
    start(0);
}

ReferenceServer::~ReferenceServer() {
    stop();
}

bool ReferenceServer::start(int port) {
    const std::string stdoutPath = (m_workDir.path() / "stdout.log").string();
    ChildOptions child;
    child.args = {SORVANE_SERVER_BINARY,
                  "--port",
                  std::to_string(port),
                  "--data",
                  m_dataDir,
                  "--start-coins",
                  std::to_string(m_options.startCoins),
                  "--exit-with-parent"};
    if (m_options.control)
        child.args.emplace_back("--control");
    if (!m_options.seedPath.empty())
        child.args.insert(child.args.end(), {"--seed", m_options.seedPath});
    if (!m_options.configPath.empty())
        child.args.insert(child.args.end(), {"--config", m_options.configPath});
    child.args.insert(child.args.end(), m_options.extraArgs.begin(), m_options.extraArgs.end());
    child.stdinPath = "/dev/null";
    child.stdoutPath = stdoutPath;
    // Appended, so that the log of a restarted server still holds what the earlier one said.
    child.stderrPath = (m_workDir.path() / "stderr.log").string();
    child.appendStderr = true;

    // Made before the child, so that nothing the child writes into the folder comes too early to
    // be noticed.
    StartWatch watch(m_workDir.path().string());
    ChildProcess server(child);
    if (!server.started()) {
        m_error = server.error();
        return false;
    }
    watch.watchExit(server.pid());
    const auto deadline = Clock::now() + kStartTimeout;
    while (true) {
        // The output is read before the exit and the deadline are checked. Anything written after
        // this read is already queued in the watch, so the wait at the loop's end returns at once.
        if (const int bound = listeningPort(readFile(stdoutPath))) {
            m_server.emplace(std::move(server));
            m_port = bound;
            m_error.clear();
            return true;
        }
        if (server.poll()) {
            m_error = "sorvane-server exited before listening: " + log();
            return false;
        }
        if (Clock::now() >= deadline) {
            // A bound of zero kills the child now and reaps it, so the log read next is complete.
            server.waitOrKill(Clock::duration::zero());
            m_error = "sorvane-server did not report its port in time: " + log();
            return false;
        }
        watch.wait(deadline - Clock::now());
    }
}

void ReferenceServer::stop() {
    if (!m_server)
        return;
    const ChildExit exit = m_server->stop(kStopTimeout);
    // Both a forced kill (not ended) and an end by a signal (no code) become -1; otherwise this is
    // the server's own exit code.
    m_exitStatus = exit.ended && exit.code ? *exit.code : -1;
    if (m_exitStatus != 0)
        std::fprintf(stderr, "sorvane-server ended with status %d:\n%s\n", m_exitStatus, log().c_str());
    m_server.reset();
}

void ReferenceServer::kill() {
    if (!m_server)
        return;
    // Skips the SIGTERM that stop() sends first, so the server gets no chance to shut down in
    // order.
    m_server->waitOrKill(Clock::duration::zero());
    m_exitStatus = -1;
    m_server.reset();
}

int ReferenceServer::pid() const {
    return m_server ? static_cast<int>(m_server->pid()) : 0;
}

bool ReferenceServer::restart() {
    // The old port may have been taken in the meantime. The second attempt then accepts any free
    // port, so callers must ask for port() or baseUrl() again after a restart.
    const int previous = m_port;
    stop();
    if (start(previous))
        return true;
    return start(0);
}

std::string ReferenceServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/";
}

std::string ReferenceServer::log() const {
    return readFile(m_workDir.path() / "stderr.log");
}

std::string ReferenceServer::pathUrl(const std::string& path) const {
    // "a/b" becomes "/a/b", "/a/b" stays as it is, and an empty path becomes "/".
    return !path.empty() && path.front() == '/' ? path : "/" + path;
}

ReferenceServer::Reply ReferenceServer::post(const std::string& path, const std::string& body) const {
    if (!running())
        return {};
    return toReply(
        client(m_port)->Post(pathUrl(path), body, "application/x-www-form-urlencoded; charset=utf-8"));
}

ReferenceServer::Reply ReferenceServer::get(const std::string& path) const {
    if (!running())
        return {};
    return toReply(client(m_port)->Get(pathUrl(path)));
}

bool ReferenceServer::failNext(const std::string& path, const std::string& mode, int result, int count) {
    // Puts the text in quotes and a backslash before each quote or backslash in it, so that these
    // cannot end the JSON string early.
    auto quoted = [](const std::string& text) {
        std::string out = "\"";
        for (char c : text) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        return out + "\"";
    };
    const std::string body = "{\"path\":" + quoted(path) + ",\"mode\":" + quoted(mode) +
                             ",\"result\":" + std::to_string(result) + ",\"count\":" + std::to_string(count) +
                             "}";
    if (!running())
        return false;
    const Reply reply = toReply(client(m_port)->Post("/__control/fail", body, "application/json"));
    return reply.status == 200;
}

bool ReferenceServer::reset() {
    if (!running())
        return false;
    return toReply(client(m_port)->Post("/__control/reset", "", "application/json")).status == 200;
}

} // namespace sorvane::test
