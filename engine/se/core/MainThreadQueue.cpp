#include "se/core/MainThreadQueue.h"

#include "se/base/Engine.h"

#include <algorithm>

namespace se {

namespace {
// The keyed work this thread runs (a worker job, an HTTP transfer's hand-off), with what it has
// posted and handed on so far. Plain pointers and counts: a thread_local with a destructor would
// cost every thread that posts (the VM's among them) a registration at its exit.
thread_local const std::string* t_key = nullptr;
thread_local uint32_t t_posts = 0;
thread_local uint32_t t_handOffs = 0;
} // namespace

MainThreadQueue& Engine::mainQueue() {
    return service<MainThreadQueue>(Slot::MainQueue, [] { return new MainThreadQueue(); });
}

MainThreadQueue::KeyScope::KeyScope(Key key)
    : m_key(std::move(key)), m_saved(t_key), m_savedPosts(t_posts), m_savedHandOffs(t_handOffs) {
    t_key = &m_key;
    t_posts = 0;
    t_handOffs = 0;
}

MainThreadQueue::KeyScope::~KeyScope() {
    t_key = m_saved;
    t_posts = m_savedPosts;
    t_handOffs = m_savedHandOffs;
}

MainThreadQueue::Key MainThreadQueue::newKey() {
    return std::to_string(m_nextKey.fetch_add(1));
}

MainThreadQueue::Key MainThreadQueue::keyForHandOff() {
    if (t_key && !t_key->empty())
        return *t_key + "/" + std::to_string(t_handOffs++);
    return Engine::current().isMainThread() ? newKey() : Key();
}

void MainThreadQueue::post(std::function<void()> fn) {
    Key key;
    if (t_key && !t_key->empty())
        key = *t_key + "." + std::to_string(t_posts++);
    else if (Engine::current().isMainThread())
        key = newKey();
    push({std::move(key), std::move(fn)});
}

void MainThreadQueue::post(std::function<void()> fn, Key key) {
    push({std::move(key), std::move(fn)});
}

// The signal goes out under the lock: once the main thread has taken what was posted (under the
// same lock), the poster no longer touches the queue, which may then go with its engine.
void MainThreadQueue::push(Pending p) {
    Lock lock(m_mutex);
    m_pending.push_back(std::move(p));
    m_hasPending.store(true);
    if (m_waiters > 0)
        m_changed.notify_all();
}

void MainThreadQueue::wake() {
    Lock lock(m_mutex);
    m_woken = true;
    if (m_waiters > 0)
        m_changed.notify_all();
}

// A waiter counts itself and tests its condition under the lock that every post and wake takes:
// a change made before it sleeps is seen, one made after finds it counted and signals it.
bool MainThreadQueue::wait(std::chrono::nanoseconds timeout, bool pendingEnds) {
    // A day stands for "as long as it takes" and keeps the deadline clear of overflow.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::min(timeout, std::chrono::nanoseconds(std::chrono::hours(24)));
    Lock lock(m_mutex);
    ++m_waiters;
    const bool ready = lock.waitUntil(m_changed, deadline, [this, pendingEnds]() SE_REQUIRES(m_mutex) {
        return m_woken || (pendingEnds && !m_held.load() && !m_pending.empty());
    });
    --m_waiters;
    m_woken = false;
    return ready;
}

bool MainThreadQueue::waitForPending(std::chrono::nanoseconds timeout) {
    return wait(timeout, true);
}

bool MainThreadQueue::waitForWake(std::chrono::nanoseconds timeout) {
    return wait(timeout, false);
}

void MainThreadQueue::runOne(Pending& p) {
    if (m_runObserver)
        m_runObserver(p.key);
    p.fn();
}

size_t MainThreadQueue::runPending() {
    if (m_held.load())
        return m_heldRunner ? m_heldRunner() : 0;
    if (!m_hasPending.load(std::memory_order_acquire))
        return 0;
    std::vector<Pending> batch;
    {
        Lock lock(m_mutex);
        batch.swap(m_pending);
        m_hasPending.store(false, std::memory_order_relaxed);
    }
    for (auto& p : batch)
        runOne(p);
    return batch.size();
}

bool MainThreadQueue::runKey(const Key& key, std::chrono::nanoseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::min(timeout, std::chrono::nanoseconds(std::chrono::hours(24)));
    Pending p;
    {
        Lock lock(m_mutex);
        const auto find = [&]() SE_REQUIRES(m_mutex) {
            return std::find_if(m_pending.begin(), m_pending.end(),
                                [&](const Pending& q) { return q.key == key; });
        };
        ++m_waiters;
        const bool came = lock.waitUntil(m_changed, deadline,
                                         [&]() SE_REQUIRES(m_mutex) { return find() != m_pending.end(); });
        --m_waiters;
        if (!came)
            return false;
        auto it = find();
        p = std::move(*it);
        m_pending.erase(it);
        m_hasPending.store(!m_pending.empty(), std::memory_order_relaxed);
    }
    runOne(p);
    return true;
}

void MainThreadQueue::setRunObserver(std::function<void(const Key&)> observer) {
    m_runObserver = std::move(observer);
}

void MainThreadQueue::setHeld(bool held, std::function<size_t()> heldRunner) {
    m_heldRunner = std::move(heldRunner);
    m_held.store(held);
    wake();
}

size_t MainThreadQueue::pendingCount() const {
    Lock lock(m_mutex);
    return m_pending.size();
}

void MainThreadQueue::clear() {
    std::vector<Pending> dropped;
    {
        Lock lock(m_mutex);
        dropped.swap(m_pending);
        m_hasPending.store(false, std::memory_order_relaxed);
    }
    // What the functions held goes outside the lock: its destructors may post.
}

} // namespace se
