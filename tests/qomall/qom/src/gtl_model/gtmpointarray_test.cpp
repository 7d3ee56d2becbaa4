// The point array's own rules beyond the implementation contract (gtmmultipointimpl_test.cpp):
// the capacity that ReservePoint sets, its length error, and the order of the points.
#include "qomall/qom/src/gtl_model/gtmpointarray.h"

#include "qomall/qom/src/gtl_utility/gtuexception.h"

#include "fixtures/childelementarchive.h"

#include <gtest/gtest.h>

#include <limits>

using namespace gtl;

namespace {

TEST(GtmPointArray, ReservePointRaisesTheCapacityToExactlyTheCount)
{
    GtmPointArray points;
    const double p[3] = {1, 2, 3};
    points.AddPoint(p);
    points.ReservePoint(100);
    EXPECT_EQ(points.GetCapacityForQomInternalUse(), 100u);
    points.ReservePoint(10); // below the capacity: nothing changes
    EXPECT_EQ(points.GetCapacityForQomInternalUse(), 100u);
    EXPECT_EQ(points.GetPoints(), (std::vector<GtmPoint3>{{1, 2, 3}}));
    EXPECT_THROW(points.ReservePoint(std::numeric_limits<uint64_t>::max()), GtuRuntimeError); // beyond max_size
    EXPECT_EQ(points.GetPoints(), (std::vector<GtmPoint3>{{1, 2, 3}}));
}

TEST(GtmPointArray, PointsStayInTheOrderTheyWereAdded)
{
    GtmPointArray points;
    const double a[3] = {3, 2, 1};
    const double b[3] = {-1, 0, 1};
    points.AddPoint(a);
    points.AddPoint(b);
    double out[2][3] = {};
    EXPECT_EQ(points.GetAllPoint(2, out), 2u);
    EXPECT_EQ(out[0][0], 3.0);
    EXPECT_EQ(out[1][0], -1.0);
    EXPECT_EQ(points.GetAllPoint(5, nullptr), 2u); // no buffer: only the count
}

} // namespace
