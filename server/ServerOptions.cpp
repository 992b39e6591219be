#include "ServerOptions.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>

namespace sorvane::server {

namespace {

bool parseInt(std::string_view text, int min, int max, int* out) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
        return false;
    *out = value;
    return true;
}

} // namespace

const char* serverUsage() {
    return "usage: sorvane-server [--port P] [--bind ADDR] [--data DIR] [--seed FILE] [--images DIR]\n"
           "                      [--config FILE] [--start-coins N] [--control]\n"
           "                      [--request-log FILE] [--exit-with-parent]\n";
}

std::optional<ServerOptions> parseServerOptions(int argc, const char* const* argv, std::string* error) {
    ServerOptions options;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--control" || arg == "--exit-with-parent") {
            (arg == "--control" ? options.control : options.exitWithParent) = true;
            continue;
        }
        constexpr std::string_view kWithValue[] = {"--port", "--start-coins", "--bind",   "--data",
                                                   "--seed", "--images",      "--config", "--request-log"};
        if (std::find(std::begin(kWithValue), std::end(kWithValue), arg) == std::end(kWithValue)) {
            *error = "unknown option " + std::string(arg);
            return std::nullopt;
        }
        if (i + 1 >= argc) {
            *error = std::string(arg) + " needs a value";
            return std::nullopt;
        }
        const std::string_view value = argv[++i];
        if (arg == "--port") {
            if (!parseInt(value, 0, 65535, &options.port)) {
                *error = "--port takes a number from 0 to 65535";
                return std::nullopt;
            }
        } else if (arg == "--start-coins") {
            if (!parseInt(value, 0, 1000000000, &options.startCoins)) {
                *error = "--start-coins takes a number from 0 to 1000000000";
                return std::nullopt;
            }
        } else if (value.empty()) {
            *error = std::string(arg) + " needs a value";
            return std::nullopt;
        } else {
            std::string& target = arg == "--bind"     ? options.bind
                                  : arg == "--data"   ? options.dataDir
                                  : arg == "--seed"   ? options.seedPath
                                  : arg == "--images" ? options.imagesDir
                                  : arg == "--config" ? options.configPath
                                                      : options.requestLog;
            target = std::string(value);
        }
    }
    return options;
}

} // namespace sorvane::server
