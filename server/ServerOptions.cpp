/*
 * Turns the argument list into a ServerOptions, starting from the defaults and overwriting a field
 * for each option met. Flags are handled first; other names must be in the table of options that
 * take a value, which is then read as a bounded number or as non-empty text. The first bad
 * argument ends the parse with an error message and no options. Repeating an option is allowed,
 * and the last value wins.
 */
#include "ServerOptions.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>

namespace sorvane::server {

namespace {

// Writes `out` only on success, so a refused value leaves the default in place.
bool parseInt(std::string_view text, int min, int max, int* out) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters, as in "80x", and from_chars itself refuses empty
    // text, leading spaces and a plus sign. A number too large for int comes back as an error
    // code, not a wrapped value.
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
        return false;
    *out = value;
    return true;
}

} // namespace

// Written by hand apart from the tables in parseServerOptions, so a new option has to be added in
// both places.
const char* serverUsage() {
    return "usage: sorvane-server [--port P] [--bind ADDR] [--data DIR] [--seed FILE] [--images DIR]\n"
           "                      [--config FILE] [--start-coins N] [--control] [--request-log FILE]\n"
           "                      [--exit-with-parent] [--postgres CONNINFO] [--postgres-connections N]\n"
           "                      [--threads N] [--max-connections N] [--max-per-address N]\n"
           "                      [--idle-timeout MS] [--request-timeout MS]\n";
}

std::optional<ServerOptions> parseServerOptions(int argc, const char* const* argv, std::string* error) {
    ServerOptions options;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--control" || arg == "--exit-with-parent") {
            (arg == "--control" ? options.control : options.exitWithParent) = true;
            continue;
        }
        // Every option with a value must be listed here, numbers included; a name found only in
        // kNumbers would be refused as unknown.
        constexpr std::string_view kWithValue[] = {"--port",
                                                   "--start-coins",
                                                   "--bind",
                                                   "--data",
                                                   "--seed",
                                                   "--images",
                                                   "--config",
                                                   "--postgres",
                                                   "--postgres-connections",
                                                   "--threads",
                                                   "--max-connections",
                                                   "--max-per-address",
                                                   "--idle-timeout",
                                                   "--request-timeout",
                                                   "--request-log"};
        struct Bounded {
            std::string_view name;
            int min, max;
            int* target;
        };
        // The targets point into the local `options`, so a match is stored directly. The limits
        // start at 1 because 0 in those fields means the default, which is kept by leaving the
        // option out. Port 0 is accepted, but -1 cannot be given.
        const Bounded kNumbers[] = {
            {"--port", 0, 65535, &options.port},
            {"--start-coins", 0, 1000000000, &options.startCoins},
            {"--postgres-connections", 1, 256, &options.postgresConnections},
            {"--threads", 1, 256, &options.threads},
            {"--max-connections", 1, 1000000, &options.maxConnections},
            {"--max-per-address", 1, 1000000, &options.maxPerAddress},
            {"--idle-timeout", 1, 3600000, &options.idleTimeoutMs},
            {"--request-timeout", 1, 3600000, &options.requestTimeoutMs},
        };
        // Checked before the value is looked for, so a misspelt last argument is reported as
        // unknown rather than as lacking a value.
        if (std::find(std::begin(kWithValue), std::end(kWithValue), arg) == std::end(kWithValue)) {
            *error = "unknown option " + std::string(arg);
            return std::nullopt;
        }
        if (i + 1 >= argc) {
            *error = std::string(arg) + " needs a value";
            return std::nullopt;
        }
        // The next argument is taken whatever it looks like: in "--data --control" the directory
        // becomes "--control" and the flag is not set.
        const std::string_view value = argv[++i];
        const auto number = std::find_if(std::begin(kNumbers), std::end(kNumbers),
                                         [&](const Bounded& b) { return b.name == arg; });
        if (number != std::end(kNumbers)) {
            // For "--port 70000" the number parses but exceeds 65535, and the message gives the
            // range 0 to 65535. An empty value gets this message too.
            if (!parseInt(value, number->min, number->max, number->target)) {
                *error = std::string(arg) + " takes a number from " + std::to_string(number->min) + " to " +
                         std::to_string(number->max);
                return std::nullopt;
            }
        } else if (value.empty()) {
            *error = std::string(arg) + " needs a value";
            return std::nullopt;
        } else {
            // The last branch stands for "--request-log" without naming it. A new text option
            // listed in kWithValue but not here would overwrite requestLog.
            std::string& target = arg == "--bind"       ? options.bind
                                  : arg == "--data"     ? options.dataDir
                                  : arg == "--seed"     ? options.seedPath
                                  : arg == "--images"   ? options.imagesDir
                                  : arg == "--postgres" ? options.postgres
                                  : arg == "--config"   ? options.configPath
                                                        : options.requestLog;
            target = std::string(value);
        }
    }
    return options;
}

} // namespace sorvane::server
