// A value holder that owns one NURBS curve record (or none), as B-rep records embed it.
// In an archive: byte 0 for an empty holder, else byte 1 and the curve form (gtxnurbsarchive.h).
#pragma once

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/nurbs/nwcurve.h"

namespace gtl {

class GtmNwCurveValue {
public:
    GtmNwCurveValue() = default;
    ~GtmNwCurveValue();
    GtmNwCurveValue(const GtmNwCurveValue&) = delete;
    GtmNwCurveValue& operator=(const GtmNwCurveValue&) = delete;

    // Holds pNbs (may be null) and frees the record held before; the same pointer changes nothing.
    void Attach(Nbs* pNbs);
    // The held record, or null.
    const Nbs* Get() const { return m_pNbs; }

private:
    Nbs* m_pNbs = nullptr;
};

GtmArchive& operator<<(GtmArchive& ar, const GtmNwCurveValue& value);
// Reads the byte; only 1 is followed by a curve, which replaces the held one.
GtmArchive& operator>>(GtmArchive& ar, GtmNwCurveValue& value);

} // namespace gtl
