// The element that stands for one section of a triangle set while the set belongs to a polygon
// volume. Runtime class "GtmTriangleSetSection", creatable, base GtmElement.
//
// Ownership: the element owns its section (deleted by its destructor); while bound, the set's
// multi-section holds the same section in the element's slot, marked as not owned there. The set's
// list of section elements holds the only lasting counted references to the element; the element
// keeps plain pointers to the set and the volume (no reference either way).
//
// Bound: the section index is fixed once set (-1 before); binding to another index is refused.
// Operations report refusals through GtmEpFailureHook and a false result; they raise only what the
// calls they make raise.
//
// Archive form, contents: the element part; extended archives: the out-of-core key (u32); the
// section index (u32, -1 as its bit pattern); extended archives: the section's records. Smart
// pointers: the element part once more, then the volume (object reference). A loaded element of an
// extended archive puts its own section into its slot (smart-pointer phase and after the relation
// phases); in other archives the set brings the sections and the set's ValidateEpSection hands each
// element the section of its slot.
#pragma once

#include "qomall/qom/src/gtl_model/gtmelement.h"

#include <cstdint>

namespace gtl {

class GtmEpSection;
class GtmPolygonVolume;
class GtmTriangleSet;

class GtmTriangleSetSection : public GtmElement {
    GTM_DECLARE_SERIAL(GtmTriangleSetSection)

public:
    // No set, no volume, no section, index -1, key 0.
    GtmTriangleSetSection() = default;
    // Deletes the element's section.
    ~GtmTriangleSetSection() override;

    void SerializeContents(GtmArchive& ar) override;
    // The element part only.
    void SerializeRelations(GtmArchive& ar) override;
    void SerializeSmartPtrs(GtmArchive& ar) override;
    // Loading: binds the loaded section into its slot again (extended archives).
    void OnPostSerializePhases(GtmArchive& ar) override;
    // Always a null handle: section elements belong to no owner scope.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // Deletes the generic relation list.
    void OnDeleteElement() override;

    // Stores the set and the set's volume (null when the set is null or not attached).
    void SetTriangleSet(GtmTriangleSet* pSet);
    // Binds the element to slot iIndex of the set's multi-section. bUseOwnSection: the element's
    // section goes into the slot (a section the slot owned is deleted); otherwise the element's
    // section (if any) is deleted and the slot's section is handed to the element. Refused (hook,
    // false) for a null set, bTakeOwnership false, another index than the bound one, no own section
    // with bUseOwnSection, or a refusal of the multi-section. Binding the same index and section
    // again succeeds and changes nothing.
    bool CombineSection(int64_t iIndex, GtmTriangleSet* pSet, bool bUseOwnSection, bool bTakeOwnership);
    // Empties the element's slot (a section the slot still owned is deleted); index and section stay
    // with the element. False, without the hook, unless bound, holding a section and pSet is the
    // element's own set.
    bool UnCombineSection(GtmTriangleSet* pSet);
    // Gives the element's section back to its slot, owned there again; the element keeps its index
    // and holds no section afterwards. False unless bound to pSet with its section in the slot.
    bool ReturnSectionForQomInternalUse(GtmTriangleSet* pSet);

    GtmTriangleSet* GetTriangleSet() const { return m_pTriangleSet; }
    GtmPolygonVolume* GetPolygonVolume() const { return m_pVolume; }
    GtmEpSection* GetSection() const { return m_pSection; }
    int32_t GetSectionIndex() const { return m_iSectionIndex; }
    uint32_t GetOutOfCoreKey() const { return m_nOutOfCoreKey; }
    void SetOutOfCoreKey(uint32_t nKey) { m_nOutOfCoreKey = nKey; }

private:
    // What the smart-pointer phase and the end of the relation phases share on loading: the set
    // found through the volume and, in extended archives, the loaded section put into its slot.
    void BindAfterLoading(GtmArchive& ar, bool bReadVolume);

    GtmPolygonVolume* m_pVolume = nullptr; // no count
    GtmTriangleSet* m_pTriangleSet = nullptr; // no count
    GtmEpSection* m_pSection = nullptr; // owned
    int32_t m_iSectionIndex = -1;
    uint32_t m_nOutOfCoreKey = 0;
};

} // namespace gtl
