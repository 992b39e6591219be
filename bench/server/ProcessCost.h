#pragma once

// What another process has cost so far, read from the kernel: the CPU time of all its threads
// (the exited ones included) and the context switches of the threads it has now.

#include <dirent.h>
#include <sys/types.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace sorvane::bench {

struct ProcessCost {
    double cpuUs = 0;
    long long switches = 0; // voluntary and involuntary
};

inline ProcessCost processCost(pid_t pid) {
    ProcessCost cost;
    clockid_t clock;
    timespec now{};
    if (clock_getcpuclockid(pid, &clock) == 0 && clock_gettime(clock, &now) == 0)
        cost.cpuUs = static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
    // /proc/PID/status counts the first thread's switches only; every thread has its own.
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (!dir)
        return cost;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        FILE* status = std::fopen((tasks + "/" + entry->d_name + "/status").c_str(), "r");
        if (!status)
            continue; // the thread ended meanwhile
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            long long n = 0;
            if (std::sscanf(line, "voluntary_ctxt_switches: %lld", &n) == 1 ||
                std::sscanf(line, "nonvoluntary_ctxt_switches: %lld", &n) == 1)
                cost.switches += n;
        }
        std::fclose(status);
    }
    ::closedir(dir);
    return cost;
}

} // namespace sorvane::bench
