// The typed value that property containers store under meaning codes.
//
// Three fields: the slot word (0xFFFFFFFF by default; a container keeps the entry's meaning code
// there, and assignment never copies it), the type word (minor << 16 | major, the low byte being
// the major; 0 empty) and an 8-byte payload that holds the value itself (majors 2, 3, 7, 9, 16),
// owns a block (1 text, 4 / 6 / 15 doubles, 11 hatching reference) or shares a holder with other
// values (8 array of doubles, 12 curve, 13 surface, 14 default polygon set, 17 volume). A shared
// holder carries a 16-bit share count; a copy that would be its 65,536th sharer gets a deep copy
// in a holder of its own instead (memory only: the archive form does not change). Replacement
// setters always make a new holder, so a shared payload is never changed in place.
//
// Archive form: the type word as a compact u32, then the payload by major (gtmpropertyvalue.cpp
// holds the table). Writing major 5 raises GtuRuntimeError "Invalid property type"; majors 0 and
// above 17 trace "Invalid property value" and write one empty size chunk. Reading a major above
// 17 skips one size chunk and yields an empty value. Counts read are checked against the bytes
// left before anything is allocated (GtmArchiveException endOfFile); a read that fails leaves
// the value empty and leaks nothing. Void pointers (9) and hatching symbols (11, non-raw) need an
// archive with a mapper: without one they raise GtuRuntimeError "m_pArchiveMapper != NULL".
#pragma once

#include "qomall/qom/src/gtl_utility/gturefcountptr.h"
#include "qomall/qom/src/gtl_utility/gtustring.h"
#include "qomall/qom/src/nurbs/nfsurface.h"
#include "qomall/qom/src/nurbs/nvvolume.h"
#include "qomall/qom/src/nurbs/nwcurve.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gtl {

class GtmArchive;
class GtmDefaultPolygonSet;
class GtmHatchingPattern;
class GtmModelSession;

// Major types (the low byte of a type word).
enum GtmPropertyMajorType : uint32_t {
    GTM_PROPTYPE_EMPTY = 0,
    GTM_PROPTYPE_TEXT = 1,
    GTM_PROPTYPE_INTEGER = 2,
    GTM_PROPTYPE_FLOATING_POINT = 3,
    GTM_PROPTYPE_FLOATING_POINT_3 = 4,
    GTM_PROPTYPE_INVALID = 5,
    GTM_PROPTYPE_TRANSFORMATION = 6,
    GTM_PROPTYPE_BOOLEAN = 7,
    GTM_PROPTYPE_FLOATING_ARRAY = 8,
    GTM_PROPTYPE_POINTER = 9,
    GTM_PROPTYPE_CANCELLED = 10,
    GTM_PROPTYPE_HATCHING_PATTERN = 11,
    GTM_PROPTYPE_CURVE = 12,
    GTM_PROPTYPE_SURFACE = 13,
    GTM_PROPTYPE_DEFAULT_POLYGON_SET = 14,
    GTM_PROPTYPE_FLOATING_POINT_2 = 15,
    GTM_PROPTYPE_INTEGER_64 = 16,
    GTM_PROPTYPE_VOLUME_NURBS = 17,
};
constexpr uint32_t GTM_PROPTYPE_LAST = GTM_PROPTYPE_VOLUME_NURBS;

// Builds a type word from a major and a minor.
constexpr uint32_t GtxMakePropertyType(uint32_t nMajor, uint32_t nMinor)
{
    return (nMinor << 16) | nMajor;
}

// The most values that may share one holder (the share count is 16-bit).
constexpr uint32_t GTM_PROPERTY_MAX_SHARERS = 65535;

class GtmPropertyValue {
public:
    // Slot word 0xFFFFFFFF, type word 0, payload 0.
    GtmPropertyValue() = default;
    // Type word and payload as operator= copies them; the slot word stays 0xFFFFFFFF.
    GtmPropertyValue(const GtmPropertyValue& src);
    // Major 1, owning a copy of the text.
    explicit GtmPropertyValue(const GtuString& strText);
    ~GtmPropertyValue();
    // A default value whose type word is 10.
    static GtmPropertyValue MakeCancelled();

    // Releases the payload, then copies the type word and the payload by major (shared holders
    // gain a sharer). Self-assignment changes nothing. The slot word is not touched.
    GtmPropertyValue& operator=(const GtmPropertyValue& src);
    // Releases the payload by major; type word and payload become 0.
    void CleanUp();

    uint32_t GetSlotWord() const { return m_nSlot; }
    void SetSlotWord(uint32_t nSlot) { m_nSlot = nSlot; }
    uint32_t GetPropertyType() const { return m_nType; }
    uint32_t GetPropertyMajorType() const { return m_nType & 0xFFu; }
    uint32_t GetPropertyMinorType() const { return m_nType >> 16; }
    // The raw 8 payload bytes (0 for an empty value).
    uint64_t GetPayloadBits() const { return m_nPayload; }

    // Plain values: CleanUp, then the value and the type word (a minor may be given).
    void SetText(const GtuString& strText);
    void SetInteger(uint32_t n);
    void SetFloatingPoint(double d);
    void SetFloatingPoint3(const double ad[3], uint32_t nMinor = 0);
    void SetFloatingPoint2(const double ad[2], uint32_t nMinor = 0);
    void SetTransformation(const double ad[16]);
    void SetBoolean(bool b);
    void SetPointer(void* p);
    void SetInteger64(int64_t n);
    // A hatching reference {pattern number, session} (session null: the value names no pattern).
    void SetHatchingReference(uint32_t nPattern, GtmModelSession* pzSession);

    // Accessors; each checks the major first (GtuRuntimeError "GetPropertyMajorType() == ...").
    const GtuString& GetText() const;
    uint32_t GetInteger() const;
    double GetFloatingPoint() const;
    const double* GetFloatingPoint3() const;
    const double* GetFloatingPoint2() const;
    const double* GetTransformation() const;
    bool GetBoolean() const;
    void* GetPointer() const;
    int64_t GetInteger64() const;
    // The doubles of a major 8 value and their count.
    const double* GetFloatingArray(uint32_t* pnCount) const;
    uint32_t GetHatchingPatternNumber() const;
    GtmModelSession* GetHatchingSession() const;
    // The pattern a hatching reference names: null without a session, else the pattern of the
    // number in the session's container. Raises GtuRuntimeError "!m_pzModel.IsNull()" for a
    // session without model.
    GtuRefCountPtr<GtmHatchingPattern> GetHatchingPattern() const;
    // The curve, surface, polygon set or volume that the holder of a major 12, 13, 14 or 17 value
    // points to (GtuRuntimeError "IsHeldObjectType()" for other majors).
    void* GetHeldObject() const;
    // How many values share this value's holder (majors 8, 12, 13, 14, 17; else 0).
    uint32_t GetShareCount() const;

    // Setters that give the value a new holder with share count 1 and a private copy of the input
    // (the input stays the caller's). The Impl forms do not release the old payload first.
    void SetCurveImpl(const Nbs* pzNbs, uint32_t nType);
    void SetSurfaceImpl(const Nbf* pzNbf);
    void SetVolumeNurbsImpl(const Nbv* pzNbv);
    void SetDefaultPolygonSetImpl(const GtmDefaultPolygonSet& set);
    void SetFloatingPointArrayImpl(const double* ad, uint32_t nCount, uint32_t nType);
    // CleanUp, then the matching Impl; SetCurve and SetFloatingPointArray keep the type word that
    // the value had before.
    void SetCurve(const Nbs* pzNbs);
    void SetSurface(const Nbf* pzNbf);
    void SetVolumeNurbs(const Nbv* pzNbv);
    void SetDefaultPolygonSet(const GtmDefaultPolygonSet& set);
    void SetFloatingPointArray(const double* ad, uint32_t nCount);

    // Transforms the value in place by the 4x4 matrix (row by row, applied to column vectors),
    // chosen by its whole type word; values of other type words are left alone. Failures leave the
    // value unchanged.
    static void TransformProperties(GtmPropertyValue& value, double dZeroTol, const double adMatrix[16]);

    friend GtmArchive& operator<<(GtmArchive& ar, const GtmPropertyValue& value);
    friend GtmArchive& operator>>(GtmArchive& ar, GtmPropertyValue& value);

private:
    template <class T> T* PayloadAs() const { return reinterpret_cast<T*>(static_cast<uintptr_t>(m_nPayload)); }
    void SetPayloadPointer(const void* p) { m_nPayload = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }
    void RequireMajor(uint32_t nMajor, const char* acCondition) const;

    uint32_t m_nSlot = 0xFFFFFFFFu;
    uint32_t m_nType = 0;
    uint64_t m_nPayload = 0;
};

// A list of {meaning code, value}: compact u32 count, then per pair compact u32 code and value.
using GtmPropertyValueList = std::vector<std::pair<uint32_t, GtmPropertyValue>>;
GtmArchive& operator<<(GtmArchive& ar, const GtmPropertyValueList& list);
GtmArchive& operator>>(GtmArchive& ar, GtmPropertyValueList& list);

// prefix + "/" + sub-key.
std::string GtxJoinPropertyKey(const std::string& strPrefix, const std::string& strSubKey);
// prefix + "/" + "$" + the number in decimal.
std::string GtxMakeIndexedPropertyKey(const std::string& strPrefix, long nNumber);

} // namespace gtl
