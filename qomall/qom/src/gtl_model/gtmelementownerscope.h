// The scope that an element owner (component, representation, occurrence tree) owns: it holds the
// owner's attributes, aliases and imported elements, numbers the attributes it receives (element
// ids from 1) and the aliases it makes (alias indexes from 1). Runtime class
// "GtmElementOwnerScope", not creatable, base GtmObject.
//
// Ownership: each of the four lists is an owning 1-to-N head: it holds one counted reference to
// every member while it is a member (attributes through their owner-scope hook, aliases through
// their scope hook, imported elements through their owner hook; the fourth list holds elements
// restored from archives only). A member finds its scope as the owner of the head it is in. The
// scope does not hold its owner element: the derived scopes answer OnGetOwnerElement.
//
// Archive form:
// - contents: the next alias index (i64), then the element-id counter (u32) when the archive is
//   raw or its stored schema of "GtmElementOwnerScope" (bit 31 cleared) is 50 or more;
// - relations (delayed pass): the alias list, the imported-element list, the attribute list, each
//   saving its members' objects with the scope; then, when HasExtraElementList, the fourth list,
//   only in raw archives or from schema 20.
#pragma once

#include "qomall/qom/src/gtl_model/gtmelement.h"
#include "qomall/qom/src/gtl_model/gtmobject.h"
#include "qomall/qom/src/gtl_model/gtmruh1ton.h"
#include "qomall/qom/src/gtl_model/gtmsmartptr.h"

#include <cstdint>

namespace gtl {

class GtmAttribute;
class GtmElementAlias;

class GtmElementOwnerScope : public GtmObject {
    GTM_DECLARE_DYNAMIC(GtmElementOwnerScope)

public:
    // Four empty lists, next alias index 1, element-id counter 0.
    GtmElementOwnerScope();
    // The fourth list, the imported elements, the aliases, then the attributes leave: members that
    // nothing else holds are deleted.
    ~GtmElementOwnerScope() override;

    void SerializeContents(GtmArchive& ar) override;
    void SerializeRelations(GtmArchive& ar) override;

    // The operations the scope adds, in the order of their virtual slots.
    // The element owner that owns the scope (null when none).
    virtual void OnGetOwnerElement(GtmSmartPtr<GtmElement>& rpzOwner) const = 0;
    // Deletes the attributes, the aliases (with the imported elements bound to them) and the
    // imported elements, each list's members collected first; then the next alias index is 1 and
    // the element-id counter 0 again. The fourth list is left as it is.
    virtual void OnDeleteElement();
    // Whether this class's relations phase saves the fourth list (a representation scope saves it
    // itself).
    virtual bool HasExtraElementList() const { return true; }

    // Appends the attribute to the attribute list and gives it the next element id (the scope is
    // notified, the attribute not). Raises GtuRuntimeError "!pzAttribute.IsNull()".
    void AddAttribute(const GtmSmartPtr<GtmAttribute>& pzAttribute);
    // The next alias index, which then grows by 1 (the scope is notified).
    int64_t MakeNewAliasIndex();
    // A new alias of the element in this scope under the index (0: a new one): an index equal to
    // the next one moves the next index on without a look-up; any other index must be free and
    // moves the next index past it when it is not below it (unsigned comparison). The alias is
    // paired with the element, whose alias id becomes the index. Raises GtuRuntimeError
    // "pzOldAlias.IsNull()" (index in use, nothing changed) and "!pzElement.IsNull()".
    void CreateElementAliasWithSpecifiedIndex(GtmSmartPtr<GtmElementAlias>& rpzAlias, int64_t iIndex,
                                              const GtmSmartPtr<GtmElement>& pzElement);
    void CreateElementAlias(GtmSmartPtr<GtmElementAlias>& rpzAlias, const GtmSmartPtr<GtmElement>& pzElement);
    // The first alias of the alias list with that index; null when none.
    void LookupElementAliasById(GtmSmartPtr<GtmElementAlias>& rpzAlias, int64_t iIndex) const;

    int64_t GetNextAliasIndex() const { return m_nNextAliasIndex; }
    uint32_t GetElementIdCounter() const { return m_nElementIdCounter; }
    // The four lists.
    GtmRUH1ToN& GetAttributeList() { return m_zAttributeRUH; }
    GtmRUH1ToN& GetAliasList() { return m_zAliasRUH; }
    GtmRUH1ToN& GetImportedElementList() { return m_zImportedElementRUH; }
    GtmRUH1ToN& GetExtraElementList() { return m_zExtraElementRUH; }

protected:
    // The fourth list through the delayed pass: only in raw archives or from schema 20 (in the
    // collect pass it registers, with whether it has members, and saves its members' objects).
    void SerializeExtraListDelayed(GtmArchive& ar);

private:
    GtmRUH1ToN m_zAttributeRUH;
    GtmRUH1ToN m_zAliasRUH;
    GtmRUH1ToN m_zImportedElementRUH;
    GtmRUH1ToN m_zExtraElementRUH;
    int64_t m_nNextAliasIndex = 1;
    uint32_t m_nElementIdCounter = 0;
};

} // namespace gtl
