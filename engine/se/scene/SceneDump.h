#pragma once

#include "se/base/Types.h"

#include <string>
#include <utility>
#include <vector>

namespace se {

class Node;

// Key/value fields of one node in the scene dump; values are kept as JSON text.
class DumpFields {
public:
    void add(const std::string& key, int value);
    void add(const std::string& key, float value);
    void add(const std::string& key, bool value);
    void add(const std::string& key, const std::string& value);
    void add(const std::string& key, const char* value) { add(key, std::string(value ? value : "")); }
    // "#rrggbb"
    void add(const std::string& key, const Color3B& color);
    const std::vector<std::pair<std::string, std::string>>& fields() const { return m_fields; }

private:
    std::vector<std::pair<std::string, std::string>> m_fields;
};

// The node tree as JSON: {"type":..., <fields>, "children":[...]} in drawing order.
std::string dumpSceneJson(const Node* root);

} // namespace se
