#pragma once

#include <string>

namespace se {

// A shared library opened when something first needs it instead of linked: a start then reads
// neither it nor what it links. The window's, the sound's and the network's libraries pull in
// tens of megabytes that a headless start, or a first frame, never uses.
//
// A user keeps a table of the functions it calls, bound once by bindLibrary() below
// (se/net/CurlLibrary.cpp).
class RuntimeLibrary {
public:
    // Opens `soname` for the rest of the process (never closed: its functions stay in tables).
    explicit RuntimeLibrary(const char* soname);

    // Sets `slot` to the library's `symbol`; a missing one leaves it null and says so in error().
    template <class Function> void bind(Function& slot, const char* symbol) {
        slot = reinterpret_cast<Function>(find(symbol));
    }

    // True while the library opened and every symbol asked for was found.
    bool ok() const { return m_error.empty(); }
    // What went wrong first, e.g. "libcurl.so.4: cannot open shared object file: ...".
    const std::string& error() const { return m_error; }

private:
    void* find(const char* symbol);

    std::string m_soname;
    void* m_handle = nullptr;
    std::string m_error;
};

// A table of functions bound from a library, or why it could not be.
template <class Functions> struct BoundLibrary {
    Functions functions;
    std::string error; // empty when every function was found

    // The table, or nullptr with the reason in `why` (when given).
    const Functions* get(std::string* why) const {
        if (error.empty())
            return &functions;
        if (why)
            *why = error;
        return nullptr;
    }
};

// Opens `soname` and fills a table with bindAll(library, functions), which binds each entry.
template <class Functions, class BindAll>
BoundLibrary<Functions> bindLibrary(const char* soname, BindAll bindAll) {
    BoundLibrary<Functions> bound;
    RuntimeLibrary library(soname);
    bindAll(library, bound.functions);
    bound.error = library.error();
    return bound;
}

} // namespace se
