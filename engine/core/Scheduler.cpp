/*
 * Runs two lists, per-frame callbacks and keyed timers, both matched by target pointer. update()
 * first runs the functions posted to the main-thread queue, then the callbacks, then the timers.
 * Removal only marks an entry; compact() erases the marked ones, at once when no pass is running
 * and otherwise at the end of the pass, so indices stay valid while callbacks change the lists.
 * Targets are compared by address and not dereferenced, so an entry stays until it is unscheduled
 * or, for a timer, has used up its repeats.
 */
#include "core/Scheduler.h"

#include "base/Engine.h"
#include "core/MainThreadQueue.h"

#include <algorithm>

namespace se {

void Scheduler::scheduleUpdate(void* target, Callback update, bool paused) {
    for (auto& e : m_updates) {
        if (e.target == target && !e.removed) {
            // A second call for the same target swaps the callback in place; the entry keeps its
            // position and its paused state, and the `paused` argument goes unused.
            e.fn = std::move(update);
            return;
        }
    }
    m_updates.push_back({target, std::move(update), paused, false});
}

void Scheduler::unscheduleUpdate(void* target) {
    for (auto& e : m_updates)
        if (e.target == target)
            e.removed = true;
    if (!m_updating)
        compact();
}

bool Scheduler::isUpdateScheduled(void* target) const {
    return std::any_of(m_updates.begin(), m_updates.end(),
                       [&](const UpdateEntry& e) { return e.target == target && !e.removed; });
}

void Scheduler::schedule(Callback cb, void* target, float interval, unsigned repeat, float delay, bool paused,
                         const std::string& key) {
    for (auto& t : m_timers) {
        if (t.target == target && t.key == key && !t.removed) {
            t.interval = interval; // rescheduling an existing key only changes its interval
            return;
        }
    }
    m_timers.push_back(
        {target, key, std::move(cb), interval, delay, 0.f, repeat, 0u, paused, false, delay > 0.f});
}

void Scheduler::scheduleOnce(Callback cb, void* target, float delay, const std::string& key) {
    schedule(std::move(cb), target, 0.f, 0, delay, false, key);
}

void Scheduler::unschedule(const std::string& key, void* target) {
    for (auto& t : m_timers)
        if (t.target == target && t.key == key)
            t.removed = true;
    if (!m_updating)
        compact();
}

bool Scheduler::isScheduled(const std::string& key, void* target) const {
    return std::any_of(m_timers.begin(), m_timers.end(),
                       [&](const Timer& t) { return t.target == target && t.key == key && !t.removed; });
}

void Scheduler::unscheduleAllForTarget(void* target) {
    for (auto& e : m_updates)
        if (e.target == target)
            e.removed = true;
    for (auto& t : m_timers)
        if (t.target == target)
            t.removed = true;
    if (!m_updating)
        compact();
}

void Scheduler::pauseTarget(void* target) {
    for (auto& e : m_updates)
        if (e.target == target)
            e.paused = true;
    for (auto& t : m_timers)
        if (t.target == target)
            t.paused = true;
}

void Scheduler::resumeTarget(void* target) {
    for (auto& e : m_updates)
        if (e.target == target)
            e.paused = false;
    for (auto& t : m_timers)
        if (t.target == target)
            t.paused = false;
}

void Scheduler::performFunctionInMainThread(std::function<void()> fn) {
    Engine::current().mainQueue().post(std::move(fn));
}

void Scheduler::update(float dt) {
    // m_updating is still false here, so a removal made by these functions compacts at once, and
    // what they schedule joins this frame.
    Engine::current().mainQueue().runPending();

    m_updating = true;
    // Index loops: callbacks may schedule more work, which waits for the next frame.
    const size_t updateCount = m_updates.size();
    for (size_t i = 0; i < updateCount; ++i) {
        if (!m_updates[i].removed && !m_updates[i].paused) {
            Callback fn = m_updates[i].fn; // the entry may move while fn runs
            fn(dt);
        }
    }
    // Counted after the update callbacks, so a timer added by one of them already receives this
    // frame's dt.
    const size_t timerCount = m_timers.size();
    for (size_t i = 0; i < timerCount; ++i) {
        if (m_timers[i].removed || m_timers[i].paused)
            continue;
        m_timers[i].elapsed += dt;
        // A long frame catches up: interval 0.5 with elapsed 1.25 fires twice, passing 0.5 each
        // time, and leaves 0.25 for the next frame.
        while (!m_timers[i].removed) {
            Timer& t = m_timers[i];
            const float due = t.useDelay ? t.delay : t.interval;
            if (t.elapsed < due)
                break;
            t.elapsed -= due;
            t.useDelay = false;
            // timesFired does not yet include this firing: repeat 2 gives false, false, true, so
            // three firings, and repeat 0 gives one.
            const bool last = t.repeat != REPEAT_FOREVER && t.timesFired >= t.repeat;
            ++t.timesFired;
            Callback fn = t.fn;
            // Marked before the call, so the callback can schedule the same key afresh.
            if (last)
                t.removed = true;
            fn(due > 0 ? due : dt);
            // With interval 0, due stays 0 and elapsed never falls below it; without this break
            // the loop would not end.
            if (m_timers[i].interval <= 0.f)
                break; // every-frame timers fire once per frame
        }
    }
    m_updating = false;
    compact();
}

void Scheduler::compact() {
    m_updates.erase(
        std::remove_if(m_updates.begin(), m_updates.end(), [](const UpdateEntry& e) { return e.removed; }),
        m_updates.end());
    m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(), [](const Timer& t) { return t.removed; }),
                   m_timers.end());
}

} // namespace se
