// The curve and surface value holders (GtmNwCurveValue, GtmNfSurfaceValue): ownership through
// Attach and their archive form, one typed test for both.
#include "qomall/qom/src/gtl_model/gtmnfsurfacevalue.h"
#include "qomall/qom/src/gtl_model/gtmnwcurvevalue.h"
#include "qomall/qom/src/gtl_model/gtxnurbsarchive.h"

#include "fixtures/archive_memory.h"

#include <gtest/gtest.h>

using namespace gtl;
using archivetest::Bytes;
using archivetest::ByteWriter;
using archivetest::Loaded;
using archivetest::Stored;

namespace {

// Per holder: a record whose first coordinate is x, and its form.
struct CurveHolder {
    using Holder = GtmNwCurveValue;
    // Returns a record that the caller owns, and each test passes it to Attach at once. Only the
    // first coordinate is set, because it is what tells one record from another.
    static Nbs* Make(double x)
    {
        Nbs* curve = nullptr;
        EXPECT_EQ(nwAlcNbs2(2, 2, 2, 0, &curve), 0);
        curve->cpnt[0] = x;
        return curve;
    }
    static void Write(GtmArchive& ar, const Nbs* p) { GtxSerializeNwCurve(ar, p); }
};
struct SurfaceHolder {
    using Holder = GtmNfSurfaceValue;
    // A bilinear patch: 2 by 2 control points of four numbers each, the last being the weight 1,
    // and per direction 2 points + order 2 = 4 knots.
    static Nbf* Make(double x)
    {
        const double points[16] = {x, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1};
        const double knots[4] = {0, 0, 1, 1};
        Nbf* surface = nullptr;
        EXPECT_EQ(nfStNURB(2, 2, 2, 2, points, knots, knots, &surface), 0);
        return surface;
    }
    // Writes the bare record without the holder, which gives the reference bytes that the holder's
    // form is compared with.
    static void Write(GtmArchive& ar, const Nbf* p) { GtxSerializeNfSurface(ar, p); }
};

template <class T> class GtmNurbsValue : public testing::Test {
};
using HolderKinds = testing::Types<CurveHolder, SurfaceHolder>;
TYPED_TEST_SUITE(GtmNurbsValue, HolderKinds);

// The holder owns what is attached. Attaching the held pointer again must not free it, or the
// holder would be left with a dangling record.
TYPED_TEST(GtmNurbsValue, AttachFreesTheHeldRecordUnlessItIsTheSame)
{
    typename TypeParam::Holder value;
    EXPECT_EQ(value.Get(), nullptr);
    auto* first = TypeParam::Make(1);
    value.Attach(first);
    value.Attach(first); // no double free under the sanitizers
    EXPECT_EQ(value.Get(), first);
    auto* second = TypeParam::Make(2);
    value.Attach(second); // the first is freed (the leak checker sees it)
    EXPECT_EQ(value.Get(), second);
    // Attaching null is how a holder is emptied: it frees the second record.
    value.Attach(nullptr);
    EXPECT_EQ(value.Get(), nullptr);
}

TYPED_TEST(GtmNurbsValue, ArchiveFormIsAByteThenTheRecord)
{
    const typename TypeParam::Holder empty;
    EXPECT_EQ(Stored([&](GtmArchive& ar) { ar << empty; }), (Bytes{0}));

    typename TypeParam::Holder held;
    held.Attach(TypeParam::Make(7));
    // The reference comes from the held record itself, so the only byte the holder may add is the
    // leading 1.
    const Bytes form = Stored([&](GtmArchive& ar) { TypeParam::Write(ar, held.Get()); });
    const Bytes written = Stored([&](GtmArchive& ar) { ar << held; });
    EXPECT_EQ(written, ByteWriter().u8(1).bytes(form).get());

    struct Row {
        const char* name;
        Bytes stream;
        double x; // of the record held afterwards
    };
    // Only byte 1 leads to a record being read. An empty holder writes 0, so loading its form into
    // a holder that has a record leaves that record in place.
    const Row rows[] = {
        {"byte 0 keeps the held record", {0}, 5},
        {"byte 2 keeps the held record and reads nothing more", ByteWriter().u8(2).bytes(form).get(), 5},
        {"byte 1 replaces it", written, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        typename TypeParam::Holder value;
        // 5 differs from the 7 in the stream, so the coordinate shows which record is held after
        // loading.
        value.Attach(TypeParam::Make(5));
        Loaded(row.stream, [&](GtmArchive& ar) { ar >> value; });
        ASSERT_NE(value.Get(), nullptr);
        EXPECT_EQ(value.Get()->cpnt[0], row.x);
    }
}

} // namespace
