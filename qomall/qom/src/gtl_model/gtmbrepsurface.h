// The geometry paired with a B-rep surface use (GtmBrepTSurface): one NURBS surface. Runtime class "GtmBrepSurface",
// creatable, base GtmElement. A plain element: no owner scope of its own, element type code -1;
// it is found and kept alive only through the topology element it is paired with (the pair holds
// it, see GtmBrepGeometryLink), and comes into being by loading.
//
// Archive form: contents: the element part, then the presence byte and surface (0: empty); relations: the element part,
// then the 1-to-1 hook to the topology element.
#pragma once

#include "qomall/qom/src/gtl_model/gtmbrepgeometrylink.h"
#include "qomall/qom/src/gtl_model/gtmelement.h"
#include "qomall/qom/src/gtl_model/gtmnfsurfacevalue.h"

namespace gtl {

class GtmCompRepScope;

class GtmBrepSurface : public GtmElement {
    GTM_DECLARE_SERIAL(GtmBrepSurface)

public:
    // Unpaired and empty.
    GtmBrepSurface();
    // A pair still there is broken quietly (the topology element fires shape-changed).
    ~GtmBrepSurface() override;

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
    // The surface (null record: empty).
    GtmNfSurfaceValue& GetSurfaceValue() { return m_zSurface; }
    const GtmNfSurfaceValue& GetSurfaceValue() const { return m_zSurface; }

private:
    GtmBrepGeometryLink m_zLink; // first after the element part
    GtmNfSurfaceValue m_zSurface;
};

} // namespace gtl
