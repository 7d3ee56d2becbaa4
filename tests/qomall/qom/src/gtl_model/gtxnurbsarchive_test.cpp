// The archive form of NURBS records: exact bytes from an independent writer, forms of older
// writers, round trips, and hostile streams (every truncation, lying counts) under the sanitizers.
#include "qomall/qom/src/gtl_model/gtxnurbsarchive.h"

#include "qomall/qom/src/nurbs/acanalytic.h"

#include "fixtures/archive_memory.h"
#include "fixtures/kernel_trace.h"
#include "fixtures/nurbs_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace gtl;
using archivetest::Bytes;
using archivetest::ByteWriter;
using archivetest::Loaded;
using archivetest::Stored;
using nurbstest::CurvePtr;
using nurbstest::SurfacePtr;
using nurbstest::VolumePtr;

namespace {

// The reader hands back a raw record that the caller owns, and CurvePtr takes it at once.
// Exceptions of the archive pass through to the test.
CurvePtr ReadCurve(const Bytes& b)
{
    return CurvePtr(Loaded(b, [](GtmArchive& ar) { return GtxDeserializeNwCurve(ar); }));
}
SurfacePtr ReadSurface(const Bytes& b)
{
    return SurfacePtr(Loaded(b, [](GtmArchive& ar) { return GtxDeserializeNfSurface(ar); }));
}

// A curve record: (x, y, z, w) points in homogeneous form and its knots.
CurvePtr MakeCurve(int32_t mord, int32_t dimension, int32_t rational, const std::vector<double>& points,
                   const std::vector<double>& knots)
{
    Nbs* curve = nullptr;
    // Points come as four doubles each, also for 2D curves, so eight values make two points. The
    // knots have to number order plus points, here 2 + 2 = 4.
    EXPECT_EQ(nwAlcNbs2(mord, static_cast<int32_t>(points.size() / 4), dimension, rational, &curve), 0);
    EXPECT_EQ(nwSetDbl(curve, points.data(), knots.data()), 0);
    return CurvePtr(curve);
}

// Full-form chunk content of a curve as the form lays it out.
ByteWriter CurveFull(uint32_t mord, uint32_t ncpnt, uint16_t dimension, uint16_t rational, uint16_t opncls,
                     uint16_t type, uint16_t plnflg, std::initializer_list<double> knots,
                     std::initializer_list<double> coords)
{
    // The counts are written as given and not compared with the lists, which lets the tests of
    // lying counts use the same helper. An honest 3D curve without weights has three coordinates
    // per point, a rational one four.
    ByteWriter w;
    w.u32(mord).u32(ncpnt).u16(dimension).u16(rational).u16(opncls).u16(type).u16(plnflg).f64s(knots).f64s(coords);
    return w;
}

// The analytic chunk of a record without a body: the type code and nothing after it.
ByteWriter TypeOnly(uint16_t type)
{
    return ByteWriter().u16(type);
}

// A form is a 16-bit format number and two chunks, each led by its 32-bit length. The format
// decides how some fields are read, so the same chunks under another number can give another
// record.
Bytes Form(uint16_t format, const ByteWriter& full, const ByteWriter& analytic)
{
    return ByteWriter().u16(format).chunk(full).chunk(analytic).get();
}

// Full-form chunk content of a 2 x 2 surface (u-major points (k, 2k, 3k, 1)); with format 2 and
// above the rotation parameter and normal direction follow.
ByteWriter SurfaceFull(uint16_t uopncls, bool withRotation, uint16_t type = 0, uint16_t upole = 1)
{
    // Orders and counts come first, then seven 16-bit flags, the knots of u and of v, and the net.
    // The pole flag for v is written as FFFF and reads back as -1.
    ByteWriter w;
    w.u32(2).u32(2).u32(2).u32(2);
    w.u16(0).u16(0).u16(uopncls).u16(0).u16(upole).u16(0xFFFF).u16(type);
    w.f64s({0, 0, 1, 1}).f64s({0, 0, 2, 2});
    // The net holds four doubles per point with the weight included, even though both rational
    // flags are 0.
    for (int k = 0; k < 4; ++k) w.f64s({1.0 * k, 2.0 * k, 3.0 * k, 1});
    if (withRotation) w.u16(1).u16(0);
    return w;
}

// An honest line curve from (0, 0, 0) to (1, 0, 0) with type 1, shared by the rows that need a
// valid full chunk.
const ByteWriter kLineCurve = CurveFull(2, 2, 3, 0, 0, 1, 0, {0, 0, 1, 1}, {0, 0, 0, 1, 0, 0});

TEST(GtxNurbsArchive, CurveOfOrderTwoIsTheDocumented110Bytes)
{
    CurvePtr curve = MakeCurve(2, 3, 0, {1, 2, 3, 1, 4, 5, 6, 1}, {0, 0, 1, 1});
    curve->type = 0;
    curve->plnflg = 1; // opncls stays -1
    const Bytes expected = Form(5, CurveFull(2, 2, 3, 0, 0xFFFF, 0, 1, {0, 0, 1, 1}, {1, 2, 3, 4, 5, 6}), TypeOnly(0));
    const Bytes written = Stored([&](GtmArchive& ar) { GtxSerializeNwCurve(ar, curve.get()); });
    // The full chunk has 2 * 4 bytes of counts, 5 * 2 of flags, 4 * 8 of knots and 6 * 8 of
    // coordinates, together 98. With the format (2), two chunk lengths (2 * 4) and the type (2)
    // that makes 110.
    ASSERT_EQ(written.size(), 110u);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 6), (Bytes{0x05, 0x00, 98, 0, 0, 0}));

    CurvePtr back = ReadCurve(expected);
    EXPECT_EQ(back->opncls, -1); // FF FF reads back as -1
    EXPECT_EQ(back->plnflg, 1);
    EXPECT_EQ(back->type, 0);
    EXPECT_EQ(back->dimension, 3);
    EXPECT_EQ(back->rational, 0);
    // The weights are not in the stream of a curve with rational 0. The reader puts a 1 in the
    // fourth place of each point.
    EXPECT_EQ(std::vector<double>(back->cpnt, back->cpnt + 8), (std::vector<double>{1, 2, 3, 1, 4, 5, 6, 1}));
}

TEST(GtxNurbsArchive, CircleChunkIsNinetyEightBytes)
{
    CurvePtr curve = MakeCurve(2, 2, 1, {1, 0, 0, 1, 0, 1, 0, 1}, {0, 0, 1, 1});
    curve->type = 3;
    const double center[3] = {1, 2, 3}, axis1[3] = {1, 0, 0}, axis2[3] = {0, 1, 0};
    NwCircle* circle = nullptr;
    ASSERT_EQ(ac_CreateCircle(center, axis1, axis2, 2, 0, 6.5, &circle), 0);
    ASSERT_EQ(ac_SetNbcCircle(curve.get(), circle), 0);
    const Bytes written = Stored([&](GtmArchive& ar) { GtxSerializeNwCurve(ar, curve.get()); });
    // The type is followed by center, two axes, radius and the two parameters: 2 + 12 * 8 = 98
    // bytes.
    const ByteWriter body = ByteWriter().u16(3).f64s({1, 2, 3, 1, 0, 0, 0, 1, 0, 2, 0, 6.5});
    ASSERT_EQ(body.get().size(), 98u);
    const Bytes tail = ByteWriter().chunk(body).get();
    ASSERT_GE(written.size(), tail.size());
    // Only the end of the stream is compared, so the test says nothing about the full chunk before
    // it.
    EXPECT_EQ(Bytes(written.end() - static_cast<long>(tail.size()), written.end()), tail);
}

TEST(GtxNurbsArchive, FormsOfOlderAndNewerWriters)
{
    struct Row {
        const char* name;
        Bytes stream;
        std::function<void(const Bytes&)> check;
    };
    const Row rows[] = {
        {"surface of format 1 has no rotation fields and takes open/closed 2 as 1",
         Form(1, SurfaceFull(2, false), TypeOnly(0)),
         [](const Bytes& b) {
             // Format 1 ends its full chunk with the net. The two rotation fields are therefore
             // set to -1, the same value an unset flag has.
             SurfacePtr s = ReadSurface(b);
             EXPECT_EQ(s->uopncls, 1);
             EXPECT_EQ(s->rotprm, -1);
             EXPECT_EQ(s->nrmdir, -1);
             EXPECT_EQ(s->upole, 1);
             EXPECT_EQ(s->vpole, -1);
         }},
        {"surface of format 2 reads its rotation fields, still takes 2 as 1",
         Form(2, SurfaceFull(2, true), TypeOnly(0)),
         [](const Bytes& b) {
             SurfacePtr s = ReadSurface(b);
             EXPECT_EQ(s->uopncls, 1);
             EXPECT_EQ(s->rotprm, 1);
             EXPECT_EQ(s->nrmdir, 0);
         }},
        {"surface of format 3 keeps open/closed 2", Form(3, SurfaceFull(2, true), TypeOnly(0)),
         [](const Bytes& b) { EXPECT_EQ(ReadSurface(b)->uopncls, 2); }},
        {"surface of format 7 is read like 5", Form(7, SurfaceFull(2, true), TypeOnly(0)),
         [](const Bytes& b) { EXPECT_EQ(ReadSurface(b)->uopncls, 2); }},
        {"helix below format 4 is skipped and the surface keeps type 9",
         Form(3, SurfaceFull(0, true, 9), ByteWriter().u16(9).f64s({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})),
         [](const Bytes& b) {
             // The type says helix while no body is attached, so code that uses geo has to test it
             // for null and must not go by the type.
             SurfacePtr s = ReadSurface(b);
             EXPECT_EQ(s->type, 9);
             EXPECT_EQ(s->geo, nullptr);
         }},
        {"helix of format 4 with its curve",
         Form(4, SurfaceFull(0, true, 9),
              ByteWriter()
                  .u16(9)
                  .f64s({1, 2, 3, 0, 0, 5, 0, 2, 0, 3, 0, 0})
                  .bytes(Form(2, kLineCurve, TypeOnly(0)))
                  .f64s({11, 12, 13, 14, 15})),
         [](const Bytes& b) {
             // The curve inside the helix body is a complete form with its own format number, here
             // 2 within 4. The five quantities follow after it, so the reader must end exactly at
             // the nested form's last byte to find them.
             SurfacePtr s = ReadSurface(b);
             NfHelix* helix = nullptr;
             ASSERT_EQ(ac_GetNbfHelix(s.get(), &helix), 0);
             // The stream has (0, 0, 5) for this axis; the reader brings it to unit length.
             EXPECT_EQ(std::vector<double>(helix->axis1, helix->axis1 + 3), (std::vector<double>{0, 0, 1}));
             EXPECT_EQ(helix->curve->type, 1);
             Nbs* copy = nullptr;
             double q[5];
             ASSERT_EQ(
                 ac_GetHelixAll(helix, nullptr, nullptr, nullptr, nullptr, &copy, &q[0], &q[1], &q[2], &q[3], &q[4]),
                 0);
             // The curve handed out is a copy held by a raw pointer, so it is freed here and not
             // with the surface.
             nwFreNbs(&copy);
             EXPECT_EQ(std::vector<double>(q, q + 5), (std::vector<double>{11, 12, 13, 14, 15}));
         }},
        {"sphere's fifth parameter stored before its fourth comes back in place",
         Form(5, SurfaceFull(0, true, 4),
              ByteWriter().u16(4).f64s({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3, 5, 4})),
         [](const Bytes& b) {
             // The stream ends with 1, 2, 3, 5, 4. Reading the values straight into the array
             // would swap the last two parameters.
             SurfacePtr s = ReadSurface(b);
             NfSphere* sphere = nullptr;
             ASSERT_EQ(ac_GetNbfSphere(s.get(), &sphere), 0);
             EXPECT_EQ(std::vector<double>(sphere->param, sphere->param + 5), (std::vector<double>{1, 2, 3, 4, 5}));
         }},
        {"sphere of format 0 is not read", Form(0, SurfaceFull(0, false, 4), ByteWriter().u16(4).f64s({0, 0, 0})),
         [](const Bytes& b) { EXPECT_EQ(ReadSurface(b)->geo, nullptr); }},
        {"plane axes of any length come back unit length",
         Form(5, SurfaceFull(0, true, 1), ByteWriter().u16(1).f64s({7, 8, 9, 2, 0, 0, 0, 3, 0, 0, 0, 0.5, 1, 2, 3, 4})),
         [](const Bytes& b) {
             // The lengths 2, 3 and 0.5 in the stream all become 1, and the directions stay.
             SurfacePtr s = ReadSurface(b);
             NfPlane* plane = nullptr;
             ASSERT_EQ(ac_GetNbfPlane(s.get(), &plane), 0);
             EXPECT_EQ(std::vector<double>(plane->origin, plane->origin + 3), (std::vector<double>{7, 8, 9}));
             EXPECT_EQ(std::vector<double>(plane->axis1, plane->axis1 + 3), (std::vector<double>{1, 0, 0}));
             EXPECT_EQ(std::vector<double>(plane->axis2, plane->axis2 + 3), (std::vector<double>{0, 1, 0}));
             EXPECT_EQ(std::vector<double>(plane->axis3, plane->axis3 + 3), (std::vector<double>{0, 0, 1}));
         }},
        {"curve of format 2 takes open/closed 2 as 1",
         Form(2, CurveFull(2, 2, 2, 0, 2, 0, 0, {0, 0, 1, 1}, {1, 2, 3, 4}), TypeOnly(0)),
         [](const Bytes& b) { EXPECT_EQ(ReadCurve(b)->opncls, 1); }},
        {"curve of format 3 keeps open/closed 2",
         Form(3, CurveFull(2, 2, 2, 0, 2, 0, 0, {0, 0, 1, 1}, {1, 2, 3, 4}), TypeOnly(0)),
         [](const Bytes& b) { EXPECT_EQ(ReadCurve(b)->opncls, 2); }},
        {"circle of format 0 is not read",
         Form(0, CurveFull(2, 2, 2, 0, 0, 3, 0, {0, 0, 1, 1}, {1, 2, 3, 4}), ByteWriter().u16(3).f64s({1, 2, 3})),
         [](const Bytes& b) {
             CurvePtr c = ReadCurve(b);
             EXPECT_EQ(c->type, 3);
             EXPECT_EQ(c->geo, nullptr);
         }},
        {"flags out of range become -1",
         Form(5, CurveFull(2, 2, 7, 5, 3, 9, 2, {0, 0, 1, 1}, {1, 2, 3, 4, 5, 6, 7, 8}), TypeOnly(0)),
         [](const Bytes& b) {
             // The row gives 7 for the dimension, 5 for rational, 3 for open/closed, 9 for the
             // type and 2 for the plane flag. An odd dimension becomes 3, the others -1. Two
             // points then take 2 * (3 + 1) = 8 coordinates, which is what the chunk holds.
             CurvePtr c = ReadCurve(b);
             EXPECT_EQ(c->dimension, 3); // any code but 2 is 3D
             EXPECT_EQ(c->rational, -1); // and so the weights are read
             EXPECT_EQ(c->opncls, -1);
             EXPECT_EQ(c->type, -1);
             EXPECT_EQ(c->plnflg, -1);
             EXPECT_EQ(std::vector<double>(c->cpnt, c->cpnt + 8), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
         }},
        {"surface type 10 becomes -1", Form(5, SurfaceFull(0, true, 10), TypeOnly(10)),
         [](const Bytes& b) { EXPECT_EQ(ReadSurface(b)->type, -1); }},
        {"surface pole 3 and curve type 6 are kept, pole 4 and type 7 become -1",
         ByteWriter()
             .bytes(Form(5, SurfaceFull(0, true, 0, 3), TypeOnly(0)))
             .bytes(Form(5, SurfaceFull(0, true, 0, 4), TypeOnly(0)))
             .bytes(Form(5, CurveFull(2, 2, 3, 0, 0, 6, 0, {0, 0, 1, 1}, {1, 2, 3, 4, 5, 6}), TypeOnly(0)))
             .bytes(Form(5, CurveFull(2, 2, 3, 0, 0, 7, 0, {0, 0, 1, 1}, {1, 2, 3, 4, 5, 6}), TypeOnly(0)))
             .get(),
         [](const Bytes& b) {
             // The four forms are read from one archive in the order they were laid down. Each
             // pair puts the last accepted code next to the first refused one, and a refused code
             // does not stop the reading.
             Loaded(b, [](GtmArchive& ar) {
                 EXPECT_EQ(SurfacePtr(GtxDeserializeNfSurface(ar))->upole, 3);
                 EXPECT_EQ(SurfacePtr(GtxDeserializeNfSurface(ar))->upole, -1);
                 EXPECT_EQ(CurvePtr(GtxDeserializeNwCurve(ar))->type, 6);
                 EXPECT_EQ(CurvePtr(GtxDeserializeNwCurve(ar))->type, -1);
             });
         }},
        {"chunks with more data after the known fields are skipped to their ends",
         ByteWriter()
             .u16(6)
             .chunk(ByteWriter(kLineCurve).f64(99).u32(7))
             .chunk(ByteWriter().u16(1).f64s({1, 2, 3, 0, 0, 1, 0, 4}).u16(77))
             .u32(0xABCDEF01)
             .get(),
         [](const Bytes& b) {
             // The full chunk has 12 bytes too many and the analytic chunk 2. The reader has to go
             // on from the chunk's recorded end; if it went on from the last field it knows, the
             // word after the form would not be found.
             Loaded(b, [](GtmArchive& ar) {
                 CurvePtr c(GtxDeserializeNwCurve(ar));
                 NwLine* line = nullptr;
                 EXPECT_EQ(ac_GetNbcLine(c.get(), &line), 0);
                 EXPECT_EQ(line->param[1], 4.0);
                 uint32_t sentinel = 0;
                 ar >> sentinel;
                 EXPECT_EQ(sentinel, 0xABCDEF01u);
             });
         }},
        {"skip passes over a curve and a surface and builds nothing",
         ByteWriter()
             .bytes(Form(5, kLineCurve, TypeOnly(0)))
             .bytes(Form(5, SurfaceFull(0, true), TypeOnly(0)))
             .u32(12345)
             .get(),
         [](const Bytes& b) {
             // Both calls return null, so only the word behind the two forms can show that they
             // were passed over completely.
             Loaded(b, [](GtmArchive& ar) {
                 EXPECT_EQ(GtxDeserializeNwCurve(ar, true), nullptr);
                 EXPECT_EQ(GtxDeserializeNfSurface(ar, true), nullptr);
                 uint32_t sentinel = 0;
                 ar >> sentinel;
                 EXPECT_EQ(sentinel, 12345u);
             });
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.check(row.stream);
    }
}

// The fuzz seeds are written byte by byte by tests/fixtures/nurbs/make_seeds.py from the form's
// layout; each starts with a selector byte.
Bytes Seed(const char* name)
{
    std::ifstream in(std::string(VARNOX_FIXTURES) + "/nurbs/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const Bytes all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Bytes(all.begin() + 1, all.end());
}

TEST(GtxNurbsArchive, StreamsOfAnIndependentWriterAreRead)
{
    CurvePtr circleCurve = ReadCurve(Seed("curve-circle.bin"));
    EXPECT_EQ(circleCurve->dimension, 2);
    EXPECT_EQ(circleCurve->rational, 1);
    // Index 5 is 3 * 1 + 2, the weight of the second point, with the value cos 45 degrees. A 2D
    // rational record is thus packed by three, while the 3D records of the other tests are packed
    // by four.
    EXPECT_EQ(circleCurve->cpnt[5], 0.7071067811865476); // 2D rational: x, y, w per point
    NwCircle* circle = nullptr;
    ASSERT_EQ(ac_GetNbcCircle(circleCurve.get(), &circle), 0);
    // The circle's last parameter is pi / 2, a quarter turn.
    EXPECT_EQ(circle->param[2], 1.5707963267948966);

    SurfacePtr helixSurface = ReadSurface(Seed("surface-helix.bin"));
    EXPECT_EQ(helixSurface->urat, 1);
    EXPECT_EQ(helixSurface->uopncls, 2);
    EXPECT_EQ(helixSurface->vpole, -1);
    double point[4];
    ASSERT_EQ(ac_GetNbfCntrolPoint(helixSurface.get(), 1, 2, point), 0); // input index 1 * 3 + 2
    EXPECT_EQ(std::vector<double>(point, point + 4), (std::vector<double>{5, 10, 15, 6}));
    NfHelix* helix = nullptr;
    ASSERT_EQ(ac_GetNbfHelix(helixSurface.get(), &helix), 0);
    EXPECT_EQ(helix->curve->type, 1);
    ASSERT_NE(helix->curve->geo, nullptr);

    SurfacePtr sphereSurface = ReadSurface(Seed("surface-sphere-format1.bin"));
    NfSphere* sphere = nullptr;
    ASSERT_EQ(ac_GetNbfSphere(sphereSurface.get(), &sphere), 0);
    EXPECT_EQ(std::vector<double>(sphere->param, sphere->param + 5), (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(sphereSurface->rotprm, -1);

    // A volume is read by its own function and has no analytic body. Its points take four doubles
    // each, so 4 * 11 is the first coordinate of point 11.
    VolumePtr volume(Loaded(Seed("volume.bin"), [](GtmArchive& ar) { return GtxDeserializeNvVolume(ar); }));
    EXPECT_EQ(volume->wcpnt, 3);
    EXPECT_EQ(volume->wknot[4], 2.0);
    EXPECT_EQ(volume->cpnt[4 * 11], 11.0);
}

// ---- round trips through our writer and reader

std::vector<CurvePtr> SampleCurves()
{
    // The order is relied on: the hostile sample takes entry 1, the rational 2D curve, for its
    // helix and entry 3, the line, as its first record. New samples belong at the end.
    std::vector<CurvePtr> curves;
    curves.push_back(MakeCurve(2, 2, 0, {1, 2, 0, 1, 3, 4, 0, 1, 5, 6, 0, 1}, {0, 0, 1, 2, 2}));
    curves.push_back(MakeCurve(3, 2, 1, {1, 2, 0, 1, 3, 4, 0, 0.5, 5, 6, 0, 1}, {0, 0, 0, 1, 1, 1}));
    // A rational flag of -1 means not known. The weights 2 and 3 must survive, so such a curve has
    // to be written with its weights.
    curves.push_back(MakeCurve(2, 3, -1, {1, 2, 3, 2, 4, 5, 6, 3}, {0, 0, 1, 1}));
    curves.push_back(MakeCurve(2, 3, 0, {1, 2, 3, 1, 4, 5, 6, 1}, {0, 0, 1, 1}));
    curves.back()->type = 1;
    curves.back()->opncls = 0;
    // The direction is deliberately not of unit length; after the round trip each component is
    // expected as 1 / sqrt(3).
    const double point[3] = {1, 2, 3}, dir[3] = {3, 3, 3};
    NwLine* line = nullptr;
    EXPECT_EQ(ac_CreateLine(point, dir, 0.0, 5.2, &line), 0);
    EXPECT_EQ(ac_SetNbcLine(curves.back().get(), line), 0);
    curves.push_back(MakeCurve(2, 3, 0, {1, 2, 3, 1, 4, 5, 6, 1}, {0, 0, 1, 1}));
    curves.back()->type = 5; // a parabola has no body in the form
    curves.back()->geo = std::calloc(1, sizeof(NwParabola));
    static_cast<NwParabola*>(curves.back()->geo)->type = 5;
    return curves;
}

TEST(GtxNurbsArchive, CurvesComeBackAsTheyWereWritten)
{
    const std::vector<CurvePtr> curves = SampleCurves();
    const Bytes written = Stored([&](GtmArchive& ar) {
        for (const CurvePtr& c : curves) GtxSerializeNwCurve(ar, c.get());
    });
    Loaded(written, [&](GtmArchive& ar) {
        // The stream holds no count of records, so reading follows the same list in the same order
        // as writing.
        for (const CurvePtr& org : curves) {
            CurvePtr back(GtxDeserializeNwCurve(ar));
            EXPECT_EQ(back->type, org->type);
            EXPECT_EQ(back->opncls, org->opncls);
            EXPECT_EQ(back->rational, org->rational);
            EXPECT_EQ(back->dimension, org->dimension);
            // Points are compared in homogeneous form through the accessor, because the raw array
            // has a different stride for 2D and 3D, rational or not.
            for (int i = 0; i < org->ncpnt; ++i) {
                double a[4], b[4];
                ASSERT_EQ(ac_GetNbcCptHom(org.get(), i, a), 0);
                ASSERT_EQ(ac_GetNbcCptHom(back.get(), i, b), 0);
                EXPECT_EQ(std::vector<double>(a, a + 4), std::vector<double>(b, b + 4));
            }
            // A knot vector has order plus points entries, which is five for the first sample with
            // order 2 and three points.
            EXPECT_EQ(std::vector<double>(back->knot, back->knot + back->mord + back->ncpnt),
                      std::vector<double>(org->knot, org->knot + org->mord + org->ncpnt));
            if (org->type == 1) {
                ASSERT_NE(back->geo, nullptr);
                const auto* line = static_cast<const NwLine*>(back->geo);
                EXPECT_NEAR(line->dir[0], 1 / std::sqrt(3.0), 1e-15);
                EXPECT_EQ(line->param[1], 5.2);
            } else {
                // Curves without a body end here, and so does the parabola: its type 5 comes back
                // but its body does not, since none was written.
                EXPECT_EQ(back->geo, nullptr);
            }
        }
    });
}

SurfacePtr MakeSurface(int32_t ucpnt, int32_t vcpnt)
{
    std::vector<double> points, uknots, vknots;
    // No two points are alike and the weights rise from 1, so a wrong order of the net or a lost
    // weight shows up in the comparison.
    for (int k = 0; k < ucpnt * vcpnt; ++k) points.insert(points.end(), {1.0 * k, -2.0 * k, 0.5 * k, 1.0 + k});
    for (int i = 0; i < 2 + ucpnt; ++i) uknots.push_back(i);
    // The v knots start at 10 and the u knots at 0, so that exchanged knot vectors cannot pass for
    // each other.
    for (int i = 0; i < 2 + vcpnt; ++i) vknots.push_back(10 + i);
    Nbf* surface = nullptr;
    EXPECT_EQ(nfStNURB(2, 2, ucpnt, vcpnt, points.data(), uknots.data(), vknots.data(), &surface), 0);
    return SurfacePtr(surface);
}

TEST(GtxNurbsArchive, SurfacesAndVolumesComeBackAsTheyWereWritten)
{
    SurfacePtr helixSurface = MakeSurface(3, 2);
    // The type is set before the body, since the body setters take only a body that fits the
    // surface's type; a plane on a sphere is refused further below.
    ASSERT_EQ(ac_SetNbfType(helixSurface.get(), 9), 0);
    helixSurface->urat = 1;
    helixSurface->vopncls = 2;
    helixSurface->upole = 3;
    helixSurface->rotprm = 0;
    helixSurface->nrmdir = 1;
    const double o[3] = {1, 1, 1}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    CurvePtr axis = MakeCurve(2, 3, 0, {0, 0, 0, 1, 0, 0, 1, 1}, {0, 0, 1, 1});
    NfHelix* helix = nullptr;
    // The axis curve is passed by its raw pointer and stays owned by its CurvePtr, so the helix
    // has to work with a curve of its own.
    ASSERT_EQ(ac_CreateHelix(o, x, y, z, 1, 2, 3, 4, axis.get(), 5, &helix), 0);
    ASSERT_EQ(ac_SetNbfHelix(helixSurface.get(), helix), 0);
    // Two points in u and four in v: with unequal counts, mixing up the two directions changes the
    // net.
    SurfacePtr sphereSurface = MakeSurface(2, 4);
    ASSERT_EQ(ac_SetNbfType(sphereSurface.get(), 4), 0);
    NfSphere* sphere = nullptr;
    ASSERT_EQ(ac_CreateSphere(o, x, y, z, 1, 2, 3, 4, 5, &sphere), 0);
    ASSERT_EQ(ac_SetNbfSphere(sphereSurface.get(), sphere), 0);

    std::vector<double> points;
    for (int k = 0; k < 12; ++k) points.insert(points.end(), {1.0 * k, 2.0 * k, 3.0 * k, 1});
    const std::vector<double> uk = {0, 0, 1, 1}, vk = {0, 0, 1, 2, 2}, wk = {0, 0, 5, 5};
    Nbv* rawVolume = nullptr;
    // Three orders are followed by three counts, 2, 3 and 2, which gives the 12 points above. The
    // v direction with three points needs the five knots of vk.
    ASSERT_EQ(nvStNURB(2, 2, 2, 2, 3, 2, points.data(), uk.data(), vk.data(), wk.data(), &rawVolume), 0);
    VolumePtr volume(rawVolume);

    const Bytes written = Stored([&](GtmArchive& ar) {
        GtxSerializeNfSurface(ar, helixSurface.get());
        GtxSerializeNfSurface(ar, sphereSurface.get());
        GtxSerializeNvVolume(ar, volume.get());
    });
    Loaded(written, [&](GtmArchive& ar) {
        for (const Nbf* org : {helixSurface.get(), sphereSurface.get()}) {
            SurfacePtr back(GtxDeserializeNfSurface(ar));
            EXPECT_EQ(back->type, org->type);
            EXPECT_EQ(back->urat, org->urat);
            EXPECT_EQ(back->vopncls, org->vopncls);
            EXPECT_EQ(back->upole, org->upole);
            EXPECT_EQ(back->rotprm, org->rotprm);
            EXPECT_EQ(back->nrmdir, org->nrmdir);
            for (int u = 0; u < org->ucpnt; ++u) {
                for (int v = 0; v < org->vcpnt; ++v) {
                    double a[4], b[4];
                    ASSERT_EQ(ac_GetNbfCntrolPoint(org, u, v, a), 0);
                    ASSERT_EQ(ac_GetNbfCntrolPoint(back.get(), u, v, b), 0);
                    EXPECT_EQ(std::vector<double>(a, a + 4), std::vector<double>(b, b + 4));
                }
            }
            EXPECT_EQ(std::vector<double>(back->vknot, back->vknot + back->vord + back->vcpnt),
                      std::vector<double>(org->vknot, org->vknot + org->vord + org->vcpnt));
            ASSERT_NE(back->geo, nullptr);
        }
        VolumePtr back(GtxDeserializeNvVolume(ar));
        // All 12 points with four doubles each are compared in input order, 48 values in all.
        EXPECT_EQ(std::vector<double>(back->cpnt, back->cpnt + 48), points);
        EXPECT_EQ(std::vector<double>(back->wknot, back->wknot + 4), wk);
    });
}

// The writer refuses what its reader would refuse, before the first byte: orders 1 and 26 on
// either side of the accepted 2 to 25; orders 2 and 25 themselves are written and read back.
TEST(GtxNurbsArchive, OrdersTheReaderRefusesAreNotWritten)
{
    // Allocates the record directly, because the allocator accepts orders 1 and 26 and the routine
    // that sets up a surface does not. There are never fewer points than the order, or than 2, so
    // only the order can be the reason for a refusal.
    auto surface = [](int32_t uord, int32_t vord) {
        Nbf* p = nullptr;
        EXPECT_EQ(nfAlcNbf(uord, vord, std::max(uord, 2), std::max(vord, 2), &p), 0);
        SurfacePtr owner(p);
        for (int32_t i = 0; i < p->uord + p->ucpnt; ++i) p->uknot[i] = i;
        for (int32_t i = 0; i < p->vord + p->vcpnt; ++i) p->vknot[i] = i;
        // Every fourth value is a weight and gets 1, the rest are simply numbered.
        for (int32_t i = 0; i < 4 * p->ucpnt * p->vcpnt; ++i) p->cpnt[i] = i % 4 == 3 ? 1 : i;
        return owner;
    };
    auto volume = [](int32_t uord, int32_t vord, int32_t word) {
        Nbv* p = nullptr;
        EXPECT_EQ(nvAlcNbv(uord, vord, word, std::max(uord, 2), std::max(vord, 2), std::max(word, 2), &p), 0);
        VolumePtr owner(p);
        const int32_t nKnots = p->uord + p->ucpnt + p->vord + p->vcpnt + p->word + p->wcpnt;
        // One loop from uknot fills the knots of all three directions. It depends on the allocator
        // placing the v and w knots directly behind the u knots in one block.
        for (int32_t i = 0; i < nKnots; ++i) p->uknot[i] = i;
        for (int32_t i = 0; i < 4 * p->ucpnt * p->vcpnt * p->wcpnt; ++i) p->cpnt[i] = i % 4 == 3 ? 1 : i;
        return owner;
    };
    struct Row {
        const char* name;
        std::function<void(GtmArchive&)> write;
        std::function<void(GtmArchive&)> read;
        const char* message; // "" when written and read back
    };
    // A row without a read function expects a refusal, and its message is the name of the set-up
    // routine that the reader would have failed in. The other rows are read back and their highest
    // order is checked.
    const Row rows[] = {
        {"surface of u order 1", [&](GtmArchive& ar) { GtxSerializeNfSurface(ar, surface(1, 2).get()); }, nullptr,
         "nfStNURB"},
        {"surface of v order 26", [&](GtmArchive& ar) { GtxSerializeNfSurface(ar, surface(2, 26).get()); }, nullptr,
         "nfStNURB"},
        {"surface of orders 2 and 25", [&](GtmArchive& ar) { GtxSerializeNfSurface(ar, surface(2, 25).get()); },
         [](GtmArchive& ar) {
             SurfacePtr back(GtxDeserializeNfSurface(ar));
             EXPECT_EQ(back->vord, 25);
         },
         ""},
        {"volume of w order 1", [&](GtmArchive& ar) { GtxSerializeNvVolume(ar, volume(2, 2, 1).get()); }, nullptr,
         "nvStNURB"},
        {"volume of u order 26", [&](GtmArchive& ar) { GtxSerializeNvVolume(ar, volume(26, 2, 2).get()); }, nullptr,
         "nvStNURB"},
        {"volume of orders 25, 2 and 2", [&](GtmArchive& ar) { GtxSerializeNvVolume(ar, volume(25, 2, 2).get()); },
         [](GtmArchive& ar) {
             VolumePtr back(GtxDeserializeNvVolume(ar));
             EXPECT_EQ(back->uord, 25);
         },
         ""},
    };
    // The baseline is what an archive gives when nothing is written to it, so the comparison does
    // not assume that this is zero bytes.
    const Bytes nothing = Stored([](GtmArchive&) {});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string message;
        // The exception is caught within the callback, so the archive still closes normally and
        // its bytes can be compared with the baseline.
        const Bytes written
            = Stored([&](GtmArchive& ar) { message = kerneltest::RuntimeErrorMessage([&] { row.write(ar); }); });
        EXPECT_EQ(message, row.message);
        if (row.read)
            Loaded(written, row.read);
        else
            EXPECT_EQ(written, nothing);
    }
}

// ---- hostile streams

Bytes SampleStream()
{
    const std::vector<CurvePtr> curves = SampleCurves();
    SurfacePtr surface = MakeSurface(2, 3);
    EXPECT_EQ(ac_SetNbfType(surface.get(), 9), 0);
    const double o[3] = {1, 1, 1}, x[3] = {1, 0, 0};
    NfHelix* helix = nullptr;
    // The helix carries the rational 2D curve, so that cuts of the stream also fall within a form
    // nested in a body. The same axis is given three times, as the directions do not matter here.
    EXPECT_EQ(ac_CreateHelix(o, x, x, x, 1, 2, 3, 4, curves[1].get(), 5, &helix), 0);
    EXPECT_EQ(ac_SetNbfHelix(surface.get(), helix), 0);
    // Two points in each direction make 8 points of four doubles, 32 values.
    std::vector<double> points(32, 1.0);
    const std::vector<double> k = {0, 0, 1, 1};
    Nbv* raw = nullptr;
    EXPECT_EQ(nvStNURB(2, 2, 2, 2, 2, 2, points.data(), k.data(), k.data(), k.data(), &raw), 0);
    VolumePtr volume(raw);
    return Stored([&](GtmArchive& ar) {
        GtxSerializeNwCurve(ar, curves[3].get());
        GtxSerializeNfSurface(ar, surface.get());
        GtxSerializeNvVolume(ar, volume.get());
    });
}

// Reads in the order SampleStream writes. Each record goes to its owner before the next is read,
// so an exception in a later one frees those already built.
void ReadSample(GtmArchive& ar)
{
    CurvePtr c(GtxDeserializeNwCurve(ar));
    SurfacePtr s(GtxDeserializeNfSurface(ar));
    VolumePtr v(GtxDeserializeNvVolume(ar));
}

TEST(GtxNurbsArchive, EveryTruncationRaisesTheArchiveExceptionAndLeaksNothing)
{
    const Bytes sample = SampleStream();
    // The complete sample has to be readable first. Otherwise a fault in the sample would throw at
    // every length and the loop would prove nothing.
    ASSERT_NO_THROW(Loaded(sample, [](GtmArchive& ar) {
        ReadSample(ar);
        return 0;
    }));
    // Cuts run from the empty stream to one byte short of the whole, so they fall within counts,
    // flags, chunk lengths and bodies alike. Any exception but the archive's own fails the test.
    for (size_t length = 0; length < sample.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes cut(sample.begin(), sample.begin() + static_cast<long>(length));
        EXPECT_THROW(Loaded(cut,
                            [](GtmArchive& ar) {
                                ReadSample(ar);
                                return 0;
                            }),
                     GtmArchiveException);
    }
}

TEST(GtxNurbsArchive, LyingCountsAreRefusedBeforeAnythingIsAllocated)
{
    const Bytes trailer(4096, 0x11); // more stream after the form, so only the chunk can tell
    auto withTrailer = [&](Bytes b) {
        b.insert(b.end(), trailer.begin(), trailer.end());
        return b;
    };
    // Whatever the counts claim, the chunk holds eight knots and no net. Counts of 2 x 3 points
    // would need 9 knots and 24 net values.
    auto surfaceCounts = [](uint32_t uord, uint32_t vord, uint32_t ucpnt, uint32_t vcpnt) {
        ByteWriter w;
        w.u32(uord).u32(vord).u32(ucpnt).u32(vcpnt).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).f64s(
            {0, 0, 1, 1, 0, 0, 1, 1});
        return Form(5, w, TypeOnly(0));
    };
    // The volume's form has a single chunk and no analytic one. Only four knots follow the six
    // counts, so every grid of points is larger than its chunk.
    auto volumeCounts = [](std::initializer_list<uint32_t> counts) {
        ByteWriter w;
        for (uint32_t n : counts) w.u32(n);
        w.f64s({0, 0, 1, 1});
        return ByteWriter().u16(5).chunk(w).get();
    };
    struct Row {
        const char* name;
        Bytes stream;
        int kind; // 0 curve, 1 surface, 2 volume
        int32_t cause;
    };
    // An impossible order or a body that does not fit the type gives the generic cause, a count
    // too large for the chunk gives end of file. Sizes must be checked without wrapping: 2^31 x
    // 2^31 points of 32 bytes are 2^67 bytes, which is 0 in 64 bits and would seem to fit. With
    // order 2 and three 3D points, 5 + 9 = 14 doubles are needed where the chunk has 10.
    const Row rows[] = {
        {"curve order 0", Form(5, CurveFull(0, 2, 2, 0, 0, 0, 0, {0, 1}, {1, 2, 3, 4}), TypeOnly(0)), 0,
         GTM_ARCHIVE_GENERIC},
        {"curve order above the signed range",
         Form(5, CurveFull(0x80000000u, 2, 2, 0, 0, 0, 0, {0, 1}, {1, 2}), TypeOnly(0)), 0, GTM_ARCHIVE_GENERIC},
        {"curve with 2^30 points", Form(5, CurveFull(2, 0x40000000u, 2, 0, 0, 0, 0, {0, 1}, {1, 2}), TypeOnly(0)), 0,
         GTM_ARCHIVE_END_OF_FILE},
        {"curve with 2^32 - 1 points and order",
         Form(5, CurveFull(0x7FFFFFFFu, 0xFFFFFFFFu, 3, 1, 0, 0, 0, {0}, {1}), TypeOnly(0)), 0,
         GTM_ARCHIVE_END_OF_FILE},
        {"curve with one point more than its chunk holds though the stream goes on",
         withTrailer(Form(5, CurveFull(2, 3, 3, 0, 0, 0, 0, {0, 0, 1, 1}, {1, 2, 3, 4, 5, 6}), TypeOnly(0))), 0,
         GTM_ARCHIVE_END_OF_FILE},
        {"line body on a curve that is not a line",
         Form(5, CurveFull(2, 2, 3, 0, 0, 0, 0, {0, 0, 1, 1}, {1, 2, 3, 4, 5, 6}),
              ByteWriter().u16(1).f64s({0, 0, 0, 1, 0, 0, 0, 1})),
         0, GTM_ARCHIVE_GENERIC},
        {"circle body on a line", Form(5, kLineCurve, ByteWriter().u16(3).f64s({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 2, 3})),
         0, GTM_ARCHIVE_GENERIC},
        {"surface u order 0", surfaceCounts(0, 2, 2, 2), 1, GTM_ARCHIVE_GENERIC},
        {"surface whose net overflows 64 bits", surfaceCounts(2, 2, 0x80000000u, 0x80000000u), 1,
         GTM_ARCHIVE_END_OF_FILE},
        {"surface net of 2^16 x 2^16", surfaceCounts(2, 2, 0x10000u, 0x10000u), 1, GTM_ARCHIVE_END_OF_FILE},
        {"surface net beyond its chunk though the stream goes on", withTrailer(surfaceCounts(2, 2, 2, 3)), 1,
         GTM_ARCHIVE_END_OF_FILE},
        {"volume w order 0", volumeCounts({2, 2, 0, 2, 2, 2}), 2, GTM_ARCHIVE_GENERIC},
        {"volume grid overflows 64 bits", volumeCounts({2, 2, 2, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}), 2,
         GTM_ARCHIVE_END_OF_FILE},
        {"volume of 2^10 x 2^10 x 2^10 points", volumeCounts({2, 2, 2, 1024, 1024, 1024}), 2, GTM_ARCHIVE_END_OF_FILE},
        {"volume beyond its chunk though the stream goes on", withTrailer(volumeCounts({2, 2, 2, 2, 2, 2})), 2,
         GTM_ARCHIVE_END_OF_FILE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Caught by hand because the cause is compared as well; an exception of another kind
        // leaves the test and fails it.
        try {
            Loaded(row.stream, [&](GtmArchive& ar) {
                if (row.kind == 0) CurvePtr c(GtxDeserializeNwCurve(ar));
                if (row.kind == 1) SurfacePtr s(GtxDeserializeNfSurface(ar));
                if (row.kind == 2) VolumePtr v(GtxDeserializeNvVolume(ar));
                return 0;
            });
            ADD_FAILURE() << "accepted";
        } catch (const GtmArchiveException& e) {
            EXPECT_EQ(e.GetCause(), row.cause);
        }
    }
}

TEST(GtxNurbsArchive, FailingRoutinesRaiseRuntimeErrorsWithTheirNames)
{
    // Counts and chunk agree here: order 1 and one point take two knots and two coordinates. The
    // reader's own checks let it pass, and the allocation routine refuses it.
    const Bytes onePoint = Form(5, CurveFull(1, 1, 2, 0, 0, 0, 0, {0, 1}, {1, 2}), TypeOnly(0));
    ByteWriter order26Full;
    order26Full.u32(26).u32(2).u32(26).u32(2).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0);
    // The chunk is complete, with 26 + 26 u knots, 4 v knots and 4 * 52 net values. Were it short,
    // the archive exception for the size would come before the check of the order.
    for (int i = 0; i < 52 + 4 + 4 * 52; ++i) order26Full.f64(i);
    order26Full.u16(0).u16(0);
    const Bytes order26 = Form(5, order26Full, TypeOnly(0));
    // A body of the wrong kind on a surface is refused by the setter and becomes a runtime error,
    // whereas on a curve the reader itself raises the archive exception.
    const Bytes planeOnSphere
        = Form(5, SurfaceFull(0, true, 4), ByteWriter().u16(1).f64s({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3, 4}));
    // A direction of length zero cannot be brought to unit length, so creating the line fails
    // although the stream is well formed.
    const Bytes zeroDirection = Form(5, kLineCurve, ByteWriter().u16(1).f64s({0, 0, 0, 0, 0, 0, 1, 2}));
    struct Row {
        const char* name;
        std::function<void()> run;
        const char* message;
    };
    const Row rows[] = {
        {"curve of one point", [&] { ReadCurve(onePoint); }, "nwAlcNbs2"},
        {"surface of order 26", [&] { ReadSurface(order26); }, "nfStNURB"},
        {"plane body on a sphere", [&] { ReadSurface(planeOnSphere); }, "ac_SetNbfPlane"},
        {"line of zero direction", [&] { ReadCurve(zeroDirection); }, "ac_CreateLine"},
        {"null curve to the writer", [] { Stored([](GtmArchive& ar) { GtxSerializeNwCurve(ar, nullptr); }); },
         "pzNbs != NULL"},
        {"null surface to the writer", [] { Stored([](GtmArchive& ar) { GtxSerializeNfSurface(ar, nullptr); }); },
         "pzNbf != NULL"},
        {"null volume to the writer", [] { Stored([](GtmArchive& ar) { GtxSerializeNvVolume(ar, nullptr); }); },
         "pzNbv != NULL"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The message is the name of the routine that failed, or the text of the check for a null
        // record, so a renamed routine changes what is expected here.
        EXPECT_EQ(kerneltest::RuntimeErrorMessage(row.run), row.message);
    }
}

} // namespace
