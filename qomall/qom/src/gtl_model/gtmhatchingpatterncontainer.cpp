/*
 * Holds a model's patterns in a map by number, with a second map for numbers that a read folded
 * into an equal pattern. Storing walks the first map alone, so folded numbers are not written.
 * Loading makes each pattern, reads its content, looks for an equal one already read and then
 * either enters the new one or folds it. Both directions put a pointer symbol after each pattern
 * and the counter at the end, so Store and Load have to change together.
 */
#include "qomall/qom/src/gtl_model/gtmhatchingpatterncontainer.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmmodel.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GtmHatchingPatternContainer::PatternPtr GtmHatchingPatternContainer::CreateHatchingPattern() const
{
    GTU_TRY_BEGIN("GtmHatchingPatternContainer::CreateHatchingPattern")
        PatternPtr pzPattern(new GtmHatchingPattern);
        pzPattern->SetModelSessionForQomInternalUse(m_pOwnerModel ? m_pOwnerModel->GetModelSession() : nullptr);
        return pzPattern;
    GTU_TRY_END
}

void GtmHatchingPatternContainer::AddHatchingPatternToMap(const PatternPtr& pzPattern)
{
    GTU_TRY_BEGIN("GtmHatchingPatternContainer::AddHatchingPatternToMap")
        GTU_REQUIRE(!pzPattern.IsNull(), "!pzHatchingPattern.IsNull()");
        // The key is the number at this moment: a later SetNumber does not move the entry, while
        // removal looks under the number the pattern has then.
        m_zPatterns.emplace(pzPattern->GetNumber(), pzPattern);
    GTU_TRY_END
}

GtmHatchingPatternContainer::PatternPtr GtmHatchingPatternContainer::LookupHatchingPattern(int32_t iNumber) const
{
    auto it = m_zPatterns.find(iNumber);
    if (it != m_zPatterns.end()) return it->second;
    // Numbers folded on reading are asked second. With 7 folded into 3, looking up 7 returns the
    // pattern whose own GetNumber is 3.
    it = m_zFoldedNumbers.find(iNumber);
    return it == m_zFoldedNumbers.end() ? PatternPtr() : it->second;
}

GtmHatchingPatternContainer::PatternPtr GtmHatchingPatternContainer::FindSamePattern(const PatternPtr& pzPattern) const
{
    GTU_TRY_BEGIN("GtmHatchingPatternContainer::FindSamePattern")
        GTU_REQUIRE(!pzPattern.IsNull(), "!pzPattern.IsNull()");
        GtuString strName = pzPattern->GetName();
        const std::string& strBytes = strName.GetString();
        for (const auto& [iNumber, pzCandidate] : m_zPatterns) {
            GtuString strOther = pzCandidate->GetName();
            // IsSamePattern ignores names, so the name bytes are compared here; when they differ,
            // the families are not walked.
            if (strOther.GetString() == strBytes && pzCandidate->IsSamePattern(pzPattern)) return pzCandidate;
        }
        return {};
    GTU_TRY_END
}

void GtmHatchingPatternContainer::RemoveHatchingPatternFromMap(const PatternPtr& pzHatchingPattern)
{
    GTU_TRY_BEGIN("GtmHatchingPatternContainer::RemoveHatchingPatternFromMap")
        GTU_REQUIRE(!pzHatchingPattern.IsNull(), "!pzHatchingPattern.IsNull()");
        const auto it = m_zPatterns.find(pzHatchingPattern->GetNumber());
        GTU_REQUIRE(it != m_zPatterns.end(), "Container don't have the target HatchingPattern");
        const PatternPtr pzKeep = pzHatchingPattern; // the entry may hold the last other reference
        m_zPatterns.erase(it);
        pzKeep->SetModelSessionForQomInternalUse(nullptr);
    GTU_TRY_END
}

void GtmHatchingPatternContainer::Serialize(GtmArchive& ar)
{
    if (ar.IsStoring()) {
        Store(ar);
    } else {
        Load(ar);
    }
}

void GtmHatchingPatternContainer::Store(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmHatchingPatternContainer::Store")
        ar << static_cast<int64_t>(m_zPatterns.size());
        for (const auto& [iNumber, pzPattern] : m_zPatterns) {
            pzPattern->Serialize(ar);
            // The pattern has two bases, so the address of its GtmSymbolDefinable part can differ
            // from that of the object; Load casts to the same base.
            void* pSymbol = static_cast<GtmSymbolDefinable*>(pzPattern.Get());
            ar.SerializePointerSymbol(pSymbol);
        }
        ar << m_nCounter;
    GTU_TRY_END
}

void GtmHatchingPatternContainer::Load(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmHatchingPatternContainer::Load")
        m_zPatterns.clear();
        m_zFoldedNumbers.clear();
        m_nCounter = 0;
        // A pattern takes at least its number, a name and a family count.
        const uint64_t nEntries = ar.ReadCheckedInt64Count(3 * ar.MinIntegerBytes(4));
        for (uint64_t i = 0; i < nEntries; ++i) {
            PatternPtr pzNew = CreateHatchingPattern();
            pzNew->Serialize(ar);
            // Example: 3 and 7 are equal and stored in that order. 3 is entered; 7 finds 3, gets
            // an entry in the folded map, and its symbol is bound to pattern 3. An equal pattern
            // repeating a number already entered changes neither map.
            PatternPtr pzInUse = FindSamePattern(pzNew);
            if (pzInUse.IsNull()) {
                // Checked: a writer enters one pattern per number; a second, different one under
                // a number already taken would have its symbol bound to a pattern nothing keeps.
                if (m_zPatterns.count(pzNew->GetNumber()) != 0)
                    GtxThrowArchiveException(GTM_ARCHIVE_BAD_INDEX, ar.GetFilePath());
                AddHatchingPatternToMap(pzNew);
                pzInUse = pzNew;
            } else if (m_zPatterns.count(pzNew->GetNumber()) == 0) {
                // Folded: the stored number resolves to the pattern found; nothing is removed.
                m_zFoldedNumbers.emplace(pzNew->GetNumber(), pzInUse);
            }
            // Read for entered and folded patterns alike, since a symbol follows each pattern in
            // the archive.
            void* pSymbol = static_cast<GtmSymbolDefinable*>(pzInUse.Get());
            ar.SerializePointerSymbol(pSymbol);
        }
        ar >> m_nCounter;
    GTU_TRY_END
}

GtmArchive& operator<<(GtmArchive& ar, GtmHatchingPatternContainer& zContainer)
{
    zContainer.Serialize(ar);
    return ar;
}

GtmArchive& operator>>(GtmArchive& ar, GtmHatchingPatternContainer& zContainer)
{
    zContainer.Serialize(ar);
    return ar;
}

} // namespace gtl
