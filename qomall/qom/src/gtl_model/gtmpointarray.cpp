#include "qomall/qom/src/gtl_model/gtmpointarray.h"

#include "qomall/qom/src/nurbs/gtxtransform.h"

#include <algorithm>
#include <memory>

namespace gtl {

uint64_t GtmPointArray::GetAllPoint(uint64_t nCapacity, double (*pPoints)[3])
{
    const uint64_t n = pPoints == nullptr ? 0 : std::min<uint64_t>(nCapacity, m_points.size());
    for (uint64_t i = 0; i < n; ++i) std::copy(m_points[i].begin(), m_points[i].end(), pPoints[i]);
    return m_points.size();
}

void GtmPointArray::AddPoint(const double adPoint[3]) { m_points.push_back({adPoint[0], adPoint[1], adPoint[2]}); }

void GtmPointArray::ReservePoint(uint64_t nCount)
{
    // only a hint: a count beyond what the vector can hold is not an error
    if (nCount <= m_points.max_size() && nCount <= (uint64_t{1} << 32)) m_points.reserve(static_cast<size_t>(nCount));
}

GtmMultiPointImpl* GtmPointArray::Transform(double dTol, const double adXform[16])
{
    for (auto& point : m_points) GtxTransformCoord(dTol, adXform, point.data(), point.data());
    return this;
}

GtmMultiPointImpl* GtmPointArray::CreateClone()
{
    auto pClone = std::make_unique<GtmPointArray>();
    pClone->m_points = m_points;
    return pClone.release();
}

} // namespace gtl
