/*
 * Keeps one NURBS surface record under single ownership: Attach swaps records, the destructor
 * frees the last, and the stream operators pass the record to shared held-record helpers.
 */
#include "qomall/qom/src/gtl_model/gtmnfsurfacevalue.h"

#include "qomall/qom/src/gtl_model/gtxnurbsarchive.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GtmNfSurfaceValue::~GtmNfSurfaceValue()
{
    nfFreNbf(&m_pNbf);
}

void GtmNfSurfaceValue::Attach(Nbf* pNbf)
{
    GTU_TRY_BEGIN("GtmNfSurfaceValue::Attach")
        if (pNbf == m_pNbf) return;
        // The new record is in place before the old one is freed, so when nfFreNbf fails the
        // holder already owns pNbf.
        Nbf* pOld = m_pNbf;
        m_pNbf = pNbf;
        if (nfFreNbf(&pOld) != 0) throw GtuRuntimeError("nfFreNbf", __FILE__, __LINE__);
    GTU_TRY_END
}

GtmArchive& operator<<(GtmArchive& ar, const GtmNfSurfaceValue& value)
{
    return GtxWriteHeldRecord(ar, value, [](GtmArchive& a, const Nbf* p) { GtxSerializeNfSurface(a, p); });
}

GtmArchive& operator>>(GtmArchive& ar, GtmNfSurfaceValue& value)
{
    return GtxReadHeldRecord(ar, value, [](GtmArchive& a) { return GtxDeserializeNfSurface(a); });
}

} // namespace gtl
