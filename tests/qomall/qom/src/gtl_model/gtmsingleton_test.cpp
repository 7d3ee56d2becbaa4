// The registry of meaning codes. It lives for the whole process, so these cases work with keys of
// their own and codes relative to what the categories already hold; the fresh registry has a
// program of its own (gtmsingleton_fresh_test.cpp).
#include "qomall/qom/src/gtl_model/gtmsingleton.h"
#include "qomall/qom/src/gtl_model/gtmmaterialcolorcontainer.h"
#include "qomall/qom/src/gtl_model/gtmmodelsession.h"
#include "qomall/qom/src/gtl_utility/gtuunicodeutil.h"
#include "qomall/qom/src/nurbs/erstack.h"

#include "fixtures/kernel_trace.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace gtl;

namespace {

const char* const kCategoryText = "0 <= eCategory && eCategory < CODE_CATEGORY_ENUM_COUNT";
const char* const kCodeText = "0 < iCode && iCode <= (int32_t)m_zMeaningCodeToPropertyKey[eCategory].size()";

GtuString Utf8(const std::string& s)
{
    return GtuString(s, GTU_STRING_CODE_UTF8);
}

// The size of a category now: the code the next new key would get, minus one.
int32_t SizeOf(GtmSingleton& registry, int32_t category)
{
    for (int32_t code = 1;; ++code) {
        if (!kerneltest::RuntimeErrorMessage([&] {
                 registry.GetKeyFromMeaningCodeForGtlInternalUse(category, code);
             }).empty())
            return code - 1;
    }
}

TEST(GtmSingleton, KeysGetOneCodePerCategory)
{
    GtmSingletonHandle registry;
    GtmSingleton::GetInstance(registry);
    const int32_t base1 = SizeOf(*registry.Get(), CODE_CATEGORY_PROPERTY);
    const int32_t a = registry->PrepareMeaningCodeForGtlInternalUse(CODE_CATEGORY_PROPERTY, Utf8("codes.A"));
    EXPECT_EQ(a, base1 + 1);
    EXPECT_EQ(registry->PrepareMeaningCodeForGtlInternalUse(CODE_CATEGORY_PROPERTY, Utf8("codes.A")), a);
    EXPECT_EQ(registry->PrepareMeaningCodeForGtlInternalUse(CODE_CATEGORY_PROPERTY, Utf8("codes.B")), a + 1);
    const int32_t base0 = SizeOf(*registry.Get(), CODE_CATEGORY_RELATION);
    EXPECT_EQ(registry->PrepareMeaningCodeForGtlInternalUse(CODE_CATEGORY_RELATION, Utf8("codes.A")), base0 + 1);
    EXPECT_EQ(registry->GetKeyFromMeaningCodeForGtlInternalUse(CODE_CATEGORY_PROPERTY, a + 1).GetUTF8String(),
              "codes.B");
}

TEST(GtmSingleton, NewCodesHaveEmptyKeysOutsideTheMap)
{
    GtmSingletonHandle registry;
    GtmSingleton::GetInstance(registry);
    const int32_t made = registry->MakeNewMeaningCodeForGtlInternalUse(CODE_CATEGORY_RELATION);
    EXPECT_EQ(made, SizeOf(*registry.Get(), CODE_CATEGORY_RELATION));
    const GtuString key = registry->GetKeyFromMeaningCodeForGtlInternalUse(CODE_CATEGORY_RELATION, made);
    EXPECT_EQ(key.GetUTF8String(), "");
    EXPECT_EQ(key.GetCode(), GtxGetDefaultStringCode());
    // The empty text is a key of its own (once), never the made code.
    const int32_t empty = registry->PrepareMeaningCodeForGtlInternalUse(CODE_CATEGORY_RELATION, Utf8(""));
    EXPECT_NE(empty, made);
    EXPECT_EQ(registry->PrepareMeaningCodeForGtlInternalUse(CODE_CATEGORY_RELATION, Utf8("")), empty);
}

TEST(GtmSingleton, BadCategoryOrCodeIsRefusedInEveryOperation)
{
    GtmSingletonHandle registry;
    GtmSingleton::GetInstance(registry);
    const int32_t size1 = SizeOf(*registry.Get(), CODE_CATEGORY_PROPERTY);
    struct Row {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    GtmSingleton& r = *registry.Get();
    const Row rows[] = {
        {"key, category 2", [&] { r.GetKeyFromMeaningCodeForGtlInternalUse(2, 1); }, kCategoryText},
        {"key, category -1", [&] { r.GetKeyFromMeaningCodeForGtlInternalUse(-1, 1); }, kCategoryText},
        {"new, category 2", [&] { r.MakeNewMeaningCodeForGtlInternalUse(2); }, kCategoryText},
        {"new, category -1", [&] { r.MakeNewMeaningCodeForGtlInternalUse(-1); }, kCategoryText},
        {"prepare, category 2", [&] { r.PrepareMeaningCodeForGtlInternalUse(2, Utf8("x")); }, kCategoryText},
        {"prepare, category -1", [&] { r.PrepareMeaningCodeForGtlInternalUse(-1, Utf8("x")); }, kCategoryText},
        {"bad category before bad code", [&] { r.GetKeyFromMeaningCodeForGtlInternalUse(2, 0); }, kCategoryText},
        {"code 0", [&] { r.GetKeyFromMeaningCodeForGtlInternalUse(1, 0); }, kCodeText},
        {"code -1", [&] { r.GetKeyFromMeaningCodeForGtlInternalUse(1, -1); }, kCodeText},
        {"code below int32 min", [&] { r.GetKeyFromMeaningCodeForGtlInternalUse(1, INT32_MIN); }, kCodeText},
        {"code past the end", [&] { r.GetKeyFromMeaningCodeForGtlInternalUse(1, size1 + 1); }, kCodeText},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(kerneltest::RuntimeErrorMessage(row.call), row.message);
    }
    EXPECT_EQ(SizeOf(r, CODE_CATEGORY_PROPERTY), size1); // nothing changed
}

TEST(GtmSingleton, KeysCompareByUtf8AndKeepTheirFirstForm)
{
    GtuUnicodeUtil::SetAcpCodePage(1252);
    GtmSingletonHandle registry;
    GtmSingleton::GetInstance(registry);
    const GtuString ansi("\xE9t\xE9.codes", GTU_STRING_CODE_ACP); // "été" in Windows-1252
    const GtuString utf8("\xC3\xA9t\xC3\xA9.codes", GTU_STRING_CODE_UTF8); // "été" in UTF-8
    const int32_t code = registry->PrepareMeaningCodeForGtlInternalUse(CODE_CATEGORY_PROPERTY, ansi);
    EXPECT_EQ(registry->PrepareMeaningCodeForGtlInternalUse(CODE_CATEGORY_PROPERTY, utf8), code);
    const GtuString stored = registry->GetKeyFromMeaningCodeForGtlInternalUse(CODE_CATEGORY_PROPERTY, code);
    EXPECT_EQ(stored.GetCode(), GTU_STRING_CODE_ACP);
    EXPECT_EQ(stored.GetAcpString(), "\xE9t\xE9.codes");
    GtuUnicodeUtil::SetAcpCodePage(65001);
}

// Mended: the registry would go with the last caller's handle, and each session call holds one
// only for the call, so two keys set in two calls got the same code, and the colours of a
// session's table were freed under it. The process keeps the registry from its first use on.
TEST(GtmSingleton, CodesAndColoursOutliveEveryCallersHandle)
{
    GtmModelSession session;
    const int32_t first = session.GetMeaningCodeFromKey(CODE_CATEGORY_RELATION, Utf8("churn.first"));
    const int32_t second = session.GetMeaningCodeFromKey(CODE_CATEGORY_RELATION, Utf8("churn.second"));
    EXPECT_NE(first, second);
    EXPECT_EQ(session.GetKeyFromMeaningCode(CODE_CATEGORY_RELATION, first).GetUTF8String(), "churn.first");
    EXPECT_EQ(session.GetKeyFromMeaningCode(CODE_CATEGORY_RELATION, second).GetUTF8String(), "churn.second");
    {
        GtmSingletonHandle a;
        GtmSingletonHandle b;
        GtmSingleton::GetInstance(a);
        GtmSingleton::GetInstance(b);
        a.Reset();
        b.Reset();
    }
    EXPECT_EQ(session.GetMeaningCodeFromKey(CODE_CATEGORY_RELATION, Utf8("churn.first")), first);

    const double rgb[] = {0.125, 0.25, 0.375};
    GtmMaterialColor* colour = session.GetMaterialColorInstanceFor(GtmMaterialColor(1, rgb));
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(session.GetMaterialColorInstanceFor(GtmMaterialColor(1, rgb)), colour);
    EXPECT_EQ(colour->GetComponent(2), 0.375); // still alive (the sanitizers check the read)
    EXPECT_EQ(session.GetMaterialColorCount(), 1u);

    GtmSingletonHandle registry;
    GtmSingleton::GetInstance(registry);
    EXPECT_GE(registry->GetRefCount(), 2u); // the caller's and the process's
}

TEST(GtmSingleton, TheColourContainerIsOnePerRegistry)
{
    GtmSingletonHandle registry;
    GtmSingleton::GetInstance(registry);
    GtmMaterialColorContainer* container = registry->GetMaterialColorContainer();
    ASSERT_NE(container, nullptr);
    GtmSingletonHandle again;
    GtmSingleton::GetInstance(again);
    EXPECT_EQ(again->GetMaterialColorContainer(), container);
}

// The functions named by the trace entries that f leaves (the stack keeps 34 characters of a name).
std::vector<std::string> TracedFunctions(const std::function<void()>& f)
{
    erClear();
    GtxSetTraceEnabled(true);
    try {
        f();
    } catch (const GtuException&) {
    }
    GtxSetTraceEnabled(false);
    std::vector<std::string> names;
    const ErStack* stack = erGetStackArea();
    for (int32_t i = 0; i < stack->nCount; ++i) names.emplace_back(stack->aEntries[i].acFunction);
    erClear();
    return names;
}

// A failing operation traces the category check and then its own name.
TEST(GtmSingleton, OperationsTraceTheirNames)
{
    GtmSingletonHandle registry;
    GtmSingleton::GetInstance(registry);
    const auto messages = kerneltest::TracedMessages([&] { registry->GetKeyFromMeaningCodeForGtlInternalUse(5, 1); });
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), kCategoryText);
    struct Row {
        std::string name;
        std::function<void()> call;
    };
    const Row rows[] = {
        {"GtmSingleton::GetKeyFromMeaningCodeForGtlInternalUse",
         [&] { registry->GetKeyFromMeaningCodeForGtlInternalUse(5, 1); }},
        {"GtmSingleton::MakeNewMeaningCodeForGtlInternalUse",
         [&] { registry->MakeNewMeaningCodeForGtlInternalUse(5); }},
        {"GtmSingleton::PrepareMeaningCodeForGtlInternalUse",
         [&] { registry->PrepareMeaningCodeForGtlInternalUse(-1, GtuString()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto names = TracedFunctions(row.call);
        ASSERT_EQ(names.size(), 2u); // the check, then the operation
        EXPECT_EQ(names.back(), row.name.substr(0, ER_NAME_SIZE - 2));
    }
}

} // namespace
