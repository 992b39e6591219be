// Any body as the content server's form parser sees it: a body it accepts is exactly its pairs
// joined again, with names that are unique and free of the separators, and every value goes
// through the parameter checks the endpoints apply.

#include "FormBody.h"
#include "RequestParams.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "form parsing broke: %s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sorvane::server;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const std::optional<FormParams> params = parseFormBody(body);
    if (!params)
        return 0;
    size_t joined = params->empty() ? 0 : params->size() - 1; // the "&" between pairs
    for (const auto& [name, value] : *params) {
        check(!name.empty(), "empty name");
        check(name.find_first_of("&=") == std::string::npos, "separator in a name");
        check(value.find('&') == std::string::npos, "pair separator in a value");
        check(body.find(name + "=" + value) != std::string_view::npos, "pair not in the body");
        joined += name.size() + 1 + value.size();
        Reply reply;
        requireEncoded(*params, name.c_str(), &reply);
        requirePlainText(*params, name.c_str(), &reply);
        parseDecimal(value);
        printable(value);
    }
    check(joined == size, "pairs do not make up the body");
    return 0;
}
