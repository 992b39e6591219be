#include "app/ui/QKUtils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/time.h>

std::string QKUtils::getCommaToBMFontWon(int amount) {
    // Through 64 bits so that the magnitude of INT_MIN exists.
    const long long magnitude = std::llabs(static_cast<long long>(amount));
    return toComma(std::to_string(magnitude)) + "w";
}

std::string QKUtils::clearTimeString(long long milliseconds) {
    const double s = static_cast<double>(static_cast<float>(milliseconds) / 1000.0f);
    double seconds = Rounding(std::fmod(s, 60.0), 2);
    // Past an int's range the cast would be undefined: such times are held at its ends (the upper
    // one shows as 60 minutes anyway).
    int minutes =
        static_cast<int>(std::clamp(s, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX))) / 60;
    if (minutes > 60) {
        minutes = 60;
        seconds = 0;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%d분%g초", minutes, seconds);
    return text;
}

long QKUtils::getCurrentTimeInMilli() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<long>(now.tv_sec) * 1000 + static_cast<long>(now.tv_usec) / 1000;
}

std::vector<std::string> QKUtils::Split(std::string text, const std::string& delimiters) {
    std::vector<std::string> pieces;
    std::string rest = std::move(text);
    for (size_t p = rest.find_first_of(delimiters); p != std::string::npos;
         p = rest.find_first_of(delimiters)) {
        if (p > 0)
            pieces.push_back(rest.substr(0, p));
        rest.erase(0, p + 1);
    }
    if (!rest.empty())
        pieces.push_back(rest);
    return pieces;
}

std::string QKUtils::replaceAll(const std::string& text, const std::string& from, const std::string& to) {
    std::string result = text;
    // An empty pattern would be found at every position without ever advancing.
    if (from.empty())
        return result;
    for (size_t p = result.find(from); p != std::string::npos; p = result.find(from, p + to.size()))
        result.replace(p, from.size(), to);
    return result;
}

int QKUtils::stringLength(const std::string& text) {
    int count = 0;
    for (size_t i = 0; i < text.size(); i += (static_cast<unsigned char>(text[i]) >= 0x80) ? 3 : 1)
        ++count;
    return count;
}
