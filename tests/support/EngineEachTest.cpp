// Linked into every test binary: each test runs in an engine of its own, made before its fixture
// and torn down after it, so that nothing one test leaves in a service reaches the next.
#include "base/Engine.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class EngineEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { m_engine = std::make_unique<se::Engine>(); }
    void OnTestEnd(const ::testing::TestInfo&) override { m_engine.reset(); }

    std::unique_ptr<se::Engine> m_engine;
};

const bool g_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new EngineEachTest());
    return true;
}();

} // namespace
