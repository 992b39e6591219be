/*
 * Finds a JVM shared library on disk, loads it with dlopen and creates a VM in the current
 * process, so the program needs no link-time dependency on libjvm. Candidate Java homes are tried
 * in a fixed order and the first that holds the library wins. Each step that fails returns early
 * with a message in the result and a null vm.
 */
#include "se/platform/jni/JavaVMStarter.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>

namespace se {

namespace {

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::string findLibJvm() {
    std::vector<std::string> homes;
    // An empty JAVA_HOME counts as unset; otherwise the path tried would be
    // "/lib/server/libjvm.so" at the file system root.
    if (const char* home = std::getenv("JAVA_HOME"); home && *home)
        homes.emplace_back(home);
#ifdef SE_JAVA_HOME
    homes.emplace_back(SE_JAVA_HOME);
#endif
    homes.emplace_back("/usr/lib/jvm/java-17-openjdk-amd64");
    for (const std::string& home : homes) {
        std::string lib = home + "/lib/server/libjvm.so";
        if (fileExists(lib))
            return lib;
    }
    return {};
}

JavaVMStart startJavaVM(const std::vector<std::string>& options) {
    JavaVMStart result;
    const std::string lib = findLibJvm();
    if (lib.empty()) {
        result.error = "no libjvm.so (set JAVA_HOME to an OpenJDK 17)";
        return result;
    }
    void* handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_GLOBAL); // kept open for the process
    if (!handle) {
        const char* why = dlerror();
        result.error = "cannot open " + lib + ": " + (why ? why : "?");
        return result;
    }
    using CreateFn = jint (*)(JavaVM**, void**, void*);
    auto create = reinterpret_cast<CreateFn>(dlsym(handle, "JNI_CreateJavaVM"));
    if (!create) {
        result.error = "no JNI_CreateJavaVM in " + lib;
        return result;
    }

    std::vector<JavaVMOption> vmOptions(options.size());
    // The VM options only borrow these strings, so the caller's vector must stay unchanged until
    // the create call returns.
    for (size_t i = 0; i < options.size(); ++i)
        vmOptions[i].optionString = const_cast<char*>(options[i].c_str());
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(vmOptions.size());
    args.options = vmOptions.data();
    // An option the VM doesn't know makes creation fail instead of being dropped silently.
    args.ignoreUnrecognized = JNI_FALSE;

    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    const jint rc = create(&vm, reinterpret_cast<void**>(&env), &args);
    if (rc != JNI_OK || !vm) {
        result.error = "JNI_CreateJavaVM failed (" + std::to_string(rc) + ")";
        return result;
    }
    result.vm = vm;
    result.env = env;
    return result;
}

} // namespace se
