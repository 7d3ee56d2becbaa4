// A numbered, shared description of an area fill: a name and a list of families of real values.
// Held by counted reference (GtuRefCountPtr) by the model's pattern container and by whoever
// asks a hatching property value for it; referred to by symbol (type 1, postfix its number).
//
// Archive form (integers compact when the archive is, doubles 8 bytes, archive byte order):
// number (u32), name (string), family count (u32), then per family its three doubles, its
// reference (void pointer), member count (u32), per member two doubles, pair count (u32) and per
// pair two doubles. Counts read are checked against the bytes left before anything is sized.
#pragma once

#include "qomall/qom/src/gtl_model/gtmsymboldefinable.h"
#include "qomall/qom/src/gtl_utility/gturefcountpointeebase.h"
#include "qomall/qom/src/gtl_utility/gturefcountptr.h"
#include "qomall/qom/src/gtl_utility/gtustring.h"

#include <cstdint>
#include <vector>

namespace gtl {

class GtmArchive;
class GtmModelSession;

// Two values of a member.
struct GtmHatchPair {
    double dFirst = 0;
    double dSecond = 0;
};

// Two values and the pairs of a family.
struct GtmHatchMember {
    double dFirst = 0;
    double dSecond = 0;
    std::vector<GtmHatchPair> zPairs;
};

// Three values, an untyped reference (only copied, compared by identity and stored as a void
// pointer) and the members.
struct GtmHatchFamily {
    double adValues[3] = {0, 0, 0};
    const void* pReference = nullptr;
    std::vector<GtmHatchMember> zMembers;
};

class GtmHatchingPattern : public GtuRefCountPointeeBase, public GtmSymbolDefinable {
public:
    // Number 0, empty name, no families, no session.
    GtmHatchingPattern() = default;
    ~GtmHatchingPattern() override = default;

    SymbolType GetSymbolType() const override { return HatchingPattern; }
    GtuString MakeSymbolPostfix(int32_t iNumber) const override { return GtxMakeSymbolPostfix(iNumber); }
    // The pattern's number in decimal.
    GtuString OnGetSymbolPostfix() const override { return MakeSymbolPostfix(m_iNumber); }

    // Same families (values within 1e-12, identical references, equal counts); names and numbers
    // are not compared. Raises GtuRuntimeError "!pzPattern.IsNull()".
    bool IsSamePattern(const GtuRefCountPtr<GtmHatchingPattern>& pzPattern) const;
    // Writes or reads the pattern (by the archive's direction); a failed read leaves the pattern
    // as it was.
    void Serialize(GtmArchive& ar);

    int32_t GetNumber() const { return m_iNumber; }
    void SetNumber(int32_t iNumber) { m_iNumber = iNumber; }
    const GtuString& GetName() const { return m_strName; }
    void SetName(const GtuString& strName) { m_strName = strName; }
    const std::vector<GtmHatchFamily>& GetFamilies() const { return m_zFamilies; }
    std::vector<GtmHatchFamily>& GetFamilies() { return m_zFamilies; }
    // The session of the container's owner model when the pattern was made (null: none).
    GtmModelSession* GetModelSession() const { return m_pModelSession; }
    void SetModelSessionForQomInternalUse(GtmModelSession* pSession) { m_pModelSession = pSession; }

private:
    int32_t m_iNumber = 0;
    GtuString m_strName;
    std::vector<GtmHatchFamily> m_zFamilies;
    GtmModelSession* m_pModelSession = nullptr;
};

} // namespace gtl
