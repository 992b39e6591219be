#pragma once

#include <string>
#include <vector>

// How the launcher sizes the Java VM for the desktop host. The host keeps about 2 MB live on
// the Java heap over the whole tour (the rest is short-lived garbage of the frames), so a
// small heap and the serial collector are enough; VM start-up matters more than peak speed.
// The user's own options (SORVANE_JVM_OPTIONS, split at blanks) come after these, and HotSpot
// takes the last of a repeated option, so any of them can be overridden.
std::vector<std::string> defaultJvmOptions();

// defaultJvmOptions() followed by the words of `userOptions` (null or blank: none).
std::vector<std::string> jvmOptions(const char* userOptions);
