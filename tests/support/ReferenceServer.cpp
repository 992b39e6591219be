#include "ReferenceServer.h"

#include <httplib.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace sorvane::test {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kStartTimeout = std::chrono::seconds(20);
constexpr auto kStopTimeout = std::chrono::seconds(5);
constexpr auto kPollInterval = std::chrono::milliseconds(5);

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The port of a complete "listening on ADDR:PORT" line, or 0.
int listeningPort(const std::string& output) {
    const std::string marker = "listening on ";
    const size_t at = output.find(marker);
    if (at == std::string::npos)
        return 0;
    const size_t end = output.find('\n', at);
    if (end == std::string::npos)
        return 0;
    const size_t colon = output.rfind(':', end);
    if (colon == std::string::npos || colon < at)
        return 0;
    return std::atoi(output.substr(colon + 1, end - colon - 1).c_str());
}

// Waits for the child to end; true when it did within `timeout`, with its exit code (or -1).
bool reap(int pid, Clock::duration timeout, int* exitCode = nullptr) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        int status = 0;
        const int rc = waitpid(pid, &status, WNOHANG);
        if (rc == pid || (rc < 0 && errno == ECHILD)) {
            if (exitCode)
                *exitCode = rc == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        }
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kPollInterval);
    }
}

std::unique_ptr<httplib::Client> client(int port) {
    auto cli = std::make_unique<httplib::Client>("127.0.0.1", port);
    cli->set_connection_timeout(std::chrono::seconds(10));
    cli->set_read_timeout(std::chrono::seconds(30));
    cli->set_write_timeout(std::chrono::seconds(10));
    return cli;
}

ReferenceServer::Reply toReply(const httplib::Result& result) {
    if (!result)
        return {};
    return {result->status, result->body};
}

} // namespace

ReferenceServer::ReferenceServer() : ReferenceServer(Options{}) {}

ReferenceServer::ReferenceServer(Options options) : m_options(std::move(options)) {
    std::string pattern = (fs::temp_directory_path() / "sorvane-server-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        m_error = "cannot create a temporary folder";
        return;
    }
    m_workDir = pattern;
    m_dataDir = (fs::path(m_workDir) / "data").string();
    start(0);
}

ReferenceServer::~ReferenceServer() {
    stop();
    if (!m_workDir.empty()) {
        std::error_code ignored;
        fs::remove_all(m_workDir, ignored);
    }
}

bool ReferenceServer::start(int port) {
    const std::string stdoutPath = m_workDir + "/stdout.log";
    const std::string stderrPath = m_workDir + "/stderr.log";
    std::vector<std::string> args = {SORVANE_SERVER_BINARY,
                                     "--port",
                                     std::to_string(port),
                                     "--data",
                                     m_dataDir,
                                     "--start-coins",
                                     std::to_string(m_options.startCoins),
                                     "--exit-with-parent"};
    if (m_options.control)
        args.push_back("--control");
    if (!m_options.seedPath.empty())
        args.insert(args.end(), {"--seed", m_options.seedPath});
    if (!m_options.configPath.empty())
        args.insert(args.end(), {"--config", m_options.configPath});
    args.insert(args.end(), m_options.extraArgs.begin(), m_options.extraArgs.end());
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // Output goes to files, so that a server that logs a lot never blocks on a full pipe.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        m_error = std::string("cannot start ") + SORVANE_SERVER_BINARY + ": " + std::strerror(rc);
        return false;
    }

    const auto deadline = Clock::now() + kStartTimeout;
    while (true) {
        if (const int bound = listeningPort(readFile(stdoutPath))) {
            m_pid = pid;
            m_port = bound;
            m_error.clear();
            return true;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            m_error = "sorvane-server exited before listening: " + log();
            return false;
        }
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            reap(pid, kStopTimeout);
            m_error = "sorvane-server did not report its port in time: " + log();
            return false;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

void ReferenceServer::stop() {
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    if (!reap(m_pid, kStopTimeout, &m_exitStatus)) {
        kill(m_pid, SIGKILL);
        reap(m_pid, kStopTimeout);
        m_exitStatus = -1;
    }
    if (m_exitStatus != 0)
        std::fprintf(stderr, "sorvane-server ended with status %d:\n%s\n", m_exitStatus, log().c_str());
    m_pid = -1;
}

bool ReferenceServer::restart() {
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
    return readFile(m_workDir + "/stderr.log");
}

std::string ReferenceServer::pathUrl(const std::string& path) const {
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
