/*
 * Checks that equal points, directions, surface styles and property values come back from the
 * cache as one shared instance per design. The fixture gives each test an empty cache bound to a
 * fresh design; the tests then ask twice, compare the returned pointers and count the design's
 * instances by type. A cache must be given its design before it is asked for values. The last test
 * goes further: it builds and saves two complete files, one streamed and one written at the end,
 * and compares their text and memory use.
 */
#include "bimexport/cvifcvalueelementarray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/scopedtempdir.h"
#include "platform/rose/rose.h"

namespace {

class ValueCacheTest : public ::testing::Test {
protected:
  // Also called by hand, once per table row. The cache is cleared first because its entries refer
  // to instances of the design that the next assignment destroys.
  void SetUp() override {
    IfclibInitialize();
    caches.Clear();
    design = std::make_unique<RoseDesign>("caches");
    caches.Initialize();
    caches.SetDesign(design.get());
  }

  // Point or direction through the cache with as many values as the list holds.
  template <class Get>
  static RoseObject* Look(Get get, int dimension, const std::vector<double>& v) {
    // The list length picks the overload, so a list must hold one to three values. All three calls
    // are compiled for both getters, which is why GetDirection must accept a single value even
    // though no test asks for one.
    switch (v.size()) {
      case 1: return get(dimension, v[0]);
      case 2: return get(dimension, v[0], v[1]);
      default: return get(dimension, v[0], v[1], v[2]);
    }
  }
  RoseObject* Point(int dimension, const std::vector<double>& v) {
    return Look([this](int d, auto... x) { return caches.GetCartesianPoint(d, x...); }, dimension, v);
  }
  RoseObject* Direction(int dimension, const std::vector<double>& v) {
    return Look([this](int d, auto... x) { return caches.GetDirection(d, x...); }, dimension, v);
  }
  size_t CountOf(const RoseType* type) const {
    size_t count = 0;
    // The comparison yields 0 or 1. Type pointers are compared, so an instance counts only when
    // its own type is the one asked for.
    for (size_t i = 0; i < design->InstanceCount(); ++i) count += design->Instance(i)->GetType() == type;
    return count;
  }

  std::unique_ptr<RoseDesign> design;
  CVIfcValueElementArray caches;
};

// Two lookups and whether they must give the same instance. Each list holds as many values as its
// dimension says.
struct KeyPair {
  const char* name;
  int dimensionA;
  std::vector<double> a;
  int dimensionB;
  std::vector<double> b;
  bool shared;
};

// NaN is unequal to itself and neither less nor greater than any number. A cache ordered with
// plain < would therefore take NaN for equal to every key.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The rows pin exact comparison with two special cases, signed zero and NaN. nextafter(3.0, 4.0)
// is about 4.4e-16 above 3, the smallest step a double can take there, and must still make a
// second point.
const KeyPair kKeyPairs[] = {
    {"equal keys", 3, {0, 0, 0}, 3, {0, 0, 0}, true},
    {"-0.0 and 0.0 are one key", 3, {0, 0, 0}, 3, {0, 0, -0.0}, true},
    {"difference in the last bit", 3, {1, 2, 3}, 3, {1, 2, std::nextafter(3.0, 4.0)}, false},
    {"difference far below any tolerance", 3, {1, 2, 3}, 3, {1, 2, 3.0000000000001}, false},
    {"first value decides before the later ones", 3, {1, 9, 9}, 3, {2, 0, 0}, false},
    {"dimension 2 and 3 with the same leading values", 2, {1, 2}, 3, {1, 2, 0}, false},
    {"dimension 1", 1, {5}, 1, {5}, true},
    {"NaN equals NaN and keeps the order sound", 3, {kNaN, 0, 0}, 3, {kNaN, 0, 0}, true},
    {"NaN differs from a number", 3, {kNaN, 0, 0}, 3, {0, 0, 0}, false},
};

}  // namespace

TEST_F(ValueCacheTest, PointsAreSharedByExactKeyAndDimension) {
  for (const KeyPair& row : kKeyPairs) {
    SCOPED_TRACE(row.name);
    // A fresh design per row keeps the instance count below to this row's one or two points.
    SetUp();
    RoseObject* first = Point(row.dimensionA, row.a);
    RoseObject* second = Point(row.dimensionB, row.b);
    EXPECT_EQ(first == second, row.shared);
    EXPECT_EQ(CountOf(IfcCartesianPoint::Type()), row.shared ? 1u : 2u);
    // Asking again finds the same instances.
    EXPECT_EQ(Point(row.dimensionA, row.a), first);
    EXPECT_EQ(Point(row.dimensionB, row.b), second);
  }
}

TEST_F(ValueCacheTest, DirectionsAreSharedByExactKeyAndDimension) {
  for (const KeyPair& row : kKeyPairs) {
    if (row.dimensionA == 1) continue;  // directions have 2 or 3 ratios
    SCOPED_TRACE(row.name);
    SetUp();
    EXPECT_EQ(Direction(row.dimensionA, row.a) == Direction(row.dimensionB, row.b), row.shared);
  }
}

TEST_F(ValueCacheTest, NewInstancesHoldTheValuesInOrder) {
  IfcCartesianPoint* point = caches.GetCartesianPoint(3, 1.5, -2.0, 1e20);
  ASSERT_EQ(point->Coordinates()->Size(), 3u);
  EXPECT_EQ(point->Coordinates()->Get(0), 1.5);
  EXPECT_EQ(point->Coordinates()->Get(1), -2.0);
  EXPECT_EQ(point->Coordinates()->Get(2), 1e20);

  IfcDirection* up = caches.GetDirection(3, 0, 0, 1);
  // 1.0f converts to double without loss, so the key is the same. A value such as 0.1f would not
  // equal 0.1 after conversion.
  EXPECT_EQ(caches.GetDirection(3, 0.0, 0.0, 1.0f), up) << "ints and floats make the same key";
  EXPECT_NE(caches.GetDirection(3, 1, 0, 0), up);
  // Counted before the two-dimensional direction is made: the upward one and (1, 0, 0).
  EXPECT_EQ(CountOf(IfcDirection::Type()), 2u);
  IfcDirection* profile = caches.GetDirection(2, 0.5, 0.25);
  ASSERT_EQ(profile->DirectionRatios()->Size(), 2u);
  EXPECT_EQ(profile->DirectionRatios()->Get(1), 0.25);
}

TEST_F(ValueCacheTest, UnpreparedDimensionStillWorks) {
  // This cache never gets Initialize(), unlike the fixture's, yet the second request must find the
  // instance made by the first.
  CVIfcValueElementArray unprepared;
  unprepared.SetDesign(design.get());
  IfcCartesianPoint* point = unprepared.GetCartesianPoint(3, 1, 2, 3);
  EXPECT_EQ(unprepared.GetCartesianPoint(3, 1, 2, 3), point);
}

TEST_F(ValueCacheTest, OneSurfaceStylePerColour) {
  IfcPresentationStyleAssignment* red = caches.GetSurfaceStyle(1, 0, 0);
  EXPECT_EQ(caches.GetSurfaceStyle(1, 0, 0), red);
  EXPECT_EQ(caches.GetSurfaceStyle(1, 0, -0.0), red);
  EXPECT_NE(caches.GetSurfaceStyle(1, 0, 0.5), red);
  // Four requests name two colours, since -0.0 counts as 0.0. Each colour has its own chain of
  // four instances, hence two of every type.
  EXPECT_EQ(CountOf(IfcPresentationStyleAssignment::Type()), 2u);
  EXPECT_EQ(CountOf(IfcSurfaceStyle::Type()), 2u);
  EXPECT_EQ(CountOf(IfcSurfaceStyleShading::Type()), 2u);
  EXPECT_EQ(CountOf(IfcColourRgb::Type()), 2u);

  // assignment -> surface style (both sides) -> shading -> colour
  ASSERT_EQ(red->Styles()->Size(), 1u);
  IfcSurfaceStyle* surface = red->Styles()->Get(0)->_IfcSurfaceStyle();
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->Side(), IfcSurfaceSide::BOTH);
  ASSERT_EQ(surface->Styles()->Size(), 1u);
  IfcSurfaceStyleShading* shading = surface->Styles()->Get(0)->_IfcSurfaceStyleShading();
  ASSERT_NE(shading, nullptr);
  EXPECT_EQ(shading->SurfaceColour()->Red(), 1.0);
  EXPECT_EQ(shading->SurfaceColour()->Blue(), 0.0);
}

TEST_F(ValueCacheTest, OneSingleValuePerNameAndValue) {
  struct Row {
    const char* name;
    const char* property;
    const char* value;
    bool sharedWithSize25A;
  };
  // The last two rows join to the same letters as "Size" and "25A", so a key made by plain
  // concatenation would wrongly share them.
  const Row rows[] = {
      {"same name and value", "Size", "25A", true},
      {"value differs in case", "Size", "25a", false},
      {"same value under another name", "Material", "25A", false},
      {"value with a trailing blank", "Size", "25A ", false},
      {"the same letters split elsewhere", "Si", "ze25A", false},
      {"the same letters all in the name", "Size25A", "", false},
  };
  IfcPropertySingleValue* size = caches.GetPropertySingleValue("Size", "25A");
  EXPECT_STREQ(size->Name(), "Size");
  ASSERT_NE(size->NominalValue(), nullptr);
  ASSERT_NE(size->NominalValue()->_IfcSimpleValue(), nullptr);
  EXPECT_STREQ(size->NominalValue()->_IfcSimpleValue()->_IfcIdentifier(), "25A");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(caches.GetPropertySingleValue(row.property, row.value) == size, row.sharedWithSize25A);
  }
  // One instance from the first request and one for each of the five rows that differ from it.
  EXPECT_EQ(CountOf(IfcPropertySingleValue::Type()), 6u);
}

TEST_F(ValueCacheTest, SingleValuesStaySharedWhileTheCacheGrows) {
  // Many distinct values (as element names give), each found again after all were added.
  std::vector<IfcPropertySingleValue*> made;
  for (int i = 0; i < 5000; ++i) made.push_back(caches.GetPropertySingleValue("Name", "P-" + std::to_string(i)));
  for (int i = 0; i < 5000; ++i) {
    ASSERT_EQ(caches.GetPropertySingleValue("Name", "P-" + std::to_string(i)), made[i]) << i;
    // The text is checked as well as the pointer, so that growth of the cache is shown to leave
    // earlier values intact.
    ASSERT_STREQ(made[i]->NominalValue()->_IfcSimpleValue()->_IfcIdentifier(), ("P-" + std::to_string(i)).c_str());
  }
  EXPECT_EQ(CountOf(IfcPropertySingleValue::Type()), 5000u);
  // Only the cache is emptied; the design lives on. The count above is taken first because the
  // next request adds an instance.
  caches.Clear();
  EXPECT_NE(caches.GetPropertySingleValue("Name", "P-0"), made[0]);  // forgotten, made anew
}

namespace {

struct GroupsRun {
  std::string file;          // the saved text
  size_t reservedEarly = 0;  // the design's memory after the first tenth of the groups
  size_t reservedAtEnd = 0;  // and after the last group
};

// What the builder does with the caches: groups of elements made transient, each element with a
// placement at a point and along directions of its own and a property set with a value of its
// own, and each asking again for the values of an element of the group before. Streamed, the
// design writes after every group, so the values asked again were written and their memory went
// back; whole, everything is saved at the end.
GroupsRun BuildGroups(const std::filesystem::path& dir, bool streamed, int groups) {
  RoseDesign design("groups");
  CVIfcValueElementArray caches;
  caches.Initialize();
  caches.SetDesign(&design);
  design.InitializeHeader();
  design.GetHeaderName()->time_stamp("2026-01-02T03:04:05");
  design.SetDirectory(dir.c_str());
  design.SetPath(streamed ? "streamed.ifc" : "whole.ifc");
  if (streamed) {
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed start is only
    // recorded here.
    EXPECT_TRUE(design.BeginSave());
  }
  GroupsRun run;
  constexpr int kElements = 20;
  for (int g = 0; g < groups; ++g) {
    {
      // The inner braces end this scope before Settle() runs, so the group's transient instances
      // are complete by then.
      const RosePoolScope transient(&design, RoseArena::kTransient);
      for (int e = 0; e < kElements; ++e) {
        for (const int of : {g, g - 1}) {  // its own values, then those of the group before
          if (of < 0) continue;
          // Element 7 of group 3 gets 307, and group 4 asks for 307 again. With 20 elements per
          // group and steps of 100, no two groups overlap.
          const double x = of * 100.0 + e;
          auto* axes = IfcAxis2Placement3D::NewInDesign(&design);
          axes->Location(caches.GetCartesianPoint(3, x, -x, 0.5));
          axes->Axis(caches.GetDirection(3, 0.0, 0.0, 1.0));
          axes->RefDirection(caches.GetDirection(3, 1.0, x, 0.0));
          auto* set = IfcPropertySet::NewInDesign(&design);
          set->HasProperties()->AddUnique(caches.GetPropertySingleValue("Name", "P-" + std::to_string(x)));
          set->HasProperties()->AddUnique(caches.GetPropertySingleValue("Kind", "Pipe"));
          auto* styled = IfcStyledItem::NewInDesign(&design);
          auto* choice = IfcStyleAssignmentSelect::NewInDesign(&design);
          // The remainder is taken first, so group 10 gives 3 / 7.0. Only seven colours exist, and
          // each returns long after it was first written.
          choice->_IfcPresentationStyleAssignment(caches.GetSurfaceStyle(0.5, of % 7 / 7.0, 0.25));
          styled->Styles()->AddUnique(choice);
        }
      }
    }
    design.Settle();
    // With 1000 groups this is the group with index 100. Group 0 has no predecessor and does half
    // the work, so it would be a poor measure.
    if (g == groups / 10) run.reservedEarly = design.Arena().BytesReserved();
  }
  run.reservedAtEnd = design.Arena().BytesReserved();
  // The error takes the place of the file text. For the whole run it is far too short for the
  // caller's size check, which then prints it.
  if (!design.Save()) return {"failed: " + design.LastError()};
  std::ifstream in(design.GetSavePath(), std::ios::binary);
  run.file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}

}  // namespace

TEST_F(ValueCacheTest, ValuesWrittenAndGoneAreReferredToByTheirNumber) {
  varnox::testing::ScopedTempDir dir;
  constexpr int kGroups = 1000;  // 20,000 distinct points, directions and single values
  const GroupsRun whole = BuildGroups(dir.path(), false, kGroups);
  const GroupsRun streamed = BuildGroups(dir.path(), true, kGroups);
  ASSERT_GT(whole.file.size(), 1000000u) << whole.file.substr(0, 200);
  // The same text: a value asked for again after its instance went is written as "#<number>".
  auto data = [](const std::string& file) { return file.substr(file.find("DATA;")); };
  // Plain == inside EXPECT_TRUE keeps a mismatch from printing two texts of over a megabyte. Only
  // the part from "DATA;" on is compared, which leaves the headers out.
  EXPECT_TRUE(data(streamed.file) == data(whole.file));
  EXPECT_NE(whole.file.find("=IFCAXIS2PLACEMENT3D(#"), std::string::npos);
  // The design's memory does not grow with the count of distinct values.
  EXPECT_EQ(streamed.reservedAtEnd, streamed.reservedEarly);
}
