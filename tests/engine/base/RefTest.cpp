/*
 * Checks object lifetime under reference counting, with a type that counts its live instances. A
 * new autoreleased object has one reference, which the pool gives up on drain; containers and
 * strong pointers add their own, weak ones don't. The instance count is shared by the tests, so
 * each must end with it at zero.
 */
#include "se/base/AutoreleasePool.h"
#include "se/base/RefPtr.h"
#include "se/base/Vector.h"

#include <gtest/gtest.h>

namespace {

struct Counted : se::Ref {
    static int alive;
    Counted() { ++alive; }
    ~Counted() override { --alive; }
    bool init() { return true; }
};
int Counted::alive = 0;

TEST(RefTest, AutoreleasedObjectIsFreedWhenPoolDrainsUnlessRetained) {
    se::AutoreleasePool pool;
    Counted* loose = se::createAutoreleased<Counted>();
    Counted* kept = se::createAutoreleased<Counted>();
    se::Vector<Counted*> holder;
    holder.pushBack(kept);
    ASSERT_EQ(Counted::alive, 2);
    pool.drain();
    EXPECT_EQ(Counted::alive, 1);
    // The reference left is the holder's, so clearing the holder destroys the object.
    EXPECT_EQ(kept->getReferenceCount(), 1);
    holder.clear();
    EXPECT_EQ(Counted::alive, 0);
    (void)loose;
}

TEST(RefTest, WeakRefReadsNullAfterDestruction) {
    se::AutoreleasePool pool;
    se::WeakRef<Counted> weak;
    {
        // The strong pointer's own reference carries the object through the drain.
        se::RefPtr<Counted> strong(se::createAutoreleased<Counted>());
        weak = strong.get();
        pool.drain();
        EXPECT_EQ(weak.get(), strong.get());
    }
    EXPECT_EQ(weak.get(), nullptr);
    EXPECT_EQ(Counted::alive, 0);
}

TEST(RefTest, VectorCopiesRetainAndDestructionReleases) {
    se::AutoreleasePool pool;
    Counted* a = se::createAutoreleased<Counted>();
    {
        se::Vector<Counted*> v1;
        v1.pushBack(a);
        se::Vector<Counted*> v2 = v1;
        // One reference each for the pool, v1 and v2.
        EXPECT_EQ(a->getReferenceCount(), 3);
        v1.eraseObject(a);
        EXPECT_EQ(a->getReferenceCount(), 2);
    }
    EXPECT_EQ(a->getReferenceCount(), 1);
    pool.drain();
    EXPECT_EQ(Counted::alive, 0);
}

} // namespace
