/*
 * Opens libcurl at run time and binds its functions by name, once per process; success or failure
 * is kept for later calls.
 */
#include "se/net/CurlLibrary.h"

#include "se/base/RuntimeLibrary.h"

namespace se {

const CurlLibrary* curlLibrary(std::string* error) {
    static const auto loaded = [] {
        auto bound = bindLibrary<CurlLibrary>("libcurl.so.4", [](RuntimeLibrary& library, CurlLibrary& f) {
#define SE_CURL_BIND(name) library.bind(f.name, "curl_" #name);
            SE_CURL_FUNCTIONS(SE_CURL_BIND)
#undef SE_CURL_BIND
        });
        // Global initialisation goes through the bound pointers, so it is tried only when binding
        // reported no error.
        if (bound.error.empty())
            if (const CURLcode init = bound.functions.global_init(CURL_GLOBAL_DEFAULT); init != CURLE_OK)
                bound.error = std::string("curl_global_init: ") + bound.functions.easy_strerror(init);
        return bound;
    }();
    return loaded.get(error);
}

} // namespace se
