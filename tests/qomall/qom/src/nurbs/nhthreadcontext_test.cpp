/*
 * Checks the per-thread kernel context: its default values, copying and resetting, the separation
 * between threads, and calls made late in process exit. What depends on the environment or on the
 * end of a process runs in a child, so the test runner itself carries on. For the exit case the
 * child arms a static object whose destructor makes the late calls and reports through the exit
 * status, which the parent compares with 42.
 */
#include "qomall/qom/src/nurbs/nhthreadcontext.h"

#include "fixtures/kernel_child_process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>

using namespace gtl;

namespace {

// Constructed before the kernel's storage (earlier init priority), so destroyed after it: when
// armed in a child it checks the calls that must stay safe at the very end of the process.
struct AfterStorageCheck {
    bool armed = false;
    ~AfterStorageCheck()
    {
        // The object also exists in the parent and in unrelated runs; unarmed, it must leave their
        // exit status alone.
        if (!armed) return;
        const bool safe = NhGetCurrentContext() == nullptr && erPush("late", 1, "") == 0 && erClear() == 0
            && NhGetVecTolerance() == 0.0;
        // _exit skips the stdio flush, so buffered output is written first.
        std::fflush(nullptr);
        ::_exit(safe ? 42 : 43);
    }
};
// 101 is the earliest priority open to user code, and destructors run in reverse order of
// construction.
__attribute__((init_priority(101))) AfterStorageCheck s_afterStorage;

TEST(NhThreadContext, DefaultsOfAFreshContext)
{
    NhThreadContext* context = NhCreateContext(nullptr);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->dVecTolerance, 0.0);
    EXPECT_EQ(context->dImplicitWeight, 1.0);
    EXPECT_EQ(context->dImplicitZ, 0.0);
    EXPECT_EQ(context->dTwoPi, 2 * std::numbers::pi);
    // One unit in the last place above the doubles nearest to 2pi/3 and 4pi/3.
    EXPECT_EQ(context->adAngles[1], std::nextafter(2 * std::numbers::pi / 3, 4.0));
    EXPECT_EQ(context->adAngles[2], std::nextafter(4 * std::numbers::pi / 3, 8.0));
    EXPECT_EQ(context->dDegrees, 120.0);
    EXPECT_EQ(context->adTolerances[1], 1e-7);
    EXPECT_EQ(context->dParam6, -1.0);
    EXPECT_EQ(context->iParam4, 20);
    EXPECT_EQ(context->aiParam10[0], 15);
    EXPECT_EQ(context->aiParam10[1], 5);
    EXPECT_EQ(context->iOwnerThread, -1);
    EXPECT_EQ(context->errorStack.nCount, 0);
    EXPECT_EQ(context->errorStack.iOutputEnabled, 1);
    EXPECT_EQ(context->errorStack.pfnLine, nullptr);

    // Values unlike the defaults, so that a copy can be told from a fresh context.
    context->dVecTolerance = 0.25;
    context->errorStack.nCount = 2;
    NhThreadContext* copy = NhCreateContext(context);
    EXPECT_EQ(copy->dVecTolerance, 0.25);
    EXPECT_EQ(copy->errorStack.nCount, 2);
    NhInitContext(copy, copy); // same object: nothing
    EXPECT_EQ(copy->dVecTolerance, 0.25);
    NhInitContext(nullptr, copy);
    EXPECT_EQ(copy->dVecTolerance, 0.0);
    NhFreeContext(copy);
    NhFreeContext(context);
    NhFreeContext(nullptr);
}

TEST(NhThreadContext, EachThreadStartsFromTheDefaults)
{
    NhGetCurrentContext()->dVecTolerance = 0.5;
    double other = -1.0;
    NhThreadContext* otherContext = nullptr;
    std::thread worker([&] {
        other = NhGetVecTolerance();
        otherContext = NhGetCurrentContext();
    });
    worker.join();
    EXPECT_EQ(other, 0.0);
    EXPECT_NE(otherContext, NhGetCurrentContext());
    EXPECT_EQ(NhGetVecTolerance(), 0.5);
    // Later tests on this thread share the context, so the default is put back.
    NhGetCurrentContext()->dVecTolerance = 0.0;
    EXPECT_NE(NhGetCurrentThreadId(), 0u);
}

TEST(NhThreadContext, ImmediateSwitchIsReadWhenTheContextIsCreated)
{
    const kerneltest::TestDir dir("nhimmediate");
    EXPECT_EQ(kerneltest::RunInChild(dir, {{"ER_IMMEDIATELY", ""}}, [] { return NhGetErrorStack()->iImmediate; }), 1);
    EXPECT_EQ(kerneltest::RunInChild(dir, {}, [] { return NhGetErrorStack()->iImmediate; }), 0);
}

TEST(NhThreadContext, CallsAfterTheStorageIsGoneAtExitAreSafe)
{
    const kerneltest::TestDir dir("nhexit");
    const pid_t pid = ::fork();
    if (pid == 0) {
        erPush("early", 1, ""); // the main thread has a context when the process ends
        // Set after the fork, so only the child's copy is armed.
        s_afterStorage.armed = true;
        // std::exit runs static destructors; the armed one replaces the 0.
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42);
}

} // namespace
