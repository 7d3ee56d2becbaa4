// What a multi-point element holds its points in: the abstract implementation interface, honoured
// the same way by the in-memory point array and the out-of-core point cloud. Points are indexed
// from 0 and hold three doubles. Not a model object; no runtime class.
#pragma once

#include <cstdint>

namespace gtl {

// Implementation kinds as the element model stores them (u32).
enum GtmMultiPointImplKind : uint32_t { GTM_MULTIPOINT_IMPL_POINT_ARRAY = 0, GTM_MULTIPOINT_IMPL_POINT_CLOUD = 1 };

class GtmMultiPointImpl {
public:
    GtmMultiPointImpl() = default;
    virtual ~GtmMultiPointImpl() = default;
    GtmMultiPointImpl(const GtmMultiPointImpl&) = delete;
    GtmMultiPointImpl& operator=(const GtmMultiPointImpl&) = delete;

    // Copies the first min(total, nCapacity) points in index order and answers the total; (0, null)
    // only reports the total.
    virtual uint64_t GetAllPoint(uint64_t nCapacity, double (*pPoints)[3]) = 0;
    // Appends a point.
    virtual void AddPoint(const double adPoint[3]) = 0;
    // A capacity hint; the points never change.
    virtual void ReservePoint(uint64_t nCount) = 0;
    // Transforms every point as GtxTransformCoord does with the tolerance. Answers the object that
    // now holds the points: this (in place), a new object that replaces this one (the caller
    // deletes the old one), or null on failure.
    virtual GtmMultiPointImpl* Transform(double dTol, const double adXform[16]) = 0;
    // A deep copy of the same class, owned by the caller.
    virtual GtmMultiPointImpl* CreateClone() = 0;
    // Bits needed to write the point count: 0 for none, else the highest set bit's position + 1.
    virtual uint32_t GetRequiredIndexSizeForQomInternalUse() = 0;
};

// The bit width of a count (0 for 0): the shared answer of GetRequiredIndexSizeForQomInternalUse.
inline uint32_t GtxRequiredIndexSize(uint64_t nCount)
{
    uint32_t n = 0;
    for (; nCount != 0; nCount >>= 1) ++n;
    return n;
}

} // namespace gtl
