// A point reader that delivers one single point (with which a cloud builds itself from one point):
// every call delivers the same point with identifier 0 and sets the end flag; it has no attributes.
#pragma once

#include "qomall/qom/src/gtl_model/gtmeppointreader.h"

namespace gtl {

class GtmEpAPointReader : public GtmEpPointReader {
public:
    explicit GtmEpAPointReader(const float afPoint[3]) : m_point{afPoint[0], afPoint[1], afPoint[2]} { }

    bool HasVectors() override { return false; }
    bool HasColours() override { return false; }
    bool HasLayerNumbers() override { return false; }
    bool HasValue16() override { return false; }
    bool HasPointLayers() override { return false; }
    bool HasNodeLayers() override { return false; }
    int64_t GetPointCount() override { return 1; }
    // A null count, a requested count of 0, or null coordinates, identifiers or end flag: false.
    bool ReadPoints(uint32_t* pCount, float* pCoordinates, float* pNormals, uint8_t* pColours, uint8_t* pLayers,
                    uint16_t* pValues, uint64_t* pIdentifiers, bool* pEnd) override;

private:
    float m_point[3];
};

} // namespace gtl
