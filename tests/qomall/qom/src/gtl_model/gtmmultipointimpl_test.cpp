// The contract of a multi-point element's implementation, one table of cases run over every
// implementation (the in-memory point array so far; the point cloud joins once it implements the
// interface).
#include "qomall/qom/src/gtl_model/gtmpointarray.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace gtl;

namespace {

struct Implementation {
    const char* name;
    std::function<std::unique_ptr<GtmMultiPointImpl>()> create;
};

const Implementation kImplementations[] = {
    {"point array", [] { return std::make_unique<GtmPointArray>(); }},
};

class MultiPointImplTest : public ::testing::TestWithParam<Implementation> {
protected:
    std::unique_ptr<GtmMultiPointImpl> WithPoints(size_t n)
    {
        auto p = GetParam().create();
        for (size_t i = 0; i < n; ++i) {
            const double point[3] = {static_cast<double>(i), 2.0 * static_cast<double>(i), -1.0};
            p->AddPoint(point);
        }
        return p;
    }
};

TEST_P(MultiPointImplTest, IndexSizeIsTheBitWidthOfTheCount)
{
    const struct { size_t n; uint32_t bits; } rows[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {9, 4}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.n);
        EXPECT_EQ(WithPoints(row.n)->GetRequiredIndexSizeForQomInternalUse(), row.bits);
    }
}

TEST_P(MultiPointImplTest, GetAllPointCopiesAtMostTheCapacityAndReportsTheTotal)
{
    auto p = WithPoints(5);
    EXPECT_EQ(p->GetAllPoint(0, nullptr), 5u);
    double points[3][3] = {};
    EXPECT_EQ(p->GetAllPoint(2, points), 5u);
    EXPECT_EQ(points[1][1], 2.0);
    EXPECT_EQ(points[2][0], 0.0); // beyond the capacity: untouched
    p->ReservePoint(1000);
    EXPECT_EQ(p->GetAllPoint(0, nullptr), 5u); // a hint changes no point
}

TEST_P(MultiPointImplTest, TransformAndCloneKeepEveryPoint)
{
    auto p = WithPoints(3);
    std::unique_ptr<GtmMultiPointImpl> clone(p->CreateClone());
    const double shift[16] = {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1};
    GtmMultiPointImpl* pResult = p->Transform(1e-12, shift);
    ASSERT_NE(pResult, nullptr);
    if (pResult != p.get()) p.reset(pResult);
    double moved[3][3], kept[3][3];
    ASSERT_EQ(p->GetAllPoint(3, moved), 3u);
    ASSERT_EQ(clone->GetAllPoint(3, kept), 3u);
    EXPECT_EQ(moved[2][0], 12.0);
    EXPECT_EQ(moved[2][1], 24.0);
    EXPECT_EQ(moved[2][2], 29.0);
    EXPECT_EQ(kept[2][0], 2.0); // the clone is a deep copy
}

INSTANTIATE_TEST_SUITE_P(Implementations, MultiPointImplTest, ::testing::ValuesIn(kImplementations),
                         [](const ::testing::TestParamInfo<Implementation>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) if (c == ' ') c = '_';
                             return name;
                         });

} // namespace
