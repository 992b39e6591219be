// Idle cost: the process CPU time of the app while a screen sits on the display, through the real
// launcher, headless, at 60 fps: the loading screen waiting for a server that never answers (its
// spinner turning), the main menu with its start popups closed (its strip and buttons run actions
// for ever; also with llvmpipe's own thread count beside the launcher's two, and its resident
// set), category 1's list, category 3 (one still picture) and the loading screen the host
// declined (its failure alert open, the screen still).
#include "ChildProcess.h"
#include "ReferenceServer.h"
#include "Results.h"
#include "TempDir.h"
#include "TestFiles.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <netinet/in.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using se::bench::median;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using sorvane::test::ChildOptions;
using sorvane::test::ChildProcess;

constexpr auto kSettle = std::chrono::seconds(1);  // past the screen's first frames and the VM's warm-up
constexpr auto kMeasure = std::chrono::seconds(3); // the window whose CPU time is counted
constexpr auto kReachBound = std::chrono::seconds(60);
constexpr double kMenuTargetPercent = 25;
constexpr double kSpinnerTargetPercent = 10;
constexpr double kStillTargetPercent = 2;

// A server on loopback that takes every connection and never answers a byte: the app's first
// request of the boot chain waits for its reply (30 s of read timeout, longer than a run) with the
// loading screen's spinner turning. The accepting thread sleeps in accept(); the connections stay
// open until the server goes.
class SilentServer {
public:
    SilentServer() {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listen, 16) != 0 ||
            getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_accepter = std::thread([this] {
            for (;;) {
                const int connection = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection < 0)
                    return; // the listening socket was shut down
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_connections.push_back(connection);
            }
        });
    }
    ~SilentServer() {
        if (m_listen >= 0)
            shutdown(m_listen, SHUT_RDWR); // wakes accept()
        if (m_accepter.joinable())
            m_accepter.join();
        for (const int connection : m_connections)
            close(connection);
        if (m_listen >= 0)
            close(m_listen);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    bool running() const { return m_port != 0; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }

private:
    int m_listen = -1;
    int m_port = 0;
    std::thread m_accepter;
    std::mutex m_mutex;
    std::vector<int> m_connections;
};

// CPU time of the whole process (every thread: the VM's, the GL rasteriser's, ours, and those
// that have ended), in ns: utime + stime of /proc/PID/stat, in clock ticks. A sum over the live
// threads' schedstat would lose a thread that ends between two samples, and could even fall.
long long processCpuNanos(pid_t pid) {
    const std::string stat = sorvane::test::readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t name = stat.rfind(')'); // the command name may hold spaces
    if (name == std::string::npos)
        return 0;
    std::istringstream in(stat.substr(name + 1));
    std::string skipped;
    for (int field = 3; field < 14; ++field) // state … cmajflt
        in >> skipped;
    long long utime = 0, stime = 0;
    if (!(in >> utime >> stime))
        return 0;
    return (utime + stime) * (1000000000LL / sysconf(_SC_CLK_TCK));
}

enum class Server { none, reference, silent };

struct Screen {
    const char* name;
    const char* mark; // in the call log (or the tour's report, with a tour): the screen is up
    Server server;
    const char* tour = nullptr; // the steps that lead there, played by the desktop host
    int llvmpipeThreads = 0;    // LP_NUM_THREADS given to the launcher; 0: the launcher's own choice
};

// One run's readings over the window.
struct Reading {
    double cpuPercent = -1; // of one core; negative when the screen never came
    double rssMb = 0;       // VmRSS at the end of the window
};

// The cores this process may use: llvmpipe's own thread count when LP_NUM_THREADS is not set
// (Mesa counts the cores the process may use), and what the launcher counts too.
int availableCores() {
    cpu_set_t cores;
    return sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
}

// The first main menu's start popups, closed as a user closes them: the main menu itself, its
// strip and buttons animating, is left.
#define SE_IDLE_CLOSE_POPUPS                                                                                 \
    "wait node 1001 within 30\n"                                                                             \
    "answer done \"공지사항\"\n"                                                                         \
    "answer cancel \"업데이트\"\n"                                                                       \
    "wait screen 6001\n"                                                                                     \
    "tap 1001/Layer/LayerColor/Menu/#0\n"                                                                    \
    "wait screen 6002\n"                                                                                     \
    "tap 1001/Layer/LayerColor/Sprite/Menu/#0\n"                                                             \
    "wait screen 1001\n"                                                                                     \
    "wait gone 1001/Layer/LayerColor\n"

// Each tour's last step but one is the mark; then it waits for the benchmark to end the run.
constexpr const char* kToMainMenu = SE_IDLE_CLOSE_POPUPS "wait idle\n"
                                                         "expect screen 1001\n"
                                                         "wait seconds 120\n";

// From the main menu to category 1's list: its information overlay (2004) closed by its button.
constexpr const char* kToCategory1 = SE_IDLE_CLOSE_POPUPS "tap 1001/Menu/#0\n"
                                                          "wait screen 2004\n"
                                                          "tap 2001/LayerColor/Menu/#0\n"
                                                          "wait screen 2001\n"
                                                          "wait idle\n"
                                                          "expect screen 2001\n"
                                                          "wait seconds 120\n";

// From the main menu to category 3, one still information picture.
constexpr const char* kToCategory3 = SE_IDLE_CLOSE_POPUPS "tap 1001/Menu/#2\n"
                                                          "wait screen 4001\n"
                                                          "wait idle\n"
                                                          "expect screen 4001\n"
                                                          "wait seconds 120\n";
#undef SE_IDLE_CLOSE_POPUPS

// VmRSS of the process from /proc/PID/status, in MB; 0 when it cannot be read.
double residentMb(pid_t pid) {
    const std::string status = sorvane::test::readFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("VmRSS:");
    if (at == std::string::npos)
        return 0;
    std::istringstream in(status.substr(at + 6));
    double kb = 0;
    in >> kb;
    return kb / 1024;
}

// One run: the launcher until the screen is up, then its CPU share over kMeasure, in percent
// of one core, and its resident set at the window's end.
Reading measureOnce(const Screen& screen, const std::string& referenceUrl, const std::string& silentUrl) {
    const sorvane::test::TempDir dir("sorvane-idlebench-");
    const fs::path config = dir.path() / "config.json", calls = dir.path() / "calls.jsonl";
    fs::create_directories(dir.path() / "data");
    std::ofstream(config) << "{\"writablePath\": \"" << (dir.path() / "data").string() << "/\""
                          << (screen.server == Server::none
                                  ? std::string(", \"androidInit\": false")
                                  : ", \"baseUrl\": \"" +
                                        (screen.server == Server::silent ? silentUrl : referenceUrl) + "\"")
                          << "}\n";
    ChildOptions options;
    options.args = {SORVANE_LAUNCHER, "--headless",   "--config",      config.string(),
                    "--call-log",     calls.string(), "--max-seconds", "120"};
    fs::path markFile = calls;
    if (screen.tour) {
        const fs::path tour = dir.path() / "screen.tour";
        std::ofstream(tour) << screen.tour;
        options.args.insert(options.args.end(), {"--tour", tour.string(), "--out", dir.path().string()});
        markFile = dir.path() / "tour.jsonl";
    }
    // LP_NUM_THREADS of our own environment would override the launcher's choice for every screen.
    std::vector<std::string> env =
        sorvane::test::environmentWithout({"SORVANE_", "SDL_AUDIODRIVER=", "LP_NUM_THREADS="});
    env.push_back("SDL_AUDIODRIVER=dummy");
    if (screen.llvmpipeThreads > 0)
        env.push_back("LP_NUM_THREADS=" + std::to_string(screen.llvmpipeThreads));
    options.environment = env;
    options.stdinPath = "/dev/null";
    options.stdoutPath = (dir.path() / "output.txt").string();
    options.stderrToStdout = true;
    ChildProcess launcher(options);
    if (!launcher.started())
        return {};
    const Clock::time_point giveUp = Clock::now() + kReachBound;
    while (sorvane::test::readFile(markFile).find(screen.mark) == std::string::npos) {
        if (Clock::now() > giveUp || launcher.poll()) {
            std::fprintf(stderr, "bench_idle: %s never came up:\n%s\n", screen.name,
                         sorvane::test::readFile(dir.path() / "output.txt").c_str());
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(kSettle);
    const long long cpu0 = processCpuNanos(launcher.pid());
    const Clock::time_point t0 = Clock::now();
    std::this_thread::sleep_for(kMeasure);
    const long long cpu1 = processCpuNanos(launcher.pid());
    const double wallNs =
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count());
    Reading reading;
    reading.rssMb = residentMb(launcher.pid());
    launcher.stop(std::chrono::seconds(5));
    reading.cpuPercent = static_cast<double>(cpu1 - cpu0) / wallNs * 100;
    return reading;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    unsetenv("SORVANE_CONFIG"); // the server and the app get their config from us alone
    sorvane::test::ReferenceServer::Options serverOptions;
    serverOptions.control = false;
    sorvane::test::ReferenceServer server(serverOptions);
    if (!server.running()) {
        std::fprintf(stderr, "bench_idle: %s\n", server.error().c_str());
        return 1;
    }
    const SilentServer silent;
    if (!silent.running()) {
        std::fprintf(stderr, "bench_idle: no loopback port for the silent server\n");
        return 1;
    }
    struct Measured {
        Screen screen;
        const char* figure;
        double target;         // at most this share of one core; 0: reported without a target
        const char* rssFigure; // VmRSS at the window's end, reported without a target; or none
        std::vector<double> percent = {};
        std::vector<double> rssMb = {};
    };
    const int cores = availableCores();
    std::vector<Measured> screens = {
        // The first request of the boot chain goes out once the host has said yes; the spinner
        // turns from then on.
        {{"loading screen, server silent (spinner)", "\"JniAndroidInit\"", Server::silent},
         "loading screen waiting for a silent server (spinner turning), CPU",
         kSpinnerTargetPercent,
         nullptr},
        // Under its start popups the menu's animations are hidden (an opaque layer covers them),
        // so the menu is measured with the popups closed.
        {{"main menu, popups closed", "expect screen 1001", Server::reference, kToMainMenu},
         "main menu (actions running), CPU",
         kMenuTargetPercent,
         "main menu (actions running), VmRSS at the end of the window"},
        // The same menu with llvmpipe's own thread count, one rasteriser thread per core the
        // process may use (what it runs when LP_NUM_THREADS is not set): what the launcher's
        // choice of two saves. On two cores both are two threads.
        {{"main menu, llvmpipe's own thread count", "expect screen 1001", Server::reference, kToMainMenu,
          cores},
         "main menu (actions running), LP_NUM_THREADS = cores the process may use, CPU",
         0,
         "main menu (actions running), LP_NUM_THREADS = cores the process may use, VmRSS at the end of the "
         "window"},
        {{"category 1 list", "expect screen 2001", Server::reference, kToCategory1},
         "category 1 list, CPU",
         0,
         nullptr},
        // The still screen of the targets: a screen members look at, reached through the app.
        {{"category 3, one still picture", "expect screen 4001", Server::reference, kToCategory3},
         "category 3 (a still screen), CPU",
         kStillTargetPercent,
         nullptr},
        {{"loading screen, host declined the start", "JniShowAlertDialog", Server::none},
         "loading screen waiting for the host, CPU",
         0,
         nullptr},
    };

    // Alternating screens run by run, so that none gets the quieter moments.
    for (int i = 0; i < runs; ++i) {
        for (Measured& m : screens) {
            const Reading reading = measureOnce(m.screen, server.baseUrl(), silent.baseUrl());
            if (reading.cpuPercent < 0)
                return 1;
            m.percent.push_back(reading.cpuPercent);
            m.rssMb.push_back(reading.rssMb);
        }
    }
    std::printf(
        "bench_idle: %d runs of each screen, headless 720x1280, 60 fps, CPU time of the whole process "
        "over %lld s once the screen is up; llvmpipe's own thread count here: %d (the launcher's: %d)\n",
        runs, static_cast<long long>(kMeasure.count()), cores, std::clamp(cores, 1, 2));
    se::bench::Results results("bench_idle");
    for (const Measured& m : screens) {
        std::printf("  %-42s median %5.1f %% of one core   min %5.1f   max %5.1f", m.screen.name,
                    median(m.percent), *std::min_element(m.percent.begin(), m.percent.end()),
                    *std::max_element(m.percent.begin(), m.percent.end()));
        if (m.target > 0)
            std::printf("   (target <= %g %%)", m.target);
        if (m.rssFigure)
            std::printf("   VmRSS median %.0f MB", median(m.rssMb));
        std::printf("\n");
        se::bench::Figure& figure =
            results.add(m.figure, median(m.percent), "% of one core").spreadOf(m.percent);
        if (m.target > 0)
            figure.atMost(m.target);
        if (m.rssFigure)
            results.add(m.rssFigure, median(m.rssMb), "MB").spreadOf(m.rssMb);
    }
    return results.finish();
}
