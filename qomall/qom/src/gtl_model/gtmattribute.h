// An attribute: an element that lives in an element owner's scope and carries annotation data
// as text. Runtime class "GtmAttribute", creatable, base GtmElement; element type code 14.
//
// What it holds, after the GtmElement part:
// - the owner-scope hook, a member of the scope's attribute list; the list holds the attribute;
// - the attribute type (u32, 0 on construction);
// - its Tav2 data (GtmAttributeTav2Block): numbered records 0 .. data length - 1, each held
//   either as a text property under the key "$TAV2Data/$<i>" (travelling with the element's
//   property container) or as a block of at most 88 bytes and a zero byte; setting one form of a
//   record removes the other. An index may be set when it is below the allocation length;
//   resizing and freeing release only the records below the data length.
// - its Tav2 properties: (name, value) pairs in list order, values in their memory form
//   (GtmAttributeTav2PropertyUtil); filled by loading and by copying from another attribute.
// Transforming the element's properties rewrites the numbers written in these texts as the
// attribute type asks (OnPostTransformProperties), so that annotations follow their geometry.
//
// Archive form:
// - contents: the GtmElement part; the attribute type (u32); the object plug-in's attribute
//   hook (both directions); the Tav2 properties (u32 count, then name and value as strings); the
//   data length (u32); in raw archives only, per index below the data length that holds a block,
//   in ascending order, the index (u32) and the block's 89 bytes, then the data length (u32) as
//   the end mark. Other archives carry no block-form records.
// - relations: the GtmElement part, then the owner-scope hook through the delayed pass.
#pragma once

#include "qomall/qom/src/gtl_model/gtmelement.h"
#include "qomall/qom/src/gtl_model/gtmruhnto1.h"
#include "qomall/qom/src/gtl_utility/gtustring.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace gtl {

class GtmGenericRUHListRelation;

// Bytes of one block-form record: at most 88 characters and a zero byte.
constexpr int32_t GTM_LEN_EACH_RECORD_ALLOC = 89;
// The element type code of attributes.
constexpr int32_t GTM_ATTRIBUTE_ELEMENT_TYPE_CODE = 14;
// The key prefix of the text-form records ("$TAV2Data/$<i>").
inline constexpr const char* GTM_TAV2_DATA_KEY = "$TAV2Data";

// The Tav2 data of an attribute: the two lengths and the blocks of the slots that hold one.
// Slots are kept by index, so an allocation length costs nothing until a slot gets a block.
struct GtmAttributeTav2Block {
    using Block = std::array<char, GTM_LEN_EACH_RECORD_ALLOC>;
    int32_t nAllocationLength = 0;
    int32_t nDataLength = 0;
    std::map<int32_t, std::unique_ptr<Block>> zBlocks;
};

class GtmAttribute : public GtmElement {
    GTM_DECLARE_SERIAL(GtmAttribute)

public:
    using Tav2Property = std::pair<GtuString, GtuString>;

    GtmAttribute();
    // Frees the Tav2 data (errors traced and ignored); the owner-scope hook leaves its list.
    ~GtmAttribute() override;

    void SerializeContents(GtmArchive& ar) override;
    void SerializeRelations(GtmArchive& ar) override;
    // 14.
    int32_t GetElementTypeCode() const override { return GTM_ATTRIBUTE_ELEMENT_TYPE_CODE; }
    // The scope whose attribute list holds the attribute; null when none.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // Leaves the scope's attribute list and deletes the generic relations.
    void OnDeleteElement() override;
    // The container's type word of the key; else GTM_PROPTYPE_INVALID (5) when the attribute is
    // master of a generic relation under the key's relation code; else 0.
    uint32_t OnGetPropertyTypeForQomInternalUse(const std::string& strKey) override;
    // Removes the key's property, or else every relation that GetElementProperty finds; false
    // when there was neither.
    bool OnRemovePropertyForQomInternalUse(const std::string& strKey) override;
    // From another attribute: its block-form records below its data length (with its lengths)
    // and its Tav2 properties; returns the number of blocks plus the number of Tav2 properties.
    // A source that is no attribute gives 0 and changes nothing.
    uint32_t CopyPropertiesOutOfValueMapFrom(const GtmSmartPtr<GtmElement>& pzSourceElement) override;
    // Rewrites the numbers of the texts that the attribute type names, transformed by the 4x4
    // matrix with the tolerance; every step traces and swallows its own failure.
    void OnPostTransformProperties(double dZeroTol, const double adMatrix[16]) override;

    // The hook in the scope's attribute list.
    GtmRUHNTo1& GetOwnerScopeRUH() { return m_zOwnerScopeRUH; }

    // The attribute type; setting it notifies the attribute.
    uint32_t GetAttributeType() const { return m_nAttributeType; }
    void SetAttributeType(uint32_t nType);

    // The generic relations of the key's relation code in which the attribute is master, in
    // master-list order (either output may be absent; both are reset first); false when none.
    bool GetElementProperty(const std::string& strKey, uint32_t* pnCount,
                            std::vector<GtmGenericRUHListRelation*>* pvecRelations);

    // Tav2 records.
    int32_t GetTav2DataAllocationLength() const { return m_zTav2Data.nAllocationLength; }
    int32_t GetTav2DataLength() const { return m_zTav2Data.nDataLength; }
    // Grows the slots to n (new slots empty) when n exceeds the allocation length.
    void ReserveTav2Data(int32_t n);
    // Drops the records from n up to the data length (a block is freed, a text property removed
    // through OnRemovePropertyForQomInternalUse), then the data length becomes n; a larger n grows
    // the slots first. Raises GtuRuntimeError "0 <= iNewDataLength".
    void ResizeTav2Data(int32_t iNewDataLength);
    // Drops every record below the data length, releases the slots; both lengths become 0.
    void FreeTav2Data();
    // Gives slot i a zero-filled block. Raises GtuRuntimeError "0 <= i", "i < GetTav2DataAllocationLength()".
    void AllocTav2DataAt(int32_t i);
    // Record i as text: sets its text property, then frees its block. Raises GtuRuntimeError
    // "0 <= i", "i < GetTav2DataAllocationLength()".
    void SetTav2DataAt(int32_t i, const std::string& strText);
    // Record i as a block of nChar bytes and a zero byte: removes its text property. Raises
    // GtuRuntimeError "pcData != NULL", "0 <= i", "i < GetTav2DataAllocationLength()", "0 <= nChar",
    // "nChar < GTM_LEN_EACH_RECORD_ALLOC".
    void SetTav2DataBinaryAt(int32_t i, const char* pcData, int32_t nChar);
    // The text of record i's text property, in the default code page. Raises GtuRuntimeError
    // "bFound" when it has none (a block is not read here).
    std::string GetTav2DataAt(int32_t i);
    // The 89 bytes of slot i's block; null when the slot holds none or i is no slot.
    const char* GetTav2DataBinaryAt(int32_t i) const;

    // Tav2 properties; an index at or beyond the count raises GtuRuntimeError
    // "invalid vector<T> subscript".
    size_t GetTav2PropertyCount() const { return m_zTav2PropertyList.size(); }
    // The stored name and value (either output may be absent).
    void GetTav2PropertyRawDataAtForQomInternalUse(size_t i, GtuString* pstrName, GtuString* pstrValue) const;
    // The stored name and the one-line form of the value (either output may be absent).
    void GetTav2PropertyAt(size_t i, bool bKeep1LineLength, GtuString* pstrName, GtuString* pstrValue) const;
    // Stores the memory form (mode 0 80-column lines, 1 one line) of the one-line value. Raises
    // GtuRuntimeError "zProp.first == strKey" when entry i has another name.
    void SetTav2PropertyAt(size_t i, const GtuString& strName, const GtuString& strValue, int32_t iMode);

private:
    // The text-form records among [iFrom, iTo): the indexes whose record key the container holds
    // or under whose relation code the attribute is master.
    std::set<int32_t> CollectTextRecordIndexes(int32_t iFrom, int32_t iTo);
    // Drops the records [iFrom, iTo) in either form; text records named in pzKeep stay (the
    // source of a copy has just given them).
    void DropRecords(int32_t iFrom, int32_t iTo, GtmAttribute* pzKeep);
    const Tav2Property& Tav2PropertyAt(size_t i) const;
    void SerializeTav2Data(GtmArchive& ar);

    GtmRUHNTo1 m_zOwnerScopeRUH;
    uint32_t m_nAttributeType = 0;
    GtmAttributeTav2Block m_zTav2Data;
    std::vector<Tav2Property> m_zTav2PropertyList;
};

} // namespace gtl
