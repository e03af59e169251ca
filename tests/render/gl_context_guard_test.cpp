// The context guard against a binding that counts its switches.

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "render/gl/GLContextGuard.h"

namespace gl_context_guard_test_cpp {
namespace {

namespace {

// Stands in for the real binding and logs each switch, so the tests can tell a guard that restores
// the pair from one that switches needlessly. The guards find it through the scoped installation
// in the fixture. Each test sets or leaves the current pair, opens guards on the two views and
// compares the pair and the log afterwards.
class CountingBinding : public gl::ContextBinding {
public:
    void GetCurrent(gl::SurfaceHandle& surface, gl::ContextHandle& context) const override {
        surface = current.first;
        context = current.second;
    }
    bool MakeCurrent(gl::SurfaceHandle surface, gl::ContextHandle context) override {
        switches.emplace_back(surface, context);
        current = {surface, context};
        return true;
    }
    std::pair<void*, void*> current{nullptr, nullptr};
    std::vector<std::pair<void*, void*>> switches;
};

using Handles = std::pair<void*, void*>;
Handles Pair(void* surface, void* context) { return {surface, context}; }

// Only the addresses matter, as six distinct handles; the values are not read.
int surfaceA, contextA, surfaceB, contextB, surfaceC, contextC;

class GLContextGuardTest : public ::testing::Test {
protected:
    CountingBinding binding;
    // Declared after binding, so it is uninstalled before the binding is destroyed.
    gl::ScopedContextBinding installed{binding};
    GLContextHolder viewA{&surfaceA, &contextA};
    GLContextHolder viewB{&surfaceB, &contextB};
};

TEST_F(GLContextGuardTest, GuardForTheCurrentPairSwitchesNothing) {
    binding.current = {&surfaceA, &contextA};
    {
        GLContextGuard guard(viewA);
        EXPECT_EQ(binding.current, Pair(&surfaceA, &contextA));
    }
    EXPECT_TRUE(binding.switches.empty());
}

TEST_F(GLContextGuardTest, NestedGuardsRestoreTheFirstViewThenThePairBeforeBoth) {
    binding.current = {&surfaceC, &contextC};
    {
        GLContextGuard outer(viewA);
        EXPECT_EQ(binding.current, Pair(&surfaceA, &contextA));
        {
            GLContextGuard inner(viewB);
            EXPECT_EQ(binding.current, Pair(&surfaceB, &contextB));
        }
        EXPECT_EQ(binding.current, Pair(&surfaceA, &contextA));
    }
    EXPECT_EQ(binding.current, Pair(&surfaceC, &contextC));
    // Into A, into B, back to A, back to C.
    EXPECT_EQ(binding.switches.size(), 4u);
}

TEST_F(GLContextGuardTest, NothingCurrentStaysSoAlsoWhenTheBlockThrows) {
    {
        GLContextGuard guard(viewA);
        EXPECT_EQ(binding.current.second, &contextA);
    }
    EXPECT_EQ(binding.current, Pair(nullptr, nullptr));

    // The guard's destructor runs while the exception unwinds the block, so the pair is restored
    // on this way out too.
    EXPECT_THROW(
        {
            GLContextGuard guard(viewB);
            throw std::runtime_error("drawing failed");
        },
        std::runtime_error);
    EXPECT_EQ(binding.current, Pair(nullptr, nullptr));
    // Released by a switch to the null pair each time.
    ASSERT_EQ(binding.switches.size(), 4u);
    // The log reads A, null, B, null, so the releases are entries 1 and 3.
    EXPECT_EQ(binding.switches[1], Pair(nullptr, nullptr));
    EXPECT_EQ(binding.switches[3], Pair(nullptr, nullptr));
}

TEST_F(GLContextGuardTest, AChangeOfOnlyOneHandleStillSwitches) {
    // The surface already fits and only the context differs; comparing the surface alone would
    // miss the switch.
    binding.current = {&surfaceA, &contextB};
    EXPECT_TRUE(MakeContextCurrent(viewA));
    EXPECT_EQ(binding.switches.size(), 1u);
    // The pair is current now, so the call reports success without a second switch.
    EXPECT_TRUE(MakeContextCurrent(viewA));
    EXPECT_EQ(binding.switches.size(), 1u);
}

}  // namespace

}  // namespace
}  // namespace gl_context_guard_test_cpp
