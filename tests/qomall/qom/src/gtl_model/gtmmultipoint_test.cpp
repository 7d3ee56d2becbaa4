// Multi-points: the archive form by schema and kind against streams laid down by hand (kind 0,
// kind 1 through the point cloud's own form, unknown kinds, the old form), transforms that keep
// or replace the implementation, cloning of the implementation, and hostile streams: every
// truncation and every lying count raises the archive exception and leaves a usable element.
#include "qomall/qom/src/gtl_model/gtmmultipoint.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmcomprep.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_model/gtmpointarray.h"
#include "qomall/qom/src/gtl_model/gtmpointcloud.h"
#include "qomall/qom/src/gtl_model/gtmpropertyvalue.h"
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"

#include "fixtures/archive_memory.h"
#include "fixtures/childelementarchive.h"
#include "fixtures/elementfixture.h"
#include "fixtures/elementmodelarchive.h"
#include "fixtures/kernel_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

using namespace gtl;
using archivetest::Bytes;
using archivetest::ByteWriter;
using kerneltest::ElementFamily;

namespace {

using Points = std::vector<GtmPoint3>;

GtmSmartPtr<GtmMultiPoint> NewMultiPoint(ElementFamily& family)
{
    return GtxCreateObject<GtmMultiPoint>(family.get());
}

// Asks for the count first, with room for 0 points and a null buffer, then fills a buffer of that
// size. The second call must report the same count. The cast relies on std::array<double, 3> lying
// in memory like double[3], three doubles without padding.
Points AllPoints(GtmMultiPoint& element)
{
    std::vector<std::array<double, 3>> buffer(element.GetAllPoint(0, nullptr));
    EXPECT_EQ(element.GetAllPoint(buffer.size(), reinterpret_cast<double(*)[3]>(buffer.data())), buffer.size());
    Points points;
    for (const auto& b : buffer) points.push_back({b[0], b[1], b[2]});
    return points;
}

// Orders by x, then y, then z, so that two lists compare equal whatever order an implementation
// returns its points in. Duplicates stay, so a point lost or doubled still shows. The cloud tests
// need this; point arrays are compared unsorted, since their order must survive.
Points Sorted(Points points)
{
    std::sort(points.begin(), points.end(), [](const GtmPoint3& a, const GtmPoint3& b) {
        return std::array<double, 3>{a.x, a.y, a.z} < std::array<double, 3>{b.x, b.y, b.z};
    });
    return points;
}

// Lays down a 32-bit count and then three doubles per point, built without the code under test.
// Three points take 4 + 3 * 24 = 76 bytes.
ByteWriter PointArrayForm(const Points& points)
{
    ByteWriter w;
    w.u32(static_cast<uint32_t>(points.size()));
    for (const GtmPoint3& p : points) w.f64(p.x).f64(p.y).f64(p.z);
    return w;
}

// The new form of a multi-point without properties: element part with id, kind, then the rest.
Bytes NewForm(uint32_t kind, const ByteWriter& rest)
{
    return kerneltest::EmptyElementPart(true).u32(kind).bytes(rest.get()).get();
}

// Replaces the contents of an existing element through a raw archive and checks how many bytes the
// load left unread. The default of 0 demands that the whole stream is consumed; a test with bytes
// after the element passes their number.
void LoadRaw(GtmMultiPoint& element, const Bytes& bytes, uint64_t expectedLeft = 0)
{
    kerneltest::RawLoaded(bytes, [&](GtmArchive& ar) {
        element.SerializeContents(ar);
        EXPECT_EQ(ar.GetRemainingBytes(), expectedLeft);
        return 0;
    });
}

// Uses the same SerializeContents as LoadRaw; the archive's direction decides whether it reads or
// writes.
Bytes StoreRaw(GtmMultiPoint& element)
{
    return kerneltest::RawStored([&](GtmArchive& ar) { element.SerializeContents(ar); });
}

// Comparisons with these values are exact. The 1e-300 would become 0 if a coordinate passed
// through a float, and the negative and fractional values guard sign and fraction.
const Points kThree = {{1, 2, 3}, {-4, 5.5, 6}, {7, 8, 1e-300}};

// The points enter through a kind 0 load and not through AddPoint, so the tests that start from
// here also depend on that load working.
GtmSmartPtr<GtmMultiPoint> WithPoints(ElementFamily& family, const Points& points)
{
    auto element = NewMultiPoint(family);
    LoadRaw(*element, NewForm(0, PointArrayForm(points)));
    return element;
}

// An implementation whose copy and transform the test chooses.
class ImplDouble : public GtmMultiPointImpl {
public:
    // Selects what Transform hands back: the object itself, a newly allocated one, or null.
    enum class TransformResult { Self, Other, Null };
    ImplDouble(bool cloneable, TransformResult transform) : m_bCloneable(cloneable), m_transform(transform) { }
    // Reports no points, so tests with this double look at pointers, kinds and errors instead of
    // coordinates.
    uint64_t GetAllPoint(uint64_t, double (*)[3]) override { return 0; }
    void AddPoint(const double[3]) override { }
    void ReservePoint(uint64_t) override { }
    // The replacement is allocated while this object still exists, so its address is sure to
    // differ and a pointer comparison can tell the two apart. It is built with Self, so a further
    // transform would keep it.
    GtmMultiPointImpl* Transform(double, const double[16]) override
    {
        if (m_transform == TransformResult::Self) return this;
        return m_transform == TransformResult::Other ? new ImplDouble(m_bCloneable, TransformResult::Self) : nullptr;
    }
    // Null stands for an implementation that can't be copied. A copy is cloneable again and keeps
    // the chosen transform result.
    GtmMultiPointImpl* CreateClone() override { return m_bCloneable ? new ImplDouble(true, m_transform) : nullptr; }
    uint32_t GetRequiredIndexSizeForQomInternalUse() override { return 0; }

private:
    bool m_bCloneable;
    TransformResult m_transform;
};

using RecordingListener = kerneltest::RecordingCloneListener;

// ---- archive form

TEST(GtmMultiPoint, ANewElementStoresKind0AndNoPoint)
{
    ElementFamily family;
    const auto element = NewMultiPoint(family);
    // A new element already owns an implementation, an empty point array, so it can be stored
    // without being given one first.
    EXPECT_EQ(element->GetMultiPointImplKind(), static_cast<uint32_t>(GTM_MULTIPOINT_IMPL_POINT_ARRAY));
    ASSERT_NE(dynamic_cast<GtmPointArray*>(element->GetMultiPointImpl()), nullptr);
    EXPECT_EQ(StoreRaw(*element), NewForm(0, ByteWriter().u32(0)));
}

// Takes the same three points through a plain store, loads under a schema on each side of the
// boundary, and a store that targets the old library. The expected bytes are assembled by hand
// each time, so a matching mistake in load and store can't hide.
TEST(GtmMultiPoint, TheFormFollowsTheSchemaOfTheClass)
{
    // plain archives record no schema (0): the old form, without id and kind
    ElementFamily family;
    const auto element = WithPoints(family, kThree);
    const Bytes oldForm = kerneltest::EmptyElementPart(false).bytes(PointArrayForm(kThree).get()).get();
    EXPECT_EQ(archivetest::Stored([&](GtmArchive& ar) { element->SerializeContents(ar); }), oldForm);

    // One load case: the schema the header records for GtmMultiPoint and the element bytes that
    // fit it.
    struct Row {
        const char* name;
        uint16_t schema;
        Bytes contents; // after the header ("GtmElement" keeps schema 60: the id is stored)
    };
    // 49 and 50 are the two sides of the switch: the same points, with the kind word present only
    // from 50 on. Both rows carry the element id, because only the schema of the multi-point class
    // is varied.
    const Row rows[] = {
        {"schema 49: old form", 49, kerneltest::EmptyElementPart(true).bytes(PointArrayForm(kThree).get()).get()},
        {"schema 50: kind word", 50, NewForm(0, PointArrayForm(kThree))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The header comes first, since it tells the archive which schema applies before the
        // element's contents are read.
        Bytes stream = kerneltest::HeaderWithSchema(family, "GtmMultiPoint", row.schema);
        stream.insert(stream.end(), row.contents.begin(), row.contents.end());
        // loading
        const auto loaded = NewMultiPoint(family);
        {
            archivetest::MemoryFile file(stream);
            kerneltest::SequentialMapper mapper;
            GtmArchive ar(&file, kerneltest::kModelLoad, &mapper, family.get(), GTM_ARCHIVE_PLAIN_PHASES, {},
                          GTM_ARCHIVE_DEFAULT_BUFFER, false);
            loaded->SerializeContents(ar);
            EXPECT_EQ(ar.GetRemainingBytes(), 0u);
        }
        // The old form has no kind word, so for schema 49 the kind 0 comes from the load itself
        // and not from the stream.
        EXPECT_EQ(loaded->GetMultiPointImplKind(), 0u);
        EXPECT_EQ(AllPoints(*loaded), kThree);
        // storing into an archive that targets the old library ("GTL" 1: schema 41) writes the old form
        if (row.schema < 50) {
            // Reached for the schema 49 row only, so the element written here is one that was
            // itself read from the old form.
            const kerneltest::WinntSystemScope system;
            archivetest::MemoryFile file;
            kerneltest::SequentialMapper mapper;
            uint64_t start = 0;
            {
                GtmArchive ar(&file, kerneltest::kModelStore, &mapper, family.get(), GTM_ARCHIVE_PLAIN_PHASES,
                              {{"GTL", 1}}, GTM_ARCHIVE_DEFAULT_BUFFER, false);
                // Taken after the archive is constructed and before the element is stored, so the
                // bytes ahead of this position are the archive's own header. The comparison below
                // cuts them off.
                start = ar.GetStoringPositionInFile();
                loaded->SerializeContents(ar);
                // The archive is closed, and its scope ended, before the file content is fetched;
                // bytes still held in its buffer would otherwise be missing from the comparison.
                ar.Close();
            }
            const Bytes all = file.Content();
            EXPECT_EQ(Bytes(all.begin() + static_cast<std::ptrdiff_t>(start), all.end()),
                      kerneltest::EmptyElementPart(false).bytes(PointArrayForm(kThree).get()).get());
        }
    }
}

TEST(GtmMultiPoint, AnUnknownKindLoadsAsAnEmptyPointArrayAndReadsNothingMore)
{
    ElementFamily family;
    // Starts with three points, so the count of 0 further down shows that the load replaced the
    // old contents. The two 32-bit words after kind 7 make the 8 bytes that must remain unread.
    const auto element = WithPoints(family, kThree);
    // kind 7, then bytes that belong to whatever follows the element
    LoadRaw(*element, NewForm(7, ByteWriter().u32(3).u32(0xABCD)), 8);
    EXPECT_EQ(element->GetMultiPointImplKind(), 0u);
    EXPECT_EQ(element->GetAllPoint(0, nullptr), 0u);
    // The unknown kind isn't remembered: the element stores kind 0 with a count of 0, just as a
    // new one does.
    EXPECT_EQ(StoreRaw(*element), NewForm(0, ByteWriter().u32(0)));
}

TEST(GtmMultiPoint, Kind0RoundTripsThroughAWholeModelArchive)
{
    ElementFamily family;
    const auto element = WithPoints(family, kThree);
    // Gives the archive a property to carry as well, so the check at the end covers the element
    // part along with the points.
    element->SetProperty("count", kerneltest::IntegerValue(3));
    const auto loaded
        = kerneltest::LoadedModelArchive<GtmMultiPoint>(kerneltest::StoredModelArchive(family, element), family);
    ASSERT_FALSE(loaded.IsNull());
    // Reader and writer share one family, so this rules out getting the stored element itself
    // back, which would make the comparisons after it meaningless.
    EXPECT_NE(loaded.Get(), element.Get());
    EXPECT_EQ(loaded->GetMultiPointImplKind(), 0u);
    EXPECT_EQ(AllPoints(*loaded), kThree);
    EXPECT_TRUE(loaded->GetProperty("count"));
}

// A point cloud of the given points (the cloud numbers them in octree order).
std::unique_ptr<GtmPointCloud> CloudOf(const Points& points)
{
    // The caller owns the cloud until it moves it into an element with
    // SetMultiPointImplForQomInternalUse.
    auto cloud = std::make_unique<GtmPointCloud>();
    for (const GtmPoint3& p : points) {
        const double a[3] = {p.x, p.y, p.z};
        cloud->AddPoint(a);
    }
    return cloud;
}

const Points kCloudPoints = {{1, 2, 3}, {4, 5, 6}, {-1, 0.5, 2}, {8, 8, 8}};

TEST(GtmMultiPoint, Kind1IsWrittenAndReadInThePointCloudsOwnForm)
{
    ElementFamily family;
    const auto element = NewMultiPoint(family);
    // The kind is passed alongside the implementation and not derived from it, so the two must
    // agree: the kind decides the stored form.
    element->SetMultiPointImplForQomInternalUse(CloudOf(kCloudPoints), GTM_MULTIPOINT_IMPL_POINT_CLOUD);
    const Bytes stored = StoreRaw(*element);
    // the element part, kind 1, then exactly what the cloud's own operator writes
    const Bytes cloudForm = kerneltest::RawStored(
        [&](GtmArchive& ar) { ar << *dynamic_cast<GtmPointCloud*>(element->GetMultiPointImpl()); });
    EXPECT_EQ(stored, NewForm(1, ByteWriter().bytes(cloudForm)));

    // Begins as a point array, so loading kind 1 has to swap the implementation for one of another
    // class as well as fill it.
    const auto loaded = WithPoints(family, kThree);
    LoadRaw(*loaded, stored);
    EXPECT_EQ(loaded->GetMultiPointImplKind(), 1u);
    ASSERT_NE(dynamic_cast<GtmPointCloud*>(loaded->GetMultiPointImpl()), nullptr);
    EXPECT_EQ(Sorted(AllPoints(*loaded)), Sorted(kCloudPoints));
    // Stricter than the sorted comparison above: storing again must give identical bytes, so the
    // order of the points within the cloud counts too.
    EXPECT_EQ(StoreRaw(*loaded), stored);

    // a whole model archive
    const auto again
        = kerneltest::LoadedModelArchive<GtmMultiPoint>(kerneltest::StoredModelArchive(family, element), family);
    ASSERT_FALSE(again.IsNull());
    EXPECT_EQ(again->GetMultiPointImplKind(), 1u);
    EXPECT_EQ(Sorted(AllPoints(*again)), Sorted(kCloudPoints));
}

// ---- transform

TEST(GtmMultiPoint, TransformKeepsOrReplacesTheImplementationAndKeepsTheKind)
{
    // Row by row, with the translation in the fourth column at indices 3, 7 and 11: x + 10, y +
    // 20, z + 30.
    const double translation[16] = {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1};
    ElementFamily family;
    {
        SCOPED_TRACE("point array: transformed in place");
        const auto element = WithPoints(family, kThree);
        // A property holding one point at the origin, so after the transform its coordinates are
        // the translation itself.
        const double origin[] = {0, 0, 0};
        GtmPropertyValue position;
        position.SetFloatingPoint3(origin, 1);
        element->SetProperty("position", position);
        GtmMultiPointImpl* before = element->GetMultiPointImpl();
        element->OnTransform(1e-12, translation);
        EXPECT_EQ(element->GetMultiPointImpl(), before);
        // For example {-4, 5.5, 6} becomes {6, 25.5, 36}. The last z is 1e-300 + 30, which is
        // exactly 30 in double precision, so exact comparison still holds.
        EXPECT_EQ(AllPoints(*element), (Points{{11, 22, 33}, {6, 25.5, 36}, {17, 28, 30}}));
        GtmPropertyValue moved;
        ASSERT_TRUE(element->GetProperty("position", &moved));
        // Index 1 is y, 0 + 20: the transform reaches the properties as well as the points.
        EXPECT_EQ(moved.GetFloatingPoint3()[1], 20.0);
    }
    struct Row {
        const char* name;
        ImplDouble::TransformResult result;
        bool replaced;
        const char* error;
        size_t shapeEvents;
    };
    // The empty error text stands for a transform that raises nothing. Replacing the
    // implementation gives three shape events in place of one, and the null case gives its one
    // event although it ends in an error.
    const Row rows[] = {
        {"the same object", ImplDouble::TransformResult::Self, false, "", 1},
        {"another object replaces it, the kind stays", ImplDouble::TransformResult::Other, true, "", 3},
        {"null: the implementation is kept", ImplDouble::TransformResult::Null, false, "pTransformed != NULL", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto element = NewMultiPoint(family);
        // Kind 5 is neither 0 nor 1, so a transform that reset the kind or derived it from the
        // implementation would be noticed.
        element->SetMultiPointImplForQomInternalUse(std::make_unique<ImplDouble>(true, row.result), 5);
        GtmMultiPointImpl* before = element->GetMultiPointImpl();
        // Drops the events recorded during the setup above, so that the count below covers
        // OnTransform alone.
        family.session.observer.events.clear();
        EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { element->OnTransform(1e-12, translation); }), row.error);
        EXPECT_EQ(element->GetMultiPointImpl() != before, row.replaced);
        // Matters for the null row: the error must leave the old implementation in place and not
        // an element without one.
        EXPECT_NE(element->GetMultiPointImpl(), nullptr);
        EXPECT_EQ(element->GetMultiPointImplKind(), 5u);
        EXPECT_EQ(family.session.observer.Count(GTM_OBJECT_EVENT_SHAPE_CHANGED), row.shapeEvents);
    }
    {
        SCOPED_TRACE("no implementation: only the properties");
        const auto element = NewMultiPoint(family);
        // An element may hold no implementation at all. Transforming it and asking for its point
        // count are both allowed and must not raise, unlike cloning and storing.
        element->SetMultiPointImplForQomInternalUse(nullptr, 0);
        element->OnTransform(1e-12, translation);
        EXPECT_EQ(element->GetAllPoint(0, nullptr), 0u);
    }
}

// ---- cloning the implementation

TEST(GtmMultiPoint, CloneImplGivesTheCloneACopyTheKindAndTheProperties)
{
    ElementFamily family;
    const auto element = WithPoints(family, kThree);
    element->SetProperty("count", kerneltest::IntegerValue(3));
    const auto clone = NewMultiPoint(family);
    RecordingListener listener;
    GtmSmartPtr<GtmElement> result;
    // The clone is created by the caller and filled here; on success the result refers to that
    // same element.
    element->CreateCloneIntoImpl(result, clone, &listener);
    EXPECT_EQ(result.Get(), clone.Get());
    EXPECT_EQ(AllPoints(*clone), kThree);
    EXPECT_NE(clone->GetMultiPointImpl(), element->GetMultiPointImpl());
    EXPECT_EQ(clone->GetMultiPointImplKind(), 0u);
    EXPECT_TRUE(clone->GetProperty("count"));
    // The listener hears of the pair once, with the source first and the clone second.
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].first, element.Get());
    EXPECT_EQ(listener.calls[0].second, clone.Get());
    // the copy is separate
    const double moveX[16] = {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Moves the source by 1 in x. If the two elements shared one implementation, the clone's
    // points would move too.
    element->OnTransform(1e-12, moveX);
    EXPECT_EQ(AllPoints(*clone), kThree);

    // a cloud clones as a cloud
    const auto cloud = NewMultiPoint(family);
    cloud->SetMultiPointImplForQomInternalUse(CloudOf(kCloudPoints), GTM_MULTIPOINT_IMPL_POINT_CLOUD);
    const auto cloudClone = NewMultiPoint(family);
    // Passing no listener is allowed.
    cloud->CreateCloneIntoImpl(result, cloudClone, nullptr);
    EXPECT_EQ(result.Get(), cloudClone.Get());
    EXPECT_EQ(cloudClone->GetMultiPointImplKind(), 1u);
    ASSERT_NE(dynamic_cast<GtmPointCloud*>(cloudClone->GetMultiPointImpl()), nullptr);
    EXPECT_EQ(Sorted(AllPoints(*cloudClone)), Sorted(kCloudPoints));
}

TEST(GtmMultiPoint, CloneImplWithoutACopyGivesANullResultAndLeavesTheCloneAlone)
{
    ElementFamily family;
    const auto element = NewMultiPoint(family);
    // The uncopiable source is given kind 1 so that the clone's kind, still 0 afterwards, proves
    // that the kind wasn't copied ahead of the failed copy.
    element->SetMultiPointImplForQomInternalUse(std::make_unique<ImplDouble>(false, ImplDouble::TransformResult::Self),
                                                1);
    const auto clone = NewMultiPoint(family);
    GtmMultiPointImpl* own = clone->GetMultiPointImpl();
    RecordingListener listener;
    // Starts non-null, so that a null afterwards shows the call cleared it and didn't merely leave
    // it untouched.
    GtmSmartPtr<GtmElement> result = clone.Get();
    element->CreateCloneIntoImpl(result, clone, &listener);
    EXPECT_TRUE(result.IsNull());
    EXPECT_EQ(clone->GetMultiPointImpl(), own);
    EXPECT_EQ(clone->GetMultiPointImplKind(), 0u);
    // A clone that didn't come about isn't announced.
    EXPECT_TRUE(listener.calls.empty());
}

TEST(GtmMultiPoint, CloneImplAndStoreWithoutAnImplementationRaiseAClearError)
{
    ElementFamily family;
    const auto element = NewMultiPoint(family);
    // Takes away the implementation the element was created with; cloning and storing both need
    // one and raise the same condition text.
    element->SetMultiPointImplForQomInternalUse(nullptr, 0);
    GtmSmartPtr<GtmElement> result;
    EXPECT_EQ(
        kerneltest::RuntimeErrorMessage([&] { element->CreateCloneIntoImpl(result, NewMultiPoint(family), nullptr); }),
        "m_pzMultiPointImpl.Get() != NULL");
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { StoreRaw(*element); }), "m_pzMultiPointImpl.Get() != NULL");
}

TEST(GtmMultiPoint, ACloneIntoAnotherRepresentationTakesTheTargetsNextId)
{
    ElementFamily family;
    const auto source = GtxCreateObject<GtmCompRep>(family.get());
    const auto element = GtxCreateMultiPoint(source);
    LoadRaw(*element, NewForm(0, PointArrayForm(kThree)));
    element->SetProperty("count", kerneltest::IntegerValue(3));
    const auto target = GtxCreateObject<GtmCompRep>(family.get());
    // These two take ids 1 and 2 in the target, so the clone must get 3. The source's own id would
    // be 1, which tells a new id from a copied one.
    GtxCreateMultiPoint(target);
    GtxCreateMultiPoint(target);
    RecordingListener listener;
    GtmSmartPtr<GtmElement> result;
    element->OnCreateCloneInto(result, target, &listener);
    const auto clone = GtmSmartPtr<GtmMultiPoint>(GtxDynamicCast<GtmMultiPoint>(result.Get()));
    ASSERT_FALSE(clone.IsNull());
    EXPECT_EQ(clone->GetElementId(), 3);
    // The clone belongs to the target's scope, while the source element remains in its own.
    EXPECT_EQ(clone->GetElementOwnerScope().Get(), target->GetCompRepScope().Get());
    EXPECT_EQ(element->GetElementOwnerScope().Get(), source->GetCompRepScope().Get());
    EXPECT_EQ(AllPoints(*clone), kThree);
    EXPECT_TRUE(clone->GetProperty("count"));
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0], std::make_pair(static_cast<GtmElement*>(element.Get()), result.Get()));

    // no copy of the implementation: a null result, but the new element stays in the target
    const auto uncopiable = GtxCreateMultiPoint(source);
    uncopiable->SetMultiPointImplForQomInternalUse(
        std::make_unique<ImplDouble>(false, ImplDouble::TransformResult::Self), 1);
    // The result still holds the previous clone, so the null check also shows that it is reset.
    uncopiable->OnCreateCloneInto(result, target, &listener);
    EXPECT_TRUE(result.IsNull());
    const auto scope = target->GetCompRepScope();
    // Two elements made directly, the good clone and the one left by the failed copy make four,
    // and the id counter has advanced to 4 with them.
    EXPECT_EQ(scope->GetChildElementList().GetCount(), 4u);
    EXPECT_EQ(scope->GetChildElementIdCounter(), 4);
    // Still the one call from the first clone; the failed one adds none.
    EXPECT_EQ(listener.calls.size(), 1u);

    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { element->OnCreateCloneInto(result, {}, nullptr); }),
              "!pzOwner.IsNull()");
}

// ---- hostile streams

// After a failed load the element still holds its points, stores them and clones them.
void ExpectUsable(ElementFamily& family, GtmMultiPoint& element, const Points& points)
{
    // Kind 0 is fixed here, so this helper fits only elements that held a point array before the
    // failed load.
    EXPECT_EQ(element.GetMultiPointImplKind(), 0u);
    ASSERT_NE(element.GetMultiPointImpl(), nullptr);
    EXPECT_EQ(AllPoints(element), points);
    // Storing shows that the kind and the points still belong together, which reading the points
    // alone wouldn't.
    EXPECT_EQ(StoreRaw(element), NewForm(0, PointArrayForm(points)));
    GtmSmartPtr<GtmElement> result;
    const auto clone = NewMultiPoint(family);
    element.CreateCloneIntoImpl(result, clone, nullptr);
    EXPECT_EQ(result.Get(), clone.Get());
}

TEST(GtmMultiPoint, AFailedLoadLeavesTheElementUsable)
{
    ElementFamily family;
    // One element serves all rows and all truncated streams, so damage left by one failed load
    // would also show in the checks that follow.
    const auto element = WithPoints(family, kThree);
    const auto cloud = NewMultiPoint(family);
    cloud->SetMultiPointImplForQomInternalUse(CloudOf(kCloudPoints), GTM_MULTIPOINT_IMPL_POINT_CLOUD);
    // The flag picks the archive mode: raw for the forms with id and kind, plain for the old form
    // without them.
    struct Row {
        const char* name;
        Bytes stream;
        bool raw;
    };
    // The points differ from kThree in value and number, so a load that got partway and kept what
    // it had read would be seen.
    const Row rows[] = {
        {"kind 0", NewForm(0, PointArrayForm({{1, 1, 1}, {2, 2, 2}})), true},
        {"kind 1", StoreRaw(*cloud), true},
        {"old form", kerneltest::EmptyElementPart(false).bytes(PointArrayForm({{1, 1, 1}}).get()).get(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // After each shortened stream has raised, the last callback checks that the element still
        // holds its original three points.
        kerneltest::ExpectEveryTruncationRaises(
            row.stream,
            [&](const Bytes& prefix) {
                archivetest::MemoryFile file(prefix);
                GtmArchive ar(&file, row.raw ? GTM_ARCHIVE_LOAD_NO_CLOSE | GTM_ARCHIVE_RAW : GTM_ARCHIVE_LOAD_NO_CLOSE,
                              nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {}, GTM_ARCHIVE_DEFAULT_BUFFER, false);
                element->SerializeContents(ar);
            },
            [&] { ExpectUsable(family, *element, kThree); });
    }
}

// Checks the cause of the exception as well as the fact that one is raised: a count refused
// outright is generic, while an accepted count with too few bytes behind it is an end of file.
TEST(GtmMultiPoint, LyingPointCountsRaiseTheArchiveException)
{
    struct Row {
        const char* name;
        Bytes stream;
        bool raw;
        int32_t cause;
    };
    // The causes change between 2^31 - 1 and 2^31. With one point too many, a count of 2 needs 48
    // bytes and only 40 follow; in the last row 1000 points need 24000 bytes and 24 follow.
    const Row rows[] = {
        {"kind 0, count 2^31", NewForm(0, ByteWriter().u32(0x80000000u).f64s({1, 2, 3})), true, GTM_ARCHIVE_GENERIC},
        {"kind 0, count 2^31 - 1", NewForm(0, ByteWriter().u32(0x7FFFFFFFu).f64s({1, 2, 3})), true,
         GTM_ARCHIVE_END_OF_FILE},
        {"kind 0, one point too many", NewForm(0, ByteWriter().u32(2).f64s({1, 2, 3, 4, 5})), true,
         GTM_ARCHIVE_END_OF_FILE},
        {"old form, count all ones", kerneltest::EmptyElementPart(false).u32(0xFFFFFFFFu).get(), false,
         GTM_ARCHIVE_GENERIC},
        {"old form, count beyond the stream", kerneltest::EmptyElementPart(false).u32(1000).f64s({1, 2, 3}).get(),
         false, GTM_ARCHIVE_END_OF_FILE},
    };
    ElementFamily family;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new element for each row, so that a failure in one case can't colour the next.
        const auto element = WithPoints(family, kThree);
        EXPECT_EQ(kerneltest::ArchiveCause([&] {
                      archivetest::MemoryFile file(row.stream);
                      GtmArchive ar(&file,
                                    row.raw ? GTM_ARCHIVE_LOAD_NO_CLOSE | GTM_ARCHIVE_RAW : GTM_ARCHIVE_LOAD_NO_CLOSE,
                                    nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {}, GTM_ARCHIVE_DEFAULT_BUFFER, false);
                      element->SerializeContents(ar);
                  }),
                  row.cause);
        // The lying count must not have cost the element its earlier points, even where the load
        // got as far as reading coordinates.
        ExpectUsable(family, *element, kThree);
    }
}

} // namespace
