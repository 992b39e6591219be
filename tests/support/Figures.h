#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace sorvane::test {

// Figures a README quotes (`./do figures` copies them into its generated blocks): written as
// $SORVANE_FIGURES_DIR/NAME.json, beside the test that measured them. Nothing is written when
// the variable is unset; ./do test sets it for the plain tree only, whose figures are the ones
// quoted. A figure is never a verdict: the test's checks are its own.
inline void writeFigures(const std::string& name, const std::vector<std::pair<std::string, double>>& values) {
    const char* dir = std::getenv("SORVANE_FIGURES_DIR");
    if (!dir || !*dir)
        return;
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::ostringstream json;
    json.precision(15);
    json << "{\"name\": \"" << name << "\", \"test\": \""
         << (test ? std::string(test->test_suite_name()) + "." + test->name() : std::string())
         << "\", \"values\": {";
    for (size_t i = 0; i < values.size(); ++i)
        json << (i ? ", " : "") << "\"" << values[i].first << "\": " << values[i].second;
    const char* commit = std::getenv("SORVANE_FIGURES_COMMIT");
    json << "}, \"commit\": \"" << (commit ? commit : "") << "\"}\n";
    // Whole or not at all: another test may write its own file at the same moment.
    const std::filesystem::path file = std::filesystem::path(dir) / (name + ".json");
    const std::filesystem::path part = file.string() + ".part";
    std::ofstream(part) << json.str();
    std::filesystem::rename(part, file, error);
}

// A "VmRSS:" or "VmHWM:" (peak resident) line of /proc/self/status, in KiB; 0 when absent.
inline long processStatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::string(field).size());
    return 0;
}

} // namespace sorvane::test
