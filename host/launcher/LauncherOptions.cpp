/*
 * Turns the launcher's command line into a ParsedOptions in one pass from left to right. The first
 * mistake stops the pass with error set, and --help stops it with help set. The options are handed
 * over only at the very end, after the check for combinations that exclude each other, so a caller
 * never sees a half-filled set. When an option with a value is repeated, the last one counts.
 */
#include "LauncherOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// Accepts only a whole "WxH" with both sides from 1 to 16384, and leaves width and height alone on
// failure.
bool parseSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    const long w = std::strtol(text.c_str(), &end, 10);
    // The width's digits must run right up to the x: "720x1280" stops at index 3 as needed, "72
    // 0x1280" stops at 2 and is refused. An empty width, as in "x1280", gets past this test but
    // reads as 0 and fails the range check below.
    if (end != text.c_str() + x)
        return false;
    const long h = std::strtol(text.c_str() + x + 1, &end, 10);
    if (*end != '\0' || errno != 0 || w <= 0 || h <= 0 || w > 16384 || h > 16384)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

bool parseNumber(const std::string& text, double& out) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // An empty text needs its own test because strtod stops at its terminator, just as after a
    // complete number. The finite test refuses "nan", "inf" and overflows such as "1e999".
    if (text.empty() || *end != '\0' || !std::isfinite(v) || v < 0)
        return false;
    out = v;
    return true;
}

} // namespace

// This text is separate from the parser's option names and defaults, so a change to either has to
// be made in both places.
const char* launcherUsage() {
    return "usage: sorvane [options]\n"
           "  --headless          offscreen (EGL); the default when there is no display\n"
           "  --size WxH          surface pixels (default 720x1280)\n"
           "  --config FILE       the app's JSON config (server address, identity, scenario, offer)\n"
           "  --classpath CP      extra class path entries (another host, e.g. a test's)\n"
           "  --host-class NAME   the host activity class (default org.sorvane.app.AppActivity)\n"
           "  --max-seconds S     end the run after S seconds\n"
           "  --max-frames N      end the run after N frames\n"
           "  --call-log FILE     every host call, one JSON line each\n"
           "  --screenshot FILE   a PNG of the last frame, written at exit\n"
           "  --uncapped          frames back to back instead of 60 a second\n"
           "  --timing            print start-up timings on stdout\n"
           "  --library FILE      the native core (default: the build's libsorvane.so)\n"
           "  --tour FILE         play this tour script (see host/README.md); exit 3 if a step fails\n"
           "  --out DIR           the tour's pictures, scene dumps and tour.jsonl (default: .)\n"
           "  --record FILE       record the run as a session (see host/README.md, Sessions)\n"
           "  --replay FILE       replay a session headless, frame for frame; exit 3 if a frame differs\n"
           "  --check-config FILE check a config's JSON, baseUrl and base64Alphabet and print\n"
           "                      the server's host, port and path and the memberId; exit 2 if refused\n";
}

ParsedOptions parseLauncherOptions(const std::vector<std::string>& args, bool hasDisplay) {
    ParsedOptions parsed;
    LauncherOptions o;
    // Only a default: --headless can turn it on, but no option turns it off when there is no
    // display.
    o.headless = !hasDisplay;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the value and moves i past it, whatever it looks like:
        // "--config --tour" sets the config to "--tour". The reference a was bound before the
        // step, so later messages still name the option.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                parsed.error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            parsed.help = true;
            return parsed;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--uncapped") {
            o.uncapped = true;
        } else if (a == "--timing") {
            o.timing = true;
        } else if (a == "--size") {
            if (!value(v))
                return parsed;
            if (!parseSize(v, o.width, o.height)) {
                parsed.error = "--size wants WxH, e.g. 720x1280, not " + v;
                return parsed;
            }
        } else if (a == "--max-seconds" || a == "--max-frames") {
            if (!value(v))
                return parsed;
            double n = 0;
            if (!parseNumber(v, n)) {
                parsed.error = a + " wants a non-negative number, not " + v;
                return parsed;
            }
            // Both limits share one number parser, so a frame count may have a fraction, which is
            // cut off: 2.9 becomes 2.
            if (a == "--max-seconds")
                o.maxSeconds = n;
            else
                o.maxFrames = static_cast<long>(n);
        } else if (a == "--config") {
            // Writes straight into o, which is harmless on failure because o is discarded by the
            // early return.
            if (!value(o.config))
                return parsed;
        } else if (a == "--classpath") {
            if (!value(o.classPath))
                return parsed;
        } else if (a == "--host-class") {
            if (!value(o.hostClass))
                return parsed;
        } else if (a == "--call-log") {
            if (!value(o.callLog))
                return parsed;
        } else if (a == "--screenshot") {
            if (!value(o.screenshot))
                return parsed;
        } else if (a == "--library") {
            if (!value(o.library))
                return parsed;
        } else if (a == "--tour") {
            if (!value(o.tour))
                return parsed;
        } else if (a == "--out") {
            if (!value(o.out))
                return parsed;
        } else if (a == "--record") {
            if (!value(o.record))
                return parsed;
        } else if (a == "--replay") {
            if (!value(o.replay))
                return parsed;
        } else if (a == "--check-config") {
            if (!value(o.checkConfig))
                return parsed;
        } else {
            parsed.error = "unknown option " + a;
            return parsed;
        }
    }
    // Tested after the loop so that the order of the options on the command line does not matter.
    if (!o.replay.empty() && (!o.record.empty() || !o.tour.empty())) {
        parsed.error = "--replay plays a session alone: not with --record or --tour";
        return parsed;
    }
    if (!o.replay.empty())
        o.headless = true; // a replay is headless and steps frames back to back
    parsed.options = o;
    return parsed;
}
