// The contract of a multi-point element's implementation, one table of cases run over every
// implementation: the in-memory point array and the point cloud. A cloud numbers its points in
// octree order, not in the order they were added, so the cases compare point sets.
#include "qomall/qom/src/gtl_model/gtmpointarray.h"
#include "qomall/qom/src/gtl_model/gtmpointcloud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
    {"point cloud", [] { return std::make_unique<GtmPointCloud>(); }},
};

using Point = std::array<double, 3>;

// The test's i-th point; every coordinate is exact in single precision.
Point PointOf(size_t i)
{
    return {static_cast<double>(i), 2.0 * static_cast<double>(i), -1.0};
}

std::vector<Point> SortedPoints(GtmMultiPointImpl& p)
{
    std::vector<Point> v(p.GetAllPoint(0, nullptr));
    EXPECT_EQ(p.GetAllPoint(v.size(), reinterpret_cast<double(*)[3]>(v.data())), v.size());
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<Point> Moved(size_t n, const Point& by)
{
    std::vector<Point> v;
    for (size_t i = 0; i < n; ++i) {
        const Point q = PointOf(i);
        v.push_back({q[0] + by[0], q[1] + by[1], q[2] + by[2]});
    }
    return v;
}

class MultiPointImplTest : public ::testing::TestWithParam<Implementation> {
protected:
    std::unique_ptr<GtmMultiPointImpl> WithPoints(size_t n)
    {
        auto p = GetParam().create();
        for (size_t i = 0; i < n; ++i) p->AddPoint(PointOf(i).data());
        return p;
    }
};

TEST_P(MultiPointImplTest, IndexSizeIsTheBitWidthOfTheCount)
{
    const struct {
        size_t n;
        uint32_t bits;
    } rows[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {9, 4}, {255, 8}, {256, 9}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.n);
        EXPECT_EQ(WithPoints(row.n)->GetRequiredIndexSizeForQomInternalUse(), row.bits);
    }
}

TEST_P(MultiPointImplTest, GetAllPointCopiesAtMostTheCapacityAndReportsTheTotal)
{
    auto p = WithPoints(5);
    EXPECT_EQ(p->GetAllPoint(0, nullptr), 5u);
    EXPECT_EQ(SortedPoints(*p), Moved(5, {0, 0, 0}));
    Point points[3] = {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
    EXPECT_EQ(p->GetAllPoint(2, reinterpret_cast<double(*)[3]>(points)), 5u);
    const std::vector<Point> all = Moved(5, {0, 0, 0});
    for (int k = 0; k < 2; ++k) EXPECT_NE(std::find(all.begin(), all.end(), points[k]), all.end()) << k;
    EXPECT_NE(points[0], points[1]);
    EXPECT_EQ(points[2], (Point{7, 7, 7})); // beyond the capacity: untouched
    p->ReservePoint(1000);
    EXPECT_EQ(SortedPoints(*p), all); // a hint changes no point
}

// A far move (a cloud rebuilds itself into a new implementation) and a small move of a cloud that
// fills its bounding cube (every implementation moves the points where they are and answers itself).
TEST_P(MultiPointImplTest, TransformAndCloneKeepEveryPoint)
{
    std::vector<Point> cube; // the corners of [0, 8]^3 and its centre
    for (int k = 0; k < 8; ++k) cube.push_back({k & 4 ? 8.0 : 0.0, k & 2 ? 8.0 : 0.0, k & 1 ? 8.0 : 0.0});
    cube.push_back({4, 4, 4});
    const struct {
        const char* name;
        std::vector<Point> points;
        Point by;
        bool inPlace; // else either way
    } rows[] = {
        {"far", Moved(3, {0, 0, 0}), {10, 20, 30}, false},
        {"small, in place", cube, {0.0625, -0.03125, 0.125}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto p = GetParam().create();
        for (const Point& q : row.points) p->AddPoint(q.data());
        std::unique_ptr<GtmMultiPointImpl> clone(p->CreateClone());
        ASSERT_NE(clone, nullptr);
        const double shift[16] = {1, 0, 0, row.by[0], 0, 1, 0, row.by[1], 0, 0, 1, row.by[2], 0, 0, 0, 1};
        GtmMultiPointImpl* pResult = p->Transform(1e-12, shift);
        ASSERT_NE(pResult, nullptr);
        if (row.inPlace) { EXPECT_EQ(pResult, p.get()); }
        if (pResult != p.get()) p.reset(pResult);
        std::vector<Point> expected;
        for (const Point& q : row.points) expected.push_back({q[0] + row.by[0], q[1] + row.by[1], q[2] + row.by[2]});
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(SortedPoints(*p), expected);
        std::vector<Point> unmoved = row.points;
        std::sort(unmoved.begin(), unmoved.end());
        EXPECT_EQ(SortedPoints(*clone), unmoved); // the clone is a deep copy
    }
}

INSTANTIATE_TEST_SUITE_P(Implementations, MultiPointImplTest, ::testing::ValuesIn(kImplementations),
                         [](const ::testing::TestParamInfo<Implementation>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

} // namespace
