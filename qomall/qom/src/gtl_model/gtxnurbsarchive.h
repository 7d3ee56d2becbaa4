// The archive form of NURBS curves, surfaces and volumes with the analytic geometry of curves
// (line, circle) and surfaces (plane, sphere, helix).
//
// Each form starts with a u16 format number (written 5; a reader accepts any and uses it to know
// which fields an older writer left out) followed by size chunks: the full form, then for curves
// and surfaces the analytic part. Flags are u16 (-1 is 65535, read back as -1) and pass a value
// test on writing and reading (values out of range become -1). Readers return a new record owned
// by the caller; a record read only in part when an exception comes is freed. Counts are checked
// against what remains of their chunk before anything is allocated (GtmArchiveException
// endOfFile; an order below 1 is generic). A failing library routine raises GtuRuntimeError
// with the routine's name; a null record given to a writer raises GtuRuntimeError.
#pragma once

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/nurbs/nfsurface.h"
#include "qomall/qom/src/nurbs/nvvolume.h"
#include "qomall/qom/src/nurbs/nwcurve.h"

namespace gtl {

constexpr uint16_t GTX_NURBS_FORMAT = 5;

void GtxSerializeNwCurve(GtmArchive& ar, const Nbs* pzNbs);
void GtxSerializeNfSurface(GtmArchive& ar, const Nbf* pzNbf);
void GtxSerializeNvVolume(GtmArchive& ar, const Nbv* pzNbv);

// With bSkip the chunks are passed over and null is returned.
Nbs* GtxDeserializeNwCurve(GtmArchive& ar, bool bSkip);
Nbf* GtxDeserializeNfSurface(GtmArchive& ar, bool bSkip);
Nbv* GtxDeserializeNvVolume(GtmArchive& ar, bool bSkip);
Nbs* GtxDeserializeNwCurve(GtmArchive& ar);
Nbf* GtxDeserializeNfSurface(GtmArchive& ar);
Nbv* GtxDeserializeNvVolume(GtmArchive& ar);

// The archive form of a value holder (byte 0: empty; byte 1 and the record's form), shared by
// the curve and surface holders. Reading any byte but 1 leaves the holder as it was.
template <class THolder, class TWrite>
GtmArchive& GtxWriteHeldRecord(GtmArchive& ar, const THolder& holder, TWrite write)
{
    if (!holder.Get()) return ar << uint8_t{0};
    ar << uint8_t{1};
    write(ar, holder.Get());
    return ar;
}
template <class THolder, class TRead> GtmArchive& GtxReadHeldRecord(GtmArchive& ar, THolder& holder, TRead read)
{
    uint8_t nHeld = 0;
    ar >> nHeld;
    if (nHeld == 1) holder.Attach(read(ar));
    return ar;
}

} // namespace gtl
