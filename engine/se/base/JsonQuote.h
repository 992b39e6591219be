#pragma once

#include <string>

namespace se {

// `text` as a JSON string, quotes included; UTF-8 passes through, control characters are escaped.
std::string jsonQuote(const std::string& text);

} // namespace se
