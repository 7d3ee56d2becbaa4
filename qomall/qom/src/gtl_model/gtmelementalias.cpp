/*
 * Ties an element to an index in its scope, so that imported elements can bind to that index and
 * go when it is deleted. No pointers to the element or the scope are kept: both are looked up
 * through the paired hooks when asked for, and a free hook gives null. GetAliasPath climbs from
 * the scope's owner to the outermost owner and joins the indexes met on the way. Loading fills the
 * index and id list first, then the hooks, and checks the element pairing last.
 */
#include "qomall/qom/src/gtl_model/gtmelementalias.h"

#include "qomall/qom/src/gtl_model/gtmaliaspath.h"
#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmelement.h"
#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"
#include "qomall/qom/src/gtl_model/gtmimportedelementbase.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <string>

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmElementAlias, GtmObject)

GtmElementAlias::GtmElementAlias() : m_zScopeRUH(this), m_zElementRUH(this), m_zReferringElementRUH(this) { }

GtmElementAlias::~GtmElementAlias() = default; // id list, referring list, element hook, scope hook, in that order

GtmSmartPtr<GtmElement> GtmElementAlias::GetReferredElement() const
{
    // A partner whose owner is not a GtmElement also gives null, so callers see no difference from
    // an unpaired alias.
    const GtmRUH1To1* pPair = m_zElementRUH.GetPair();
    return GtmSmartPtr<GtmElement>(pPair ? GtxDynamicCast<GtmElement>(pPair->GetOwner()) : nullptr);
}

GtmSmartPtr<GtmElementOwnerScope> GtmElementAlias::GetElementOwnerScope() const
{
    return GtmSmartPtr<GtmElementOwnerScope>(GtxDynamicCast<GtmElementOwnerScope>(m_zScopeRUH.GetPairOwner().Get()));
}

void GtmElementAlias::Resolve(std::vector<GtmSmartPtr<GtmElement>>* pzElements) const
{
    GTU_TRY_BEGIN("GtmElementAlias::Resolve")
        GTU_REQUIRE(pzElements != nullptr, "pzElements != NULL");
        GtmSmartPtr<GtmElement> pzElement = GetReferredElement();
        if (!pzElement.IsNull()) pzElements->push_back(pzElement);
    GTU_TRY_END
}

void GtmElementAlias::AddReferringElement(const GtmSmartPtr<GtmImportedElementBase>& pzImportedElementBase)
{
    GTU_TRY_BEGIN("GtmElementAlias::AddReferringElement")
        GTU_REQUIRE(!pzImportedElementBase.IsNull(), "!pzImportedElementBase.IsNull()");
        m_zReferringElementRUH.InsertAtEnd(&pzImportedElementBase->GetAliasRUHOfImport());
    GTU_TRY_END
}

// Builds the path from the inner end outwards, putting one index in front per owner level. The
// outermost owner adds no index and becomes the root of the path. For example, index 7 in the
// scope of C, where C has alias 3 in B's scope and B has alias 2 in the scope of the top owner A,
// grows "7", "3/7", "2/3/7" with root A.
void GtmElementAlias::GetAliasPath(GtmAliasPath& rzPath)
{
    GTU_TRY_BEGIN("GtmElementAlias::GetAliasPath")
        const GtmSmartPtr<GtmElementOwnerScope> pzScope = GetElementOwnerScope();
        GTU_REQUIRE(!pzScope.IsNull(), "!pzScope.IsNull()");
        GtmSmartPtr<GtmElement> pzCurrent;
        pzScope->OnGetOwnerElement(pzCurrent);
        GTU_REQUIRE(!pzCurrent.IsNull(), "!pzOwner.IsNull()");
        std::string strPath = std::to_string(m_nIndex);
        for (GtmSmartPtr<GtmElement> pzUpper = pzCurrent->GetElementOwner(); !pzUpper.IsNull();
             pzUpper = pzCurrent->GetElementOwner()) {
            // Makes the alias when the owner has none, so asking for a path can change the scopes
            // above; this is why the method is not const.
            const GtmSmartPtr<GtmElementAlias> pzAlias = pzCurrent->PrepareElementAlias();
            GTU_REQUIRE(!pzAlias.IsNull(), "!pzAlias.IsNull()");
            strPath = std::to_string(pzAlias->GetIndex()) + "/" + strPath;
            pzCurrent = pzUpper;
        }
        rzPath = GtmAliasPath(GtmSmartPtr<GtmElementOwner>(GtxDynamicCast<GtmElementOwner>(pzCurrent.Get())), strPath);
    GTU_TRY_END
}

void GtmElementAlias::DeleteElement()
{
    GTU_TRY_BEGIN("GtmElementAlias::DeleteElement")
        const GtmSmartPtr<GtmElementAlias> pzKeep(this); // leaving the scope may drop the last other reference
        // The members are collected first because deleting an imported element takes its hook out
        // of the list being walked. The counted references keep the collected elements valid until
        // their turn.
        std::vector<GtmSmartPtr<GtmImportedElementBase>> zReferring;
        for (GtmRUH1ToN::Cursor c = m_zReferringElementRUH.Begin(); c.m_pCurrentRUH; m_zReferringElementRUH.Next(c)) {
            zReferring.emplace_back(GtxDynamicCast<GtmImportedElementBase>(c.m_pCurrentRUH->GetOwner()));
        }
        for (const GtmSmartPtr<GtmImportedElementBase>& pzImported : zReferring) {
            if (!pzImported.IsNull()) pzImported->DeleteElement();
        }
        if (m_zElementRUH.IsPaired()) m_zElementRUH.Attach(nullptr); // both sides notified
        // Left for last: once out of the scope the alias counts as a deleted object and may be
        // held by pzKeep alone.
        m_zScopeRUH.DetachAndNotify(); // the scope's reference goes with it
    GTU_TRY_END
}

void GtmElementAlias::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmElementAlias::SerializeContents")
        GtmObject::SerializeContents(ar);
        if (ar.IsStoring()) {
            ar << m_nIndex << m_zIdList;
            return;
        }
        ar >> m_nIndex >> m_zIdList;
    GTU_TRY_END
}

void GtmElementAlias::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmElementAlias::SerializeRelations")
        GtmObject::SerializeRelations(ar);
        m_zScopeRUH.SerializeDelayed(ar);
        m_zElementRUH.SerializeDelayed(ar);
        // Other archives hold no trace of this list, so reading and writing must both skip it to
        // stay in step.
        if (ar.IsRaw()) m_zReferringElementRUH.SerializeDelayed(ar);
    GTU_TRY_END
}

void GtmElementAlias::OnPostSerializePhases(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmElementAlias::OnPostSerializePhases")
        GtmObject::OnPostSerializePhases(ar);
        // The partner is known only after the relations are restored, so the check cannot run
        // earlier. It compares the partner with the alias hook of a GtmElement.
        GtxCheckPairedWith(ar, m_zElementRUH, &GtmElement::GetAliasRUH);
    GTU_TRY_END
}

} // namespace gtl
