#pragma once

// An HTTP server on 127.0.0.1 inside the test process, on a port the kernel picks.
// Shared by the HTTP client's tests and its benchmark.

#include "InProcessServer.h"

#include <algorithm>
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
        httplib::Server& server = m_http.server();
        server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
        server.set_keep_alive_timeout(2);
        server.set_keep_alive_max_count(100000);
        server.set_payload_max_length(64 << 20);
        server.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            remember(req);
            res.set_content(req.body, "application/octet-stream");
        });
        server.Get("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            remember(req);
            res.set_content("", "text/plain");
        });
        server.Get("/binary", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(binaryBody(), "application/octet-stream");
        });
        // The binary body without an announced length (chunked).
        server.Get("/stream", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
                const std::string body = binaryBody();
                sink.write(body.data(), body.size());
                sink.done();
                return true;
            });
        });
        server.Get("/zero", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string("a\0b", 3), "text/plain");
        });
        server.Get("/redirect",
                   [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/binary"); });
        // Holds the exchange open until the server stops (or 10 s at most).
        server.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_hangCv.wait_for(lock, std::chrono::seconds(10), [this] { return m_stopping; });
            res.set_content("late", "text/plain");
        });
        // Holds each exchange until release() (or the server stops; 10 s at most), counting them.
        server.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_mostHeld = std::max(m_mostHeld, ++m_held);
            m_heldCv.notify_all();
            m_hangCv.wait_for(lock, std::chrono::seconds(10), [this] { return m_stopping || m_released; });
            --m_held;
            res.set_content("held", "text/plain");
        });
        m_http.start();
    }

    ~LoopbackServer() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_hangCv.notify_all();
        m_http.stop();
    }

    httplib::Server& server() { return m_http.server(); }
    int port() const { return m_http.port(); }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_http.port()) + path;
    }

    // Waits until `count` exchanges are held at "/hold" at once (false after `bound`).
    bool waitUntilHeld(int count, std::chrono::seconds bound = std::chrono::seconds(30)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_heldCv.wait_for(lock, bound, [&] { return m_held >= count; });
    }
    int held() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_held;
    }
    int mostHeld() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_mostHeld;
    }
    // Lets every held exchange end, and later ones pass at once.
    void release() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_hangCv.notify_all();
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

    std::mutex m_mutex;
    std::condition_variable m_hangCv;
    std::condition_variable m_heldCv;
    bool m_stopping = false;
    bool m_released = false;
    int m_held = 0, m_mostHeld = 0;
    Received m_last;
    sorvane::test::InProcessServer m_http; // last: stopped before the state its handlers read goes
};

} // namespace se::test
