// Memory-consume mode is read once per process, so each case runs in a child process of its own
// (this program holds no other test, so no header exists before the fork).
#include "qomall/qom/src/gtl_model/gtmheadermanager.h"

#include "fixtures/kernel_child_process.h"
#include "qomall/qom/src/gtl_model/gtmsmartptr.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace gtl;

namespace {

// The largest ballast block of a header: four 15-bit values times 32767.
constexpr uint64_t kLargestBlock = 4ull * 0x7FFF * 32767;

TEST(GtmHeaderManager, MemoryConsumeModeAttachesBallastOnlyWhenSetToOneOrMore)
{
    struct Row {
        const char* name;
        const char* value; // null: unset
        bool on;
    };
    const Row rows[]
        = {{"unset", nullptr, false}, {"0", "0", false}, {"1", "1", true}, {"2", "2", true}, {"text", "yes", false}};
    kerneltest::TestDir dir("memory-consume");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int result = kerneltest::RunInChild(dir, {}, [&] {
            if (row.value)
                ::setenv("CVN_MEMORY_CONSUME_MODE", row.value, 1);
            else
                ::unsetenv("CVN_MEMORY_CONSUME_MODE");
            if (GtxIsMemoryConsumeMode() != row.on) return 1;
            {
                GtmSmartPtr<GtmObject> pointer(new GtmObject);
                const GtmObjectHeader* header = pointer.GetObjectHeader();
                if (GtxHasHeaderBallast(header) != row.on) return 2;
                const uint64_t total = GtxGetHeaderBallastTotal();
                // The mended size: 15-bit random values keep a block within its intended bound.
                if (row.on && (total == 0 || total > kLargestBlock)) return 3;
                if (!row.on && total != 0) return 4;
            }
            if (GtxGetHeaderBallastTotal() != 0) return 5; // freed with the header
            return 0;
        });
        EXPECT_EQ(result, 0);
    }
}

} // namespace
