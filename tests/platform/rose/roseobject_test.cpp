// Instances, select values and aggregates: what the stores accept and refuse.
#include "platform/rose/roseobject.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/rose/rose.h"

namespace {

// Builds small designs in memory and checks which values instances, select values and aggregates
// take and which they turn away. Each test makes its own RoseDesign, creates objects in it through
// NewInDesign and reads the outcome back through getters, IsSet or Size. A refusal shows in one of
// two ways: stores that name an attribute or member at run time return false, while typed setters,
// Append and NewObject throw std::invalid_argument. AddUnique returning false is the ordinary
// answer for an element the set already holds.
TEST(RoseObject, InstancesAreNumberedInCreationOrderAndSelectValuesAreNot) {
  RoseDesign d("x");
  auto* a = IfcCartesianPoint::NewInDesign(&d);
  auto* s = IfcAxis2Placement::NewInDesign(&d);
  auto* b = IfcDirection::NewInDesign(&d);
  EXPECT_EQ(a->GetId(), 1u);
  EXPECT_EQ(s->GetId(), 0u);
  EXPECT_EQ(b->GetId(), 2u);
  EXPECT_EQ(d.InstanceCount(), 2u);
  // Instance counts from 0 while ids count from 1, so index 1 is the direction with id 2. The
  // select value made in between has id 0 and leaves no gap in either.
  EXPECT_EQ(d.Instance(1), b);
  EXPECT_EQ(a->GetDesign(), &d);
}

TEST(RoseObject, MakingWhatCannotBeMadeThrows) {
  RoseDesign d("x");
  EXPECT_THROW(RoseObject::NewObject(nullptr, IfcCartesianPoint::Type()), std::invalid_argument);
  EXPECT_THROW(RoseObject::NewObject(&d, IfcRoot::Type()), std::invalid_argument);       // abstract
  EXPECT_THROW(RoseObject::NewObject(&d, IfcFaceBound::Type()), std::invalid_argument);  // only a supertype here
  // A refused creation must not use up a number, or the next instance would leave a gap.
  EXPECT_EQ(d.InstanceCount(), 0u);
}

// One store and whether it should be taken. The store is a plain function pointer, so its lambda
// can capture nothing and gets its objects as arguments: rel is the target, other a project of the
// same design, foreign a project of another one.
struct StoreCase {
  const char* name;
  bool (*store)(IfcRelAggregates* rel, IfcProject* other, IfcProject* foreign);
  bool accepted;
};

TEST(RoseObject, LateBoundStoresCheckNameKindAndType) {
  const StoreCase cases[] = {
      {"text", [](IfcRelAggregates* r, IfcProject*, IfcProject*) { return r->StoreString("Name", "n"); }, true},
      {"unknown attribute", [](IfcRelAggregates* r, IfcProject*, IfcProject*) { return r->StoreString("Nom", "n"); },
       false},
      {"real into text", [](IfcRelAggregates* r, IfcProject*, IfcProject*) { return r->StoreDouble("Name", 1.0); },
       false},
      {"text into reference",
       [](IfcRelAggregates* r, IfcProject*, IfcProject*) { return r->StoreString("RelatingObject", "x"); }, false},
      {"reference", [](IfcRelAggregates* r, IfcProject* p, IfcProject*) { return r->StoreObject("RelatingObject", p); },
       true},
      {"wrong entity", [](IfcRelAggregates* r, IfcProject*, IfcProject*) { return r->StoreObject("OwnerHistory", r); },
       false},
      {"other design",
       [](IfcRelAggregates* r, IfcProject*, IfcProject* f) { return r->StoreObject("RelatingObject", f); }, false},
      {"unset by null", [](IfcRelAggregates* r, IfcProject*, IfcProject*) { return r->StoreString("Name", nullptr); },
       true},
  };
  RoseDesign d("x");
  RoseDesign other("y");
  IfcProject* foreign = IfcProject::NewInDesign(&other);
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh objects for each row keep one store from affecting the next. The row that stores null
    // therefore starts with an unset Name, and clearing what is already unset still counts as
    // accepted.
    auto* rel = IfcRelAggregates::NewInDesign(&d);
    auto* project = IfcProject::NewInDesign(&d);
    EXPECT_EQ(c.store(rel, project, foreign), c.accepted);
  }
}

TEST(RoseObject, EnumerationsByLiteral) {
  RoseDesign d("x");
  auto* site = IfcSite::NewInDesign(&d);
  EXPECT_FALSE(site->StoreEnum("CompositionType", "ELEMENTS"));
  // A literal that is not in the enumeration leaves the attribute unset instead of falling back to
  // some default.
  EXPECT_FALSE(site->IsSet("CompositionType"));
  EXPECT_TRUE(site->StoreEnum("CompositionType", "PARTIAL"));
  EXPECT_EQ(site->CompositionType(), IfcElementCompositionEnum::PARTIAL);
}

TEST(RoseObject, EarlyBoundSettersRefuseInstancesOfAnotherDesign) {
  RoseDesign d("x"), other("y");
  auto* lp = IfcLocalPlacement::NewInDesign(&d);
  auto* foreign = IfcLocalPlacement::NewInDesign(&other);
  // Ids are given per design, so both placements here have id 1. Written as a reference, the
  // foreign one would come out as #1, which in this design names lp itself.
  EXPECT_THROW(lp->PlacementRelTo(foreign), std::invalid_argument);
  auto* loop = IfcPolyLoop::NewInDesign(&d);
  EXPECT_THROW(loop->Polygon()->Append(IfcCartesianPoint::NewInDesign(&other)), std::invalid_argument);
  EXPECT_THROW(loop->Polygon()->Append(nullptr), std::invalid_argument);
  // The refused Append calls did create the list by asking for it, but put nothing in it.
  EXPECT_EQ(loop->Polygon()->Size(), 0u);
}

TEST(RoseObject, TextsAreCopiedIntoTheDesign) {
  RoseDesign d("x");
  auto* p = IfcProject::NewInDesign(&d);
  std::string name = "first";
  p->Name(name);
  // Changing the caller's string would show in the next check if the setter had kept a pointer to
  // its characters.
  name = "changed";
  EXPECT_STREQ(p->Name(), "first");
  // A text that was never set reads as null, not as an empty string, so callers must test it
  // before use.
  EXPECT_EQ(p->Description(), nullptr);
}

TEST(RoseObject, TypeCastViewsAsSupertypesOnly) {
  RoseDesign d("x");
  auto* beam = IfcBeam::NewInDesign(&d);
  RoseObject* o = beam;
  EXPECT_EQ(o->TypeCast<IfcProduct>(), beam);
  EXPECT_EQ(o->TypeCast<IfcRoot>(), beam);
  // A cast to an entity the beam does not derive from gives null rather than throwing, so the
  // result has to be checked.
  EXPECT_EQ(o->TypeCast<IfcFlowSegment>(), nullptr);
  EXPECT_EQ(RoseCast<IfcBeam>(nullptr), nullptr);
  // An instance resolves to itself, so code may resolve an object without first asking whether it
  // is a reference.
  EXPECT_EQ(o->ResolveReference(), o);
}

TEST(RoseUnion, MembersByNameAndByEarlyBoundSetter) {
  RoseDesign d("x");
  auto* axes = IfcAxis2Placement3D::NewInDesign(&d);
  auto* s = IfcAxis2Placement::NewInDesign(&d);
  // An unknown member name is refused and leaves the select value without a chosen member.
  EXPECT_FALSE(s->SelectMember("_IfcAxis2Placement4D"));
  EXPECT_EQ(s->GetSelectedMember(), nullptr);
  EXPECT_TRUE(s->SelectMember("_IfcAxis2Placement2D"));
  // This store names no member: it goes to the one chosen last, so SelectMember has to come first.
  // The same object is taken below once the 3D member is chosen.
  EXPECT_FALSE(s->StoreObject(axes)) << "a 3D placement is not a 2D placement";
  EXPECT_FALSE(s->StoreDouble(1.0));
  EXPECT_TRUE(s->SelectMember("_IfcAxis2Placement3D"));
  EXPECT_TRUE(s->StoreObject(axes));
  EXPECT_STREQ(s->GetSelectedMember(), "_IfcAxis2Placement3D");
  EXPECT_EQ(s->_IfcAxis2Placement3D(), axes);
  EXPECT_EQ(s->_IfcAxis2Placement2D(), nullptr);

  auto* m = IfcMeasureValue::NewInDesign(&d);
  m->_IfcRatioMeasure(0.25);
  EXPECT_EQ(m->_IfcRatioMeasure(), 0.25);
  // A number read from a member that is not chosen is 0.0, the same as a stored zero. Only
  // GetSelectedMember tells the two apart.
  EXPECT_EQ(m->_IfcLengthMeasure(), 0.0) << "another member is chosen";
  auto* v = IfcValue::NewInDesign(&d);
  // The cast gets a wrong select type past the compiler, so that the check at run time is what
  // refuses it.
  EXPECT_THROW(v->_IfcSimpleValue(reinterpret_cast<IfcSimpleValue*>(m)), std::invalid_argument);
  v->_IfcMeasureValue(m);
  EXPECT_EQ(v->_IfcMeasureValue(), m);
}

TEST(RoseAggregate, CreatedEmptyOnFirstAccess) {
  RoseDesign d("x");
  auto* p = IfcCartesianPoint::NewInDesign(&d);
  EXPECT_FALSE(p->IsSet("Coordinates"));
  ListOfDouble* c = p->Coordinates();
  // Merely asking for the list makes the attribute count as set, so test with IsSet before calling
  // the getter.
  EXPECT_TRUE(p->IsSet("Coordinates"));
  EXPECT_EQ(c->Size(), 0u);
  EXPECT_EQ(p->Coordinates(), c);
}

TEST(RoseAggregate, ListsKeepOrderAndDuplicates) {
  RoseDesign d("x");
  auto* line = IfcPolyline::NewInDesign(&d);
  auto* a = IfcCartesianPoint::NewInDesign(&d);
  auto* b = IfcCartesianPoint::NewInDesign(&d);
  // Positions count from 0 in the order of appending: index 2 is the second a and index 4 the last
  // b.
  for (auto* p : {a, b, a, a, b}) line->Points()->Append(p);
  ASSERT_EQ(line->Points()->Size(), 5u);
  EXPECT_EQ(line->Points()->Get(2), a);
  EXPECT_EQ(line->Points()->Get(4), b);
  auto* person = IfcPerson::NewInDesign(&d);
  for (int i = 0; i < 100; ++i) person->MiddleNames()->Append(std::to_string(i));
  EXPECT_STREQ(person->MiddleNames()->Get(99), "99");
}

TEST(RoseAggregate, SetsHoldEachInstanceAndEachSelectValueOnce) {
  RoseDesign d("x");
  auto* layer = IfcPresentationLayerAssignment::NewInDesign(&d);
  auto* rep = IfcShapeRepresentation::NewInDesign(&d);
  auto* first = IfcLayeredItem::NewInDesign(&d);
  first->_IfcRepresentation(rep);
  // A second select value around the same representation. The set compares what select values
  // hold, not their addresses, so it counts as the element already there.
  auto* same = IfcLayeredItem::NewInDesign(&d);
  same->_IfcRepresentation(rep);
  EXPECT_TRUE(layer->AssignedItems()->AddUnique(first));
  EXPECT_FALSE(layer->AssignedItems()->AddUnique(same)) << "holds the same representation";
  EXPECT_FALSE(layer->AssignedItems()->AddUnique(first));

  auto* set = IfcPropertySet::NewInDesign(&d);
  auto* p = IfcPropertySingleValue::NewInDesign(&d);
  EXPECT_TRUE(set->HasProperties()->AddUnique(p));
  EXPECT_FALSE(set->HasProperties()->AddUnique(p));
  EXPECT_EQ(set->HasProperties()->Size(), 1u);
}

TEST(RoseAggregate, LargeSetsStayFreeOfDuplicates) {
  RoseDesign d("x");
  std::vector<IfcFace*> faces;
  for (int i = 0; i < 20000; ++i) faces.push_back(IfcFace::NewInDesign(&d));
  // Room reserved for none, fewer than the sets search linearly, more, all and beyond.
  for (const size_t reserved : {0, 8, 40, 20000, 30000}) {
    SCOPED_TRACE(reserved);
    auto* shell = IfcClosedShell::NewInDesign(&d);
    // Reserving makes room but adds no elements: the size checked at the end is 20000 even where
    // 30000 were reserved.
    shell->CfsFaces()->Reserve(reserved);
    for (int i = 0; i < 20000; ++i) {
      ASSERT_TRUE(shell->CfsFaces()->AddUnique(faces[i]));
      // Repeats are tried while the set is still growing, so a lookup that fails after a change of
      // size is caught near that point. Face i / 2 is already in: i = 3 tries face 1 again, i = 10
      // face 5.
      if (i % 7 == 3) {
        ASSERT_FALSE(shell->CfsFaces()->AddUnique(faces[i / 2]));
      }
    }
    for (int i = 0; i < 20000; i += 7) ASSERT_FALSE(shell->CfsFaces()->AddUnique(faces[i]));
    EXPECT_EQ(shell->CfsFaces()->Size(), 20000u);
    // Elements stay in the order they were added, also in a set this large.
    EXPECT_EQ(shell->CfsFaces()->Get(12345), faces[12345]);
  }
}

}  // namespace
