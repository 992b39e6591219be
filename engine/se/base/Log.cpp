/*
 * Formats a printf-style message on the caller's stack, then writes it to stderr under a lock
 * shared by all callers, so lines from several threads do not mix.
 */
#include "se/base/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace se {

namespace {
char priorityLetter(LogPriority p) {
    switch (p) {
    case LogPriority::Verbose:
        return 'V';
    case LogPriority::Debug:
        return 'D';
    case LogPriority::Info:
        return 'I';
    case LogPriority::Warn:
        return 'W';
    case LogPriority::Error:
        return 'E';
    }
    return '?';
}
} // namespace

void logPrint(LogPriority priority, const char* tag, const char* fmt, ...) {
    static std::mutex mutex;
    // Room for 2047 characters and the terminator; vsnprintf cuts a longer message short.
    char message[2048];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(message, sizeof message, fmt, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(mutex);
    std::fprintf(stderr, "%c/%s: %s\n", priorityLetter(priority), tag, message);
    std::fflush(stderr);
}

} // namespace se
