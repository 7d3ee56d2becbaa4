/*
 * Ties a model element to the scope that owns it, its alias, its properties and its generic
 * relations, and moves that state through an archive. The owner scope is the starting point for
 * finding the owner and for making aliases, so those answers depend on the element being attached.
 * The alias id read with the contents later decides which index a newly made alias asks for. The
 * generic relation list exists only once something asks for it through GetGenericRUHList; the
 * const queries treat a missing list as empty and do not create one.
 */
#include "qomall/qom/src/gtl_model/gtmelement.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmelementalias.h"
#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"
#include "qomall/qom/src/gtl_model/gtmmodelsession.h"
#include "qomall/qom/src/gtl_model/gtmobjectheader.h"
#include "qomall/qom/src/gtl_model/gtmsingleton.h"
#include "qomall/qom/src/gtl_utility/gtuunicodeutil.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <set>

namespace gtl {

GTM_IMPLEMENT_DYNAMIC(GtmElement, GtmObject)

namespace {
// The schema of "GtmElement" from which the element id is stored.
constexpr uint32_t st_SchemaWithElementId = 50;
} // namespace

GtmElement::GtmElement() : m_zAliasRUH(this) { }

GtmElement::~GtmElement()
{
    // The list was built with a pointer to this element, so it goes here, before the element's
    // other members and bases are destroyed. If OnFinalize has already dropped it, the second
    // reset does nothing.
    GTU_NOTHROW_BEGIN("GtmElement::~GtmElement")
        m_pGenericRUHList.reset();
    GTU_NOTHROW_END
    // The alias hook unpairs as it goes, notifying the alias.
}

void GtmElement::OnFinalize()
{
    GTU_TRY_BEGIN("GtmElement::OnFinalize")
        DeleteGenericRUHList();
    GTU_TRY_END
}

uint32_t GtmElement::OnGetPropertyTypeForQomInternalUse(const std::string& strKey)
{
    return GetPropertyType(strKey);
}

bool GtmElement::OnRemovePropertyForQomInternalUse(const std::string& strKey)
{
    return RemoveProperty(strKey);
}

// The base adds nothing to the count in CopyPropertiesFrom; an override returns how many further
// properties it copied itself.
uint32_t GtmElement::CopyPropertiesOutOfValueMapFrom(const GtmSmartPtr<GtmElement>&)
{
    return 0;
}

void GtmElement::DeleteElement()
{
    GTU_TRY_BEGIN("GtmElement::DeleteElement")
        GtmSmartPtr<GtmElement> pzKeep(this);
        // pzKeep must exist before this call: the hook may drop other references, and the steps
        // below still use the element.
        OnDeleteElement();
        GtmObjectHeader* pHeader = GetObjectHeader();
        GTU_REQUIRE(pHeader != nullptr, "GetObjectHeader() != NULL");
        // The flag marks one strong reference held on the owner's behalf. It is read after the
        // hook and cleared before the release, so a repeated DeleteElement does not release that
        // reference twice.
        if (pHeader->GetFlag()) {
            // The owner's keep-alive reference goes; pzKeep still holds the element.
            pHeader->SetFlag(false);
            pHeader->ReleaseStrongRef();
        }
        // This may drop the last reference and destroy the element, so no member may be touched
        // after it.
        pzKeep.Reset();
    GTU_TRY_END
}

uint32_t GtmElement::CopyPropertiesFrom(const GtmSmartPtr<GtmElement>& pzSourceElement)
{
    GTU_TRY_BEGIN("GtmElement::CopyPropertiesFrom")
        GTU_REQUIRE(!pzSourceElement.IsNull(), "!pzSourceElement.IsNull()");
        // A set, so each key is tried once and in sorted order.
        std::set<std::string> zKeys;
        pzSourceElement->OnCollectAllPropertyKey(&zKeys);
        uint32_t nCopied = 0;
        for (const std::string& strKey : zKeys) {
            // A key that throws is traced and skipped, and the rest are still copied. With five
            // keys of which one throws and one returns false, nCopied ends at 3. The call after
            // the loop has no such guard: an exception from it leaves the method.
            try {
                if (SetPropertyFrom(strKey, pzSourceElement->GetPropertyContainer())) ++nCopied;
            } catch (const GtuException& e) {
                GtxTraceIgnoredError("GtmElement::CopyPropertiesFrom", e.GetSerialNumber(), "unexpected GtmException",
                                     __FILE__, __LINE__);
            } catch (...) {
                GtxTraceIgnoredError("GtmElement::CopyPropertiesFrom", 0, "unexpected exception", __FILE__, __LINE__);
            }
        }
        return nCopied + CopyPropertiesOutOfValueMapFrom(pzSourceElement);
    GTU_TRY_END
}

// Null has two causes: the element has no owner scope, or its scope names no owner element.
GtmSmartPtr<GtmElement> GtmElement::GetElementOwner() const
{
    GTU_TRY_BEGIN("GtmElement::GetElementOwner")
        const GtmSmartPtr<GtmElementOwnerScope> pzScope = GetElementOwnerScope();
        GtmSmartPtr<GtmElement> pzOwner;
        if (!pzScope.IsNull()) pzScope->OnGetOwnerElement(pzOwner);
        return pzOwner;
    GTU_TRY_END
}

// Null when the hook is unpaired, and also when the paired hook's owner is not a GtmElementAlias.
GtmSmartPtr<GtmElementAlias> GtmElement::GetElementAlias() const
{
    const GtmRUH1To1* pPair = m_zAliasRUH.GetPair();
    return GtmSmartPtr<GtmElementAlias>(pPair ? GtxDynamicCast<GtmElementAlias>(pPair->GetOwner()) : nullptr);
}

// Makes sure this element has an alias, and its owners too, up to but not including the topmost
// one. For A owned by B owned by C, where C has no owner, a call on A prepares aliases for A and B
// and leaves C alone.
GtmSmartPtr<GtmElementAlias> GtmElement::PrepareElementAlias()
{
    GTU_TRY_BEGIN("GtmElement::PrepareElementAlias")
        const GtmSmartPtr<GtmElementOwnerScope> pzScope = GetElementOwnerScope();
        GTU_REQUIRE(!pzScope.IsNull(), "!pzScope.IsNull()");
        GtmSmartPtr<GtmElementAlias> pzAlias = GetElementAlias();
        if (pzAlias.IsNull()) {
            const GtmSmartPtr<GtmElement> pzThis(this);
            // Id 0 means that no index is recorded, so the scope picks one. Another value, such as
            // one read from an archive, is requested from the scope so that the alias matches the
            // stored id.
            if (m_iAliasId == 0) {
                pzScope->CreateElementAlias(pzAlias, pzThis);
            } else {
                pzScope->CreateElementAliasWithSpecifiedIndex(pzAlias, m_iAliasId, pzThis);
            }
        }
        GtmSmartPtr<GtmElement> pzOwner;
        pzScope->OnGetOwnerElement(pzOwner);
        // The walk upwards happens even if this element already had its alias. Testing the owner's
        // own owner ends the recursion, and it also ensures that the owner has a scope, which the
        // recursive call requires.
        if (!pzOwner.IsNull() && !pzOwner->GetElementOwner().IsNull()) {
            const GtmSmartPtr<GtmElementAlias> pzAliasTemp = pzOwner->PrepareElementAlias();
            GTU_REQUIRE(!pzAliasTemp.IsNull(), "!pzAliasTemp.IsNull()");
        }
        return pzAlias;
    GTU_TRY_END
}

bool GtmElement::IsDeletedObject() const
{
    // Both conditions are needed: id 7 without a scope counts as deleted, id 7 with a scope does
    // not, and neither does id -1 without a scope.
    GTU_TRY_BEGIN("GtmElement::IsDeletedObject")
        return m_iElementId >= 0 && GetElementOwnerScope().IsNull();
    GTU_TRY_END
}

bool GtmElement::GetTextProperty(const std::string& strKey, std::string* pstrOut)
{
    GTU_TRY_BEGIN("GtmElement::GetTextProperty")
        GtmPropertyValue value;
        if (!GetProperty(strKey, &value)) return false;
        // A null pstrOut turns the call into a test for existence. When the property is missing,
        // *pstrOut keeps its old value.
        if (pstrOut) {
            GtuString strText = value.GetText();
            *pstrOut = strText.GetString();
        }
        return true;
    GTU_TRY_END
}

void GtmElement::SetTextProperty(const std::string& strKey, const std::string& strText)
{
    GTU_TRY_BEGIN("GtmElement::SetTextProperty")
        SetProperty(strKey, GtmPropertyValue(GtuString(strText, GtxGetDefaultStringCode())));
    GTU_TRY_END
}

uint32_t GtmElement::PrepareGruhMeaningCode(const GtuString& strKey)
{
    GTU_TRY_BEGIN("GtmElement::PrepareGruhMeaningCode")
        GtmModelSession* pzSession = GetModelSession();
        GTU_REQUIRE(pzSession != nullptr, "pzSession != NULL");
        return static_cast<uint32_t>(pzSession->GetMeaningCodeFromKey(CODE_CATEGORY_RELATION, strKey));
    GTU_TRY_END
}

uint32_t GtmElement::PrepareGruhMeaningCode(const std::string& strKey)
{
    // Picks the string code from the bytes of the key: UTF-8 if they can be processed as such,
    // else the default code. The GtuString overload then does the lookup, which needs a model
    // session.
    GTU_TRY_BEGIN("GtmElement::PrepareGruhMeaningCode")
        const uint32_t nCode
            = GtuUnicodeUtil::IsProcessableAsUTF8String(strKey) ? GTU_STRING_CODE_UTF8 : GtxGetDefaultStringCode();
        return PrepareGruhMeaningCode(GtuString(strKey, nCode));
    GTU_TRY_END
}

GtmGenericRUHList* GtmElement::GetGenericRUHList()
{
    // Creates the list on first use, so even a caller that adds nothing leaves an empty list
    // behind, and SerializeGenericRelations then stores it as present.
    GTU_TRY_BEGIN("GtmElement::GetGenericRUHList")
        if (!m_pGenericRUHList) m_pGenericRUHList = std::make_unique<GtmGenericRUHList>(this);
        return m_pGenericRUHList.get();
    GTU_TRY_END
}

void GtmElement::DeleteGenericRUHList()
{
    m_pGenericRUHList.reset();
}

uint64_t GtmElement::GetGruhListSize(uint32_t nCode, bool bMaster, bool bSlave) const
{
    GTU_TRY_BEGIN("GtmElement::GetGruhListSize")
        return m_pGenericRUHList ? m_pGenericRUHList->GetListSize(nCode, bMaster, bSlave) : 0;
    GTU_TRY_END
}

GtmGenericRUHListIterator GtmElement::GetGruhMasterListBegin(uint32_t nCode) const
{
    // Without a list this returns the end iterator, so a loop from begin to end runs zero times.
    GTU_TRY_BEGIN("GtmElement::GetGruhMasterListBegin")
        if (!m_pGenericRUHList) return GetGruhMasterListEnd(nCode);
        return GtmGenericRUHListIterator(m_pGenericRUHList.get(), m_pGenericRUHList->GetFirstMasterRelation(nCode),
                                         true, true, false, nCode);
    GTU_TRY_END
}

GtmGenericRUHListIterator GtmElement::GetGruhMasterListEnd(uint32_t nCode) const
{
    GTU_TRY_BEGIN("GtmElement::GetGruhMasterListEnd")
        return GtmGenericRUHListIterator::GetEndIterator(m_pGenericRUHList.get(), true, false, nCode);
    GTU_TRY_END
}

bool GtmElement::RemoveGruhRelation(const GtmSmartPtr<GtmElement>& pzSlaveElem, uint32_t nCode)
{
    GTU_TRY_BEGIN("GtmElement::RemoveGruhRelation")
        GTU_REQUIRE(!pzSlaveElem.IsNull(), "!pzSlaveElem.IsNull()");
        return GetGenericRUHList()->RemoveRelation(pzSlaveElem, nCode);
    GTU_TRY_END
}

GtmSmartPtr<GtmElement> GtmElement::GetOtherObjectOfRelation(const GtmGenericRUHListRelationHook* pHook)
{
    return pHook ? pHook->GetElement() : GtmSmartPtr<GtmElement>();
}

void GtmElement::OnPostSerialize(GtmArchive&)
{
    GTU_TRY_BEGIN("GtmElement::OnPostSerialize")
        FirePostAttachEvent();
    GTU_TRY_END
}

void GtmElement::OnPreDeleteThisWithoutThrowEvent()
{
    GTU_TRY_BEGIN("GtmElement::OnPreDeleteThisWithoutThrowEvent")
        GtmObject::OnPreDeleteThisWithoutThrowEvent();
        FirePreDetachEvent();
    GTU_TRY_END
}

void GtmElement::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmElement::SerializeContents")
        GtmObject::SerializeContents(ar);
        GtmPropertyContainer::Serialize(ar);
        // The flag bits are masked off first, since they would otherwise count towards the schema
        // number. Schema 49 has no element id, schema 50 has one; a raw archive has it whatever
        // the schema.
        const bool bWithElementId = ar.IsRaw()
            || (ar.GetObjectSchema(GetRuntimeClassStatic()) & ~GTM_SCHEMA_VERSIONABLE) >= st_SchemaWithElementId;
        if (ar.IsStoring()) {
            ar << m_iAliasId;
            if (bWithElementId) ar << static_cast<uint32_t>(m_iElementId); // element id: u32
            return;
        }
        // Must mirror the storing order: alias id, then element id. With an older schema
        // m_iElementId keeps the value it had. A negative id survives the unsigned form: -1 is
        // stored as 4294967295 and comes back as -1.
        ar >> m_iAliasId;
        if (bWithElementId) {
            uint32_t nElementId = 0;
            ar >> nElementId;
            m_iElementId = static_cast<int32_t>(nElementId);
        }
    GTU_TRY_END
}

void GtmElement::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmElement::SerializeRelations")
        GtmObject::SerializeRelations(ar);
        m_zAliasRUH.SerializeDelayed(ar);
    GTU_TRY_END
}

void GtmElement::SerializeGenericRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmElement::SerializeGenericRelations")
        if (ar.IsStoring()) {
            // Outside the top-object phase this byte tells the reader whether a list follows, so
            // it is written even when there is none.
            if (!ar.IsTopObjectPhase()) ar << static_cast<uint8_t>(m_pGenericRUHList ? 1 : 0);
            if (m_pGenericRUHList) m_pGenericRUHList->Serialize(ar);
            return;
        }
        if (ar.IsTopObjectPhase() && !ar.IsRaw()) {
            // Mended: the top-object phase stores the list's form without a byte before it; it is
            // read whenever the chunk holds anything (an empty chunk: no list was stored).
            if (!ar.IsSerializeContentsPhase() && ar.GetBytesLeftInChunk() > 0) GetGenericRUHList()->Serialize(ar);
            return;
        }
        uint8_t nHasList = 0;
        ar >> nHasList;
        // Only the value 1 announces a list. Otherwise nothing more is read, and a list the
        // element already has stays as it is.
        if (nHasList == 1) GetGenericRUHList()->Serialize(ar);
    GTU_TRY_END
}

void GtmElement::OnPostSerializePhases(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmElement::OnPostSerializePhases")
        GtmObject::OnPostSerializePhases(ar);
        GtxCheckPairedWith(ar, m_zAliasRUH, &GtmElementAlias::GetElementRUH);
    GTU_TRY_END
}

} // namespace gtl
