/*
 * Stores one property value as a type word plus a 64-bit payload, and copies, frees, archives and
 * transforms it. The low byte of the type word picks a row of one table, and that row says whether
 * the payload is the value itself, a block or text of its own, or a holder that several values
 * share by count. Setters, assignment and loading release the old payload through CleanUp before
 * they store a new type and payload. Transforms build new geometry and put it in through the
 * public setters, so other values sharing the old object keep it unchanged.
 */
#include "qomall/qom/src/gtl_model/gtmpropertyvalue.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmdefaultpolygonset.h"
#include "qomall/qom/src/gtl_model/gtmhatchingpattern.h"
#include "qomall/qom/src/gtl_model/gtmhatchingpatterncontainer.h"
#include "qomall/qom/src/gtl_model/gtmmodelsession.h"
#include "qomall/qom/src/gtl_model/gtmserialsizescope.h"
#include "qomall/qom/src/gtl_model/gtxnurbsarchive.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"
#include "qomall/qom/src/nurbs/acanalytic.h"
#include "qomall/qom/src/nurbs/bfmatrix.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace gtl {

namespace {

// How a major keeps its payload.
enum class st_Kind : uint8_t {
    None, // 0, 5, 10: no payload
    Bits, // 2, 3, 7, 9, 16: the value in the payload itself
    Text, // 1: an owned GtuString
    Block, // 4, 6, 15: an owned block of doubles
    Shared, // 8, 12, 13, 14, 17: a shared holder
    Hatching // 11: an owned hatching reference
};

// The operations on the object a shared holder points to.
struct st_SharedOps {
    // Returns a new object that the caller owns; raises when the copy cannot be made.
    void* (*pfnCopy)(const void* p);
    // Must match the way pfnCopy and pfnRead allocate, because CleanUp frees objects of either
    // origin through it.
    void (*pfnFree)(void* p);
    void (*pfnWrite)(GtmArchive& ar, const void* p);
    void* (*pfnRead)(GtmArchive& ar); // a new object owned by the caller
};

// One row per major. CleanUp, assignment and the archive operators take the ownership rules from
// here, so a new major needs a row that fits the way its setter allocates.
struct st_MajorInfo {
    st_Kind eKind;
    uint32_t nDoubles; // Block: the doubles of the block
    // Shared: the operations on the held object; null for every other kind.
    const st_SharedOps* pShared;
};

// A shared holder: the held object and how many values share it (16-bit).
struct st_Holder {
    // Owned by the holder and freed when the count reaches 0. The real type is known only from the
    // major of the value that points here.
    void* pObject;
    // Runs from 1 to GTM_PROPERTY_MAX_SHARERS; assignment makes a new holder instead of counting
    // past that.
    uint16_t nShare;
};

// Names a pattern by number and session instead of pointing at it, so the pattern is looked up
// afresh each time it is asked for.
struct st_HatchingRef {
    uint32_t nPattern;
    // Not owned. Null when a reference read from an archive named no pattern.
    GtmModelSession* pzSession;
};

// ---- The held objects of each shared major ----

// Major 8: the doubles of an array.
using st_DoubleArray = std::vector<double>;

// The void pointer must really be an st_DoubleArray; a plain double pointer has to be wrapped in
// one first, as SetFloatingPointArrayImpl does.
void* st_CopyArray(const void* p)
{
    return new st_DoubleArray(*static_cast<const st_DoubleArray*>(p));
}
void st_FreeArray(void* p)
{
    delete static_cast<st_DoubleArray*>(p);
}
void st_WriteArray(GtmArchive& ar, const void* p)
{
    const auto& zArray = *static_cast<const st_DoubleArray*>(p);
    ar << static_cast<uint32_t>(zArray.size()); // compact u32 count
    for (double d : zArray) ar << d; // count doubles
}
void* st_ReadArray(GtmArchive& ar)
{
    // The 8 is the size of one double, so the count is held against count * 8 bytes of remaining
    // input before the vector is allocated.
    const uint32_t nCount = ar.ReadCheckedCount(8); // safety: count checked against the bytes left
    // The unique_ptr frees the array if one of the reads below raises.
    auto pArray = std::make_unique<st_DoubleArray>(nCount);
    for (double& d : *pArray) ar >> d;
    return pArray.release();
}

// A NURBS routine's error code as the kernel's exception.
void st_Check(int32_t nResult, const char* acRoutine)
{
    // Zero is success; any other code raises with the routine's name as the message, the code
    // itself is not passed on.
    if (nResult != 0) throw GtuRuntimeError(acRoutine, __FILE__, __LINE__);
}

void* st_CopyCurve(const void* p)
{
    Nbs* pCopy = nullptr;
    st_Check(nwCpyNbs(static_cast<const Nbs*>(p), &pCopy), "nwCpyNbs");
    return pCopy;
}
void st_FreeCurve(void* p)
{
    // The free routine takes the address of a pointer, so it gets a local one; the holder's own
    // pointer is not touched, and CleanUp deletes the holder right after.
    Nbs* pNbs = static_cast<Nbs*>(p);
    nwFreNbs(&pNbs);
}
void st_WriteCurve(GtmArchive& ar, const void* p)
{
    GtxSerializeNwCurve(ar, static_cast<const Nbs*>(p));
}
void* st_ReadCurve(GtmArchive& ar)
{
    return GtxDeserializeNwCurve(ar);
}

void* st_CopySurface(const void* p)
{
    Nbf* pCopy = nullptr;
    st_Check(nfCpyNbf(static_cast<const Nbf*>(p), &pCopy), "nfCpyNbf");
    return pCopy;
}
void st_FreeSurface(void* p)
{
    Nbf* pNbf = static_cast<Nbf*>(p);
    nfFreNbf(&pNbf);
}
void st_WriteSurface(GtmArchive& ar, const void* p)
{
    GtxSerializeNfSurface(ar, static_cast<const Nbf*>(p));
}
void* st_ReadSurface(GtmArchive& ar)
{
    return GtxDeserializeNfSurface(ar);
}

void* st_CopyVolume(const void* p)
{
    Nbv* pCopy = nullptr;
    st_Check(nvCpyNbv(static_cast<const Nbv*>(p), &pCopy), "nvCpyNbv");
    return pCopy;
}
void st_FreeVolume(void* p)
{
    // A volume is released as a plain memory block, unlike curves and surfaces, which have free
    // routines of their own.
    bfFreMem(&p);
}
void st_WriteVolume(GtmArchive& ar, const void* p)
{
    GtxSerializeNvVolume(ar, static_cast<const Nbv*>(p));
}
void* st_ReadVolume(GtmArchive& ar)
{
    return GtxDeserializeNvVolume(ar);
}

void* st_CopyPolygonSet(const void* p)
{
    return static_cast<const GtmDefaultPolygonSet*>(p)->CreateClone();
}
void st_FreePolygonSet(void* p)
{
    // The void pointer first goes back to the exact type it was stored as. A direct cast to the
    // base would be wrong if the base part lay at another address.
    delete static_cast<GtmPolygonSet*>(static_cast<GtmDefaultPolygonSet*>(p));
}
void st_WritePolygonSet(GtmArchive& ar, const void* p)
{
    // The cast to the base class selects the stream operator of GtmPolygonSet.
    ar << static_cast<const GtmPolygonSet&>(*static_cast<const GtmDefaultPolygonSet*>(p));
}
void* st_ReadPolygonSet(GtmArchive& ar)
{
    auto pSet = std::make_unique<GtmDefaultPolygonSet>(2, 2); // normal-vector mode 2, uv-parameter mode 2
    ar >> *pSet;
    return pSet.release();
}

// The initialisers follow the field order copy, free, write, read. The pointer types differ, but
// the order also decides which operation a major uses, so keep all five rows alike.
const st_SharedOps st_ArrayOps{st_CopyArray, st_FreeArray, st_WriteArray, st_ReadArray};
const st_SharedOps st_CurveOps{st_CopyCurve, st_FreeCurve, st_WriteCurve, st_ReadCurve};
const st_SharedOps st_SurfaceOps{st_CopySurface, st_FreeSurface, st_WriteSurface, st_ReadSurface};
const st_SharedOps st_PolygonSetOps{st_CopyPolygonSet, st_FreePolygonSet, st_WritePolygonSet, st_ReadPolygonSet};
const st_SharedOps st_VolumeOps{st_CopyVolume, st_FreeVolume, st_WriteVolume, st_ReadVolume};

// The major types 0 to 17.
const std::array<st_MajorInfo, GTM_PROPTYPE_LAST + 1> st_MajorTable{{
    {st_Kind::None, 0, nullptr}, // 0 empty
    {st_Kind::Text, 0, nullptr}, // 1 text
    {st_Kind::Bits, 0, nullptr}, // 2 integer
    {st_Kind::Bits, 0, nullptr}, // 3 floating point
    {st_Kind::Block, 3, nullptr}, // 4 floating point 3
    {st_Kind::None, 0, nullptr}, // 5 invalid
    {st_Kind::Block, 16, nullptr}, // 6 transformation
    {st_Kind::Bits, 0, nullptr}, // 7 boolean
    {st_Kind::Shared, 0, &st_ArrayOps}, // 8 floating array
    {st_Kind::Bits, 0, nullptr}, // 9 pointer
    {st_Kind::None, 0, nullptr}, // 10 cancelled
    {st_Kind::Hatching, 0, nullptr}, // 11 hatching pattern
    {st_Kind::Shared, 0, &st_CurveOps}, // 12 curve
    {st_Kind::Shared, 0, &st_SurfaceOps}, // 13 surface
    {st_Kind::Shared, 0, &st_PolygonSetOps}, // 14 default polygon set
    {st_Kind::Block, 2, nullptr}, // 15 floating point 2
    {st_Kind::Bits, 0, nullptr}, // 16 integer 64
    {st_Kind::Shared, 0, &st_VolumeOps}, // 17 volume
}};

// Used for majors beyond the table, which own nothing as far as this code knows.
const st_MajorInfo st_NoPayload{st_Kind::None, 0, nullptr};

const st_MajorInfo& st_Info(uint32_t nMajor)
{
    // The major can come straight from an archive and be as high as 255. The range test keeps such
    // a value, say 200, from indexing past the 18 rows.
    return nMajor <= GTM_PROPTYPE_LAST ? st_MajorTable[nMajor] : st_NoPayload;
}

// A new holder with share count 1 for an object the caller hands over (freed when the holder
// cannot be made).
st_Holder* st_NewHolder(void* pObject, const st_SharedOps& ops)
{
    try {
        return new st_Holder{pObject, 1};
    } catch (...) {
        // The object was already handed over, so nobody else would free it when the allocation of
        // the holder fails.
        ops.pfnFree(pObject);
        throw;
    }
}

// The block comes from new[] and belongs to the caller, which stores it as a payload; CleanUp
// releases it with the matching delete[].
double* st_CopyBlock(const double* ad, uint32_t nDoubles)
{
    auto* pBlock = new double[nDoubles];
    std::memcpy(pBlock, ad, nDoubles * sizeof(double));
    return pBlock;
}

} // namespace

// ---- Construction, copy and clean-up ----

GtmPropertyValue::GtmPropertyValue(const GtmPropertyValue& src)
{
    *this = src;
}

// SetText runs CleanUp, which reads the type and payload, so both members must already be zero
// when this body starts.
GtmPropertyValue::GtmPropertyValue(const GtuString& strText)
{
    SetText(strText);
}

// Destructors are noexcept by default, so an exception leaving CleanUp would end the program; the
// guard is there to stop it.
GtmPropertyValue::~GtmPropertyValue()
{
    GTU_NOTHROW_BEGIN("GtmPropertyValue::~GtmPropertyValue")
        CleanUp();
    GTU_NOTHROW_END
}

// A cancelled value differs from an empty one only in its type word. It has no payload, and the
// archive keeps the type word followed by an empty chunk.
GtmPropertyValue GtmPropertyValue::MakeCancelled()
{
    GtmPropertyValue value;
    value.m_nType = GTM_PROPTYPE_CANCELLED;
    return value;
}

// Text, blocks and hatching references are duplicated, plain bits are copied, and shared objects
// gain one more sharer. The type and payload are written last, so if a copy raises, this value
// stays empty rather than pointing at something half made.
GtmPropertyValue& GtmPropertyValue::operator=(const GtmPropertyValue& src)
{
    GTU_TRY_BEGIN("GtmPropertyValue::operator=")
        // Mended: releasing first would free the payload that a self-assignment is about to copy.
        if (this == &src) return *this;
        // If both values already share one holder, releasing here is harmless because src still
        // counts: with two sharers the count goes 2, 1, and back to 2 below.
        CleanUp();
        const st_MajorInfo& info = st_Info(src.GetPropertyMajorType());
        uint64_t nPayload = 0;
        switch (info.eKind) {
        case st_Kind::None: break;
        case st_Kind::Bits: nPayload = src.m_nPayload; break;
        case st_Kind::Text: nPayload = reinterpret_cast<uintptr_t>(new GtuString(*src.PayloadAs<GtuString>())); break;
        case st_Kind::Block:
            nPayload = reinterpret_cast<uintptr_t>(st_CopyBlock(src.PayloadAs<double>(), info.nDoubles));
            break;
        case st_Kind::Hatching:
            nPayload = reinterpret_cast<uintptr_t>(new st_HatchingRef(*src.PayloadAs<st_HatchingRef>()));
            break;
        case st_Kind::Shared: {
            st_Holder* pHolder = src.PayloadAs<st_Holder>();
            // The limit is tested before the increment, so the count cannot wrap to 0. Sharing
            // makes a copy of large geometry cost only this increment.
            if (pHolder->nShare < GTM_PROPERTY_MAX_SHARERS) {
                ++pHolder->nShare;
            } else {
                // Mended: a 16-bit count would wrap at the 65,536th sharer and free shared
                // geometry early; that sharer gets a deep copy of its own instead.
                pHolder = st_NewHolder(info.pShared->pfnCopy(pHolder->pObject), *info.pShared);
            }
            nPayload = reinterpret_cast<uintptr_t>(pHolder);
            break;
        }
        }
        // From here on nothing can raise, so type and payload change together.
        m_nType = src.m_nType;
        m_nPayload = nPayload;
        return *this;
    GTU_TRY_END
}

// Leaves the value empty with type word 0 and frees what it owned. Setters that need the old type
// word have to read it before calling this.
void GtmPropertyValue::CleanUp()
{
    GTU_TRY_BEGIN("GtmPropertyValue::CleanUp")
        const st_MajorInfo& info = st_Info(GetPropertyMajorType());
        // The members are cleared before anything is freed, so the value is already empty if a
        // free routine raises, and a second clean-up finds nothing to free twice.
        const uint64_t nPayload = m_nPayload;
        m_nType = 0;
        m_nPayload = 0;
        // Covers empty values as well as plain ones whose bits are zero, such as integer 0 or
        // boolean false.
        if (nPayload == 0) return;
        void* p = reinterpret_cast<void*>(static_cast<uintptr_t>(nPayload));
        switch (info.eKind) {
        case st_Kind::None:
        // This includes the pointer major: the object it points to belongs to someone else and is
        // left alone.
        case st_Kind::Bits: break;
        case st_Kind::Text: delete static_cast<GtuString*>(p); break;
        case st_Kind::Block: delete[] static_cast<double*>(p); break;
        case st_Kind::Hatching: delete static_cast<st_HatchingRef*>(p); break;
        case st_Kind::Shared: {
            auto* pHolder = static_cast<st_Holder*>(p);
            // Only the last sharer frees the object. With three sharers the first two clean-ups
            // leave 2 and 1, and the third reaches 0 and deletes both object and holder.
            if (--pHolder->nShare == 0) {
                info.pShared->pfnFree(pHolder->pObject);
                delete pHolder;
            }
            break;
        }
        }
    GTU_TRY_END
}

// ---- Plain values ----

void GtmPropertyValue::SetText(const GtuString& strText)
{
    // The copy is made before the clean-up because strText may be this value's own text, as in
    // v.SetText(v.GetText()). It also keeps the old value intact when the copy raises.
    auto pText = std::make_unique<GtuString>(strText);
    CleanUp();
    m_nType = GTM_PROPTYPE_TEXT;
    SetPayloadPointer(pText.release());
}

void GtmPropertyValue::SetInteger(uint32_t n)
{
    CleanUp();
    m_nType = GTM_PROPTYPE_INTEGER;
    // The upper 32 bits of the payload become 0.
    m_nPayload = n;
}

void GtmPropertyValue::SetFloatingPoint(double d)
{
    CleanUp();
    m_nType = GTM_PROPTYPE_FLOATING_POINT;
    // The bit pattern is kept, not a converted number: 1.0 is stored as 0x3FF0000000000000, and
    // GetFloatingPoint copies the same bits back.
    std::memcpy(&m_nPayload, &d, sizeof d);
}

// TransformProperties treats minor 1 as a position and minor 2 as a direction; with other minors
// the numbers stay as they are under a transform.
void GtmPropertyValue::SetFloatingPoint3(const double ad[3], uint32_t nMinor)
{
    // Copied before the clean-up, since ad may point into this value's own block.
    double* pBlock = st_CopyBlock(ad, 3);
    CleanUp();
    m_nType = GtxMakePropertyType(GTM_PROPTYPE_FLOATING_POINT_3, nMinor);
    SetPayloadPointer(pBlock);
}

void GtmPropertyValue::SetFloatingPoint2(const double ad[2], uint32_t nMinor)
{
    double* pBlock = st_CopyBlock(ad, 2);
    CleanUp();
    m_nType = GtxMakePropertyType(GTM_PROPTYPE_FLOATING_POINT_2, nMinor);
    SetPayloadPointer(pBlock);
}

void GtmPropertyValue::SetTransformation(const double ad[16])
{
    double* pBlock = st_CopyBlock(ad, 16);
    CleanUp();
    // The minor is 0, and it has to be: TransformProperties matches the whole type word, so a
    // matrix with another minor would be skipped.
    m_nType = GTM_PROPTYPE_TRANSFORMATION;
    SetPayloadPointer(pBlock);
}

void GtmPropertyValue::SetBoolean(bool b)
{
    CleanUp();
    m_nType = GTM_PROPTYPE_BOOLEAN;
    m_nPayload = b ? 1 : 0;
}

// Stores the address only. The caller keeps ownership, and copies of the value carry the same
// address.
void GtmPropertyValue::SetPointer(void* p)
{
    CleanUp();
    m_nType = GTM_PROPTYPE_POINTER;
    SetPayloadPointer(p);
}

void GtmPropertyValue::SetInteger64(int64_t n)
{
    CleanUp();
    m_nType = GTM_PROPTYPE_INTEGER_64;
    // The conversion wraps modulo 2^64, so -1 becomes all ones and GetInteger64 turns it back into
    // -1.
    m_nPayload = static_cast<uint64_t>(n);
}

// The session is remembered but not owned or checked, so it must still exist whenever
// GetHatchingPattern is called on this value or on a copy of it.
void GtmPropertyValue::SetHatchingReference(uint32_t nPattern, GtmModelSession* pzSession)
{
    auto* pRef = new st_HatchingRef{nPattern, pzSession};
    CleanUp();
    m_nType = GTM_PROPTYPE_HATCHING_PATTERN;
    SetPayloadPointer(pRef);
}

// Guards the getters, which would otherwise reinterpret a payload of another kind. Only the major
// is compared, so a position and a direction of three doubles both pass for GetFloatingPoint3.
void GtmPropertyValue::RequireMajor(uint32_t nMajor, const char* acCondition) const
{
    GTU_REQUIRE(GetPropertyMajorType() == nMajor, acCondition);
}

// The reference points into the value and ends with its next change or destruction.
const GtuString& GtmPropertyValue::GetText() const
{
    RequireMajor(GTM_PROPTYPE_TEXT, "GetPropertyMajorType() == GTM_PROPTYPE_TEXT");
    return *PayloadAs<GtuString>();
}

uint32_t GtmPropertyValue::GetInteger() const
{
    RequireMajor(GTM_PROPTYPE_INTEGER, "GetPropertyMajorType() == GTM_PROPTYPE_INTEGER");
    return static_cast<uint32_t>(m_nPayload);
}

double GtmPropertyValue::GetFloatingPoint() const
{
    RequireMajor(GTM_PROPTYPE_FLOATING_POINT, "GetPropertyMajorType() == GTM_PROPTYPE_FLOATING_POINT");
    double d = 0;
    std::memcpy(&d, &m_nPayload, sizeof d);
    return d;
}

// The pointer leads to the value's own three doubles and dies with its next change;
// TransformProperties changes them in place.
const double* GtmPropertyValue::GetFloatingPoint3() const
{
    RequireMajor(GTM_PROPTYPE_FLOATING_POINT_3, "GetPropertyMajorType() == GTM_PROPTYPE_FLOATING_POINT_3");
    return PayloadAs<double>();
}

const double* GtmPropertyValue::GetFloatingPoint2() const
{
    RequireMajor(GTM_PROPTYPE_FLOATING_POINT_2, "GetPropertyMajorType() == GTM_PROPTYPE_FLOATING_POINT_2");
    return PayloadAs<double>();
}

const double* GtmPropertyValue::GetTransformation() const
{
    RequireMajor(GTM_PROPTYPE_TRANSFORMATION, "GetPropertyMajorType() == GTM_PROPTYPE_TRANSFORMATION");
    return PayloadAs<double>();
}

bool GtmPropertyValue::GetBoolean() const
{
    RequireMajor(GTM_PROPTYPE_BOOLEAN, "GetPropertyMajorType() == GTM_PROPTYPE_BOOLEAN");
    // Only the low byte counts. The setter and the archive reader store 0 or 1.
    return (m_nPayload & 0xFFu) != 0;
}

void* GtmPropertyValue::GetPointer() const
{
    RequireMajor(GTM_PROPTYPE_POINTER, "GetPropertyMajorType() == GTM_PROPTYPE_POINTER");
    return PayloadAs<void>();
}

int64_t GtmPropertyValue::GetInteger64() const
{
    RequireMajor(GTM_PROPTYPE_INTEGER_64, "GetPropertyMajorType() == GTM_PROPTYPE_INTEGER_64");
    return static_cast<int64_t>(m_nPayload);
}

// Returns the shared array itself, not a copy, so the pointer must not outlive this value's hold
// on it. pnCount may be null; for an empty array the returned pointer may be null too.
const double* GtmPropertyValue::GetFloatingArray(uint32_t* pnCount) const
{
    RequireMajor(GTM_PROPTYPE_FLOATING_ARRAY, "GetPropertyMajorType() == GTM_PROPTYPE_FLOATING_ARRAY");
    const auto& zArray = *static_cast<const st_DoubleArray*>(PayloadAs<st_Holder>()->pObject);
    if (pnCount) *pnCount = static_cast<uint32_t>(zArray.size());
    return zArray.data();
}

uint32_t GtmPropertyValue::GetHatchingPatternNumber() const
{
    RequireMajor(GTM_PROPTYPE_HATCHING_PATTERN, "GetPropertyMajorType() == GTM_PROPTYPE_HATCHING_PATTERN");
    return PayloadAs<st_HatchingRef>()->nPattern;
}

GtmModelSession* GtmPropertyValue::GetHatchingSession() const
{
    RequireMajor(GTM_PROPTYPE_HATCHING_PATTERN, "GetPropertyMajorType() == GTM_PROPTYPE_HATCHING_PATTERN");
    return PayloadAs<st_HatchingRef>()->pzSession;
}

// Returns an empty pointer when the reference has no session. Otherwise the number is looked up in
// the session's container on every call, so the result follows the container's present contents.
GtuRefCountPtr<GtmHatchingPattern> GtmPropertyValue::GetHatchingPattern() const
{
    GTU_TRY_BEGIN("GtmPropertyValue::GetHatchingPattern")
        RequireMajor(GTM_PROPTYPE_HATCHING_PATTERN, "GetPropertyMajorType() == GTM_PROPTYPE_HATCHING_PATTERN");
        const st_HatchingRef& zRef = *PayloadAs<st_HatchingRef>();
        if (zRef.pzSession == nullptr) return {};
        return zRef.pzSession->GetHatchingPatternContainer().LookupHatchingPattern(static_cast<int32_t>(zRef.nPattern));
    GTU_TRY_END
}

// Accepts curves, surfaces, polygon sets and volumes; arrays are refused and have GetFloatingArray
// instead. The object stays owned by the holder, and writing to it would change every value that
// shares it.
void* GtmPropertyValue::GetHeldObject() const
{
    const uint32_t nMajor = GetPropertyMajorType();
    GTU_REQUIRE(nMajor != GTM_PROPTYPE_FLOATING_ARRAY && st_Info(nMajor).eKind == st_Kind::Shared,
                "IsHeldObjectType()");
    return PayloadAs<st_Holder>()->pObject;
}

// A value that was set and then copied twice reports 3; values of kinds that are not shared report
// 0.
uint32_t GtmPropertyValue::GetShareCount() const
{
    if (st_Info(GetPropertyMajorType()).eKind != st_Kind::Shared || m_nPayload == 0) return 0;
    return PayloadAs<st_Holder>()->nShare;
}

// ---- Replacement setters ----

namespace {

// The value's new payload: a holder of share count 1 for an object copied by the major's copy.
uint64_t st_HolderOfCopy(uint32_t nMajor, const void* pObject)
{
    // Indexes the table without a range test, so nMajor must be one of the shared majors; the
    // other rows have a null pShared.
    const st_SharedOps& ops = *st_MajorTable[nMajor].pShared;
    return reinterpret_cast<uintptr_t>(st_NewHolder(ops.pfnCopy(pObject), ops));
}

} // namespace

// Overwrites the payload without freeing the old one, so the caller must run CleanUp first, as
// SetCurve does.
void GtmPropertyValue::SetCurveImpl(const Nbs* pzNbs, uint32_t nType)
{
    GTU_TRY_BEGIN("GtmPropertyValue::SetCurveImpl")
        GTU_REQUIRE(pzNbs != nullptr, "pzNbs != NULL");
        // A type word of another major would leave the holder to a clean-up that never frees it.
        GTU_REQUIRE((nType & 0xFFu) == GTM_PROPTYPE_CURVE, "(nType & 0xFF) == GTM_PROPTYPE_CURVE");
        // The holder is made before either member changes, so a failed copy leaves the cleaned-up
        // value empty.
        m_nPayload = st_HolderOfCopy(GTM_PROPTYPE_CURVE, pzNbs);
        m_nType = nType;
    GTU_TRY_END
}

// Like the other Impl setters, it expects a value that has already been cleaned up.
void GtmPropertyValue::SetSurfaceImpl(const Nbf* pzNbf)
{
    GTU_TRY_BEGIN("GtmPropertyValue::SetSurfaceImpl")
        GTU_REQUIRE(pzNbf != nullptr, "pzNbf != NULL");
        m_nPayload = st_HolderOfCopy(GTM_PROPTYPE_SURFACE, pzNbf);
        m_nType = GTM_PROPTYPE_SURFACE;
    GTU_TRY_END
}

void GtmPropertyValue::SetVolumeNurbsImpl(const Nbv* pzNbv)
{
    GTU_TRY_BEGIN("GtmPropertyValue::SetVolumeNurbsImpl")
        GTU_REQUIRE(pzNbv != nullptr, "pzNbv != NULL");
        m_nPayload = st_HolderOfCopy(GTM_PROPTYPE_VOLUME_NURBS, pzNbv);
        m_nType = GTM_PROPTYPE_VOLUME_NURBS;
    GTU_TRY_END
}

void GtmPropertyValue::SetDefaultPolygonSetImpl(const GtmDefaultPolygonSet& set)
{
    GTU_TRY_BEGIN("GtmPropertyValue::SetDefaultPolygonSetImpl")
        m_nPayload = st_HolderOfCopy(GTM_PROPTYPE_DEFAULT_POLYGON_SET, &set);
        m_nType = GTM_PROPTYPE_DEFAULT_POLYGON_SET;
    GTU_TRY_END
}

// A null ad is allowed when nCount is 0 and gives an empty array that still has a holder.
void GtmPropertyValue::SetFloatingPointArrayImpl(const double* ad, uint32_t nCount, uint32_t nType)
{
    GTU_TRY_BEGIN("GtmPropertyValue::SetFloatingPointArrayImpl")
        GTU_REQUIRE(ad != nullptr || nCount == 0, "ad != NULL || nCount == 0");
        GTU_REQUIRE((nType & 0xFFu) == GTM_PROPTYPE_FLOATING_ARRAY, "(nType & 0xFF) == GTM_PROPTYPE_FLOATING_ARRAY");
        // The array's copy operation casts its argument to st_DoubleArray, so the raw range has to
        // be put into one before st_HolderOfCopy can take it.
        const st_DoubleArray zArray(ad, ad + nCount);
        m_nPayload = st_HolderOfCopy(GTM_PROPTYPE_FLOATING_ARRAY, &zArray);
        m_nType = nType;
    GTU_TRY_END
}

namespace {

// The type word a replacement setter keeps: the old one when it has the setter's major (so a
// minor survives), else the bare major (mended: a value that was empty or of another major would
// get a type word whose clean-up never frees the new holder).
uint32_t st_KeptType(uint32_t nOld, uint32_t nMajor)
{
    // For a curve (major 12), an old word 0x1000C is kept whole, while 0x30008 has low byte 8 and
    // gives plain 12.
    return (nOld & 0xFFu) == nMajor ? nOld : nMajor;
}

} // namespace

// Stores a copy, so the caller keeps its record. The record must not be the one this value itself
// holds, because the old holder is released before the copy. A null record raises and leaves the
// value empty.
void GtmPropertyValue::SetCurve(const Nbs* pzNbs)
{
    // Read before CleanUp sets the type word to 0; otherwise the minor would be lost, and with it
    // the match in TransformProperties.
    const uint32_t nType = st_KeptType(m_nType, GTM_PROPTYPE_CURVE);
    CleanUp();
    SetCurveImpl(pzNbs, nType);
}

// Always ends with the bare major, whatever minor the value had; that is the word
// TransformProperties matches for surfaces.
void GtmPropertyValue::SetSurface(const Nbf* pzNbf)
{
    CleanUp();
    SetSurfaceImpl(pzNbf);
}

void GtmPropertyValue::SetVolumeNurbs(const Nbv* pzNbv)
{
    CleanUp();
    SetVolumeNurbsImpl(pzNbv);
}

void GtmPropertyValue::SetDefaultPolygonSet(const GtmDefaultPolygonSet& set)
{
    CleanUp();
    SetDefaultPolygonSetImpl(set);
}

// Keeps the minor of an existing array, which tells TransformProperties whether the numbers are
// positions or directions. ad must not point into this value's own array, since that may be freed
// before the copy.
void GtmPropertyValue::SetFloatingPointArray(const double* ad, uint32_t nCount)
{
    const uint32_t nType = st_KeptType(m_nType, GTM_PROPTYPE_FLOATING_ARRAY);
    CleanUp();
    SetFloatingPointArrayImpl(ad, nCount, nType);
}

// ---- Archive form ----

GtmArchive& operator<<(GtmArchive& ar, const GtmPropertyValue& value)
{
    GTU_TRY_BEGIN("operator<<(GtmArchive, GtmPropertyValue)")
        ar << value.m_nType; // compact u32: the whole type word
        // The majors with a form of their own return from the first switch; text, blocks and
        // shared objects go on to the second, which works by kind. operator>> has to read the same
        // form.
        const uint32_t nMajor = value.GetPropertyMajorType();
        const st_MajorInfo& info = st_Info(nMajor);
        switch (nMajor) {
        case GTM_PROPTYPE_INVALID: throw GtuRuntimeError("Invalid property type", __FILE__, __LINE__);
        case GTM_PROPTYPE_INTEGER: ar << static_cast<uint32_t>(value.m_nPayload); return ar;
        case GTM_PROPTYPE_FLOATING_POINT: ar << value.GetFloatingPoint(); return ar;
        case GTM_PROPTYPE_BOOLEAN: ar << static_cast<uint8_t>(value.m_nPayload & 0xFFu); return ar;
        case GTM_PROPTYPE_POINTER: ar.WriteVoidPtr(value.PayloadAs<void>()); return ar;
        case GTM_PROPTYPE_CANCELLED: GtmSerialSizeScope(ar).End(); return ar;
        case GTM_PROPTYPE_INTEGER_64: {
            // The number sits inside a size scope, and the reader opens one at the same point.
            GtmSerialSizeScope chunk(ar);
            ar << static_cast<int64_t>(value.m_nPayload);
            chunk.End();
            return ar;
        }
        case GTM_PROPTYPE_HATCHING_PATTERN: {
            if (ar.IsRaw()) {
                ar << value.PayloadAs<st_HatchingRef>()->nPattern; // compact u32: the pattern number
                return ar;
            }
            // Other archives: the pattern's symbol (null when no pattern has the number).
            const GtuRefCountPtr<GtmHatchingPattern> pzPattern = value.GetHatchingPattern();
            // The pattern is passed as its GtmSymbolDefinable part, the type the reader casts back
            // to.
            ar.WritePointerAsSymbol(pzPattern.IsNull() ? nullptr
                                                       : static_cast<const GtmSymbolDefinable*>(pzPattern.Get()));
            return ar;
        }
        default: break;
        }
        switch (info.eKind) {
        case st_Kind::Text: ar << *value.PayloadAs<GtuString>(); break;
        case st_Kind::Block:
            // No count is written because the major fixes it: 3, 16 or 2 doubles.
            for (uint32_t i = 0; i < info.nDoubles; ++i) ar << value.PayloadAs<double>()[i];
            break;
        case st_Kind::Shared: info.pShared->pfnWrite(ar, value.PayloadAs<st_Holder>()->pObject); break;
        default:
            // Majors 0 and above 17.
            GtxTraceError("operator<<(GtmArchive, GtmPropertyValue)", 0, "Invalid property value", __FILE__, __LINE__);
            // The empty chunk matches the one the reader opens and ends for these majors, so
            // whatever follows is still read from the right place.
            GtmSerialSizeScope(ar).End();
            break;
        }
        return ar;
    GTU_TRY_END
}

namespace {
// A hatching reference read back: raw archives store the pattern number (looked up in the
// archive session's container), others the pattern's symbol. A pattern that exists and belongs
// to a session gives {its number, its session}; anything else names no pattern.
st_HatchingRef st_ReadHatchingRef(GtmArchive& ar)
{
    GtuRefCountPtr<GtmHatchingPattern> pzPattern;
    if (ar.IsRaw()) {
        uint32_t nPattern = 0;
        ar >> nPattern;
        pzPattern
            = ar.GetModelSession()->GetHatchingPatternContainer().LookupHatchingPattern(static_cast<int32_t>(nPattern));
    } else {
        auto* pzSymbolDefinable = static_cast<GtmSymbolDefinable*>(ar.ReadPointerAsSymbol());
        // The downcast below does no check of its own, so the symbol type is tested first. A null
        // symbol is allowed and ends as a reference to no pattern.
        GTU_REQUIRE(
            pzSymbolDefinable == nullptr || pzSymbolDefinable->GetSymbolType() == GtmSymbolDefinable::HatchingPattern,
            "pzSymbolDefinable == NULL || pzSymbolDefinable->GetSymbolType() == GtmSymbolDefinable::HatchingPattern");
        pzPattern = static_cast<GtmHatchingPattern*>(pzSymbolDefinable);
    }
    // The null test comes first because the session is asked of the pattern. The number is then
    // taken from the pattern found, not from the archive.
    if (pzPattern.IsNull() || pzPattern->GetModelSession() == nullptr) return st_HatchingRef{0, nullptr};
    return st_HatchingRef{static_cast<uint32_t>(pzPattern->GetNumber()), pzPattern->GetModelSession()};
}
} // namespace

GtmArchive& operator>>(GtmArchive& ar, GtmPropertyValue& value)
{
    GTU_TRY_BEGIN("operator>>(GtmArchive, GtmPropertyValue)")
        value.CleanUp();
        // Type and payload are gathered in locals and stored only at the end, so the value stays
        // empty when a read raises.
        uint32_t nType = 0;
        ar >> nType; // compact u32: the type word
        const uint32_t nMajor = nType & 0xFFu;
        const st_MajorInfo& info = st_Info(nMajor);
        uint64_t nPayload = 0;
        switch (nMajor) {
        case GTM_PROPTYPE_INTEGER: {
            uint32_t n = 0;
            ar >> n;
            nPayload = n;
            break;
        }
        case GTM_PROPTYPE_FLOATING_POINT: {
            double d = 0;
            ar >> d;
            std::memcpy(&nPayload, &d, sizeof d);
            break;
        }
        case GTM_PROPTYPE_BOOLEAN: {
            uint8_t n = 0;
            ar >> n;
            // Any byte other than 0 becomes 1.
            nPayload = n != 0 ? 1 : 0;
            break;
        }
        case GTM_PROPTYPE_POINTER: nPayload = reinterpret_cast<uintptr_t>(ar.ReadVoidPtr()); break;
        case GTM_PROPTYPE_INTEGER_64: {
            GtmSerialSizeScope chunk(ar);
            int64_t n = 0;
            ar >> n;
            chunk.End();
            nPayload = static_cast<uint64_t>(n);
            break;
        }
        case GTM_PROPTYPE_INVALID:
        // Major 5 is accepted here although operator<< raises for it; like a cancelled value it
        // has only its type word and a chunk.
        case GTM_PROPTYPE_CANCELLED: GtmSerialSizeScope(ar).End(); break; // the type word stays
        case GTM_PROPTYPE_HATCHING_PATTERN: {
            nPayload = reinterpret_cast<uintptr_t>(new st_HatchingRef(st_ReadHatchingRef(ar)));
            break;
        }
        default:
            switch (info.eKind) {
            case st_Kind::Text: {
                // Held by a unique_ptr until the text is complete, so a failed read does not leak
                // it; the block below works the same way.
                auto pText = std::make_unique<GtuString>();
                ar >> *pText;
                nPayload = reinterpret_cast<uintptr_t>(pText.release());
                break;
            }
            case st_Kind::Block: {
                std::unique_ptr<double[]> pBlock(new double[info.nDoubles]);
                for (uint32_t i = 0; i < info.nDoubles; ++i) ar >> pBlock[i];
                nPayload = reinterpret_cast<uintptr_t>(pBlock.release());
                break;
            }
            case st_Kind::Shared:
                // The object read belongs to this call until st_NewHolder takes it, which also
                // frees it if no holder can be made.
                nPayload = reinterpret_cast<uintptr_t>(st_NewHolder(info.pShared->pfnRead(ar), *info.pShared));
                break;
            default: {
                // Majors 0 and above 17: the chunk is skipped and the value stays empty.
                GtmSerialSizeScope(ar).End();
                return ar;
            }
            }
        }
        value.m_nType = nType;
        value.m_nPayload = nPayload;
        return ar;
    GTU_TRY_END
}

GtmArchive& operator<<(GtmArchive& ar, const GtmPropertyValueList& list)
{
    ar << static_cast<uint32_t>(list.size()); // compact u32 count
    for (const auto& [nCode, value] : list) ar << nCode << value;
    return ar;
}

GtmArchive& operator>>(GtmArchive& ar, GtmPropertyValueList& list)
{
    // safety: each pair takes at least a code and a type word of one byte each
    const uint32_t nCount = ar.ReadCheckedCount(2 * ar.MinIntegerBytes(4));
    // Emptying the list first makes resize create nCount fresh, empty values, so nothing of the
    // old list remains. The count is read before that, so a refused count leaves the old list in
    // place.
    list.clear();
    list.resize(nCount);
    for (auto& [nCode, value] : list) ar >> nCode >> value;
    return ar;
}

// ---- Transforms ----

namespace {

// Weights of transformed single positions at or below this keep the old position.
constexpr double st_SinglePointWeightTol = 1e-12;
// Tolerances handed to the NURBS transform routines: transform tolerance (relative to the
// record's box diagonal) and weight tolerance.
constexpr double st_NurbsTolerance[2] = {1e-6, 1e-12};

// M * (x, y, z, w) for a column vector.
std::array<double, 4> st_Multiply(const double adMatrix[16], double x, double y, double z, double w)
{
    // With w = 1 a translation in the matrix moves the point; with w = 0 it drops out, which is
    // right for directions.
    const double adIn[4] = {x, y, z, w};
    std::array<double, 4> adOut{};
    st_Check(bfMtxMul(4, 4, 1, adMatrix, adIn, adOut.data()), "bfMtxMul");
    return adOut;
}

// The positions (x, y, z, x, y, z ...) of a copy, divided by their weights; a weight below the
// zero tolerance (signed: a negative one too) fails. A trailing part shorter than a triple is dropped.
st_DoubleArray st_TransformFloatingPointArray(double dZeroTol, const double adMatrix[16], const st_DoubleArray& zArray)
{
    st_DoubleArray zNew;
    zNew.reserve(zArray.size());
    // With 7 doubles the passes start at 0 and 3, so 6 doubles come out and the seventh is lost.
    for (size_t i = 0; i + 3 <= zArray.size(); i += 3) {
        const std::array<double, 4> adNewPoint = st_Multiply(adMatrix, zArray[i], zArray[i + 1], zArray[i + 2], 1.0);
        // Unlike a single position, which stays as it was when its weight is near zero, one bad
        // weight fails the whole array, before the value has been changed.
        GTU_REQUIRE(adNewPoint[3] >= dZeroTol, "adNewPoint[3] >= dZeroTol");
        for (int k = 0; k < 3; ++k) zNew.push_back(adNewPoint[k] / adNewPoint[3]);
    }
    return zNew;
}

// Directions of nTuple (2 or 3) components: each becomes the first nTuple components of
// M * (x, y, [z,] 0). A trailing part shorter than a tuple is dropped.
st_DoubleArray st_TransformDirectionArray(const double adMatrix[16], const st_DoubleArray& zArray, size_t nTuple)
{
    st_DoubleArray zNewArray;
    for (size_t i = 0; i + nTuple <= zArray.size(); i += nTuple) {
        const std::array<double, 4> adNew
            = st_Multiply(adMatrix, zArray[i], zArray[i + 1], nTuple == 3 ? zArray[i + 2] : 0.0, 0.0);
        // The weight, and for pairs the z component too, is left out; directions are not divided
        // or normalised.
        zNewArray.insert(zNewArray.end(), adNew.begin(), adNew.begin() + static_cast<std::ptrdiff_t>(nTuple));
    }
    // An input shorter than one tuple gives nothing and raises; an empty array of positions, by
    // contrast, passes and stays empty.
    GTU_REQUIRE(!zNewArray.empty(), "!zNewArray.empty()");
    return zNewArray;
}

bool st_Is3DCurve(const Nbs* pzNbs)
{
    int32_t nDimension = 0;
    GTU_REQUIRE(ac_GetNbcDimension(pzNbs, &nDimension) == 0, "ac_GetNbcDimension");
    // Only dimension 2 is refused; any other dimension counts as 3D.
    return nDimension != 2;
}

// The transformed copy of a record (freed by its free routine when the transform fails).
template <class TRecord>
TRecord* st_TransformRecord(const double adMatrix[16], const TRecord* pzRecord, const char* acInput, const char* acCopy,
                            int32_t (*pfnCopy)(const TRecord*, TRecord**),
                            int32_t (*pfnTransform)(const double*, const double*, TRecord*), const char* acTransform,
                            void (*pfnFree)(void*))
{
    // acInput, acCopy and acTransform are the message texts for a null input, a failed copy and a
    // failed transform.
    GTU_REQUIRE(pzRecord != nullptr, acInput);
    TRecord* pCopy = nullptr;
    pfnCopy(pzRecord, &pCopy);
    GTU_REQUIRE(pCopy != nullptr, acCopy);
    // The transform works in place, which is why it gets a copy: the original may be shared by
    // other values.
    if (pfnTransform(st_NurbsTolerance, adMatrix, pCopy) != 0) {
        pfnFree(pCopy);
        throw GtuRuntimeError(acTransform, __FILE__, __LINE__);
    }
    return pCopy;
}

// Frees a temporary record when the scope ends.
struct st_RecordGuard {
    void* p;
    void (*pfnFree)(void*);
    // Needed because the setters store a copy of their own and may raise while making it. Copying
    // a guard would free the record twice, so use it only as a local.
    ~st_RecordGuard()
    {
        if (p) pfnFree(p);
    }
};

} // namespace

// Changes the value according to its whole type word, not just its major, because the minor says
// whether numbers are positions, directions or neither. When a step raises before the setter is
// called, the old value is still there.
void GtmPropertyValue::TransformProperties(GtmPropertyValue& value, double dZeroTol, const double adMatrix[16])
{
    GTU_TRY_BEGIN("GtmPropertyValue::TransformProperties")
        GTU_REQUIRE(adMatrix != nullptr, "adMatrix != NULL");
        switch (value.m_nType) {
        case GtxMakePropertyType(GTM_PROPTYPE_FLOATING_POINT_3, 1):
        case GtxMakePropertyType(GTM_PROPTYPE_FLOATING_POINT_3, 2):
        case GtxMakePropertyType(GTM_PROPTYPE_FLOATING_POINT_2, 1):
        case GtxMakePropertyType(GTM_PROPTYPE_FLOATING_POINT_2, 2): {
            // A block belongs to one value alone, so it can be changed in place, unlike the shared
            // majors below.
            double* ad = value.PayloadAs<double>();
            const bool b3D = value.GetPropertyMajorType() == GTM_PROPTYPE_FLOATING_POINT_3;
            const bool bPosition = value.GetPropertyMinorType() == 1;
            // A missing z is taken as 0. Under a shift by (10, 0, 0) the position (1, 2, 3)
            // becomes (11, 2, 3), while the direction (1, 2, 3) stays the same.
            const std::array<double, 4> adNew
                = st_Multiply(adMatrix, ad[0], ad[1], b3D ? ad[2] : 0.0, bPosition ? 1.0 : 0.0);
            const double dWeight = bPosition ? adNew[3] : 1.0;
            if (bPosition && std::abs(dWeight) <= st_SinglePointWeightTol) return;
            // A position is divided by its weight: a result of (2, 4, 6) with weight 2 is stored
            // as (1, 2, 3). Directions use 1 here and keep their length as transformed.
            for (int k = 0; k < (b3D ? 3 : 2); ++k) ad[k] = adNew[k] / dWeight;
            return;
        }
        case GTM_PROPTYPE_TRANSFORMATION: {
            double adNew[16];
            // The new matrix stands on the left, so for column vectors it acts after the stored
            // one. The product goes to a separate array because the stored matrix is still being
            // read.
            st_Check(bfMtxMul(4, 4, 4, adMatrix, value.PayloadAs<double>(), adNew), "bfMtxMul");
            std::memcpy(value.PayloadAs<double>(), adNew, sizeof adNew);
            return;
        }
        case GtxMakePropertyType(GTM_PROPTYPE_FLOATING_ARRAY, 2):
        case GtxMakePropertyType(GTM_PROPTYPE_FLOATING_ARRAY, 4):
        case GtxMakePropertyType(GTM_PROPTYPE_FLOATING_ARRAY, 5): {
            const auto& zArray = *static_cast<const st_DoubleArray*>(value.PayloadAs<st_Holder>()->pObject);
            const uint32_t nMinor = value.GetPropertyMinorType();
            // Minor 2 holds positions as triples, minor 4 directions as pairs and minor 5
            // directions as triples. The result is a new array because zArray lies in the holder
            // that the next step releases.
            const st_DoubleArray zNew = nMinor == 2 ? st_TransformFloatingPointArray(dZeroTol, adMatrix, zArray)
                                                    : st_TransformDirectionArray(adMatrix, zArray, nMinor == 4 ? 2 : 3);
            // Gives this value a holder of its own with count 1 and keeps the minor, so the array
            // can be transformed again.
            value.SetFloatingPointArray(zNew.data(), static_cast<uint32_t>(zNew.size()));
            return;
        }
        case GtxMakePropertyType(GTM_PROPTYPE_CURVE, 1): {
            const Nbs* pzNbs = static_cast<const Nbs*>(value.PayloadAs<st_Holder>()->pObject);
            GTU_REQUIRE(pzNbs != nullptr, "pzNbs");
            // The transform is applied only to curves in space; one of dimension 2 raises and
            // stays unchanged.
            GTU_REQUIRE(st_Is3DCurve(pzNbs), "st_Is3DCurve( pzNbs )");
            const st_RecordGuard copy{st_TransformRecord<Nbs>(adMatrix, pzNbs, "pzNbs", "pzNbsCopy", nwCpyNbs, nwMtxNbs,
                                                              "nwMtxNbs", st_FreeCurve),
                                      st_FreeCurve};
            // Keeps minor 1, since SetCurve holds on to the type word of a value that is already a
            // curve.
            value.SetCurve(static_cast<const Nbs*>(copy.p));
            return;
        }
        case GTM_PROPTYPE_SURFACE: {
            const st_RecordGuard copy{
                st_TransformRecord<Nbf>(adMatrix, static_cast<const Nbf*>(value.PayloadAs<st_Holder>()->pObject),
                                        "pzNbf", "pzNbfCopy", nfCpyNbf, nfMtxNbf, "nfMtxNbf", st_FreeSurface),
                st_FreeSurface};
            value.SetSurface(static_cast<const Nbf*>(copy.p));
            return;
        }
        case GTM_PROPTYPE_VOLUME_NURBS: {
            const st_RecordGuard copy{
                st_TransformRecord<Nbv>(adMatrix, static_cast<const Nbv*>(value.PayloadAs<st_Holder>()->pObject),
                                        "pzNbv", "pzNbvCopy", nvCpyNbv, nvMtxNbv, "nvMtxNbv", st_FreeVolume),
                st_FreeVolume};
            value.SetVolumeNurbs(static_cast<const Nbv*>(copy.p));
            return;
        }
        case GTM_PROPTYPE_DEFAULT_POLYGON_SET: {
            const auto* pSet = static_cast<const GtmDefaultPolygonSet*>(value.PayloadAs<st_Holder>()->pObject);
            // The set may be shared, so the transform is applied to a clone and the other sharers
            // keep the old one.
            const std::unique_ptr<GtmDefaultPolygonSet> pClone(pSet->CreateClone());
            pClone->Transform(dZeroTol, adMatrix);
            value.SetDefaultPolygonSet(*pClone); // stores a clone of its own
            return;
        }
        default: return; // other type words are left alone (0x30008 arrays: the container drops them)
        }
    GTU_TRY_END
}

// ---- Key texts ----

std::string GtxJoinPropertyKey(const std::string& strPrefix, const std::string& strSubKey)
{
    // Nothing is escaped or left out: "a" and "b" give "a/b", and an empty prefix gives "/b".
    return strPrefix + "/" + strSubKey;
}

std::string GtxMakeIndexedPropertyKey(const std::string& strPrefix, long nNumber)
{
    // Room enough for any 64-bit long: the $, a sign, 19 digits and the closing zero take 22
    // characters.
    char acNumber[32];
    std::snprintf(acNumber, sizeof acNumber, "$%ld", nNumber);
    // Prefix "hole" with number 3 gives "hole/$3"; a negative number keeps its sign, as in
    // "hole/$-1".
    return strPrefix + "/" + acNumber;
}

} // namespace gtl
