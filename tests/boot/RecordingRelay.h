#pragma once

// A TCP relay on a free loopback port in front of the content server. It passes bytes through
// unchanged both ways (a dropped connection upstream drops the client's too) and notes the path of
// every HTTP request the app sends.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sorvane::test {

class RecordingRelay {
public:
    explicit RecordingRelay(int upstreamPort);
    ~RecordingRelay();

    RecordingRelay(const RecordingRelay&) = delete;
    RecordingRelay& operator=(const RecordingRelay&) = delete;

    bool running() const { return m_port > 0; }
    int port() const { return m_port; }
    std::string baseUrl() const;
    // The paths of the requests passed on so far, without the leading "/", in order.
    std::vector<std::string> paths() const;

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
};

} // namespace sorvane::test
