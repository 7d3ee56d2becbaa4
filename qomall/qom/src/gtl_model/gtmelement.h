// The abstract base of every model element (runtime class "GtmElement", not creatable, base
// GtmObject): components, representations, occurrences, attributes, imported elements, the child
// elements of representations, polygon faces, triangle-set sections and wrappers.
//
// An element is a GtmObject and, not publicly, a GtmPropertyContainer: its properties are reached
// through the operations made public below (or GetPropertyContainer). On top of these it carries:
// - a 1-to-1 hook to its alias (GtmElementAlias); no counted reference is held either way;
// - its generic relations (GtmGenericRUHList), owned, created on first use;
// - an element id: signed 32-bit, -1 until the owner scope numbers the element (from 1); stored
//   as an unsigned 32-bit value;
// - an alias id: signed 64-bit, 0 until the owner scope makes an alias; then the alias's index.
// The owner scope is found through GetElementOwnerScope of each element class.
//
// Archive form:
// - contents: the property container, the alias id (i64), then the element id (u32) when the
//   archive is raw or its stored schema of "GtmElement" (bit 31 cleared) is 50 or more;
// - relations: the alias hook through the delayed pass;
// - generic relations: inside the top-object phase of a model archive the list's own form when
//   the element has a list (nothing otherwise); elsewhere one byte (1: the list's form follows,
//   0: no list). Loading inside the top-object phase reads the list's form when the chunk holds
//   any byte, so relations written by the top-object phase load again.
#pragma once

#include "qomall/qom/src/gtl_model/gtmgenericruhlist.h"
#include "qomall/qom/src/gtl_model/gtmobject.h"
#include "qomall/qom/src/gtl_model/gtmpropertycontainer.h"
#include "qomall/qom/src/gtl_model/gtmruh1to1.h"
#include "qomall/qom/src/gtl_model/gtmsmartptr.h"
#include "qomall/qom/src/gtl_utility/gtustring.h"

#include <cstdint>
#include <memory>
#include <string>

namespace gtl {

class GtmElementAlias;
class GtmElementOwnerScope;

class GtmElement : public GtmObject, protected GtmPropertyContainer {
    GTM_DECLARE_DYNAMIC(GtmElement)

public:
    // No alias, no relation list, element id -1, alias id 0, no properties.
    GtmElement();
    // Deletes the relation list; an alias paired with the element is notified and unpaired.
    ~GtmElement() override;

    // GtmObject operations that the element replaces.
    // Deletes the relation list.
    void OnFinalize() override;
    void SerializeContents(GtmArchive& ar) override;
    void SerializeRelations(GtmArchive& ar) override;
    // Loading: a one-to-one hook paired with a hook of another class is refused (GTM_ARCHIVE_BAD_CLASS).
    void OnPostSerializePhases(GtmArchive& ar) override;
    void SerializeGenericRelations(GtmArchive& ar) override;
    // The post-attach event (7) to the observers.
    void OnPostSerialize(GtmArchive& ar) override;
    // The GtmObject behaviour, then the pre-detach event (8).
    void OnPreDeleteThisWithoutThrowEvent() override;
    // True when the element was numbered by a scope (id >= 0) and has no owner scope any more.
    bool IsDeletedObject() const override;

    // The operations each element class adds, in the order of their virtual slots.
    // The element's owner scope; null when it has none.
    virtual GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const = 0;
    // The class's own deletion work, run by DeleteElement: deletes what the element owns and
    // leaves the lists it is a member of.
    virtual void OnDeleteElement() = 0;
    virtual bool IsComponent() const { return false; }
    // The type word of the key's property, 0 when absent.
    virtual uint32_t OnGetPropertyTypeForQomInternalUse(const std::string& strKey);
    // RemoveProperty of the key.
    virtual bool OnRemovePropertyForQomInternalUse(const std::string& strKey);
    // The number of properties copied from outside the value list; 0 in the base.
    virtual uint32_t CopyPropertiesOutOfValueMapFrom(const GtmSmartPtr<GtmElement>& pzSourceElement);
    // After TransformProperties (tolerance, 4x4 matrix of 16 doubles): what the class rewrites
    // besides its property values; nothing in the base.
    virtual void OnPostTransformProperties(double /*dZeroTol*/, const double /*adMatrix*/[16]) { }

    // Deletes the element: OnDeleteElement under a counted reference, then the owner's keep-alive
    // reference (bit 0 of the header's count) is dropped when marked. Raises GtuRuntimeError
    // "GetObjectHeader() != NULL" when OnDeleteElement left the element without header.
    void DeleteElement();
    // Copies every copiable property of the source (keys in ascending order) and returns how many
    // were copied; a kernel exception of one key is traced as ignored. Raises GtuRuntimeError
    // "!pzSourceElement.IsNull()".
    uint32_t CopyPropertiesFrom(const GtmSmartPtr<GtmElement>& pzSourceElement);
    // The element owning this element's scope; null without a scope.
    GtmSmartPtr<GtmElement> GetElementOwner() const;
    // The element's alias, made by its owner scope when it has none (and, up the owner chain,
    // the aliases of its owners). Raises GtuRuntimeError "!pzScope.IsNull()" and "!pzAliasTemp.IsNull()".
    GtmSmartPtr<GtmElementAlias> PrepareElementAlias();

    // Text properties in the default code page. GetTextProperty raises GtuRuntimeError
    // "GetPropertyMajorType() == GTM_PROPTYPE_TEXT" for a value of another kind when pstrOut is given.
    bool GetTextProperty(const std::string& strKey, std::string* pstrOut = nullptr);
    void SetTextProperty(const std::string& strKey, const std::string& strText);

    // Generic relations. The code of a relation key (category 0 of the element's session). The
    // narrow form takes valid UTF-8 as UTF-8, any other text in the default code page.
    uint32_t PrepareGruhMeaningCode(const GtuString& strKey);
    uint32_t PrepareGruhMeaningCode(const std::string& strKey);
    // The relation list, created empty on the first call.
    GtmGenericRUHList* GetGenericRUHList();
    // The list when it exists; null otherwise (nothing is created).
    GtmGenericRUHList* FindGenericRUHList() const { return m_pGenericRUHList.get(); }
    void DeleteGenericRUHList();
    // Relations of the code on the chosen sides; 0 without a list.
    uint64_t GetGruhListSize(uint32_t nCode, bool bMaster, bool bSlave) const;
    GtmGenericRUHListIterator GetGruhMasterListBegin(uint32_t nCode) const;
    GtmGenericRUHListIterator GetGruhMasterListEnd(uint32_t nCode) const;
    // Deletes the relation of the code from this element (master) to the slave; false when there
    // is none. Raises GtuRuntimeError "!pzSlaveElem.IsNull()".
    bool RemoveGruhRelation(const GtmSmartPtr<GtmElement>& pzSlaveElem, uint32_t nCode);
    // The element of one end of a relation: the element whose list holds the hook (the master
    // hook gives the master, the slave hook the slave); null for a null hook or one in no list.
    static GtmSmartPtr<GtmElement> GetOtherObjectOfRelation(const GtmGenericRUHListRelationHook* pHook);

    // Ids, as the owner scope gives them (the scope notifies; these setters do not).
    int32_t GetElementId() const { return m_iElementId; }
    void SetElementIdForQomInternalUse(int32_t iElementId) { m_iElementId = iElementId; }
    int64_t GetAliasId() const { return m_iAliasId; }
    void SetAliasIdForQomInternalUse(int64_t iAliasId) { m_iAliasId = iAliasId; }
    // The hook that pairs with the alias's element hook.
    GtmRUH1To1& GetAliasRUH() { return m_zAliasRUH; }
    // The alias paired with the element; null when it has none.
    GtmSmartPtr<GtmElementAlias> GetElementAlias() const;

    // The property container of the element.
    GtmPropertyContainer* GetPropertyContainer() { return this; }
    using GtmPropertyContainer::CollectAllStoredPropertyKey;
    using GtmPropertyContainer::GetKeyFromMeaningCode;
    using GtmPropertyContainer::GetMeaningCode;
    using GtmPropertyContainer::GetProperty;
    using GtmPropertyContainer::GetPropertyAt;
    using GtmPropertyContainer::GetPropertyCount;
    using GtmPropertyContainer::GetPropertyType;
    using GtmPropertyContainer::GetStoredProperty;
    using GtmPropertyContainer::RemoveProperty;
    using GtmPropertyContainer::SetProperty;
    using GtmPropertyContainer::SetPropertyFrom;
    using GtmPropertyContainer::TransformProperties;

protected:
    // The container's owner: this element and its session.
    GtmObject* GetPropertyOwnerObject() override { return this; }
    GtmModelSession* GetPropertyModelSession() override { return GetModelSession(); }

private:
    GtmRUH1To1 m_zAliasRUH;
    std::unique_ptr<GtmGenericRUHList> m_pGenericRUHList;
    int32_t m_iElementId = -1;
    int64_t m_iAliasId = 0;
};

} // namespace gtl
