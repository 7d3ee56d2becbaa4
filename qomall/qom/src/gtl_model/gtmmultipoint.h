// A set of 3D points, a child element of a representation (runtime class "GtmMultiPoint",
// creatable, base GtmCompRepChildElement). The element owns one implementation behind
// GtmMultiPointImpl and a u32 word naming its kind: 0 GtmPointArray (in memory), 1 GtmPointCloud
// (out of core). A new element holds an empty point array (kind 0); the kind changes only by
// loading and cloning; a replacement handed back by the implementation's Transform keeps it.
//
// Archive form (contents): raw archives and archives whose schema of "GtmMultiPoint" (bit 31
// cleared) is 50 or more: the element part, the kind (u32), then kind 0 the point-array form
// (u32 count, three doubles per point), kind 1 the point cloud's own form, any other kind
// nothing (it loads as kind 0 with an empty point array). Older archives: the element part and
// the point-array form of all points (kind 0 on loading).
// A load builds the new implementation first and replaces the old one (and the kind) only when
// the whole form was read, so a failed load leaves the element as it was.
#pragma once

#include "qomall/qom/src/gtl_model/gtmcomprepchildelement.h"
#include "qomall/qom/src/gtl_model/gtmmultipointimpl.h"

#include <cstdint>
#include <memory>

namespace gtl {

class GtmCompRep;
class GtmCloneListener;

class GtmMultiPoint : public GtmCompRepChildElement {
    GTM_DECLARE_SERIAL(GtmMultiPoint)

public:
    // Kind 0, an empty point array.
    GtmMultiPoint();
    // Deletes the implementation.
    ~GtmMultiPoint() override;

    // 0 without an implementation; else the implementation's GetAllPoint.
    uint64_t GetAllPoint(uint64_t nCapacity, double (*pPoints)[3]);
    // The implementation's Transform (a null result raises GtuRuntimeError "pTransformed != NULL"
    // and keeps the implementation; another object replaces it, the kind word stays), then the
    // properties (TransformProperties, OnPostTransformProperties).
    void OnTransform(double dZeroTol, const double adMatrix[16]) override;
    // GtxCreateMultiPoint in the target (created, attached to its scope and numbered there), then
    // CreateCloneIntoImpl with the new element.
    void OnCreateCloneInto(GtmSmartPtr<GtmElement>& rpzResult, const GtmSmartPtr<GtmCompRep>& pzTarget,
                           GtmCloneListener* pListener) override;
    // Gives the clone a copy of this element's implementation, kind and properties, then tells the
    // listener (this, clone) and sets the result to the clone. When the implementation gives no
    // copy, the result is null and the clone keeps its own. Raises GtuRuntimeError
    // "m_pzMultiPointImpl.Get() != NULL" without an implementation.
    void CreateCloneIntoImpl(GtmSmartPtr<GtmElement>& rpzResult, GtmSmartPtr<GtmMultiPoint> pzClone,
                             GtmCloneListener* pListener);
    void SerializeContents(GtmArchive& ar) override;
    // The form of archives below schema 50 (no kind word).
    void SerializeContents_GTLver1(GtmArchive& ar);

    uint32_t GetMultiPointImplKind() const { return m_nMultiPointImplKind; }
    // The implementation (null only when a caller took it away; never after construction or a load).
    GtmMultiPointImpl* GetMultiPointImpl() const { return m_pzMultiPointImpl.get(); }
    // Replaces the implementation and its kind (the element takes the object over).
    void SetMultiPointImplForQomInternalUse(std::unique_ptr<GtmMultiPointImpl> pImpl, uint32_t nKind);

private:
    uint32_t m_nMultiPointImplKind = GTM_MULTIPOINT_IMPL_POINT_ARRAY;
    std::unique_ptr<GtmMultiPointImpl> m_pzMultiPointImpl;
};

} // namespace gtl
