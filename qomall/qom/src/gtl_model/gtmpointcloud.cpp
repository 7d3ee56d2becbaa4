#include "qomall/qom/src/gtl_model/gtmpointcloud.h"

namespace gtl {

int64_t GtmPointCloud::GetNodeFormatNumber() const
{
    if (!m_bNodeFormatValid) {
        m_iNodeFormat = m_nStorageMode == 1 ? GTM_POINT_CLOUD_CURRENT_NODE_FORMAT : 0;
        m_bNodeFormatValid = true;
    }
    return m_iNodeFormat;
}

void GtmPointCloud::SetNodeFormatNumber(int64_t iFormat)
{
    m_iNodeFormat = iFormat;
    m_bNodeFormatValid = true;
}

void GtmPointCloud::SetAttributeFlags(bool bVectors, bool bColours, bool bLayerNumbers, bool bValue16)
{
    m_bHasVectors = bVectors;
    m_bHasColours = bColours;
    m_bHasLayerNumbers = bLayerNumbers;
    m_bHasValue16 = bValue16;
}

} // namespace gtl
