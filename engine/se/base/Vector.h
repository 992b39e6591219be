/*
 * Wraps std::vector so that each stored pointer accounts for one retain, taken on the way in and
 * given back on the way out. Copies take retains of their own, while moves hand over the existing
 * ones. Removal detaches the pointer before releasing it, because a release can run a destructor
 * that reaches back into the same container. Null cannot be stored, as insertion calls through the
 * pointer.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace se {

// Sequence of reference-counted objects that retains what it holds and releases
// it on removal, clear and destruction. T is a pointer to a Ref subclass.
template <typename T> class Vector {
public:
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    Vector() = default;
    Vector(const Vector& o) : m_data(o.m_data) { retainAll(); }
    // The retains travel with the pointers; clearing the source keeps its destructor from
    // releasing them again.
    Vector(Vector&& o) noexcept : m_data(std::move(o.m_data)) { o.m_data.clear(); }
    ~Vector() { clear(); }
    Vector& operator=(const Vector& o) {
        if (this != &o) {
            // The copy retains the new elements before tmp releases the old ones, so an object in
            // both lists never drops to zero in between.
            Vector tmp(o);
            std::swap(m_data, tmp.m_data);
        }
        return *this;
    }
    Vector& operator=(Vector&& o) noexcept {
        if (this != &o) {
            clear();
            m_data = std::move(o.m_data);
            o.m_data.clear();
        }
        return *this;
    }

    void pushBack(T obj) {
        obj->retain();
        m_data.push_back(obj);
    }
    void insert(size_t index, T obj) {
        obj->retain();
        m_data.insert(m_data.begin() + static_cast<std::ptrdiff_t>(index), obj);
    }
    // Removes the first match only, and an absent object is not released. An object stored twice
    // keeps its other entry and that entry's retain.
    void eraseObject(T obj) {
        auto it = std::find(m_data.begin(), m_data.end(), obj);
        if (it != m_data.end()) {
            m_data.erase(it);
            obj->release();
        }
    }
    void erase(size_t index) {
        T obj = m_data[index];
        m_data.erase(m_data.begin() + static_cast<std::ptrdiff_t>(index));
        obj->release();
    }
    void clear() {
        // The list is emptied first, so a destructor run by a release sees an empty container and
        // cannot disturb the loop.
        std::vector<T> old;
        old.swap(m_data);
        for (T obj : old)
            obj->release();
    }

    T at(size_t i) const { return m_data.at(i); }
    T operator[](size_t i) const { return m_data[i]; }
    T front() const { return m_data.front(); }
    T back() const { return m_data.back(); }
    size_t size() const { return m_data.size(); }
    bool empty() const { return m_data.empty(); }
    bool contains(T obj) const { return std::find(m_data.begin(), m_data.end(), obj) != m_data.end(); }
    // Position of the first match, or -1 when the object is not held.
    long getIndex(T obj) const {
        auto it = std::find(m_data.begin(), m_data.end(), obj);
        return it == m_data.end() ? -1 : static_cast<long>(it - m_data.begin());
    }

    const_iterator begin() const { return m_data.begin(); }
    const_iterator end() const { return m_data.end(); }
    // Reordering in place keeps every retain balanced.
    template <typename Cmp> void stableSort(Cmp cmp) { std::stable_sort(m_data.begin(), m_data.end(), cmp); }
    const std::vector<T>& data() const { return m_data; }

private:
    void retainAll() {
        for (T obj : m_data)
            obj->retain();
    }
    std::vector<T> m_data;
};

} // namespace se
