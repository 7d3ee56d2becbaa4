// Polygon volumes and their faces: the set setters and faces, deletion with its events, cloning,
// the transform, and the volume through whole model archives in the current form (with and without
// extended phases) and the old form, with truncated and lying streams.
#include "qomall/qom/src/gtl_model/gtmpolygonvolume.h"
#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmmeshnpolygonset.h"
#include "qomall/qom/src/gtl_model/gtmmultipoint.h"
#include "qomall/qom/src/gtl_model/gtmobjectevent.h"
#include "qomall/qom/src/gtl_model/gtmpolygonface.h"
#include "qomall/qom/src/gtl_model/gtmpropertyvalue.h"
#include "qomall/qom/src/gtl_model/gtmtrianglesetsection.h"
#include "qomall/qom/src/gtl_utility/gtumemory.h"

#include "fixtures/childelementarchive.h"
#include "fixtures/kernel_trace.h"
#include "fixtures/polygonvolumefixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace gtl;
using polyvol::Bytes;
using polyvol::FailureHookCount;

namespace {

// A mesh-N set of one triangle, filled through its protected arrays as its producers fill them.
class OneTriangleMeshN : public GtmMeshNPolygonSet {
public:
    template <class T> static T* Allocate(size_t n) { return static_cast<T*>(GtxCallocMemory(n, sizeof(T))); }
    OneTriangleMeshN() : GtmMeshNPolygonSet(GTM_NORM_VEC_MODE_NONE)
    {
        m_nVertexCount = 3;
        m_pCoordinates = Allocate<double[3]>(3);
        for (int v = 0; v < 3; ++v) m_pCoordinates[v][v % 2] = 1.0 + v;
        m_nPolygonCount = 1;
        m_pPolygons = Allocate<GtmMeshNPolygon>(1);
        m_pPolygons[0].nLoop = 1;
        m_pPolygons[0].pLoops = Allocate<GtmMeshNLoop>(1);
        m_pPolygons[0].pLoops[0].nVertex = 3;
        m_pPolygons[0].pLoops[0].piVertex = Allocate<int32_t>(3);
        for (int32_t v = 0; v < 3; ++v) m_pPolygons[0].pLoops[0].piVertex[v] = v; // zero-based
    }
};

std::vector<int64_t> GroupsOf(const GtmPolygonVolume& volume)
{
    std::vector<int64_t> groups;
    for (const auto& face : GtxCollectMembers<GtmPolygonFace>(volume.GetFaceList()))
        groups.push_back(face->GetPolygonGroupIndex());
    return groups;
}

uint32_t Holds(const GtmObject* object)
{
    return object->GetObjectHeader()->GetCount() & ~1u;
}

// ---- Setters, faces, deletion ----

TEST(GtmPolygonVolume, SettersTakeTheSetOnceAndFacesCheckTheirGroup)
{
    polyvol::RepFamily f;
    const auto volume = GtxCreatePolygonVolume(f.rep);
    EXPECT_EQ(volume->GetPolygonSetKind(), -1);
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { volume->CreateFace(1); }), "pzSet != NULL");
    volume->SetPolygonSet(polyvol::FullDefaultSet().release());
    EXPECT_EQ(volume->GetPolygonSetKind(), 0);
    EXPECT_NE(volume->GetDefaultPolygonSet(), nullptr);
    EXPECT_EQ(volume->GetTriangleSet(), nullptr);
    // A second set is refused and deleted (the leak check sees it otherwise).
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { volume->SetPolygonSet(new OneTriangleMeshN()); }),
              "m_pzPolygonSet.Get() == NULL");
    EXPECT_EQ(volume->GetPolygonSetKind(), 0);
    // Two faces of one group are two faces; a group the set lacks is the set's failure.
    const auto first = volume->CreateFace(2);
    const auto second = volume->CreateFace(2);
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_EQ(GroupsOf(*volume), (std::vector<int64_t>{2, 2}));
    EXPECT_THROW(volume->CreateFace(7), GtuRuntimeError);
    EXPECT_EQ(first->GetPolygonVolume().Get(), volume.Get());
    EXPECT_EQ(first->GetElementOwnerScope().Get(), volume->GetElementOwnerScope().Get());
    EXPECT_FALSE(first->GetElementOwnerScope().IsNull());
    // Faces are numbered by the volume's scope as they are linked.
    EXPECT_EQ(volume->GetElementId(), 1);
    EXPECT_EQ(first->GetElementId(), 2);
    EXPECT_EQ(second->GetElementId(), 3);
    // Skipping the group check needs no set.
    const auto bare = GtxCreatePolygonVolume(f.rep);
    bare->SetSkipGroupCheckForQomInternalUse(1);
    EXPECT_EQ(GroupsOf(*bare).size(), 0u);
    bare->CreateFace(99);
    EXPECT_EQ(GroupsOf(*bare), std::vector<int64_t>{99});
}

TEST(GtmPolygonVolume, DeletingTheVolumeDeletesItsFacesFirstWithTheirDetachEvents)
{
    polyvol::RepFamily f;
    const auto volume = GtxCreatePolygonVolume(f.rep);
    volume->SetPolygonSet(polyvol::FullDefaultSet().release());
    std::vector<GtmPolygonFace*> faces;
    for (int64_t g : {1, 2, 1}) faces.push_back(volume->CreateFace(g).Get());
    EXPECT_EQ(Holds(faces[0]), 2u); // held by the face list alone
    auto& events = f.family.session.observer.events;
    events.clear();
    volume->DeleteElement();
    EXPECT_EQ(volume->GetPolygonSetKind(), -1);
    EXPECT_EQ(volume->GetFaceList().GetCount(), 0u);
    std::vector<GtmObject*> detached, deleted;
    for (const auto& [code, object] : events) {
        if (code == GTM_OBJECT_EVENT_PRE_DETACH) detached.push_back(object);
        if (code == GTM_OBJECT_EVENT_DELETED || code == GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR)
            deleted.push_back(object);
    }
    // Each face leaves with the events on volume and face, then goes; the volume leaves its scope last.
    const std::vector<GtmObject*> expected
        = {volume.Get(), faces[0], volume.Get(), faces[1], volume.Get(), faces[2], volume.Get()};
    EXPECT_EQ(detached, expected);
    EXPECT_EQ(deleted.size(), 3u);
}

TEST(GtmPolygonVolume, DeletingTheSetLetsEveryFaceGo)
{
    polyvol::RepFamily f;
    const auto volume = GtxCreatePolygonVolume(f.rep);
    volume->SetPolygonSet(polyvol::FullDefaultSet().release());
    const auto kept = volume->CreateFace(1);
    volume->CreateFace(2);
    volume->DeletePolygonSet();
    EXPECT_EQ(volume->GetFaceList().GetCount(), 0u);
    EXPECT_EQ(volume->GetPolygonSetPtr(), nullptr);
    EXPECT_TRUE(kept->GetPolygonVolume().IsNull());
    EXPECT_TRUE(kept->GetElementOwnerScope().IsNull());
}

TEST(GtmPolygonVolume, CloningCopiesTheSetAndTheFacesGroups)
{
    struct Row {
        const char* name;
        std::function<void(GtmPolygonVolume&)> give;
        std::vector<int64_t> groups;
    };
    const std::vector<Row> rows = {
        {"default set", [](GtmPolygonVolume& v) { v.SetPolygonSet(polyvol::FullDefaultSet().release()); }, {2, 1}},
        {"triangle set", [](GtmPolygonVolume& v) { v.SetPolygonSet(polyvol::SplitTreeSet().release()); }, {}},
        {"no set", [](GtmPolygonVolume&) {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        polyvol::RepFamily f;
        const auto source = GtxCreatePolygonVolume(f.rep);
        row.give(*source);
        for (int64_t g : row.groups) source->CreateFace(g);
        source->SetTextProperty("Name", "tank");
        const auto target = GtxCreateObject<GtmCompRep>(f.family.get());
        kerneltest::RecordingCloneListener listener;
        GtmSmartPtr<GtmElement> result;
        source->OnCreateCloneInto(result, target, &listener);
        const auto clone = GtmSmartPtr<GtmPolygonVolume>(GtxDynamicCast<GtmPolygonVolume>(result.Get()));
        ASSERT_FALSE(clone.IsNull());
        EXPECT_EQ(clone->GetPolygonSetKind(), source->GetPolygonSetKind());
        EXPECT_EQ(GroupsOf(*clone), row.groups);
        EXPECT_TRUE(clone->GetTextProperty("Name"));
        ASSERT_EQ(listener.calls.size(), 1 + row.groups.size());
        EXPECT_EQ(listener.calls[0],
                  std::make_pair(static_cast<GtmElement*>(source.Get()), static_cast<GtmElement*>(clone.Get())));
        if (source->GetPolygonSetPtr() == nullptr) {
            EXPECT_EQ(clone->GetPolygonSetPtr(), nullptr);
            continue;
        }
        EXPECT_NE(clone->GetPolygonSetPtr(), source->GetPolygonSetPtr());
        GtmPolygonSet& copied = *clone->GetPolygonSetPtr();
        GtmPolygonSet& original = *source->GetPolygonSetPtr();
        EXPECT_EQ(copied.GetAllPolygonIndex(0, nullptr), original.GetAllPolygonIndex(0, nullptr));
        ASSERT_EQ(copied.GetAllVertexIndex(0, nullptr), original.GetAllVertexIndex(0, nullptr));
        std::vector<int64_t> vertices(original.GetAllVertexIndex(0, nullptr));
        original.GetAllVertexIndex(vertices.size(), vertices.data());
        for (int64_t v : vertices) EXPECT_EQ(copied.GetVertexCoord(v), original.GetVertexCoord(v));
        if (auto* triangles = clone->GetTriangleSet()) { // the copy is attached and has elements of its own
            EXPECT_EQ(triangles->GetVolume(), clone.Get());
            EXPECT_EQ(triangles->GetSectionElements().size(), triangles->GetSlotCount());
        }
    }
}

// Scale 2 then move by (1, 2, 3): every vertex of the set, and the position property of the volume
// and of each face, move once (twice would give 4p + (3, 6, 9)); the volume tells its shape changed.
TEST(GtmPolygonVolume, TransformMovesTheSetWithTheGivenMatrix)
{
    polyvol::RepFamily f;
    const auto volume = GtxCreatePolygonVolume(f.rep);
    volume->SetPolygonSet(polyvol::FullDefaultSet().release());
    const std::vector<GtmSmartPtr<GtmElement>> carriers
        = {GtmSmartPtr<GtmElement>(volume.Get()), GtmSmartPtr<GtmElement>(volume->CreateFace(1).Get()),
           GtmSmartPtr<GtmElement>(volume->CreateFace(2).Get())};
    const double at[3] = {1, 1, 1};
    for (const auto& carrier : carriers) {
        GtmPropertyValue position;
        position.SetFloatingPoint3(at, 1);
        carrier->SetProperty("position", position);
    }
    const double scaleAndMove[16] = {2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3, 0, 0, 0, 1};
    auto& events = f.family.session.observer.events;
    events.clear();
    volume->OnTransform(1e-9, scaleAndMove);
    const std::array<double, 3> vertices[] = {{1, 2, 3}, {3, 2, 3}, {3, 4, 3}, {1, 4, 3}};
    for (int64_t i = 0; i < 4; ++i)
        EXPECT_EQ(volume->GetPolygonSetPtr()->GetVertexCoord(i + 1), vertices[i]) << "vertex " << i + 1;
    for (const auto& carrier : carriers) {
        SCOPED_TRACE(carrier->GetRuntimeClass()->m_lpszClassName);
        GtmPropertyValue moved;
        ASSERT_TRUE(carrier->GetProperty("position", &moved));
        EXPECT_EQ(moved.GetFloatingPoint3()[0], 3.0);
        EXPECT_EQ(moved.GetFloatingPoint3()[1], 4.0);
        EXPECT_EQ(moved.GetFloatingPoint3()[2], 5.0);
    }
    size_t shapeChanged = 0;
    for (const auto& [code, object] : events)
        shapeChanged += code == GTM_OBJECT_EVENT_SHAPE_CHANGED && object == volume.Get() ? 1 : 0;
    EXPECT_EQ(shapeChanged, 1u);
}

// A volume that moves to another representation's scope is numbered again there: the volume,
// then its faces in list order, from the new scope's counter.
TEST(GtmPolygonVolume, AVolumeMovedToAnotherScopeNumbersItsFacesThereInListOrder)
{
    polyvol::RepFamily f;
    const auto volume = GtxCreatePolygonVolume(f.rep);
    volume->SetPolygonSet(polyvol::FullDefaultSet().release());
    volume->CreateFace(2);
    volume->CreateFace(1);
    const auto faceIds = [&] {
        std::vector<int32_t> ids;
        for (const auto& face : GtxCollectMembers<GtmPolygonFace>(volume->GetFaceList()))
            ids.push_back(face->GetElementId());
        return ids;
    };
    ASSERT_EQ(volume->GetElementId(), 1);
    ASSERT_EQ(faceIds(), (std::vector<int32_t>{2, 3}));
    const auto other = GtxCreateObject<GtmCompRep>(f.family.get());
    EXPECT_EQ(GtxCreateMultiPoint(other)->GetElementId(), 1);
    EXPECT_EQ(GtxCreateMultiPoint(other)->GetElementId(), 2);
    other->GetCompRepScope()->AddChildElement(GtmSmartPtr<GtmCompRepChildElement>(volume.Get()));
    EXPECT_EQ(volume->GetElementId(), 3);
    EXPECT_EQ(faceIds(), (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(GroupsOf(*volume), (std::vector<int64_t>{2, 1})); // the faces keep their order
    EXPECT_EQ(GtxCreateMultiPoint(other)->GetElementId(), 6);
    EXPECT_EQ(GtxCreateMultiPoint(f.rep)->GetElementId(), 4); // the old scope's counter goes on
}

// ---- Archives ----

// What a volume holds before saving, and what it must hold after loading.
struct ArchiveRow {
    const char* name;
    std::function<void(GtmPolygonVolume&)> give;
    uint32_t extended;
    uint32_t schema; // of "GtmPolygonVolume" as the writer records it
    int32_t kindAfter;
    bool sameBlock; // the loaded set has the source's polygon-set block
    bool sameMesh; // the loaded set is a triangle set equal to the source's, bound to its elements
};

void GiveDefault(GtmPolygonVolume& v)
{
    v.SetPolygonSet(polyvol::FullDefaultSet().release());
    v.CreateFace(2);
    v.CreateFace(1);
}
void GiveMeshN(GtmPolygonVolume& v)
{
    v.SetPolygonSet(new OneTriangleMeshN());
}
void GiveTriangles(GtmPolygonVolume& v)
{
    v.SetPolygonSet(polyvol::SplitTreeSet().release());
    v.CreateFace(0); // a triangle set answers group requests through the hook
}
void GiveNothing(GtmPolygonVolume&) { }

const std::vector<ArchiveRow>& ArchiveRows()
{
    static const std::vector<ArchiveRow> rows = {
        {"default set, current form", &GiveDefault, polyvol::kNotExtended, 60, 0, true, false},
        {"default set, extended", &GiveDefault, polyvol::kExtended, 60, 0, true, false},
        {"default set, old form", &GiveDefault, polyvol::kNotExtended, 49, 0, true, false},
        // A mesh-N set is kept as a general polygon set in both forms (the current form has no body for it).
        {"mesh-N set, current form", &GiveMeshN, polyvol::kNotExtended, 60, 0, true, false},
        {"mesh-N set, old form", &GiveMeshN, polyvol::kNotExtended, 49, 0, true, false},
        {"triangle set, current form (the set brings the sections)", &GiveTriangles, polyvol::kNotExtended, 60, 2,
         false, true},
        {"triangle set, extended (the elements bring the sections)", &GiveTriangles, polyvol::kExtended, 60, 2, false,
         true},
        {"triangle set, old form", &GiveTriangles, polyvol::kNotExtended, 49, 0, true, false},
        {"no set, current form", &GiveNothing, polyvol::kNotExtended, 60, -1, false, false},
        {"no set, old form", &GiveNothing, polyvol::kNotExtended, 49, -1, false, false},
    };
    return rows;
}

Bytes StoreRow(polyvol::RepFamily& f, const ArchiveRow& row, GtmSmartPtr<GtmPolygonVolume>& rpzSource)
{
    const polyvol::VolumeSchemaScope schema(row.schema);
    rpzSource = GtxCreatePolygonVolume(f.rep);
    row.give(*rpzSource);
    return polyvol::StoreWhole(f.family, GtmSmartPtr<GtmObject>(f.rep.Get()), row.extended);
}

TEST(GtmPolygonVolumeArchive, RoundTripsByForm)
{
    for (const ArchiveRow& row : ArchiveRows()) {
        SCOPED_TRACE(row.name);
        polyvol::RepFamily writer;
        GtmSmartPtr<GtmPolygonVolume> source;
        const Bytes bytes = StoreRow(writer, row, source);
        polyvol::RepFamily reader;
        polyvol::FailureHookCount hook;
        const auto volume = polyvol::VolumeOf(polyvol::LoadWhole<GtmCompRep>(bytes, reader.family, row.extended));
        ASSERT_FALSE(volume.IsNull());
        EXPECT_EQ(FailureHookCount::calls, 0);
        EXPECT_EQ(volume->GetPolygonSetKind(), row.kindAfter);
        EXPECT_EQ(GroupsOf(*volume), GroupsOf(*source));
        for (const auto& face : GtxCollectMembers<GtmPolygonFace>(volume->GetFaceList()))
            EXPECT_EQ(face->GetPolygonVolume().Get(), volume.Get());
        if (row.kindAfter == -1) { EXPECT_EQ(volume->GetPolygonSetPtr(), nullptr); }
        if (row.sameBlock) {
            ASSERT_NE(volume->GetDefaultPolygonSet(), nullptr);
            if (row.kindAfter == 0 && source->GetPolygonSetKind() == 0) {
                EXPECT_EQ(polyvol::BlockOf(*volume->GetPolygonSetPtr()), polyvol::BlockOf(*source->GetPolygonSetPtr()));
            } else { // another kind stored as a general set: the same polygons and vertices
                GtmPolygonSet& loaded = *volume->GetPolygonSetPtr();
                GtmPolygonSet& written = *source->GetPolygonSetPtr();
                EXPECT_EQ(loaded.GetAllPolygonIndex(0, nullptr), written.GetAllPolygonIndex(0, nullptr));
                EXPECT_EQ(loaded.GetAllVertexIndex(0, nullptr), written.GetAllVertexIndex(0, nullptr));
            }
        }
        if (!row.sameMesh) continue;
        GtmTriangleSet* loaded = volume->GetTriangleSet();
        ASSERT_NE(loaded, nullptr);
        EXPECT_TRUE(loaded->IsEqual(*source->GetTriangleSet()));
        EXPECT_EQ(loaded->GetVolume(), volume.Get());
        ASSERT_EQ(loaded->GetSectionElements().size(), loaded->GetSlotCount());
        for (size_t i = 0; i < loaded->GetSlotCount(); ++i) {
            SCOPED_TRACE(i);
            const auto& element = loaded->GetSectionElements()[i];
            EXPECT_EQ(element->GetSectionIndex(), static_cast<int32_t>(i));
            EXPECT_EQ(element->GetSection(), loaded->GetSection(static_cast<int64_t>(i)));
            EXPECT_FALSE(loaded->IsSectionOwned(i));
            EXPECT_EQ(element->GetTriangleSet(), loaded);
        }
    }
}

// Every cut of every stream fails with the archive's exception and leaks nothing (under the
// sanitizers: no read past the data, no half-bound section left behind).
TEST(GtmPolygonVolumeArchive, EveryTruncationFailsCleanly)
{
    for (const ArchiveRow& row : ArchiveRows()) {
        if (row.kindAfter == -1) continue;
        SCOPED_TRACE(row.name);
        polyvol::RepFamily writer;
        GtmSmartPtr<GtmPolygonVolume> source;
        const Bytes bytes = StoreRow(writer, row, source);
        const size_t header = kerneltest::ModelHeader(writer.family).size();
        for (size_t n = header; n < bytes.size(); ++n) {
            polyvol::RepFamily reader;
            const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
            EXPECT_THROW(polyvol::LoadWhole<GtmCompRep>(cut, reader.family, row.extended), GtuException)
                << "cut at " << n;
        }
    }
}

// Offsets where the i64 n stands, followed by a u32 tag and n u32 tags that count up by one step
// (the section elements' relation record: count, volume, elements written one after the other),
// in either byte order.
std::vector<std::pair<size_t, bool>> SectionCountOffsets(const Bytes& bytes, uint64_t n)
{
    std::vector<std::pair<size_t, bool>> found;
    const auto read = [&](size_t at, size_t width, bool little) {
        uint64_t v = 0;
        for (size_t k = 0; k < width; ++k) v |= uint64_t{bytes[at + (little ? k : width - 1 - k)]} << (8 * k);
        return v;
    };
    for (bool little : {true, false})
        for (size_t at = 0; at + 12 + 4 * n <= bytes.size(); ++at) {
            if (read(at, 8, little) != n) continue;
            const size_t first = at + 12;
            const uint64_t step = read(first + 4, 4, little) - read(first, 4, little);
            bool counting = step > 0 && step < 8;
            for (size_t k = 1; k < n && counting; ++k)
                counting = read(first + 4 * k, 4, little) == read(first, 4, little) + k * step;
            if (counting) found.emplace_back(at, little);
        }
    return found;
}

// Mended: the stored number of section elements sized the list before anything was checked. A
// count beyond the bytes left is the archive's end-of-file error, before any allocation.
TEST(GtmPolygonVolumeArchive, ALyingSectionElementCountIsRefusedBeforeTheListIsSized)
{
    polyvol::RepFamily writer;
    GtmSmartPtr<GtmPolygonVolume> source;
    const Bytes bytes = StoreRow(writer, ArchiveRows()[5], source);
    const uint64_t n = source->GetTriangleSet()->GetSlotCount();
    const auto offsets = SectionCountOffsets(bytes, n);
    ASSERT_EQ(offsets.size(), 1u);
    const auto [at, little] = offsets[0];
    struct Row {
        const char* name;
        uint64_t count;
        int32_t cause;
    };
    const Row rows[] = {
        {"one more than written", n + 1, -2}, // any clean failure
        {"beyond the stream", uint64_t{1} << 40, GTM_ARCHIVE_END_OF_FILE},
        {"the largest", uint64_t{INT64_MAX}, GTM_ARCHIVE_END_OF_FILE},
        {"negative", ~uint64_t{0}, GTM_ARCHIVE_GENERIC},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes lying = bytes;
        for (size_t k = 0; k < 8; ++k) lying[at + (little ? k : 7 - k)] = static_cast<uint8_t>(row.count >> (8 * k));
        polyvol::RepFamily reader;
        bool failed = false;
        try {
            polyvol::LoadWhole<GtmCompRep>(lying, reader.family, polyvol::kNotExtended);
        } catch (const GtmArchiveException& e) {
            failed = true;
            if (row.cause != -2) { EXPECT_EQ(e.GetCause(), row.cause); }
        } catch (const GtuException&) {
            failed = true;
            EXPECT_EQ(row.cause, -2);
        }
        EXPECT_TRUE(failed);
    }
}

// Mended: section elements whose stored section indexes are swapped loaded with only the failure
// hook told; the next extended store then wrote empty sections. The load is refused.
TEST(GtmPolygonVolumeArchive, SectionElementsOfSwappedSlotsAreRefused)
{
    for (const uint32_t extended : {polyvol::kNotExtended, polyvol::kExtended}) {
        SCOPED_TRACE(extended == polyvol::kExtended ? "extended" : "not extended");
        polyvol::RepFamily writer;
        GtmSmartPtr<GtmPolygonVolume> source;
        const ArchiveRow row = {"swapped", &GiveTriangles, extended, 60, 2, false, true};
        const polyvol::VolumeSchemaScope schema(row.schema);
        source = GtxCreatePolygonVolume(writer.rep);
        row.give(*source);
        auto& elements = source->GetTriangleSet()->GetSectionElementsForQomInternalUse();
        ASSERT_GE(elements.size(), 2u);
        // The list is written in its order and each element with its own slot number, so the
        // stream names element 0 as slot 1's and element 1 as slot 0's.
        std::swap(elements[0], elements[1]);
        const Bytes bytes = polyvol::StoreWhole(writer.family, GtmSmartPtr<GtmObject>(writer.rep.Get()), extended);
        std::swap(elements[0], elements[1]);
        polyvol::RepFamily reader;
        EXPECT_THROW(polyvol::LoadWhole<GtmCompRep>(bytes, reader.family, extended), GtmArchiveException);
    }
}

// Mended: the old form of a volume that has kind 1 and no set (as a stored kind 1 loads) followed
// the missing set or wrote kind 0 without block. It stores kind -1 and nothing else.
TEST(GtmPolygonVolumeArchive, AKindOneVolumeWithoutSetIsStoredAsNoSetInTheOldForm)
{
    constexpr uint32_t kMarker = 0x5A5B5C5Du; // the skip-group-check word right after the kind
    Bytes current;
    {
        polyvol::RepFamily f;
        const auto volume = GtxCreatePolygonVolume(f.rep);
        volume->SetSkipGroupCheckForQomInternalUse(kMarker);
        current = polyvol::StoreWhole(f.family, GtmSmartPtr<GtmObject>(f.rep.Get()), polyvol::kNotExtended);
    }
    // The kind word (-1) stands just before the marker; a stored kind 1 is laid over it.
    const uint8_t big[4] = {0x5A, 0x5B, 0x5C, 0x5D}, small[4] = {0x5D, 0x5C, 0x5B, 0x5A};
    auto it = std::search(current.begin(), current.end(), std::begin(big), std::end(big));
    const bool little = it == current.end();
    if (little) it = std::search(current.begin(), current.end(), std::begin(small), std::end(small));
    ASSERT_NE(it, current.end());
    ASSERT_GE(it - current.begin(), 4);
    const size_t kindAt = static_cast<size_t>(it - current.begin()) - 4;
    EXPECT_EQ(Bytes(current.begin() + static_cast<std::ptrdiff_t>(kindAt), it), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    Bytes kindOne = current;
    for (size_t k = 0; k < 4; ++k) kindOne[kindAt + k] = static_cast<uint8_t>(little ? (k == 0) : (k == 3));

    polyvol::RepFamily f;
    const auto loadedRep = polyvol::LoadWhole<GtmCompRep>(kindOne, f.family, polyvol::kNotExtended);
    const auto loaded = polyvol::VolumeOf(loadedRep);
    ASSERT_FALSE(loaded.IsNull());
    EXPECT_EQ(loaded->GetPolygonSetKind(), 1);
    EXPECT_EQ(loaded->GetPolygonSetPtr(), nullptr);
    struct Row {
        const char* name;
        uint32_t schema;
    };
    for (const Row& row : {Row{"old form", 49}, Row{"current form", 60}}) {
        SCOPED_TRACE(row.name);
        const polyvol::VolumeSchemaScope schema(row.schema);
        const Bytes stored
            = polyvol::StoreWhole(f.family, GtmSmartPtr<GtmObject>(loadedRep.Get()), polyvol::kNotExtended);
        const uint8_t noneThenMarker[8] = {
            0xFF, 0xFF, 0xFF, 0xFF, current[kindAt + 4], current[kindAt + 5], current[kindAt + 6], current[kindAt + 7]};
        EXPECT_NE(std::search(stored.begin(), stored.end(), std::begin(noneThenMarker), std::end(noneThenMarker)),
                  stored.end());
        polyvol::RepFamily reader;
        const auto back
            = polyvol::VolumeOf(polyvol::LoadWhole<GtmCompRep>(stored, reader.family, polyvol::kNotExtended));
        ASSERT_FALSE(back.IsNull());
        EXPECT_EQ(back->GetPolygonSetKind(), -1);
        EXPECT_EQ(back->GetSkipGroupCheck(), kMarker);
    }
}

// A raw archive without extended phases records no schema: a volume over a triangle set takes
// the old form there, its set a general polygon set with the same polygons (section elements
// need the extended phases), and the copy is whole.
TEST(GtmPolygonVolumeArchive, ARawCopyWithoutExtendedPhasesTakesTheOldForm)
{
    polyvol::RepFamily f;
    const auto volume = GtxCreatePolygonVolume(f.rep);
    GiveTriangles(*volume);
    archivetest::MemoryFile file;
    {
        GtmArchive ar(&file, kerneltest::kModelStore | GTM_ARCHIVE_RAW, nullptr, f.family.get(), polyvol::kNotExtended,
                      {}, 4096, false);
        volume->SerializeContents(ar);
        ar.Close();
    }
    polyvol::RepFamily reader;
    const auto copy = GtxCreatePolygonVolume(reader.rep);
    {
        archivetest::MemoryFile in(file.Content());
        GtmArchive ar(&in, kerneltest::kModelLoad | GTM_ARCHIVE_RAW, nullptr, reader.family.get(),
                      polyvol::kNotExtended, {}, 4096, false);
        polyvol::FailureHookCount hook;
        copy->SerializeContents(ar);
        ar.Close();
        EXPECT_EQ(FailureHookCount::calls, 0);
    }
    EXPECT_EQ(copy->GetPolygonSetKind(), 0);
    ASSERT_NE(copy->GetDefaultPolygonSet(), nullptr);
    GtmPolygonSet& written = *volume->GetPolygonSetPtr();
    GtmPolygonSet& loaded = *copy->GetPolygonSetPtr();
    EXPECT_EQ(loaded.GetAllPolygonIndex(0, nullptr), written.GetAllPolygonIndex(0, nullptr));
    EXPECT_EQ(loaded.GetAllVertexIndex(0, nullptr), written.GetAllVertexIndex(0, nullptr));
    EXPECT_EQ(volume->GetPolygonSetKind(), 2); // the source keeps its kind
}

// Mended: an extended archive stores a triangle set without its sections (the section elements carry
// them), and a set whose mesh is not fixed has no elements, so its sections were silently lost. The
// extended store refuses it; the current form without extended phases carries the sections.
TEST(GtmPolygonVolumeArchive, AnUnfixedTriangleSetIsRefusedByExtendedArchivesAndKeptOtherwise)
{
    struct Row {
        const char* name;
        uint32_t extended;
        bool refused;
    };
    for (const Row& row :
         {Row{"extended", polyvol::kExtended, true}, Row{"not extended", polyvol::kNotExtended, false}}) {
        SCOPED_TRACE(row.name);
        polyvol::RepFamily f;
        const auto volume = GtxCreatePolygonVolume(f.rep);
        volume->SetPolygonSet(polyvol::SplitTreeSet(false).release());
        const GtmTriangleSet& source = *volume->GetTriangleSet();
        ASSERT_GT(source.GetSlotCount(), 1u);
        ASSERT_TRUE(source.GetSectionElements().empty());
        Bytes stored;
        const std::string message = kerneltest::RuntimeErrorMessage(
            [&] { stored = polyvol::StoreWhole(f.family, GtmSmartPtr<GtmObject>(f.rep.Get()), row.extended); });
        EXPECT_EQ(message, row.refused ? "every section has its section element" : "");
        for (size_t i = 0; i < source.GetSlotCount(); ++i)
            EXPECT_NE(source.GetSection(static_cast<int64_t>(i)), nullptr) << i;
        if (row.refused) continue;
        polyvol::RepFamily reader;
        const auto back = polyvol::VolumeOf(polyvol::LoadWhole<GtmCompRep>(stored, reader.family, row.extended));
        ASSERT_FALSE(back.IsNull());
        const GtmTriangleSet* loaded = back->GetTriangleSet();
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->GetSlotCount(), source.GetSlotCount());
        for (size_t i = 0; i < source.GetSlotCount(); ++i) { // the whole mesh compares only once fixed
            const auto at = static_cast<int64_t>(i);
            ASSERT_NE(loaded->GetSection(at), nullptr) << i;
            EXPECT_TRUE(loaded->GetSection(at)->IsEqual(*source.GetSection(at), at)) << i;
        }
    }
}

// The scope's counter starts past the loaded faces' ids too: a new child or face takes a fresh id.
TEST(GtmPolygonVolumeArchive, AfterALoadNewFacesAndChildrenGetFreshIds)
{
    polyvol::RepFamily writer;
    GtmSmartPtr<GtmPolygonVolume> source;
    const Bytes bytes = StoreRow(writer, ArchiveRows()[0], source); // volume 1, faces 2 and 3
    polyvol::RepFamily reader;
    const auto rep = polyvol::LoadWhole<GtmCompRep>(bytes, reader.family, polyvol::kNotExtended);
    const auto volume = polyvol::VolumeOf(rep);
    ASSERT_FALSE(volume.IsNull());
    std::vector<int32_t> ids = {volume->GetElementId()};
    for (const auto& face : GtxCollectMembers<GtmPolygonFace>(volume->GetFaceList()))
        ids.push_back(face->GetElementId());
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(GtxCreateMultiPoint(rep)->GetElementId(), 4);
    EXPECT_EQ(volume->CreateFace(1)->GetElementId(), 5);
}

// The volume's contents laid down by hand: the element part (no properties, alias id, element
// id), the kind word, the body, the skip word. A raw archive records no schema: with extended
// phases it takes the current form, without them the old one.
void GiveTriangle(GtmPolygonVolume& v)
{
    auto set = std::make_unique<GtmDefaultPolygonSet>(GTM_NORM_VEC_MODE_NONE, GTM_POLYGON_SET_MODE_TRIANGLE);
    pssample::FillTriangle(*set);
    v.SetPolygonSet(set.release());
}
archivetest::ByteWriter VolumeElementPart()
{
    return archivetest::ByteWriter().u32(0).i64(300).u32(4);
}
// The one-triangle mesh-N set as the general block writer lays it: vertices, the polygon, and
// the set's one group.
Bytes MeshNBlock(psblock::Form form)
{
    psblock::Block b(form);
    b.header(GTM_NORM_VEC_MODE_NONE, GTM_POLYGON_SET_MODE_TRIANGLE, 3);
    b.title(10120, 3, 24).vertex(1, {1, 0, 0}).vertex(2, {0, 2, 0}).vertex(3, {3, 0, 0}).endArray();
    b.title(10140, 1, 0).polygon(1, {1, 2, 3}).endArray();
    b.title(10150, 1, 0).group(1, {1}).endArray();
    return b.end().get();
}
struct FormRow {
    const char* name;
    uint32_t extended;
    std::function<void(GtmPolygonVolume&)> give;
    std::function<archivetest::ByteWriter(psblock::Form)> body; // after the element part
    int32_t kindAfter;
    bool setAfter;
};
const std::vector<FormRow>& FormRows()
{
    using archivetest::ByteWriter;
    const auto block = [](psblock::Form form) { return pssample::TriangleBlock(form).get(); };
    static const std::vector<FormRow> rows = {
        {"current form, no set: kind -1, nothing, the skip word", polyvol::kExtended, &GiveNothing,
         [](psblock::Form) { return VolumeElementPart().u32(0xFFFFFFFF).u32(7); }, -1, false},
        {"current form, general set: kind 0, its block", polyvol::kExtended, &GiveTriangle,
         [block](psblock::Form form) { return VolumeElementPart().u32(0).bytes(block(form)).u32(7); }, 0, true},
        {"current form, mesh-N set: kind 0 and the set as a general block (its group too)", polyvol::kExtended,
         &GiveMeshN, [](psblock::Form form) { return VolumeElementPart().u32(0).bytes(MeshNBlock(form)).u32(7); }, 0,
         true},
        {"old form, general set: kind 0, its block", polyvol::kNotExtended, &GiveTriangle,
         [block](psblock::Form form) { return VolumeElementPart().u32(0).bytes(block(form)).u32(7); }, 0, true},
        {"old form, mesh-N set: kind 0 and the set as a general block", polyvol::kNotExtended, &GiveMeshN,
         [](psblock::Form form) { return VolumeElementPart().u32(0).bytes(MeshNBlock(form)).u32(7); }, 0, true},
        {"old form, no set", polyvol::kNotExtended, &GiveNothing,
         [](psblock::Form) { return VolumeElementPart().u32(0xFFFFFFFF).u32(7); }, -1, false},
    };
    return rows;
}

TEST(GtmPolygonVolumeArchive, TheFormsLaidDownByHand)
{
    for (const FormRow& row : FormRows()) {
        SCOPED_TRACE(row.name);
        polyvol::RepFamily f;
        const auto volume = GtxCreatePolygonVolume(f.rep);
        row.give(*volume);
        volume->SetAliasIdForQomInternalUse(300);
        volume->SetElementIdForQomInternalUse(4);
        volume->SetSkipGroupCheckForQomInternalUse(7);
        const Bytes expected = row.body(psblock::Form::raw).get();
        archivetest::MemoryFile file;
        {
            GtmArchive ar(&file, kerneltest::kModelStore | GTM_ARCHIVE_RAW, nullptr, f.family.get(), row.extended, {},
                          4096, false);
            volume->SerializeContents(ar);
            ar.Close();
        }
        EXPECT_EQ(file.Content(), expected);
        polyvol::RepFamily reader;
        const auto loaded = GtxCreatePolygonVolume(reader.rep);
        archivetest::MemoryFile in(expected);
        GtmArchive ar(&in, kerneltest::kModelLoad | GTM_ARCHIVE_RAW, nullptr, reader.family.get(), row.extended, {},
                      4096, false);
        loaded->SerializeContents(ar);
        EXPECT_EQ(ar.GetRemainingBytes(), 0u);
        EXPECT_EQ(loaded->GetAliasId(), 300);
        EXPECT_EQ(loaded->GetElementId(), 4);
        EXPECT_EQ(loaded->GetPolygonSetKind(), row.kindAfter);
        EXPECT_EQ(loaded->GetSkipGroupCheck(), 7u);
        ASSERT_EQ(loaded->GetPolygonSetPtr() != nullptr, row.setAfter);
        if (row.setAfter) { EXPECT_EQ(loaded->GetPolygonSetPtr()->GetAllPolygonIndex(0, nullptr), 1); }
    }
}

// In a model archive without extended phases the schema that the writer records for the class
// chooses the form: 49 the old one, 50 the current one. A triangle set tells them apart by the
// kind word after the element part: 0 (a general block) or 2 (its mesh body).
TEST(GtmPolygonVolumeArchive, TheSchemaThresholdIsFifty)
{
    struct Row {
        uint32_t schema;
        uint32_t kind;
    };
    for (const Row& row : {Row{49, 0}, Row{50, 2}}) {
        SCOPED_TRACE(row.schema);
        const polyvol::VolumeSchemaScope schema(row.schema);
        polyvol::RepFamily f;
        const auto volume = GtxCreatePolygonVolume(f.rep);
        GiveTriangles(*volume);
        volume->SetAliasIdForQomInternalUse(300);
        volume->SetElementIdForQomInternalUse(4);
        const Bytes stored = polyvol::StoreWhole(f.family, GtmSmartPtr<GtmObject>(f.rep.Get()), polyvol::kNotExtended);
        const auto holds = [&](uint32_t kind) {
            const Bytes head = VolumeElementPart().u32(kind).get();
            return std::search(stored.begin(), stored.end(), head.begin(), head.end()) != stored.end();
        };
        EXPECT_TRUE(holds(row.kind));
        EXPECT_FALSE(holds(2 - row.kind));
        polyvol::RepFamily reader;
        const auto back
            = polyvol::VolumeOf(polyvol::LoadWhole<GtmCompRep>(stored, reader.family, polyvol::kNotExtended));
        ASSERT_FALSE(back.IsNull());
        EXPECT_EQ(back->GetPolygonSetKind(), static_cast<int32_t>(row.kind));
    }
}

} // namespace
