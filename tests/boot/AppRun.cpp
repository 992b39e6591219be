#include "AppRun.h"

#include <json/reader.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace sorvane::test {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Start-up of a VM (slow under the sanitizers) comes on top of the run's own bound.
constexpr auto kStartAllowance = std::chrono::seconds(40);
constexpr auto kPollInterval = std::chrono::milliseconds(10);

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<Json::Value> readJsonLines(const fs::path& path) {
    std::vector<Json::Value> lines;
    std::istringstream in(readFile(path));
    std::string line;
    Json::CharReaderBuilder builder;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        Json::Value value;
        std::string errors;
        std::istringstream one(line);
        if (Json::parseFromStream(builder, one, &value, &errors))
            lines.push_back(value);
    }
    return lines;
}

bool isPng(const fs::path& path) {
    const std::string bytes = readFile(path);
    return bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
}

class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/sorvane-boot-XXXXXX";
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!m_path.empty())
            fs::remove_all(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

std::string jsonString(const std::string& text) {
    Json::Value value(text);
    return value.toStyledString(); // a quoted JSON string and a newline
}

// The environment of this process without the app's own variables, plus the run's.
std::vector<std::string> childEnvironment(const fs::path& probe, const AppRunOptions& options) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("SORVANE_", 0) == 0 || entry.rfind("SDL_AUDIODRIVER=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("SDL_AUDIODRIVER=dummy");
    env.push_back("SORVANE_BOOT_PROBE=" + probe.string());
    if (options.finishOnLayerTag)
        env.push_back("SORVANE_BOOT_PROBE_FINISH_TAG=" + std::to_string(*options.finishOnLayerTag));
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

std::vector<std::string> AppRun::methods(const char* direction) const {
    std::vector<std::string> out;
    for (const Json::Value& call : calls)
        if (!direction || call["direction"].asString() == direction)
            out.push_back(call["method"].asString());
    return out;
}

int AppRun::count(const std::string& method) const {
    const auto all = methods();
    return static_cast<int>(std::count(all.begin(), all.end(), method));
}

std::vector<int> AppRun::percentages() const {
    std::vector<int> out;
    for (const Json::Value& state : states) {
        if (!state.isMember("percentage"))
            continue;
        const int p = state["percentage"].asInt();
        if (out.empty() || out.back() != p)
            out.push_back(p);
    }
    return out;
}

const Json::Value* AppRun::firstWithLayer(int tag) const {
    for (const Json::Value& state : states)
        for (const Json::Value& layer : state["layers"])
            if (layer.asInt() == tag)
                return &state;
    return nullptr;
}

AppRun runApp(const AppRunOptions& options) {
    AppRun run;
    TempDir dir;
    if (dir.path().empty()) {
        run.output = "no temp folder";
        return run;
    }
    const fs::path config = dir.path() / "config.json";
    const fs::path calls = dir.path() / "calls.jsonl";
    const fs::path probe = dir.path() / "probe.jsonl";
    const fs::path shot = dir.path() / "last-frame.png";
    const fs::path output = dir.path() / "output.txt";
    const fs::path writable = dir.path() / "writable";
    fs::create_directories(writable);
    {
        std::ofstream out(config);
        out << "{\"baseUrl\": " << jsonString(options.baseUrl)
            << ", \"writablePath\": " << jsonString(writable.string())
            << ", \"scenario\": " << options.scenario
            << (options.extraConfig.empty() ? "" : ", " + options.extraConfig) << "}\n";
    }

    std::vector<std::string> args = {
        SORVANE_LAUNCHER, "--headless",   "--config",      config.string(),
        "--classpath",    BOOT_PROBE_JAR, "--host-class",  "org.sorvane.test.boot.BootProbe",
        "--call-log",     calls.string(), "--max-seconds", std::to_string(options.maxSeconds)};
    if (options.screenshot) {
        args.push_back("--screenshot");
        args.push_back(shot.string());
    }
    std::vector<std::string> env = childEnvironment(probe, options);
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.output = std::string("cannot start the launcher: ") + std::strerror(spawned);
        return run;
    }
    run.started = true;

    const auto deadline =
        Clock::now() +
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.maxSeconds)) +
        kStartAllowance;
    int status = 0;
    while (true) {
        const pid_t rc = waitpid(pid, &status, WNOHANG);
        if (rc == pid) {
            run.finished = true;
            break;
        }
        if (rc < 0 && errno != EINTR)
            break;
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    if (run.finished && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);

    run.calls = readJsonLines(calls);
    for (Json::Value& line : readJsonLines(probe)) {
        if (line.isMember("end"))
            run.end = line;
        else
            run.states.push_back(line);
    }
    run.output = readFile(output);
    run.screenshotIsPng = options.screenshot && isPng(shot);
    return run;
}

} // namespace sorvane::test
