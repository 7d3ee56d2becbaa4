// The in-memory implementation of a multi-point element's points: a vector of points of three
// doubles. Transform works in place and answers this. Nothing here throws except allocation and
// the transform's own GtuRuntimeError for a null matrix.
#pragma once

#include "qomall/qom/src/gtl_model/gtmmultipointimpl.h"

#include <array>
#include <vector>

namespace gtl {

class GtmPointArray : public GtmMultiPointImpl {
public:
    GtmPointArray() = default;
    ~GtmPointArray() override = default;

    uint64_t GetAllPoint(uint64_t nCapacity, double (*pPoints)[3]) override;
    void AddPoint(const double adPoint[3]) override;
    void ReservePoint(uint64_t nCount) override;
    GtmMultiPointImpl* Transform(double dTol, const double adXform[16]) override;
    GtmMultiPointImpl* CreateClone() override;
    uint32_t GetRequiredIndexSizeForQomInternalUse() override { return GtxRequiredIndexSize(m_points.size()); }

private:
    std::vector<std::array<double, 3>> m_points;
};

} // namespace gtl
