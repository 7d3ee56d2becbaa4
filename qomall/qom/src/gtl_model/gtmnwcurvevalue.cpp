/*
 * Gives a NURBS curve record exactly one owner, from Attach or an archive read until it is
 * replaced or the holder is destroyed.
 */
#include "qomall/qom/src/gtl_model/gtmnwcurvevalue.h"

#include "qomall/qom/src/gtl_model/gtxnurbsarchive.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GtmNwCurveValue::~GtmNwCurveValue()
{
    nwFreNbs(&m_pNbs);
}

void GtmNwCurveValue::Attach(Nbs* pNbs)
{
    GTU_TRY_BEGIN("GtmNwCurveValue::Attach")
        if (pNbs == m_pNbs) return;
        // pOld keeps the former record reachable after the member is overwritten; a null pOld is
        // passed to nwFreNbs as well.
        Nbs* pOld = m_pNbs;
        m_pNbs = pNbs;
        if (nwFreNbs(&pOld) != 0) throw GtuRuntimeError("nwFreNbs", __FILE__, __LINE__);
    GTU_TRY_END
}

GtmArchive& operator<<(GtmArchive& ar, const GtmNwCurveValue& value)
{
    return GtxWriteHeldRecord(ar, value, [](GtmArchive& a, const Nbs* p) { GtxSerializeNwCurve(a, p); });
}

GtmArchive& operator>>(GtmArchive& ar, GtmNwCurveValue& value)
{
    return GtxReadHeldRecord(ar, value, [](GtmArchive& a) { return GtxDeserializeNwCurve(a); });
}

} // namespace gtl
