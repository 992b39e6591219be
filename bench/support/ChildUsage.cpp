/*
 * Adds up the user and system time the kernel keeps for waited-for children, in milliseconds.
 */
#include "ChildUsage.h"

#include <sys/resource.h>

namespace se::bench {

double childrenCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    // 2 s and 500000 µs give 2000 + 500 = 2500 ms.
    const auto ms = [](const timeval& t) { return 1e3 * double(t.tv_sec) + 1e-3 * double(t.tv_usec); };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

} // namespace se::bench
