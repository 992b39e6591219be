#pragma once

// An HTTP server on 127.0.0.1 inside the test process, on a port the kernel picks, serving from
// a thread of its own. Add routes and settings to server(), then start(). Header-only: the user
// links cpp-httplib.

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>

namespace sorvane::test {

class InProcessServer {
public:
    InProcessServer() {
        m_server.set_tcp_nodelay(true);
        m_server.set_socket_options([this](socket_t fd) {
            httplib::default_socket_options(fd);
            m_listenFd = fd;
        });
    }
    ~InProcessServer() { stop(); }
    InProcessServer(const InProcessServer&) = delete;
    InProcessServer& operator=(const InProcessServer&) = delete;

    httplib::Server& server() { return m_server; }

    bool start() {
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            return false;
        // The library listens with a backlog of 5, too short for a burst of connects: widen it.
        if (m_listenFd >= 0)
            ::listen(m_listenFd, 1024);
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() before the loop runs would leave it running for ever.
        for (int i = 0; i < 5000 && !m_server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return m_server.is_running();
    }

    void stop() {
        if (!m_thread.joinable())
            return;
        m_server.stop();
        m_thread.join();
    }

    int port() const { return m_port; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }

private:
    httplib::Server m_server;
    int m_port = 0;
    int m_listenFd = -1;
    std::thread m_thread;
};

} // namespace sorvane::test
