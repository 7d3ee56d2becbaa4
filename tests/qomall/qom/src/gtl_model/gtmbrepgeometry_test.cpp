// The four B-rep geometry elements (surface, UV geometry, curve, point): their contents forms
// against bytes laid down by hand (empty values, the presence byte, the curve's stored value, the
// point), held NURBS records through a round trip, every truncation, and the pair with the topology
// element: who holds whom, the scope search, and the deletion's events.
#include "qomall/qom/src/gtl_model/gtmbrepcurve.h"
#include "qomall/qom/src/gtl_model/gtmbrepedge.h"
#include "qomall/qom/src/gtl_model/gtmbreppoint.h"
#include "qomall/qom/src/gtl_model/gtmbrepsurface.h"
#include "qomall/qom/src/gtl_model/gtmbreptedge.h"
#include "qomall/qom/src/gtl_model/gtmbreptsurface.h"
#include "qomall/qom/src/gtl_model/gtmbrepuvgeom.h"
#include "qomall/qom/src/gtl_model/gtmbrepvertex.h"
#include "qomall/qom/src/gtl_model/gtmcomprep.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_model/gtmobjectevent.h"
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"

#include "fixtures/archive_memory.h"
#include "fixtures/brepsquarefaces.h"
#include "fixtures/childelementarchive.h"
#include "fixtures/elementfixture.h"
#include "fixtures/elementmodelarchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace gtl;
using archivetest::Bytes;
using archivetest::ByteWriter;
using kerneltest::ElementFamily;

namespace {

uint32_t Holds(const GtmObject* object)
{
    return object->GetObjectHeader()->GetCount() & ~1u;
}

Nbs* NewCurve(double x)
{
    Nbs* curve = nullptr;
    EXPECT_EQ(nwAlcNbs2(2, 2, 2, 0, &curve), 0);
    curve->cpnt[0] = x;
    return curve;
}

Nbf* NewSurface(double x)
{
    const double points[16] = {x, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1};
    const double knots[4] = {0, 0, 1, 1};
    Nbf* surface = nullptr;
    EXPECT_EQ(nfStNURB(2, 2, 2, 2, points, knots, knots, &surface), 0);
    return surface;
}

// What the element holds, as text: the first coordinate of each held record ("-" when empty),
// the curve's stored value, the point.
std::string Held(GtmElement& element)
{
    const auto curve
        = [](const GtmNwCurveValue& v) { return v.Get() ? std::to_string(v.Get()->cpnt[0]) : std::string("-"); };
    if (auto* s = GtxDynamicCast<GtmBrepSurface>(&element)) {
        return s->GetSurfaceValue().Get() ? std::to_string(s->GetSurfaceValue().Get()->cpnt[0]) : std::string("-");
    }
    if (auto* g = GtxDynamicCast<GtmBrepUVGeom>(&element))
        return curve(g->GetFirstCurveValue()) + " " + curve(g->GetSecondCurveValue());
    if (auto* c = GtxDynamicCast<GtmBrepCurve>(&element))
        return curve(c->GetCurveValue()) + " " + std::to_string(c->GetStoredValue());
    if (auto* p = GtxDynamicCast<GtmBrepPoint>(&element)) {
        return std::to_string(p->GetPoint()[0]) + " " + std::to_string(p->GetPoint()[1]) + " "
            + std::to_string(p->GetPoint()[2]);
    }
    return "?";
}

GtmSmartPtr<GtmElement> NewGeometry(ElementFamily& family, GtmRuntimeClass* cls)
{
    return GtmSmartPtr<GtmElement>(GtxDynamicCast<GtmElement>(GtxCreateObjectByRuntimeClass(family.get(), cls).Get()));
}

Bytes StoredContents(GtmElement& element)
{
    return kerneltest::RawStored([&](GtmArchive& ar) { element.SerializeContents(ar); });
}

void LoadContents(GtmElement& element, const Bytes& bytes)
{
    kerneltest::RawLoaded(bytes, [&](GtmArchive& ar) {
        element.SerializeContents(ar);
        EXPECT_EQ(ar.GetRemainingBytes(), 0u);
        return 0;
    });
}

} // namespace

// Each row: the class, what to put in a new element, the bytes after the element part (laid
// down by hand), and what a new element holds after reading them.
TEST(GtmBrepGeometry, ContentsFormsLaidDownByHand)
{
    struct Row {
        const char* name;
        GtmRuntimeClass* (*cls)();
        std::function<void(GtmElement&)> fill; // null: the new element as it is
        Bytes rest;
        std::string held;
        bool written; // false: a form that only reading meets
    };
    const auto none = std::function<void(GtmElement&)>{};
    const Row rows[] = {
        {"empty surface: presence byte 0 alone", &GtmBrepSurface::GetRuntimeClassStatic, none, ByteWriter().u8(0).get(),
         "-", true},
        {"empty UV geometry: two presence bytes", &GtmBrepUVGeom::GetRuntimeClassStatic, none,
         ByteWriter().u8(0).u8(0).get(), "- -", true},
        {"new curve: empty, stored value -1 as u32", &GtmBrepCurve::GetRuntimeClassStatic, none,
         ByteWriter().u8(0).u32(0xFFFFFFFFu).get(), "- -1", true},
        {"curve with a stored value", &GtmBrepCurve::GetRuntimeClassStatic,
         [](GtmElement& e) { static_cast<GtmBrepCurve&>(e).SetStoredValue(123456); },
         ByteWriter().u8(0).u32(123456).get(), "- 123456", true},
        {"new point at the origin", &GtmBrepPoint::GetRuntimeClassStatic, none, ByteWriter().f64s({0, 0, 0}).get(),
         "0.000000 0.000000 0.000000", true},
        {"point", &GtmBrepPoint::GetRuntimeClassStatic,
         [](GtmElement& e) {
             auto& p = static_cast<GtmBrepPoint&>(e).GetPoint();
             p[0] = 1.5, p[1] = -2.25, p[2] = 1e6;
         },
         ByteWriter().f64s({1.5, -2.25, 1e6}).get(), "1.500000 -2.250000 1000000.000000", true},
        {"presence byte 2 leaves the surface empty", &GtmBrepSurface::GetRuntimeClassStatic, none,
         ByteWriter().u8(2).get(), "-", false},
        {"presence byte 2 then 0: both curves empty", &GtmBrepUVGeom::GetRuntimeClassStatic, none,
         ByteWriter().u8(2).u8(0).get(), "- -", false},
        {"presence byte 255 on a curve, value kept", &GtmBrepCurve::GetRuntimeClassStatic, none,
         ByteWriter().u8(255).u32(7).get(), "- 7", false},
    };
    ElementFamily family;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes form = kerneltest::EmptyElementPart(true).bytes(row.rest).get();
        if (row.written) {
            const auto element = NewGeometry(family, row.cls());
            if (row.fill) row.fill(*element);
            EXPECT_EQ(StoredContents(*element), form);
        }
        const auto loaded = NewGeometry(family, row.cls());
        LoadContents(*loaded, form);
        EXPECT_EQ(Held(*loaded), row.held);
        const auto cut = NewGeometry(family, row.cls());
        kerneltest::ExpectEveryTruncationRaises(
            form, [&](const Bytes& prefix) { LoadContents(*cut, prefix); }, [] {});
    }
}

// Held records come back with their element; the presence byte 1 starts each record's form.
TEST(GtmBrepGeometry, HeldRecordsRoundTrip)
{
    ElementFamily family;
    const auto surface = GtxCreateObject<GtmBrepSurface>(family.get());
    surface->GetSurfaceValue().Attach(NewSurface(4.5));
    const auto uv = GtxCreateObject<GtmBrepUVGeom>(family.get());
    uv->GetSecondCurveValue().Attach(NewCurve(-3)); // the first stays empty
    const auto curve = GtxCreateObject<GtmBrepCurve>(family.get());
    curve->GetCurveValue().Attach(NewCurve(8));
    curve->SetStoredValue(-1);
    const struct {
        GtmElement* element;
        std::string held;
        size_t presenceAt; // offset of the first presence byte 1 after the element part
    } rows[] = {{surface.Get(), "4.500000", 0}, {uv.Get(), "- -3.000000", 1}, {curve.Get(), "8.000000 -1", 0}};
    const size_t elementPart = kerneltest::EmptyElementPart(true).get().size();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.element->GetRuntimeClass()->m_lpszClassName);
        const Bytes stored = StoredContents(*row.element);
        ASSERT_GT(stored.size(), elementPart + row.presenceAt);
        EXPECT_EQ(stored[elementPart + row.presenceAt], 1);
        const auto loaded = NewGeometry(family, row.element->GetRuntimeClass());
        LoadContents(*loaded, stored);
        EXPECT_EQ(Held(*loaded), row.held);
    }
}

namespace {

// A vertex with a point hook of its own, standing for the topology end of a pair.
class VertexDouble : public GtmBrepVertex {
public:
    GtmRUH1To1 pointHook{this, GtmRUHHold::Partner}; // the topology end holds the geometry
};

GtmSmartPtr<VertexDouble> NewVertex(ElementFamily& family)
{
    GtmSmartPtr<VertexDouble> vertex(new VertexDouble);
    vertex->SetObjectFamily(family.get());
    return vertex;
}

std::vector<std::pair<uint32_t, GtmObject*>> EventsOf(const ElementFamily& family,
                                                      std::initializer_list<uint32_t> codes)
{
    std::vector<std::pair<uint32_t, GtmObject*>> out;
    for (const auto& e : family.session.observer.events) {
        for (uint32_t code : codes) {
            if (e.first == code) out.push_back(e);
        }
    }
    return out;
}

} // namespace

// The pair holds the geometry once, whichever end pairs; the geometry reports the topology
// element's scope, none when unpaired.
TEST(GtmBrepGeometry, ThePairHoldsTheGeometryOnceFromEitherEndAndGivesItsScope)
{
    for (const bool fromTopology : {true, false}) {
        SCOPED_TRACE(fromTopology ? "paired by the topology end" : "paired by the geometry end");
        ElementFamily family;
        const auto scope = GtxCreateObject<GtmCompRepScope>(family.get());
        const auto vertex = NewVertex(family);
        const auto point = GtxCreateObject<GtmBrepPoint>(family.get());
        EXPECT_TRUE(point->FindBelongingCompRepScope().IsNull());
        EXPECT_TRUE(point->GetElementOwnerScope().IsNull());
        const uint32_t before = Holds(point.Get());
        if (fromTopology) {
            vertex->pointHook.Attach(&point->GetTopologyRUH());
        } else {
            point->GetTopologyRUH().Attach(&vertex->pointHook);
        }
        EXPECT_EQ(Holds(point.Get()), before + 2);
        EXPECT_TRUE(point->FindBelongingCompRepScope().IsNull()); // the vertex is in no scope
        scope->AddChildElement(vertex);
        EXPECT_EQ(point->FindBelongingCompRepScope().Get(), scope.Get());
        EXPECT_EQ(point->GetElementOwnerScope().Get(), scope.Get());
        vertex->pointHook.Attach(nullptr);
        EXPECT_EQ(Holds(point.Get()), before);
        EXPECT_TRUE(point->FindBelongingCompRepScope().IsNull());
    }
}

// Deleting a paired geometry element: the topology element is marked changed and fires
// shape-changed, then the pre-detach events of the topology element and of the geometry; the
// topology element is left without geometry and the geometry, held only by the pair, goes.
TEST(GtmBrepGeometry, DeletingAPairedGeometryTellsTheTopologyElementAndFreesTheGeometry)
{
    ElementFamily family;
    const auto vertex = NewVertex(family);
    GtmBrepPoint* point = nullptr;
    {
        const auto made = GtxCreateObject<GtmBrepPoint>(family.get());
        point = made.Get();
        vertex->pointHook.Attach(&made->GetTopologyRUH());
    }
    ASSERT_TRUE(vertex->pointHook.IsPaired()); // alive through the pair alone
    family.session.observer.events.clear();
    point->DeleteElement();
    EXPECT_FALSE(vertex->pointHook.IsPaired());
    using Events = std::vector<std::pair<uint32_t, GtmObject*>>;
    GtmObject* const v = vertex.Get();
    EXPECT_EQ(EventsOf(family, {GTM_OBJECT_EVENT_SHAPE_CHANGED, GTM_OBJECT_EVENT_PRE_DETACH}),
              (Events{{GTM_OBJECT_EVENT_SHAPE_CHANGED, v},
                      {GTM_OBJECT_EVENT_PRE_DETACH, v},
                      {GTM_OBJECT_EVENT_PRE_DETACH, point}}));
    const Events deleted = EventsOf(family, {GTM_OBJECT_EVENT_DELETED, GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR});
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].second, point);
    // An unpaired geometry element deletes quietly: no shape-changed event anywhere.
    family.session.observer.events.clear();
    const auto alone = GtxCreateObject<GtmBrepCurve>(family.get());
    alone->DeleteElement();
    EXPECT_TRUE(EventsOf(family, {GTM_OBJECT_EVENT_SHAPE_CHANGED}).empty());
}

// A representation whose scope holds a square face, through a model archive: the geometry comes
// back with its topology (reached only through the pairs), with its contents, paired and held by
// the pair alone.
TEST(GtmBrepGeometry, GeometryTravelsWithItsTopologyThroughAModelArchive)
{
    ElementFamily writer;
    Bytes bytes;
    {
        const kerneltest::BrepBodyBuilder build(writer.get());
        const auto rep = build.Make<GtmCompRep>();
        const kerneltest::BrepSquareFace s = build.Square();
        // The scope owns the face, its surface use, edges and vertices, as a body's scope does.
        const auto scope = rep->GetCompRepScope();
        scope->AddChildElement(s.face);
        scope->AddChildElement(s.tsurface);
        for (const auto& e : s.edges) scope->AddChildElement(e);
        for (const auto& v : s.vertices) scope->AddChildElement(v);
        auto* surface = GtxDynamicCast<GtmBrepSurface>(s.tsurface->GetSurfaceRUH().GetPair()->GetOwner());
        surface->GetSurfaceValue().Attach(NewSurface(2.5));
        s.edges[1]->GetCurve()->SetStoredValue(77);
        s.edges[2]->GetCurve()->GetCurveValue().Attach(NewCurve(-6));
        auto* point = GtxDynamicCast<GtmBrepPoint>(s.vertices[3]->GetPointRUH().GetPair()->GetOwner());
        point->GetPoint()[0] = 4, point->GetPoint()[1] = 5, point->GetPoint()[2] = 6;
        bytes = kerneltest::StoredModelArchive(writer, rep);
        rep->DeleteElement();
    }
    ElementFamily reader;
    const auto rep = kerneltest::LoadedModelArchive<GtmCompRep>(bytes, reader);
    ASSERT_FALSE(rep.IsNull());
    const auto faces = GtxCollectMembers<GtmBrepFace>(rep->GetCompRepScope()->GetChildElementList());
    EXPECT_EQ(rep->GetCompRepScope()->GetChildElementList().GetCount(), 10u);
    ASSERT_EQ(faces.size(), 1u);
    const auto tsurface = GtxHeadOwner<GtmBrepTSurface>(faces[0]->GetTSurfaceRUH());
    ASSERT_FALSE(tsurface.IsNull());
    ASSERT_TRUE(tsurface->GetSurfaceRUH().IsPaired());
    auto* surface = GtxDynamicCast<GtmBrepSurface>(tsurface->GetSurfaceRUH().GetPair()->GetOwner());
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(Held(*surface), "2.500000");
    EXPECT_EQ(Holds(surface), 2u); // the pair's reference alone
    EXPECT_EQ(surface->FindBelongingCompRepScope().Get(), rep->GetCompRepScope().Get());
    const auto loops = GtxCollectMembers<GtmBrepLoop>(faces[0]->GetLoopsRUH());
    ASSERT_EQ(loops.size(), 1u);
    const auto tedges = GtxCollectMembers<GtmBrepTEdge>(loops[0]->GetTEdgesRUH());
    ASSERT_EQ(tedges.size(), 4u);
    std::vector<std::string> held;
    for (const auto& tedge : tedges) {
        const auto edge = GtxHeadOwner<GtmBrepEdge>(tedge->GetEdgeRUH());
        ASSERT_TRUE(edge->IsSetCurve());
        held.push_back(Held(*edge->GetCurve()));
        EXPECT_TRUE(tedge->GetUVGeomRUH().IsPaired());
    }
    EXPECT_EQ(held, (std::vector<std::string>{"- -1", "- 77", "-6.000000 -1", "- -1"}));
    const auto lastVertex = GtxHeadOwner<GtmBrepVertex>(
        GtxHeadOwner<GtmBrepEdge>(tedges[2]->GetEdgeRUH())->GetEndTVertex()->GetVertexRUH());
    ASSERT_TRUE(lastVertex->IsSetPoint());
    EXPECT_EQ(Held(*GtxDynamicCast<GtmElement>(lastVertex->GetPointRUH().GetPair()->GetOwner())),
              "4.000000 5.000000 6.000000");
    rep->DeleteElement();
}

namespace {

// One topology element with its geometry, as the top object of a model archive.
struct PairRow {
    const char* name;
    GtmRuntimeClass* topology;
    GtmRuntimeClass* geometry;
    GtmRUH1To1& (*hook)(GtmElement&); // the topology end's geometry hook
    GtmRUH1To1& (*geometryHook)(GtmElement&);
    ByteWriter before; // the topology's relation records before the pair
    uint32_t geometryHookTag; // the geometry's 1-to-1 hook in the archive's pointer table
};

template <class T, GtmRUH1To1& (T::*pfnHook)()> GtmRUH1To1& HookOf(GtmElement& element)
{
    return (static_cast<T&>(element).*pfnHook)();
}

} // namespace

// Each of the four pairs in a model archive, against relation records laid down by hand: the
// topology end stores the pair form (u8 1 and the geometry hook's pointer tag), the geometry end
// the by-reference form (u8 1, the topology element's object tag and the i64 offset of its hook).
// Indices: the topology element 1, then its hooks in their order (the alias hook first; hooks kept
// for raw archives only are not registered); the geometry after them (written by the topology
// end's collect pass), then its alias hook and its pair hook. A pair whose record is stored by
// either end alone reads back just as well, held once by the pair.
TEST(GtmBrepGeometry, APairStoredFromEitherEndReadsBackFromHandLaidRecords)
{
    const std::vector<PairRow> rows = {
        // alias, owner scope, faces (i64 0), surface, back net: the surface 7, its hooks 8 and 9
        {"surface use - surface", GtmBrepTSurface::GetRuntimeClassStatic(), GtmBrepSurface::GetRuntimeClassStatic(),
         &HookOf<GtmBrepTSurface, &GtmBrepTSurface::GetSurfaceRUH>,
         &HookOf<GtmBrepSurface, &GtmBrepSurface::GetTopologyRUH>, ByteWriter().u8(0).i64(0), 9},
        // alias, loop, edge, UV geometry: the UV geometry 6, its hooks 7 and 8
        {"edge use - UV geometry", GtmBrepTEdge::GetRuntimeClassStatic(), GtmBrepUVGeom::GetRuntimeClassStatic(),
         &HookOf<GtmBrepTEdge, &GtmBrepTEdge::GetUVGeomRUH>, &HookOf<GtmBrepUVGeom, &GtmBrepUVGeom::GetTopologyRUH>,
         ByteWriter().u8(0), 8},
        // alias, owner scope, edge uses (i64 0), start and end vertex uses (u8 0 each), curve, back net
        {"edge - curve", GtmBrepEdge::GetRuntimeClassStatic(), GtmBrepCurve::GetRuntimeClassStatic(),
         &HookOf<GtmBrepEdge, &GtmBrepEdge::GetCurveRUH>, &HookOf<GtmBrepCurve, &GtmBrepCurve::GetTopologyRUH>,
         ByteWriter().u8(0).i64(0).u8(0).u8(0), 11},
        // alias, owner scope, vertex uses (i64 0), point, back net
        {"vertex - point", GtmBrepVertex::GetRuntimeClassStatic(), GtmBrepPoint::GetRuntimeClassStatic(),
         &HookOf<GtmBrepVertex, &GtmBrepVertex::GetPointRUH>, &HookOf<GtmBrepPoint, &GtmBrepPoint::GetTopologyRUH>,
         ByteWriter().u8(0).i64(0), 9},
    };
    struct Stored {
        const char* name;
        bool topologyEnd;
        bool geometryEnd;
    };
    const Stored ends[]
        = {{"both ends", true, true}, {"the topology end alone", true, false}, {"the geometry end alone", false, true}};
    for (const PairRow& row : rows) {
        SCOPED_TRACE(row.name);
        ElementFamily writer;
        const auto topology = NewGeometry(writer, row.topology);
        const auto geometry = NewGeometry(writer, row.geometry);
        row.hook(*topology).Attach(&row.geometryHook(*geometry));
        if (auto* point = GtxDynamicCast<GtmBrepPoint>(geometry.Get())) point->GetPoint()[2] = 6;
        if (auto* curve = GtxDynamicCast<GtmBrepCurve>(geometry.Get())) curve->SetStoredValue(77);
        const std::string held = Held(*geometry);
        const int64_t offset = reinterpret_cast<char*>(&row.hook(*topology)) - reinterpret_cast<char*>(topology.Get());
        const auto suffix = [&](const Stored& stored) {
            ByteWriter topologyRecords = row.before;
            if (stored.topologyEnd)
                topologyRecords.u8(1).u32(row.geometryHookTag);
            else
                topologyRecords.u8(0);
            ByteWriter geometryRecords = ByteWriter().u8(0); // its alias hook
            if (stored.geometryEnd)
                geometryRecords.u8(1).u32(1).i64(offset);
            else
                geometryRecords.u8(0);
            // per object: relations, generic relations (none), counted pointers (none)
            return ByteWriter()
                .chunk(topologyRecords)
                .chunk({})
                .chunk({})
                .chunk(geometryRecords)
                .chunk({})
                .chunk({})
                .get();
        };
        const Bytes stored = kerneltest::StoredModelArchive(writer, topology);
        const Bytes both = suffix(ends[0]);
        ASSERT_GT(stored.size(), both.size());
        const Bytes records(stored.begin(), stored.end() - static_cast<std::ptrdiff_t>(both.size()));
        ASSERT_EQ(Bytes(stored.end() - static_cast<std::ptrdiff_t>(both.size()), stored.end()), both);
        const Bytes endOfRecords = ByteWriter().i64(-4294967295LL).get();
        ASSERT_TRUE(std::equal(endOfRecords.rbegin(), endOfRecords.rend(), records.rbegin()));
        row.hook(*topology).Attach(nullptr);

        for (const Stored& end : ends) {
            SCOPED_TRACE(end.name);
            Bytes bytes = records;
            const Bytes relations = suffix(end);
            bytes.insert(bytes.end(), relations.begin(), relations.end());
            ElementFamily reader;
            const auto loaded = kerneltest::LoadedModelArchive<GtmElement>(bytes, reader);
            ASSERT_FALSE(loaded.IsNull());
            ASSERT_TRUE(loaded->IsKindOf(row.topology));
            GtmRUH1To1& hook = row.hook(*loaded);
            ASSERT_TRUE(hook.IsPaired());
            auto* partner = GtxDynamicCast<GtmElement>(hook.GetPair()->GetOwner());
            ASSERT_NE(partner, nullptr);
            EXPECT_TRUE(partner->IsKindOf(row.geometry));
            EXPECT_EQ(hook.GetPair(), &row.geometryHook(*partner));
            EXPECT_EQ(Holds(partner), 2u); // the pair's one reference
            EXPECT_EQ(Held(*partner), held);
            hook.Attach(nullptr);
        }
    }
}
