// A value holder that owns one NURBS surface record (or none), as B-rep records embed it.
// In an archive: byte 0 for an empty holder, else byte 1 and the surface form (gtxnurbsarchive.h).
#pragma once

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/nurbs/nfsurface.h"

namespace gtl {

class GtmNfSurfaceValue {
public:
    GtmNfSurfaceValue() = default;
    ~GtmNfSurfaceValue();
    GtmNfSurfaceValue(const GtmNfSurfaceValue&) = delete;
    GtmNfSurfaceValue& operator=(const GtmNfSurfaceValue&) = delete;

    // Holds pNbf (may be null) and frees the record held before; the same pointer changes nothing.
    void Attach(Nbf* pNbf);
    // The held record, or null.
    const Nbf* Get() const { return m_pNbf; }

private:
    Nbf* m_pNbf = nullptr;
};

GtmArchive& operator<<(GtmArchive& ar, const GtmNfSurfaceValue& value);
// Reads the byte; only 1 is followed by a surface, which replaces the held one.
GtmArchive& operator>>(GtmArchive& ar, GtmNfSurfaceValue& value);

} // namespace gtl
