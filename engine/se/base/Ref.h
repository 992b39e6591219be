#pragma once

#include <atomic>
#include <memory>

namespace se {

// Shared liveness flag behind WeakRef; outlives the object it watches.
struct WeakControl {
    bool alive = true;
};

// Intrusive reference count with deferred release. A new object starts with one
// reference owned by its creator; autorelease() hands that reference to the
// current frame's pool, which drops it when the frame ends.
class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void retain();
    void release();
    Ref* autorelease();
    int getReferenceCount() const { return m_refCount.load(std::memory_order_relaxed); }

    const std::shared_ptr<WeakControl>& weakControl();

protected:
    Ref() = default;

private:
    std::atomic<int> m_refCount{1};
    std::shared_ptr<WeakControl> m_weak;
};

// Allocates T, runs init(obj) and returns it autoreleased, or nullptr when init fails: for
// initialisers with a name of their own (initWithFile), which must not hide the base's init().
template <typename T, typename Init> T* createAutoreleasedBy(Init&& init) {
    T* obj = new (std::nothrow) T();
    if (obj && std::forward<Init>(init)(*obj)) {
        obj->autorelease();
        return obj;
    }
    delete obj;
    return nullptr;
}

// Allocates T, runs init(args...) and returns it autoreleased, or nullptr when init fails.
template <typename T, typename... Args> T* createAutoreleased(Args&&... args) {
    return createAutoreleasedBy<T>([&](T& obj) { return obj.init(std::forward<Args>(args)...); });
}

} // namespace se
