// A face of a polygon volume: stands for one polygon group of the volume's polygon set. Runtime
// class "GtmPolygonFace", creatable, base GtmElement.
//
// Ownership: the face is a member of at most one volume's face list through its volume hook; the
// list holds one counted reference to it while it is a member. The face holds nothing of its volume.
//
// Archive form: contents: the element part, then the polygon-group index (i64); relations: the
// element part, then the volume hook through the delayed pass (its membership is stored by the
// volume's face list).
#pragma once

#include "qomall/qom/src/gtl_model/gtmelement.h"
#include "qomall/qom/src/gtl_model/gtmruhnto1.h"

#include <cstdint>

namespace gtl {

class GtmPolygonVolume;

class GtmPolygonFace : public GtmElement {
    GTM_DECLARE_SERIAL(GtmPolygonFace)

public:
    GtmPolygonFace();
    ~GtmPolygonFace() override;

    void SerializeContents(GtmArchive& ar) override;
    void SerializeRelations(GtmArchive& ar) override;
    // The owner scope of its volume; null when the face is in no volume.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // Leaves its volume's face list with notification (both marked changed, count - 1, pre-detach
    // events on volume and face, the list's reference released), then the generic relations go.
    void OnDeleteElement() override;

    // The volume whose face list holds the face; null when it is in none.
    GtmSmartPtr<GtmPolygonVolume> GetPolygonVolume() const;
    int64_t GetPolygonGroupIndex() const { return m_iPolygonGroupIndex; }
    void SetPolygonGroupIndexForQomInternalUse(int64_t iIndex) { m_iPolygonGroupIndex = iIndex; }
    // The member hook in a volume's face list.
    GtmRUHNTo1& GetVolumeRUH() { return m_zVolumeRUH; }

private:
    GtmRUHNTo1 m_zVolumeRUH;
    int64_t m_iPolygonGroupIndex = 0;
};

} // namespace gtl
