#include "qomall/qom/src/gtl_model/gtmmultipolyline.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmclonelistener.h"
#include "qomall/qom/src/gtl_model/gtmcomprep.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmMultiPolyline, GtmCompRepChildElement)

namespace {

// The index-array form: i64 count, then i64 entries (compact as every 64-bit integer).
void st_WriteIndexArray(GtmArchive& ar, const std::vector<uint64_t>& v)
{
    ar << static_cast<int64_t>(v.size());
    for (uint64_t e : v) ar << static_cast<int64_t>(e);
}

std::vector<uint64_t> st_ReadIndexArray(GtmArchive& ar)
{
    // checked: negative is generic, more entries than the stream holds is endOfFile
    const uint64_t nEntryBytes = ar.MinIntegerBytes(8);
    const uint64_t nCount = ar.ReadCheckedInt64Count(nEntryBytes);
    if (nCount > ar.GetBytesLeftInChunk() / nEntryBytes) GtxThrowArchiveException(GTM_ARCHIVE_END_OF_FILE, "");
    std::vector<uint64_t> v(static_cast<size_t>(nCount));
    for (uint64_t& e : v) {
        int64_t i = 0;
        ar >> i;
        e = static_cast<uint64_t>(i);
    }
    return v;
}

} // namespace

GtmMultiPolyline::GtmMultiPolyline()
{
    InitializePolylineSet(0);
}

GtmMultiPolyline::~GtmMultiPolyline() = default;

void GtmMultiPolyline::InitializePolylineSet(uint32_t nMode)
{
    GTU_TRY_BEGIN("GtmMultiPolyline::InitializePolylineSet")
        NotifyChanged();
        m_nPolylineSetMode = nMode;
        Clear();
    GTU_TRY_END
}

void GtmMultiPolyline::Clear()
{
    GTU_TRY_BEGIN("GtmMultiPolyline::Clear")
        NotifyShapeChanged();
        m_vPoints.resize(1); // an empty array gets (0, 0, 0); a longer one keeps its first point
        NotifyShapeChanged();
        m_vSecondIndexArray.resize(1);
        NotifyShapeChanged();
        m_vSecondIndexArray[0] = 0;
        NotifyShapeChanged();
        if (m_nPolylineSetMode == 1) {
            m_vFirstIndexArray.resize(1);
            NotifyShapeChanged();
            m_vFirstIndexArray[0] = 0;
        } else {
            m_vFirstIndexArray.clear();
        }
    GTU_TRY_END
}

void GtmMultiPolyline::OnTransform(double dZeroTol, const double adMatrix[16])
{
    GTU_TRY_BEGIN("GtmMultiPolyline::OnTransform")
        NotifyShapeChanged();
        NotifyShapeChanged();
        GtxTransformPoints(dZeroTol, adMatrix, m_vPoints);
        TransformProperties(dZeroTol, adMatrix);
        OnPostTransformProperties(dZeroTol, adMatrix);
    GTU_TRY_END
}

void GtmMultiPolyline::OnCreateCloneInto(GtmSmartPtr<GtmElement>& rpzResult, const GtmSmartPtr<GtmCompRep>& pzTarget,
                                         GtmCloneListener* pListener)
{
    GTU_TRY_BEGIN("GtmMultiPolyline::OnCreateCloneInto")
        const GtmSmartPtr<GtmMultiPolyline> pzClone = GtxCreateMultiPolyline(pzTarget, m_nPolylineSetMode);
        pzClone->NotifyShapeChanged();
        if (&pzClone->m_vPoints != &m_vPoints) pzClone->m_vPoints = m_vPoints;
        pzClone->NotifyShapeChanged();
        pzClone->m_vFirstIndexArray = m_vFirstIndexArray;
        pzClone->NotifyShapeChanged();
        pzClone->m_vSecondIndexArray = m_vSecondIndexArray;
        pzClone->CopyPropertiesFrom(GtmSmartPtr<GtmElement>(this));
        if (pListener) pListener->OnPostClone(GtmSmartPtr<GtmElement>(this), GtmSmartPtr<GtmElement>(pzClone.Get()));
        rpzResult = pzClone.Get();
    GTU_TRY_END
}

void GtmMultiPolyline::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmMultiPolyline::SerializeContents")
        GtmElement::SerializeContents(ar);
        if (ar.IsStoring()) {
            ar << m_nPolylineSetMode; // u32
            ar << m_vPoints; // u32 count, three doubles per point
            st_WriteIndexArray(ar, m_vFirstIndexArray);
            st_WriteIndexArray(ar, m_vSecondIndexArray);
            return;
        }
        uint32_t nMode = 0;
        ar >> nMode;
        std::vector<GtmPoint3> vPoints;
        ar >> vPoints;
        std::vector<uint64_t> vFirst = st_ReadIndexArray(ar);
        std::vector<uint64_t> vSecond = st_ReadIndexArray(ar);
        // committed only once the whole form was read
        m_nPolylineSetMode = nMode;
        m_vPoints.swap(vPoints);
        m_vFirstIndexArray.swap(vFirst);
        m_vSecondIndexArray.swap(vSecond);
    GTU_TRY_END
}

} // namespace gtl
