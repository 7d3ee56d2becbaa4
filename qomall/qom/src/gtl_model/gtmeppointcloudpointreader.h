// A point reader over another point cloud: delivers the source's points in index order in the
// blocks asked for, with their attributes, optionally transformed (coordinates as
// GtxTransformCoord, vectors as GtxTransformDirection, with the reader's tolerance), and as
// identifier of each point its index in the source. The source is not owned; it must outlive the
// reader and not change while it is read. A transform that shortens a vector to nothing raises
// GtuRuntimeError ("direction becomes 0-length"), which passes through ReadPoints.
#pragma once

#include "qomall/qom/src/gtl_model/gtmeppointreader.h"

namespace gtl {

class GtmEpPointCloudPointReader : public GtmEpPointReader {
public:
    // Reads pSource from position 0; without a transform the points are delivered as they are.
    GtmEpPointCloudPointReader(GtmPointCloud* pSource, double dTol, const double adXform[16]);

    bool HasVectors() override;
    bool HasColours() override;
    bool HasLayerNumbers() override;
    bool HasValue16() override;
    bool HasPointLayers() override { return false; }
    bool HasNodeLayers() override { return false; }
    bool HasPointIdentifiers(uint64_t) override { return true; }
    int64_t GetPointCount() override;
    // A null count, identifier array or end flag: false. A request of 0 sets end only at the end.
    bool ReadPoints(uint32_t* pCount, float* pCoordinates, float* pNormals, uint8_t* pColours, uint8_t* pLayers,
                    uint16_t* pValues, uint64_t* pIdentifiers, bool* pEnd) override;

private:
    GtmPointCloud* m_pSource;
    int64_t m_iPosition = 0;
    bool m_bTransform = false;
    double m_dTol;
    double m_adXform[16] = {};
};

} // namespace gtl
