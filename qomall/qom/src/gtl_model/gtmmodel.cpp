/*
 * Manages the components of a model and the lookup between attached occurrence trees and the
 * instances that attach them. Component 0 stands for the model itself and is made on first demand,
 * so asking for the current tree can change the component list. That tree is the source of both
 * lookup maps, which are rebuilt from its root's child instances after serialization. Saving and
 * loading run through the same methods, with the archive's direction deciding which way data
 * flows.
 */
#include "qomall/qom/src/gtl_model/gtmmodel.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmcomponent.h"
#include "qomall/qom/src/gtl_model/gtmcomponentscope.h"
#include "qomall/qom/src/gtl_model/gtmcomprep.h"
#include "qomall/qom/src/gtl_model/gtmoccinst.h"
#include "qomall/qom/src/gtl_model/gtmocctree.h"
#include "qomall/qom/src/gtl_model/gtmoccurrence.h"
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmModel, GtmObject)

GtmModel::GtmModel() : m_zComponentListRUH(this, GtmRUHHold::Members)
{
    NotifyChanged();
    m_zHatchingPatternContainer.SetOwnerModel(this);
}

// Runs while the list and the container still exist, since members are destroyed only after this
// body. The virtual call resolves to GtmModel's own DetachAllComponent here, even for an object of
// a derived class.
GtmModel::~GtmModel()
{
    GTU_NOTHROW_BEGIN("GtmModel::~GtmModel")
        DetachAllComponent();
    GTU_NOTHROW_END
}

// Adds to the vector without clearing it, so entries the caller already had stay in front.
void GtmModel::GetAllComponent(std::vector<GtmSmartPtr<GtmComponent>>& rzComponents) const
{
    for (const GtmSmartPtr<GtmComponent>& pzComponent : GtxCollectMembers<GtmComponent>(m_zComponentListRUH))
        rzComponents.push_back(pzComponent);
}

void GtmModel::DetachAllComponent()
{
    GTU_TRY_BEGIN("GtmModel::DetachAllComponent")
        while (m_zComponentListRUH.GetCount() > 0) {
            GtmRUHNTo1* pPairRUH = m_zComponentListRUH.GetFirst();
            GTU_REQUIRE(pPairRUH != nullptr, "pPairRUH != NULL");
            pPairRUH->DetachAndNotify(); // the list's reference goes with it
        }
    GTU_TRY_END
}

// Walks the list from the front and stops at the first match. An entry whose owner is not a
// GtmComponent is skipped.
GtmSmartPtr<GtmComponent> GtmModel::LookupComponentByID(int32_t iNumber) const
{
    for (GtmRUH1ToN::Cursor c = m_zComponentListRUH.Begin(); c.m_pCurrentRUH; m_zComponentListRUH.Next(c)) {
        auto* pComponent = GtxDynamicCast<GtmComponent>(c.m_pCurrentRUH->GetOwner());
        if (pComponent && pComponent->GetComponentNumber() == iNumber) return GtmSmartPtr<GtmComponent>(pComponent);
    }
    return {};
}

GtmSmartPtr<GtmComponent> GtmModel::GetModelComponentForQomInternalUse()
{
    GTU_TRY_BEGIN("GtmModel::GetModelComponentForQomInternalUse")
        GtmSmartPtr<GtmComponent> pzComp = LookupComponentByID(0);
        if (!pzComp.IsNull()) return pzComp;
        pzComp = GtxCreateObject<GtmComponent>(GetObjectFamily());
        pzComp->NotifyChanged();
        pzComp->SetComponentNumberForQomInternalUse(0);
        pzComp->SetElementIdForQomInternalUse(0);
        pzComp->NotifyChanged();
        pzComp->SetComponentKindForQomInternalUse(4);
        // Naming the current first entry as the position puts the new component ahead of it, so a
        // later search for number 0 meets it at once.
        m_zComponentListRUH.Insert(m_zComponentListRUH.GetFirst(), &pzComp->GetModelRUH());
        const GtmSmartPtr<GtmCompRep> pzRep = GtxCreateObject<GtmCompRep>(GetObjectFamily());
        const GtmSmartPtr<GtmComponentScope> pzScope = pzComp->GetComponentScope();
        GTU_REQUIRE(!pzRep.IsNull(), "!pzRep.IsNull()");
        // The representation joins the scope before the tree is created from it. The local
        // pointers end with this call, so what was made must be held by the component's scope by
        // then.
        pzScope->AddRepresentation(pzRep);
        pzComp->CreateOccTree(pzRep); // the scope holds the tree
        return pzComp;
    GTU_TRY_END
}

// Not a pure read: on a model without component 0 it creates one, after which IsDeletedObject
// reports false.
GtmSmartPtr<GtmOccTree> GtmModel::GetCurrentOccTree()
{
    GTU_TRY_BEGIN("GtmModel::GetCurrentOccTree")
        const GtmSmartPtr<GtmComponent> pzComp = GetModelComponentForQomInternalUse();
        GTU_REQUIRE(!pzComp.IsNull(), "!pzComp.IsNull()");
        return pzComp->GetCurrentOccTree();
    GTU_TRY_END
}

void GtmModel::RecreateAttachOccTreeDataForQomInternalUse()
{
    GTU_TRY_BEGIN("GtmModel::RecreateAttachOccTreeDataForQomInternalUse")
        m_zOccTreeToOccInstMap.clear();
        m_zOccInstToOccTreeMap.clear();
        const GtmSmartPtr<GtmOccTree> pzTree = GetCurrentOccTree();
        if (pzTree.IsNull()) return;
        const GtmSmartPtr<GtmOccurrence> pzRoot = pzTree->GetRootOccurrence();
        if (pzRoot.IsNull()) return;
        // For each child instance the path runs from its child occurrence to that occurrence's
        // base, which must be the root of another tree; the base's tree is the attached one.
        for (const GtmSmartPtr<GtmOccInst>& pzInstance :
             GtxCollectMembers<GtmOccInst>(*pzRoot->GetChildOccInstList())) {
            const GtmSmartPtr<GtmOccurrence> pzChild = pzInstance->GetChildOccurrence();
            // Mended: an instance whose child occurrence was deleted (with the base it was derived
            // from) attaches no tree; it is passed over instead of being followed.
            if (pzChild.IsNull()) continue;
            const GtmSmartPtr<GtmOccurrence> pzBaseOcc = pzChild->GetBaseOccurrence();
            GTU_REQUIRE(!pzBaseOcc.IsNull(), "!pzBaseOcc.IsNull()");
            GTU_REQUIRE(pzBaseOcc->IsRoot(), "pzBaseOcc->IsRoot()");
            const GtmSmartPtr<GtmOccTree> pzAttached = pzBaseOcc->GetOccTree();
            // If instances A and B attach the same tree T, the later one wins here: T leads to B,
            // while the other map keeps both A to T and B to T.
            m_zOccTreeToOccInstMap[pzAttached.GetObjectHeader()] = pzInstance.GetObjectHeader();
            m_zOccInstToOccTreeMap[pzInstance.GetObjectHeader()] = pzAttached.GetObjectHeader();
        }
    GTU_TRY_END
}

// A null instance or one without an entry changes nothing, so it can be called for instances that
// attach no tree.
void GtmModel::RemoveAttachOccTreeData(const GtmOccInst* pInstance)
{
    if (!pInstance) return;
    const auto it = m_zOccInstToOccTreeMap.find(pInstance->GetObjectHeader());
    if (it == m_zOccInstToOccTreeMap.end()) return;
    // Has to come before the other erase, because the tree's header is read through the iterator,
    // which that erase invalidates.
    m_zOccTreeToOccInstMap.erase(it->second); // whichever instance the tree entry names
    m_zOccInstToOccTreeMap.erase(it);
}

// The order of base contents, model word and patterns is the stored layout. Both directions must
// keep the same order, or loading would read one field's bytes as another's.
void GtmModel::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmModel::SerializeContents")
        GtmObject::SerializeContents(ar);
        if (ar.IsStoring()) {
            ar << m_nModelWord; // u32
        } else {
            ar >> m_nModelWord;
        }
        SerializeHatchingPatterns(ar);
    GTU_TRY_END
}

void GtmModel::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmModel::SerializeRelations")
        GtmObject::SerializeRelations(ar);
        m_zComponentListRUH.SerializeDelayedForElements(ar);
    GTU_TRY_END
}

// The rebuild walks the component list and the trees below it, so the relations must already be in
// place. The archive's direction is not tested; any call rebuilds the maps.
void GtmModel::OnPostSerialize(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmModel::OnPostSerialize")
        GtmObject::OnPostSerialize(ar);
        RecreateAttachOccTreeDataForQomInternalUse();
    GTU_TRY_END
}

void GtmModel::SerializeHatchingPatterns(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmModel::SerializeHatchingPatterns")
        m_zHatchingPatternContainer.Serialize(ar);
    GTU_TRY_END
}

} // namespace gtl
