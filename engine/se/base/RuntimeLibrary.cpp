/*
 * Opens a library and looks up its functions, keeping the first failure as text.
 */
#include "se/base/RuntimeLibrary.h"

#include <dlfcn.h>

namespace se {

RuntimeLibrary::RuntimeLibrary(const char* soname) : m_soname(soname) {
    m_handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = dlerror();
        m_error = why ? why : m_soname + ": cannot be opened";
    }
}

void* RuntimeLibrary::find(const char* symbol) {
    if (!m_handle)
        return nullptr;
    void* address = dlsym(m_handle, symbol);
    // Later misses still return null but leave the first message in place.
    if (!address && m_error.empty())
        m_error = m_soname + ": no function " + symbol;
    return address;
}

} // namespace se
