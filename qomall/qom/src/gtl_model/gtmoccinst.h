// An occurrence instance of an occurrence tree (runtime class "GtmOccInst", creatable, base
// GtmElement): it places one child occurrence under one parent occurrence and carries the
// placement's properties.
//
// A derived instance (made by mirroring) shows the properties of its base chain: its own value
// wins, its own cancel mark (an entry of major 10, tested on the low byte of the type word) hides
// the inherited value, and a property it does not store is looked up in its base, and so on.
// Any property change configures the instance, which configures its parent occurrence and so on
// up to the root.
//
// Ownership: the tree scope's instance list, the parent occurrence's child list and the base
// instance's derived list each hold the instance while it is a member (a base holds its derived
// instances); the child hook holds the child occurrence.
//
// Archive form: contents: the element part, then the configured flag (u8; any non-zero byte reads
// as 1). Relations: the element part, the tree-scope hook, the parent hook, the child hook, the
// base hook (raw archives only: the base's derived list restores it), then the derived list.
// After loading, an instance without id in a tree scope takes the scope's next instance number,
// then the object plug-in is told.
#pragma once

#include "qomall/qom/src/gtl_model/gtmelement.h"
#include "qomall/qom/src/gtl_model/gtmruh1to1.h"
#include "qomall/qom/src/gtl_model/gtmruh1ton.h"
#include "qomall/qom/src/gtl_model/gtmruhnto1.h"

#include <cstdint>
#include <set>
#include <string>

namespace gtl {

class GtmOccTree;
class GtmOccTreeScope;
class GtmOccurrence;

class GtmOccInst : public GtmElement {
    GTM_DECLARE_SERIAL(GtmOccInst)

public:
    // All hooks unlinked, not configured.
    GtmOccInst();
    // Leaves the attach maps of its session's model (GtmModel::RemoveAttachOccTreeData; nothing
    // without a session), then unlinks what is still linked: derived list (each derived instance
    // loses the list's reference), base, child pairing (the child occurrence loses its
    // reference), parent list, scope list.
    ~GtmOccInst() override;

    void SerializeContents(GtmArchive& ar) override;
    void SerializeRelations(GtmArchive& ar) override;
    // Loading: a one-to-one hook paired with a hook of another class is refused (GTM_ARCHIVE_BAD_CLASS).
    void OnPostSerializePhases(GtmArchive& ar) override;
    // Numbers an instance loaded without id, then GtmObjectPlugin::OnPostSerializeOccInst
    // (GtuRuntimeError "pzPlugin != NULL" without a plug-in).
    void OnPostSerialize(GtmArchive& ar) override;
    // The tree scope whose instance list holds it; null when none.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // Deletes its child occurrence and its derived instances (collected first), then leaves its
    // base's derived list, its parent's child list and the tree scope's list; its generic
    // relations go.
    void OnDeleteElement() override;

    // Queries; null when the link is absent.
    GtmSmartPtr<GtmOccTree> GetOccTree() const;
    GtmSmartPtr<GtmOccurrence> GetChildOccurrence() const;
    GtmSmartPtr<GtmOccurrence> GetParentOccurrence() const;
    GtmSmartPtr<GtmOccInst> GetBaseOccInst() const;
    // The first configured instance along the base chain (this one when configured); the last of
    // the chain when none is.
    GtmSmartPtr<GtmOccInst> GetOriginalOccInst();
    bool IsConfigured() const { return m_bConfigured != 0; }

    // Stores a cancel mark of the code (with the container's notifications: the instance is
    // configured).
    void CancelProperty(uint32_t nCode);
    // Whether the instance's own entry of the code (or key, registered when new) is a cancel mark;
    // inherited entries do not count.
    bool IsCancelledProperty(uint32_t nCode);
    bool IsCancelledProperty(const std::string& strKey);
    // Sets the configured flag once, configuring the parent occurrence first.
    void Configure();
    // Moves the instance to the end of the new base's derived list (which holds it). Raises
    // GtuRuntimeError "!pNewBaseInst.IsNull()".
    void SetBaseInstanceForQomInternalUse(const GtmSmartPtr<GtmOccInst>& pNewBaseInst);

    GtmRUHNTo1& GetOccTreeScopeRUH() { return m_zOccTreeScopeRUH; }
    GtmRUHNTo1& GetParentOccurrenceRUH() { return m_zParentOccurrenceRUH; }
    GtmRUH1To1& GetChildOccurrenceRUH() { return m_zChildOccurrenceRUH; }
    GtmRUHNTo1& GetBaseOccInstRUH() { return m_zBaseOccInstRUH; }
    GtmRUH1ToN& GetDerivedOccInstList() { return m_zDerivedOccInstListRUH; }

    // The property container's hooks.
    // The own entry (null for a cancel mark), else the base chain's.
    GtmPropertyValue* OnGetProperty(uint32_t nCode) override;
    // False when the property is not visible. Otherwise the own entry goes; when a base still
    // shows a value (or there was no own entry), a cancel mark takes its place. True then.
    bool OnRemoveProperty(uint32_t nCode) override;
    // True for a cancel mark of the source, else the base rule. Raises GtuRuntimeError
    // "pzSourceContainer != NULL".
    bool IsCopiablePropertyFrom(const std::string& strKey, GtmPropertyContainer* pzSourceContainer) override;
    // Configure.
    void OnPropertyModified(uint32_t nCode) override;
    // The own keys and those of the base's original instance, less every key cancelled here
    // (also keys the caller put in). Raises GtuRuntimeError "pzCollectedKeys != NULL".
    void OnCollectAllPropertyKey(std::set<std::string>* pzCollectedKeys) override;
    // Whether no property is visible.
    bool OnIsEmptyPropertyContainer() override;

private:
    GtmSmartPtr<GtmOccTreeScope> GetOccTreeScope() const;

    GtmRUHNTo1 m_zOccTreeScopeRUH;
    GtmRUHNTo1 m_zParentOccurrenceRUH;
    GtmRUH1To1 m_zChildOccurrenceRUH;
    GtmRUHNTo1 m_zBaseOccInstRUH;
    GtmRUH1ToN m_zDerivedOccInstListRUH;
    uint8_t m_bConfigured = 0;
    uint8_t m_nWalks = 0; // GtmOccWalkGuard marks; never stored
};

} // namespace gtl
