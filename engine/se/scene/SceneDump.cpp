/*
 * Turns a node tree into JSON text. Each node fills a fresh DumpFields through describe(), whose
 * add() overloads convert values to finished JSON, so dumpNode() quotes the keys but copies the
 * values unchanged. It then recurses into the children, appending everything to one shared string.
 */
#include "se/scene/SceneDump.h"

#include "se/base/JsonQuote.h"
#include "se/scene/Node.h"

#include <cmath>
#include <cstdio>

namespace se {

void DumpFields::add(const std::string& key, int value) {
    m_fields.emplace_back(key, std::to_string(value));
}

void DumpFields::add(const std::string& key, float value) {
    char buf[32];
    // JSON has no notation for NaN or infinity, so these are written as 0.
    if (!std::isfinite(value))
        value = 0;
    // Nine significant digits are enough to read the same float back; 0.1f becomes 0.100000001.
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value));
    m_fields.emplace_back(key, buf);
}

void DumpFields::add(const std::string& key, bool value) {
    m_fields.emplace_back(key, value ? "true" : "false");
}

void DumpFields::add(const std::string& key, const std::string& value) {
    m_fields.emplace_back(key, jsonQuote(value));
}

void DumpFields::add(const std::string& key, const Color3B& color) {
    // Seven visible characters and the terminator fill this exactly.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", color.r, color.g, color.b);
    add(key, std::string(buf));
}

namespace {
void dumpNode(const Node* node, std::string& out) {
    DumpFields fields;
    node->describe(fields);
    out += "{\"type\":";
    out += jsonQuote(node->getTypeName());
    for (const auto& [key, value] : fields.fields()) {
        out += ",";
        out += jsonQuote(key);
        out += ":";
        out += value;
    }
    out += ",\"children\":[";
    bool first = true;
    for (const Node* child : node->getChildren()) {
        if (!first)
            out += ",";
        first = false;
        dumpNode(child, out);
    }
    out += "]}";
}
} // namespace

std::string dumpSceneJson(const Node* root) {
    if (!root)
        return "null";
    std::string out;
    dumpNode(root, out);
    return out;
}

} // namespace se
