// The chaining of B-rep children into a representation scope's back net and their numbering:
// exact ids of a square face, counts and ids of a cube, a child already chained, a numbered child
// numbered again, and a face moved to another scope whose shared edge and vertices keep their ids
// while a face of the old scope still uses them.
#include "qomall/qom/src/gtl_model/gtmruhobserverforbacknet.h"

#include "qomall/qom/src/gtl_model/gtmbreprehome.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_model/gtmobjectevent.h"

#include "fixtures/brepsquarefaces.h"
#include "fixtures/breptestbuilder.h"
#include "fixtures/modelsessiondouble.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

using namespace gtl;
using kerneltest::BrepBodyBuilder;
using kerneltest::BrepSquareFace;
using kerneltest::ElementFamily;

namespace {

using Counts
    = std::array<uint64_t, GtmCompRepBackNet::KindCount>; // volume, shell, face, surface use, loop, edge, vertex

Counts BackNetCounts(GtmCompRepScope& scope)
{
    Counts counts{};
    for (size_t k = 0; k < GtmCompRepBackNet::KindCount; ++k)
        counts[k] = scope.GetList(static_cast<GtmCompRepBackNet::Kind>(k)).GetCount();
    return counts;
}

// The ids of a square: face, edges 0-3, vertices 0-3, surface use.
std::vector<int32_t> SquareIds(const BrepSquareFace& s)
{
    std::vector<int32_t> ids{s.face->GetElementId()};
    for (const auto& e : s.edges) ids.push_back(e->GetElementId());
    for (const auto& v : s.vertices) ids.push_back(v->GetElementId());
    ids.push_back(s.tsurface->GetElementId());
    return ids;
}

// The ids of what a square holds besides its child kinds: loop, edge uses, vertex uses and the
// geometry elements.
std::set<int32_t> OtherIds(const BrepSquareFace& s)
{
    std::set<int32_t> ids{
        s.loop->GetElementId(),
        s.tsurface->GetSurfaceRUH().IsPaired()
            ? GtxDynamicCast<GtmElement>(s.tsurface->GetSurfaceRUH().GetPair()->GetOwner())->GetElementId()
            : 99};
    for (size_t i = 0; i < 4; ++i) {
        ids.insert(s.tedges[i]->GetElementId());
        ids.insert(s.edges[i]->GetStartTVertex()->GetElementId());
        ids.insert(s.edges[i]->GetEndTVertex()->GetElementId());
        ids.insert(s.edges[i]->GetCurve()->GetElementId());
    }
    return ids;
}

} // namespace

// Walk order (a face's loop, each edge with its vertices reached from their first use, then the
// surface use): face 1, edge 2, vertex 3, vertex 4, edge 5, vertex 6, edge 7, vertex 8, edge 9,
// surface use 10; the loop, uses and geometry 0. Numbering the face again (it has an id) gives
// every element a new id in the same order.
TEST(GtmRUHObserverForBackNet, ASquareFaceGetsExactIdsAndIsRenumberedInTheSameOrder)
{
    ElementFamily family;
    const BrepBodyBuilder build(family.get());
    const auto scope = build.Make<GtmCompRepScope>();
    const BrepSquareFace s = build.Square();
    scope->AddChildElement(s.face);
    EXPECT_EQ(SquareIds(s), (std::vector<int32_t>{1, 2, 5, 7, 9, 3, 4, 6, 8, 10}));
    EXPECT_EQ(OtherIds(s), (std::set<int32_t>{0}));
    EXPECT_EQ(BackNetCounts(*scope), (Counts{0, 0, 1, 1, 1, 4, 4}));
    EXPECT_EQ(scope->GetChildElementIdCounter(), 10u);
    for (const auto& v : s.vertices) EXPECT_EQ(v->GetCompRepBackNet(), static_cast<GtmCompRepBackNet*>(scope.Get()));

    GtmRUHObserverForBackNet::SetElementId(scope.Get(), s.face.Get()); // renumber mode
    EXPECT_EQ(SquareIds(s), (std::vector<int32_t>{11, 12, 15, 17, 19, 13, 14, 16, 18, 20}));
    EXPECT_EQ(OtherIds(s), (std::set<int32_t>{0}));
    EXPECT_EQ(BackNetCounts(*scope), (Counts{0, 0, 1, 1, 1, 4, 4}));
}

// A cube: 8 vertices, 12 edges, 6 faces over them, one shell; every element enters the back net
// once; the child kinds get the ids 1 to 33, each once, the volume first; shell, loops, uses 0.
TEST(GtmRUHObserverForBackNet, ACubeEntersTheBackNetOnceAndItsChildKindsGetTheIds1To33)
{
    ElementFamily family;
    const kerneltest::BrepTestBuilder build(family.get());
    const kerneltest::BrepCube cube = build.Cube();
    const auto scope = build.Make<GtmCompRepScope>();
    scope->AddChildElement(cube.volume);
    EXPECT_EQ(BackNetCounts(*scope), (Counts{1, 1, 6, 6, 6, 12, 8}));
    EXPECT_EQ(scope->GetChildElementIdCounter(), 33u);
    std::multiset<int32_t> ids{cube.volume->GetElementId()};
    std::multiset<int32_t> zeros{cube.shell->GetElementId()};
    for (const auto& f : cube.faces) {
        ids.insert({f.face->GetElementId(), f.tsurface->GetElementId()});
        zeros.insert(f.loop->GetElementId());
        for (const auto& t : f.tedges) zeros.insert(t->GetElementId());
    }
    for (const auto& e : cube.edges) {
        ids.insert(e.edge->GetElementId());
        zeros.insert({e.start->GetElementId(), e.end->GetElementId()});
    }
    for (const auto& vertex : cube.vertices) ids.insert(vertex->GetElementId());
    std::multiset<int32_t> expected;
    for (int32_t i = 1; i <= 33; ++i) expected.insert(i);
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(cube.volume->GetElementId(), 1);
    EXPECT_EQ(zeros.count(0), zeros.size()); // 1 shell, 6 loops, 24 edge uses, 24 vertex uses
    EXPECT_EQ(zeros.size(), 55u);
}

// A vertex chained below a face of the scope, then added as a child of its own: the post-attach
// event alone; nothing moves and no id changes. The null scope chains nothing.
TEST(GtmRUHObserverForBackNet, AChildAlreadyInTheBackNetOnlyGetsItsEvent)
{
    ElementFamily family;
    const BrepBodyBuilder build(family.get());
    const auto scope = build.Make<GtmCompRepScope>();
    const BrepSquareFace s = build.Square();
    scope->AddChildElement(s.face);
    family.session.observer.events.clear();
    scope->AddChildElement(s.vertices[2]);
    EXPECT_EQ(s.vertices[2]->GetElementId(), 6);
    EXPECT_EQ(scope->GetChildElementIdCounter(), 10u);
    EXPECT_EQ(BackNetCounts(*scope), (Counts{0, 0, 1, 1, 1, 4, 4}));
    EXPECT_EQ(family.session.observer.Count(GTM_OBJECT_EVENT_POST_ATTACH), 1u);
    EXPECT_EQ(family.session.observer.Count(GTM_OBJECT_EVENT_PRE_DETACH), 0u);

    const auto tsurface = build.Make<GtmBrepTSurface>();
    EXPECT_FALSE(GtxSetBackNetUpToDown(nullptr, tsurface));
    EXPECT_FALSE(GtxSetBackNetUpToDown(scope.Get(), s.tsurface)); // in the back net already
    EXPECT_FALSE(tsurface->GetBackNetRUH().IsAttached());
}

// Square B is built first and A shares B's first edge, so that edge's first use is B's. Both
// faces in scope 1, then B moved to scope 2: B and everything below it move into scope 2's back
// net (the shared edge and its vertices too); B is renumbered from scope 2's counter, but the
// shared edge and its two vertices, which A's edges in scope 1 still use, keep their ids.
TEST(GtmRUHObserverForBackNet, RenumberingAMovedFaceKeepsTheIdsOfElementsStillUsedInTheOldScope)
{
    ElementFamily family;
    const BrepBodyBuilder build(family.get());
    const BrepSquareFace b = build.Square();
    const BrepSquareFace a = build.Square(b.edges[0], &b);
    const auto scope1 = build.Make<GtmCompRepScope>();
    const auto scope2 = build.Make<GtmCompRepScope>();
    scope1->AddChildElement(a.face);
    // A's walk does not reach the shared edge (its first use is B's) nor B's vertices 0 and 1.
    EXPECT_EQ(SquareIds(a), (std::vector<int32_t>{1, -1, 2, 4, 6, -1, -1, 3, 5, 7}));
    scope1->AddChildElement(b.face);
    EXPECT_EQ(SquareIds(b), (std::vector<int32_t>{8, 9, 12, 14, 16, 10, 11, 13, 15, 17}));
    EXPECT_EQ(BackNetCounts(*scope1), (Counts{0, 0, 2, 2, 2, 7, 6}));

    scope2->AddChildElement(b.face);
    EXPECT_EQ(SquareIds(b), (std::vector<int32_t>{1, 9, 2, 4, 6, 10, 11, 3, 5, 7}));
    EXPECT_EQ(scope2->GetChildElementIdCounter(), 7u);
    EXPECT_EQ(BackNetCounts(*scope1), (Counts{0, 0, 1, 1, 1, 3, 2}));
    EXPECT_EQ(BackNetCounts(*scope2), (Counts{0, 0, 1, 1, 1, 4, 4}));
    EXPECT_EQ(b.edges[0]->GetCompRepBackNet(), static_cast<GtmCompRepBackNet*>(scope2.Get()));
    EXPECT_EQ(SquareIds(a), (std::vector<int32_t>{1, 9, 2, 4, 6, 11, 10, 3, 5, 7})); // A keeps its ids
}

// Before a face leaves its surface use: the surface use stays when another face of the leaving
// face's scope uses it or no other face does; shared only with faces of other scopes, it moves into
// the back net of the first face after the leaving one (in the surface use's face order) that
// belongs to a scope. A vertex use leaving a vertex does the same with the vertex's uses.
TEST(GtmRUHObserverForBackNet, ASharedSurfaceUseOrVertexFollowsItsRemainingUsers)
{
    struct Row {
        const char* name;
        std::vector<int> faceScopes; // per face of the surface use, in order: its scope (0: none); face 0 leaves
        int attachOrder[4]; // faces attached in this order (-1 ends); the last one's scope holds the surface use
        int expected; // the scope whose back net holds the surface use afterwards
    };
    const Row rows[] = {
        {"another face of the same scope keeps it", {1, 1, 2}, {2, 1, 0, -1}, 1},
        {"only faces of other scopes: the first one after the leaving face", {1, 0, 3, 2}, {3, 2, 0, -1}, 3},
        {"no other face: it stays", {1}, {0, -1, -1, -1}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ElementFamily family;
        const BrepBodyBuilder build(family.get());
        std::vector<GtmSmartPtr<GtmCompRepScope>> scopes{
            {}, build.Make<GtmCompRepScope>(), build.Make<GtmCompRepScope>(), build.Make<GtmCompRepScope>()};
        const auto tsurface = build.Make<GtmBrepTSurface>();
        std::vector<GtmSmartPtr<GtmBrepFace>> faces;
        for (size_t i = 0; i < row.faceScopes.size(); ++i) {
            faces.push_back(build.Make<GtmBrepFace>());
            tsurface->GetFacesRUH().InsertAtEnd(&faces.back()->GetTSurfaceRUH());
        }
        for (int i : row.attachOrder) {
            if (i < 0) break;
            scopes[static_cast<size_t>(row.faceScopes[static_cast<size_t>(i)])]->AddChildElement(
                faces[static_cast<size_t>(i)]);
        }
        ASSERT_EQ(tsurface->GetCompRepBackNet(),
                  static_cast<GtmCompRepBackNet*>(scopes[1].Get())); // the leaving face's scope
        GtxRehomeSharedTSurface(faces[0].Get());
        EXPECT_EQ(tsurface->GetCompRepBackNet(),
                  static_cast<GtmCompRepBackNet*>(scopes[static_cast<size_t>(row.expected)].Get()));
    }
    // A vertex used by edges of two scopes, in the back net of the first edge's scope, follows the
    // other edge when the first edge's vertex use leaves it.
    ElementFamily family;
    const BrepBodyBuilder build(family.get());
    const auto scope1 = build.Make<GtmCompRepScope>();
    const auto scope2 = build.Make<GtmCompRepScope>();
    const auto shared = build.Vertex();
    const auto first = build.Edge(shared, build.Vertex());
    const auto second = build.Edge(shared, build.Vertex());
    scope2->AddChildElement(second);
    scope1->AddChildElement(first);
    ASSERT_EQ(shared->GetCompRepBackNet(), static_cast<GtmCompRepBackNet*>(scope1.Get()));
    GtxRehomeSharedVertex(first->GetStartTVertex().Get());
    EXPECT_EQ(shared->GetCompRepBackNet(), static_cast<GtmCompRepBackNet*>(scope2.Get()));
}

// A surface use being deleted takes each face in turn: the face's change step (shape changed),
// then the re-homing (a surface use shared with a face of another scope leaves the back net of
// the leaving face's scope for the other one: a pre-detach event), then the unlink with the
// post-detach events of the surface use and of the face. Last the surface use leaves the back net.
TEST(GtmRUHObserverForBackNet, ADeletedSurfaceUseMarksEachFaceBeforeItFollowsTheRemainingFaces)
{
    ElementFamily family;
    const BrepBodyBuilder build(family.get());
    const auto scope1 = build.Make<GtmCompRepScope>();
    const auto scope2 = build.Make<GtmCompRepScope>();
    const auto tsurface = build.Make<GtmBrepTSurface>();
    const auto leaving = build.Make<GtmBrepFace>();
    const auto staying = build.Make<GtmBrepFace>();
    tsurface->GetFacesRUH().InsertAtEnd(&leaving->GetTSurfaceRUH());
    tsurface->GetFacesRUH().InsertAtEnd(&staying->GetTSurfaceRUH());
    scope2->AddChildElement(staying);
    scope1->AddChildElement(leaving);
    ASSERT_EQ(tsurface->GetCompRepBackNet(), static_cast<GtmCompRepBackNet*>(scope1.Get()));
    auto& events = family.session.observer.events;
    events.clear();
    tsurface->DeleteElement();
    GtmObject* const ts = tsurface.Get();
    GtmObject* const f0 = leaving.Get();
    GtmObject* const f1 = staying.Get();
    std::vector<std::pair<uint32_t, GtmObject*>> seen;
    for (const auto& [code, object] : events) {
        if ((code == GTM_OBJECT_EVENT_SHAPE_CHANGED || code == GTM_OBJECT_EVENT_PRE_DETACH)
            && (object == ts || object == f0 || object == f1)) {
            seen.emplace_back(code, object);
        }
    }
    constexpr uint32_t kShape = GTM_OBJECT_EVENT_SHAPE_CHANGED, kDetach = GTM_OBJECT_EVENT_PRE_DETACH;
    const std::vector<std::pair<uint32_t, GtmObject*>> expected{
        {kShape, f0}, // the first face's change step
        {kDetach, ts}, // its re-homing: the surface use leaves scope 1's back net for scope 2's
        {kDetach, ts}, // the unlink's post-detach events: the surface use, the face
        {kDetach, f0}, {kShape, f1}, // the second face: its change step, nothing to re-home, the unlink
        {kDetach, ts}, {kDetach, f1}, {kDetach, ts}, // the surface use leaves scope 2's back net
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(tsurface->GetFacesRUH().GetCount(), 0u);
}
