#pragma once

#include "InProcessServer.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

// A loopback HTTP server that records every request and answers with a canned body.
class RecordingServer {
public:
    struct Seen {
        std::string method, path, body;
        httplib::Headers headers;
    };

    RecordingServer() {
        m_http.server().Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_seen.push_back({req.method, req.path, req.body, req.headers});
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return !m_holding; });
            res.status = m_status;
            res.set_content(m_reply, "application/json");
        });
        // One request a connection: an idle keep-alive connection would hold stop() for seconds.
        m_http.server().set_keep_alive_max_count(1);
        m_http.start();
    }
    std::string baseUrl() const { return m_http.baseUrl(); }
    void setReply(std::string body, int status = 200) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reply = std::move(body);
        m_status = status;
    }
    // While held, a request is recorded but not answered, so a test can look at the app's
    // "waiting for the reply" state for as many frames as it likes.
    void holdReplies() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holding = true;
    }
    void releaseReplies() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holding = false;
        m_changed.notify_all();
    }
    // Blocks until the server has seen at least n requests.
    void waitForRequests(size_t n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_seen.size() >= n; });
    }
    ~RecordingServer() { releaseReplies(); }
    std::vector<Seen> seen() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seen.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    std::vector<Seen> m_seen;
    std::string m_reply = "{\"result\":1}";
    int m_status = 200;
    sorvane::test::InProcessServer m_http; // last: stopped before the state its handler reads goes
};
