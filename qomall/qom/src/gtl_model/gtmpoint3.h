// A point of three doubles, and the point-array form that multi-polylines and point arrays share
// in archives: a u32 count n (compact when the archive compacts integers; read as a signed 32-bit
// number), then n points of three doubles x, y, z (eight bytes each).
#pragma once

#include <cstdint>
#include <vector>

namespace gtl {

class GtmArchive;

struct GtmPoint3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    bool operator==(const GtmPoint3&) const = default;
};

// Bytes one stored point takes: three doubles.
constexpr uint64_t GTM_POINT3_STORED_BYTES = 24;

// Writes the count and the points. Raises GtuRuntimeError "points.size() <= INT32_MAX" for more
// points than the form can count (the count is read back as a signed 32-bit number).
GtmArchive& operator<<(GtmArchive& ar, const std::vector<GtmPoint3>& points);
// Reads the count and the points, replacing the array only once every point was read. A count of
// 2^31 or more raises GtmArchiveException (generic); a count whose points do not fit in what
// remains of the stream or of the size chunk being read raises it (endOfFile) before anything is
// allocated. On failure the array keeps what it held.
GtmArchive& operator>>(GtmArchive& ar, std::vector<GtmPoint3>& points);

// Replaces every point, in array order, by its image through GtxTransformCoord with the
// tolerance as weight tolerance; points transformed before a failure stay transformed.
void GtxTransformPoints(double dTol, const double adXform[16], std::vector<GtmPoint3>& points);

} // namespace gtl
