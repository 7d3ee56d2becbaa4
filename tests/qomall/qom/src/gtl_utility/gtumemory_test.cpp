/*
 * Checks the allocation helpers: zeroed blocks, growth that keeps the old bytes, and frees that
 * set the caller's pointer to null. The pointer is passed by address for that reason, which makes
 * a repeated free harmless.
 */
#include "qomall/qom/src/gtl_utility/gtumemory.h"
#include "qomall/qom/src/gtl_utility/gtuexception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace gtl;

namespace {

TEST(GtxMemory, CallocFreeAndRealloc)
{
    // A count or an element size of zero gives null, not an empty block.
    EXPECT_EQ(GtxCallocMemory(0, 8), nullptr);
    EXPECT_EQ(GtxCallocMemory(8, 0), nullptr);
    EXPECT_THROW(GtxCallocMemory(std::numeric_limits<uint64_t>::max(), 16), GtuRuntimeError); // size overflows

    void* p = GtxCallocMemory(2, 8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<const uint64_t*>(p)[1], 0u);
    std::memset(p, 0xAB, 16);

    void* const before = p;
    GtxReallocMemory(4, 8, 2, &p); // smaller: unchanged
    EXPECT_EQ(p, before);
    // Grows from two to four elements of 8 bytes: bytes 0 to 15 keep 0xAB and the added 16 to 31
    // are zero.
    GtxReallocMemory(2, 8, 4, &p);
    const auto* bytes = static_cast<const unsigned char*>(p);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], 0xAB) << i;
    for (int i = 16; i < 32; ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_THROW(GtxReallocMemory(1, 1, 2, nullptr), GtuRuntimeError);

    GtxFreeMemory(&p);
    EXPECT_EQ(p, nullptr);
    GtxFreeMemory(&p);
    GtxFreeMemory(nullptr);
}

TEST(GtxMemory, FreeMemoryArrayReleasesElementsAndArray)
{
    void** array = static_cast<void**>(GtxCallocMemory(3, sizeof(void*)));
    array[0] = GtxCallocMemory(1, 4);
    array[1] = GtxCallocMemory(1, 4); // array[2] stays null
    GtxFreeMemoryArray(3, &array);
    EXPECT_EQ(array, nullptr);
    // The array pointer is null by now, so the count of 3 must not lead to a read of its elements.
    GtxFreeMemoryArray(3, &array);

    GtuAutoPtr owner(GtxCallocMemory(1, 64)); // released at scope end (sanitizers check)
    EXPECT_NE(owner.Get(), nullptr);
}

} // namespace
