/*
 * Answers each valid request with the one stored point, whatever count was asked for, writes 1
 * back as the count and leaves the four attribute buffers untouched.
 */
#include "qomall/qom/src/gtl_model/gtmepapointreader.h"

namespace gtl {

bool GtmEpAPointReader::ReadPoints(uint32_t* pCount, float* pCoordinates, float*, uint8_t*, uint8_t*, uint16_t*,
                                   uint64_t* pIdentifiers, bool* pEnd)
{
    if (pCount == nullptr || *pCount == 0 || pCoordinates == nullptr || pIdentifiers == nullptr || pEnd == nullptr)
        return false;
    *pCount = 1;
    *pEnd = true;
    for (int a = 0; a < 3; ++a) pCoordinates[a] = m_point[a];
    pIdentifiers[0] = 0;
    return true;
}

} // namespace gtl
