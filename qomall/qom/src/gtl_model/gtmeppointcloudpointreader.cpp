/*
 * Delivers the points of a cloud in consecutive blocks into arrays the caller supplies, applying
 * an optional transform to coordinates and normals. Each ReadPoints call resumes at m_iPosition
 * and advances it by the number delivered, so a caller repeats the call until the end flag is set.
 */
#include "qomall/qom/src/gtl_model/gtmeppointcloudpointreader.h"

#include "qomall/qom/src/gtl_model/gtmpointcloud.h"
#include "qomall/qom/src/nurbs/gtxtransform.h"

#include <algorithm>
#include <cstring>

namespace gtl {

GtmEpPointCloudPointReader::GtmEpPointCloudPointReader(GtmPointCloud* pSource, double dTol, const double adXform[16])
    : m_pSource(pSource), m_bTransform(adXform != nullptr), m_dTol(dTol)
{
    // The matrix is copied, so the caller's array need not outlive the constructor; without one,
    // m_bTransform keeps m_adXform from being read.
    if (adXform != nullptr) std::memcpy(m_adXform, adXform, sizeof(m_adXform));
}

bool GtmEpPointCloudPointReader::HasVectors()
{
    return m_pSource->HasVectors();
}
bool GtmEpPointCloudPointReader::HasColours()
{
    return m_pSource->HasColours();
}
bool GtmEpPointCloudPointReader::HasLayerNumbers()
{
    return m_pSource->HasLayerNumbers();
}
bool GtmEpPointCloudPointReader::HasValue16()
{
    return m_pSource->HasValue16();
}
int64_t GtmEpPointCloudPointReader::GetPointCount()
{
    return static_cast<int64_t>(m_pSource->GetPointCount());
}

// On return *pCount holds the number delivered. With 10 points and requests of 4, successive calls
// give 4, 4 and 2, and the third sets *pEnd because 8 + 2 == 10.
bool GtmEpPointCloudPointReader::ReadPoints(uint32_t* pCount, float* pCoordinates, float* pNormals, uint8_t* pColours,
                                            uint8_t* pLayers, uint16_t* pValues, uint64_t* pIdentifiers, bool* pEnd)
{
    if (pCount == nullptr || pIdentifiers == nullptr || pEnd == nullptr) return false;
    const uint64_t nTotal = m_pSource->GetPointCount();
    const uint64_t p = static_cast<uint64_t>(m_iPosition);
    // A request for 0 points only asks whether the end is reached; *pEnd is never set to false
    // here, so the caller must initialise it.
    if (*pCount == 0) {
        if (nTotal <= p) *pEnd = true;
        return true;
    }
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(*pCount, nTotal > p ? nTotal - p : 0));
    *pCount = n;
    *pEnd = p + n == nTotal;
    // a getter that fails has called the hook; its entry is left as it is and the block delivered
    for (uint32_t k = 0; k < n; ++k) {
        const uint64_t i = p + k;
        // The transform runs only after a successful GetPoint, so an entry the getter did not fill
        // is not transformed. The index is widened to size_t because 3 * k could wrap in 32 bits.
        if (pCoordinates != nullptr && m_pSource->GetPoint(i, pCoordinates + 3 * size_t{k}) && m_bTransform) {
            float* f = pCoordinates + 3 * size_t{k};
            const double adOld[3] = {f[0], f[1], f[2]};
            double adNew[3];
            GtxTransformCoord(m_dTol, m_adXform, adOld, adNew);
            for (int a = 0; a < 3; ++a) f[a] = static_cast<float>(adNew[a]);
        }
        if (pNormals != nullptr && m_pSource->HasVectors() && m_pSource->GetVector(i, pNormals + 3 * size_t{k})
            && m_bTransform) {
            float* f = pNormals + 3 * size_t{k};
            const double adOld[3] = {f[0], f[1], f[2]};
            double adNew[3];
            GtxTransformDirection(m_dTol, m_adXform, adOld, adNew);
            for (int a = 0; a < 3; ++a) f[a] = static_cast<float>(adNew[a]);
        }
        if (pColours != nullptr && m_pSource->HasColours()) m_pSource->GetColour(i, pColours + 4 * size_t{k});
        if (pLayers != nullptr && m_pSource->HasLayerNumbers()) m_pSource->GetLayerNumber(i, pLayers + k);
        if (pValues != nullptr && m_pSource->HasValue16()) m_pSource->GetValue16(i, pValues + k);
        // The identifier is the point's index in the whole cloud, not in the block: with p = 8,
        // entry 1 gets 9.
        pIdentifiers[k] = i;
    }
    // Advances past points whose getters failed too, so they are not retried by the next call.
    m_iPosition += n;
    return true;
}

} // namespace gtl
