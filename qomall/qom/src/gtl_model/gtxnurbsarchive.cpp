/*
 * Writes NURBS curves, surfaces and volumes to an archive and builds them again from it. Each form
 * starts with a 16-bit format number, followed by a sized chunk of counts, flags, knots and
 * control points; curves and surfaces add a second chunk for an optional analytic body. Writer and
 * reader must go through the same fields in the same order, and the format number decides which
 * later additions a reader expects. Counts are checked against the bytes left before memory is
 * taken for them, library codes become exceptions, and records under construction stay in owners
 * until the whole chunk has been read.
 */
#include "qomall/qom/src/gtl_model/gtxnurbsarchive.h"

#include "qomall/qom/src/gtl_model/gtmserialsizescope.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"
#include "qomall/qom/src/nurbs/acanalytic.h"

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>

namespace gtl {

namespace {

// Owners of records under construction: whatever leaves by exception is freed.
struct NbsFree {
    // The free routine wants the address of a pointer, so it gets that of the parameter, a local
    // copy; the owner's own pointer is not touched by it.
    void operator()(Nbs* p) const { nwFreNbs(&p); }
};
struct NbfFree {
    void operator()(Nbf* p) const { nfFreNbf(&p); }
};
struct BlockFree {
    void operator()(void* p) const { bfFreMem(&p); }
};
struct NfGeoFree {
    void operator()(void* p) const { nfFreGeo(&p); }
};
using NbsOwner = std::unique_ptr<Nbs, NbsFree>;
using NbfOwner = std::unique_ptr<Nbf, NbfFree>;
// Used for lines, circles, planes, spheres and volumes, which go back through bfFreMem. A helix
// goes back through nfFreGeo and needs HelixOwner, so the owner must be chosen by the kind of
// record.
template <class T> using BlockOwner = std::unique_ptr<T, BlockFree>;
using HelixOwner = std::unique_ptr<NfHelix, NfGeoFree>;

// A routine's non-zero code becomes a runtime error carrying the routine's name.
void st_Check(int32_t iCode, const char* acRoutine)
{
    // Only the routine's name travels with the error; the numeric code is dropped here.
    if (iCode != 0) throw GtuRuntimeError(acRoutine, __FILE__, __LINE__);
}

// The value tests of flags and types: values in [lo, hi] are kept, others become -1.
struct NbValueTest {
    // Both ends belong to the range. A range that starts at 0 still yields -1 for what it rejects,
    // so a curve type of 7 and one of -1 both end as -1.
    int32_t lo;
    int32_t hi;
};
constexpr NbValueTest st_kBinary = {-1, 1}; // rational, planar, rotation, normal direction
constexpr NbValueTest st_kOpenClosed = {-1, 2}; // writer, and reader from format 3 on
constexpr NbValueTest st_kPole = {-1, 3};
constexpr NbValueTest st_kCurveType = {0, 6};
constexpr NbValueTest st_kSurfaceType = {0, 9};
constexpr uint16_t st_nOpenClosedFormat = 3; // below it a reader takes 1 and 2 both as 1

int32_t st_Tested(int32_t iValue, NbValueTest test)
{
    return iValue >= test.lo && iValue <= test.hi ? iValue : -1;
}

// From format 3 on, 2 is a value of its own; before that it is folded into 1. A stored 2 therefore
// gives 1 in format 2 and 2 in format 3, while a stored 3 gives -1 in either.
int32_t st_TestedOpenClosed(int32_t iValue, uint16_t nFormat)
{
    if (nFormat >= st_nOpenClosedFormat) return st_Tested(iValue, st_kOpenClosed);
    if (iValue == 1 || iValue == 2) return 1;
    return iValue == 0 || iValue == -1 ? iValue : -1;
}

// A flag as u16: -1 is written as 65535 and read back sign-extended.
void st_PutFlag(GtmArchive& ar, int32_t iValue)
{
    ar << static_cast<uint16_t>(iValue);
}
int32_t st_GetFlag(GtmArchive& ar)
{
    uint16_t nValue = 0;
    ar >> nValue;
    // Stored values above 32767 come back negative, for example 40000 as -25536, and st_Tested
    // then turns them into -1.
    return static_cast<int16_t>(nValue);
}

uint16_t st_ReadFormat(GtmArchive& ar)
{
    uint16_t nFormat = 0;
    ar >> nFormat;
    return nFormat;
}

// Bytes that the chunk opened at nHead still holds (the rest of the stream when the chunk sets
// no limit: raw archives and zero lengths).
uint64_t st_BytesLeft(GtmArchive& ar, const GtmSerialSizeScope& chunk, uint64_t nHead)
{
    // nHead must be the reading position taken right after the chunk was opened and before its
    // first field; taken later, the bytes already read would be counted as still available. With a
    // chunk of 500 bytes and the 18-byte head of a curve read, 482 bytes are left, or fewer if the
    // stream itself ends earlier.
    const uint64_t nStream = ar.GetRemainingBytes();
    if (ar.IsRaw() || chunk.GetSerialSize() == 0) return nStream;
    const uint64_t nUsed = ar.GetReadingPositionInFile() - nHead;
    // The comparison comes before the subtraction because the values are unsigned: reading past
    // the chunk's size must give 0 and not a huge remainder.
    const uint64_t nLeft = nUsed < chunk.GetSerialSize() ? chunk.GetSerialSize() - nUsed : 0;
    return nLeft < nStream ? nLeft : nStream;
}

// Checked before use: every order read from a form is at least 1 and fits the records' counts.
int32_t st_CheckedOrder(uint32_t nOrder)
{
    // Zero and values above 2147483647 are refused before the cast, which could otherwise produce
    // a negative order. The narrower range that a builder accepts is left to the builder's own
    // result code.
    if (nOrder < 1 || nOrder > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        GtxThrowArchiveException(GTM_ARCHIVE_GENERIC, "");
    return static_cast<int32_t>(nOrder);
}

// A writer lays down only what its reader takes back: the orders that the surface and volume
// builders accept (2 to 25); any other order is refused with the builder's name before a byte
// is written.
void st_RequireStoredOrders(std::initializer_list<int32_t> orders, const char* acBuilder)
{
    for (const int32_t iOrder : orders)
        if (iOrder < 2 || iOrder > 25) throw GtuRuntimeError(acBuilder, __FILE__, __LINE__);
}

// Checked before use: the doubles announced by the counts must fit in what the chunk holds.
// nDoubles is false when the count product already overflowed.
void st_CheckFits(bool bSized, uint64_t nDoubles, uint64_t nLeft)
{
    // Dividing the bytes left, instead of multiplying the count by 8, cannot overflow. With 482
    // bytes left, up to 60 doubles pass and 61 raise the end-of-file error. Callers run this
    // before they size any vector, so a huge count in a damaged form fails here and not as a huge
    // allocation.
    if (!bSized || nDoubles > nLeft / sizeof(double)) GtxThrowArchiveException(GTM_ARCHIVE_END_OF_FILE, "");
}

// Allocates all n values at once, so a count that comes from the archive must have passed
// st_CheckFits first; the analytic readers pass small constants.
std::vector<double> st_ReadDoubles(GtmArchive& ar, size_t n)
{
    std::vector<double> values(n);
    for (double& d : values) ar >> d;
    return values;
}

void st_WriteDoubles(GtmArchive& ar, const double* p, size_t n)
{
    for (size_t i = 0; i < n; ++i) ar << p[i];
}

// A control point of a curve: x, y; z unless the form is 2D; w when rational.
void st_SerializeCoord(GtmArchive& ar, const double adPoint[4], bool bWithZ, bool bWithW)
{
    // The optional values keep the order z, then w. A 2D rational point is thus x, y, w, and the
    // curve reader has to make the same two decisions to stay in step.
    GTU_TRY_BEGIN("st_SerializeCoord")
        ar << adPoint[0] << adPoint[1];
        if (bWithZ) ar << adPoint[2];
        if (bWithW) ar << adPoint[3];
    GTU_TRY_END
}

// The body of an analytic record, fetched from its curve or surface with the access routine.
template <class TOwner, class TGeo>
void st_WriteBody(GtmArchive& ar, const TOwner* pOwner, int32_t (*pfnGet)(const TOwner*, TGeo**), const char* acGet,
                  void (*pfnWrite)(GtmArchive&, const TGeo*))
{
    // The record is only read here and not freed. Should the access routine report success with a
    // null record, the body writer's own requirement raises the error.
    TGeo* pGeo = nullptr;
    st_Check(pfnGet(pOwner, &pGeo), acGet);
    pfnWrite(ar, pGeo);
}

// ---- curves

void st_SerializeNwCurve(GtmArchive& ar, const Nbs* pzNbs)
{
    GTU_TRY_BEGIN("st_SerializeNwCurve")
        int32_t iOrder = 0, nPoints = 0, nKnots = 0, iDimension = 0, iRational = 0, iOpenClosed = 0, iType = 0,
                iPlanar = 0;
        // The counts and flags are all fetched before the chunk is opened, so a failing query here
        // leaves no half-written chunk. Knots and points are fetched while writing.
        st_Check(nwGetInt(pzNbs, &iOrder, &nPoints, &nKnots), "nwGetInt");
        st_Check(ac_GetNbcDimension(pzNbs, &iDimension), "ac_GetNbcDimension");
        st_Check(ac_GetNbcRational(pzNbs, &iRational), "ac_GetNbcRational");
        st_Check(ac_GetNbcOpnCls(pzNbs, &iOpenClosed), "ac_GetNbcOpnCls");
        st_Check(ac_GetNbcType(pzNbs, &iType), "ac_GetNbcType");
        st_Check(ac_GetNbcPlnflg(pzNbs, &iPlanar), "ac_GetNbcPlnflg");
        // Any dimension other than 2 is stored as 3, and the same code decides below whether z is
        // written.
        const uint16_t nDimensionCode = iDimension == 2 ? 2 : 3;
        // The tested value serves both as the stored flag and as the test for writing w. An
        // unexpected flag of 5 is stored as -1, which is still non-zero, so w is written and the
        // reader, seeing -1, expects it.
        const int32_t iRationalTested = st_Tested(iRational, st_kBinary);
        GtmSerialSizeScope chunk(ar);
        ar << static_cast<uint32_t>(iOrder) << static_cast<uint32_t>(nPoints) << nDimensionCode;
        st_PutFlag(ar, iRationalTested);
        st_PutFlag(ar, st_Tested(iOpenClosed, st_kOpenClosed));
        st_PutFlag(ar, st_Tested(iType, st_kCurveType));
        st_PutFlag(ar, st_Tested(iPlanar, st_kBinary));
        // The number of knots is not stored: the reader takes order plus points, for example 4 + 7
        // = 11. The curve's own knot count must agree with that sum, or everything after the knots
        // is read out of step.
        for (int32_t i = 0; i < nKnots; ++i) {
            double dKnot = 0;
            st_Check(ac_GetNbcKnot(pzNbs, i, &dKnot), "ac_GetNbcKnot");
            ar << dKnot;
        }
        for (int32_t i = 0; i < nPoints; ++i) {
            double adPoint[4];
            st_Check(ac_GetNbcCptHom(pzNbs, i, adPoint), "ac_GetNbcCptHom");
            st_SerializeCoord(ar, adPoint, nDimensionCode != 2, iRationalTested != 0);
        }
        chunk.End();
    GTU_TRY_END
}

void st_GtxSerializeNwLine(GtmArchive& ar, const NwLine* pzLine)
{
    // Writes neither a format number nor a chunk of its own; the type flag written just before by
    // st_SerializeAnalyticCurve tells the reader that these fields follow.
    GTU_TRY_BEGIN("st_GtxSerializeNwLine")
        GTU_REQUIRE(pzLine != nullptr, "pzLine != NULL");
        double adPoint[3], adDirection[3], dP1 = 0, dP2 = 0;
        st_Check(ac_GetLineParam(pzLine, adPoint, adDirection, &dP1, &dP2), "ac_GetLineParam");
        ar << adPoint << adDirection << dP1 << dP2;
    GTU_TRY_END
}

void st_GtxSerializeNwCircle(GtmArchive& ar, const NwCircle* pzCircle)
{
    GTU_TRY_BEGIN("st_GtxSerializeNwCircle")
        GTU_REQUIRE(pzCircle != nullptr, "pzCircle != NULL");
        double adCenter[3], adAxis1[3], adAxis2[3], adParam[3];
        st_Check(ac_GetCircleParam(pzCircle, adCenter, adAxis1, adAxis2, &adParam[0], &adParam[1], &adParam[2]),
                 "ac_GetCircleParam");
        ar << adCenter << adAxis1 << adAxis2;
        st_WriteDoubles(ar, adParam, 3);
    GTU_TRY_END
}

void st_SerializeAnalyticCurve(GtmArchive& ar, const Nbs* pzNbs)
{
    GTU_TRY_BEGIN("st_SerializeAnalyticCurve")
        int32_t iHas = 0, iType = 0;
        st_Check(ac_CheckNbcAnalytic(pzNbs, &iHas), "ac_CheckNbcAnalytic");
        st_Check(ac_GetNbcType(pzNbs, &iType), "ac_GetNbcType");
        // Without an analytic record the type is stored as 0, whatever type the curve itself
        // carries. The chunk is written even then, so the reader can open it unconditionally. Only
        // types 1 and 3 are followed by a body; type 2, for example, is stored as a bare flag.
        const int32_t iAnalyticType = iHas ? st_Tested(iType, st_kCurveType) : 0;
        GtmSerialSizeScope chunk(ar);
        st_PutFlag(ar, iAnalyticType);
        if (iAnalyticType == 1)
            st_WriteBody(ar, pzNbs, ac_GetNbcLine, "ac_GetNbcLine", st_GtxSerializeNwLine);
        else if (iAnalyticType == 3)
            st_WriteBody(ar, pzNbs, ac_GetNbcCircle, "ac_GetNbcCircle", st_GtxSerializeNwCircle);
        chunk.End();
    GTU_TRY_END
}

Nbs* st_DeserializeNwCurve(GtmArchive& ar, bool bSkip, uint16_t nFormat)
{
    GTU_TRY_BEGIN("st_DeserializeNwCurve")
        GtmSerialSizeScope chunk(ar);
        // Nothing of the body is read when skipping; moving past it is left to the chunk scope as
        // it closes.
        if (bSkip) return nullptr;
        const uint64_t nHead = ar.GetReadingPositionInFile();
        uint32_t nOrder = 0, nPoints = 0;
        uint16_t nDimensionCode = 0;
        ar >> nOrder >> nPoints >> nDimensionCode;
        const int32_t iRational = st_Tested(st_GetFlag(ar), st_kBinary);
        const int32_t iOpenClosed = st_GetFlag(ar);
        const int32_t iType = st_GetFlag(ar);
        const int32_t iPlanar = st_GetFlag(ar);
        const int32_t iDimension = nDimensionCode == 2 ? 2 : 3;
        // Doubles per point as stored, from 2 for a plain 2D point to 4 for a rational 3D one. It
        // must follow the same conditions as the reading loop below, since the size check relies
        // on it.
        const uint64_t nComponents = 2u + (iDimension == 3 ? 1u : 0u) + (iRational != 0 ? 1u : 0u);
        const int32_t iOrder = st_CheckedOrder(nOrder);
        // For order 4 and 7 rational 3D points this asks for 4 + 7 + 4 * 7 = 39 doubles, or 312
        // bytes. The sum is made in 64 bits and cannot wrap for 32-bit counts. The point count
        // must also fit a signed 32-bit value, because it is narrowed when the curve is allocated.
        st_CheckFits(nPoints <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max()),
                     uint64_t{nOrder} + nPoints + nComponents * nPoints, st_BytesLeft(ar, chunk, nHead));
        const std::vector<double> knots = st_ReadDoubles(ar, size_t{nOrder} + nPoints);
        // In memory each point takes four doubles, whatever the form stores. Values that are
        // absent keep z = 0 and w = 1, so a stored 2D point (5, 6) becomes 5, 6, 0, 1.
        std::vector<double> points(4 * size_t{nPoints});
        for (size_t i = 0; i < nPoints; ++i) {
            double* p = &points[4 * i];
            ar >> p[0] >> p[1];
            p[2] = 0.0;
            p[3] = 1.0;
            if (iDimension == 3) ar >> p[2];
            if (iRational != 0) ar >> p[3];
        }
        Nbs* pNew = nullptr;
        st_Check(nwAlcNbs2(iOrder, static_cast<int32_t>(nPoints), iDimension, iRational, &pNew), "nwAlcNbs2");
        // Owned from the moment the allocation succeeded: each call below can throw, and the curve
        // is then freed.
        NbsOwner curve(pNew);
        st_Check(nwSetDbl(curve.get(), points.data(), knots.data()), "nwSetDbl");
        // Format 0 is passed on purpose to fold 2 into 1. From format 3 on, the flag is set once
        // more after the other flags with the stored format, so a stored 2 is first set as 1 and
        // then as 2; in older forms it stays 1.
        st_Check(ac_SetNbcOpnCls(curve.get(), st_TestedOpenClosed(iOpenClosed, 0)), "ac_SetNbcOpnCls");
        st_Check(ac_SetNbcType(curve.get(), st_Tested(iType, st_kCurveType)), "ac_SetNbcType");
        st_Check(ac_SetNbcPlnflg(curve.get(), st_Tested(iPlanar, st_kBinary)), "ac_SetNbcPlnflg");
        if (nFormat >= st_nOpenClosedFormat)
            st_Check(ac_SetNbcOpnCls(curve.get(), st_TestedOpenClosed(iOpenClosed, nFormat)), "ac_SetNbcOpnCls");
        // The chunk is closed while the owner still holds the curve, so an error raised there does
        // not leak it.
        chunk.End();
        return curve.release();
    GTU_TRY_END
}

// Checked before use: an analytic body must describe the kind its curve or surface has, so
// that the record's layout is the one its owner expects.
void st_CheckAnalyticType(int32_t iAnalyticType, int32_t iOwnerType)
{
    if (iAnalyticType != iOwnerType) GtxThrowArchiveException(GTM_ARCHIVE_GENERIC, "");
}

void st_GtxDeserializeNwLine(GtmArchive& ar, Nbs* pzNbs)
{
    GTU_TRY_BEGIN("st_GtxDeserializeNwLine")
        double adPoint[3], adDirection[3], dP1 = 0, dP2 = 0;
        ar >> adPoint >> adDirection >> dP1 >> dP2;
        NwLine* pNew = nullptr;
        st_Check(ac_CreateLine(adPoint, adDirection, dP1, dP2, &pNew), "ac_CreateLine");
        BlockOwner<NwLine> line(pNew);
        // The record is given up only after the curve has accepted it. Releasing it earlier would
        // leak it when the call fails; not releasing it afterwards would free a record that the
        // curve now uses.
        st_Check(ac_SetNbcLine(pzNbs, line.get()), "ac_SetNbcLine");
        line.release();
    GTU_TRY_END
}

void st_GtxDeserializeNwCircle(GtmArchive& ar, Nbs* pzNbs)
{
    GTU_TRY_BEGIN("st_GtxDeserializeNwCircle")
        double adCenter[3], adAxis1[3], adAxis2[3];
        ar >> adCenter >> adAxis1 >> adAxis2;
        // The three numbers follow the center and the two axes and go to ac_CreateCircle in their
        // stored order, which is also the order in which the writer got them from
        // ac_GetCircleParam.
        const std::vector<double> param = st_ReadDoubles(ar, 3);
        NwCircle* pNew = nullptr;
        st_Check(ac_CreateCircle(adCenter, adAxis1, adAxis2, param[0], param[1], param[2], &pNew), "ac_CreateCircle");
        BlockOwner<NwCircle> circle(pNew);
        st_Check(ac_SetNbcCircle(pzNbs, circle.get()), "ac_SetNbcCircle");
        circle.release();
    GTU_TRY_END
}

void st_DeserializeAnalyticCurve(GtmArchive& ar, Nbs* pzNbs, bool bSkip, uint16_t nFormat)
{
    GTU_TRY_BEGIN("st_DeserializeAnalyticCurve")
        GTU_REQUIRE(pzNbs != nullptr || bSkip, "pzNbs != NULL || bSkip");
        GtmSerialSizeScope chunk(ar);
        if (bSkip) return;
        const int32_t iAnalyticType = st_GetFlag(ar);
        if (iAnalyticType == 1) {
            // The curve's type was set by st_DeserializeNwCurve from the first chunk, so that
            // chunk must have been read before this one. A curve of type 1 followed by a body
            // flagged 3 is refused before any of the body is read.
            st_CheckAnalyticType(iAnalyticType, pzNbs->type);
            st_GtxDeserializeNwLine(ar, pzNbs);
        } else if (iAnalyticType == 3 && nFormat >= 1) {
            st_CheckAnalyticType(iAnalyticType, pzNbs->type);
            st_GtxDeserializeNwCircle(ar, pzNbs);
        }
        chunk.End();
    GTU_TRY_END
}

// ---- surfaces

void st_SerializeNfSurface(GtmArchive& ar, const Nbf* pzNbf)
{
    GTU_TRY_BEGIN("st_SerializeNfSurface")
        int32_t aiCount[6] = {};
        st_Check(nfGetInt(pzNbf, &aiCount[0], &aiCount[1], &aiCount[2], &aiCount[3], &aiCount[4], &aiCount[5]),
                 "nfGetInt");
        // Pairs for u and v: rational at 0 and 1, open/closed at 2 and 3, pole at 4 and 5, then
        // the type at 6. The table of tests below is indexed the same way, so a flag added or
        // moved here must be moved there and in the reader too.
        int32_t aiFlag[7] = {};
        for (int32_t uv = 0; uv < 2; ++uv) {
            st_Check(ac_GetNbfRational(pzNbf, uv, &aiFlag[uv]), "ac_GetNbfRational");
            st_Check(ac_GetNbfOpnCls(pzNbf, uv, &aiFlag[2 + uv]), "ac_GetNbfOpnCls");
            st_Check(ac_GetNbfPoleFlag(pzNbf, uv, &aiFlag[4 + uv]), "ac_GetNbfPoleFlag");
        }
        st_Check(ac_GetNbfType(pzNbf, &aiFlag[6]), "ac_GetNbfType");
        int32_t iRotation = 0, iNormal = 0;
        st_Check(ac_GetNbfRotationParam(pzNbf, &iRotation), "ac_GetNbfRotationParam");
        st_Check(ac_GetNbfNormalDirection(pzNbf, &iNormal), "ac_GetNbfNormalDirection");
        const NbValueTest aTest[7]
            = {st_kBinary, st_kBinary, st_kOpenClosed, st_kOpenClosed, st_kPole, st_kPole, st_kSurfaceType};

        GtmSerialSizeScope chunk(ar);
        for (int i = 0; i < 4; ++i) ar << static_cast<uint32_t>(aiCount[i]);
        for (int i = 0; i < 7; ++i) st_PutFlag(ar, st_Tested(aiFlag[i], aTest[i]));
        // The whole u knot vector comes first, then the whole v knot vector.
        for (int32_t uv = 0; uv < 2; ++uv) {
            for (int32_t i = 0; i < aiCount[4 + uv]; ++i) {
                double dKnot = 0;
                st_Check(ac_GetNbfKnot(pzNbf, uv, i, &dKnot), "ac_GetNbfKnot");
                ar << dKnot;
            }
        }
        // v runs fastest, so point (u, v) is number u * vcount + v of the form: in a net of 3 by
        // 4, point (2, 1) is number 9. The reader hands the flat array to the builder in this
        // order. Unlike curves, surfaces store all four values of each point whatever the rational
        // flags say.
        for (int32_t u = 0; u < aiCount[2]; ++u) {
            for (int32_t v = 0; v < aiCount[3]; ++v) {
                double adPoint[4];
                st_Check(ac_GetNbfCntrolPoint(pzNbf, u, v, adPoint), "ac_GetNbfCntrolPoint");
                st_WriteDoubles(ar, adPoint, 4);
            }
        }
        // These two flags stand after the points, where readers look for them only from format 2
        // on; placed with the other flags they would shift the layout of the older formats.
        st_PutFlag(ar, st_Tested(iRotation, st_kBinary));
        st_PutFlag(ar, st_Tested(iNormal, st_kBinary));
        chunk.End();
    GTU_TRY_END
}

void st_GtxSerializeNfPlane(GtmArchive& ar, const NfPlane* pzPlane)
{
    GTU_TRY_BEGIN("st_GtxSerializeNfPlane")
        GTU_REQUIRE(pzPlane != nullptr, "pzPlane != NULL");
        double aadAxis[4][3], adParam[4];
        st_Check(ac_GetPlaneAll(pzPlane, aadAxis[0], aadAxis[1], aadAxis[2], aadAxis[3], &adParam[0], &adParam[1],
                                &adParam[2], &adParam[3]),
                 "ac_GetPlaneAll");
        for (const auto& adAxis : aadAxis) ar << adAxis;
        st_WriteDoubles(ar, adParam, 4);
    GTU_TRY_END
}

void st_GtxSerializeNfSphere(GtmArchive& ar, const NfSphere* pzSphere)
{
    GTU_TRY_BEGIN("st_GtxSerializeNfSphere")
        GTU_REQUIRE(pzSphere != nullptr, "pzSphere != NULL");
        double aadAxis[4][3], adParam[5]; // s1, s2, s3, s5, s4: the order of the form
        st_Check(ac_GetSphereAll(pzSphere, aadAxis[0], aadAxis[1], aadAxis[2], aadAxis[3], &adParam[0], &adParam[1],
                                 &adParam[2], &adParam[3], &adParam[4]),
                 "ac_GetSphereAll");
        for (const auto& adAxis : aadAxis) ar << adAxis;
        st_WriteDoubles(ar, adParam, 5);
    GTU_TRY_END
}

void st_GtxSerializeNfHelix(GtmArchive& ar, const NfHelix* pzHelix)
{
    GTU_TRY_BEGIN("st_GtxSerializeNfHelix")
        GTU_REQUIRE(pzHelix != nullptr, "pzHelix != NULL");
        double aadAxis[4][3], adParam[5]; // q1 .. q5
        Nbs* pCopy = nullptr;
        st_Check(ac_GetHelixAll(pzHelix, aadAxis[0], aadAxis[1], aadAxis[2], aadAxis[3], &pCopy, &adParam[0],
                                &adParam[1], &adParam[2], &adParam[3], &adParam[4]),
                 "ac_GetHelixAll");
        // The curve obtained with the helix is freed by this function, also when writing fails.
        NbsOwner curve(pCopy);
        for (const auto& adAxis : aadAxis) ar << adAxis;
        // The nested curve is a complete form with its own format number and both chunks, lying
        // inside the surface's analytic chunk between the axes and the five numbers.
        GtxSerializeNwCurve(ar, curve.get());
        st_WriteDoubles(ar, adParam, 5);
    GTU_TRY_END
}

void st_SerializeAnalyticSurface(GtmArchive& ar, const Nbf* pzNbf)
{
    GTU_TRY_BEGIN("st_SerializeAnalyticSurface")
        int32_t iHas = 0, iType = 0;
        st_Check(ac_CheckNbfAnalytic(pzNbf, &iHas), "ac_CheckNbfAnalytic");
        st_Check(ac_GetNbfType(pzNbf, &iType), "ac_GetNbfType");
        // As for curves, 0 means that no analytic record exists. Bodies follow only for types 1, 4
        // and 9; the reader must know the same three values.
        const int32_t iAnalyticType = iHas ? st_Tested(iType, st_kSurfaceType) : 0;
        GtmSerialSizeScope chunk(ar);
        st_PutFlag(ar, iAnalyticType);
        if (iAnalyticType == 1)
            st_WriteBody(ar, pzNbf, ac_GetNbfPlane, "ac_GetNbfPlane", st_GtxSerializeNfPlane);
        else if (iAnalyticType == 4)
            st_WriteBody(ar, pzNbf, ac_GetNbfSphere, "ac_GetNbfSphere", st_GtxSerializeNfSphere);
        else if (iAnalyticType == 9)
            st_WriteBody(ar, pzNbf, ac_GetNbfHelix, "ac_GetNbfHelix", st_GtxSerializeNfHelix);
        chunk.End();
    GTU_TRY_END
}

Nbf* st_DeserializeNfSurface(GtmArchive& ar, bool bSkip, uint16_t nFormat)
{
    GTU_TRY_BEGIN("st_DeserializeNfSurface")
        GtmSerialSizeScope chunk(ar);
        if (bSkip) return nullptr;
        const uint64_t nHead = ar.GetReadingPositionInFile();
        uint32_t anCount[4] = {}; // uord, vord, ucpnt, vcpnt
        for (uint32_t& n : anCount) ar >> n;
        int32_t aiFlag[7] = {}; // u, v rational; u, v open/closed; u, v pole; type
        for (int32_t& i : aiFlag) i = st_GetFlag(ar);
        const int32_t iUOrder = st_CheckedOrder(anCount[0]);
        const int32_t iVOrder = st_CheckedOrder(anCount[1]);
        uint64_t nNet = 0;
        // The 2^60 limit keeps 4 * nNet at 2^62 or less, so the sum passed to st_CheckFits cannot
        // wrap. If a test fails, that sum may be meaningless, but st_CheckFits looks at bSized
        // first. Each count must also fit a signed 32-bit value for the casts in the builder call.
        const bool bSized = !__builtin_mul_overflow(uint64_t{anCount[2]}, uint64_t{anCount[3]}, &nNet)
            && nNet <= (uint64_t{1} << 60) && anCount[2] <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max())
            && anCount[3] <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
        // Orders 4 and 3 with a net of 5 by 6 ask for 4 + 3 + 5 + 6 + 4 * 30 = 138 doubles: 9 u
        // knots, 9 v knots and 120 point values.
        st_CheckFits(bSized, uint64_t{anCount[0]} + anCount[1] + anCount[2] + anCount[3] + 4 * nNet,
                     st_BytesLeft(ar, chunk, nHead));
        const std::vector<double> uknots = st_ReadDoubles(ar, size_t{anCount[0]} + anCount[2]);
        const std::vector<double> vknots = st_ReadDoubles(ar, size_t{anCount[1]} + anCount[3]);
        const std::vector<double> points = st_ReadDoubles(ar, 4 * static_cast<size_t>(nNet));
        Nbf* pNew = nullptr;
        st_Check(nfStNURB(iUOrder, iVOrder, static_cast<int32_t>(anCount[2]), static_cast<int32_t>(anCount[3]),
                          points.data(), uknots.data(), vknots.data(), &pNew),
                 "nfStNURB");
        NbfOwner surface(pNew);
        // The builder receives no flags, so type, rational, open/closed and pole flags are set
        // afterwards, each limited to its range on the way in. The open/closed flag uses the
        // form's real format in a single step.
        st_Check(ac_SetNbfType(surface.get(), st_Tested(aiFlag[6], st_kSurfaceType)), "ac_SetNbfType");
        for (int32_t uv = 0; uv < 2; ++uv)
            st_Check(ac_SetNbfRationalFlag(surface.get(), uv, st_Tested(aiFlag[uv], st_kBinary)),
                     "ac_SetNbfRationalFlag");
        for (int32_t uv = 0; uv < 2; ++uv)
            st_Check(ac_SetNbfCloseFlag(surface.get(), uv, st_TestedOpenClosed(aiFlag[2 + uv], nFormat)),
                     "ac_SetNbfCloseFlag");
        for (int32_t uv = 0; uv < 2; ++uv)
            st_Check(ac_SetNbfPoleFlag(surface.get(), uv, st_Tested(aiFlag[4 + uv], st_kPole)), "ac_SetNbfPoleFlag");
        // Forms below format 2 end after the points. Reading these flags there would run past the
        // data, so the surface keeps what the builder gave it.
        if (nFormat >= 2) {
            const int32_t iRotation = st_GetFlag(ar);
            const int32_t iNormal = st_GetFlag(ar);
            st_Check(ac_SetNbfRotationParam(surface.get(), st_Tested(iRotation, st_kBinary)), "ac_SetNbfRotationParam");
            st_Check(ac_SetNbfNormalDirection(surface.get(), st_Tested(iNormal, st_kBinary)),
                     "ac_SetNbfNormalDirection");
        }
        chunk.End();
        return surface.release();
    GTU_TRY_END
}

void st_ReadAxes(GtmArchive& ar, double (&aadAxis)[4][3])
{
    for (auto& adAxis : aadAxis) ar >> adAxis;
}

void st_GtxDeserializeNfPlane(GtmArchive& ar, Nbf* pzNbf)
{
    GTU_TRY_BEGIN("st_GtxDeserializeNfPlane")
        double aadAxis[4][3];
        st_ReadAxes(ar, aadAxis);
        const std::vector<double> p = st_ReadDoubles(ar, 4);
        NfPlane* pNew = nullptr;
        st_Check(ac_CreatePlane(aadAxis[0], aadAxis[1], aadAxis[2], aadAxis[3], p[0], p[1], p[2], p[3], &pNew),
                 "ac_CreatePlane");
        BlockOwner<NfPlane> plane(pNew);
        st_Check(ac_SetNbfPlane(pzNbf, plane.get()), "ac_SetNbfPlane");
        plane.release();
    GTU_TRY_END
}

void st_GtxDeserializeNfSphere(GtmArchive& ar, Nbf* pzNbf)
{
    GTU_TRY_BEGIN("st_GtxDeserializeNfSphere")
        double aadAxis[4][3];
        st_ReadAxes(ar, aadAxis);
        const std::vector<double> s = st_ReadDoubles(ar, 5); // s1, s2, s3, s5, s4
        NfSphere* pNew = nullptr;
        // The form holds s5 before s4, while ac_CreateSphere is given s4 first, hence index 4
        // before index 3. Stored numbers 1, 2, 3, 5, 4 are passed as 1, 2, 3, 4, 5.
        st_Check(ac_CreateSphere(aadAxis[0], aadAxis[1], aadAxis[2], aadAxis[3], s[0], s[1], s[2], s[4], s[3], &pNew),
                 "ac_CreateSphere");
        BlockOwner<NfSphere> sphere(pNew);
        st_Check(ac_SetNbfSphere(pzNbf, sphere.get()), "ac_SetNbfSphere");
        sphere.release();
    GTU_TRY_END
}

void st_GtxDeserializeNfHelix(GtmArchive& ar, Nbf* pzNbf)
{
    GTU_TRY_BEGIN("st_GtxDeserializeNfHelix")
        double aadAxis[4][3];
        st_ReadAxes(ar, aadAxis);
        // Reads the nested form in full, including its own format number, which is independent of
        // the surface's. The curve is lent to ac_CreateHelix and still freed here at the end of
        // the function, so it is never released to the helix.
        const NbsOwner curve(GtxDeserializeNwCurve(ar));
        const std::vector<double> q = st_ReadDoubles(ar, 5);
        NfHelix* pNew = nullptr;
        // The argument order differs from the form: the curve goes between the fourth and the
        // fifth number, although it was stored before all five.
        st_Check(ac_CreateHelix(aadAxis[0], aadAxis[1], aadAxis[2], aadAxis[3], q[0], q[1], q[2], q[3], curve.get(),
                                q[4], &pNew),
                 "ac_CreateHelix");
        HelixOwner helix(pNew);
        st_Check(ac_SetNbfHelix(pzNbf, helix.get()), "ac_SetNbfHelix");
        helix.release();
    GTU_TRY_END
}

void st_DeserializeAnalyticSurface(GtmArchive& ar, Nbf* pzNbf, bool bSkip, uint16_t nFormat)
{
    GTU_TRY_BEGIN("st_DeserializeAnalyticSurface")
        GTU_REQUIRE(pzNbf != nullptr || bSkip, "pzNbf != NULL || bSkip");
        GtmSerialSizeScope chunk(ar);
        if (bSkip) return;
        const int32_t iAnalyticType = st_GetFlag(ar);
        // Each kind has its own starting format: planes in every format, spheres from 1, helices
        // from 4. A flag found in an older form, or one that is not listed, adds no record to the
        // surface.
        if (iAnalyticType == 1)
            st_GtxDeserializeNfPlane(ar, pzNbf);
        else if (iAnalyticType == 4 && nFormat >= 1)
            st_GtxDeserializeNfSphere(ar, pzNbf);
        else if (iAnalyticType == 9 && nFormat >= 4)
            st_GtxDeserializeNfHelix(ar, pzNbf);
        chunk.End();
    GTU_TRY_END
}

} // namespace

// ---- public operations

void GtxSerializeNwCurve(GtmArchive& ar, const Nbs* pzNbs)
{
    GTU_TRY_BEGIN("GtxSerializeNwCurve")
        GTU_REQUIRE(pzNbs != nullptr, "pzNbs != NULL");
        // The format number lies outside both chunks, because the reader needs it to interpret
        // either of them.
        ar << GTX_NURBS_FORMAT;
        st_SerializeNwCurve(ar, pzNbs);
        st_SerializeAnalyticCurve(ar, pzNbs);
    GTU_TRY_END
}

void GtxSerializeNfSurface(GtmArchive& ar, const Nbf* pzNbf)
{
    GTU_TRY_BEGIN("GtxSerializeNfSurface")
        GTU_REQUIRE(pzNbf != nullptr, "pzNbf != NULL");
        int32_t iUOrder = 0, iVOrder = 0;
        // Only the two orders are wanted here, so the other outputs are passed as null;
        // st_SerializeNfSurface asks for the full set later.
        st_Check(nfGetInt(pzNbf, &iUOrder, &iVOrder, nullptr, nullptr, nullptr, nullptr), "nfGetInt");
        st_RequireStoredOrders({iUOrder, iVOrder}, "nfStNURB");
        ar << GTX_NURBS_FORMAT;
        st_SerializeNfSurface(ar, pzNbf);
        st_SerializeAnalyticSurface(ar, pzNbf);
    GTU_TRY_END
}

void GtxSerializeNvVolume(GtmArchive& ar, const Nbv* pzNbv)
{
    GTU_TRY_BEGIN("GtxSerializeNvVolume")
        GTU_REQUIRE(pzNbv != nullptr, "pzNbv != NULL");
        // Orders for u, v and w come first, then the three point counts. All six are stored, and
        // the knot counts follow from them as order plus points in each direction.
        int32_t aiCount[6] = {};
        st_Check(nvGetInt(pzNbv, &aiCount[0], &aiCount[1], &aiCount[2], &aiCount[3], &aiCount[4], &aiCount[5]),
                 "nvGetInt");
        st_RequireStoredOrders({aiCount[0], aiCount[1], aiCount[2]}, "nvStNURB");
        const size_t anKnots[3] = {size_t(aiCount[0]) + size_t(aiCount[3]), size_t(aiCount[1]) + size_t(aiCount[4]),
                                   size_t(aiCount[2]) + size_t(aiCount[5])};
        std::vector<double> knots[3]
            = {std::vector<double>(anKnots[0]), std::vector<double>(anKnots[1]), std::vector<double>(anKnots[2])};
        // Everything is copied into buffers before the first byte is written, so a failing
        // nvGetDbl leaves the archive as it was. A grid of 3 by 4 by 5 points takes 4 * 60 = 240
        // doubles.
        std::vector<double> points(4 * size_t(aiCount[3]) * size_t(aiCount[4]) * size_t(aiCount[5]));
        st_Check(nvGetDbl(pzNbv, points.data(), knots[0].data(), knots[1].data(), knots[2].data()), "nvGetDbl");
        ar << GTX_NURBS_FORMAT;
        GtmSerialSizeScope chunk(ar);
        for (int32_t n : aiCount) ar << static_cast<uint32_t>(n);
        for (const std::vector<double>& k : knots) st_WriteDoubles(ar, k.data(), k.size());
        st_WriteDoubles(ar, points.data(), points.size());
        chunk.End();
    GTU_TRY_END
}

Nbs* GtxDeserializeNwCurve(GtmArchive& ar, bool bSkip)
{
    GTU_TRY_BEGIN("GtxDeserializeNwCurve")
        const uint16_t nFormat = st_ReadFormat(ar);
        // When skipping, the owner stays empty and both readers still run, since each has one
        // chunk to pass. Otherwise the owner frees the curve if the analytic part fails.
        NbsOwner curve(st_DeserializeNwCurve(ar, bSkip, nFormat));
        st_DeserializeAnalyticCurve(ar, curve.get(), bSkip, nFormat);
        return curve.release();
    GTU_TRY_END
}

Nbf* GtxDeserializeNfSurface(GtmArchive& ar, bool bSkip)
{
    GTU_TRY_BEGIN("GtxDeserializeNfSurface")
        const uint16_t nFormat = st_ReadFormat(ar);
        // The surface must exist before its analytic part is read, because the body is attached to
        // it.
        NbfOwner surface(st_DeserializeNfSurface(ar, bSkip, nFormat));
        st_DeserializeAnalyticSurface(ar, surface.get(), bSkip, nFormat);
        return surface.release();
    GTU_TRY_END
}

Nbv* GtxDeserializeNvVolume(GtmArchive& ar, bool bSkip)
{
    GTU_TRY_BEGIN("GtxDeserializeNvVolume")
        st_ReadFormat(ar); // no field depends on it
        GtmSerialSizeScope chunk(ar);
        if (bSkip) return nullptr;
        const uint64_t nHead = ar.GetReadingPositionInFile();
        uint32_t anCount[6] = {}; // uord, vord, word, ucpnt, vcpnt, wcpnt
        for (uint32_t& n : anCount) ar >> n;
        int32_t aiOrder[3];
        for (int i = 0; i < 3; ++i) aiOrder[i] = st_CheckedOrder(anCount[i]);
        uint64_t nUv = 0, nGrid = 0;
        // The product of two 32-bit counts fits in 64 bits, but three may not: 2^31 in each
        // direction would need 2^93. The overflow tests catch that, and the 2^60 limit leaves room
        // for the factor 4 and the knots in the size check.
        bool bSized = !__builtin_mul_overflow(uint64_t{anCount[3]}, uint64_t{anCount[4]}, &nUv)
            && !__builtin_mul_overflow(nUv, uint64_t{anCount[5]}, &nGrid) && nGrid <= (uint64_t{1} << 60);
        uint64_t nKnots = 0;
        // Orders 2, 3, 4 with 3, 4 and 5 points give 5 + 7 + 9 = 21 knots; with 240 point values
        // the form must still hold 261 doubles.
        for (int i = 0; i < 3; ++i) {
            nKnots += uint64_t{anCount[i]} + anCount[3 + i];
            bSized = bSized && anCount[3 + i] <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
        }
        st_CheckFits(bSized, nKnots + 4 * nGrid, st_BytesLeft(ar, chunk, nHead));
        std::vector<double> knots[3];
        for (int i = 0; i < 3; ++i) knots[i] = st_ReadDoubles(ar, size_t{anCount[i]} + anCount[3 + i]);
        const std::vector<double> points = st_ReadDoubles(ar, 4 * static_cast<size_t>(nGrid));
        Nbv* pNew = nullptr;
        st_Check(nvStNURB(aiOrder[0], aiOrder[1], aiOrder[2], static_cast<int32_t>(anCount[3]),
                          static_cast<int32_t>(anCount[4]), static_cast<int32_t>(anCount[5]), points.data(),
                          knots[0].data(), knots[1].data(), knots[2].data(), &pNew),
                 "nvStNURB");
        BlockOwner<Nbv> volume(pNew);
        // Volumes have no flags and no analytic chunk, so the form ends here. The owner keeps the
        // volume until the chunk has closed without error.
        chunk.End();
        return volume.release();
    GTU_TRY_END
}

// The form that always builds the curve; the helix reader uses it for its nested curve.
Nbs* GtxDeserializeNwCurve(GtmArchive& ar)
{
    return GtxDeserializeNwCurve(ar, false);
}
Nbf* GtxDeserializeNfSurface(GtmArchive& ar)
{
    return GtxDeserializeNfSurface(ar, false);
}
Nbv* GtxDeserializeNvVolume(GtmArchive& ar)
{
    return GtxDeserializeNvVolume(ar, false);
}

} // namespace gtl
