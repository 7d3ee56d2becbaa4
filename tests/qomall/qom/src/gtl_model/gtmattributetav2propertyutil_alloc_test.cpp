// Mode 0 of Convert1LineToMemory under failing allocations: whichever allocation fails, the
// failure leaves the operation as a kernel exception and the process-wide default string code
// is the caller's again. The program replaces the global operator new, so it is a program of its
// own: a countdown makes the n-th allocation of one call fail.
#include "qomall/qom/src/gtl_model/gtmattributetav2propertyutil.h"

#include "qomall/qom/src/gtl_utility/gtuexception.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

namespace {
thread_local long t_nAllocationsBeforeFailure = -1; // -1: no failure
// The memory of this program's operator new comes from malloc and goes back here.
[[gnu::noinline]] void st_Release(void* p) noexcept
{
    std::free(p);
}
} // namespace

void* operator new(std::size_t nSize)
{
    if (t_nAllocationsBeforeFailure == 0) {
        t_nAllocationsBeforeFailure = -1; // one failure per countdown
        throw std::bad_alloc();
    }
    if (t_nAllocationsBeforeFailure > 0) --t_nAllocationsBeforeFailure;
    void* p = std::malloc(nSize == 0 ? 1 : nSize);
    if (!p) throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept
{
    st_Release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    st_Release(p);
}

namespace {

using namespace gtl;

TEST(GtmAttributeTav2PropertyUtil, Mode0RestoresTheDefaultCodeAfterEveryFailedAllocation)
{
    const uint32_t saved = GtxGetDefaultStringCode();
    const GtuString text(std::string(100, 'a') + "\n" + std::string(150, 'b') + "   ", GTU_STRING_CODE_UTF8);
    int failures = 0;
    bool succeeded = false;
    for (long n = 0; n < 200 && !succeeded; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        GtxSetDefaultStringCode(GTU_STRING_CODE_UTF8);
        t_nAllocationsBeforeFailure = n;
        try {
            GtuString memory = GtmAttributeTav2PropertyUtil::Convert1LineToMemory(text, 0);
            t_nAllocationsBeforeFailure = -1;
            succeeded = true;
            EXPECT_EQ(memory.GetString().size(), 80u + 1 + 80 + 1 + 80 + 1 + 11u);
        } catch (const GtuException&) {
            t_nAllocationsBeforeFailure = -1;
            ++failures;
        }
        EXPECT_EQ(GtxGetDefaultStringCode(), GTU_STRING_CODE_UTF8);
    }
    EXPECT_TRUE(succeeded);
    // The text copy comes before the code is set; the lines' allocations come after it.
    EXPECT_GE(failures, 4);
    GtxSetDefaultStringCode(saved);
}

} // namespace
