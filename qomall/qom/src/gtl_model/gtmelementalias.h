// The alias of an element: a small model object in the element's owner scope, under an index
// unique in that scope, paired one to one with the element. Runtime class "GtmElementAlias",
// creatable, base GtmObject.
//
// Ownership: the scope's alias list holds the alias (through the scope hook, while it is a
// member); the element hook and the element's alias hook hold nothing either way; the
// referring-element list (the imported elements bound to the alias, through their alias hooks)
// holds nothing either way. Deleting the alias (DeleteElement) deletes the imported elements
// bound to it.
//
// Archive form:
// - contents: the index (i64), then the id list (u32 count, then each value as a u64);
// - relations (delayed pass): the scope hook, the element hook, then, in raw archives only, the
//   referring-element list.
#pragma once

#include "qomall/qom/src/gtl_model/gtmobject.h"
#include "qomall/qom/src/gtl_model/gtmruh1to1.h"
#include "qomall/qom/src/gtl_model/gtmruh1ton.h"
#include "qomall/qom/src/gtl_model/gtmruhnto1.h"
#include "qomall/qom/src/gtl_model/gtmsmartptr.h"

#include <cstdint>
#include <vector>

namespace gtl {

class GtmAliasPath;
class GtmElement;
class GtmElementOwnerScope;
class GtmImportedElementBase;

class GtmElementAlias : public GtmObject {
    GTM_DECLARE_SERIAL(GtmElementAlias)

public:
    // Index 0, in no scope, not paired, no referring element, empty id list.
    GtmElementAlias();
    // The referring elements leave the list, the element is unpaired, the scope hook leaves its
    // list (all with notifications).
    ~GtmElementAlias() override;

    void SerializeContents(GtmArchive& ar) override;
    void SerializeRelations(GtmArchive& ar) override;
    // Loading: a one-to-one hook paired with a hook of another class is refused (GTM_ARCHIVE_BAD_CLASS).
    void OnPostSerializePhases(GtmArchive& ar) override;
    // True when the alias belongs to no scope.
    bool IsDeletedObject() const override { return !m_zScopeRUH.IsAttached(); }

    // The element the alias stands for; null when unpaired.
    GtmSmartPtr<GtmElement> GetReferredElement() const;
    // Appends the referred element, when there is one, to the vector (not cleared first). Raises
    // GtuRuntimeError "pzElements != NULL".
    void Resolve(std::vector<GtmSmartPtr<GtmElement>>* pzElements) const;
    // Binds the imported element to this alias: its alias hook is appended to the referring list
    // unless it is there already (it leaves another alias's list first). Raises GtuRuntimeError
    // "!pzImportedElementBase.IsNull()".
    void AddReferringElement(const GtmSmartPtr<GtmImportedElementBase>& pzImportedElementBase);
    // The path of this alias from the outermost owner: this index last, the indexes of the aliases
    // of the owners above it before (made when missing). Only for an alias in a scope with an
    // owner element. Raises GtuRuntimeError "!pzScope.IsNull()", "!pzOwner.IsNull()" and
    // "!pzAlias.IsNull()".
    void GetAliasPath(GtmAliasPath& rzPath);
    // Deletes the imported elements bound to the alias, unpairs the element and leaves the scope
    // (whose reference goes: the alias is deleted when it was the last).
    void DeleteElement();

    // The scope that holds the alias; null when none.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const;
    // The hooks.
    GtmRUHNTo1& GetScopeRUH() { return m_zScopeRUH; }
    GtmRUH1To1& GetElementRUH() { return m_zElementRUH; }
    GtmRUH1ToN& GetReferringElementList() { return m_zReferringElementRUH; }
    int64_t GetIndex() const { return m_nIndex; }
    void SetIndexForQomInternalUse(int64_t nIndex) { m_nIndex = nIndex; }
    const std::vector<uint64_t>& GetIdList() const { return m_zIdList; }

private:
    GtmRUHNTo1 m_zScopeRUH;
    GtmRUH1To1 m_zElementRUH;
    GtmRUH1ToN m_zReferringElementRUH;
    int64_t m_nIndex = 0;
    std::vector<uint64_t> m_zIdList;
};

} // namespace gtl
