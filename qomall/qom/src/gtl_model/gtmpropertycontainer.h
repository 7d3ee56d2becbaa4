// The properties of one owner: a list of GtmPropertyValue entries, each carrying the meaning code
// of its property key (category 1) in its slot word. Codes are unique within a container.
//
// The order is the order of insertion, except that a removal moves the last entry into the
// removed entry's place. Appending and removing rebuild the list at its exact size; an append
// builds the new list before it replaces the old one, so a failed copy leaves the container as it
// was. Entries are found by a linear search (containers hold few properties).
//
// Callers name properties by key text: a narrow text in the process-wide default code page,
// turned into a meaning code through the owner's model session. Every look-up by key, also a
// failed one, registers the key. Every element is a container (a non-public second base of
// GtmElement); subclasses change its behaviour through the virtual hooks below.
//
// Archive form: raw archives store the codes (compact u32 count, then per entry compact u32 code
// and the value, empty entries too). Other archives store the key texts as UTF-8 (the GtuString
// form) in ascending byte order of that UTF-8 text, leaving out empty values (major 0), hatching
// references that name no pattern, and, for a "GTL" library version below 2, majors 16 and up.
// Reading needs the owner's session ("pzModel != NULL") before anything is read; the count is
// checked against the bytes left before anything is allocated.
#pragma once

#include "qomall/qom/src/gtl_model/gtmpropertyvalue.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace gtl {

class GtmArchive;
class GtmModelSession;
class GtmObject;

class GtmPropertyContainer {
public:
    // An empty container.
    GtmPropertyContainer() = default;
    // Destroys the entries.
    virtual ~GtmPropertyContainer();
    GtmPropertyContainer(const GtmPropertyContainer&) = delete;
    GtmPropertyContainer& operator=(const GtmPropertyContainer&) = delete;

    // The hooks, in the order of the class's virtual operations.
    // The stored value of the code; null when absent.
    virtual GtmPropertyValue* OnGetProperty(uint32_t nCode);
    // Removes the entry of the code (owner notified first); false when there is none.
    virtual bool OnRemoveProperty(uint32_t nCode);
    // Whether the source's property of the key may be copied: true for majors 1-4, 6-9, 11-17.
    // Raises GtuRuntimeError "pzSourceContainer != NULL".
    virtual bool IsCopiablePropertyFrom(const std::string& strKey, GtmPropertyContainer* pzSourceContainer);
    // Before and after a change of the code's entry; nothing in the base.
    virtual void OnPrePropertyModified(uint32_t) { }
    virtual void OnPropertyModified(uint32_t) { }
    // Adds the key of every entry to the set (CollectAllStoredPropertyKey).
    virtual void OnCollectAllPropertyKey(std::set<std::string>* pzCollectedKeys);
    // True when there are no entries.
    virtual bool OnIsEmptyPropertyContainer();
    // The model object that owns the container.
    virtual GtmObject* GetPropertyOwnerObject() = 0;
    // The owner's model session; may be null.
    virtual GtmModelSession* GetPropertyModelSession() = 0;

    // Look-up. The position of the first entry with the code, -1 when none.
    int32_t FindKeyIndexFromMap(uint32_t nCode) const;
    // The entry of the code; null when absent.
    GtmPropertyValue* GetStoredProperty(uint32_t nCode);
    // OnGetProperty; when present and pOut is given, *pOut is assigned the stored value.
    bool GetProperty(uint32_t nCode, GtmPropertyValue* pOut = nullptr);
    bool GetProperty(const std::string& strKey, GtmPropertyValue* pOut = nullptr);
    // The stored type word; 0 when absent.
    uint32_t GetPropertyType(uint32_t nCode);
    uint32_t GetPropertyType(const std::string& strKey);
    // The code of the key in category 1 of the owner's session, registered when new.
    uint32_t GetMeaningCode(const std::string& strKey);
    // The key of a code, in the default code page.
    std::string GetKeyFromMeaningCode(uint32_t nCode);
    // The owner's session. Raises GtuRuntimeError "pzModel != NULL" when it has none.
    GtmModelSession* GetModelSessionForPropertyContainer();
    // Adds the key text of every entry. Raises GtuRuntimeError "pzCollectedKeys != NULL".
    void CollectAllStoredPropertyKey(std::set<std::string>* pzCollectedKeys);

    // The entries in list order (read-only).
    size_t GetPropertyCount() const { return m_zEntries.size(); }
    const GtmPropertyValue& GetPropertyAt(size_t nIndex) const { return m_zEntries.at(nIndex); }

    // Changes. Sets the code's value: an existing entry keeps its place, a new one is appended.
    // The owner is notified before anything changes.
    void SetProperty(uint32_t nCode, const GtmPropertyValue& value);
    void SetProperty(const std::string& strKey, const GtmPropertyValue& value);
    // OnPrePropertyModified, OnRemoveProperty, and OnPropertyModified when removed.
    bool RemoveProperty(uint32_t nCode);
    bool RemoveProperty(const std::string& strKey);
    // Removes the entry at a position: the last entry takes its place, then the list is rebuilt
    // at its new size.
    void RemoveKeyFromMapByIndex(int32_t iIndex);
    // Copies the source's property of the key when IsCopiablePropertyFrom allows it.
    bool SetPropertyFrom(const std::string& strKey, GtmPropertyContainer* pzSourceContainer);
    // Transforms every entry (owner notified first); entries of type word 0x30008 are removed.
    // A kernel exception of one entry is traced as ignored and the next entry follows.
    void TransformProperties(double dZeroTol, const double adMatrix[16]);
    // Storing: operator<<; loading: operator>>.
    void Serialize(GtmArchive& ar);

    friend GtmArchive& operator<<(GtmArchive& ar, const GtmPropertyContainer& container);
    friend GtmArchive& operator>>(GtmArchive& ar, GtmPropertyContainer& container);

private:
    // Replaces the list by a copy of nCount entries of the old one, plus pAppended (with nCode)
    // when given; the old list is destroyed only once the new one is complete.
    void RebuildList(size_t nCount, const GtmPropertyValue* pAppended, uint32_t nCode);

    std::vector<GtmPropertyValue> m_zEntries;
};

} // namespace gtl
