#include "qomall/qom/src/gtl_model/gtmpolygonface.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"
#include "qomall/qom/src/gtl_model/gtmpolygonvolume.h"
#include "qomall/qom/src/gtl_model/gtmruh1ton.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmPolygonFace, GtmElement)

GtmPolygonFace::GtmPolygonFace() : m_zVolumeRUH(this) { }

// The hook's own destructor leaves a list the face is still in (the list holds the face, so that
// happens only while the volume itself goes).
GtmPolygonFace::~GtmPolygonFace() = default;

GtmSmartPtr<GtmPolygonVolume> GtmPolygonFace::GetPolygonVolume() const
{
    return GtxHeadOwner<GtmPolygonVolume>(m_zVolumeRUH);
}

GtmSmartPtr<GtmElementOwnerScope> GtmPolygonFace::GetElementOwnerScope() const
{
    GTU_TRY_BEGIN("GtmPolygonFace::GetElementOwner")
        const GtmSmartPtr<GtmPolygonVolume> pzVolume = GetPolygonVolume();
        return pzVolume.IsNull() ? GtmSmartPtr<GtmElementOwnerScope>() : pzVolume->GetElementOwnerScope();
    GTU_TRY_END
}

void GtmPolygonFace::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmPolygonFace::OnDeleteElement")
        if (m_zVolumeRUH.IsAttached()) {
            const GtmSmartPtr<GtmPolygonFace> pzKeep(this); // the list's reference may be the last
            m_zVolumeRUH.DetachAndNotify();
        }
        DeleteGenericRUHList();
    GTU_TRY_END
}

void GtmPolygonFace::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmPolygonFace::SerializeContents")
        GtmElement::SerializeContents(ar);
        if (ar.IsStoring()) {
            ar << m_iPolygonGroupIndex; // i64
        } else {
            ar >> m_iPolygonGroupIndex;
        }
    GTU_TRY_END
}

void GtmPolygonFace::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmPolygonFace::SerializeRelations")
        GtmElement::SerializeRelations(ar);
        m_zVolumeRUH.SerializeDelayed(ar);
    GTU_TRY_END
}

} // namespace gtl
