// Time to initial display: from the launcher's process start to the first drawn frame of the
// loading screen, headless, over many runs; the VM's own start-up is measured apart in each run.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

long long monotonicNanos() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

struct Sample {
    double toFirstFrameMs = 0; // spawn → first frame drawn
    double vmStartMs = 0;      // JNI_CreateJavaVM alone
    double mainToFirstFrameMs = 0;
};

long long field(const std::string& line, const std::string& key) {
    const size_t at = line.find(key + "=");
    return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + key.size() + 1);
}

double fieldMs(const std::string& line, const std::string& key) {
    const size_t at = line.find(key + "=");
    return at == std::string::npos ? -1 : std::atof(line.c_str() + at + key.size() + 1);
}

bool runOnce(const std::string& dir, const std::string& config, Sample& sample) {
    const std::string out = dir + "/timing.txt";
    std::vector<std::string> args = {SORVANE_LAUNCHER, "--headless", "--max-frames", "1",
                                     "--timing",       "--config",   config};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const long long spawned = monotonicNanos();
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("timing ", 0) != 0)
            continue;
        const long long first = field(line, "first_frame_ns");
        if (first <= 0)
            return false;
        sample.toFirstFrameMs = (first - spawned) / 1e6;
        sample.vmStartMs = fieldMs(line, "vm_start_ms");
        sample.mainToFirstFrameMs = fieldMs(line, "main_to_first_frame_ms");
        return true;
    }
    return false;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    char pattern[] = "/tmp/sorvane-startup-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) {
        std::perror("mkdtemp");
        return 1;
    }
    // The host declines the start, so the run draws the loading screen without a content server.
    const std::string config = std::string(dir) + "/config.json";
    std::ofstream(config) << R"({"androidInit":false,"writablePath":")" << dir << R"(/data/"})";

    std::vector<double> total, vm, sinceMain;
    Sample warmUp;
    runOnce(dir, config, warmUp); // fills the page cache; not counted
    for (int i = 0; i < runs; ++i) {
        Sample s;
        if (!runOnce(dir, config, s)) {
            std::fprintf(stderr, "run %d failed\n", i + 1);
            return 1;
        }
        total.push_back(s.toFirstFrameMs);
        vm.push_back(s.vmStartMs);
        sinceMain.push_back(s.mainToFirstFrameMs);
    }
    std::printf("bench_startup: %d headless runs, 720x1280\n", runs);
    std::printf("  process start -> first frame   median %7.1f ms   min %7.1f   max %7.1f\n", median(total),
                *std::min_element(total.begin(), total.end()), *std::max_element(total.begin(), total.end()));
    std::printf("  launcher main -> first frame   median %7.1f ms\n", median(sinceMain));
    std::printf("  of which the VM start-up       median %7.1f ms   min %7.1f   max %7.1f\n", median(vm),
                *std::min_element(vm.begin(), vm.end()), *std::max_element(vm.begin(), vm.end()));
    std::printf("  target <= 400 ms: %s\n", median(total) <= 400 ? "met" : "missed");
    std::filesystem::remove_all(dir);
    return 0;
}
