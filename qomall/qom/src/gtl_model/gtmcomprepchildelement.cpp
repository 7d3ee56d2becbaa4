/*
 * Implements what elements owned directly by a representation scope have in common: finding that
 * scope, leaving it on deletion, and transforming properties throughout the tree below them.
 * Membership rests on one hook, which the creator functions link through the scope's
 * AddChildElement and OnDeleteElement unlinks. A transform is a single walk by a local visitor
 * that remembers which elements it has handled. Cloning is left to subclasses, since the base
 * version throws.
 */
#include "qomall/qom/src/gtl_model/gtmcomprepchildelement.h"

#include "qomall/qom/src/gtl_model/gtmcomprep.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_model/gtmcomprepvisitor.h"
#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"
#include "qomall/qom/src/gtl_model/gtmmultipoint.h"
#include "qomall/qom/src/gtl_model/gtmmultipolyline.h"
#include "qomall/qom/src/gtl_model/gtmpolygonvolume.h"
#include "qomall/qom/src/gtl_model/gtmruhobserverforrukbacknet.h"
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <set>

namespace gtl {

GTM_IMPLEMENT_DYNAMIC(GtmCompRepChildElement, GtmElement)

namespace {

// Transforms the properties of every element a representation walk reaches, each once.
class TransformPropertiesVisitor final : public GtmCompRepVisitor {
public:
    // Keeps the caller's matrix by pointer without copying it, so the array must outlive the walk.
    TransformPropertiesVisitor(double dZeroTol, const double adMatrix[16]) : m_dZeroTol(dZeroTol), m_pdMatrix(adMatrix)
    {
    }

    // Empties the set so that entries from an earlier run do not make a later one skip elements.
    void OnPreOperation() override
    {
        GTU_TRY_BEGIN("TransformPropertiesVisitor::OnPreOperation")
            m_setVisited.clear();
        GTU_TRY_END
    }

    bool OnElementOperation(GtmElement* pElement) override
    {
        // An element can be reached by several routes, such as an edge shared by two faces. The
        // first visit inserts it and transforms it; the second insert fails and returns false.
        // Without this check a shift by 5 would be applied twice and end up as 10.
        GTU_TRY_BEGIN("TransformPropertiesVisitor::OnElementOperation")
            if (!m_setVisited.insert(pElement).second) return false;
            pElement->GetPropertyContainer()->TransformProperties(m_dZeroTol, m_pdMatrix);
            // Runs after the properties have changed, so the element's own follow-up sees the
            // transformed values.
            pElement->OnPostTransformProperties(m_dZeroTol, m_pdMatrix);
            return true;
        GTU_TRY_END
    }

private:
    double m_dZeroTol;
    const double* m_pdMatrix;
    // Raw pointers used for identity alone; they keep no element alive.
    std::set<GtmElement*> m_setVisited;
};

// The steps every creator shares: the owner checked, the element created by runtime class in the
// owner's family, then added to the owner's scope (created when it has none).
template <class T> GtmSmartPtr<T> st_CreateChildElement(const GtmSmartPtr<GtmCompRep>& pzOwner)
{
    // Checked before the first use of pzOwner, so a null owner raises the error with nothing
    // created.
    GTU_REQUIRE(!pzOwner.IsNull(), "!pzOwner.IsNull()");
    GtmSmartPtr<T> pzElement = GtxCreateObject<T>(pzOwner->GetObjectFamily());
    // GetCompRepScope makes a scope on demand, so its result needs no null test. Until the list
    // takes its own reference, pzElement is what keeps the new element alive.
    pzOwner->GetCompRepScope()->AddChildElement(GtmSmartPtr<GtmCompRepChildElement>(pzElement.Get()));
    return pzElement;
}

} // namespace

GtmCompRepChildElement::GtmCompRepChildElement() : m_zOwnerScopeRUH(this) { }

// The hook's own destructor leaves the list: both owners notified, the count lowered, no event
// (the child list's policy has no detach steps).
GtmCompRepChildElement::~GtmCompRepChildElement() = default;

GtmSmartPtr<GtmElementOwnerScope> GtmCompRepChildElement::GetElementOwnerScope() const
{
    GTU_TRY_BEGIN("GtmCompRepChildElement::GetElementOwnerScope")
        return GtxHeadOwner<GtmElementOwnerScope>(m_zOwnerScopeRUH);
    GTU_TRY_END
}

void GtmCompRepChildElement::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmCompRepChildElement::OnDeleteElement")
        if (m_zOwnerScopeRUH.IsAttached()) {
            const GtmSmartPtr<GtmCompRepChildElement> pzKeep(this); // the list's reference may be the last
            m_zOwnerScopeRUH.DetachAndNotify();
            // Sent after the unlinking, so the element no longer has an owner scope when the event
            // arrives. An element that was in no list sends no event.
            GtmRUHObserverForRukBackNet::OnPostDetach(this);
        }
        DeleteGenericRUHList();
    GTU_TRY_END
}

void GtmCompRepChildElement::NotifyShapeChanged()
{
    NotifyChanged();
    FireShapeChangedEvent();
}

// Each call has its own visitor, so the once-per-element rule holds within one call; two calls
// apply the matrix twice.
void GtmCompRepChildElement::OnTransform(double dZeroTol, const double adMatrix[16])
{
    GTU_TRY_BEGIN("GtmCompRepChildElement::OnTransform")
        TransformPropertiesVisitor visitor(dZeroTol, adMatrix);
        visitor.DoOperation(this);
    GTU_TRY_END
}

// Throws before touching rpzResult, so the caller's pointer keeps its value.
void GtmCompRepChildElement::OnCreateCloneInto(GtmSmartPtr<GtmElement>& /*rpzResult*/,
                                               const GtmSmartPtr<GtmCompRep>& /*pzTarget*/,
                                               GtmCloneListener* /*pListener*/)
{
    GTU_TRY_BEGIN("GtmCompRepChildElement::OnCreateCloneInto")
        throw GtuRuntimeError("not implemented", __FILE__, __LINE__);
    GTU_TRY_END
}

void GtmCompRepChildElement::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmCompRepChildElement::SerializeRelations")
        GtmElement::SerializeRelations(ar);
        m_zOwnerScopeRUH.SerializeDelayed(ar);
    GTU_TRY_END
}

GtmSmartPtr<GtmMultiPoint> GtxCreateMultiPoint(const GtmSmartPtr<GtmCompRep>& pzOwner)
{
    GTU_TRY_BEGIN("GtxCreateMultiPoint")
        return st_CreateChildElement<GtmMultiPoint>(pzOwner);
    GTU_TRY_END
}

GtmSmartPtr<GtmMultiPolyline> GtxCreateMultiPolyline(const GtmSmartPtr<GtmCompRep>& pzOwner, uint32_t nValue)
{
    GTU_TRY_BEGIN("GtxCreateMultiPolyline")
        GtmSmartPtr<GtmMultiPolyline> pzElement = st_CreateChildElement<GtmMultiPolyline>(pzOwner);
        // The element has already joined the scope's list when its polyline set receives the
        // initial value.
        pzElement->InitializePolylineSet(nValue);
        return pzElement;
    GTU_TRY_END
}

GtmSmartPtr<GtmPolygonVolume> GtxCreatePolygonVolume(const GtmSmartPtr<GtmCompRep>& pzOwner)
{
    GTU_TRY_BEGIN("GtxCreatePolygonVolume")
        return st_CreateChildElement<GtmPolygonVolume>(pzOwner);
    GTU_TRY_END
}

} // namespace gtl
