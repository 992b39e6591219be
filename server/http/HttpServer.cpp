#include "HttpServer.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace sorvane::server {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// A refused client's bytes still in flight are read and thrown away for a moment, so that the
// close does not reset the connection before the client has read its reply.
constexpr size_t kLingerBytes = 256 * 1024;
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr size_t kFirstRead = 4096;

// The HTTP-level refusal for a read that failed, or 0 for a connection that just ends.
int refusalStatus(const beast::error_code& ec) {
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
        return 431;
    if (ec == http::error::body_limit)
        return 413;
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::eof ||
        ec == asio::error::connection_reset || ec == asio::error::operation_aborted ||
        ec == asio::error::broken_pipe || ec == http::error::partial_message)
        return 0;
    return 400;
}

} // namespace

struct HttpServer::Impl {
    class Session;

    // A network thread with an io_context of its own. Each connection stays on the thread it was
    // given, so its reads, writes and timers never hand over to another thread: a lone client
    // costs one wake-up per request, as with a single thread, and many clients spread over all.
    struct Worker {
        std::atomic<size_t> connections{0}; // before the context: sessions count down as it goes
        asio::io_context ioc{1};
        asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(ioc);
    };

    Impl(HttpService& service_, HttpLimits limits_)
        : service(service_), limits(limits_), workers(makeWorkers(limits_.threads)),
          acceptor(workers[0]->ioc), retry(workers[0]->ioc) {}

    static std::vector<std::unique_ptr<Worker>> makeWorkers(int threads) {
        const int count =
            threads > 0 ? threads : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 4u));
        std::vector<std::unique_ptr<Worker>> out;
        out.reserve(count);
        for (int i = 0; i < count; ++i)
            out.push_back(std::make_unique<Worker>());
        return out;
    }

    Worker& leastLoaded();
    void accept();
    void admit(Worker& worker, tcp::socket socket);
    void release(const std::string& address);

    HttpService& service;
    const HttpLimits limits;

    std::mutex countMutex;
    size_t connections = 0;
    std::map<std::string, size_t> perAddress;

    // Declared after what sessions touch when they go, since they go with their context.
    std::vector<std::unique_ptr<Worker>> workers;
    size_t nextWorker = 0;  // where the search for the least loaded starts, so that ties rotate
    tcp::acceptor acceptor; // on the first worker, with the retry timer
    asio::steady_timer retry;
    bool bound = false;
};

// One connection: reads a request, waits for its reply, writes it, then reads the next, so
// pipelined requests are answered in order and each is handled once.
class HttpServer::Impl::Session : public std::enable_shared_from_this<Session> {
public:
    Session(Impl& server, Worker& worker, tcp::socket socket, std::string address, std::string peer)
        : m_server(server), m_worker(worker), m_stream(std::move(socket)),
          m_buffer(server.limits.maxHeaderBytes + server.limits.maxBodyBytes + kFirstRead),
          m_address(std::move(address)), m_peer(std::move(peer)) {}
    ~Session() {
        --m_worker.connections;
        m_server.release(m_address);
    }

    void start() { readNext(); }

private:
    const HttpLimits& limits() const { return m_server.limits; }

    void readNext() {
        if (m_buffer.size() > 0) {
            readRequest(); // the next pipelined request is already here
            return;
        }
        // Between requests only the idle time-out runs; the request's own deadline starts with
        // its first byte.
        m_stream.expires_after(limits().idleTimeout);
        m_stream.async_read_some(m_buffer.prepare(kFirstRead),
                                 [self = shared_from_this()](beast::error_code ec, size_t n) {
                                     if (ec)
                                         return self->close();
                                     self->m_buffer.commit(n);
                                     self->readRequest();
                                 });
    }

    void readRequest() {
        m_parser.emplace();
        m_parser->header_limit(static_cast<std::uint32_t>(limits().maxHeaderBytes));
        m_parser->body_limit(limits().maxBodyBytes);
        m_stream.expires_after(limits().requestTimeout);
        http::async_read(m_stream, m_buffer, *m_parser,
                         [self = shared_from_this()](beast::error_code ec, size_t) { self->onRequest(ec); });
    }

    void onRequest(beast::error_code ec) {
        if (ec) {
            if (const int status = refusalStatus(ec))
                return refuse(status, ec.message());
            return close();
        }
        auto& message = m_parser->get();
        m_version = message.version();
        // A reply to HEAD carries a body here; the client would take it for the next reply.
        m_keepAlive = message.keep_alive() && message.method() != http::verb::head;
        if (message.method() == http::verb::post && !m_parser->content_length() && !m_parser->chunked())
            return refuse(411, "a POST without a length");
        HttpRequest request;
        request.method = std::string(message.method_string().data(), message.method_string().size());
        const std::string_view target(message.target().data(), message.target().size());
        request.path = std::string(target.substr(0, target.find('?')));
        request.body = std::move(message.body());
        m_parser.reset();
        m_stream.expires_never();
        m_server.service.handle(std::move(request), [self = shared_from_this()](HttpResponse response) {
            asio::post(self->m_stream.get_executor(), [self, response = std::move(response)]() mutable {
                self->write(std::move(response));
            });
        });
    }

    void refuse(int status, const std::string& reason) {
        m_keepAlive = false;
        m_buffer.consume(m_buffer.size());
        write(m_server.service.refuse(status, reason, m_peer));
    }

    void write(HttpResponse reply) {
        m_stream.expires_after(limits().writeTimeout);
        if (reply.drop) {
            m_raw = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 64\r\n\r\n";
            asio::async_write(m_stream, asio::buffer(m_raw),
                              [self = shared_from_this()](beast::error_code, size_t) { self->close(); });
            return;
        }
        m_response = {};
        m_response.version(m_version);
        m_response.result(static_cast<unsigned>(reply.status));
        m_response.set(http::field::content_type, reply.contentType);
        m_response.body() = std::move(reply.body);
        m_response.keep_alive(m_keepAlive);
        m_response.prepare_payload();
        http::async_write(m_stream, m_response, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec)
                return self->close();
            if (!self->m_keepAlive)
                return self->linger();
            self->readNext();
        });
    }

    void linger() {
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        m_stream.expires_after(kLingerTime);
        drain();
    }

    void drain() {
        m_stream.async_read_some(asio::buffer(m_drain),
                                 [self = shared_from_this()](beast::error_code ec, size_t n) {
                                     self->m_drained += n;
                                     if (ec || self->m_drained >= kLingerBytes)
                                         return self->close();
                                     self->drain();
                                 });
    }

    void close() {
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        m_stream.close();
    }

    Impl& m_server;
    Worker& m_worker;
    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer; // its limit bounds what one connection holds, pipelined bytes included
    std::optional<http::request_parser<http::string_body>> m_parser;
    http::response<http::string_body> m_response;
    std::string m_raw;
    std::array<char, 4096> m_drain{};
    size_t m_drained = 0;
    unsigned m_version = 11;
    bool m_keepAlive = true;
    std::string m_address;
    std::string m_peer;
};

HttpServer::Impl::Worker& HttpServer::Impl::leastLoaded() {
    size_t best = nextWorker;
    for (size_t i = 1; i < workers.size(); ++i) {
        const size_t at = (nextWorker + i) % workers.size();
        if (workers[at]->connections < workers[best]->connections)
            best = at;
    }
    nextWorker = (best + 1) % workers.size();
    return *workers[best];
}

// Runs on the first worker's thread; each accepted socket belongs to the worker chosen for it.
void HttpServer::Impl::accept() {
    Worker& worker = leastLoaded();
    acceptor.async_accept(worker.ioc, [this, &worker](beast::error_code ec, tcp::socket socket) {
        if (!ec) {
            admit(worker, std::move(socket));
        } else if (ec == asio::error::operation_aborted || !acceptor.is_open()) {
            return;
        } else {
            // Out of descriptors or a similar pressure: try again shortly rather than spin.
            retry.expires_after(std::chrono::milliseconds(50));
            retry.async_wait([this](beast::error_code waited) {
                if (!waited)
                    accept();
            });
            return;
        }
        accept();
    });
}

void HttpServer::Impl::admit(Worker& worker, tcp::socket socket) {
    beast::error_code ec;
    const tcp::endpoint remote = socket.remote_endpoint(ec);
    if (ec)
        return;
    std::string address = remote.address().to_string();
    {
        std::lock_guard<std::mutex> lock(countMutex);
        size_t& mine = perAddress[address];
        if (connections >= limits.maxConnections || mine >= limits.maxConnectionsPerAddress) {
            if (mine == 0)
                perAddress.erase(address);
            socket.close(ec);
            return;
        }
        ++mine;
        ++connections;
    }
    socket.set_option(tcp::no_delay(true), ec);
    std::string peer = address + ":" + std::to_string(remote.port());
    ++worker.connections;
    // Made here, so that it counts until it goes even if its thread never starts it; started on
    // its own thread, which alone touches it from then on.
    auto session =
        std::make_shared<Session>(*this, worker, std::move(socket), std::move(address), std::move(peer));
    asio::post(worker.ioc, [session = std::move(session)] { session->start(); });
}

void HttpServer::Impl::release(const std::string& address) {
    std::lock_guard<std::mutex> lock(countMutex);
    --connections;
    const auto it = perAddress.find(address);
    if (it != perAddress.end() && --it->second == 0)
        perAddress.erase(it);
}

HttpServer::HttpServer(HttpService& service, HttpLimits limits)
    : m_impl(std::make_unique<Impl>(service, limits)) {}

HttpServer::~HttpServer() = default;

int HttpServer::bind(const std::string& host, int port, std::string* error) {
    beast::error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    if (ec) {
        *error = "not an address: " + host;
        return -1;
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    tcp::acceptor& acceptor = m_impl->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        *error = ec.message();
        acceptor.close(ec);
        return -1;
    }
    m_impl->bound = true;
    return acceptor.local_endpoint().port();
}

bool HttpServer::run() {
    if (!m_impl->bound)
        return false;
    m_impl->accept();
    std::vector<std::thread> extra;
    for (size_t i = 1; i < m_impl->workers.size(); ++i)
        extra.emplace_back([worker = m_impl->workers[i].get()] { worker->ioc.run(); });
    m_impl->workers[0]->ioc.run();
    for (auto& thread : extra)
        thread.join();
    return true;
}

void HttpServer::stop() {
    for (const auto& worker : m_impl->workers)
        worker->ioc.stop();
}

} // namespace sorvane::server
