// sorvane: starts a Java VM with the desktop host, which loads the native core and runs the
// app on this process's GL thread until it ends.
#include "ConfigCheck.h"
#include "GlThreads.h"
#include "JvmOptions.h"
#include "LauncherOptions.h"
#include "se/platform/jni/JavaVMStarter.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

long long monotonicNanos() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts); // the clock of Java's System.nanoTime
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

std::string executableDir() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    std::string path(buf, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}

bool exists(const std::string& path) {
    return access(path.c_str(), R_OK) == 0;
}

// The build's file, or one beside the executable (an installed layout).
std::string locate(const char* built, const char* name) {
    if (exists(built))
        return built;
    return executableDir() + "/" + name;
}

std::string absolute(const std::string& path) {
    if (path.empty() || path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

std::string slashName(std::string name) {
    for (char& c : name)
        if (c == '.')
            c = '/';
    return name;
}

struct Run {
    LauncherOptions options;
    long long mainNanos = 0;
    int exitCode = 1;
};

// The host's own verdict on the run ("sorvane.exitCode": 2 refused input, 3 a tour step failed), or 0.
int hostExitCode(JNIEnv* env) {
    jclass system = env->FindClass("java/lang/System");
    jmethodID getProperty =
        system ? env->GetStaticMethodID(system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;")
               : nullptr;
    int code = 0;
    if (getProperty) {
        jstring key = env->NewStringUTF("sorvane.exitCode");
        auto value = static_cast<jstring>(env->CallStaticObjectMethod(system, getProperty, key));
        if (value && !env->ExceptionCheck()) {
            const char* text = env->GetStringUTFChars(value, nullptr);
            if (text) {
                code = std::atoi(text);
                env->ReleaseStringUTFChars(value, text);
            }
            env->DeleteLocalRef(value);
        }
        env->DeleteLocalRef(key);
    }
    env->ExceptionClear();
    if (system)
        env->DeleteLocalRef(system);
    return code;
}

long long firstFrameNanos(JNIEnv* env) {
    jclass glue = env->FindClass("org/sorvane/engine/EngineGlue");
    if (!glue) {
        env->ExceptionClear();
        return 0;
    }
    jmethodID method = env->GetStaticMethodID(glue, "firstFrameNanos", "()J");
    const long long value = method ? env->CallStaticLongMethod(glue, method) : 0;
    env->ExceptionClear();
    env->DeleteLocalRef(glue);
    return value;
}

void* runVM(void* arg) {
    Run& run = *static_cast<Run*>(arg);
    const LauncherOptions& o = run.options;
    const std::string jar = locate(SORVANE_DEFAULT_HOST_JAR, "sorvane-host.jar");
    const std::string library =
        o.library.empty() ? locate(SORVANE_DEFAULT_LIBRARY, "libsorvane.so") : absolute(o.library);
    const std::string classPath = o.classPath.empty() ? jar : o.classPath + ":" + jar;

    std::vector<std::string> vmOptions = {
        "-Djava.class.path=" + classPath,
        "-Dsorvane.library=" + library,
        "-Dsorvane.headless=" + std::string(o.headless ? "true" : "false"),
        "-Dsorvane.width=" + std::to_string(o.width),
        "-Dsorvane.height=" + std::to_string(o.height),
        "-Dsorvane.maxSeconds=" + std::to_string(o.maxSeconds),
        "-Dsorvane.maxFrames=" + std::to_string(o.maxFrames),
        "-Dsorvane.uncapped=" + std::string(o.uncapped ? "true" : "false"),
        // --timing marks the first frame once the GL has finished it.
        "-Dsorvane.timing=" + std::string(o.timing ? "true" : "false"),
        "-Dsorvane.hostClass=" + slashName(o.hostClass),
    };
    for (std::string& option : jvmOptions(std::getenv("SORVANE_JVM_OPTIONS")))
        vmOptions.push_back(std::move(option));
    if (o.headless)
        vmOptions.emplace_back("-Djava.awt.headless=true");
    if (!o.config.empty())
        vmOptions.push_back("-Dsorvane.config=" + absolute(o.config));
    if (!o.callLog.empty())
        vmOptions.push_back("-Dsorvane.callLog=" + absolute(o.callLog));
    if (!o.screenshot.empty())
        vmOptions.push_back("-Dsorvane.screenshot=" + absolute(o.screenshot));
    if (!o.tour.empty())
        vmOptions.push_back("-Dsorvane.tour=" + absolute(o.tour));
    if (!o.out.empty())
        vmOptions.push_back("-Dsorvane.out=" + absolute(o.out));
    if (!o.record.empty())
        vmOptions.push_back("-Dsorvane.record=" + absolute(o.record));
    if (!o.replay.empty())
        vmOptions.push_back("-Dsorvane.replay=" + absolute(o.replay));

    const long long vmStart = monotonicNanos();
    se::JavaVMStart vm = se::startJavaVM(vmOptions);
    if (!vm.vm) {
        std::fprintf(stderr, "sorvane: %s\n", vm.error.c_str());
        return nullptr;
    }
    const long long vmReady = monotonicNanos();
    JNIEnv* env = vm.env;

    jclass host = env->FindClass(slashName(o.hostClass).c_str());
    jmethodID main = host ? env->GetStaticMethodID(host, "main", "([Ljava/lang/String;)V") : nullptr;
    if (!main) {
        env->ExceptionDescribe();
        std::fprintf(stderr, "sorvane: no %s.main(String[]) on %s\n", o.hostClass.c_str(), classPath.c_str());
        vm.vm->DestroyJavaVM();
        return nullptr;
    }
    jclass stringClass = env->FindClass("java/lang/String");
    jobjectArray args = env->NewObjectArray(0, stringClass, nullptr);
    env->CallStaticVoidMethod(host, main, args);
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        run.exitCode = 1;
    } else {
        run.exitCode = hostExitCode(env);
    }
    if (o.timing) {
        const long long first = firstFrameNanos(env);
        auto ms = [](long long a, long long b) { return (b - a) / 1e6; };
        std::printf("timing main_ns=%lld vm_ready_ns=%lld first_frame_ns=%lld vm_start_ms=%.2f "
                    "main_to_first_frame_ms=%.2f\n",
                    run.mainNanos, vmReady, first, ms(vmStart, vmReady),
                    first ? ms(run.mainNanos, first) : -1.0);
        std::fflush(stdout);
    }
    env->DeleteLocalRef(args);
    env->DeleteLocalRef(stringClass);
    env->DeleteLocalRef(host);
    vm.vm->DestroyJavaVM(); // waits for the host's non-daemon threads
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    // Pictures are decoded into buffers of a few MB on worker threads and freed once GL has them.
    // glibc's sliding threshold would soon serve such buffers from the threads' heaps, where the
    // freed space stays resident; a fixed one maps and unmaps each (15 MB less over the rounds of
    // bench_memory). glibc's own MALLOC_MMAP_THRESHOLD_ still decides when a user sets it.
    if (!std::getenv("MALLOC_MMAP_THRESHOLD_"))
        mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // Before anything loads the GL driver, which reads it once.
    cpu_set_t cores;
    const int available = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
    if (const std::optional<std::string> threads = llvmpipeThreads(std::getenv("LP_NUM_THREADS"), available))
        setenv("LP_NUM_THREADS", threads->c_str(), 0);
    Run run;
    run.mainNanos = monotonicNanos();
    const bool hasDisplay = (std::getenv("DISPLAY") && *std::getenv("DISPLAY")) ||
                            (std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY"));
    ParsedOptions parsed = parseLauncherOptions(std::vector<std::string>(argv + 1, argv + argc), hasDisplay);
    if (parsed.help) {
        std::fputs(launcherUsage(), stdout);
        return 0;
    }
    if (!parsed.options) {
        std::fprintf(stderr, "sorvane: %s\n%s", parsed.error.c_str(), launcherUsage());
        return 2;
    }
    run.options = *parsed.options;
    if (!run.options.checkConfig.empty()) {
        const ConfigCheck check = checkConfigFile(run.options.checkConfig);
        for (const std::string& problem : check.problems)
            std::fprintf(stderr, "sorvane: %s\n", problem.c_str());
        if (!check.ok())
            return 2;
        std::printf("host %s\nport %d\npath %s\nmemberId %s\n", check.host.c_str(), check.port,
                    check.path.c_str(), check.memberId.c_str());
        return 0;
    }
    // The native core reads its part of the same config through this variable; a mistake in
    // it is refused here, before the VM starts.
    if (!run.options.config.empty()) {
        const ConfigCheck check = checkConfigFile(run.options.config);
        for (const std::string& problem : check.problems)
            std::fprintf(stderr, "sorvane: %s\n", problem.c_str());
        if (!check.ok())
            return 2;
        setenv("SORVANE_CONFIG", absolute(run.options.config).c_str(), 1);
    }

    // The VM and the app's GL thread get a thread of their own with a roomy stack, as Java's
    // own launcher does: HotSpot does not like running on the process's first thread.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 16 * 1024 * 1024);
    pthread_t thread;
    if (pthread_create(&thread, &attr, runVM, &run) != 0) {
        std::fprintf(stderr, "sorvane: cannot start the VM thread\n");
        return 1;
    }
    pthread_attr_destroy(&attr);
    pthread_join(thread, nullptr);
    return run.exitCode;
}
