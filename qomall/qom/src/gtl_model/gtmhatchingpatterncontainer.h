// The hatching patterns of one model (a member of GtmModel): at most one pattern per number,
// each held by one counted reference of the map, and the owner model, whose session new
// patterns take.
//
// Archive form: the entry count (i64), then per entry in number order the pattern's form and its
// pointer symbol, then the counter (u32).
//
// Reading folds a pattern equal to one already read (same name, IsSamePattern) into the one
// found: the new pattern is released, the symbol stored after it is bound to the pattern found,
// and its number resolves to the pattern found (LookupHatchingPattern) unless a pattern of its
// own takes that number later. Entries already in the map are never removed by a fold. A second,
// different pattern under a number already taken is refused (GTM_ARCHIVE_BAD_INDEX).
#pragma once

#include "qomall/qom/src/gtl_model/gtmhatchingpattern.h"
#include "qomall/qom/src/gtl_utility/gturefcountptr.h"

#include <cstdint>
#include <map>

namespace gtl {

class GtmArchive;
class GtmModel;

class GtmHatchingPatternContainer {
public:
    using PatternPtr = GtuRefCountPtr<GtmHatchingPattern>;

    GtmHatchingPatternContainer() = default;
    // Releases every pattern.
    virtual ~GtmHatchingPatternContainer() = default;
    GtmHatchingPatternContainer(const GtmHatchingPatternContainer&) = delete;
    GtmHatchingPatternContainer& operator=(const GtmHatchingPatternContainer&) = delete;

    // A new, empty pattern (not entered) whose session is the owner model's (null without owner).
    PatternPtr CreateHatchingPattern() const;
    // Enters the pattern under its number; a number already taken changes nothing.
    void AddHatchingPatternToMap(const PatternPtr& pzPattern);
    // The pattern of the number (or the pattern a read folded that number into); null when none.
    PatternPtr LookupHatchingPattern(int32_t iNumber) const;
    // The first pattern in number order with the same name bytes (default code) and the same
    // families; null when none.
    PatternPtr FindSamePattern(const PatternPtr& pzPattern) const;
    // Removes the entry under the pattern's number (whatever pattern it holds) and clears the
    // given pattern's session. Raises GtuRuntimeError "!pzHatchingPattern.IsNull()" and
    // "Container don't have the target HatchingPattern" (no entry under that number).
    void RemoveHatchingPatternFromMap(const PatternPtr& pzHatchingPattern);

    // Writes or reads the whole container (by the archive's direction). A failed read keeps the
    // patterns read so far.
    void Serialize(GtmArchive& ar);

    const std::map<int32_t, PatternPtr>& GetPatterns() const { return m_zPatterns; }
    uint32_t GetCounter() const { return m_nCounter; }
    GtmModel* GetOwnerModel() const { return m_pOwnerModel; }
    void SetOwnerModel(GtmModel* pModel) { m_pOwnerModel = pModel; }

private:
    void Store(GtmArchive& ar);
    void Load(GtmArchive& ar);

    uint32_t m_nCounter = 0;
    std::map<int32_t, PatternPtr> m_zPatterns;
    // Numbers of patterns a read folded into an equal one -> the pattern they resolve to.
    std::map<int32_t, PatternPtr> m_zFoldedNumbers;
    GtmModel* m_pOwnerModel = nullptr;
};

GtmArchive& operator<<(GtmArchive& ar, GtmHatchingPatternContainer& zContainer);
GtmArchive& operator>>(GtmArchive& ar, GtmHatchingPatternContainer& zContainer);

} // namespace gtl
