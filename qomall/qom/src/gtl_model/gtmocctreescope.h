// The scope of an occurrence tree (runtime class "GtmOccTreeScope", creatable, base
// GtmElementOwnerScope): it creates, numbers and holds every occurrence and occurrence instance
// of the tree (occurrences and instances numbered 1, 2, 3 ... by counters of their own that never
// go down) and holds the root occurrence.
//
// Ownership: the occurrence list and the instance list hold one counted reference to each member;
// the root hook holds the root occurrence while paired; the tree hook holds nothing (the tree's
// hook holds the scope).
//
// Archive form: contents: the owner-scope part, the occurrence counter (u32), then the instance
// counter (u32). Relations: the owner-scope part, the tree hook (raw archives only), the root hook,
// the occurrence list, then the instance list (both saving their members' objects).
#pragma once

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"
#include "qomall/qom/src/gtl_model/gtmruh1to1.h"
#include "qomall/qom/src/gtl_model/gtmruh1ton.h"

#include <cstdint>

namespace gtl {

class GtmOccInst;
class GtmOccTree;
class GtmOccurrence;

class GtmOccTreeScope : public GtmElementOwnerScope {
    GTM_DECLARE_SERIAL(GtmOccTreeScope)

public:
    GtmOccTreeScope();
    // The instance and occurrence lists are emptied, the root and tree hooks unpaired.
    ~GtmOccTreeScope() override;

    void SerializeContents(GtmArchive& ar) override;
    void SerializeRelations(GtmArchive& ar) override;
    // Loading: a scope hook paired with a hook of another class is refused (GTM_ARCHIVE_BAD_CLASS).
    void OnPostSerializePhases(GtmArchive& ar) override;
    // The tree paired with the tree hook; null when unpaired.
    void OnGetOwnerElement(GtmSmartPtr<GtmElement>& rpzOwner) const override;
    // Makes sure of a root, deletes the parent instances of the root's derived occurrences (the
    // placements of this tree in other trees), then every occurrence and every instance (members
    // collected first), unpairs the tree, then the owner-scope part.
    void OnDeleteElement() override;

    // A new occurrence: the number is taken first (a failure later uses it up), then the
    // occurrence is created, put into the base's derived list (when a base is given), numbered
    // and appended.
    GtmSmartPtr<GtmOccurrence> CreateOccurrence(const GtmSmartPtr<GtmOccurrence>& pzBase);
    // A new instance: created first, put into the base's derived list (when a base is given),
    // then numbered and appended.
    GtmSmartPtr<GtmOccInst> CreateOccInst(const GtmSmartPtr<GtmOccInst>& pzBase);
    // A new occurrence that shows the representation of the list (when given), becomes the root
    // (a previous root stays in the occurrence list) and is configured.
    GtmSmartPtr<GtmOccurrence> CreateRootOccurrence(GtmRUH1ToN* pRepOccurrenceList);
    // The root, created without representation when there is none.
    GtmSmartPtr<GtmOccurrence> GetRootOccurrence();

    // The tree paired with the tree hook; null when unpaired.
    GtmSmartPtr<GtmOccTree> GetOccTree() const;
    enum class Counter { Occurrence, OccInst };
    // After loading: an element without id (negative) takes the next number of the counter.
    void NumberLoadedElementForQomInternalUse(GtmElement& zElement, Counter eCounter);

    uint32_t GetOccurrenceCounter() const { return m_nOccurrenceCounter; }
    uint32_t GetOccInstCounter() const { return m_nOccInstCounter; }
    GtmRUH1To1& GetOccTreeRUH() { return m_zOccTreeRUH; }
    GtmRUH1To1& GetRootOccurrenceRUH() { return m_zRootOccurrenceRUH; }
    GtmRUH1ToN& GetOccurrenceList() { return m_zOccurrenceListRUH; }
    GtmRUH1ToN& GetOccInstList() { return m_zOccInstListRUH; }

private:
    GtmRUH1To1 m_zOccTreeRUH;
    GtmRUH1To1 m_zRootOccurrenceRUH;
    GtmRUH1ToN m_zOccurrenceListRUH;
    GtmRUH1ToN m_zOccInstListRUH;
    uint32_t m_nOccurrenceCounter = 0;
    uint32_t m_nOccInstCounter = 0;
};

// What occurrences and instances share: the tree of the scope whose list holds the member hook
// (null when in no scope or the scope has no tree) ...
GtmSmartPtr<GtmOccTree> GtxOccTreeOfScopeMember(const GtmRUHNTo1& zScopeRUH);
// ... and the configured flag of their contents (u8; any non-zero byte reads as 1).
void GtxSerializeConfiguredFlag(GtmArchive& ar, uint8_t& rbConfigured);

} // namespace gtl
