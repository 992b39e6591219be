#pragma once

// A content server on 127.0.0.1 that misbehaves on purpose: it reads each request whole, then
// answers it the way its plan says, down to the bytes on the socket (wrong lengths, cut-off
// bodies, resets, stalls, endless bodies). One connection at a time, closed after each
// exchange. Header-only, raw sockets.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sorvane::test {

class FaultServer {
public:
    enum class Fault {
        Reply,         // status, headers and body as planned, with the right length
        Truncated,     // announces twice the body, sends the body, closes
        ShortLength,   // announces half the body, sends all of it
        Stall,         // headers and a few bytes of the body, then nothing until the peer goes
        Reset,         // no answer: the connection is reset right after the request
        AnnouncedHuge, // announces `streamBytes` and sends none of them until the peer goes
        Endless,       // no length, sends `streamBytes` until the peer goes
    };
    struct Plan {
        Fault fault = Fault::Reply;
        int status = 200;
        std::string body = "{\"result\":1}";
        std::string headers; // extra header lines, each ending in "\r\n"
        size_t streamBytes = 200u << 20;
    };
    // What one exchange looked like from the server's side.
    struct Exchange {
        std::string head; // request line and headers
        std::string body;
        size_t bodyBytesSent = 0;
        bool peerLeftEarly = false; // the client closed before the server had sent everything
    };

    FaultServer() {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(m_listen, 64) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        m_port = ntohs(addr.sin_port);
        if (::pipe(m_stopPipe) != 0)
            return;
        m_thread = std::thread([this] { serve(); });
    }
    ~FaultServer() {
        if (m_thread.joinable()) {
            const char c = 's';
            (void)!::write(m_stopPipe[1], &c, 1);
            m_thread.join();
        }
        for (int fd : {m_listen, m_stopPipe[0], m_stopPipe[1]})
            if (fd >= 0)
                ::close(fd);
    }
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    bool running() const { return m_thread.joinable(); }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }

    void setPlan(Plan plan) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_plan = std::move(plan);
    }

    // Exchanges that have ended so far (the server's side of the connection is closed).
    std::vector<Exchange> exchanges() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_done;
    }
    // Waits (bounded) until `count` exchanges have ended.
    bool waitForExchanges(size_t count, std::chrono::seconds bound = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, bound, [&] { return m_done.size() >= count; });
    }

private:
    // Waits for one of the fds to be readable; false when the server is stopping.
    bool waitReadable(int fd) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0)
                return false;
            if (fds[1].revents)
                return false;
            if (fds[0].revents)
                return true;
        }
    }

    void serve() {
        while (waitReadable(m_listen)) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            Plan plan;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                plan = m_plan;
            }
            Exchange ex;
            const bool complete = readRequest(fd, ex);
            if (complete)
                answer(fd, plan, ex);
            ::close(fd);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done.push_back(std::move(ex));
            m_changed.notify_all();
        }
    }

    bool readRequest(int fd, Exchange& ex) {
        std::string data;
        char buf[4096];
        size_t headEnd = std::string::npos;
        size_t want = 0;
        for (;;) {
            if (headEnd != std::string::npos && data.size() >= headEnd + 4 + want)
                break;
            if (!waitReadable(fd))
                return false;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            data.append(buf, static_cast<size_t>(n));
            if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
                const size_t at = lowered(data.substr(0, headEnd)).find("content-length:");
                if (at != std::string::npos)
                    want = std::stoul(data.substr(at + 15));
            }
        }
        ex.head = data.substr(0, headEnd);
        ex.body = data.substr(headEnd + 4, want);
        return true;
    }

    static std::string lowered(std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }

    // False when the peer is gone.
    static bool sendAll(int fd, const char* data, size_t size, Exchange* ex = nullptr) {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<size_t>(n);
            if (ex)
                ex->bodyBytesSent += static_cast<size_t>(n);
        }
        return true;
    }

    std::string head(const Plan& plan, const std::string& lengthLine) const {
        return "HTTP/1.1 " + std::to_string(plan.status) + " Planned\r\n" + lengthLine +
               "Content-Type: application/json\r\nConnection: close\r\n" + plan.headers + "\r\n";
    }

    // Until the client gives up: then the socket reads as closed. False when stopping.
    bool waitForPeerToLeave(int fd) {
        char c;
        while (waitReadable(fd))
            if (::recv(fd, &c, 1, 0) <= 0)
                return true;
        return false;
    }

    void stream(int fd, size_t total, Exchange& ex) {
        const std::string chunk(64 << 10, 'x');
        while (ex.bodyBytesSent < total) {
            const size_t n = std::min(chunk.size(), total - ex.bodyBytesSent);
            if (!sendAll(fd, chunk.data(), n, &ex)) {
                ex.peerLeftEarly = true;
                return;
            }
        }
    }

    bool headAndBody(int fd, const Plan& plan, size_t announced, Exchange& ex) {
        const std::string h = head(plan, "Content-Length: " + std::to_string(announced) + "\r\n");
        return sendAll(fd, h.c_str(), h.size()) && sendAll(fd, plan.body.data(), plan.body.size(), &ex);
    }

    void answer(int fd, const Plan& plan, Exchange& ex) {
        const std::string& body = plan.body;
        auto length = [](size_t n) { return "Content-Length: " + std::to_string(n) + "\r\n"; };
        switch (plan.fault) {
        case Fault::Reply:
            ex.peerLeftEarly = !headAndBody(fd, plan, body.size(), ex);
            break;
        case Fault::Truncated:
            headAndBody(fd, plan, 2 * body.size(), ex);
            break;
        case Fault::ShortLength:
            headAndBody(fd, plan, body.size() / 2, ex);
            break;
        case Fault::Stall: {
            const std::string h = head(plan, length(body.size() + 100));
            if (sendAll(fd, h.c_str(), h.size()) && sendAll(fd, body.data(), body.size(), &ex))
                ex.peerLeftEarly = waitForPeerToLeave(fd);
            break;
        }
        case Fault::Reset: {
            const linger hard{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            break;
        }
        case Fault::AnnouncedHuge: {
            const std::string h = head(plan, length(plan.streamBytes));
            if (sendAll(fd, h.c_str(), h.size()))
                ex.peerLeftEarly = waitForPeerToLeave(fd);
            break;
        }
        case Fault::Endless: {
            const std::string h = head(plan, "");
            if (sendAll(fd, h.c_str(), h.size()))
                stream(fd, plan.streamBytes, ex);
            break;
        }
        }
    }

    int m_listen = -1;
    int m_port = 0;
    int m_stopPipe[2] = {-1, -1};
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Plan m_plan;
    std::vector<Exchange> m_done;
    std::thread m_thread; // last: joined before the state it uses goes
};

} // namespace sorvane::test
