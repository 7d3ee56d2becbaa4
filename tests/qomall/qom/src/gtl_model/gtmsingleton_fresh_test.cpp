// The registry as a program first meets it: nothing registered, codes 1, 2, 3 ... from there on,
// and the process's own hold on it from the first GetInstance on.
#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmsingleton.h"

#include "fixtures/elementmodelarchive.h"
#include "fixtures/kernel_trace.h"

#include <gtest/gtest.h>

using namespace gtl;

namespace {

const char* const kCodeText = "0 < iCode && iCode <= (int32_t)m_zMeaningCodeToPropertyKey[eCategory].size()";

GtuString Utf8(const std::string& s)
{
    return GtuString(s, GTU_STRING_CODE_UTF8);
}

// One case in order: every step depends on what the steps before registered.
TEST(GtmSingletonFresh, CodesOfAFreshRegistry)
{
    kerneltest::ElementFamily family;
    {
        GtmSingletonHandle registry;
        GtmSingleton::GetInstance(registry);
        EXPECT_EQ(registry->GetRefCount(), 2u); // the caller's and the process's
        for (const int32_t category : {0, 1}) {
            SCOPED_TRACE(category);
            EXPECT_EQ(
                kerneltest::RuntimeErrorMessage([&] { registry->GetKeyFromMeaningCodeForGtlInternalUse(category, 1); }),
                kCodeText);
        }

        // Storing an empty category 0 writes one zero.
        kerneltest::SequentialMapper mapper;
        const auto bytes
            = kerneltest::StoredWithMapper(mapper, family, [&](GtmArchive& ar) { registry->StoreMeaningCodes(ar); });
        EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0}));

        EXPECT_EQ(registry->PrepareMeaningCodeForGtlInternalUse(1, Utf8("A")), 1);
        EXPECT_EQ(registry->PrepareMeaningCodeForGtlInternalUse(1, Utf8("A")), 1);
        EXPECT_EQ(registry->PrepareMeaningCodeForGtlInternalUse(1, Utf8("B")), 2);
        EXPECT_EQ(registry->PrepareMeaningCodeForGtlInternalUse(0, Utf8("A")), 1);
        EXPECT_EQ(registry->PrepareMeaningCodeForGtlInternalUse(0, Utf8("R2")), 2);
        EXPECT_EQ(registry->PrepareMeaningCodeForGtlInternalUse(0, Utf8("R3")), 3);
        EXPECT_EQ(registry->MakeNewMeaningCodeForGtlInternalUse(0), 4);
        EXPECT_EQ(registry->GetKeyFromMeaningCodeForGtlInternalUse(0, 4).GetUTF8String(), "");
        EXPECT_EQ(registry->PrepareMeaningCodeForGtlInternalUse(0, Utf8("")), 5);
    }
    // Every caller's handle is gone; the codes are not.
    GtmSingletonHandle registry;
    GtmSingleton::GetInstance(registry);
    EXPECT_EQ(registry->GetRefCount(), 2u);
    EXPECT_EQ(registry->GetKeyFromMeaningCodeForGtlInternalUse(1, 1).GetUTF8String(), "A");
    EXPECT_EQ(registry->PrepareMeaningCodeForGtlInternalUse(1, Utf8("C")), 3);
}

// A stream read by a fresh registry lays its codes down in the stream's order, text-less ones
// included, so an archive index that is the writer's own code (an identity mapper) reads back.
// After CodesOfAFreshRegistry category 0 holds A, R2, R3, "" (4) and the empty key (5), which the
// first two empty entries take; run alone, the load makes the same codes.
TEST(GtmSingletonFresh, TextlessEntriesKeepTheirPlaces)
{
    kerneltest::ElementFamily family;
    GtmSingletonHandle registry;
    GtmSingleton::GetInstance(registry);
    const std::vector<std::string> keys = {"A", "R2", "R3", "", "", "", "R7"};
    archivetest::ByteWriter stream;
    stream.u32(static_cast<uint32_t>(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i) stream.u32(static_cast<uint32_t>(i + 1)).str(keys[i]);
    kerneltest::SequentialMapper mapper;
    kerneltest::LoadedWithMapper(stream.get(), mapper, family, [&](GtmArchive& ar) { registry->LoadMeaningCodes(ar); });
    for (uint32_t code = 1; code <= keys.size(); ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(mapper.LookUpReadMeaningCode(code), code);
        EXPECT_EQ(registry->GetKeyFromMeaningCodeForGtlInternalUse(0, static_cast<int32_t>(code)).GetUTF8String(),
                  keys[code - 1]);
    }
}

} // namespace
