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

GtuString Utf8(const std::string& s) { return GtuString(s, GTU_STRING_CODE_UTF8); }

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
            EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { registry->GetKeyFromMeaningCodeForGtlInternalUse(category, 1); }), kCodeText);
        }

        // Storing an empty category 0 writes one zero.
        kerneltest::SequentialMapper mapper;
        const auto bytes = kerneltest::StoredWithMapper(mapper, family, [&](GtmArchive& ar) { registry->StoreMeaningCodes(ar); });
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

} // namespace
