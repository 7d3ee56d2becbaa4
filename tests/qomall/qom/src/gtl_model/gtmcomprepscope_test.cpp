// The representation scope and its child elements: the child list (moves, references, numbering
// by kind, events), the creators, deletion, the representation walk and the property transform,
// and the scope through model archives (ids after a load, the forms by stored schema, the old
// five-list back net).
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmattribute.h"
#include "qomall/qom/src/gtl_model/gtmbrepedge.h"
#include "qomall/qom/src/gtl_model/gtmbrepface.h"
#include "qomall/qom/src/gtl_model/gtmbreploop.h"
#include "qomall/qom/src/gtl_model/gtmbrepshell.h"
#include "qomall/qom/src/gtl_model/gtmbreptsurface.h"
#include "qomall/qom/src/gtl_model/gtmbrepvertex.h"
#include "qomall/qom/src/gtl_model/gtmbrepvolume.h"
#include "qomall/qom/src/gtl_model/gtmcomponentscope.h"
#include "qomall/qom/src/gtl_model/gtmcomprep.h"
#include "qomall/qom/src/gtl_model/gtmcomprepequality.h"
#include "qomall/qom/src/gtl_model/gtmpropertyvalue.h"
#include "qomall/qom/src/gtl_model/gtmcomprepchildelement.h"
#include "qomall/qom/src/gtl_model/gtmcomprepvisitor.h"
#include "qomall/qom/src/gtl_model/gtmmultipoint.h"
#include "qomall/qom/src/gtl_model/gtmmultipolyline.h"
#include "qomall/qom/src/gtl_model/gtmobjectevent.h"
#include "qomall/qom/src/gtl_model/gtmpolygonface.h"
#include "qomall/qom/src/gtl_model/gtmpolygonvolume.h"
#include "qomall/qom/src/gtl_model/gtmtrianglesetsection.h"
#include "qomall/qom/src/gtl_model/gtmbreptvertex.h"
#include "qomall/qom/src/gtl_model/gtmbreptedge.h"
#include "qomall/qom/src/gtl_model/gtmbreptface.h"
#include "qomall/qom/src/gtl_model/gtmbreppoint.h"
#include "qomall/qom/src/gtl_model/gtmbrepcurve.h"
#include "qomall/qom/src/gtl_model/gtmbrepuvgeom.h"
#include "qomall/qom/src/gtl_model/gtmbrepsurface.h"
#include "qomall/qom/src/gtl_model/gtmoccinst.h"
#include "qomall/qom/src/gtl_model/gtmoccurrence.h"
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"
#include "qomall/qom/src/gtl_utility/gtuexception.h"

#include "fixtures/brepsquarefaces.h"
#include "fixtures/elementmodelarchive.h"
#include "fixtures/kernel_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace gtl;
using archivetest::ByteWriter;
using kerneltest::ElementFamily;
using Bytes = std::vector<uint8_t>;

namespace {

uint32_t Holds(const GtmObject* object)
{
    return object->GetObjectHeader()->GetCount() & ~1u;
}

template <class T> std::vector<T*> MembersOf(const GtmRUH1ToN& list)
{
    std::vector<T*> raw;
    for (const auto& member : GtxCollectMembers<T>(list)) raw.push_back(member.Get());
    return raw;
}

std::vector<int32_t> ChildIds(GtmCompRepScope& scope)
{
    std::vector<int32_t> ids;
    for (auto* child : MembersOf<GtmCompRepChildElement>(scope.GetChildElementList()))
        ids.push_back(child->GetElementId());
    return ids;
}

// The objects that received events of the code, in order.
std::vector<GtmObject*> EventObjects(const kerneltest::RecordingObserver& observer, uint32_t code)
{
    std::vector<GtmObject*> objects;
    for (const auto& [c, object] : observer.events) {
        if (c == code) objects.push_back(object);
    }
    return objects;
}

struct RepFixture {
    template <class T> GtmSmartPtr<T> Make() { return GtxCreateObject<T>(family.get()); }
    ElementFamily family;
};

// ---- The child list ----

TEST(GtmCompRepScope, AddingTheSameChildTwiceKeepsOneMemberOneReferenceAndTheFirstId)
{
    RepFixture f;
    const auto scope = f.Make<GtmCompRepScope>();
    const auto point = f.Make<GtmMultiPoint>();
    const uint32_t before = Holds(point.Get());
    scope->AddChildElement(point);
    scope->AddChildElement(point);
    EXPECT_EQ(scope->GetChildElementList().GetCount(), 1u);
    EXPECT_EQ(Holds(point.Get()), before + 2); // one counted reference (2 per reference)
    EXPECT_EQ(point->GetElementId(), 1);
    EXPECT_EQ(scope->GetChildElementIdCounter(), 1);
    EXPECT_EQ(point->GetElementOwnerScope().Get(), scope.Get());
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { scope->AddChildElement({}); }), "!pzElement.IsNull()");
}

TEST(GtmCompRepScope, AddingAChildOfAnotherScopeMovesItKeepingOneReference)
{
    RepFixture f;
    const auto from = f.Make<GtmCompRepScope>();
    const auto to = f.Make<GtmCompRepScope>();
    const auto first = f.Make<GtmMultiPoint>();
    const auto moved = f.Make<GtmMultiPoint>();
    to->AddChildElement(first); // "to" has given id 1
    from->AddChildElement(moved);
    const uint32_t held = Holds(moved.Get());
    to->AddChildElement(moved);
    EXPECT_TRUE(from->GetChildElementList().GetCount() == 0);
    EXPECT_EQ(MembersOf<GtmCompRepChildElement>(to->GetChildElementList()),
              (std::vector<GtmCompRepChildElement*>{first.Get(), moved.Get()}));
    EXPECT_EQ(Holds(moved.Get()), held); // still one reference from a child list
    EXPECT_EQ(moved->GetElementOwnerScope().Get(), to.Get());
    EXPECT_EQ(moved->GetElementId(), 2); // a multi-point takes the next id on every attach
}

// What an attach does by kind: every child gets the post-attach event; multi-points and
// multi-polylines take the next id on every attach, a polygon volume is numbered (again, when it
// had an id) through the numbering walk; the B-rep kinds are chained into the back net and numbered
// (renumbered after a move); their move leaves the old back net with the element's pre-detach event.
TEST(GtmCompRepScope, AttachNumbersByKind)
{
    struct Row {
        const char* name;
        GtmRuntimeClass* (*cls)();
        int32_t firstId,
            secondId; // after an attach to a scope that gave 1 before, then after a move into a scope that gave 5
        size_t preDetachEvents; // of the move
    };
    const Row rows[] = {
        {"multi-point", &GtmMultiPoint::GetRuntimeClassStatic, 2, 6, 0},
        {"multi-polyline", &GtmMultiPolyline::GetRuntimeClassStatic, 2, 6, 0},
        {"polygon volume", &GtmPolygonVolume::GetRuntimeClassStatic, 2, 6, 0},
        {"B-rep vertex", &GtmBrepVertex::GetRuntimeClassStatic, 2, 6, 1},
        {"B-rep edge", &GtmBrepEdge::GetRuntimeClassStatic, 2, 6, 1},
        {"B-rep surface use", &GtmBrepTSurface::GetRuntimeClassStatic, 2, 6, 1},
        {"B-rep face", &GtmBrepFace::GetRuntimeClassStatic, 2, 6, 1},
        {"B-rep volume", &GtmBrepVolume::GetRuntimeClassStatic, 2, 6, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RepFixture f;
        const auto one = f.Make<GtmCompRepScope>();
        const auto two = f.Make<GtmCompRepScope>();
        one->TakeNextChildElementIdForQomInternalUse();
        for (int i = 0; i < 5; ++i) two->TakeNextChildElementIdForQomInternalUse();
        GtmSmartPtr<GtmCompRepChildElement> child(
            GtxDynamicCast<GtmCompRepChildElement>(GtxCreateObjectByRuntimeClass(f.family.get(), row.cls()).Get()));
        ASSERT_FALSE(child.IsNull());
        auto& observer = f.family.session.observer;
        observer.events.clear();
        one->AddChildElement(child);
        EXPECT_EQ(child->GetElementId(), row.firstId);
        two->AddChildElement(child);
        EXPECT_EQ(child->GetElementId(), row.secondId);
        EXPECT_EQ(EventObjects(observer, GTM_OBJECT_EVENT_POST_ATTACH),
                  (std::vector<GtmObject*>{child.Get(), child.Get()}));
        EXPECT_EQ(EventObjects(observer, GTM_OBJECT_EVENT_PRE_DETACH).size(),
                  row.preDetachEvents); // the child list's move sends none
    }
}

// ---- Creators ----

TEST(GtmCompRepScope, CreatorsMakeTheScopeAndNumberInCreationOrder)
{
    RepFixture f;
    const auto rep = f.Make<GtmCompRep>();
    EXPECT_FALSE(rep->GetCompRepScopeRUH().IsPaired());
    const auto volume = GtxCreatePolygonVolume(rep);
    ASSERT_TRUE(rep->GetCompRepScopeRUH().IsPaired()); // the scope was created for it
    const auto scope = rep->GetCompRepScope();
    EXPECT_EQ(volume->GetElementId(), 1);
    const auto a = GtxCreateMultiPoint(rep);
    const auto b = GtxCreateMultiPoint(rep);
    const auto lines = GtxCreateMultiPolyline(rep, 3);
    EXPECT_EQ(ChildIds(*scope), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(MembersOf<GtmCompRepChildElement>(scope->GetChildElementList()),
              (std::vector<GtmCompRepChildElement*>{volume.Get(), a.Get(), b.Get(), lines.Get()}));
    EXPECT_EQ(a->GetObjectFamily(), f.family.get());
    // A null owner: refused before anything is created.
    const struct {
        const char* name;
        void (*create)();
    } nulls[] = {
        {"GtxCreateMultiPoint", [] { GtxCreateMultiPoint({}); }},
        {"GtxCreateMultiPolyline", [] { GtxCreateMultiPolyline({}, 0); }},
        {"GtxCreatePolygonVolume", [] { GtxCreatePolygonVolume({}); }},
    };
    for (const auto& row : nulls) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(kerneltest::RuntimeErrorMessage(row.create), "!pzOwner.IsNull()");
    }
}

// ---- Deletion ----

TEST(GtmCompRepScope, DeletingTheScopeDeletesItsChildrenInListOrderAndUnpairsIt)
{
    RepFixture f;
    const auto rep = f.Make<GtmCompRep>();
    const auto a = GtxCreateMultiPoint(rep);
    const auto b = GtxCreatePolygonVolume(rep);
    const auto c = GtxCreateMultiPolyline(rep, 0);
    const auto scope = rep->GetCompRepScope();
    auto& observer = f.family.session.observer;
    observer.events.clear();
    rep->ClearScope(); // the scope's OnDeleteElement
    EXPECT_EQ(scope->GetChildElementList().GetCount(), 0u);
    EXPECT_EQ(EventObjects(observer, GTM_OBJECT_EVENT_PRE_DETACH),
              (std::vector<GtmObject*>{a.Get(), b.Get(), c.Get()}));
    for (GtmCompRepChildElement* child : std::vector<GtmCompRepChildElement*>{a.Get(), b.Get(), c.Get()}) {
        EXPECT_TRUE(child->GetElementOwnerScope().IsNull());
        EXPECT_TRUE(child->IsDeletedObject());
        EXPECT_EQ(Holds(child), 2u); // only the test holds it
    }
    EXPECT_FALSE(rep->GetCompRepScopeRUH().IsPaired());
    GtmSmartPtr<GtmElement> owner;
    scope->OnGetOwnerElement(owner);
    EXPECT_TRUE(owner.IsNull());
}

TEST(GtmCompRepChildElement, AnElementInNoScopeOnlyLosesItsRelationsWhenDeleted)
{
    RepFixture f;
    const auto point = f.Make<GtmMultiPoint>();
    EXPECT_TRUE(point->GetElementOwnerScope().IsNull());
    point->GetGenericRUHList();
    auto& observer = f.family.session.observer;
    observer.events.clear();
    point->OnDeleteElement();
    EXPECT_EQ(point->FindGenericRUHList(), nullptr);
    EXPECT_TRUE(EventObjects(observer, GTM_OBJECT_EVENT_PRE_DETACH).empty());
}

TEST(GtmCompRepChildElement, TheBaseCloneIsNotImplementedAndCreatesNothing)
{
    RepFixture f;
    const auto target = f.Make<GtmCompRep>();
    const auto face = f.Make<GtmBrepFace>();
    GtmSmartPtr<GtmElement> clone;
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { face->OnCreateCloneInto(clone, target, nullptr); }),
              "not implemented");
    EXPECT_TRUE(clone.IsNull());
    EXPECT_FALSE(target->GetCompRepScopeRUH().IsPaired());
    // The five B-rep child kinds answer that they are B-rep elements; the others do not.
    const struct {
        GtmRuntimeClass* (*cls)();
        bool brep;
    } kinds[] = {{&GtmBrepVolume::GetRuntimeClassStatic, true},     {&GtmBrepFace::GetRuntimeClassStatic, true},
                 {&GtmBrepTSurface::GetRuntimeClassStatic, true},   {&GtmBrepEdge::GetRuntimeClassStatic, true},
                 {&GtmBrepVertex::GetRuntimeClassStatic, true},     {&GtmMultiPoint::GetRuntimeClassStatic, false},
                 {&GtmMultiPolyline::GetRuntimeClassStatic, false}, {&GtmPolygonVolume::GetRuntimeClassStatic, false}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.cls()->m_lpszClassName);
        const auto object = GtxCreateObjectByRuntimeClass(f.family.get(), kind.cls());
        EXPECT_EQ(GtxDynamicCast<GtmCompRepChildElement>(object.Get())->IsBrepElement(), kind.brep);
    }
}

// ---- The representation walk and the property transform ----

// Records the walk: "pre", the class name of each element handed over, "post".
class RecordingVisitor final : public GtmCompRepVisitor {
public:
    explicit RecordingVisitor(bool descend = true) : m_descend(descend) { }
    void OnPreOperation() override { steps.push_back("pre"); }
    bool OnElementOperation(GtmElement* pElement) override
    {
        steps.push_back(pElement->GetRuntimeClass()->m_lpszClassName);
        return m_descend;
    }
    void OnPostOperation() override { steps.push_back("post"); }
    std::vector<std::string> steps;

private:
    bool m_descend;
};

TEST(GtmCompRepVisitor, TheWalkByKind)
{
    using Steps = std::vector<std::string>;
    struct Row {
        GtmRuntimeClass* (*cls)();
        Steps steps;
    };
    const auto alone = [](const char* name) { return Steps{"pre", name, "post"}; };
    const Row rows[] = {
        {&GtmMultiPoint::GetRuntimeClassStatic, alone("GtmMultiPoint")},
        {&GtmMultiPolyline::GetRuntimeClassStatic, alone("GtmMultiPolyline")},
        {&GtmPolygonVolume::GetRuntimeClassStatic, alone("GtmPolygonVolume")}, // the volume has no faces yet
        {&GtmPolygonFace::GetRuntimeClassStatic, alone("GtmPolygonFace")},
        {&GtmTriangleSetSection::GetRuntimeClassStatic, alone("GtmTriangleSetSection")},
        {&GtmAttribute::GetRuntimeClassStatic, Steps{"pre", "post"}}, // not in the table: nothing
        {&GtmBrepVertex::GetRuntimeClassStatic, alone("GtmBrepVertex")}, // a lone B-rep element: its own walk
        {&GtmBrepEdge::GetRuntimeClassStatic, alone("GtmBrepEdge")}, // a lone B-rep element: its own walk
        {&GtmBrepTSurface::GetRuntimeClassStatic, alone("GtmBrepTSurface")}, // a lone B-rep element: its own walk
        {&GtmBrepLoop::GetRuntimeClassStatic, alone("GtmBrepLoop")}, // a lone B-rep element: its own walk
        {&GtmBrepFace::GetRuntimeClassStatic, alone("GtmBrepFace")}, // a lone B-rep element: its own walk
        {&GtmBrepShell::GetRuntimeClassStatic, alone("GtmBrepShell")}, // a lone B-rep element: its own walk
        {&GtmBrepVolume::GetRuntimeClassStatic, alone("GtmBrepVolume")}, // a lone B-rep element: its own walk
        {&GtmBrepTVertex::GetRuntimeClassStatic, alone("GtmBrepTVertex")}, // uses and geometry: their own walks
        {&GtmBrepTEdge::GetRuntimeClassStatic, alone("GtmBrepTEdge")},
        {&GtmBrepTFace::GetRuntimeClassStatic, alone("GtmBrepTFace")},
        {&GtmBrepPoint::GetRuntimeClassStatic, alone("GtmBrepPoint")},
        {&GtmBrepCurve::GetRuntimeClassStatic, alone("GtmBrepCurve")},
        {&GtmBrepUVGeom::GetRuntimeClassStatic, alone("GtmBrepUVGeom")},
        {&GtmBrepSurface::GetRuntimeClassStatic, alone("GtmBrepSurface")},
        {&GtmOccurrence::GetRuntimeClassStatic, Steps{"pre", "post"}}, // elements not in the table: nothing
        {&GtmOccInst::GetRuntimeClassStatic, Steps{"pre", "post"}},
        {&GtmCompRep::GetRuntimeClassStatic, Steps{"pre", "post"}},
    };
    RepFixture f;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cls()->m_lpszClassName);
        const auto object = GtxCreateObjectByRuntimeClass(f.family.get(), row.cls());
        auto* element = GtxDynamicCast<GtmElement>(object.Get());
        ASSERT_NE(element, nullptr);
        RecordingVisitor visitor;
        visitor.DoOperation(element);
        EXPECT_EQ(visitor.steps, row.steps);
    }
    // A volume whose operation says "not below it": the volume alone, its faces not reached.
    const auto volume = f.Make<GtmPolygonVolume>();
    RecordingVisitor stopping(false);
    stopping.DoOperation(volume.Get());
    EXPECT_EQ(stopping.steps, alone("GtmPolygonVolume"));
    const auto rep = f.Make<GtmCompRep>();
    const auto withFaces = GtxCreatePolygonVolume(rep);
    withFaces->SetSkipGroupCheckForQomInternalUse(1); // faces without a set
    withFaces->CreateFace(1);
    withFaces->CreateFace(2);
    RecordingVisitor stoppingAtFaces(false);
    stoppingAtFaces.DoOperation(withFaces.Get());
    EXPECT_EQ(stoppingAtFaces.steps, alone("GtmPolygonVolume"));
    RecordingVisitor descending;
    descending.DoOperation(withFaces.Get());
    EXPECT_EQ(descending.steps, (Steps{"pre", "GtmPolygonVolume", "GtmPolygonFace", "GtmPolygonFace", "post"}));
}

// Each element the walk reaches has its position moved once by (1, 2, 3), also when the walk
// reaches it twice: the edge two faces of a B-rep volume share, and its vertices (twice would give
// (2, 4, 6)).
TEST(GtmCompRepChildElement, TransformMovesTheElementsPropertiesOnce)
{
    RepFixture f;
    const double origin[] = {0, 0, 0};
    GtmPropertyValue position;
    position.SetFloatingPoint3(origin, 1);
    const double translation[16] = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    const kerneltest::BrepBodyBuilder build(f.family.get());
    const auto first = build.Square();
    const auto second = build.Square(first.edges[0], &first);
    ASSERT_EQ(second.edges[0], first.edges[0]);
    const auto body = build.Volume(std::vector<GtmSmartPtr<GtmBrepFace>>{first.face, second.face});
    struct Row {
        GtmSmartPtr<GtmCompRepChildElement> element;
        std::vector<GtmSmartPtr<GtmElement>> carriers; // the elements with a position
    };
    const std::vector<Row> rows = {
        {f.Make<GtmMultiPoint>().Get(), {}},
        {f.Make<GtmPolygonVolume>().Get(), {}},
        {body.Get(),
         {first.edges[0].Get(), first.vertices[0].Get(), first.vertices[1].Get(), first.face.Get(), second.face.Get()}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.element->GetRuntimeClass()->m_lpszClassName);
        std::vector<GtmSmartPtr<GtmElement>> carriers = row.carriers;
        carriers.emplace_back(row.element.Get());
        for (const auto& carrier : carriers) carrier->SetProperty("position", position);
        row.element->OnTransform(1e-9, translation);
        for (const auto& carrier : carriers) {
            SCOPED_TRACE(carrier->GetRuntimeClass()->m_lpszClassName);
            GtmPropertyValue moved;
            ASSERT_TRUE(carrier->GetProperty("position", &moved));
            EXPECT_EQ(moved.GetFloatingPoint3()[0], 1.0);
            EXPECT_EQ(moved.GetFloatingPoint3()[1], 2.0);
            EXPECT_EQ(moved.GetFloatingPoint3()[2], 3.0);
        }
    }
}

// ---- Representation equality ----

TEST(GtmCompRepEquality, AGroupLivesWhileItHasMembers)
{
    RepFixture f;
    auto group = f.Make<GtmCompRepEquality>();
    EXPECT_TRUE(group->IsDeletedObject());
    const auto scope = f.Make<GtmComponentScope>();
    std::vector<GtmSmartPtr<GtmCompRep>> reps;
    for (int i = 0; i < 3; ++i) {
        reps.push_back(f.Make<GtmCompRep>());
        scope->AddRepresentation(reps.back());
        group->GetCompRepList().InsertAtEnd(&reps.back()->GetCompRepEqualityRUH()); // as loading links them
    }
    EXPECT_FALSE(group->IsDeletedObject());
    EXPECT_EQ(MembersOf<GtmCompRep>(group->GetCompRepList()),
              (std::vector<GtmCompRep*>{reps[0].Get(), reps[1].Get(), reps[2].Get()}));
    GtmCompRepEquality* raw = group.Get();
    EXPECT_EQ(Holds(raw), 2u + 3 * 2u); // the test and one per member
    group.Reset();
    reps[0]->DeleteElement();
    reps[1]->DeleteElement();
    EXPECT_EQ(Holds(raw), 2u);
    auto& observer = f.family.session.observer;
    observer.events.clear();
    reps[2]->DeleteElement(); // the last member: the group goes with its last reference
    EXPECT_EQ(EventObjects(observer, GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR).size()
                  + EventObjects(observer, GTM_OBJECT_EVENT_DELETED).size(),
              1u);
}

// A group is saved with its members' records (nothing else reaches it) and keeps their order;
// each loaded member holds the group once; a member outside the written graph is left out.
TEST(GtmCompRepEquality, AGroupTravelsWithItsMembersInItsOwnOrder)
{
    struct Row {
        const char* name;
        bool wholeScope; // the component scope is written, or only its first representation
        std::vector<int32_t> members; // ids of the loaded group's members, in list order
    };
    const Row rows[] = {
        {"every member written", true, {3, 1, 2}},
        {"one member written", false, {1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes bytes;
        {
            RepFixture w;
            const auto scope = w.Make<GtmComponentScope>();
            std::vector<GtmSmartPtr<GtmCompRep>> reps;
            for (int i = 0; i < 3; ++i) {
                reps.push_back(w.Make<GtmCompRep>());
                scope->AddRepresentation(reps.back()); // ids 1, 2, 3
            }
            auto group = w.Make<GtmCompRepEquality>();
            for (size_t i : {2u, 0u, 1u}) group->GetCompRepList().InsertAtEnd(&reps[i]->GetCompRepEqualityRUH());
            group.Reset(); // held by its members only
            bytes = row.wholeScope ? kerneltest::StoredModelArchive(w.family, scope)
                                   : kerneltest::StoredModelArchive(w.family, reps[0]);
            for (auto& rep : reps) rep->DeleteElement();
        }
        RepFixture r;
        std::vector<GtmSmartPtr<GtmCompRep>> loaded;
        GtmSmartPtr<GtmComponentScope> scope;
        if (row.wholeScope) {
            scope = kerneltest::LoadedModelArchive<GtmComponentScope>(bytes, r.family);
            ASSERT_FALSE(scope.IsNull());
            loaded = GtxCollectMembers<GtmCompRep>(scope->GetCompRepList());
        } else {
            loaded.push_back(kerneltest::LoadedModelArchive<GtmCompRep>(bytes, r.family));
            ASSERT_FALSE(loaded[0].IsNull());
        }
        ASSERT_EQ(loaded.size(), row.members.size());
        const auto group = GtxHeadOwner<GtmCompRepEquality>(loaded[0]->GetCompRepEqualityRUH());
        ASSERT_FALSE(group.IsNull());
        std::vector<int32_t> ids;
        for (GtmCompRep* member : MembersOf<GtmCompRep>(group->GetCompRepList())) ids.push_back(member->GetElementId());
        EXPECT_EQ(ids, row.members);
        EXPECT_EQ(group->GetCompRepList().GetCount(), row.members.size());
        for (const auto& rep : loaded)
            EXPECT_EQ(GtxHeadOwner<GtmCompRepEquality>(rep->GetCompRepEqualityRUH()).Get(), group.Get());
        EXPECT_EQ(Holds(group.Get()),
                  2u + 2u * static_cast<uint32_t>(row.members.size())); // this handle and one per member
        EXPECT_FALSE(group->IsDeletedObject());
        for (auto& rep : loaded) rep->DeleteElement();
        EXPECT_TRUE(group->IsDeletedObject());
        EXPECT_EQ(Holds(group.Get()), 2u); // only this handle is left
    }
}

// ---- Model archives ----

// A representation whose scope holds the elements made by fill, through a model archive.
template <class Fill> Bytes StoredRep(RepFixture& f, Fill&& fill)
{
    const auto rep = f.Make<GtmCompRep>();
    fill(rep);
    return kerneltest::StoredModelArchive(f.family, rep);
}

TEST(GtmCompRepScopeArchive, AfterALoadANewChildGetsAFreshId)
{
    RepFixture writer;
    const Bytes bytes = StoredRep(writer, [](const GtmSmartPtr<GtmCompRep>& rep) {
        GtxCreateMultiPoint(rep);
        GtxCreatePolygonVolume(rep);
        GtxCreateMultiPolyline(rep, 0);
    });
    RepFixture reader;
    const auto rep = kerneltest::LoadedModelArchive<GtmCompRep>(bytes, reader.family);
    ASSERT_FALSE(rep.IsNull());
    ASSERT_TRUE(rep->GetCompRepScopeRUH().IsPaired());
    const auto scope = rep->GetCompRepScope();
    EXPECT_EQ(ChildIds(*scope), (std::vector<int32_t>{1, 2, 3}));
    const auto kinds = MembersOf<GtmCompRepChildElement>(scope->GetChildElementList());
    EXPECT_NE(GtxDynamicCast<GtmMultiPoint>(kinds[0]), nullptr);
    EXPECT_NE(GtxDynamicCast<GtmPolygonVolume>(kinds[1]), nullptr);
    EXPECT_NE(GtxDynamicCast<GtmMultiPolyline>(kinds[2]), nullptr);
    for (auto* child : kinds) {
        EXPECT_EQ(child->GetElementOwnerScope().Get(), scope.Get());
        EXPECT_EQ(Holds(child), 2u); // held by the child list alone
    }
    // Mended: the counter starts past the loaded ids (it would give 1 again).
    const auto added = GtxCreateMultiPoint(rep);
    EXPECT_EQ(added->GetElementId(), 4);
}

// Ids are positive i32: a scope that has given INT32_MAX refuses the next id instead of wrapping
// to a negative one (or, past a wrap, to an id in use).
TEST(GtmCompRepScopeArchive, TheLastIdIsInt32MaxThenTheNextChildIsRefused)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Row {
        const char* name;
        int32_t storedId; // the id of the one child in the stored archive
        int childrenTaken; // new children numbered before the refusal
    };
    const Row rows[] = {
        {"one id left", kMax - 1, 1},
        {"none left", kMax, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RepFixture writer;
        const Bytes bytes = StoredRep(writer, [&](const GtmSmartPtr<GtmCompRep>& rep) {
            GtxCreateMultiPoint(rep)->SetElementIdForQomInternalUse(row.storedId);
        });
        RepFixture reader;
        const auto rep = kerneltest::LoadedModelArchive<GtmCompRep>(bytes, reader.family);
        ASSERT_FALSE(rep.IsNull());
        const auto scope = rep->GetCompRepScope();
        EXPECT_EQ(scope->GetChildElementIdCounter(), row.storedId);
        for (int i = 0; i < row.childrenTaken; ++i)
            EXPECT_EQ(GtxCreateMultiPoint(rep)->GetElementId(), row.storedId + 1 + i);
        EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { GtxCreateMultiPoint(rep); }),
                  "m_iChildElementIdCounter < INT32_MAX");
        EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { scope->TakeNextChildElementIdForQomInternalUse(); }),
                  "m_iChildElementIdCounter < INT32_MAX");
        EXPECT_EQ(scope->GetChildElementIdCounter(), kMax);
        std::vector<int32_t> numbered;
        for (int32_t id : ChildIds(*scope)) {
            if (id != -1) numbered.push_back(id); // the refused child keeps the id of no scope
        }
        std::vector<int32_t> expected{row.storedId};
        for (int i = 0; i < row.childrenTaken; ++i) expected.push_back(row.storedId + 1 + i);
        EXPECT_EQ(numbered, expected);
    }
}

// Archives written as a writer that gives "GtmCompRepScope" the schema: the class record's
// schema function is swapped for the test (and given back).
class ScopeSchemaScope {
public:
    explicit ScopeSchemaScope(uint32_t schema)
        : m_previous(GtmCompRepScope::GetRuntimeClassStatic()->m_pfnGetSchemaForTarget)
    {
        s_schema = schema;
        GtmCompRepScope::GetRuntimeClassStatic()->m_pfnGetSchemaForTarget
            = [](const GtmLibInfoTable&) { return s_schema; };
    }
    ~ScopeSchemaScope() { GtmCompRepScope::GetRuntimeClassStatic()->m_pfnGetSchemaForTarget = m_previous; }
    ScopeSchemaScope(const ScopeSchemaScope&) = delete;
    ScopeSchemaScope& operator=(const ScopeSchemaScope&) = delete;

private:
    static inline uint32_t s_schema = 0;
    GtmSchemaForTargetFunction m_previous;
};

// Where the u16 schema of "GtmCompRepScope" lies in the class table of a header: before the u16
// name length (15) and the name.
size_t ScopeSchemaOffset(const Bytes& archive)
{
    const std::string name = "GtmCompRepScope";
    const auto it = std::search(archive.begin(), archive.end(), name.begin(), name.end());
    EXPECT_NE(it, archive.end());
    return static_cast<size_t>(it - archive.begin()) - 4;
}
bool IsLittleEndianAt(const Bytes& archive, size_t offset)
{
    return archive[offset + 2] == 15;
}
uint16_t SchemaAt(const Bytes& archive, size_t offset)
{
    const uint16_t lo = archive[offset], hi = archive[offset + 1];
    return IsLittleEndianAt(archive, offset) ? static_cast<uint16_t>(lo | hi << 8)
                                             : static_cast<uint16_t>(lo << 8 | hi);
}
void PatchSchema(Bytes& archive, size_t offset, uint16_t schema)
{
    const bool littleEndian = IsLittleEndianAt(archive, offset);
    archive[offset + (littleEndian ? 0 : 1)] = static_cast<uint8_t>(schema & 0xFF);
    archive[offset + (littleEndian ? 1 : 0)] = static_cast<uint8_t>(schema >> 8);
}

// The whole archive (header included) of the top objects that write() stores, and the objects
// that read() reads back from one.
template <class Family, class Write> Bytes WholeArchive(Family& family, Write&& write)
{
    kerneltest::SequentialMapper mapper;
    const Bytes body = kerneltest::StoredWithMapper(mapper, family, write);
    Bytes all = kerneltest::ModelHeader(family);
    all.insert(all.end(), body.begin(), body.end());
    return all;
}
template <class Family, class Read> void ReadWholeArchive(const Bytes& all, Family& family, Read&& read)
{
    const kerneltest::WinntSystemScope system;
    kerneltest::SequentialMapper mapper;
    archivetest::MemoryFile file(all);
    GtmArchive ar(&file, kerneltest::kModelLoad, &mapper, family.get(), GTM_ARCHIVE_PLAIN_PHASES, {},
                  GTM_ARCHIVE_DEFAULT_BUFFER, false);
    read(ar);
}
template <class Family> void ReadScope(const Bytes& all, Family& family, GtmSmartPtr<GtmCompRepScope>& rpzScope)
{
    ReadWholeArchive(all, family, [&](GtmArchive& ar) { ar.ReadObjectPtr(rpzScope); });
}

// A scope with a multi-point and a vertex among its children, the vertex also in its back net,
// written as a writer of the schema does.
Bytes ScopeWithVertexAtSchema(RepFixture& f, uint32_t nSchema)
{
    const ScopeSchemaScope schema(nSchema);
    const auto scope = f.Make<GtmCompRepScope>();
    scope->AddChildElement(f.Make<GtmMultiPoint>());
    const auto vertex = f.Make<GtmBrepVertex>();
    scope->AddChildElement(vertex);
    scope->Insert(GtmSmartPtr<GtmBrepVertex>(), vertex);
    return WholeArchive(f.family, [&](GtmArchive& ar) { ar.WriteObjectPtr(scope); });
}

// By the schema that the class table records for "GtmCompRepScope": the attached files from 40
// (an i64 count in the scope's contents, 8 bytes in these archives), the old five-list back net
// below 50 (each list an i64 count and the objects, written in the relations phase at once), the
// seven lists through the delayed pass from 50. Both forms bring the vertex back into the loaded
// back net (the new one through the seven lists and the vertex's own back-net hook).
TEST(GtmCompRepScopeArchive, TheFormsByStoredSchema)
{
    // patchedCause: what the same stream gives with its schema patched across the back-net
    // threshold (49 to 50, 50 to 49): the archive's exception with that cause, or with 0 a read
    // that takes the stream for the old form, finding its lists and the children empty.
    struct Row {
        uint16_t schema;
        bool oldBackNet;
        int32_t patchedCause;
    };
    const Row rows[] = {{39, true, GTM_ARCHIVE_END_OF_FILE},
                        {40, true, GTM_ARCHIVE_BAD_SCHEMA},
                        {49, true, GTM_ARCHIVE_BAD_SCHEMA},
                        {50, false, 0},
                        {60, false, 0}};
    std::map<uint16_t, size_t> sizes;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.schema);
        RepFixture writer;
        const Bytes bytes = ScopeWithVertexAtSchema(writer, row.schema);
        const size_t at = ScopeSchemaOffset(bytes);
        EXPECT_EQ(SchemaAt(bytes, at), row.schema); // the field the reader goes by
        sizes[row.schema] = bytes.size();
        RepFixture reader;
        GtmSmartPtr<GtmCompRepScope> loaded;
        ReadScope(bytes, reader.family, loaded);
        ASSERT_FALSE(loaded.IsNull());
        const auto children = MembersOf<GtmCompRepChildElement>(loaded->GetChildElementList());
        ASSERT_EQ(children.size(), 2u);
        const auto vertices = MembersOf<GtmBrepVertex>(loaded->GetVertexList());
        EXPECT_EQ(vertices, std::vector<GtmBrepVertex*>{GtxDynamicCast<GtmBrepVertex>(children[1])});
        // The same stream with its schema patched across the back-net threshold: the reader
        // takes it for the other form.
        Bytes patched = bytes;
        PatchSchema(patched, at, row.oldBackNet ? 50 : 49);
        RepFixture other;
        GtmSmartPtr<GtmCompRepScope> misread;
        int32_t cause = 0;
        try {
            ReadScope(patched, other.family, misread);
        } catch (const GtmArchiveException& e) {
            cause = e.GetCause();
        }
        EXPECT_EQ(cause, row.patchedCause);
        if (row.patchedCause == 0) {
            ASSERT_FALSE(misread.IsNull());
            EXPECT_EQ(misread->GetVertexList().GetCount(), 0u);
            EXPECT_EQ(misread->GetChildElementList().GetCount(), 0u);
        }
    }
    EXPECT_EQ(sizes[40] - sizes[39], 8u); // the file count
    EXPECT_EQ(sizes[49], sizes[40]);
}

// The old five-list back net, laid down by hand: vertices, edges, surface uses, faces, volumes,
// each an i64 count and the entries as references to the objects the contents phase wrote. The
// children are written in list order, the reverse of the lists' order. References count the
// first write's null placeholder (1), then each record's object and after it its hooks (the hook
// count that ends the record): the scope 2 (five hooks), the volume 8 (four), the face 13 (six),
// the surface use 20 (five), the edge 26 (seven), the vertex 34. The loaded scope has each child
// in its own list; a null entry (0) names none.
TEST(GtmCompRepScopeArchive, TheOldBackNetsFiveListsLaidDownByHand)
{
    RepFixture writer;
    Bytes bytes;
    {
        const ScopeSchemaScope schema(49);
        const auto scope = writer.Make<GtmCompRepScope>();
        scope->AddChildElement(writer.Make<GtmBrepVolume>());
        scope->AddChildElement(writer.Make<GtmBrepFace>());
        scope->AddChildElement(writer.Make<GtmBrepTSurface>());
        scope->AddChildElement(writer.Make<GtmBrepEdge>());
        scope->AddChildElement(writer.Make<GtmBrepVertex>());
        bytes = WholeArchive(writer.family, [&](GtmArchive& ar) { ar.WriteObjectPtr(scope); });
    }
    const auto lists = [](uint32_t vertex, uint32_t edge, uint32_t surfaceUse, uint32_t face, uint32_t volume) {
        return ByteWriter()
            .i64(1)
            .u32(vertex)
            .i64(1)
            .u32(edge)
            .i64(1)
            .u32(surfaceUse)
            .i64(1)
            .u32(face)
            .i64(1)
            .u32(volume)
            .get();
    };
    const Bytes laid = lists(34, 26, 20, 13, 8);
    const auto at = std::search(bytes.begin(), bytes.end(), laid.begin(), laid.end());
    ASSERT_NE(at, bytes.end()) << "the five lists are not in the stream as laid down";
    EXPECT_EQ(std::search(at + 1, bytes.end(), laid.begin(), laid.end()), bytes.end()); // once

    struct Row {
        const char* name;
        Bytes lists;
        std::vector<size_t> vertex, edge, surfaceUse, face, volume; // places in the child list
    };
    const Row rows[] = {
        {"as written", laid, {4}, {3}, {2}, {1}, {0}},
        {"the edge's entry null", lists(34, 0, 20, 13, 8), {4}, {}, {2}, {1}, {0}},
        {"the volume's entry null", lists(34, 26, 20, 13, 0), {4}, {3}, {2}, {1}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes patched = bytes;
        std::copy(row.lists.begin(), row.lists.end(), patched.begin() + (at - bytes.begin()));
        RepFixture reader;
        GtmSmartPtr<GtmCompRepScope> loaded;
        ReadScope(patched, reader.family, loaded);
        ASSERT_FALSE(loaded.IsNull());
        const auto children = MembersOf<GtmCompRepChildElement>(loaded->GetChildElementList());
        ASSERT_EQ(children.size(), 5u);
        const auto places = [&](GtmRUH1ToN& list) {
            std::vector<size_t> out;
            for (GtmCompRepChildElement* member : MembersOf<GtmCompRepChildElement>(list))
                out.push_back(
                    static_cast<size_t>(std::find(children.begin(), children.end(), member) - children.begin()));
            return out;
        };
        EXPECT_EQ(places(loaded->GetVertexList()), row.vertex);
        EXPECT_EQ(places(loaded->GetEdgeList()), row.edge);
        EXPECT_EQ(places(loaded->GetTSurfaceList()), row.surfaceUse);
        EXPECT_EQ(places(loaded->GetFaceList()), row.face);
        EXPECT_EQ(places(loaded->GetVolumeList()), row.volume);
    }
}

// The byte offset of a hook inside its owner, as raw records name it.
int64_t OffsetIn(const GtmObject* owner, const void* hook)
{
    return static_cast<const char*>(hook) - reinterpret_cast<const char*>(owner);
}

// The relations of a scope in a raw archive (where the back net always takes the seven lists),
// laid down by hand: the base scope's three lists, the seven back-net lists in their order
// (volumes, shells, faces, surface uses, loops, edges, vertices), the representation, the child
// list and the base scope's fourth list.
TEST(GtmCompRepScopeArchive, TheRelationsOfARawArchiveInTheirOrder)
{
    RepFixture f;
    const auto rep = f.Make<GtmCompRep>();
    const auto scope = rep->GetCompRepScope();
    const auto volume = f.Make<GtmBrepVolume>();
    const auto edge = f.Make<GtmBrepEdge>();
    const auto vertex = f.Make<GtmBrepVertex>();
    scope->AddChildElement(volume);
    scope->AddChildElement(edge);
    scope->AddChildElement(vertex);
    const int64_t childHook = OffsetIn(volume.Get(), &volume->GetOwnerScopeRUH());
    ASSERT_EQ(childHook, OffsetIn(edge.Get(), &edge->GetOwnerScopeRUH()));
    // Objects: 1 the scope, 2 the volume, 3 the edge, 4 the vertex, 5 the representation.
    const Bytes expected = ByteWriter()
                               .i64(0) // aliases
                               .i64(0) // imported elements
                               .i64(0) // attributes
                               .i64(1)
                               .u32(2)
                               .i64(OffsetIn(volume.Get(), &volume->GetBackNetRUH())) // volumes
                               .i64(0) // shells
                               .i64(0) // faces
                               .i64(0) // surface uses
                               .i64(0) // loops
                               .i64(1)
                               .u32(3)
                               .i64(OffsetIn(edge.Get(), &edge->GetBackNetRUH())) // edges
                               .i64(1)
                               .u32(4)
                               .i64(OffsetIn(vertex.Get(), &vertex->GetBackNetRUH())) // vertices
                               .u8(1)
                               .u32(5)
                               .i64(OffsetIn(rep.Get(), &rep->GetCompRepScopeRUH())) // the representation
                               .i64(3)
                               .u32(2)
                               .i64(childHook)
                               .u32(3)
                               .i64(childHook)
                               .u32(4)
                               .i64(OffsetIn(vertex.Get(), &vertex->GetOwnerScopeRUH())) // the children
                               .i64(0) // the fourth list
                               .get();
    const auto run = [&](GtmCompRepScope& subject, const std::vector<GtmObject*>& objects, const Bytes* in) {
        archivetest::MemoryFile file(in ? *in : Bytes{});
        {
            kerneltest::SequentialMapper mapper;
            GtmArchive ar(&file, (in ? GTM_ARCHIVE_LOAD_NO_CLOSE : 9) | GTM_ARCHIVE_RAW, &mapper, f.family.get(),
                          GTM_ARCHIVE_PLAIN_PHASES, {}, GTM_ARCHIVE_DEFAULT_BUFFER, false);
            for (GtmObject* object : objects) ar.RegisterObject(object);
            subject.SerializeRelations(ar);
            ar.ExecDelaySerialize();
            if (in) { EXPECT_EQ(ar.GetRemainingBytes(), 0u); }
            ar.Close();
        }
        return file.Content();
    };
    EXPECT_EQ(run(*scope, {scope.Get(), volume.Get(), edge.Get(), vertex.Get(), rep.Get()}, nullptr), expected);

    RepFixture g;
    const auto loaded = g.Make<GtmCompRepScope>();
    const auto v = g.Make<GtmBrepVolume>();
    const auto e = g.Make<GtmBrepEdge>();
    const auto x = g.Make<GtmBrepVertex>();
    const auto r = g.Make<GtmCompRep>();
    run(*loaded, {loaded.Get(), v.Get(), e.Get(), x.Get(), r.Get()}, &expected);
    EXPECT_EQ(MembersOf<GtmBrepVolume>(loaded->GetVolumeList()), std::vector<GtmBrepVolume*>{v.Get()});
    EXPECT_EQ(MembersOf<GtmBrepEdge>(loaded->GetEdgeList()), std::vector<GtmBrepEdge*>{e.Get()});
    EXPECT_EQ(MembersOf<GtmBrepVertex>(loaded->GetVertexList()), std::vector<GtmBrepVertex*>{x.Get()});
    EXPECT_EQ(MembersOf<GtmCompRepChildElement>(loaded->GetChildElementList()),
              (std::vector<GtmCompRepChildElement*>{v.Get(), e.Get(), x.Get()}));
    EXPECT_EQ(loaded->GetOwnerCompRepRUH().GetPair(), &r->GetCompRepScopeRUH());
}

// The recording plug-in: which back-net notification reached which vertex.
class BackNetPlugin : public kerneltest::NullPlugin {
public:
    void OnPostAttachBrepVertex(GtmBrepVertex* p) override { calls.emplace_back("post-attach", p); }
    void OnPreDetachBrepVertex(GtmBrepVertex* p) override { calls.emplace_back("pre-detach", p); }
    std::vector<std::pair<std::string, GtmObject*>> calls;
};
using BackNetFamily = kerneltest::BasicFamilyDouble<kerneltest::ElementSession, BackNetPlugin>;

// Two scopes written one after the other at schema 49: the vertex is in the first scope's back
// net when the first is written and in the second's when the second is. Loading the second moves
// it out of the first scope's back net (pre-detach notification) into its own. The vertex's class
// is written at its own schema (60), so its load tells the plug-in too, once the first scope is read.
TEST(GtmCompRepScopeArchive, AnOldBackNetEntryInAnotherScopesBackNetMovesWithItsPreDetachNotification)
{
    BackNetFamily writer;
    Bytes bytes;
    {
        const ScopeSchemaScope schema(49);
        const auto first = GtxCreateObject<GtmCompRepScope>(writer.get());
        const auto second = GtxCreateObject<GtmCompRepScope>(writer.get());
        const auto vertex = GtxCreateObject<GtmBrepVertex>(writer.get());
        first->AddChildElement(vertex);
        first->Insert(GtmSmartPtr<GtmBrepVertex>(), vertex);
        bytes = WholeArchive(writer, [&](GtmArchive& ar) {
            ar.WriteObjectPtr(first);
            second->Insert(GtmSmartPtr<GtmBrepVertex>(), vertex);
            ar.WriteObjectPtr(second);
        });
    }
    BackNetFamily reader;
    GtmSmartPtr<GtmCompRepScope> first, second;
    ReadWholeArchive(bytes, reader, [&](GtmArchive& ar) {
        ar.ReadObjectPtr(first);
        ar.ReadObjectPtr(second);
    });
    ASSERT_FALSE(first.IsNull());
    ASSERT_FALSE(second.IsNull());
    const auto children = MembersOf<GtmBrepVertex>(first->GetChildElementList());
    ASSERT_EQ(children.size(), 1u);
    GtmBrepVertex* vertex = children[0];
    EXPECT_EQ(first->GetVertexList().GetCount(), 0u);
    EXPECT_EQ(MembersOf<GtmBrepVertex>(second->GetVertexList()), std::vector<GtmBrepVertex*>{vertex});
    EXPECT_EQ(vertex->GetCompRepBackNet(), static_cast<GtmCompRepBackNet*>(second.Get()));
    const std::vector<std::pair<std::string, GtmObject*>> expected
        = {{"post-attach", vertex}, {"post-attach", vertex}, {"pre-detach", vertex}, {"post-attach", vertex}};
    EXPECT_EQ(reader.plugin.calls, expected);
}

// Mended: the count of an old-form back-net list is checked against the bytes left before any
// entry is read. The vertex list's count (the first value of the old back net: where a stream
// whose vertex left the back net first differs) is made to lie: each lie is refused with the
// archive's exception and its cause; no lie crashes, hangs or allocates by the count. Every other
// i64 1 of the stream made 2^62 is refused by one of the kernel's exceptions or read.
TEST(GtmCompRepScopeArchive, LyingOldBackNetCountsAreRefused)
{
    RepFixture writer;
    const Bytes bytes = ScopeWithVertexAtSchema(writer, 49);
    Bytes without;
    {
        const ScopeSchemaScope schema(49);
        RepFixture other;
        const auto scope = other.Make<GtmCompRepScope>();
        scope->AddChildElement(other.Make<GtmMultiPoint>());
        const auto vertex = other.Make<GtmBrepVertex>();
        scope->AddChildElement(vertex);
        vertex->GetBackNetRUH().DetachAndNotify();
        without = WholeArchive(other.family, [&](GtmArchive& ar) { ar.WriteObjectPtr(scope); });
    }
    // The streams agree up to the scope's record lengths and then up to the vertex list's count:
    // 1 in one, 0 in the other.
    const auto isCountAt = [&](size_t at) {
        return at + 8 <= without.size()
            && Bytes(bytes.begin() + long(at), bytes.begin() + long(at) + 8) == ByteWriter().i64(1).get()
            && Bytes(without.begin() + long(at), without.begin() + long(at) + 8) == ByteWriter().i64(0).get();
    };
    size_t count = static_cast<size_t>(std::mismatch(bytes.begin(), bytes.end(), without.begin(), without.end()).first
                                       - bytes.begin());
    while (count + 8 <= bytes.size() && !isCountAt(count)) ++count;
    ASSERT_TRUE(isCountAt(count));
    struct Row {
        const char* name;
        int64_t count;
        int32_t cause;
    };
    const Row rows[] = {
        {"2^62 entries", int64_t{1} << 62, GTM_ARCHIVE_END_OF_FILE},
        {"more entries than bytes left", int64_t{1} << 20, GTM_ARCHIVE_END_OF_FILE},
        {"a negative count", -1, GTM_ARCHIVE_GENERIC},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes lying = bytes;
        const Bytes value = ByteWriter().i64(row.count).get();
        std::copy(value.begin(), value.end(), lying.begin() + long(count));
        RepFixture reader;
        GtmSmartPtr<GtmCompRepScope> loaded;
        int32_t cause = 0;
        try {
            ReadScope(lying, reader.family, loaded);
        } catch (const GtmArchiveException& e) {
            cause = e.GetCause();
        }
        EXPECT_EQ(cause, row.cause);
    }
    const size_t header = kerneltest::ModelHeader(writer.family).size();
    for (size_t at = header; at + 8 <= bytes.size(); ++at) {
        if (Bytes(bytes.begin() + long(at), bytes.begin() + long(at) + 8) != ByteWriter().i64(1).get()) continue;
        SCOPED_TRACE(at);
        Bytes lying = bytes;
        lying[at] = 0;
        lying[at + 7] = 0x40; // 2^62
        RepFixture reader;
        GtmSmartPtr<GtmCompRepScope> loaded;
        try {
            ReadScope(lying, reader.family, loaded);
        } catch (const GtuException&) {
        }
    }
}

// Cut at every byte after the header: an error, never a half-read scope taken for a whole one.
TEST(GtmCompRepScopeArchive, ACutOldFormArchiveFailsCleanly)
{
    RepFixture writer;
    const Bytes bytes = ScopeWithVertexAtSchema(writer, 49);
    const size_t header = kerneltest::ModelHeader(writer.family).size();
    for (size_t cut = header; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        RepFixture reader;
        GtmSmartPtr<GtmCompRepScope> loaded;
        EXPECT_THROW(ReadScope(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(cut)), reader.family, loaded),
                     GtuException);
    }
}

} // namespace
