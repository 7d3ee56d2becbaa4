#include "qomall/qom/src/gtl_model/gtmmultipoint.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmclonelistener.h"
#include "qomall/qom/src/gtl_model/gtmcomprep.h"
#include "qomall/qom/src/gtl_model/gtmpointarray.h"
#include "qomall/qom/src/gtl_model/gtmpointcloud.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <utility>
#include <vector>

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmMultiPoint, GtmCompRepChildElement)

namespace {

// The first schema of "GtmMultiPoint" whose contents carry the kind word.
constexpr uint32_t st_SchemaWithImplKind = 50;

} // namespace

GtmMultiPoint::GtmMultiPoint() : m_pzMultiPointImpl(std::make_unique<GtmPointArray>()) { }

GtmMultiPoint::~GtmMultiPoint() = default;

void GtmMultiPoint::SetMultiPointImplForQomInternalUse(std::unique_ptr<GtmMultiPointImpl> pImpl, uint32_t nKind)
{
    m_pzMultiPointImpl = std::move(pImpl);
    m_nMultiPointImplKind = nKind;
}

uint64_t GtmMultiPoint::GetAllPoint(uint64_t nCapacity, double (*pPoints)[3])
{
    GTU_TRY_BEGIN("GtmMultiPoint::GetAllPoint")
        return m_pzMultiPointImpl ? m_pzMultiPointImpl->GetAllPoint(nCapacity, pPoints) : 0;
    GTU_TRY_END
}

void GtmMultiPoint::OnTransform(double dZeroTol, const double adMatrix[16])
{
    GTU_TRY_BEGIN("GtmMultiPoint::OnTransform")
        if (m_pzMultiPointImpl) {
            NotifyShapeChanged();
            GtmMultiPointImpl* pTransformed = m_pzMultiPointImpl->Transform(dZeroTol, adMatrix);
            GTU_REQUIRE(pTransformed != nullptr, "pTransformed != NULL");
            if (pTransformed != m_pzMultiPointImpl.get()) {
                std::unique_ptr<GtmMultiPointImpl> pNew(pTransformed);
                NotifyShapeChanged();
                m_pzMultiPointImpl.reset();
                NotifyShapeChanged();
                m_pzMultiPointImpl = std::move(pNew); // the kind word stays
            }
        }
        TransformProperties(dZeroTol, adMatrix);
        OnPostTransformProperties(dZeroTol, adMatrix);
    GTU_TRY_END
}

void GtmMultiPoint::OnCreateCloneInto(GtmSmartPtr<GtmElement>& rpzResult, const GtmSmartPtr<GtmCompRep>& pzTarget,
                                      GtmCloneListener* pListener)
{
    GTU_TRY_BEGIN("GtmMultiPoint::OnCreateCloneInto")
        CreateCloneIntoImpl(rpzResult, GtxCreateMultiPoint(pzTarget), pListener);
    GTU_TRY_END
}

void GtmMultiPoint::CreateCloneIntoImpl(GtmSmartPtr<GtmElement>& rpzResult, GtmSmartPtr<GtmMultiPoint> pzClone,
                                        GtmCloneListener* pListener)
{
    GTU_TRY_BEGIN("GtmMultiPoint::CreateCloneIntoImpl")
        // checked: a load that failed in another build of the kernel could leave no implementation
        GTU_REQUIRE(m_pzMultiPointImpl.get() != nullptr, "m_pzMultiPointImpl.Get() != NULL");
        GTU_REQUIRE(!pzClone.IsNull(), "!pzClone.IsNull()");
        std::unique_ptr<GtmMultiPointImpl> pCopy(m_pzMultiPointImpl->CreateClone());
        if (!pCopy) {
            rpzResult = nullptr; // the clone keeps its own, empty point array
            return;
        }
        pzClone->NotifyShapeChanged();
        pzClone->m_pzMultiPointImpl.reset();
        pzClone->NotifyShapeChanged();
        pzClone->m_pzMultiPointImpl = std::move(pCopy);
        pzClone->NotifyChanged();
        pzClone->m_nMultiPointImplKind = m_nMultiPointImplKind;
        pzClone->CopyPropertiesFrom(GtmSmartPtr<GtmElement>(this));
        if (pListener) pListener->OnPostClone(GtmSmartPtr<GtmElement>(this), GtmSmartPtr<GtmElement>(pzClone.Get()));
        rpzResult = pzClone.Get();
    GTU_TRY_END
}

void GtmMultiPoint::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmMultiPoint::SerializeContents")
        GTU_REQUIRE(m_pzMultiPointImpl.get() != nullptr, "m_pzMultiPointImpl.Get() != NULL");
        if (!ar.IsRaw()
            && (ar.GetObjectSchema(GetRuntimeClassStatic()) & ~GTM_SCHEMA_VERSIONABLE) < st_SchemaWithImplKind) {
            SerializeContents_GTLver1(ar);
            return;
        }
        GtmCompRepChildElement::SerializeContents(ar);
        if (ar.IsStoring()) {
            ar << m_nMultiPointImplKind; // u32
            if (m_nMultiPointImplKind == GTM_MULTIPOINT_IMPL_POINT_ARRAY) {
                auto* pArray = dynamic_cast<GtmPointArray*>(m_pzMultiPointImpl.get());
                GTU_REQUIRE(pArray != nullptr, "kind 0 holds a GtmPointArray");
                ar << *pArray;
            } else if (m_nMultiPointImplKind == GTM_MULTIPOINT_IMPL_POINT_CLOUD) {
                auto* pCloud = dynamic_cast<GtmPointCloud*>(m_pzMultiPointImpl.get());
                GTU_REQUIRE(pCloud != nullptr, "kind 1 holds a GtmPointCloud");
                ar << *pCloud;
            }
            return;
        }
        uint32_t nKind = 0;
        ar >> nKind;
        // the new implementation is complete before it replaces the old one
        std::unique_ptr<GtmMultiPointImpl> pNew;
        if (nKind == GTM_MULTIPOINT_IMPL_POINT_CLOUD) {
            auto pCloud = std::make_unique<GtmPointCloud>();
            ar >> *pCloud;
            pNew = std::move(pCloud);
        } else {
            auto pArray = std::make_unique<GtmPointArray>();
            if (nKind == GTM_MULTIPOINT_IMPL_POINT_ARRAY) ar >> *pArray;
            nKind = GTM_MULTIPOINT_IMPL_POINT_ARRAY; // an unknown kind: empty, nothing more read
            pNew = std::move(pArray);
        }
        m_pzMultiPointImpl = std::move(pNew);
        m_nMultiPointImplKind = nKind;
    GTU_TRY_END
}

void GtmMultiPoint::SerializeContents_GTLver1(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmMultiPoint::SerializeContents_GTLver1")
        GtmCompRepChildElement::SerializeContents(ar);
        if (ar.IsStoring()) {
            GTU_REQUIRE(m_pzMultiPointImpl.get() != nullptr, "m_pzMultiPointImpl.Get() != NULL");
            const uint64_t nCount = m_pzMultiPointImpl->GetAllPoint(0, nullptr);
            GTU_REQUIRE(nCount <= static_cast<uint64_t>(INT32_MAX), "points.size() <= INT32_MAX");
            std::vector<GtmPoint3> vPoints(static_cast<size_t>(nCount));
            static_assert(sizeof(GtmPoint3) == sizeof(double[3]));
            m_pzMultiPointImpl->GetAllPoint(nCount, reinterpret_cast<double(*)[3]>(vPoints.data()));
            ar << vPoints; // u32 count, three doubles per point
            return;
        }
        auto pArray = std::make_unique<GtmPointArray>();
        ar >> *pArray;
        m_pzMultiPointImpl = std::move(pArray);
        m_nMultiPointImplKind = GTM_MULTIPOINT_IMPL_POINT_ARRAY;
    GTU_TRY_END
}

} // namespace gtl
