/*
 * Holds an owner's attributes, aliases and imported elements and hands out their numbers from two
 * separate counters. A new member enters its list first, which gives it a counted reference, and
 * then receives its number. Alias creation also pairs the alias with its element and writes the
 * same index on both sides. OnDeleteElement empties three of the lists before it restarts the
 * counters, and the counters are saved with the contents while the lists follow in the relations
 * phase.
 */
#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmattribute.h"
#include "qomall/qom/src/gtl_model/gtmelementalias.h"
#include "qomall/qom/src/gtl_model/gtmimportedelementbase.h"
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <vector>

namespace gtl {

GTM_IMPLEMENT_DYNAMIC(GtmElementOwnerScope, GtmObject)

namespace {
// The schemas of "GtmElementOwnerScope" from which the element-id counter / the fourth list are stored.
constexpr uint32_t st_SchemaWithElementIdCounter = 50;
// Between the two limits an archive has the fourth list but no counter: schema 20 to 49 stores the
// list only, 50 and above both.
constexpr uint32_t st_SchemaWithExtraList = 20;

// The index after iIndex, in the unsigned arithmetic the comparisons use (no signed overflow).
int64_t st_IndexAfter(int64_t iIndex)
{
    // The largest signed value 0x7FFFFFFFFFFFFFFF becomes 0x8000000000000000, which is negative as
    // int64_t but still ranks higher in the unsigned comparison.
    return static_cast<int64_t>(static_cast<uint64_t>(iIndex) + 1);
}
} // namespace

GtmElementOwnerScope::GtmElementOwnerScope()
    : m_zAttributeRUH(this, GtmRUHHold::Members), m_zAliasRUH(this, GtmRUHHold::Members),
      m_zImportedElementRUH(this, GtmRUHHold::Members), m_zExtraElementRUH(this, GtmRUHHold::Members)
{
}

GtmElementOwnerScope::~GtmElementOwnerScope() = default; // the lists leave in reverse order of declaration

void GtmElementOwnerScope::AddAttribute(const GtmSmartPtr<GtmAttribute>& pzAttribute)
{
    GTU_TRY_BEGIN("GtmElementOwnerScope::AddAttribute")
        GTU_REQUIRE(!pzAttribute.IsNull(), "!pzAttribute.IsNull()");
        m_zAttributeRUH.InsertAtEnd(&pzAttribute->GetOwnerScopeRUH());
        // The counter grows before it is used, so the first attribute gets id 1. It does not go
        // back when an attribute leaves, so ids are not handed out again until OnDeleteElement
        // resets it.
        ++m_nElementIdCounter;
        NotifyChanged();
        pzAttribute->SetElementIdForQomInternalUse(static_cast<int32_t>(m_nElementIdCounter));
    GTU_TRY_END
}

int64_t GtmElementOwnerScope::MakeNewAliasIndex()
{
    GTU_TRY_BEGIN("GtmElementOwnerScope::MakeNewAliasIndex")
        NotifyChanged();
        const int64_t iIndex = m_nNextAliasIndex;
        m_nNextAliasIndex = st_IndexAfter(iIndex);
        return iIndex;
    GTU_TRY_END
}

void GtmElementOwnerScope::CreateElementAlias(GtmSmartPtr<GtmElementAlias>& rpzAlias,
                                              const GtmSmartPtr<GtmElement>& pzElement)
{
    CreateElementAliasWithSpecifiedIndex(rpzAlias, 0, pzElement);
}

void GtmElementOwnerScope::CreateElementAliasWithSpecifiedIndex(GtmSmartPtr<GtmElementAlias>& rpzAlias, int64_t iIndex,
                                                                const GtmSmartPtr<GtmElement>& pzElement)
{
    GTU_TRY_BEGIN("GtmElementOwnerScope::CreateElementAliasWithSpecifiedIndex")
        rpzAlias.Reset();
        GTU_REQUIRE(!pzElement.IsNull(), "!pzElement.IsNull()");
        // Picks the index and keeps the next one above those given out. With next index 5: request
        // 0 gives 5 and next 6; request 5 does the same without a search; request 9 is searched
        // for and moves next to 10; request 3, if free, leaves next at 5. A later failure leaves a
        // gap in the numbering.
        if (iIndex == 0) {
            iIndex = MakeNewAliasIndex();
        } else if (iIndex == m_nNextAliasIndex) {
            NotifyChanged();
            m_nNextAliasIndex = st_IndexAfter(iIndex);
        } else {
            GtmSmartPtr<GtmElementAlias> pzOldAlias;
            LookupElementAliasById(pzOldAlias, iIndex);
            GTU_REQUIRE(pzOldAlias.IsNull(), "pzOldAlias.IsNull()");
            if (static_cast<uint64_t>(m_nNextAliasIndex) <= static_cast<uint64_t>(iIndex)) {
                NotifyChanged();
                m_nNextAliasIndex = st_IndexAfter(iIndex);
            }
        }
        GtmSmartPtr<GtmElementAlias> pzAlias = GtxCreateObject<GtmElementAlias>(GetObjectFamily());
        // From here the scope's list holds the alias, so it outlives the local pointer.
        m_zAliasRUH.InsertAtEnd(&pzAlias->GetScopeRUH());
        pzAlias->NotifyChanged();
        pzAlias->SetIndexForQomInternalUse(iIndex);
        pzAlias->GetElementRUH().Attach(&pzElement->GetAliasRUH());
        pzElement->NotifyChanged();
        // The element stores its alias id apart from the alias's own index, and both are saved, so
        // they must be set to the same value here.
        pzElement->SetAliasIdForQomInternalUse(iIndex);
        rpzAlias = pzAlias;
    GTU_TRY_END
}

void GtmElementOwnerScope::LookupElementAliasById(GtmSmartPtr<GtmElementAlias>& rpzAlias, int64_t iIndex) const
{
    GTU_TRY_BEGIN("GtmElementOwnerScope::LookupElementAliasById")
        rpzAlias.Reset();
        // A linear search from the front, so its cost grows with the number of aliases in the
        // scope.
        for (GtmRUH1ToN::Cursor c = m_zAliasRUH.Begin(); c.m_pCurrentRUH; m_zAliasRUH.Next(c)) {
            auto* pAlias = GtxDynamicCast<GtmElementAlias>(c.m_pCurrentRUH->GetOwner());
            if (pAlias && pAlias->GetIndex() == iIndex) {
                rpzAlias = pAlias;
                return;
            }
        }
    GTU_TRY_END
}

void GtmElementOwnerScope::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmElementOwnerScope::OnDeleteElement")
        m_zAttributeRUH.DeleteAllElements();
        // Aliases are no elements (the delete-all passes over them): each is deleted as an alias.
        for (const GtmSmartPtr<GtmElementAlias>& pzAlias : GtxCollectMembers<GtmElementAlias>(m_zAliasRUH))
            pzAlias->DeleteElement();
        // Takes the imported elements still left: those bound to an alias of this scope already
        // went with that alias.
        m_zImportedElementRUH.DeleteAllElements();
        NotifyChanged();
        // Numbering may restart only now that the aliases are gone; earlier, a new index 1 could
        // meet an alias still using it.
        m_nNextAliasIndex = 1;
        NotifyChanged();
        m_nElementIdCounter = 0;
    GTU_TRY_END
}

void GtmElementOwnerScope::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmElementOwnerScope::SerializeContents")
        GtmObject::SerializeContents(ar);
        // Bit 31 is a flag and not part of the number, so it is masked off before comparing:
        // 0x80000032 counts as 50 and has the counter, 0x80000014 counts as 20 and has not.
        const bool bWithCounter = ar.IsRaw()
            || (ar.GetObjectSchema(GetRuntimeClassStatic()) & ~GTM_SCHEMA_VERSIONABLE) >= st_SchemaWithElementIdCounter;
        if (ar.IsStoring()) {
            ar << m_nNextAliasIndex;
            if (bWithCounter) ar << m_nElementIdCounter;
            return;
        }
        ar >> m_nNextAliasIndex;
        // Without a stored counter the member keeps its present value, which is 0 in a newly made
        // scope.
        if (bWithCounter) ar >> m_nElementIdCounter;
    GTU_TRY_END
}

void GtmElementOwnerScope::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmElementOwnerScope::SerializeRelations")
        GtmObject::SerializeRelations(ar);
        // The list order is part of the archive form and differs from the order of declaration;
        // changing it would make existing archives unreadable.
        m_zAliasRUH.SerializeDelayedForElements(ar);
        m_zImportedElementRUH.SerializeDelayedForElements(ar);
        m_zAttributeRUH.SerializeDelayedForElements(ar);
        // A class that answers false can still call SerializeExtraListDelayed at its own place in
        // the order.
        if (HasExtraElementList()) SerializeExtraListDelayed(ar);
    GTU_TRY_END
}

void GtmElementOwnerScope::SerializeExtraListDelayed(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmElementOwnerScope::SerializeExtraListDelayed")
        if (!ar.IsRaw()
            && (ar.GetObjectSchema(GetRuntimeClassStatic()) & ~GTM_SCHEMA_VERSIONABLE) < st_SchemaWithExtraList)
            return;
        // Reached in the same cases for saving and loading, since the test above looks at the
        // archive's schema and not at the direction.
        m_zExtraElementRUH.SerializeDelayedForElements(ar);
    GTU_TRY_END
}

} // namespace gtl
