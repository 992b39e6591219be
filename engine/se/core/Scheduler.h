#pragma once

#include <functional>
#include <string>
#include <vector>

namespace se {

// Per-frame updates and timers of the director, plus the entry to the main-thread queue.
// Targets are opaque pointers (normally nodes); everything but performFunctionInMainThread
// is main-thread only.
class Scheduler {
public:
    using Callback = std::function<void(float)>;
    static constexpr unsigned REPEAT_FOREVER = ~0u;

    Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    void scheduleUpdate(void* target, Callback update, bool paused = false);
    void unscheduleUpdate(void* target);
    bool isUpdateScheduled(void* target) const;

    // Calls cb every interval seconds (0 = every frame) after an initial delay, repeat+1 times in all.
    void schedule(Callback cb, void* target, float interval, unsigned repeat, float delay, bool paused,
                  const std::string& key);
    void scheduleOnce(Callback cb, void* target, float delay, const std::string& key);
    void unschedule(const std::string& key, void* target);
    bool isScheduled(const std::string& key, void* target) const;

    void unscheduleAllForTarget(void* target);
    void pauseTarget(void* target);
    void resumeTarget(void* target);

    // Thread-safe: fn runs on the main thread at the start of the next frame.
    static void performFunctionInMainThread(std::function<void()> fn);

    // One frame: the main-thread queue first, then updates, then timers.
    void update(float dt);

private:
    struct UpdateEntry {
        void* target;
        Callback fn;
        bool paused;
        bool removed;
    };
    struct Timer {
        void* target;
        std::string key;
        Callback fn;
        float interval, delay, elapsed;
        unsigned repeat, timesFired;
        bool paused, removed, useDelay;
    };
    std::vector<UpdateEntry> m_updates;
    std::vector<Timer> m_timers;
    bool m_updating = false;
    void compact();
};

} // namespace se
