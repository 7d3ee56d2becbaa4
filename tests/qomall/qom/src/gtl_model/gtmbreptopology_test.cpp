// The B-rep topology: kinds, who holds whom along every relation, the scope searches, the delete
// cascade, quiet destructors, and the archive forms (stored values, hooks by schema, raw copies).
#include "qomall/qom/src/gtl_model/gtmbreptopology.h"
#include "qomall/qom/src/gtl_model/gtmobjectevent.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"

#include "fixtures/archive_memory.h"
#include "fixtures/breptestbuilder.h"
#include "fixtures/childelementarchive.h"
#include "fixtures/elementfixture.h"
#include "fixtures/elementmodelarchive.h"
#include "fixtures/kernel_trace.h"
#include "fixtures/modelsessiondouble.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace gtl;
using kerneltest::BrepCube;
using kerneltest::BrepTestBuilder;
using kerneltest::ElementFamily;
using Bytes = std::vector<uint8_t>;
using archivetest::ByteWriter;

namespace {

// Builds small graphs of linked elements, up to a whole cube held by a scope, and judges them by
// reference counts, recorded observer events and archive bytes. The lifetime tests drop their own
// counted pointers through the cube's release, so that whatever still exists lives on the links
// under test. Recorded events are cleared just before the action to be observed, otherwise the
// building of the graph would be counted too. The archive tests write header and body with one
// family and load them into a second one. Kind codes serve as keys wherever objects are tallied by
// kind, because a delete event carries no more than an address.
uint32_t Holds(const GtmObject* object)
{
    // One counted reference adds 2 to the header's count, and the lowest bit is masked out of the
    // comparison. A raw count of 5 thus reads as 4, which is two references, so tests write plus 2
    // for one new holder.
    return object->GetObjectHeader()->GetCount() & ~1u;
}

// How many delete events (by count or by counted pointer) each object received.
std::map<GtmObject*, int> DeleteEvents(const kerneltest::RecordingObserver& observer)
{
    // An object without a delete event gets no entry at all, which is why callers ask count()
    // before at(). A value of 2 would mean that one object was reported deleted twice.
    std::map<GtmObject*, int> counts;
    for (const auto& [code, object] : observer.events) {
        if (code == GTM_OBJECT_EVENT_DELETED || code == GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR) ++counts[object];
    }
    return counts;
}

// The pre-detach events (8), in order.
std::vector<GtmObject*> PreDetachEvents(const kerneltest::RecordingObserver& observer)
{
    // The sequence is kept and repeated objects are not merged, since the volume test compares the
    // whole vector with the order it expects.
    std::vector<GtmObject*> objects;
    for (const auto& [code, object] : observer.events) {
        if (code == GTM_OBJECT_EVENT_PRE_DETACH) objects.push_back(object);
    }
    return objects;
}

// Archives written as a writer that gives one class the schema: the class record's schema
// function is swapped for the test (and given back).
class ClassSchemaScope {
public:
    // The class record comes from a static getter and is shared by every family in the process, so
    // the swap reaches all archives written while this object lives. The old function is saved in
    // the initializer list, before the body overwrites it.
    ClassSchemaScope(GtmRuntimeClass* pClass, uint32_t schema)
        : m_pClass(pClass), m_previous(pClass->m_pfnGetSchemaForTarget)
    {
        s_schema = schema;
        // The lambda captures nothing and reads the schema from the static member. Two of these
        // objects alive at once would therefore share one number, the later one changing what the
        // earlier one reports, so keep just one alive at a time.
        pClass->m_pfnGetSchemaForTarget = [](const GtmLibInfoTable&) { return s_schema; };
    }
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT;
    // without it the next tests would write with the wrong schema.
    ~ClassSchemaScope() { m_pClass->m_pfnGetSchemaForTarget = m_previous; }
    // A copy would put the saved function back a second time, at whatever moment the copy dies.
    ClassSchemaScope(const ClassSchemaScope&) = delete;
    ClassSchemaScope& operator=(const ClassSchemaScope&) = delete;

private:
    static inline uint32_t s_schema = 0;
    GtmRuntimeClass* m_pClass;
    GtmSchemaForTargetFunction m_previous;
};

// A whole model archive (header and body) of one top object, and the top object read back.
template <class Family, class T> Bytes WholeArchive(Family& family, const GtmSmartPtr<T>& top)
{
    // The header has to precede the body, as the reader takes both from one stream. A test that
    // swaps a class schema must keep its ClassSchemaScope alive across this whole call, because
    // the header is where the schema is recorded.
    Bytes all = kerneltest::ModelHeader(family);
    const Bytes body = kerneltest::StoredModelArchive(family, top);
    all.insert(all.end(), body.begin(), body.end());
    return all;
}
template <class T, class Family> GtmSmartPtr<T> ReadWholeArchive(const Bytes& all, Family& family)
{
    // The system scope, the mapper and the memory file are declared before the archive that uses
    // them, so they are destroyed after it. Keep that order when adding an argument.
    const kerneltest::WinntSystemScope system;
    kerneltest::SequentialMapper mapper;
    archivetest::MemoryFile file(all);
    GtmArchive ar(&file, kerneltest::kModelLoad, &mapper, family.get(), GTM_ARCHIVE_PLAIN_PHASES, {},
                  GTM_ARCHIVE_DEFAULT_BUFFER, false);
    // The pointer is handed back as it was read and may be null, so callers assert on it before
    // they look inside.
    GtmSmartPtr<T> loaded;
    ar.ReadObjectPtr(loaded);
    return loaded;
}

// Records the back-net notifications of vertices.
class VertexPlugin : public kerneltest::NullPlugin {
public:
    void OnPostAttachBrepVertex(GtmBrepVertex* p) override { postAttach.push_back(p); }
    // Plain pointers, not counted ones: recording a vertex neither keeps it alive nor changes its
    // reference count.
    std::vector<GtmObject*> postAttach;
};
using VertexFamily = kerneltest::BasicFamilyDouble<kerneltest::ElementSession, VertexPlugin>;

// The family is declared before the builder because the builder's initializer calls family.get().
// In a test the fixture should come before the element pointers, so that the elements are
// destroyed while the family and its observer still exist.
struct TopologyFixture {
    ElementFamily family;
    BrepTestBuilder build{family.get()};
    kerneltest::RecordingObserver& observer() { return family.session.observer; }
};

// ---- Kinds ----

TEST(GtmBrepTopology, KindCodesNamesAndBases)
{
    TopologyFixture f;
    struct Row {
        const char* name;
        std::function<GtmSmartPtr<GtmElement>()> make;
        int32_t code;
        bool child; // a representation child element (base GtmCompRepChildElement)
    };
    // Each maker wraps the new object in a second counted pointer before the temporary from Make
    // dies, so the element survives the change of pointer type. The codes 0 to 9 listed here are
    // the keys of the tallies in the cascade and round-trip tests.
    const Row rows[] = {
        {"GtmBrepVertex", [&] { return GtmSmartPtr<GtmElement>(f.build.Make<GtmBrepVertex>().Get()); }, 0, true},
        {"GtmBrepTVertex", [&] { return GtmSmartPtr<GtmElement>(f.build.Make<GtmBrepTVertex>().Get()); }, 1, false},
        {"GtmBrepEdge", [&] { return GtmSmartPtr<GtmElement>(f.build.Make<GtmBrepEdge>().Get()); }, 2, true},
        {"GtmBrepTEdge", [&] { return GtmSmartPtr<GtmElement>(f.build.Make<GtmBrepTEdge>().Get()); }, 3, false},
        {"GtmBrepTSurface", [&] { return GtmSmartPtr<GtmElement>(f.build.Make<GtmBrepTSurface>().Get()); }, 4, true},
        {"GtmBrepLoop", [&] { return GtmSmartPtr<GtmElement>(f.build.Make<GtmBrepLoop>().Get()); }, 5, false},
        {"GtmBrepFace", [&] { return GtmSmartPtr<GtmElement>(f.build.Make<GtmBrepFace>().Get()); }, 6, true},
        {"GtmBrepTFace", [&] { return GtmSmartPtr<GtmElement>(f.build.Make<GtmBrepTFace>().Get()); }, 7, false},
        {"GtmBrepShell", [&] { return GtmSmartPtr<GtmElement>(f.build.Make<GtmBrepShell>().Get()); }, 8, false},
        {"GtmBrepVolume", [&] { return GtmSmartPtr<GtmElement>(f.build.Make<GtmBrepVolume>().Get()); }, 9, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const GtmSmartPtr<GtmElement> element = row.make();
        ASSERT_FALSE(element.IsNull());
        std::string name;
        element->GetRuntimeClass()->GetClassName(name);
        EXPECT_EQ(name, row.name);
        EXPECT_EQ(element->GetElementTypeCode(), row.code);
        // 0x3C is 60, with the same top bit that the schema tests below set through 0x80000000u |
        // schema. It lies in the range from 60 on, where the edge use's third value is stored.
        EXPECT_EQ(element->GetRuntimeClass()->m_nSchema, 0x8000003Cu);
        // The cast gives null for the five kinds that live inside another element: vertex use,
        // edge use, loop, face use and shell. The other five are the kinds a scope takes directly
        // as children.
        auto* child = GtxDynamicCast<GtmCompRepChildElement>(element.Get());
        EXPECT_EQ(child != nullptr, row.child);
        if (child) { EXPECT_TRUE(child->IsBrepElement()); }
        EXPECT_TRUE(element->GetElementOwnerScope().IsNull()); // unlinked: no scope anywhere
    }
}

// ---- Lifetime of a whole body ----

TEST(GtmBrepTopology, ACubeInAScopeLivesOnTheScopeAloneAndGoesWithItOneDeleteEventEach)
{
    TopologyFixture f;
    GtmSmartPtr<GtmCompRepScope> scope = f.build.Make<GtmCompRepScope>();
    BrepCube cube = f.build.Cube();
    for (const auto& child : cube.ChildElements()) scope->AddChildElement(child);
    const std::vector<GtmObject*> all = cube.AllObjects();
    // 94 objects: volume and shell, 6 face uses, a face, loop and surface use for each of the 6
    // faces, 24 edge uses, 12 edges with two vertex uses each, and 8 vertices.
    ASSERT_EQ(all.size(), 2u + 6u + 6u * 3u + 24u + 12u * 3u + 8u);
    // No object may be listed twice, or the check for one delete event per object would test some
    // of them more than once and others not at all.
    ASSERT_EQ(std::set<GtmObject*>(all.begin(), all.end()).size(), all.size());
    // 33 children out of the 94 objects. The other 61 (shell, face uses, loops, edge uses, vertex
    // uses) are held through relations and never by the scope itself.
    EXPECT_EQ(scope->GetChildElementList().GetCount(), 1u + 6u + 6u + 12u + 8u);

    f.observer().events.clear();
    // From here on the vector holds plain addresses that stay valid just as long as the scope
    // keeps the cube alive.
    cube.Release();
    EXPECT_TRUE(DeleteEvents(f.observer()).empty()) << "an object of the cube went with the test's pointers";
    // Still whole: every face use still reaches the scope through its shell and volume.
    for (GtmObject* object : all) {
        // Most of these objects are not children of the scope, so their answer has to come from a
        // search along the links, for example from an edge use through its loop to the face.
        auto* element = GtxDynamicCast<GtmElement>(object);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->GetElementOwnerScope().Get(), static_cast<GtmElementOwnerScope*>(scope.Get()));
    }

    // The address is kept because the pointer is empty after the reset, and the scope's own delete
    // event must still be recognised.
    GtmObject* const scopeObject = scope.Get();
    scope.Reset();
    const std::map<GtmObject*, int> deleted = DeleteEvents(f.observer());
    // 95 keys, the 94 objects and the scope; any further object would raise the number. The size
    // says nothing about repeated events, so the loop below checks that each count is exactly 1.
    EXPECT_EQ(deleted.size(), all.size() + 1);
    EXPECT_EQ(deleted.count(scopeObject), 1u);
    for (GtmObject* object : all)
        EXPECT_EQ(deleted.count(object) ? deleted.at(object) : 0, 1) << object->GetElementTypeCode();
}

// ---- Who holds whom ----

// One row per relation: the link made through the builder, the object whose count the link
// raises (one counted reference, 2 in the header's count) and the one it must leave alone; the
// unlink (from the other side) gives the reference back.
TEST(GtmBrepTopology, EachRelationHoldsTheSideItsRowNames)
{
    TopologyFixture f;
    const BrepTestBuilder& b = f.build;
    struct Row {
        const char* name;
        GtmSmartPtr<GtmObject> one, other; // the 1 side and the other side
        std::function<void()> link, unlink;
        // Compared by address with both ends, so it must be one of the row's two pointers or null.
        // Null matches neither end, and then neither count may move.
        const GtmObject* held; // null: neither side is held
    };
    auto volume = b.Make<GtmBrepVolume>();
    auto shell = b.Make<GtmBrepShell>(), shell2 = b.Make<GtmBrepShell>();
    auto tface = b.Make<GtmBrepTFace>(), tface2 = b.Make<GtmBrepTFace>();
    auto face = b.Make<GtmBrepFace>(), face2 = b.Make<GtmBrepFace>();
    auto loop = b.Make<GtmBrepLoop>(), loop2 = b.Make<GtmBrepLoop>();
    auto tsurface = b.Make<GtmBrepTSurface>(), tsurface2 = b.Make<GtmBrepTSurface>();
    auto tedge = b.Make<GtmBrepTEdge>(), tedge2 = b.Make<GtmBrepTEdge>(), tedge3 = b.Make<GtmBrepTEdge>();
    auto edge = b.Make<GtmBrepEdge>(), edge2 = b.Make<GtmBrepEdge>(), edge3 = b.Make<GtmBrepEdge>();
    auto tvertex = b.Make<GtmBrepTVertex>(), tvertex2 = b.Make<GtmBrepTVertex>(), tvertex3 = b.Make<GtmBrepTVertex>();
    auto vertex = b.Make<GtmBrepVertex>();
    // The links are undone from the member's side, by DetachAndNotify for a member of a list and
    // by attaching null for a vertex use paired with its edge. This also shows that a member can
    // leave without its owner's help.
    const std::vector<Row> rows = {
        {"volume - shell", volume, shell, [&] { b.AddShell(*volume, *shell); },
         [&] { shell->GetVolumeRUH().DetachAndNotify(); }, shell.Get()},
        {"shell - face use", shell2, tface, [&] { b.AddTFace(*shell2, *tface); },
         [&] { tface->GetShellRUH().DetachAndNotify(); }, tface.Get()},
        {"face - face use", face, tface2, [&] { b.UseFace(*tface2, *face); },
         [&] { tface2->GetFaceRUH().DetachAndNotify(); }, face.Get()},
        {"face - loop", face2, loop, [&] { b.AddLoop(*face2, *loop); }, [&] { loop->GetFaceRUH().DetachAndNotify(); },
         loop.Get()},
        {"surface use - face", tsurface, face2, [&] { b.UseTSurface(*face2, *tsurface); },
         [&] { face2->GetTSurfaceRUH().DetachAndNotify(); }, tsurface.Get()},
        {"loop - edge use", loop2, tedge, [&] { b.AddTEdge(*loop2, *tedge); },
         [&] { tedge->GetLoopRUH().DetachAndNotify(); }, tedge.Get()},
        {"edge - edge use", edge, tedge2, [&] { b.UseEdge(*tedge2, *edge); },
         [&] { tedge2->GetEdgeRUH().DetachAndNotify(); }, edge.Get()},
        {"surface use - edge use", tsurface2, tedge3, [&] { b.ListTEdge(*tsurface2, *tedge3); },
         [&] { tedge3->GetTSurfaceRUH().DetachAndNotify(); }, nullptr},
        {"edge - start vertex use", edge2, tvertex, [&] { b.SetStart(*edge2, *tvertex); },
         [&] { tvertex->GetEdgeRUH().Attach(nullptr); }, tvertex.Get()},
        {"edge - end vertex use", edge3, tvertex2, [&] { b.SetEnd(*edge3, *tvertex2); },
         [&] { tvertex2->GetEdgeRUH().Attach(nullptr); }, tvertex2.Get()},
        {"vertex - vertex use", vertex, tvertex3, [&] { b.UseVertex(*tvertex3, *vertex); },
         [&] { tvertex3->GetVertexRUH().DetachAndNotify(); }, vertex.Get()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The baselines are taken here and not when the objects are made, because the rows
        // themselves hold counted pointers and some objects serve twice: face2 is the owner in the
        // loop row and the member in the surface-use row.
        const uint32_t one = Holds(row.one.Get()), other = Holds(row.other.Get());
        row.link();
        // For "edge - edge use" the held object is the edge, so its count must grow by 2 and the
        // edge use's by 0. In "loop - edge use" it is the other way round: the loop holds its
        // member.
        const uint32_t oneHeld = row.held == row.one.Get() ? 2 : 0, otherHeld = row.held == row.other.Get() ? 2 : 0;
        EXPECT_EQ(Holds(row.one.Get()), one + oneHeld);
        EXPECT_EQ(Holds(row.other.Get()), other + otherHeld);
        row.unlink();
        EXPECT_EQ(Holds(row.one.Get()), one);
        EXPECT_EQ(Holds(row.other.Get()), other);
    }
}

// A member moved between two owning lists keeps its one reference; a referring member moved
// between two owners gives the old owner its reference back and takes one on the new.
TEST(GtmBrepTopology, MovesKeepOneReferenceOnOwnedMembersAndMoveTheReferenceOfReferringOnes)
{
    TopologyFixture f;
    const BrepTestBuilder& b = f.build;
    auto faceA = b.Make<GtmBrepFace>(), faceB = b.Make<GtmBrepFace>();
    auto loop = b.Make<GtmBrepLoop>();
    b.AddLoop(*faceA, *loop);
    // Measured after the first AddLoop, so the owning list's reference is already included. An
    // equal count after the move shows it was neither dropped nor taken twice.
    const uint32_t loopHeld = Holds(loop.Get());
    b.AddLoop(*faceB, *loop);
    EXPECT_EQ(Holds(loop.Get()), loopHeld);
    // Nothing detached the loop by hand: adding it to the second face also took it out of the
    // first one's list.
    EXPECT_EQ(faceA->GetLoopsRUH().GetCount(), 0u);
    EXPECT_EQ(faceB->GetLoopsRUH().GetCount(), 1u);

    auto edgeA = b.Make<GtmBrepEdge>(), edgeB = b.Make<GtmBrepEdge>();
    auto tedge = b.Make<GtmBrepTEdge>();
    // Here the baselines precede any link, since the reference sits on the edge and not on the
    // member that moves. The first edge must return to its starting count and the second must end
    // 2 above its own.
    const uint32_t a = Holds(edgeA.Get()), bHeld = Holds(edgeB.Get());
    b.UseEdge(*tedge, *edgeA);
    b.UseEdge(*tedge, *edgeB);
    EXPECT_EQ(Holds(edgeA.Get()), a);
    EXPECT_EQ(Holds(edgeB.Get()), bHeld + 2);
    EXPECT_EQ(edgeA->GetTEdgesRUH().GetCount(), 0u);
}

// ---- The searches ----

// Each row links a few elements into scopes A and B (the back net through Insert, a child list
// through AddChildElement) and names the scope that the element under test must find.
TEST(GtmBrepTopology, SearchOrderOfEveryKind)
{
    struct Row {
        const char* name;
        // Builds the links and returns what the search found. A scope parameter is left unnamed
        // where the row does not use it, and scope B is called bb because b is the builder.
        std::function<GtmSmartPtr<GtmCompRepScope>(const BrepTestBuilder&, GtmCompRepScope& a, GtmCompRepScope& b)> run;
        char expected; // 'A', 'B' or '-' (none)
    };
    using S = GtmSmartPtr<GtmCompRepScope>;
    using B = const BrepTestBuilder&;
    using C = GtmCompRepScope&;
    const Row rows[] = {
        {"volume: owner scope",
         [](B b, C a, C) {
             auto v = b.Make<GtmBrepVolume>();
             a.AddChildElement(v);
             return v->FindBelongingCompRepScope();
         },
         'A'},
        {"volume: a back net alone is not asked",
         [](B b, C a, C) {
             auto v = b.Make<GtmBrepVolume>();
             // Insert chains the volume into A's back net without giving it an owner scope, and
             // the volume's search then finds nothing. The later row for a shell whose volume has
             // no scope relies on this result.
             a.Insert(GtmSmartPtr<GtmBrepVolume>(), v);
             return v->FindBelongingCompRepScope();
         },
         '-'},
        {"shell: back net before its volume",
         [](B b, C a, C bb) {
             auto v = b.Make<GtmBrepVolume>();
             auto s = b.Make<GtmBrepShell>();
             b.AddShell(*v, *s);
             bb.AddChildElement(v);
             // Both answers are on offer, B through the volume and A through the shell's own back
             // net. Getting A shows which is asked first.
             a.Insert(GtmSmartPtr<GtmBrepShell>(), s);
             return s->FindBelongingCompRepScope();
         },
         'A'},
        {"shell: its volume's scope",
         [](B b, C, C bb) {
             auto v = b.Make<GtmBrepVolume>();
             auto s = b.Make<GtmBrepShell>();
             b.AddShell(*v, *s);
             bb.AddChildElement(v);
             return s->FindBelongingCompRepScope();
         },
         'B'},
        {"shell: a volume without scope is final",
         [](B b, C a, C) {
             auto v = b.Make<GtmBrepVolume>();
             auto s = b.Make<GtmBrepShell>();
             b.AddShell(*v, *s);
             // As in the row above for the volume alone, the back net does not help the volume.
             // The shell takes that empty answer as its own and looks no further.
             a.Insert(GtmSmartPtr<GtmBrepVolume>(), v);
             return s->FindBelongingCompRepScope();
         },
         '-'},
        {"face use: its shell is final, its face is not asked",
         [](B b, C a, C) {
             auto s = b.Make<GtmBrepShell>();
             auto t = b.Make<GtmBrepTFace>();
             auto fc = b.Make<GtmBrepFace>();
             b.AddTFace(*s, *t);
             b.UseFace(*t, *fc);
             // The face would lead to A, as the next row shows with the same link but without a
             // shell. Having a shell, even one that leads nowhere, closes that way.
             a.Insert(GtmSmartPtr<GtmBrepFace>(), fc);
             return t->FindBelongingCompRepScope();
         },
         '-'},
        {"face use: without shell, its face in a back net",
         [](B b, C a, C) {
             auto t = b.Make<GtmBrepTFace>();
             auto fc = b.Make<GtmBrepFace>();
             b.UseFace(*t, *fc);
             a.Insert(GtmSmartPtr<GtmBrepFace>(), fc);
             return t->FindBelongingCompRepScope();
         },
         'A'},
        {"face use: its face only in a child list",
         [](B b, C a, C) {
             auto t = b.Make<GtmBrepTFace>();
             auto fc = b.Make<GtmBrepFace>();
             b.UseFace(*t, *fc);
             a.AddChildElement(fc);
             // After this call the face still has A as its owner scope but is in no back net. The
             // empty result shows that a face use asks its face for the back net alone.
             GtmCompRepBackNet::Detach(fc); // the attach chained it into the back net
             return t->FindBelongingCompRepScope();
         },
         '-'},
        {"face: back net before owner scope",
         [](B b, C a, C bb) {
             auto fc = b.Make<GtmBrepFace>();
             bb.AddChildElement(fc);
             // The attach to B has already chained the face into B's back net, so this Insert has
             // to come second to leave it in A's. Its owner scope is still B, and A wins.
             a.Insert(GtmSmartPtr<GtmBrepFace>(), fc);
             return fc->FindBelongingCompRepScope();
         },
         'A'},
        {"face: the first face use that finds one",
         [](B b, C, C bb) {
             auto fc = b.Make<GtmBrepFace>();
             auto lone = b.Make<GtmBrepTFace>();
             // This face use has no shell and finds nothing. It is linked first, so the search
             // must pass over it and go on to the one that reaches B through shell and volume.
             b.UseFace(*lone, *fc);
             auto v = b.Make<GtmBrepVolume>();
             auto s = b.Make<GtmBrepShell>();
             auto t = b.Make<GtmBrepTFace>();
             b.AddShell(*v, *s);
             b.AddTFace(*s, *t);
             b.UseFace(*t, *fc);
             bb.AddChildElement(v);
             return fc->FindBelongingCompRepScope();
         },
         'B'},
        {"face and face use without scope end",
         [](B b, C, C) {
             auto t = b.Make<GtmBrepTFace>();
             auto fc = b.Make<GtmBrepFace>();
             // The face asks its face uses, and a face use without shell looks back at its face.
             // The row makes sure that this circle ends with no scope instead of going round
             // without end.
             b.UseFace(*t, *fc);
             return fc->FindBelongingCompRepScope();
         },
         '-'},
        {"surface use: the first face that finds one",
         [](B b, C, C bb) {
             auto ts = b.Make<GtmBrepTSurface>();
             auto lone = b.Make<GtmBrepFace>();
             auto fc = b.Make<GtmBrepFace>();
             // The face without a scope is linked first, so a search that stopped at the first
             // face would return nothing instead of B.
             b.UseTSurface(*lone, *ts);
             b.UseTSurface(*fc, *ts);
             bb.AddChildElement(fc);
             return ts->FindBelongingCompRepScope();
         },
         'B'},
        {"loop: its face's scope",
         [](B b, C a, C) {
             auto fc = b.Make<GtmBrepFace>();
             auto l = b.Make<GtmBrepLoop>();
             b.AddLoop(*fc, *l);
             a.AddChildElement(fc);
             return l->FindBelongingCompRepScope();
         },
         'A'},
        {"edge use: its loop is final",
         [](B b, C a, C) {
             auto l = b.Make<GtmBrepLoop>();
             auto t = b.Make<GtmBrepTEdge>();
             auto e = b.Make<GtmBrepEdge>();
             b.AddTEdge(*l, *t);
             b.UseEdge(*t, *e);
             // The loop belongs to no face and so yields nothing, yet the edge in A's back net is
             // not asked. The next row drops the loop and then finds A.
             a.Insert(GtmSmartPtr<GtmBrepEdge>(), e);
             return t->FindBelongingCompRepScope();
         },
         '-'},
        {"edge use: without loop, its edge in a back net",
         [](B b, C a, C) {
             auto t = b.Make<GtmBrepTEdge>();
             auto e = b.Make<GtmBrepEdge>();
             b.UseEdge(*t, *e);
             a.Insert(GtmSmartPtr<GtmBrepEdge>(), e);
             return t->FindBelongingCompRepScope();
         },
         'A'},
        {"edge: through an edge use's loop and face",
         [](B b, C, C bb) {
             auto fc = b.Make<GtmBrepFace>();
             auto l = b.Make<GtmBrepLoop>();
             auto t = b.Make<GtmBrepTEdge>();
             auto e = b.Make<GtmBrepEdge>();
             // The longest way in this table: from the edge to its edge use, on to the loop and
             // the face, and from there to B.
             b.AddLoop(*fc, *l);
             b.AddTEdge(*l, *t);
             b.UseEdge(*t, *e);
             bb.AddChildElement(fc);
             return e->FindBelongingCompRepScope();
         },
         'B'},
        {"edge and edge use without scope end",
         [](B b, C, C) {
             auto t = b.Make<GtmBrepTEdge>();
             auto e = b.Make<GtmBrepEdge>();
             b.UseEdge(*t, *e);
             return e->FindBelongingCompRepScope();
         },
         '-'},
        {"vertex use: unpaired",
         [](B b, C a, C) {
             auto tv = b.Make<GtmBrepTVertex>();
             auto v = b.Make<GtmBrepVertex>();
             b.UseVertex(*tv, *v);
             // The vertex is a child of A, but a vertex use looks for its scope through its edge
             // and not through its vertex. With no edge there is no answer.
             a.AddChildElement(v);
             return tv->FindBelongingCompRepScope();
         },
         '-'},
        {"vertex use: at the end of an edge in a back net",
         [](B b, C a, C) {
             auto e = b.Make<GtmBrepEdge>();
             auto tv = b.Make<GtmBrepTVertex>();
             b.SetEnd(*e, *tv);
             a.Insert(GtmSmartPtr<GtmBrepEdge>(), e);
             return tv->FindBelongingCompRepScope();
         },
         'A'},
        {"vertex: through a vertex use's edge",
         [](B b, C, C bb) {
             auto e = b.Make<GtmBrepEdge>();
             auto tv = b.Make<GtmBrepTVertex>();
             auto v = b.Make<GtmBrepVertex>();
             b.SetStart(*e, *tv);
             b.UseVertex(*tv, *v);
             bb.AddChildElement(e);
             return v->FindBelongingCompRepScope();
         },
         'B'},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh fixture and two fresh scopes for each row keep the links of one row out of the
        // searches of the next.
        TopologyFixture f;
        const auto a = f.build.Make<GtmCompRepScope>(), bScope = f.build.Make<GtmCompRepScope>();
        const S found = row.run(f.build, *a, *bScope);
        // Both scopes exist in every row, so a search that went the wrong way shows up as the
        // other scope's address rather than as an empty result.
        const GtmCompRepScope* expected = row.expected == 'A' ? a.Get() : row.expected == 'B' ? bScope.Get() : nullptr;
        EXPECT_EQ(found.Get(), expected);
    }
}

// ---- The delete cascade ----

// The cube in a scope, the test's pointers gone; DeleteElement on one element. Each row names how
// many objects of each kind are destroyed (one delete event each) and which list shrinks.
TEST(GtmBrepTopology, DeleteCascadeOfEveryKind)
{
    struct Row {
        const char* name;
        std::function<GtmElement*(const BrepCube&)> pick;
        // Objects destroyed after the test's pointers are gone, keyed by kind code: {3, 4} stands
        // for four edge uses. The comparison covers the whole map, so a kind that is not listed
        // must lose no object.
        std::map<int32_t, int> destroyed; // kind code -> count
        // Runs between the delete and the release, while the cube's pointers keep even the deleted
        // elements alive to be looked at.
        std::function<void(const BrepCube&)> check;
    };
    const Row rows[] = {
        {"volume: shells and face uses, not the faces",
         [](const BrepCube& c) { return c.volume.Get(); },
         {{9, 1}, {8, 1}, {7, 6}},
         [](const BrepCube& c) {
             EXPECT_EQ(c.faces[0].face->GetTFacesRUH().GetCount(), 1u);
         }}, // until the face use is destroyed
        {"shell: its face uses, then it leaves the volume",
         [](const BrepCube& c) { return c.shell.Get(); },
         {{8, 1}, {7, 6}},
         [](const BrepCube& c) { EXPECT_EQ(c.volume->GetShellsRUH().GetCount(), 0u); }},
        {"face use: leaves its shell",
         [](const BrepCube& c) { return c.tfaces[2].Get(); },
         {{7, 1}},
         [](const BrepCube& c) {
             EXPECT_EQ(c.shell->GetTFacesRUH().GetCount(), 5u);
             EXPECT_EQ(c.faces[2].face->GetTFacesRUH().GetCount(), 1u);
         }},
        {"face: loop, edge uses, face use; the surface use stays",
         [](const BrepCube& c) { return c.faces[0].face.Get(); },
         {{6, 1}, {5, 1}, {3, 4}, {7, 1}},
         [](const BrepCube& c) {
             // One of the shell's six face uses has left with the face. The edges and vertices are
             // missing from the row because the scope holds them as children.
             EXPECT_EQ(c.shell->GetTFacesRUH().GetCount(), 5u);
             EXPECT_EQ(c.faces[0].face->GetLoopsRUH().GetCount(), 0u);
             EXPECT_EQ(c.faces[0].tsurface->GetFacesRUH().GetCount(), 1u); // until the face is destroyed
         }},
        {"surface use: nothing else; the face keeps existing without it",
         [](const BrepCube& c) { return c.faces[1].tsurface.Get(); },
         {{4, 1}},
         [](const BrepCube& c) { EXPECT_FALSE(c.faces[1].face->GetTSurfaceRUH().IsAttached()); }},
        {"loop: its edge uses",
         [](const BrepCube& c) { return c.faces[3].loop.Get(); },
         {{5, 1}, {3, 4}},
         [](const BrepCube& c) { EXPECT_EQ(c.faces[3].face->GetLoopsRUH().GetCount(), 0u); }},
        {"edge use: leaves its loop",
         [](const BrepCube& c) { return c.faces[4].tedges[1].Get(); },
         {{3, 1}},
         [](const BrepCube& c) { EXPECT_EQ(c.faces[4].loop->GetTEdgesRUH().GetCount(), 3u); }},
        {"edge: both vertex uses and both edge uses",
         [](const BrepCube& c) { return c.edges[5].edge.Get(); },
         {{2, 1}, {1, 2}, {3, 2}},
         [](const BrepCube& c) {
             // The cube's 24 edge uses are two for each of its 12 edges, so deleting one edge
             // takes two of them out of the loops and leaves 22.
             size_t tedges = 0;
             for (const auto& face : c.faces) tedges += face.loop->GetTEdgesRUH().GetCount();
             EXPECT_EQ(tedges, 22u);
             EXPECT_TRUE(c.edges[5].edge->GetStartTVertex().IsNull());
             EXPECT_TRUE(c.edges[5].edge->GetEndTVertex().IsNull());
             EXPECT_EQ(c.edges[5].start->GetVertexRUH().GetPairOwner().Get(),
                       c.vertices[1].Get()); // until the use is destroyed
         }},
        {"vertex use: leaves its edge",
         [](const BrepCube& c) { return c.edges[0].start.Get(); },
         {{1, 1}},
         [](const BrepCube& c) {
             // Only the deleted end is cleared; the edge itself and its other vertex use stay as
             // they were.
             EXPECT_TRUE(c.edges[0].edge->GetStartTVertex().IsNull());
             EXPECT_FALSE(c.edges[0].edge->GetEndTVertex().IsNull());
         }},
        {"vertex: its vertex uses stay with their edges, without vertex",
         [](const BrepCube& c) { return c.vertices[0].Get(); },
         {{0, 1}},
         [](const BrepCube& c) {
             // The vertex use loses its vertex but keeps its place at the edge, so the edge still
             // has a start whose vertex link is empty.
             EXPECT_FALSE(c.edges[0].start->GetVertexRUH().IsAttached());
             EXPECT_EQ(c.edges[0].edge->GetStartTVertex().Get(), c.edges[0].start.Get());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TopologyFixture f;
        const auto scope = f.build.Make<GtmCompRepScope>();
        BrepCube cube = f.build.Cube();
        for (const auto& child : cube.ChildElements()) scope->AddChildElement(child);
        // The kinds are noted before the delete, because by the time they are needed the objects
        // are gone and only their addresses appear in the events.
        std::map<GtmObject*, int32_t> kindOf;
        for (GtmObject* o : cube.AllObjects()) kindOf[o] = o->GetElementTypeCode();
        f.observer().events.clear();
        row.pick(cube)->DeleteElement();
        // Deleting an element cuts links and does not destroy it while someone holds a reference.
        // Any event here would mean that a counted reference was lost on the way.
        EXPECT_TRUE(DeleteEvents(f.observer()).empty()) << "the test still holds every object";
        row.check(cube);
        // What the cascade let go of goes with the test's pointers; the rest stays in the scope.
        cube.Release();
        std::map<int32_t, int> destroyed;
        for (const auto& [object, count] : DeleteEvents(f.observer())) {
            // Objects outside the cube have no entry in the kind table and are skipped; without
            // the test, operator[] would count them under code 0, the vertex.
            if (kindOf.count(object)) destroyed[kindOf[object]] += count;
        }
        EXPECT_EQ(destroyed, row.destroyed);
    }
}

// Deleting a volume with two shells of three face uses each: shell by shell in list order, each
// shell's face uses (in list order) leave it before the shell leaves the volume; the post-detach
// events name the list owner, then the member.
TEST(GtmBrepTopology, DeletingAVolumeHandlesShellsAndTheirFaceUsesInListOrder)
{
    TopologyFixture f;
    const BrepTestBuilder& b = f.build;
    auto volume = b.Make<GtmBrepVolume>();
    std::vector<GtmSmartPtr<GtmBrepShell>> shells{b.Make<GtmBrepShell>(), b.Make<GtmBrepShell>()};
    std::vector<GtmSmartPtr<GtmBrepTFace>> tfaces;
    for (const auto& shell : shells) {
        b.AddShell(*volume, *shell);
        for (int i = 0; i < 3; ++i) {
            tfaces.push_back(b.Make<GtmBrepTFace>());
            // The face uses go into one flat vector, 0 to 2 for the first shell and 3 to 5 for the
            // second, so face use i of shell s is found at s * 3 + i.
            b.AddTFace(*shell, *tfaces.back());
        }
    }
    f.observer().events.clear();
    volume->DeleteElement();
    std::vector<GtmObject*> expected;
    // This makes 16 entries. Each shell gives three pairs of itself and a face use, then the pair
    // of volume and shell; the second shell's middle pair is shells[1] with tfaces[4].
    for (size_t s = 0; s < 2; ++s) {
        for (size_t i = 0; i < 3; ++i) expected.insert(expected.end(), {shells[s].Get(), tfaces[s * 3 + i].Get()});
        expected.insert(expected.end(), {volume.Get(), shells[s].Get()});
    }
    EXPECT_EQ(PreDetachEvents(f.observer()), expected);
}

// The vertex stays in its back net when it is deleted (the observers relink it later); the other
// kinds leave it. A deleted surface use empties its edge-use list without deleting an edge use and
// gives each face the shape-changed event before the face leaves it.
TEST(GtmBrepTopology, TheVertexStaysInItsBackNetWhenDeletedAndASurfaceUseDeletesNoEdgeUse)
{
    TopologyFixture f;
    const BrepTestBuilder& b = f.build;
    const auto scope = b.Make<GtmCompRepScope>();
    auto vertex = b.Make<GtmBrepVertex>();
    auto edge = b.Make<GtmBrepEdge>();
    scope->Insert(GtmSmartPtr<GtmBrepVertex>(), vertex);
    scope->Insert(GtmSmartPtr<GtmBrepEdge>(), edge);
    // The test still holds both elements, so they can be asked for their back net after the
    // delete.
    vertex->DeleteElement();
    edge->DeleteElement();
    EXPECT_EQ(vertex->GetCompRepBackNet(), static_cast<GtmCompRepBackNet*>(scope.Get()));
    EXPECT_EQ(edge->GetCompRepBackNet(), nullptr);
    EXPECT_EQ(scope->GetVertexList().GetCount(), 1u);
    EXPECT_EQ(scope->GetEdgeList().GetCount(), 0u);

    kerneltest::BrepSquare square = b.Square();
    auto other = b.Make<GtmBrepFace>();
    auto tsurface = square.face.tsurface;
    b.UseTSurface(*other, *tsurface);
    // The list is filled, emptied by the direct call, and filled again further down, so that the
    // delete too has members to let go.
    for (const auto& tedge : square.face.tedges) b.ListTEdge(*tsurface, *tedge);
    tsurface->RemoveAllTEdgeForQomInternalUse();
    EXPECT_EQ(tsurface->GetTEdgesRUH().GetCount(), 0u);
    for (const auto& tedge : square.face.tedges) b.ListTEdge(*tsurface, *tedge);
    f.observer().events.clear();
    tsurface->DeleteElement();
    EXPECT_EQ(tsurface->GetTEdgesRUH().GetCount(), 0u);
    EXPECT_EQ(tsurface->GetFacesRUH().GetCount(), 0u);
    // The surface use's list only refers to the edge uses; their loop holds them, and it must
    // still have all four.
    EXPECT_EQ(square.face.loop->GetTEdgesRUH().GetCount(), 4u);
    EXPECT_TRUE(DeleteEvents(f.observer()).empty());
    size_t shapeChanged = 0;
    for (const auto& [code, object] : f.observer().events) {
        shapeChanged
            += code == GTM_OBJECT_EVENT_SHAPE_CHANGED && (object == square.face.face.Get() || object == other.Get());
    }
    EXPECT_EQ(shapeChanged, 2u);
    tsurface->RemoveAllTEdgeForQomInternalUse(); // an empty list: nothing
}

// Destructors send change notifications only: no attach or detach events, no plug-in calls, no
// ignored error; a face's and a surface use's plug-in data goes to the plug-in's release.
TEST(GtmBrepTopology, DestructorsAreQuietAndReleaseThePluginData)
{
    TopologyFixture f;
    BrepCube cube = f.build.Cube();
    int faceData = 0, tsurfaceData = 0;
    cube.faces[0].face->SetPluginData(&faceData);
    cube.faces[0].tsurface->SetPluginData(&tsurfaceData);
    // Taken before the release, which drops the pointers that AllObjects reads. No scope holds
    // this cube, so the release destroys every one of its objects.
    const size_t objects = cube.AllObjects().size();
    f.observer().events.clear();
    // The release runs inside the trace so that an error caught and merely reported by a
    // destructor still fails the test below.
    const std::vector<std::string> traced = kerneltest::TracedMessages([&] { cube.Release(); });
    EXPECT_EQ(DeleteEvents(f.observer()).size(), objects);
    for (const auto& [code, object] : f.observer().events) {
        EXPECT_NE(code, GTM_OBJECT_EVENT_PRE_DETACH);
        EXPECT_NE(code, GTM_OBJECT_EVENT_POST_ATTACH);
    }
    EXPECT_EQ(std::set<void*>(f.family.plugin.released.begin(), f.family.plugin.released.end()),
              (std::set<void*>{&tsurfaceData, &faceData}));
    // The set above ignores order but would hide a repeat. The size of 2 shows that each data
    // pointer was released once.
    EXPECT_EQ(f.family.plugin.released.size(), 2u);
    EXPECT_TRUE(traced.empty()) << traced.front(); // nothing failed and was swallowed
}

// ---- Archive forms ----

// The contents of the six classes with stored values in raw archives: the element part, then each
// value as u32 (a signed -1 as FFFFFFFF); read into a new object and stored again, the same bytes;
// every truncation raises the archive exception.
TEST(GtmBrepTopology, RawContentsRoundTripWithMinusOneAsFFFFFFFF)
{
    TopologyFixture f;
    const BrepTestBuilder& b = f.build;
    using Access = GtmBrepTopologyTestAccess;
    struct Row {
        const char* name;
        GtmSmartPtr<GtmElement> element;
        ByteWriter values;
    };
    auto volume = b.Make<GtmBrepVolume>();
    auto shell = b.Make<GtmBrepShell>();
    // Three values at their edges: -1 is stored as FFFFFFFF and INT32_MIN as 80000000, which shows
    // that the signed values are written bit for bit. The volume and the vertex use are left unset
    // to show their initial -1.
    Access::Set(*shell, 7, -1, INT32_MIN);
    auto tface = b.Make<GtmBrepTFace>();
    Access::Set(*tface, 0xFFFFFFFEu);
    auto loop = b.Make<GtmBrepLoop>();
    Access::Set(*loop, 12345);
    auto tedge = b.Make<GtmBrepTEdge>();
    Access::Set(*tedge, 1, 2, 3);
    auto tvertex = b.Make<GtmBrepTVertex>();
    const Row rows[] = {
        {"volume, initial -1", GtmSmartPtr<GtmElement>(volume.Get()), ByteWriter().u32(0xFFFFFFFFu)},
        {"shell", GtmSmartPtr<GtmElement>(shell.Get()), ByteWriter().u32(7).u32(0xFFFFFFFFu).u32(0x80000000u)},
        {"face use", GtmSmartPtr<GtmElement>(tface.Get()), ByteWriter().u32(0xFFFFFFFEu)},
        {"loop", GtmSmartPtr<GtmElement>(loop.Get()), ByteWriter().u32(12345)},
        {"edge use, all three values", GtmSmartPtr<GtmElement>(tedge.Get()), ByteWriter().u32(1).u32(2).u32(3)},
        {"vertex use, initial -1", GtmSmartPtr<GtmElement>(tvertex.Get()), ByteWriter().u32(0xFFFFFFFFu)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes stored = kerneltest::RawStored([&](GtmArchive& ar) { row.element->SerializeContents(ar); });
        EXPECT_EQ(stored, kerneltest::EmptyElementPart(true).bytes(row.values.get()).get());
        const GtmRuntimeClass* cls = row.element->GetRuntimeClass();
        // Makes an empty element of the row's class. Each truncated read gets its own, so values
        // from a read that broke off cannot leak into the next one.
        auto fresh = [&] {
            return GtmSmartPtr<GtmElement>(
                GtxDynamicCast<GtmElement>(GtxCreateObjectByRuntimeClass(f.family.get(), cls).Get()));
        };
        const GtmSmartPtr<GtmElement> loaded = fresh();
        kerneltest::RawLoaded(stored, [&](GtmArchive& ar) {
            loaded->SerializeContents(ar);
            // Nothing may be left over: a value that was written but not read would otherwise go
            // unnoticed.
            EXPECT_EQ(ar.GetRemainingBytes(), 0u);
            return 0;
        });
        // Storing the loaded element again checks its values without a getter for each class,
        // since a lost or altered value changes the bytes.
        EXPECT_EQ(kerneltest::RawStored([&](GtmArchive& ar) { loaded->SerializeContents(ar); }), stored);
        kerneltest::ExpectEveryTruncationRaises(
            stored,
            [&](const Bytes& prefix) {
                kerneltest::RawLoaded(prefix, [&](GtmArchive& ar) {
                    fresh()->SerializeContents(ar);
                    return 0;
                });
            },
            [] {});
    }
}

// The edge use's third value in headed archives goes by the class schema the header records:
// stored for 41 to 49 and from 60, not for 40 and below or 50 to 59.
TEST(GtmBrepTopology, TheEdgeUsesThirdValueByClassSchema)
{
    struct Row {
        uint32_t schema;
        uint32_t third; // read back
    };
    // The schemas sit on both sides of each border: 40 and 41, 49 and 50, 59 and 60. The writer
    // sets the third value to 3, so a 0 read back means that it was not in the stream.
    const Row rows[] = {{40, 0}, {41, 3}, {45, 3}, {49, 3}, {50, 0}, {55, 0}, {59, 0}, {60, 3}, {61, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.schema);
        ElementFamily writer;
        auto tedge = GtxCreateObject<GtmBrepTEdge>(writer.get());
        GtmBrepTopologyTestAccess::Set(*tedge, 1, 2, 3);
        Bytes all;
        {
            // The swap covers the write alone. When the block ends the class reports its usual
            // schema again, so the reader has to learn the number from the header.
            const ClassSchemaScope schema(GtmBrepTEdge::GetRuntimeClassStatic(), 0x80000000u | row.schema);
            all = WholeArchive(writer, tedge);
        }
        ElementFamily reader;
        const GtmSmartPtr<GtmBrepTEdge> loaded = ReadWholeArchive<GtmBrepTEdge>(all, reader);
        ASSERT_FALSE(loaded.IsNull());
        // The first two values must come back under every schema; if the third were read when
        // absent, or skipped when present, whatever follows it in the stream would shift.
        EXPECT_EQ(loaded->GetStoredValue(0), 1u);
        EXPECT_EQ(loaded->GetStoredValue(1), 2u);
        EXPECT_EQ(loaded->GetStoredValue(2), row.third);
    }
}

// A vertex in its scope's back net, written as a writer of a vertex schema does: from 50 its
// back-net hook is stored, so the loaded scope's back net holds it and its load tells the
// plug-in; below 50 neither.
TEST(GtmBrepTopology, TheBackNetHookAndThePluginCallFromClassSchema50)
{
    for (const uint32_t schema : {49u, 50u}) {
        SCOPED_TRACE(schema);
        VertexFamily writer;
        Bytes all;
        {
            const ClassSchemaScope classSchema(GtmBrepVertex::GetRuntimeClassStatic(), 0x80000000u | schema);
            const auto scope = GtxCreateObject<GtmCompRepScope>(writer.get());
            const auto vertex = GtxCreateObject<GtmBrepVertex>(writer.get());
            // The vertex is made a child as well, so it comes back through the child list even at
            // schema 49, where its back-net hook is not stored.
            scope->AddChildElement(vertex);
            scope->Insert(GtmSmartPtr<GtmBrepVertex>(), vertex);
            all = WholeArchive(writer, scope);
        }
        VertexFamily reader;
        const GtmSmartPtr<GtmCompRepScope> loaded = ReadWholeArchive<GtmCompRepScope>(all, reader);
        ASSERT_FALSE(loaded.IsNull());
        ASSERT_EQ(loaded->GetChildElementList().GetCount(), 1u);
        auto* vertex = GtxDynamicCast<GtmBrepVertex>(
            loaded->GetChildElementList().GetCurrentObject(loaded->GetChildElementList().Begin()).Get());
        ASSERT_NE(vertex, nullptr);
        const bool stored = schema >= 50;
        EXPECT_EQ(loaded->GetVertexList().GetCount(), stored ? 1u : 0u);
        EXPECT_EQ(vertex->GetCompRepBackNet(), stored ? static_cast<GtmCompRepBackNet*>(loaded.Get()) : nullptr);
        // Exactly one call, for the loaded vertex, at schema 50, and none at 49. A second
        // notification for the same vertex would fail as well.
        EXPECT_EQ(reader.plugin.postAttach, stored ? std::vector<GtmObject*>{vertex} : std::vector<GtmObject*>{});
    }
}

// A cube saved with its scope in a model archive loads whole: every list with its members, every
// link holding what it held before (the surface use's edge-use list, kept by raw archives only,
// comes back empty), and releasing the loaded scope deletes every object once.
TEST(GtmBrepTopology, ACubeRoundTripsThroughAModelArchiveWithItsReferences)
{
    TopologyFixture writer;
    const auto scope = writer.build.Make<GtmCompRepScope>();
    BrepCube cube = writer.build.Cube();
    for (const auto& child : cube.ChildElements()) scope->AddChildElement(child);
    // One face is enough to show that this list does not travel: the walk below expects it empty
    // on every loaded surface use.
    for (const auto& tedge : cube.faces[0].tedges)
        writer.build.ListTEdge(*cube.faces[0].tsurface, *tedge); // raw archives only
    // Stored values name the members, so that the loaded lists show their order.
    for (size_t i = 0; i < 6; ++i) {
        // The face uses get 10 to 15 and the edge uses i * 4 + k, so the third edge use of face 2
        // gets 10. This must happen before the release, which empties the cube's pointers.
        GtmBrepTopologyTestAccess::Set(*cube.tfaces[i], static_cast<uint32_t>(10 + i));
        for (size_t k = 0; k < 4; ++k)
            GtmBrepTopologyTestAccess::Set(*cube.faces[i].tedges[k], static_cast<uint32_t>(i * 4 + k), 0, 0);
    }
    cube.Release();
    const Bytes all = WholeArchive(writer.family, scope);

    TopologyFixture reader;
    GtmSmartPtr<GtmCompRepScope> loaded = ReadWholeArchive<GtmCompRepScope>(all, reader.family);
    ASSERT_FALSE(loaded.IsNull());
    ASSERT_EQ(loaded->GetChildElementList().GetCount(), 33u);
    // Who holds whom, in counted references per kind: the scope holds each child once, and each
    // relation row adds its one.
    const std::map<int32_t, uint32_t> holds
        = {{9, 2}, {8, 2}, {7, 2}, {6, 4}, {4, 4}, {5, 2}, {3, 2}, {2, 6}, {1, 2}, {0, 8}};
    // The table above adds up 2 for each holder. An edge has 6, from the scope and two edge uses;
    // a vertex 8, from the scope and three vertex uses; a face 4, from the scope and its face use.
    std::map<int32_t, int> seen;
    std::set<GtmObject*> objects;
    std::function<void(GtmObject*)> visit = [&](GtmObject* o) {
        // Recording the object before going deeper stops the walk at shared ones: an edge is met
        // from two edge uses and a vertex from three vertex uses, but each is tallied once.
        if (!o || !objects.insert(o).second) return;
        ++seen[o->GetElementTypeCode()];
        // Goes along the list until the cursor has no current hook. The counted pointer to each
        // member lives through its visit, which is why the reference counts are compared only
        // after the walk has ended.
        auto members = [&](const GtmRUH1ToN& list) {
            for (auto c = list.Begin(); c.m_pCurrentRUH; list.Next(c)) visit(list.GetCurrentObject(c).Get());
        };
        if (auto* v = GtxDynamicCast<GtmBrepVolume>(o)) members(v->GetShellsRUH());
        if (auto* s = GtxDynamicCast<GtmBrepShell>(o)) {
            std::vector<uint32_t> order;
            // The values 10 to 15 were given in the builder's order, so any change of order in the
            // loaded list shows here.
            for (const auto& t : GtxCollectMembers<GtmBrepTFace>(s->GetTFacesRUH()))
                order.push_back(t->GetStoredValue0());
            EXPECT_EQ(order, (std::vector<uint32_t>{10, 11, 12, 13, 14, 15}));
            members(s->GetTFacesRUH());
        }
        if (auto* t = GtxDynamicCast<GtmBrepTFace>(o)) {
            ASSERT_TRUE(t->GetFaceRUH().IsAttached());
            visit(t->GetFaceRUH().GetPairOwner().Get());
        }
        if (auto* fc = GtxDynamicCast<GtmBrepFace>(o)) {
            EXPECT_EQ(fc->GetLoopsRUH().GetCount(), 1u);
            members(fc->GetLoopsRUH());
            visit(fc->GetTSurfaceRUH().GetPairOwner().Get());
        }
        if (auto* ts = GtxDynamicCast<GtmBrepTSurface>(o)) {
            EXPECT_EQ(ts->GetFacesRUH().GetCount(), 1u);
            EXPECT_EQ(ts->GetTEdgesRUH().GetCount(), 0u);
        }
        if (auto* l = GtxDynamicCast<GtmBrepLoop>(o)) {
            const auto tedges = GtxCollectMembers<GtmBrepTEdge>(l->GetTEdgesRUH());
            ASSERT_EQ(tedges.size(), 4u);
            // Values within a loop must rise by one, for example 8, 9, 10, 11 for face 2. The
            // check needs no knowledge of which face the loop belongs to.
            for (size_t k = 1; k < 4; ++k) EXPECT_EQ(tedges[k]->GetStoredValue(0), tedges[0]->GetStoredValue(0) + k);
            members(l->GetTEdgesRUH());
        }
        if (auto* t = GtxDynamicCast<GtmBrepTEdge>(o)) visit(t->GetEdgeRUH().GetPairOwner().Get());
        if (auto* e = GtxDynamicCast<GtmBrepEdge>(o)) {
            EXPECT_EQ(e->GetTEdgesRUH().GetCount(), 2u);
            visit(e->GetStartTVertex().Get());
            visit(e->GetEndTVertex().Get());
            // The two ends must be separate vertex uses; one object restored at both ends would
            // otherwise pass unnoticed here.
            EXPECT_NE(e->GetStartTVertex().Get(), e->GetEndTVertex().Get());
        }
        if (auto* t = GtxDynamicCast<GtmBrepTVertex>(o)) visit(t->GetVertexRUH().GetPairOwner().Get());
        // Three edges meet at each corner of a cube, which agrees with 24 vertex uses spread over
        // 8 vertices.
        if (auto* v = GtxDynamicCast<GtmBrepVertex>(o)) { EXPECT_EQ(v->GetTVerticesRUH().GetCount(), 3u); }
    };
    // The walk starts from the volume alone, so reaching everything proves the restored links and
    // not just the scope's child list.
    visit(loaded->GetChildElementList()
              .GetCurrentObject(loaded->GetChildElementList().Begin())
              .Get()); // the volume, first child
    // The numbers add up to 94, the same total as for the cube before it was stored.
    EXPECT_EQ(
        seen,
        (std::map<int32_t, int>{{9, 1}, {8, 1}, {7, 6}, {6, 6}, {4, 6}, {5, 6}, {3, 24}, {2, 12}, {1, 24}, {0, 8}}));
    // Counted once the walk's own pointers are gone.
    for (GtmObject* o : objects) EXPECT_EQ(Holds(o), holds.at(o->GetElementTypeCode())) << o->GetElementTypeCode();

    reader.observer().events.clear();
    loaded.Reset();
    const std::map<GtmObject*, int> deleted = DeleteEvents(reader.observer());
    for (GtmObject* o : objects) EXPECT_EQ(deleted.count(o) ? deleted.at(o) : 0, 1);
}

// A use outside its owner (a face use in no shell, an edge use in no loop, a vertex use paired
// with no edge) is part of no model: nothing but its creator's pointer holds it. The head of the
// element it refers to hands it to the archive, so it is stored; the load deletes it at its end
// (what no loaded object holds goes), and the rest loads whole: stored again, it has the bytes of
// the cube without the use.
struct FreeUseRow {
    const char* name;
    // Compared with the names that the drop recorder collects during the load, so it must be the
    // exact class name.
    const char* className;
    // Must be called while the cube still has its pointers. The result is the one counted
    // reference to the new use, because in these relations the use holds the element and not the
    // reverse.
    GtmSmartPtr<GtmObject> (*add)(const BrepTestBuilder& build, const BrepCube& cube);
};

const FreeUseRow kFreeUses[] = {
    {"face use in no shell", "GtmBrepTFace",
     [](const BrepTestBuilder& build, const BrepCube& cube) {
         const auto use = build.Make<GtmBrepTFace>();
         BrepTestBuilder::UseFace(*use, *cube.faces[0].face);
         return GtmSmartPtr<GtmObject>(use.Get());
     }},
    {"edge use in no loop", "GtmBrepTEdge",
     [](const BrepTestBuilder& build, const BrepCube& cube) {
         const auto use = build.Make<GtmBrepTEdge>();
         BrepTestBuilder::UseEdge(*use, *cube.edges[0].edge);
         return GtmSmartPtr<GtmObject>(use.Get());
     }},
    {"vertex use paired with no edge", "GtmBrepTVertex",
     [](const BrepTestBuilder& build, const BrepCube& cube) {
         const auto use = build.Make<GtmBrepTVertex>();
         BrepTestBuilder::UseVertex(*use, *cube.vertices[0]);
         return GtmSmartPtr<GtmObject>(use.Get());
     }},
};

TEST(GtmBrepTopology, AUseOutsideItsOwnerIsStoredAndDoesNotSurviveTheLoad)
{
    TopologyFixture plain;
    Bytes without;
    {
        const auto scope = plain.build.Make<GtmCompRepScope>();
        BrepCube cube = plain.build.Cube();
        for (const auto& child : cube.ChildElements()) scope->AddChildElement(child);
        cube.Release();
        // The reference bytes come from a separate family, so the later comparison also needs the
        // stored form to be the same from one family to another.
        without = WholeArchive(plain.family, scope);
    }
    for (const FreeUseRow& row : kFreeUses) {
        SCOPED_TRACE(row.name);
        TopologyFixture writer;
        const auto scope = writer.build.Make<GtmCompRepScope>();
        BrepCube cube = writer.build.Cube();
        for (const auto& child : cube.ChildElements()) scope->AddChildElement(child);
        // Kept until after the write; if this pointer went earlier, the use would be destroyed and
        // never reach the archive.
        GtmSmartPtr<GtmObject> use = row.add(writer.build, cube);
        cube.Release();
        const Bytes withUse = WholeArchive(writer.family, scope);
        EXPECT_GT(withUse.size(), without.size()); // the use's record is in the stream

        TopologyFixture reader;
        GtmSmartPtr<GtmCompRepScope> loaded;
        {
            // Lives for the load alone, so that it records what this one read drops. The loaded
            // pointer is declared outside the block to outlive it.
            const kerneltest::ReadDropRecorder dropped;
            loaded = ReadWholeArchive<GtmCompRepScope>(withUse, reader.family);
            EXPECT_EQ(dropped.names, std::vector<std::string>{row.className});
        }
        ASSERT_FALSE(loaded.IsNull());
        EXPECT_EQ(loaded->GetChildElementList().GetCount(), 33u);
        // Equal bytes show that the dropped use left no trace in the lists of the element it
        // referred to.
        EXPECT_TRUE(WholeArchive(reader.family, loaded) == without);
        // What the load created goes with the scope, once each.
        loaded.Reset();
        const auto& events = reader.observer();
        // Counted over the reader's whole life, so the use dropped during the load has to appear
        // on both sides. A leftover object would make the created side larger.
        EXPECT_EQ(events.Count(GTM_OBJECT_EVENT_CREATED),
                  events.Count(GTM_OBJECT_EVENT_DELETED) + events.Count(GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR));
        use.Reset();
    }
}

} // namespace
