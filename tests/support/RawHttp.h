#pragma once

// A plain TCP client for what a well-behaved HTTP client never does: floods, trickles,
// pipelining, idling. Every read waits at most its bound.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::test {

class RawConnection {
public:
    // Connects to 127.0.0.1:`port` from `source` (any 127.x.y.z address is loopback, so each
    // client can have an address of its own).
    RawConnection(int port, const char* source = "127.0.0.1") {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(m_fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawConnection() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return m_fd >= 0; }

    // False once the peer has closed or reset the connection.
    bool send(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // Reads what arrives within `bound`; nullopt once the peer has closed (EOF or reset) with
    // nothing more to read.
    std::optional<std::string> receive(std::chrono::milliseconds bound) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(bound.count())) <= 0)
            return std::string();
        char buffer[65536];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return std::nullopt;
        return std::string(buffer, static_cast<size_t>(n));
    }

    // True when the peer closes the connection within `bound` (whatever it sent before).
    bool closedWithin(std::chrono::milliseconds bound, std::string* received = nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const auto bytes = receive(std::max(left, std::chrono::milliseconds(1)));
            if (!bytes)
                return true;
            if (received)
                *received += *bytes;
        }
        return false;
    }

    struct Response {
        int status = 0;
        std::string body;
    };

    // The next `count` complete responses (each framed by its Content-Length), or fewer if the
    // connection ends or `bound` passes first.
    std::vector<Response> responses(size_t count, std::chrono::milliseconds bound) {
        std::vector<Response> out;
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (out.size() < count) {
            if (auto next = parseOne()) {
                out.push_back(*next);
                continue;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline)
                break;
            const auto bytes = receive(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
            if (!bytes)
                break;
            m_pending += *bytes;
        }
        return out;
    }

private:
    std::optional<Response> parseOne() {
        const size_t end = m_pending.find("\r\n\r\n");
        if (end == std::string::npos || m_pending.rfind("HTTP/1.", 0) != 0)
            return std::nullopt;
        Response response;
        response.status = std::atoi(m_pending.c_str() + 9);
        const std::string head = m_pending.substr(0, end);
        size_t length = 0;
        for (const char* name : {"\r\nContent-Length: ", "\r\ncontent-length: "}) {
            const size_t at = head.find(name);
            if (at != std::string::npos)
                length = std::strtoul(head.c_str() + at + std::strlen(name), nullptr, 10);
        }
        if (m_pending.size() < end + 4 + length)
            return std::nullopt;
        response.body = m_pending.substr(end + 4, length);
        m_pending.erase(0, end + 4 + length);
        return response;
    }

    int m_fd = -1;
    std::string m_pending;
};

// A POST as the app sends it, to `path` (with its leading "/").
inline std::string postRequest(const std::string& path, const std::string& body, bool close = false) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
           "Content-Type: application/x-www-form-urlencoded; charset=utf-8\r\n" +
           (close ? "Connection: close\r\n" : "") + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

} // namespace sorvane::test
