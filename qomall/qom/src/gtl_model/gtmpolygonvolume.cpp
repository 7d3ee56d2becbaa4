#include "qomall/qom/src/gtl_model/gtmpolygonvolume.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmclonelistener.h"
#include "qomall/qom/src/gtl_model/gtmcomprep.h"
#include "qomall/qom/src/gtl_model/gtmdefaultpolygonset.h"
#include "qomall/qom/src/gtl_model/gtmmeshnpolygonset.h"
#include "qomall/qom/src/gtl_model/gtmpolygonface.h"
#include "qomall/qom/src/gtl_model/gtmruhobserverforbacknet.h"
#include "qomall/qom/src/gtl_model/gtmtriangleset.h"
#include "qomall/qom/src/gtl_model/gtmtrianglesetsection.h"
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <algorithm>
#include <memory>

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmPolygonVolume, GtmCompRepChildElement)

namespace {

constexpr int32_t st_KindNone = -1;
constexpr int32_t st_KindDefault = 0;
constexpr int32_t st_KindMeshN = 1;
constexpr int32_t st_KindTriangleSet = 2;
constexpr uint32_t st_SchemaWithCurrentForm = 50;

// The current form: extended archives and "GtmPolygonVolume" schema 50 and above. A raw archive
// without extended phases records no schema: it takes the old form, where a triangle set travels
// as a general polygon set (its section elements need the extended phases).
bool st_IsCurrentForm(const GtmArchive& ar)
{
    return ar.IsExtendedPhases()
        || (ar.GetObjectSchema(GtmPolygonVolume::GetRuntimeClassStatic()) & ~GTM_SCHEMA_VERSIONABLE)
        >= st_SchemaWithCurrentForm;
}

void st_NotifyShapeChanged(GtmObject& object)
{
    object.NotifyChanged();
    object.FireShapeChangedEvent();
}

// The kind word that saving writes and whether the set follows as a mesh body (only a triangle
// set in the current form) or in the polygon-set block format. A volume without set writes -1 and
// nothing, whatever its kind says (a kind-1 volume loaded without its set included); a mesh-N set
// is stored in the block format as kind 0 in both forms, so that its polygons are not lost.
struct st_StoredKind {
    int32_t nKind;
    bool bMeshBody;
};
st_StoredKind st_KindToStore(GtmPolygonSet* pSet, bool bCurrentForm)
{
    if (pSet == nullptr) return {st_KindNone, false};
    if (bCurrentForm && dynamic_cast<GtmTriangleSet*>(pSet) != nullptr) return {st_KindTriangleSet, true};
    return {st_KindDefault, false};
}

} // namespace

GtmPolygonVolume::GtmPolygonVolume()
    : m_zFacesRUH(this, GtmRUHHold::Members, &GtmRUHObserverForBackNet::GetFaceListPolicy())
{
}

GtmPolygonVolume::~GtmPolygonVolume()
{
    GTU_NOTHROW_BEGIN("GtmPolygonVolume::~GtmPolygonVolume")
        DeletePolygonSetImplForSerialize();
        GTU_NOTHROW_END_WITH("unexpected exception")
    // The face list's own destructor lets the remaining faces go with notification.
}

GtmDefaultPolygonSet* GtmPolygonVolume::GetDefaultPolygonSet()
{
    st_NotifyShapeChanged(*this);
    return dynamic_cast<GtmDefaultPolygonSet*>(m_pPolygonSet);
}

GtmMeshNPolygonSet* GtmPolygonVolume::GetMeshNPolygonSet()
{
    st_NotifyShapeChanged(*this);
    return dynamic_cast<GtmMeshNPolygonSet*>(m_pPolygonSet);
}

GtmTriangleSet* GtmPolygonVolume::GetTriangleSet()
{
    st_NotifyShapeChanged(*this);
    return dynamic_cast<GtmTriangleSet*>(m_pPolygonSet);
}

void GtmPolygonVolume::SetPolygonSetImpl(GtmPolygonSet* pSet, int32_t nKind)
{
    std::unique_ptr<GtmPolygonSet> pzHanded(pSet); // deleted unless stored
    GTU_REQUIRE(m_pPolygonSet == nullptr, "m_pzPolygonSet.Get() == NULL");
    NotifyChanged();
    m_nPolygonSetKind = pSet ? nKind : st_KindNone;
    st_NotifyShapeChanged(*this);
    m_pPolygonSet = pzHanded.release();
}

void GtmPolygonVolume::SetPolygonSet(GtmDefaultPolygonSet* pSet)
{
    GTU_TRY_BEGIN("GtmPolygonVolume::SetPolygonSet")
        SetPolygonSetImpl(pSet, st_KindDefault);
    GTU_TRY_END
}

void GtmPolygonVolume::SetPolygonSet(GtmMeshNPolygonSet* pSet)
{
    GTU_TRY_BEGIN("GtmPolygonVolume::SetPolygonSet")
        SetPolygonSetImpl(pSet, st_KindMeshN);
    GTU_TRY_END
}

void GtmPolygonVolume::SetPolygonSet(GtmTriangleSet* pSet)
{
    GTU_TRY_BEGIN("GtmPolygonVolume::SetPolygonSet")
        SetPolygonSetImpl(pSet, st_KindTriangleSet);
        if (pSet) pSet->OnAttachToVolume(GtmSmartPtr<GtmPolygonVolume>(this));
    GTU_TRY_END
}

GtmSmartPtr<GtmPolygonFace> GtmPolygonVolume::CreateFace(int64_t iPolygonGroup)
{
    GTU_TRY_BEGIN("GtmPolygonVolume::CreateFace")
        if (m_nSkipGroupCheck == 0) {
            GTU_REQUIRE(m_pPolygonSet != nullptr, "pzSet != NULL");
            m_pPolygonSet->GetAllPolygonIndexInPolygonGroup(iPolygonGroup, 0, nullptr); // only checked
        }
        const GtmSmartPtr<GtmPolygonFace> pzFace = GtxCreateObject<GtmPolygonFace>(GetObjectFamily());
        pzFace->NotifyChanged();
        pzFace->SetPolygonGroupIndexForQomInternalUse(iPolygonGroup);
        m_zFacesRUH.InsertAtEnd(&pzFace->GetVolumeRUH());
        return pzFace;
    GTU_TRY_END
}

void GtmPolygonVolume::DeletePolygonSetImpl()
{
    GTU_TRY_BEGIN("GtmPolygonVolume::DeletePolygonSetImpl")
        st_NotifyShapeChanged(*this);
        if (auto* pTriangles = dynamic_cast<GtmTriangleSet*>(m_pPolygonSet)) pTriangles->OnDetachFromVolume();
        delete m_pPolygonSet;
        st_NotifyShapeChanged(*this);
        m_pPolygonSet = nullptr;
        NotifyChanged();
        m_nPolygonSetKind = st_KindNone;
    GTU_TRY_END
}

void GtmPolygonVolume::DeletePolygonSetImplForSerialize()
{
    GTU_TRY_BEGIN("GtmPolygonVolume::DeletePolygonSetImplForSerialize")
        if (auto* pTriangles = dynamic_cast<GtmTriangleSet*>(m_pPolygonSet)) pTriangles->OnDetachFromVolume();
        delete m_pPolygonSet;
        m_pPolygonSet = nullptr;
        m_nPolygonSetKind = st_KindNone;
    GTU_TRY_END
}

void GtmPolygonVolume::DeletePolygonSet()
{
    GTU_TRY_BEGIN("GtmPolygonVolume::DeletePolygonSet")
        DeletePolygonSetImpl();
        GTU_REQUIRE(m_zFacesRUH.GetCount() == 0 || m_zFacesRUH.GetFirst() != nullptr, "pPairRUH != NULL");
        for (const GtmSmartPtr<GtmPolygonFace>& pzFace : GtxCollectMembers<GtmPolygonFace>(m_zFacesRUH))
            pzFace->GetVolumeRUH().DetachAndNotify();
    GTU_TRY_END
}

void GtmPolygonVolume::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmPolygonVolume::OnDeleteElement")
        m_zFacesRUH.DeleteAllElements();
        DeletePolygonSet();
        GtmCompRepChildElement::OnDeleteElement();
    GTU_TRY_END
}

void GtmPolygonVolume::OnTransform(double dZeroTol, const double adMatrix[16])
{
    GTU_TRY_BEGIN("GtmPolygonVolume::OnTransform")
        GtmCompRepChildElement::OnTransform(dZeroTol, adMatrix);
        st_NotifyShapeChanged(*this);
        // The set follows with the tolerance and matrix the element was given.
        if (m_pPolygonSet) m_pPolygonSet->Transform(dZeroTol, adMatrix);
    GTU_TRY_END
}

void GtmPolygonVolume::OnCreateCloneInto(GtmSmartPtr<GtmElement>& rpzResult, const GtmSmartPtr<GtmCompRep>& pzTarget,
                                         GtmCloneListener* pListener)
{
    GTU_TRY_BEGIN("GtmPolygonVolume::OnCreateCloneInto")
        const GtmSmartPtr<GtmPolygonVolume> pzNew = GtxCreatePolygonVolume(pzTarget);
        rpzResult = CreateCloneIntoImpl(pzNew, pListener).Get();
    GTU_TRY_END
}

GtmSmartPtr<GtmPolygonVolume> GtmPolygonVolume::CreateCloneIntoImpl(const GtmSmartPtr<GtmPolygonVolume>& pzNew,
                                                                    GtmCloneListener* pListener)
{
    GTU_TRY_BEGIN("GtmPolygonVolume::CreateCloneIntoImpl")
        GTU_REQUIRE(!pzNew.IsNull(), "!pzNew.IsNull()");
        GtmDefaultPolygonSet* pDefault = GetDefaultPolygonSet();
        GtmMeshNPolygonSet* pMeshN = GetMeshNPolygonSet();
        GtmTriangleSet* pTriangles = GetTriangleSet();
        if (pDefault) {
            pzNew->SetPolygonSet(pDefault->CreateClone());
        } else if (pMeshN) {
            pzNew->SetPolygonSet(pMeshN->CreateClone());
        } else if (pTriangles) {
            std::unique_ptr<GtmPolygonSet> pzCopy(pTriangles->CreateClone());
            auto* pCopy = dynamic_cast<GtmTriangleSet*>(pzCopy.get());
            if (pCopy) {
                pzCopy.release();
                pzNew->SetPolygonSet(pCopy);
            }
        }
        pzNew->CopyPropertiesFrom(GtmSmartPtr<GtmElement>(this));
        if (pListener) pListener->OnPostClone(GtmSmartPtr<GtmElement>(this), GtmSmartPtr<GtmElement>(pzNew.Get()));
        for (const GtmSmartPtr<GtmPolygonFace>& pzFace : GtxCollectMembers<GtmPolygonFace>(m_zFacesRUH)) {
            const GtmSmartPtr<GtmPolygonFace> pzNewFace = pzNew->CreateFace(pzFace->GetPolygonGroupIndex());
            pzNewFace->CopyPropertiesFrom(GtmSmartPtr<GtmElement>(pzFace.Get()));
            if (pListener)
                pListener->OnPostClone(GtmSmartPtr<GtmElement>(pzFace.Get()), GtmSmartPtr<GtmElement>(pzNewFace.Get()));
        }
        return pzNew;
    GTU_TRY_END
}

void GtmPolygonVolume::SerializeContents(GtmArchive& ar)
{
    if (!st_IsCurrentForm(ar)) {
        SerializeContents_GtlLibVersion1(ar);
        return;
    }
    SerializeContentsCurrent(ar);
}

void GtmPolygonVolume::SerializeContentsCurrent(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmPolygonVolume::SerializeContents")
        GtmElement::SerializeContents(ar);
        const bool bSectionsWithSet = !ar.IsExtendedPhases(); // extended: the section elements carry them
        if (ar.IsStoring()) {
            const st_StoredKind stored = st_KindToStore(m_pPolygonSet, true);
            ar << static_cast<uint32_t>(stored.nKind);
            if (stored.bMeshBody) {
                auto* pSet = static_cast<GtmTriangleSet*>(m_pPolygonSet);
                // Extended: the set goes without its sections, which only section elements carry. A
                // set without them (its mesh not fixed) would lose its sections: refused.
                GTU_REQUIRE(bSectionsWithSet || pSet->GetSectionElements().size() == pSet->GetSlotCount(),
                            "every section has its section element");
                pSet->WriteTo(ar, bSectionsWithSet);
            } else if (stored.nKind == st_KindDefault) {
                ar << static_cast<const GtmPolygonSet&>(*m_pPolygonSet);
            }
            ar << m_nSkipGroupCheck;
            return;
        }
        GTU_REQUIRE(m_pPolygonSet == nullptr, "m_pzPolygonSet.Get() == NULL");
        uint32_t nStored = 0;
        ar >> nStored;
        const auto nKind = static_cast<int32_t>(nStored);
        std::unique_ptr<GtmPolygonSet> pzRead; // committed once its whole form was read
        switch (nKind) {
        case st_KindNone:
        case st_KindMeshN: // stored without body: the kind stays, without set
            break;
        case st_KindDefault: {
            auto pzSet = std::make_unique<GtmDefaultPolygonSet>(2, 2);
            ar >> *pzSet;
            pzRead = std::move(pzSet);
            break;
        }
        case st_KindTriangleSet: {
            auto pzSet = std::make_unique<GtmTriangleSet>();
            pzSet->ReadFrom(ar, bSectionsWithSet);
            pzRead = std::move(pzSet);
            break;
        }
        default: // checked: no form is known for another kind
            GtxThrowArchiveException(GTM_ARCHIVE_GENERIC, ar.GetFilePath());
        }
        uint32_t nSkip = 0;
        ar >> nSkip;
        m_nPolygonSetKind = nKind;
        m_pPolygonSet = pzRead.release();
        m_nSkipGroupCheck = nSkip;
    GTU_TRY_END
}

void GtmPolygonVolume::SerializeContents_GtlLibVersion1(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmPolygonVolume::SerializeContents_GtlLibVersion1")
        GtmElement::SerializeContents(ar);
        if (ar.IsStoring()) {
            // Mended: a volume without set is stored as kind -1 without block (a kind-1 volume
            // loaded without its set would otherwise follow a null set or write kind 0 without block).
            const st_StoredKind stored = st_KindToStore(m_pPolygonSet, false);
            ar << static_cast<uint32_t>(stored.nKind);
            if (stored.nKind == st_KindDefault) ar << static_cast<const GtmPolygonSet&>(*m_pPolygonSet);
            ar << m_nSkipGroupCheck;
            return;
        }
        uint32_t nStored = 0;
        ar >> nStored;
        const auto nKind = static_cast<int32_t>(nStored);
        if (nKind == st_KindNone || nKind == st_KindDefault) DeletePolygonSetImplForSerialize();
        if (nKind == st_KindDefault) {
            auto pzSet = std::make_unique<GtmDefaultPolygonSet>(2, 2);
            ar >> *pzSet;
            m_pPolygonSet = pzSet.release();
        }
        if (nKind == st_KindNone || nKind == st_KindDefault) m_nPolygonSetKind = nKind;
        ar >> m_nSkipGroupCheck;
    GTU_TRY_END
}

void GtmPolygonVolume::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmPolygonVolume::SerializeRelations")
        GtmCompRepChildElement::SerializeRelations(ar);
        m_zFacesRUH.SerializeDelayedForChildren(ar);
        if (st_IsCurrentForm(ar)) ar.AddDelayedSerialize(this, &GtmPolygonVolume::SerializeSectionElements);
    GTU_TRY_END
}

void GtmPolygonVolume::SerializeSectionElements(void* pSubject, GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmPolygonVolume::SerializeRelations")
        auto* pVolume = static_cast<GtmPolygonVolume*>(pSubject);
        if (pVolume->m_nPolygonSetKind != st_KindTriangleSet) return;
        auto* pSet = dynamic_cast<GtmTriangleSet*>(pVolume->m_pPolygonSet);
        if (ar.IsStoring()) {
            if (pSet == nullptr) return; // stored as kind -1: the reader queues nothing to read here
            const GtmSmartPtr<GtmPolygonVolume> pzAttached(pSet->GetVolume());
            if (ar.IsSerializeContentsPhase()) {
                // The collect pass writes the records of the elements (the volume is written already).
                for (const GtmSmartPtr<GtmTriangleSetSection>& pzElement : pSet->GetSectionElements())
                    if (!pzElement.IsNull()) ar.WriteObjectPtr(pzElement);
                return;
            }
            ar << static_cast<int64_t>(pSet->GetSectionElements().size());
            ar.WriteObjectPtr(pzAttached);
            for (const GtmSmartPtr<GtmTriangleSetSection>& pzElement : pSet->GetSectionElements())
                ar.WriteObjectPtr(pzElement);
            return;
        }
        if (ar.IsSerializeContentsPhase()) return;
        // Mended: the count is checked against the bytes left before the list is sized (each entry
        // is at least an object tag).
        const uint64_t nTagBytes = ar.MinIntegerBytes(4);
        const uint64_t nCount = ar.ReadCheckedInt64Count(nTagBytes);
        if (nCount > ar.GetBytesLeftInChunk() / nTagBytes)
            GtxThrowArchiveException(GTM_ARCHIVE_END_OF_FILE, ar.GetFilePath());
        GtmSmartPtr<GtmPolygonVolume> pzAttached;
        ar.ReadObjectPtr(pzAttached);
        // Checked: the set is attached to the volume that owns it or to none; the set keeps the
        // address without a reference, so another volume could go before it.
        if (!pzAttached.IsNull() && pzAttached.Get() != pVolume)
            GtxThrowArchiveException(GTM_ARCHIVE_BAD_INDEX, ar.GetFilePath());
        std::vector<GtmSmartPtr<GtmTriangleSetSection>> zElements(static_cast<size_t>(nCount));
        for (GtmSmartPtr<GtmTriangleSetSection>& pzElement : zElements) ar.ReadObjectPtr(pzElement);
        if (pSet == nullptr) return;
        pSet->SetVolumeForQomInternalUse(pzAttached.Get());
        pSet->GetSectionElementsForQomInternalUse().swap(zElements);
    GTU_TRY_END
}

void GtmPolygonVolume::OnPostSerialize(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmPolygonVolume::OnPostSerializeRelations")
        GtmCompRepChildElement::OnPostSerialize(ar);
        if (!ar.IsRaw()) BindLoadedSections(ar);
    GTU_TRY_END
}

void GtmPolygonVolume::OnPostSerializePhases(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmPolygonVolume::OnPostSerializePhases")
        GtmCompRepChildElement::OnPostSerializePhases(ar);
        if (ar.IsRaw()) BindLoadedSections(ar);
    GTU_TRY_END
}

void GtmPolygonVolume::BindLoadedSections(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmPolygonVolume::OnPostSerializeRelations")
        if (!ar.IsLoading() || !st_IsCurrentForm(ar)) return;
        auto* pSet = dynamic_cast<GtmTriangleSet*>(m_pPolygonSet);
        if (pSet == nullptr) return;
        // Checked: element i must hold slot i's section; a load that binds any element elsewhere
        // would lose sections at the next store.
        // (A set loaded without elements, such as one never fixed, is kept as it came.)
        if (!pSet->ValidateEpSection(ar.IsExtendedPhases()) && !pSet->GetSectionElements().empty())
            GtxThrowArchiveException(GTM_ARCHIVE_GENERIC, ar.GetFilePath());
        // Checked: sections that came with their elements are bound only now; the whole mesh is
        // checked as a mesh read with its sections is.
        pSet->CheckReadMesh();
    GTU_TRY_END
}

} // namespace gtl
