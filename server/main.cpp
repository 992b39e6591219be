/*
 * Takes the server process from its command line to its exit status. Options, configuration,
 * catalogue, member store and listening socket are set up in that order, since the later steps use
 * what the earlier ones give. run() then holds the main thread until stop() is called by the
 * signal thread or, if asked for, the thread watching the parent process. Both threads use main's
 * locals by reference, so they are joined before it returns. The status is 2 for bad options, 1
 * when setup or serving fails, else 0.
 */
#include "Catalogue.h"
#include "ContentServer.h"
#include "ServerOptions.h"
#include "protocol/ServerConfig.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace sorvane::server;

namespace {

// Goes to stderr, so main's stdout carries just the "listening on" line.
void report(const std::string& line) {
    std::fprintf(stderr, "sorvane-server: %s\n", line.c_str());
}

} // namespace

int main(int argc, char** argv) {
    // Signals go to one waiting thread, which stops the server cleanly; none interrupts a handler.
    // Blocked before any thread starts (the store starts its own), so that every thread inherits it.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A write to a connection the peer has closed then fails with EPIPE instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);

    std::string error;
    auto parsed = parseServerOptions(argc - 1, argv + 1, &error);
    if (!parsed) {
        report(error);
        std::fputs(serverUsage(), stderr);
        return 2;
    }
    ServerOptions options = *parsed;

    const auto config = options.configPath.empty() ? ServerConfig::loadFromEnvironment()
                                                   : ServerConfig::load(options.configPath);
    for (const auto& problem : config.errors)
        report("config: " + problem + " (default kept)");
    ServerConfig::UrlParts base;
    ServerConfig::parseBaseUrl(ServerConfig::baseUrl(), &base);

    if (options.seedPath.empty())
        options.seedPath = SORVANE_DEFAULT_SEED;
    // Needs the seed path settled above: a seed of "data/seed.json" gives "data/images".
    if (options.imagesDir.empty())
        options.imagesDir = (std::filesystem::path(options.seedPath).parent_path() / "images").string();
    const auto catalogue = Catalogue::load(options.seedPath, &error);
    if (!catalogue) {
        report(error);
        return 1;
    }
    MemberStore::Settings storeSettings;
    storeSettings.dataDir = options.dataDir;
    storeSettings.postgres = options.postgres;
    storeSettings.startCoins = options.startCoins;
    storeSettings.connections = options.postgresConnections;
    // Declared before the server that uses it, so it is destroyed after the server.
    auto store = MemberStore::open(storeSettings, &error);
    if (!store) {
        report(error);
        return 1;
    }

    ContentServer::Settings settings;
    settings.pathPrefix = base.path;
    settings.imagesDir = options.imagesDir;
    settings.control = options.control;
    settings.requestLog = options.requestLog;
    // A reference into settings: an option of zero or less leaves the default in HttpLimits
    // standing.
    HttpLimits& limits = settings.limits;
    if (options.threads > 0)
        limits.threads = options.threads;
    if (options.maxConnections > 0)
        limits.maxConnections = static_cast<size_t>(options.maxConnections);
    if (options.maxPerAddress > 0)
        limits.maxConnectionsPerAddress = static_cast<size_t>(options.maxPerAddress);
    if (options.idleTimeoutMs > 0)
        limits.idleTimeout = std::chrono::milliseconds(options.idleTimeoutMs);
    if (options.requestTimeoutMs > 0)
        limits.requestTimeout = std::chrono::milliseconds(options.requestTimeoutMs);
    // These two mean every interface and are no address a client could connect to, so the
    // configured host is used instead.
    if (options.bind == "0.0.0.0" || options.bind == "::")
        settings.publicHost = base.host;
    ContentServer server(settings, *store, *catalogue);

    std::string bindError;
    // A negative port option means the base URL's port; 0 is passed on and asks for any free one.
    const int port = server.bind(options.bind, options.port < 0 ? base.port : options.port, &bindError);
    // Started after binding, so that stop() from these threads follows the socket's creation.
    std::atomic<bool> signalled{false};
    std::thread waiter([&] {
        int received = 0;
        sigwait(&signals, &received);
        // Set before stop(), so that main finds it true once this stop() has made run() return.
        signalled = true;
        server.stop();
    });

    // A test that dies without stopping its server leaves no server behind.
    std::mutex watchMutex;
    std::condition_variable watchWake;
    bool finished = false;
    std::thread parentWatch;
    if (options.exitWithParent) {
        // The parent's id is read here on the main thread, before the watcher starts; an orphan
        // gets a new parent, so a changed id means the old one is gone.
        parentWatch = std::thread([&, parent = getppid()] {
            std::unique_lock<std::mutex> lock(watchMutex);
            while (!watchWake.wait_for(lock, std::chrono::milliseconds(200), [&] { return finished; })) {
                if (getppid() != parent) {
                    report("parent process gone, stopping");
                    server.stop();
                    return;
                }
            }
        });
    }

    int status = 0;
    // No early return here: the waiter is already running, and destroying a joinable std::thread
    // would terminate the process.
    if (port < 0) {
        report("cannot listen on " + options.bind + ":" +
               std::to_string(options.port < 0 ? base.port : options.port) + ": " + bindError);
        status = 1;
    } else {
        std::printf("listening on %s:%d\n", options.bind.c_str(), port);
        // Piped stdout is buffered, so without the flush a parent reading the port would wait.
        std::fflush(stdout);
        report("serving " + options.seedPath + ", data in " +
               (options.postgres.empty() ? options.dataDir : std::string("PostgreSQL")) +
               (options.control ? ", control endpoint on" : ""));
        if (!server.run() && !signalled)
            status = 1;
    }
    // Wakes the waiter from its sigwait; nothing is terminated.
    if (!signalled)
        pthread_kill(waiter.native_handle(), SIGTERM); // NOLINT(bugprone-bad-signal-to-kill-thread)
    waiter.join();
    if (parentWatch.joinable()) {
        {
            // Under the watcher's mutex, so the change cannot slip between its check and its wait;
            // released before the join, because the watcher needs the mutex to wake.
            std::lock_guard<std::mutex> lock(watchMutex);
            finished = true;
        }
        watchWake.notify_all();
        parentWatch.join();
    }
    return status;
}
