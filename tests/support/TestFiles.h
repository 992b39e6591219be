#pragma once

// Reading what a child left in files: whole files, JSON-lines logs, PNG signatures.

#include <json/value.h>

#include <filesystem>
#include <string>
#include <vector>

namespace sorvane::test {

// The file's bytes; empty when it is missing or unreadable.
std::string readFile(const std::filesystem::path& path);

struct JsonLines {
    std::vector<Json::Value> values;   // one a line, in file order
    std::vector<std::string> rejected; // lines that are not one JSON value each, empty lines included
};
JsonLines readJsonLines(const std::filesystem::path& path);

// The file starts with the PNG signature and holds more than it.
bool isPng(const std::filesystem::path& path);

} // namespace sorvane::test
