#include "JvmOptions.h"

#include <sstream>

std::vector<std::string> defaultJvmOptions() {
    return {
        // C1 only: the host's Java is glue, its hot paths are native.
        "-XX:TieredStopAtLevel=1",
        "-XX:+UseSerialGC",
        // A young generation of a few MB is collected in well under a millisecond; the default
        // sizing grew it to ~100 MB of touched pages before the first collection.
        "-Xms8m",
        "-Xmx64m",
    };
}

std::vector<std::string> jvmOptions(const char* userOptions) {
    std::vector<std::string> options = defaultJvmOptions();
    if (userOptions) {
        std::istringstream words(userOptions);
        for (std::string word; words >> word;)
            options.push_back(word);
    }
    return options;
}
