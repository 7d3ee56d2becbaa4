// A small plant model built with every entity class, select member and aggregate kind of the
// toolkit, as the exporter builds its files: project structure, units, contexts, a beam with one
// solid per profile kind, a system of flow elements with type objects, one faceted B-rep,
// styles, a layer and property sets. Valid IFC4 and IFC2X3 content.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rose/rose.h"

namespace rosetest {

// Texts that must come back from a reader exactly.
inline const char* const kTrickyTexts[] = {
    "O'Brien \\ back\\slash",
    "\xE9\x85\x8D\xE7\xAE\xA1 25A",                      // Japanese
    "\xEF\xBC\xB0\xEF\xBC\xA9\xEF\xBC\xB0\xEF\xBC\xA5",  // full-width PIPE
    "M\xC3\xBCller",
    "clef \xF0\x9D\x84\x9E above U+FFFF",
};

// Reals that must come back from a reader exactly.
inline const double kTrickyReals[] = {0.1,       1e-5,   1e20,   8.262465990577772,      0.0174532925199433,
                                      1.0 / 3.0, -250.0, 5e-324, 1.7976931348623157e308, 123456789.125};

// The constructor does the whole job: Build() fills the design in one pass, and the public
// pointers then let a test find the beam and two of its property sets in the written file. The
// helpers share the owner history, storey, contexts and layer kept in the fields, so a new step in
// Build() has to come after the fields it uses are set. The class deletes none of the objects it
// creates.
class EveryClassModel {
public:
  // Builds the model into the design; simple select members that IFC2X3 lacks are left out
  // when forIfc2x3 is set.
  EveryClassModel(RoseDesign* design, bool forIfc2x3) : d_(design), ifc2x3_(forIfc2x3) { Build(); }

  IfcBeam* beam = nullptr;
  // Holds one property per entry of kTrickyTexts, plus the list property "Port".
  IfcPropertySet* textSet = nullptr;
  // Holds the properties r0 to r9, numbered in the order of kTrickyReals.
  IfcPropertySet* realSet = nullptr;

private:
  RoseDesign* d_;
  bool ifc2x3_;
  // The last number used for a GlobalId. Guid() raises it before encoding, so the first id encodes
  // 1.
  uint64_t guid_ = 0;
  // Root() hands this one history to the objects it sets up, so OwnerHistory() must run before the
  // first Root() call.
  IfcOwnerHistory* history_ = nullptr;
  // Representation() picks this sub-context for swept solids and brep_ for the faceted one.
  IfcGeometricRepresentationSubContext* body_ = nullptr;
  IfcGeometricRepresentationSubContext* brep_ = nullptr;
  IfcBuildingStorey* storey_ = nullptr;
  IfcLocalPlacement* storeyPlacement_ = nullptr;
  IfcPresentationStyleAssignment* style_ = nullptr;
  IfcPresentationLayerAssignment* layer_ = nullptr;
  // Null until the first Contain() call creates it; later calls add to the same relation.
  IfcRelContainedInSpatialStructure* contained_ = nullptr;
  // Counts the items styled so far; Style() derives the next colour from it.
  int colour_ = 0;

  // Creates an object of a type known at compile time in the model's design. EverySimpleMember()
  // uses RoseObject::NewObject instead, because there the type is known only at run time.
  template <class T>
  T* New() {
    return T::NewInDesign(d_);
  }

  // The number of values sets the dimension of the point: profiles and their loops pass two,
  // placements pass three.
  IfcCartesianPoint* Point(std::initializer_list<double> c) {
    auto* p = New<IfcCartesianPoint>();
    for (double v : c) p->Coordinates()->Append(v);
    return p;
  }
  IfcDirection* Direction(std::initializer_list<double> c) {
    auto* p = New<IfcDirection>();
    for (double v : c) p->DirectionRatios()->Append(v);
    return p;
  }
  // Writes a counter in base 64, from the right, over 22 zeros. Ids are therefore unique within
  // one model and identical from run to run, but two models share the same ids. Counter 1 gives 21
  // zeros and "1"; counter 64 gives 20 zeros and "10". The digits follow the order IFC uses for
  // its compressed GlobalId, which differs from ordinary Base64.
  std::string Guid() {
    static const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
    std::string g(22, '0');
    uint64_t v = ++guid_;
    // Six bits make one digit. The loop ends as soon as nothing is left of the counter, and the
    // zeros from the initial fill stay as leading digits.
    for (int i = 21; i >= 0 && v; --i, v >>= 6) g[i] = kAlphabet[v & 63];
    return g;
  }
  // Each call uses up a new id, so call it once per object.
  void Root(IfcRoot* r) {
    r->GlobalId(Guid());
    r->OwnerHistory(history_);
  }
  // Sets both directions or neither, as IFC requires the two to go together. Without them a reader
  // takes the default Z and X axes, so the model covers the short and the full form of a
  // placement.
  IfcAxis2Placement3D* Axes3(IfcCartesianPoint* at, bool withAxes) {
    auto* a = New<IfcAxis2Placement3D>();
    a->Location(at);
    if (withAxes) {
      a->Axis(Direction({0, 0, 1}));
      a->RefDirection(Direction({1, 0, 0}));
    }
    return a;
  }
  // Relative placements, the world coordinate system and mapping origins take a select, not the
  // placement itself, so the placement is wrapped in a select object here.
  IfcAxis2Placement* Select3(IfcAxis2Placement3D* a) {
    auto* s = New<IfcAxis2Placement>();
    s->_IfcAxis2Placement3D(a);
    return s;
  }
  // A null relTo, as passed for the site, leaves the placement without a parent. The coordinates
  // are otherwise relative to relTo.
  IfcLocalPlacement* Placement(double x, double y, double z, IfcLocalPlacement* relTo) {
    auto* lp = New<IfcLocalPlacement>();
    lp->PlacementRelTo(relTo);
    lp->RelativePlacement(Select3(Axes3(Point({x, y, z}), false)));
    return lp;
  }
  IfcAxis2Placement2D* Profile2D() {
    auto* a = New<IfcAxis2Placement2D>();
    a->Location(Point({0, 0}));
    a->RefDirection(Direction({1, 0}));
    return a;
  }
  // The value selects are nested: the text goes into an IfcSimpleValue, and that goes into the
  // IfcValue a property takes.
  IfcValue* Identifier(const char* text) {
    auto* s = New<IfcSimpleValue>();
    s->_IfcIdentifier(text);
    auto* v = New<IfcValue>();
    v->_IfcSimpleValue(s);
    return v;
  }
  IfcPropertySingleValue* Single(const char* name, IfcValue* value) {
    auto* p = New<IfcPropertySingleValue>();
    p->Name(name);
    p->Description("");
    p->NominalValue(value);
    return p;
  }

  // The order carries dependencies. OwnerHistory() precedes the first Root(); the storey and its
  // placement, the two sub-contexts and the layer must exist before Beam() and System(), whose
  // helpers read them from the fields without checking for null.
  void Build() {
    d_->InitializeHeader();
    d_->GetHeaderName()->originating_system("Varnox");
    d_->GetHeaderDescription()->description()->Append("");
    OwnerHistory();
    auto* project = New<IfcProject>();
    Root(project);
    project->Name("");
    auto* site = New<IfcSite>();
    auto* building = New<IfcBuilding>();
    storey_ = New<IfcBuildingStorey>();
    IfcLocalPlacement* sitePlacement = Placement(0, 0, 0, nullptr);
    // The placements form a chain from site to building to storey, and the products are later
    // placed relative to the storey's.
    IfcLocalPlacement* buildingPlacement = Placement(0, 0, 0, sitePlacement);
    storeyPlacement_ = Placement(0, 0, 0, buildingPlacement);
    SpatialElement(site, sitePlacement);
    SpatialElement(building, buildingPlacement);
    SpatialElement(storey_, storeyPlacement_);
    project->UnitsInContext(Units());
    Aggregate(project, site);
    Aggregate(site, building);
    Aggregate(building, storey_);
    auto* context = New<IfcGeometricRepresentationContext>();
    context->ContextType("Model");
    context->CoordinateSpaceDimension(3);
    context->Precision(1e-6);
    context->WorldCoordinateSystem(Select3(Axes3(Point({0, 0, 0}), false)));
    project->RepresentationContexts()->AddUnique(context);
    body_ = SubContext(context, "Body");
    brep_ = SubContext(context, "Brep");
    layer_ = New<IfcPresentationLayerAssignment>();
    layer_->Name("Beam");
    Beam();
    System(building);
  }

  // Nothing here goes through Root(): in IFC these objects have no GlobalId, and the history that
  // Root() would assign is only being made.
  void OwnerHistory() {
    history_ = New<IfcOwnerHistory>();
    auto* person = New<IfcPerson>();
    person->GivenName("");
    person->FamilyName("");
    // Two values, so that a list of plain strings with more than one element gets written.
    person->MiddleNames()->Append("A");
    person->MiddleNames()->Append("B");
    auto* both = New<IfcPersonAndOrganization>();
    both->ThePerson(person);
    auto* own = New<IfcOrganization>();
    own->Name("");
    both->TheOrganization(own);
    auto* app = New<IfcApplication>();
    auto* maker = New<IfcOrganization>();
    maker->Name("Corvane Co. Ltd.");
    app->ApplicationDeveloper(maker);
    app->Version("1.0.0.0");
    app->ApplicationFullName("Varnox Model Exporter");
    app->ApplicationIdentifier("Varnox");
    history_->OwningUser(both);
    history_->OwningApplication(app);
    history_->ChangeAction(IfcChangeActionEnum::NOCHANGE);
    // A constant instead of the current time, so the written value does not change between runs.
    history_->CreationDate(1700000000);
  }

  void SpatialElement(IfcSpatialStructureElement* e, IfcLocalPlacement* placement) {
    Root(e);
    e->Name("");
    e->Description("");
    e->CompositionType(IfcElementCompositionEnum::ELEMENT);
    e->ObjectPlacement(placement);
  }

  // The unit list and the conversion factor both take a select, so a unit is wrapped before it is
  // handed to either.
  IfcUnit* NamedUnit(IfcNamedUnit* u) {
    auto* s = New<IfcUnit>();
    s->_IfcNamedUnit(u);
    return s;
  }

  // Sets millimetres for length and degrees for plane angle. Numbers elsewhere in the model depend
  // on this: the Angle(90) of the bend and the flange slope of 5.0 are degrees, and profile sizes
  // are millimetres.
  IfcUnitAssignment* Units() {
    auto* units = New<IfcUnitAssignment>();
    auto* mm = New<IfcSIUnit>();
    mm->UnitType(IfcUnitEnum::LENGTHUNIT);
    mm->Prefix(IfcSIPrefix::MILLI);
    mm->Name(IfcSIUnitName::METRE);
    units->Units()->AddUnique(NamedUnit(mm));
    auto* mm2 = New<IfcSIUnit>();
    mm2->UnitType(IfcUnitEnum::AREAUNIT);
    mm2->Prefix(IfcSIPrefix::MILLI);
    mm2->Name(IfcSIUnitName::SQUARE_METRE);
    units->Units()->AddUnique(NamedUnit(mm2));
    auto* degree = New<IfcConversionBasedUnit>();
    auto* dims = New<IfcDimensionalExponents>();
    // A plane angle has no dimension, so the seven exponents are all zero; they are still set one
    // by one.
    dims->LengthExponent(0);
    dims->MassExponent(0);
    dims->TimeExponent(0);
    dims->ElectricCurrentExponent(0);
    dims->ThermodynamicTemperatureExponent(0);
    dims->AmountOfSubstanceExponent(0);
    dims->LuminousIntensityExponent(0);
    degree->Dimensions(dims);
    degree->UnitType(IfcUnitEnum::PLANEANGLEUNIT);
    degree->Name("DEGREE");
    auto* factor = New<IfcMeasureWithUnit>();
    auto* ratio = New<IfcMeasureValue>();
    // One degree is pi / 180, about 0.01745 radians. The factor is stated in the SI radian created
    // below, which serves only as its unit and is not added to the project's unit list.
    ratio->_IfcRatioMeasure(0.0174532925199433);
    auto* value = New<IfcValue>();
    value->_IfcMeasureValue(ratio);
    factor->ValueComponent(value);
    auto* radian = New<IfcSIUnit>();
    radian->UnitType(IfcUnitEnum::PLANEANGLEUNIT);
    radian->Name(IfcSIUnitName::RADIAN);
    factor->UnitComponent(NamedUnit(radian));
    degree->ConversionFactor(factor);
    units->Units()->AddUnique(NamedUnit(degree));
    return units;
  }

  // Makes one relation per pair; three calls link project, site, building and storey into a tree.
  void Aggregate(IfcObjectDefinition* whole, IfcObjectDefinition* part) {
    auto* rel = New<IfcRelAggregates>();
    Root(rel);
    rel->Name("");
    rel->Description("");
    rel->RelatingObject(whole);
    rel->RelatedObjects()->AddUnique(part);
  }

  IfcGeometricRepresentationSubContext* SubContext(IfcGeometricRepresentationContext* parent, const char* id) {
    auto* sub = New<IfcGeometricRepresentationSubContext>();
    sub->ContextIdentifier(id);
    // Copies the type from the parent, so the parent's ContextType must be set before its
    // sub-contexts are made.
    sub->ContextType(parent->ContextType());
    sub->ParentContext(parent);
    sub->TargetView(IfcGeometricProjectionEnum::MODEL_VIEW);
    return sub;
  }

  // A styled item for the item, each with its own colour and so its own style chain.
  void Style(IfcRepresentationItem* item) {
    auto* colour = New<IfcColourRgb>();
    // Red rises in tenths while blue falls: the fourth item has red 0.3 and blue 0.7. The modulo
    // keeps both between 0 and 1, and after ten items the colours start over, though the style
    // objects are still new ones.
    double c = (colour_++ % 10) / 10.0;
    colour->Red(c);
    colour->Green(0.5);
    colour->Blue(1.0 - c);
    auto* shading = New<IfcSurfaceStyleShading>();
    shading->SurfaceColour(colour);
    // The chain runs from colour to shading, surface style, assignment and styled item, with a
    // select object wrapped around the value at three of the links.
    auto* element = New<IfcSurfaceStyleElementSelect>();
    element->_IfcSurfaceStyleShading(shading);
    auto* surface = New<IfcSurfaceStyle>();
    surface->Side(IfcSurfaceSide::BOTH);
    surface->Name("");
    surface->Styles()->AddUnique(element);
    auto* presentation = New<IfcPresentationStyleSelect>();
    presentation->_IfcSurfaceStyle(surface);
    auto* assignment = New<IfcPresentationStyleAssignment>();
    assignment->Styles()->AddUnique(presentation);
    auto* styled = New<IfcStyledItem>();
    auto* select = New<IfcStyleAssignmentSelect>();
    select->_IfcPresentationStyleAssignment(assignment);
    styled->Styles()->AddUnique(select);
    styled->Item(item);
  }

  IfcExtrudedAreaSolid* Extrusion(IfcProfileDef* profile, double depth) {
    // Set here for extruded profiles so that callers need not do it. The revolved circle in
    // BeamItems() does not pass through here and sets its own type.
    profile->ProfileType(IfcProfileTypeEnum::AREA);
    auto* s = New<IfcExtrudedAreaSolid>();
    s->SweptArea(profile);
    s->Position(Axes3(Point({0, 0, 0}), true));
    s->ExtrudedDirection(Direction({0, 0, 1}));
    s->Depth(depth);
    return s;
  }

  // Builds a closed curve from corner points, with one two-point polyline per edge. Neighbouring
  // edges share the same point object, so their ends meet exactly. The first corner must not be
  // repeated at the end, or the closing edge would have no length.
  IfcCompositeCurve* Loop(std::vector<std::pair<double, double>> uv) {
    auto* curve = New<IfcCompositeCurve>();
    std::vector<IfcCartesianPoint*> pts;
    for (auto [u, v] : uv) pts.push_back(Point({u, v}));
    for (size_t i = 0; i < pts.size(); ++i) {
      auto* line = New<IfcPolyline>();
      line->Points()->Append(pts[i]);
      // The modulo closes the loop: with four corners, i = 3 joins corner 3 back to corner 0.
      line->Points()->Append(pts[(i + 1) % pts.size()]);
      auto* seg = New<IfcCompositeCurveSegment>();
      seg->Transition(IfcTransitionCode::CONTINUOUS);
      seg->SameSense(true);
      seg->ParentCurve(line);
      curve->Segments()->Append(seg);
    }
    // IFC makes this a three-valued logical, which also has an unknown state, hence RoseLogical
    // instead of a bool.
    curve->SelfIntersect(RoseLogical::False);
    return curve;
  }

  // Returns eight extrusions, one for each profile kind, and one revolved circle. They are not
  // placed apart but share the same origin, as the model is made for its content and not for its
  // look.
  std::vector<IfcRepresentationItem*> BeamItems() {
    std::vector<IfcRepresentationItem*> items;
    auto* ishape = New<IfcIShapeProfileDef>();
    ishape->Position(Profile2D());
    ishape->OverallWidth(100);
    ishape->OverallDepth(200);
    ishape->WebThickness(5.5);
    ishape->FlangeThickness(8);
    items.push_back(Extrusion(ishape, 3000));
    auto* tshape = New<IfcTShapeProfileDef>();
    tshape->Position(Profile2D());
    tshape->Depth(150);
    tshape->FlangeWidth(100);
    tshape->WebThickness(6);
    tshape->FlangeThickness(9);
    items.push_back(Extrusion(tshape, 1000));
    auto* lshape = New<IfcLShapeProfileDef>();
    lshape->Position(Profile2D());
    lshape->Depth(50);
    lshape->Width(50);
    lshape->Thickness(6);
    items.push_back(Extrusion(lshape, 1000));
    auto* ushape = New<IfcUShapeProfileDef>();
    ushape->Position(Profile2D());
    ushape->Depth(100);
    ushape->FlangeWidth(50);
    ushape->WebThickness(6);
    ushape->FlangeThickness(8.262465990577772);
    ushape->FlangeSlope(5.0);
    items.push_back(Extrusion(ushape, 1000));
    auto* rect = New<IfcRectangleProfileDef>();
    rect->Position(Profile2D());
    rect->XDim(100);
    rect->YDim(9);
    items.push_back(Extrusion(rect, 1000));
    auto* hollow = New<IfcRectangleHollowProfileDef>();
    hollow->Position(Profile2D());
    hollow->XDim(100);
    hollow->YDim(50);
    hollow->WallThickness(3.2);
    items.push_back(Extrusion(hollow, 1000));
    auto* closed = New<IfcArbitraryClosedProfileDef>();
    // A name outside ASCII, so text encoding is exercised on a profile as well as on properties.
    closed->ProfileName(kTrickyTexts[1]);
    closed->OuterCurve(Loop({{0, 0}, {100, 0}, {100, 50}, {0, 50}}));
    items.push_back(Extrusion(closed, 1000));
    auto* voids = New<IfcArbitraryProfileDefWithVoids>();
    voids->ProfileName("with holes");
    voids->OuterCurve(Loop({{0, 0}, {100, 0}, {100, 100}, {0, 100}}));
    // The two holes lie inside the 100 by 100 outline and do not touch each other, which keeps the
    // profile valid.
    voids->InnerCurves()->AddUnique(Loop({{10, 10}, {20, 10}, {20, 20}, {10, 20}}));
    voids->InnerCurves()->AddUnique(Loop({{50, 50}, {60, 50}, {60, 60}, {50, 60}}));
    items.push_back(Extrusion(voids, 1000));
    auto* circle = New<IfcCircleProfileDef>();
    circle->ProfileType(IfcProfileTypeEnum::AREA);
    circle->Position(Profile2D());
    circle->Radius(25);
    auto* bend = New<IfcRevolvedAreaSolid>();
    bend->SweptArea(circle);
    bend->Position(Axes3(Point({0, 0, 0}), true));
    auto* axis = New<IfcAxis1Placement>();
    // The axis runs parallel to X, 100 away from the centre of the circle. With a radius of 25 the
    // circle stays clear of it, so the bend reaches from 75 to 125 from the axis; an axis crossing
    // the circle would make the solid intersect itself.
    axis->Location(Point({0, -100, 0}));
    axis->Axis(Direction({1, 0, 0}));
    bend->Axis(axis);
    bend->Angle(90);
    items.push_back(bend);
    return items;
  }

  // The brep flag chooses the sub-context and the representation type together, so the two cannot
  // disagree. The identifier stays "Body" in both cases. Items are styled here, so callers must
  // not style them again.
  IfcShapeRepresentation* Representation(const std::vector<IfcRepresentationItem*>& items, bool brep) {
    auto* rep = New<IfcShapeRepresentation>();
    rep->ContextOfItems(brep ? brep_ : body_);
    rep->RepresentationIdentifier("Body");
    rep->RepresentationType(brep ? "Brep" : "SweptSolid");
    for (IfcRepresentationItem* item : items) {
      Style(item);
      rep->Items()->AddUnique(item);
    }
    return rep;
  }

  // Gives the product its shape and puts the same representation on the shared layer. RepOf()
  // relies on the representation being the first one in the new definition shape.
  void Shape(IfcProduct* product, IfcShapeRepresentation* rep) {
    auto* shape = New<IfcProductDefinitionShape>();
    shape->Representations()->Append(rep);
    product->Representation(shape);
    auto* item = New<IfcLayeredItem>();
    item->_IfcRepresentation(rep);
    layer_->AssignedItems()->AddUnique(item);
  }

  // Keeps a single containment relation for the storey: the beam's call creates it, and the five
  // flow elements join it.
  void Contain(IfcProduct* product) {
    if (!contained_) {
      contained_ = New<IfcRelContainedInSpatialStructure>();
      Root(contained_);
      contained_->Name("");
      contained_->Description("");
      contained_->RelatingStructure(storey_);
    }
    contained_->RelatedElements()->AddUnique(product);
  }

  void Beam() {
    beam = New<IfcBeam>();
    Root(beam);
    beam->Name(kTrickyTexts[0]);
    beam->ObjectType(kTrickyTexts[1]);
    beam->ObjectPlacement(Placement(10, 20, 30, storeyPlacement_));
    Shape(beam, Representation(BeamItems(), false));
    Contain(beam);
    textSet = PropertySet(beam, "Pset_Texts");
    // The text is both name and value, so a reader finds the property by the text itself, and a
    // name damaged on the way shows up as a missing key.
    for (const char* t : kTrickyTexts) textSet->HasProperties()->AddUnique(Single(t, Identifier(t)));
    auto* list = New<IfcPropertyListValue>();
    list->Name("Port");
    list->Description("");
    // The order of these values counts: the test compares the list that comes back as 1, 2, 3.
    for (const char* v : {"1", "2", "3"}) list->ListValues()->Append(Identifier(v));
    textSet->HasProperties()->AddUnique(list);
    realSet = PropertySet(beam, "Pset_Reals");
    int k = 0;
    for (double r : kTrickyReals) {
      auto* m = New<IfcMeasureValue>();
      m->_IfcLengthMeasure(r);
      auto* v = New<IfcValue>();
      v->_IfcMeasureValue(m);
      // The temporary string behind c_str() lives until the end of this statement, so the pointer
      // stays valid throughout the call to Single().
      realSet->HasProperties()->AddUnique(Single(("r" + std::to_string(k++)).c_str(), v));
    }
    EverySimpleMember(PropertySet(beam, "Pset_Members"));
  }

  // Attaches a new set to the object through a relation of its own, so one object can have several
  // sets. The set comes back without properties, for the caller to fill.
  IfcPropertySet* PropertySet(IfcObjectDefinition* object, const char* name) {
    auto* set = New<IfcPropertySet>();
    Root(set);
    set->Name(name);
    set->Description("");
    auto* rel = New<IfcRelDefinesByProperties>();
    Root(rel);
    rel->Name("");
    rel->Description("");
    rel->RelatedObjects()->AddUnique(object);
    auto* select = New<IfcPropertySetDefinitionSelect>();
    select->_IfcPropertySetDefinition(set);
    rel->RelatingPropertyDefinition(select);
    return set;
  }

  // One property per simple member of the value selects, through the late-bound member choice.
  void EverySimpleMember(IfcPropertySet* set) {
    // The loop runs over the type tables, so a simple member added to either select is covered
    // without a change here.
    for (const RoseType* t : {IfcMeasureValue::Type(), IfcSimpleValue::Type()}) {
      for (unsigned m = 0; m < t->memberCount; ++m) {
        const RoseMemberDesc& member = t->members[m];
        // A value type that IFC2X3 lacks would make Save() fail for that schema.
        if (ifc2x3_ && !member.inIfc2x3) continue;
        auto* u = static_cast<RoseUnion*>(RoseObject::NewObject(d_, t));
        u->SelectMember(member.name);
        // The value depends on the storage kind and not on the member: string members all get the
        // same date text, and real members all get 0.5.
        switch (member.kind) {
          case RoseKind::String: u->StoreString("2020-01-01"); break;
          case RoseKind::Real: u->StoreDouble(0.5); break;
          case RoseKind::Integer: u->StoreInteger(1); break;
          case RoseKind::Boolean: u->StoreBoolean(true); break;
          case RoseKind::Logical: u->StoreLogical(RoseLogical::Unknown); break;
          // This continue belongs to the for loop, so a member of any other kind gets no property.
          default: continue;
        }
        auto* v = New<IfcValue>();
        // The outer select must name the member that matches the type of u, since StoreObject()
        // receives it only as a general object.
        v->SelectMember(t == IfcMeasureValue::Type() ? "_IfcMeasureValue" : "_IfcSimpleValue");
        v->StoreObject(u);
        // Adding 1 skips the leading underscore of the member name, so "_IfcLengthMeasure" gives a
        // property called "IfcLengthMeasure".
        set->HasProperties()->AddUnique(Single(member.name + 1, v));
      }
    }
  }

  // Builds a closed solid from four corner points that the faces share, so neighbouring faces meet
  // in the same instances.
  IfcRepresentationItem* Tetrahedron() {
    auto* brep = New<IfcFacetedBrep>();
    auto* shell = New<IfcClosedShell>();
    brep->Outer(shell);
    IfcCartesianPoint* p[4] = {Point({0, 0, 0}), Point({100, 0, 0}), Point({0, 100, 0}), Point({0, 0, 100})};
    // Corners run counter-clockwise as seen from outside, so the normals point outwards. Face 0,
    // 2, 1 lies in the plane z = 0 and faces down, away from corner 3. Each edge is used by two
    // faces in opposite directions; reversing one face would break that.
    const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
    for (const auto& f : faces) {
      auto* loop = New<IfcPolyLoop>();
      for (int i : f) loop->Polygon()->Append(p[i]);
      auto* bound = New<IfcFaceOuterBound>();
      bound->Bound(loop);
      bound->Orientation(true);
      auto* face = New<IfcFace>();
      face->Bounds()->AddUnique(bound);
      shell->CfsFaces()->AddUnique(face);
    }
    return brep;
  }

  // Gives the product a type object whose map reuses the product's own representation, so no
  // second geometry is made. The type is returned because each class has its own enumeration for
  // PredefinedType, which the caller sets.
  template <class Type>
  Type* TypeObject(IfcProduct* product, IfcShapeRepresentation* rep) {
    auto* type = New<Type>();
    Root(type);
    auto* map = New<IfcRepresentationMap>();
    map->MappedRepresentation(rep);
    map->MappingOrigin(Select3(Axes3(Point({0, 0, 0}), true)));
    type->RepresentationMaps()->Append(map);
    auto* rel = New<IfcRelDefinesByType>();
    Root(rel);
    rel->RelatedObjects()->AddUnique(product);
    rel->RelatingType(type);
    return type;
  }

  // Creates one element, places it on the storey at the given x, and enters it in both the
  // system's group and the storey's containment. With brep set its shape is the tetrahedron,
  // otherwise an extruded circle.
  template <class Product>
  Product* FlowElement(IfcRelAssignsToGroup* group, const char* name, double x, bool brep) {
    auto* e = New<Product>();
    Root(e);
    e->Name(name);
    e->Description("");
    e->ObjectPlacement(Placement(x, 0, 0, storeyPlacement_));
    std::vector<IfcRepresentationItem*> items;
    if (brep) {
      items.push_back(Tetrahedron());
    } else {
      auto* circle = New<IfcCircleProfileDef>();
      circle->Position(Profile2D());
      circle->Radius(30);
      items.push_back(Extrusion(circle, 500));
    }
    IfcShapeRepresentation* rep = Representation(items, brep);
    Shape(e, rep);
    group->RelatedObjects()->AddUnique(e);
    Contain(e);
    return e;
  }

  // The group relation is made first because FlowElement() adds its product to it. The five
  // elements stand 1000 apart along X, and their shapes are at most 100 wide, so they do not
  // overlap.
  void System(IfcBuilding* building) {
    auto* group = New<IfcRelAssignsToGroup>();
    Root(group);
    group->RelatedObjectsType(IfcObjectTypeEnum::PRODUCT);
    auto* system = New<IfcSystem>();
    Root(system);
    system->Name(kTrickyTexts[2]);
    system->ObjectType("");
    auto* serves = New<IfcRelServicesBuildings>();
    Root(serves);
    serves->RelatingSystem(system);
    serves->RelatedBuildings()->AddUnique(building);
    group->RelatingGroup(system);

    // The one element with a faceted shape, and so the one use of the brep sub-context.
    auto* pipe = FlowElement<IfcFlowSegment>(group, "pipe", 1000, true);
    TypeObject<IfcPipeSegmentType>(pipe, RepOf(pipe))->PredefinedType(IfcPipeSegmentTypeEnum::NOTDEFINED);
    auto* elbow = FlowElement<IfcFlowFitting>(group, "elbow", 2000, false);
    TypeObject<IfcPipeFittingType>(elbow, RepOf(elbow))->PredefinedType(IfcPipeFittingTypeEnum::NOTDEFINED);
    auto* valve = FlowElement<IfcFlowController>(group, "valve", 3000, false);
    TypeObject<IfcValveType>(valve, RepOf(valve))->PredefinedType(IfcValveTypeEnum::NOTDEFINED);
    auto* duct = FlowElement<IfcFlowSegment>(group, "duct", 4000, false);
    TypeObject<IfcDuctSegmentType>(duct, RepOf(duct))->PredefinedType(IfcDuctSegmentTypeEnum::NOTDEFINED);
    auto* bendDuct = FlowElement<IfcFlowFitting>(group, "duct elbow", 5000, false);
    TypeObject<IfcDuctFittingType>(bendDuct, RepOf(bendDuct))->PredefinedType(IfcDuctFittingTypeEnum::BEND);
  }

  // Call it only after Shape() has run for the product, as FlowElement() does: neither the shape
  // nor the list is checked. The casts are needed because the getters return more general types.
  static IfcShapeRepresentation* RepOf(IfcProduct* p) {
    auto* shape = RoseCast<IfcProductDefinitionShape>(p->Representation());
    return RoseCast<IfcShapeRepresentation>(shape->Representations()->Get(0));
  }
};

}  // namespace rosetest
