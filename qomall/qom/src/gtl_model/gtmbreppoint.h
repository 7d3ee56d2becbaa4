// The geometry paired with a B-rep vertex (GtmBrepVertex): one point (x, y, z). Runtime class "GtmBrepPoint",
// creatable, base GtmElement. A plain element: no owner scope of its own, element type code -1;
// it is found and kept alive only through the topology element it is paired with (the pair holds
// it, see GtmBrepGeometryLink), and comes into being by loading.
//
// Archive form: contents: the element part, then the x, y, z as one triple of doubles; relations: the element part,
// then the 1-to-1 hook to the topology element.
#pragma once

#include "qomall/qom/src/gtl_model/gtmbrepgeometrylink.h"
#include "qomall/qom/src/gtl_model/gtmelement.h"

namespace gtl {

class GtmCompRepScope;

class GtmBrepPoint : public GtmElement {
    GTM_DECLARE_SERIAL(GtmBrepPoint)

public:
    // Unpaired and empty.
    GtmBrepPoint();
    // A pair still there is broken quietly (the topology element fires shape-changed).
    ~GtmBrepPoint() override;

    void SerializeContents(GtmArchive& ar) override;
    void SerializeRelations(GtmArchive& ar) override;
    // Loading: a one-to-one hook paired with a hook of another class is refused (GTM_ARCHIVE_BAD_CLASS).
    void OnPostSerializePhases(GtmArchive& ar) override;
    // The scope of the paired topology element; null when unpaired.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // Breaks the pair with notifications (the topology element is left without this geometry;
    // the pair's reference goes), then drops the generic relations.
    void OnDeleteElement() override;

    // The representation scope of the paired topology element; null when unpaired.
    GtmSmartPtr<GtmCompRepScope> FindBelongingCompRepScope() const;
    // The hook that the topology element pairs with.
    GtmRUH1To1& GetTopologyRUH() { return m_zLink.GetRUH(); }
    const GtmRUH1To1& GetTopologyRUH() const { return m_zLink.GetRUH(); }
    // The point: x, y, z (the origin after construction).
    double (&GetPoint())[3] { return m_adPoint; }
    const double (&GetPoint() const)[3] { return m_adPoint; }

private:
    GtmBrepGeometryLink m_zLink; // first after the element part
    double m_adPoint[3] = {0.0, 0.0, 0.0};
};

} // namespace gtl
