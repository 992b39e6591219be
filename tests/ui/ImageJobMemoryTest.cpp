// Memory that runs out while a downloaded picture is decoded or saved. This binary replaces the
// global operator new so that a test can make the n-th allocation of the threads it marks throw
// std::bad_alloc, as an allocation does when memory runs out.

#include "ImageWidgetFixture.h"

#include "base/Engine.h"
#include "core/WorkerPool.h"
#include "image/Image.h"
#include "ui/QKImageDownload.h"
#include "ui/QKSpriteImageDown.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <new>
#include <vector>

namespace {

thread_local bool t_counted = false; // allocations of this thread may be made to fail
std::atomic<long> g_allowed{-1};     // counted allocations that still succeed; -1: all do
std::atomic<bool> g_threw{false};

void* allocate(std::size_t size) {
    if (t_counted && g_allowed.load() >= 0 && g_allowed.fetch_sub(1) == 0) {
        g_allowed = -1;
        g_threw = true;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* allocateOrNull(std::size_t size) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

namespace fs = std::filesystem;
using sorvane::test::pngBytes;
using sorvane::test::showsFailed;
using sorvane::test::stepUntilRepliesDelivered;

// Marks every thread of the shared pool as counted: one job on each, all running at once.
void countPoolThreads() {
    se::WorkerPool& pool = se::Engine::current().workers();
    std::mutex mutex;
    std::condition_variable changed;
    size_t marked = 0;
    for (size_t i = 0; i < pool.threadCount(); ++i)
        pool.post([&] {
            t_counted = true;
            std::unique_lock<std::mutex> lock(mutex);
            ++marked;
            changed.notify_all();
            changed.wait(lock, [&] { return marked == pool.threadCount(); });
        });
    pool.waitIdle();
}

bool hasPartialFile(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (se::Image::isPartialFileName(entry.path().filename().string()))
            return true;
    return false;
}

class ImageJobMemoryTest : public sorvane::test::ImageWidgetTest {
protected:
    void TearDown() override {
        g_allowed = -1;
        t_counted = false;
        ImageWidgetTest::TearDown();
    }
};

// The decode on the worker throws: the widget shows its failed state (the process lives on), and
// its refresh button then shows the picture.
TEST_F(ImageJobMemoryTest, ThrowOnTheWorkerGivesTheFailedState) {
    countPoolThreads();
    server.serve("pic.png", pngBytes(64, 48));
    g_threw = false;
    g_allowed = 0; // the job's first allocation
    QKSpriteImageDown* icon = QKSpriteImageDown::create(server.url("pic.png").c_str(), 64, 48);
    scene->addChild(icon);
    ASSERT_TRUE(stepUntilRepliesDelivered());
    EXPECT_TRUE(g_threw);
    EXPECT_TRUE(showsFailed(icon));
    EXPECT_EQ(icon->getTexture(), nullptr);

    g_allowed = -1;
    tapRefresh(icon, icon->getRefreshMenu());
    ASSERT_TRUE(stepUntilRepliesDelivered());
    ASSERT_NE(icon->getTexture(), nullptr);
    EXPECT_FALSE(icon->getRefreshMenu()->isVisible());
    EXPECT_EQ(filesWritten(), std::set<std::string>{"pic.png"});
}

// Every allocation of the decode and the save, one after the other, made to throw: nothing leaves,
// no picture is handed back, and no half-written file stays (the target is absent or whole).
TEST_F(ImageJobMemoryTest, DecodeAndSaveNeverThrowAndLeaveNoHalfFile) {
    const std::string png = pngBytes(64, 48);
    const std::vector<char> body(png.begin(), png.end());
    const fs::path path = writable / "pic.png";
    const std::string target = path.string();
    t_counted = true;
    long n = 0;
    for (;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n + 1) + " throws");
        g_threw = false;
        g_allowed = n;
        const se::RefPtr<se::Image> image = QKImageDownload::decodeAndSave(body, target);
        g_allowed = -1;
        if (!g_threw) {
            ASSERT_NE(image.get(), nullptr);
            EXPECT_EQ(image->getWidth(), 64);
            break;
        }
        EXPECT_EQ(image.get(), nullptr);
        EXPECT_FALSE(hasPartialFile(writable));
        if (fs::exists(path)) {
            se::Image written;
            EXPECT_TRUE(written.initWithImageFile(path.string()));
        }
        fs::remove(path);
        ASSERT_LT(n, 10000);
    }
    t_counted = false;
    EXPECT_GT(n, 3) << "the decode and the save allocate, and each allocation was made to fail";
    se::Image written;
    EXPECT_TRUE(written.initWithImageFile(path.string()));
}

} // namespace
