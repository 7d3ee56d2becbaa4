/*
 * Keeps a multi-point's coordinates in one vector and does its storing and transforming through
 * the shared point-array functions; reading goes through a temporary vector that is moved in at
 * the end.
 */
#include "qomall/qom/src/gtl_model/gtmpointarray.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <algorithm>
#include <memory>

namespace gtl {

uint64_t GtmPointArray::GetAllPoint(uint64_t nCapacity, double (*pPoints)[3])
{
    GTU_TRY_BEGIN("GtmPointArray::GetAllPoint")
        const uint64_t n = pPoints == nullptr ? 0 : std::min<uint64_t>(nCapacity, m_vPoints.size());
        // Example: with 5 points and a capacity of 2, two points are copied and 5 is answered, so
        // a first call with a null buffer tells how much room is needed.
        for (uint64_t i = 0; i < n; ++i) {
            pPoints[i][0] = m_vPoints[i].x;
            pPoints[i][1] = m_vPoints[i].y;
            pPoints[i][2] = m_vPoints[i].z;
        }
        return m_vPoints.size();
    GTU_TRY_END
}

void GtmPointArray::AddPoint(const double adPoint[3])
{
    GTU_TRY_BEGIN("GtmPointArray::AddPoint")
        m_vPoints.push_back({adPoint[0], adPoint[1], adPoint[2]});
    GTU_TRY_END
}

void GtmPointArray::ReservePoint(uint64_t nCount)
{
    GTU_TRY_BEGIN("GtmPointArray::ReservePoint")
        if (nCount > m_vPoints.capacity()) m_vPoints.reserve(nCount); // beyond max_size: std::length_error
    GTU_TRY_END
}

GtmMultiPointImpl* GtmPointArray::Transform(double dTol, const double adXform[16])
{
    GTU_TRY_BEGIN("GtmPointArray::Transform")
        GtxTransformPoints(dTol, adXform, m_vPoints);
        return this;
    GTU_TRY_END
}

GtmMultiPointImpl* GtmPointArray::CreateClone()
{
    GTU_TRY_BEGIN("GtmPointArray::CreateClone")
        auto pClone = std::make_unique<GtmPointArray>();
        pClone->m_vPoints = m_vPoints;
        // Ownership passes to the caller here. Until the points are copied the unique_ptr holds
        // the clone, so a failed allocation frees it.
        return pClone.release();
    GTU_TRY_END
}

uint32_t GtmPointArray::GetRequiredIndexSizeForQomInternalUse()
{
    GTU_TRY_BEGIN("GtmPointArray::GetRequiredIndexSizeForQomInternalUse")
        return GtxRequiredIndexSize(m_vPoints.size());
    GTU_TRY_END
}

GtmArchive& operator<<(GtmArchive& ar, const GtmPointArray& points)
{
    return ar << points.GetPoints();
}

GtmArchive& operator>>(GtmArchive& ar, GtmPointArray& points)
{
    // A read that raises leaves this temporary half filled and the target untouched.
    std::vector<GtmPoint3> read;
    ar >> read;
    points.TakePoints(std::move(read));
    return ar;
}

} // namespace gtl
