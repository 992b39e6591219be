#pragma once

namespace se {

// Android log priorities; the desktop backend writes "P/tag: message" lines to stderr.
enum class LogPriority { Verbose = 2, Debug = 3, Info = 4, Warn = 5, Error = 6 };

void logPrint(LogPriority priority, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// One clear error line for engine-level failures (missing asset, undecodable file...).
#define SE_ERROR(...) ::se::logPrint(::se::LogPriority::Error, "engine", __VA_ARGS__)

} // namespace se
