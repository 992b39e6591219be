#pragma once

#include <curl/curl.h>

#include <string>

namespace se {

// The libcurl functions the HTTP client calls (curl_NAME as NAME).
// clang-format off
#define SE_CURL_FUNCTIONS(X) \
    X(global_init) X(easy_init) X(easy_cleanup) X(easy_setopt) X(easy_getinfo) X(easy_strerror) \
    X(slist_append) X(slist_free_all) X(multi_init) X(multi_cleanup) X(multi_add_handle) \
    X(multi_remove_handle) X(multi_perform) X(multi_info_read) X(multi_poll) X(multi_wakeup) \
    X(multi_strerror)
// clang-format on

struct CurlLibrary {
// NOLINTNEXTLINE(bugprone-macro-parentheses): the argument names a member
#define SE_CURL_SLOT(name) decltype(&::curl_##name) name = nullptr;
    SE_CURL_FUNCTIONS(SE_CURL_SLOT)
#undef SE_CURL_SLOT
};

// libcurl, opened and globally initialised by the first call (from any thread; the HTTP client's
// worker makes it, so that no drawing thread waits for the library to be read). nullptr when it
// cannot be had, with the reason in `error`.
const CurlLibrary* curlLibrary(std::string* error = nullptr);

} // namespace se
