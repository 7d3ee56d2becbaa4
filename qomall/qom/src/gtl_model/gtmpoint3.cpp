/*
 * Stores point arrays as a count followed by bare coordinates, reads them back through a temporary
 * array, and moves points in place through a transform of sixteen doubles.
 */
#include "qomall/qom/src/gtl_model/gtmpoint3.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"
#include "qomall/qom/src/nurbs/gtxtransform.h"

#include <cstdint>

namespace gtl {

GtmArchive& operator<<(GtmArchive& ar, const std::vector<GtmPoint3>& points)
{
    GTU_TRY_BEGIN("operator<<(GtmArchive&, const GtmPoint3Array&)")
        GTU_REQUIRE(points.size() <= static_cast<size_t>(INT32_MAX), "points.size() <= INT32_MAX");
        ar << static_cast<uint32_t>(points.size()); // u32 count
        for (const GtmPoint3& p : points) ar << p.x << p.y << p.z; // three doubles each
        return ar;
    GTU_TRY_END
}

GtmArchive& operator>>(GtmArchive& ar, std::vector<GtmPoint3>& points)
{
    GTU_TRY_BEGIN("operator>>(GtmArchive&, GtmPoint3Array&)")
        uint32_t nCount = 0;
        ar >> nCount; // u32 count, taken as signed 32-bit
        // checked: a negative count is no count; the points must fit in what remains
        if (nCount > static_cast<uint32_t>(INT32_MAX)) GtxThrowArchiveException(GTM_ARCHIVE_GENERIC, "");
        // Example: with 48 bytes left, 48 / 24 = 2, so a count of 2 passes and 3 is refused.
        // Dividing the bytes, where the count could have been multiplied, leaves no product to
        // overflow.
        if (nCount > ar.GetBytesLeftInChunk() / GTM_POINT3_STORED_BYTES)
            GtxThrowArchiveException(GTM_ARCHIVE_END_OF_FILE, "");
        std::vector<GtmPoint3> read(nCount);
        for (GtmPoint3& p : read) ar >> p.x >> p.y >> p.z;
        points.swap(read);
        return ar;
    GTU_TRY_END
}

void GtxTransformPoints(double dTol, const double adXform[16], std::vector<GtmPoint3>& points)
{
    for (GtmPoint3& p : points) {
        // The old coordinates are copied out first, so the point is replaced as a whole and only
        // after the call has come back.
        const double adOld[3] = {p.x, p.y, p.z};
        double adNew[3];
        GtxTransformCoord(dTol, adXform, adOld, adNew);
        p = {adNew[0], adNew[1], adNew[2]};
    }
}

} // namespace gtl
