// The geometry paired with a B-rep edge (GtmBrepEdge): one NURBS curve and a 32-bit value that the kernel keeps without
// interpreting. Runtime class "GtmBrepCurve", creatable, base GtmElement. A plain element: no owner scope of its own,
// element type code -1; it is found and kept alive only through the topology element it is paired with (the pair holds
// it, see GtmBrepGeometryLink), and comes into being by loading.
//
// Archive form: contents: the element part, then the curve (presence byte and curve), then the stored value as u32
// (compact in compact archives); relations: the element part, then the 1-to-1 hook to the topology element.
#pragma once

#include "qomall/qom/src/gtl_model/gtmbrepgeometrylink.h"
#include "qomall/qom/src/gtl_model/gtmelement.h"
#include "qomall/qom/src/gtl_model/gtmnwcurvevalue.h"

#include <cstdint>

namespace gtl {

class GtmCompRepScope;

class GtmBrepCurve : public GtmElement {
    GTM_DECLARE_SERIAL(GtmBrepCurve)

public:
    // Unpaired and empty.
    GtmBrepCurve();
    // A pair still there is broken quietly (the topology element fires shape-changed).
    ~GtmBrepCurve() override;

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
    // The curve (null record: empty).
    GtmNwCurveValue& GetCurveValue() { return m_zCurve; }
    const GtmNwCurveValue& GetCurveValue() const { return m_zCurve; }
    // The stored 32-bit value (-1 after construction).
    int32_t GetStoredValue() const { return m_nStoredValue; }
    void SetStoredValue(int32_t nValue) { m_nStoredValue = nValue; }

private:
    GtmBrepGeometryLink m_zLink; // first after the element part
    GtmNwCurveValue m_zCurve;
    int32_t m_nStoredValue = -1;
};

} // namespace gtl
