#pragma once

#include <cstddef>
#include <vector>

namespace se {

class Ref;

// Holds one reference per autorelease() call until drain(). The director drains
// the current pool at the end of every frame. Main thread only.
class AutoreleasePool {
public:
    AutoreleasePool();
    ~AutoreleasePool();
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    void add(Ref* obj);
    void drain();
    bool contains(const Ref* obj) const;
    size_t size() const { return m_objects.size(); }

    // The innermost pool; the current engine's own pool when no other is open.
    static AutoreleasePool& current();

private:
    std::vector<Ref*> m_objects;
};

} // namespace se
