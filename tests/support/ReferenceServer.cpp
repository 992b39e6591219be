#include "ReferenceServer.h"

#include "TestFiles.h"

#include <httplib.h>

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

ReferenceServer::ReferenceServer(Options options)
    : m_options(std::move(options)), m_workDir("sorvane-server-") {
    if (m_workDir.path().empty()) {
        m_error = "cannot create a temporary folder";
        return;
    }
    m_dataDir = (m_workDir.path() / "data").string();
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
        child.args.push_back("--control");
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

    ChildProcess server(child);
    if (!server.started()) {
        m_error = server.error();
        return false;
    }
    const auto deadline = Clock::now() + kStartTimeout;
    while (true) {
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
            server.waitOrKill(Clock::duration::zero());
            m_error = "sorvane-server did not report its port in time: " + log();
            return false;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

void ReferenceServer::stop() {
    if (!m_server)
        return;
    const ChildExit exit = m_server->stop(kStopTimeout);
    m_exitStatus = exit.ended && exit.code ? *exit.code : -1;
    if (m_exitStatus != 0)
        std::fprintf(stderr, "sorvane-server ended with status %d:\n%s\n", m_exitStatus, log().c_str());
    m_server.reset();
}

void ReferenceServer::kill() {
    if (!m_server)
        return;
    m_server->waitOrKill(Clock::duration::zero());
    m_exitStatus = -1;
    m_server.reset();
}

int ReferenceServer::pid() const {
    return m_server ? static_cast<int>(m_server->pid()) : 0;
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
    return readFile(m_workDir.path() / "stderr.log");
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
