/*
 * Listens on a loopback port the kernel picks and gives each accepted connection its own thread,
 * which connects to the upstream port and carries bytes between the two. Client bytes wait in a
 * buffer until a whole HTTP request is there, so that its path can be recorded and shown to the
 * hook before the server sees it. Server bytes go straight back unless the hook asked to hold
 * them. The mutex guards the paths, the hooks and the thread list; the atomic stop flag is checked
 * between short polls.
 */
#include "RecordingRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

namespace sorvane::test {

namespace {

constexpr int kPollMs = 50; // how soon a stop is noticed

bool sendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // send may take fewer bytes than asked, so the loop goes on from there. MSG_NOSIGNAL turns
        // a peer that has gone into an error here, not a SIGPIPE that would end the process.
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int connectLoopback(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

struct RequestHead {
    std::string path;
    size_t totalSize = 0; // head and body
};

// The first complete request in `buffer`, if there is one.
std::optional<RequestHead> completeRequest(const std::string& buffer) {
    const size_t headEnd = buffer.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return std::nullopt;
    const std::string head = buffer.substr(0, headEnd + 2);
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    size_t bodySize = 0;
    const size_t length = lower.find("\r\ncontent-length:");
    // 17 is the length of the searched text with its CRLF, and offsets in the lowered copy fit the
    // original because tolower works byte for byte. Without the header the body counts as empty.
    // With headEnd at 60 and a length of 5, the request is whole at 60 + 4 + 5 = 69 bytes.
    if (length != std::string::npos)
        bodySize = std::strtoul(head.c_str() + length + 17, nullptr, 10);
    if (buffer.size() < headEnd + 4 + bodySize)
        return std::nullopt;
    RequestHead request;
    request.totalSize = headEnd + 4 + bodySize;
    const size_t pathStart = head.find(' ');
    const size_t pathEnd = pathStart == std::string::npos ? std::string::npos : head.find(' ', pathStart + 1);
    // "GET /a/b.jsp HTTP/1.1" gives "a/b.jsp". A head without two spaces leaves the path empty,
    // but the request still counts.
    if (pathEnd != std::string::npos) {
        request.path = head.substr(pathStart + 1, pathEnd - pathStart - 1);
        if (!request.path.empty() && request.path.front() == '/')
            request.path.erase(0, 1);
    }
    return request;
}

} // namespace

RecordingRelay::RecordingRelay(int upstreamPort) : m_upstreamPort(upstreamPort) {
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Port 0 lets the kernel choose, and getsockname reads the choice back. If a step fails,
    // m_port stays 0, so running() is false and no thread starts.
    addr.sin_port = 0;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(m_listen, 16) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
        close(m_listen);
        m_listen = -1;
        return;
    }
    m_port = ntohs(addr.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

RecordingRelay::~RecordingRelay() {
    // An idle loop sees the flag within one poll timeout. The listening socket is closed last,
    // because the acceptor polls it until it is joined.
    m_stop = true;
    if (m_acceptor.joinable())
        m_acceptor.join();
    // The acceptor has ended, so the list no longer grows.
    for (std::thread& t : m_connections)
        t.join();
    if (m_listen >= 0)
        close(m_listen);
}

std::string RecordingRelay::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/";
}

std::vector<std::string> RecordingRelay::paths() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_paths;
}

void RecordingRelay::onRequest(std::function<Action(const std::string& path)> hook,
                               std::function<void()> held) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hook = std::move(hook);
    m_held = std::move(held);
}

void RecordingRelay::acceptLoop() {
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, kPollMs) <= 0)
            continue;
        const int client = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connections.emplace_back([this, client] { relay(client); });
    }
}

void RecordingRelay::relay(int client) {
    const int upstream = connectLoopback(m_upstreamPort);
    std::string pending; // what the client sent that is not yet a whole request
    bool holding = false;
    bool heldReported = false;
    std::function<Action(const std::string&)> hook;
    std::function<void()> held;
    {
        // Copied once per connection, so the hooks run without the lock and may call paths()
        // themselves. A later onRequest() does not reach this connection.
        std::lock_guard<std::mutex> lock(m_mutex);
        hook = m_hook;
        held = m_held;
    }
    char chunk[16384];
    // If the server cannot be reached, the loop is skipped and the client's connection is closed
    // at once.
    while (upstream >= 0 && !m_stop) {
        pollfd p[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        if (poll(p, 2, kPollMs) <= 0)
            continue;
        if (p[0].revents) {
            const ssize_t n = recv(client, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            pending.append(chunk, static_cast<size_t>(n));
            bool ok = true;
            // One recv can bring part of a request or several at once. Whole ones are taken off
            // the front; the rest waits for the next read.
            while (auto request = completeRequest(pending)) {
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_paths.push_back(request->path);
                }
                if (hook && hook(request->path) == Action::HoldReply)
                    holding = true;
                ok = sendAll(upstream, pending.data(), request->totalSize);
                pending.erase(0, request->totalSize);
                if (!ok)
                    break;
            }
            if (!ok)
                break;
        }
        if (p[1].revents) {
            const ssize_t n = recv(upstream, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            // Held bytes are still read and dropped. Left unread, they would make poll return at
            // once in each round.
            if (holding) {
                if (!heldReported && held)
                    held();
                heldReported = true;
                continue;
            }
            if (!sendAll(client, chunk, static_cast<size_t>(n)))
                break;
        }
    }
    if (upstream >= 0)
        close(upstream);
    close(client);
}

} // namespace sorvane::test
