#pragma once

// An HTTP server on 127.0.0.1 inside the test process, on a port the kernel picks.
// Shared by the HTTP client's tests and its benchmark.

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace se::test {

class LoopbackServer {
public:
    struct Received {
        std::string method, path, body, contentType, customHeader;
    };

    // More threads than the client opens connections to one host, so that none waits for a thread.
    explicit LoopbackServer(int threads = 24) {
        m_server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
        m_server.set_tcp_nodelay(true);
        m_server.set_keep_alive_timeout(2);
        m_server.set_keep_alive_max_count(100000);
        m_server.set_payload_max_length(64 << 20);
        m_server.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            remember(req);
            res.set_content(req.body, "application/octet-stream");
        });
        m_server.Get("/binary", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(binaryBody(), "application/octet-stream");
        });
        m_server.Get("/zero", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string("a\0b", 3), "text/plain");
        });
        m_server.Get("/redirect",
                     [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/binary"); });
        // Holds the exchange open until the server stops (or 10 s at most).
        m_server.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_hangCv.wait_for(lock, std::chrono::seconds(10), [this] { return m_stopping; });
            res.set_content("late", "text/plain");
        });
        m_server.set_socket_options([this](socket_t fd) {
            httplib::default_socket_options(fd);
            m_listenFd = fd;
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        // The library listens with a backlog of 5, too short for a burst of connects: widen it.
        if (m_listenFd >= 0)
            ::listen(m_listenFd, 1024);
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        for (int i = 0; i < 5000 && !m_server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ~LoopbackServer() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_hangCv.notify_all();
        m_server.stop();
        m_thread.join();
    }

    httplib::Server& server() { return m_server; }
    int port() const { return m_port; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

    Received lastReceived() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_last;
    }

    // 0..255 repeated: every byte value, zero included.
    static std::string binaryBody() {
        std::string body(4096, '\0');
        for (size_t i = 0; i < body.size(); ++i)
            body[i] = static_cast<char>(i & 0xff);
        return body;
    }

private:
    void remember(const httplib::Request& req) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_last = {req.method, req.path, req.body, req.get_header_value("Content-Type"),
                  req.get_header_value("X-Sorvane-Test")};
    }

    httplib::Server m_server;
    int m_port = 0;
    int m_listenFd = -1;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_hangCv;
    bool m_stopping = false;
    Received m_last;
};

} // namespace se::test
