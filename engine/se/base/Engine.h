#pragma once

#include "se/base/AutoreleasePool.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <thread>

namespace se {

class ActionManager;
class Application;
class AudioPlayer;
class Director;
class EventDispatcher;
class FileUtils;
class FontCache;
class GLRenderer;
class GlyphAtlas;
class HttpClient;
class MainThreadQueue;
class NodeListeners;
class SceneContext;
class Scheduler;
class TextureCache;
class UserDefaults;
class WorkerPool;

// The engine's one context: it owns every process-wide service, made on first use, and tears
// them down in one order when it goes. A host (the JNI glue), a tool or a test makes one; it is
// the current engine from its construction to its destruction (an engine made while another is
// current stands in for it until it goes). The thread that makes it is its main thread.
// Each service's accessor is defined in the service's own module, so this header names them
// without depending on any of them.
class Engine {
public:
    // The teardown order, first to last. Scenes go first, while everything their destructors
    // reach still exists; the threads that post to the main thread are joined before its queue
    // goes; the caches the scenes drew from go after the scenes.
    enum class Slot : size_t {
        Director,     // the running scene, then every node it held
        Http,         // cancels transfers and joins its thread; no reply arrives after it
        Audio,        // closes the output device
        UserDefaults, // flushes and closes the store
        Workers,      // runs what was posted, then joins its threads
        MainQueue,    // drops what is still queued
        Events,       // input listeners
        SceneContext, // timers, actions, the view
        Glyphs,       // atlas pages (textures)
        Fonts,        // faces and the FreeType library the atlas' strokers came from
        Textures,     // the texture cache
        Files,        // search and writable paths
        Count
    };

    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The innermost engine. When none has been made, one is made for the rest of the process
    // (a tool or benchmark that never makes its own); its main thread is the caller's.
    static Engine& current();
    // nullptr when no engine exists; never makes one (threads posting to the main thread).
    static Engine* currentIfAny();

    // Code above the engine whose process-wide state belongs to a run (the app's singletons
    // and data stores) registers its reset once; every engine runs the resets when it goes,
    // after its scenes and before the services that state still uses, so that the next engine
    // starts from nothing. Registered before main (a static initialiser) or on the main thread.
    static void registerRunStateReset(void (*reset)());

    // Services, made on first use. Defined in their own modules.
    MainThreadQueue& mainQueue();
    WorkerPool& workers();
    FileUtils& files();
    TextureCache& textures();
    FontCache& fonts();
    GlyphAtlas& glyphs();
    SceneContext& scene();
    EventDispatcher& events();
    Director& director();
    HttpClient& http();
    UserDefaults& userDefaults();
    AudioPlayer& audio();
    // The frame's release pool: the outermost one of this engine.
    AutoreleasePool& releasePool() { return m_pool; }

    // Tears one service down now (the next use makes a fresh one): a test reopening the user
    // defaults, a director reset. The release pool drains after it.
    void drop(Slot slot);
    bool has(Slot slot) const { return m_services[static_cast<size_t>(slot)].object.load() != nullptr; }

    // Not owned: the app's application object and the GL renderer in use register themselves.
    void setApplication(Application* app) { m_application = app; }
    Application* application() const { return m_application; }
    void setRenderer(GLRenderer* renderer) { m_renderer = renderer; }
    GLRenderer* renderer() const { return m_renderer; }
    // The input layer's listeners on nodes, while the event dispatcher exists.
    void setNodeListeners(NodeListeners* listeners) { m_nodeListeners = listeners; }
    NodeListeners* nodeListeners() const { return m_nodeListeners; }

    // The thread that drives the engine; a host's GL thread takes it over when it starts.
    bool isMainThread() const { return std::this_thread::get_id() == m_mainThread.load(); }
    void bindToCurrentThread() { m_mainThread.store(std::this_thread::get_id()); }
    // Aborts with a line naming `where` when the caller is not the current engine's main thread.
    static void assertMainThread(const char* where);

    // For the services' accessors: the service in `slot`, made by make() on first use.
    template <typename T, typename Make> T& service(Slot slot, Make make);

private:
    struct Service {
        std::atomic<void*> object{nullptr};
        void (*destroy)(Engine&, void*) = nullptr;
    };
    void destroy(Slot slot);

    Service m_services[static_cast<size_t>(Slot::Count)];
    // Taken to make a service; recursive, since making one can make another (the atlas, fonts).
    std::recursive_mutex m_makeMutex;
    AutoreleasePool m_pool;
    Application* m_application = nullptr;
    GLRenderer* m_renderer = nullptr;
    NodeListeners* m_nodeListeners = nullptr;
    std::atomic<std::thread::id> m_mainThread;
    Engine* m_previous = nullptr;
};

// A service that needs more than `delete` to go (the director takes its scenes down first)
// specialises this in its own module.
template <typename T> struct EngineTeardown {
    static void destroy(Engine&, void* object) { delete static_cast<T*>(object); }
};

template <typename T, typename Make> T& Engine::service(Slot slot, Make make) {
    Service& s = m_services[static_cast<size_t>(slot)];
    if (void* object = s.object.load(std::memory_order_acquire))
        return *static_cast<T*>(object);
    std::lock_guard<std::recursive_mutex> lock(m_makeMutex);
    if (!s.object.load(std::memory_order_relaxed)) {
        T* made = make();
        s.destroy = &EngineTeardown<T>::destroy;
        s.object.store(made, std::memory_order_release);
    }
    return *static_cast<T*>(s.object.load(std::memory_order_relaxed));
}

// Main-thread-only entry points check their caller where the build asks for it (the test trees).
#if SE_THREAD_CHECKS
#define SE_ASSERT_MAIN_THREAD() ::se::Engine::assertMainThread(__func__)
#else
#define SE_ASSERT_MAIN_THREAD() ((void)0)
#endif

} // namespace se
