// A set of polylines held as flat arrays, a child element of a representation (runtime class
// "GtmMultiPolyline", creatable, base GtmCompRepChildElement): points of three doubles, two
// arrays of u64 indexes and a u32 mode chosen by InitializePolylineSet. The element owns its
// arrays by value.
//
// After Clear: exactly one point (the first one kept, else (0, 0, 0)), the second index array
// {0}, the first index array {0} in mode 1 and empty in every other mode. A new element is
// cleared in mode 0.
//
// Archive form (contents, every schema, both directions): the element part, the mode (u32), the
// points (u32 count read as signed 32-bit, then three doubles each), the first index array (i64
// count, i64 entries), the second index array (the same). Counts are checked against what
// remains of the stream and of the size chunk before anything is allocated (GtmArchiveException:
// generic for a negative count, endOfFile for one that does not fit); the four members are
// replaced only once all of them were read, and the mode is taken as read, without Clear.
#pragma once

#include "qomall/qom/src/gtl_model/gtmcomprepchildelement.h"
#include "qomall/qom/src/gtl_model/gtmpoint3.h"

#include <cstdint>
#include <vector>

namespace gtl {

class GtmCompRep;
class GtmCloneListener;

class GtmMultiPolyline : public GtmCompRepChildElement {
    GTM_DECLARE_SERIAL(GtmMultiPolyline)

public:
    // Mode 0, cleared.
    GtmMultiPolyline();
    ~GtmMultiPolyline() override;

    // Notifies, stores the mode, then Clear.
    void InitializePolylineSet(uint32_t nMode);
    // Resets the arrays to the cleared form of the mode (see above), with a changed and a
    // shape-changed event before each change.
    void Clear();
    // Transforms every point through GtxTransformCoord (tolerance as weight tolerance), then the
    // properties (TransformProperties, OnPostTransformProperties). Index arrays and mode stay.
    void OnTransform(double dZeroTol, const double adMatrix[16]) override;
    // GtxCreateMultiPolyline in the target with this mode (created, attached to its scope and
    // numbered there), copies of the points and both index arrays, the properties, then the
    // listener (this, clone); the result is the clone. A failure after the creation leaves the
    // clone in the target with what it got so far.
    void OnCreateCloneInto(GtmSmartPtr<GtmElement>& rpzResult, const GtmSmartPtr<GtmCompRep>& pzTarget,
                           GtmCloneListener* pListener) override;
    void SerializeContents(GtmArchive& ar) override;

    uint32_t GetPolylineSetMode() const { return m_nPolylineSetMode; }
    const std::vector<GtmPoint3>& GetPoints() const { return m_vPoints; }
    const std::vector<uint64_t>& GetFirstIndexArray() const { return m_vFirstIndexArray; }
    const std::vector<uint64_t>& GetSecondIndexArray() const { return m_vSecondIndexArray; }

private:
    uint32_t m_nPolylineSetMode = 0;
    std::vector<GtmPoint3> m_vPoints;
    std::vector<uint64_t> m_vFirstIndexArray;
    std::vector<uint64_t> m_vSecondIndexArray;
};

} // namespace gtl
