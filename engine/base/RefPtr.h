#pragma once

#include "base/Ref.h"

#include <memory>
#include <utility>

namespace se {

// Owning smart pointer that retains on copy and releases on destruction. Made from a raw
// pointer it takes a reference of its own; adopt() takes over the one a new object starts with.
template <typename T> class RefPtr {
public:
    RefPtr() = default;
    // For `new T`: the object's first reference becomes this pointer's.
    [[nodiscard]] static RefPtr adopt(T* p) {
        RefPtr r;
        r.m_p = p;
        return r;
    }
    RefPtr(T* p) : m_p(p) {
        if (m_p)
            m_p->retain();
    }
    RefPtr(const RefPtr& o) : RefPtr(o.m_p) {}
    RefPtr(RefPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    ~RefPtr() { reset(); }
    RefPtr& operator=(RefPtr o) noexcept {
        std::swap(m_p, o.m_p);
        return *this;
    }
    void reset() {
        if (m_p)
            std::exchange(m_p, nullptr)->release();
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

// A new T held by the returned pointer alone: no release() to write by hand.
template <typename T, typename... Args> RefPtr<T> makeRef(Args&&... args) {
    return RefPtr<T>::adopt(new T(std::forward<Args>(args)...));
}

// Non-owning reference that reads as null once the object has been destroyed.
// Main thread only: the check and the use must not race with the destruction.
template <typename T> class WeakRef {
public:
    WeakRef() = default;
    WeakRef(T* p) {
        if (p) {
            m_p = p;
            m_control = p->weakControl();
        }
    }
    T* get() const { return (m_control && m_control->alive) ? m_p : nullptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    void reset() {
        m_p = nullptr;
        m_control.reset();
    }

private:
    T* m_p = nullptr;
    std::shared_ptr<WeakControl> m_control;
};

} // namespace se
