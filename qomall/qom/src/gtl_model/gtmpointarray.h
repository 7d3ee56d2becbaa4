// The in-memory implementation of a multi-point element's points (kind 0): a growable array of
// points in the order they were added. Transform works in place and answers this.
//
// Archive form: the point-array form of gtmpoint3.h (u32 count, then the points); loading
// replaces the points only once the whole form was read.
#pragma once

#include "qomall/qom/src/gtl_model/gtmmultipointimpl.h"
#include "qomall/qom/src/gtl_model/gtmpoint3.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace gtl {

class GtmArchive;

class GtmPointArray : public GtmMultiPointImpl {
public:
    // No points.
    GtmPointArray() = default;
    ~GtmPointArray() override = default;

    // Copies the first min(nCapacity, count) points in array order and answers the count; the
    // buffer may be null when nCapacity is 0.
    uint64_t GetAllPoint(uint64_t nCapacity, double (*pPoints)[3]) override;
    void AddPoint(const double adPoint[3]) override;
    // Raises the capacity to exactly nCount when it is below; a count beyond the array's maximum
    // size raises GtuRuntimeError (the array's length error).
    void ReservePoint(uint64_t nCount) override;
    // Each point through GtxTransformCoord with the tolerance; answers this.
    GtmMultiPointImpl* Transform(double dTol, const double adXform[16]) override;
    // A new point array with a copy of the points.
    GtmMultiPointImpl* CreateClone() override;
    uint32_t GetRequiredIndexSizeForQomInternalUse() override;

    const std::vector<GtmPoint3>& GetPoints() const { return m_vPoints; }
    // Replaces the points (the old form of a multi-point hands its read points over).
    void TakePoints(std::vector<GtmPoint3>&& vPoints) { m_vPoints = std::move(vPoints); }
    std::size_t GetCapacityForQomInternalUse() const { return m_vPoints.capacity(); }

private:
    std::vector<GtmPoint3> m_vPoints;
};

// The point-array form of the points (gtmpoint3.h).
GtmArchive& operator<<(GtmArchive& ar, const GtmPointArray& points);
GtmArchive& operator>>(GtmArchive& ar, GtmPointArray& points);

} // namespace gtl
