#pragma once

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A loopback HTTP server that records every request and answers with a canned body.
class RecordingServer {
public:
    struct Seen {
        std::string method, path, body;
        httplib::Headers headers;
    };

    RecordingServer() {
        m_server.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_seen.push_back({req.method, req.path, req.body, req.headers});
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            res.status = m_status;
            res.set_content(m_reply, "application/json");
        });
        // One request a connection: an idle keep-alive connection would hold stop() for seconds.
        m_server.set_keep_alive_max_count(1);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() before the loop runs would leave it running for ever.
        for (int i = 0; i < 2000 && !m_server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~RecordingServer() {
        m_server.stop();
        m_thread.join();
    }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }
    void setReply(std::string body, int status = 200) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reply = std::move(body);
        m_status = status;
    }
    std::vector<Seen> seen() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seen.clear();
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<Seen> m_seen;
    std::string m_reply = "{\"result\":1}";
    int m_status = 200;
};
