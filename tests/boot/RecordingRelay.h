#pragma once

// A TCP relay on a free loopback port in front of the content server. It passes bytes through
// unchanged both ways (a dropped connection upstream drops the client's too) and notes the path of
// every HTTP request the app sends.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sorvane::test {

class RecordingRelay {
public:
    // What becomes of a request and of what the server answers on its connection.
    enum class Action {
        Pass,
        // Passed on, but from it on nothing the server sends on that connection reaches the client.
        HoldReply,
    };

    explicit RecordingRelay(int upstreamPort);
    ~RecordingRelay();

    RecordingRelay(const RecordingRelay&) = delete;
    RecordingRelay& operator=(const RecordingRelay&) = delete;

    bool running() const { return m_port > 0; }
    int port() const { return m_port; }
    std::string baseUrl() const;
    // The paths of the requests passed on so far, without the leading "/", in order.
    std::vector<std::string> paths() const;
    // Runs on the relay's thread with each request's path before the request is passed on (it may,
    // for instance, kill the server first). `held` runs on that thread once the first bytes of a
    // held reply came: the server has answered and the client will not see it. Set before the
    // client connects.
    void onRequest(std::function<Action(const std::string& path)> hook, std::function<void()> held = {});

private:
    void acceptLoop();
    void relay(int client);

    const int m_upstreamPort;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    std::vector<std::string> m_paths;
    std::function<Action(const std::string&)> m_hook;
    std::function<void()> m_held;
};

} // namespace sorvane::test
