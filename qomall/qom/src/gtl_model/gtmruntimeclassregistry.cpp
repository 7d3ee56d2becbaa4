// The one explicit list of the system's runtime classes.
//
// Each line builds a class's record (which takes the next class id) and puts it at the front of
// the process-wide list, so the order here fixes the class ids, the class table written into
// model-archive headers and which record FindByName meets first (the last line first).
// A new class adds its line at the end, after the classes it derives from.
#include "qomall/qom/src/gtl_model/gtmannotationwrapper.h"
#include "qomall/qom/src/gtl_model/gtmassyelement.h"
#include "qomall/qom/src/gtl_model/gtmattribute.h"
#include "qomall/qom/src/gtl_model/gtmbrepcurve.h"
#include "qomall/qom/src/gtl_model/gtmbrepedge.h"
#include "qomall/qom/src/gtl_model/gtmbrepface.h"
#include "qomall/qom/src/gtl_model/gtmbreploop.h"
#include "qomall/qom/src/gtl_model/gtmbreppoint.h"
#include "qomall/qom/src/gtl_model/gtmbrepshell.h"
#include "qomall/qom/src/gtl_model/gtmbrepsurface.h"
#include "qomall/qom/src/gtl_model/gtmbreptedge.h"
#include "qomall/qom/src/gtl_model/gtmbreptface.h"
#include "qomall/qom/src/gtl_model/gtmbreptsurface.h"
#include "qomall/qom/src/gtl_model/gtmbreptvertex.h"
#include "qomall/qom/src/gtl_model/gtmbrepuvgeom.h"
#include "qomall/qom/src/gtl_model/gtmbrepvertex.h"
#include "qomall/qom/src/gtl_model/gtmbrepvolume.h"
#include "qomall/qom/src/gtl_model/gtmcomponent.h"
#include "qomall/qom/src/gtl_model/gtmcomponentscope.h"
#include "qomall/qom/src/gtl_model/gtmcomprep.h"
#include "qomall/qom/src/gtl_model/gtmcomprepchildelement.h"
#include "qomall/qom/src/gtl_model/gtmcomprepequality.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_model/gtmelement.h"
#include "qomall/qom/src/gtl_model/gtmelementalias.h"
#include "qomall/qom/src/gtl_model/gtmelementowner.h"
#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"
#include "qomall/qom/src/gtl_model/gtmelementwrapper.h"
#include "qomall/qom/src/gtl_model/gtmimportedelement.h"
#include "qomall/qom/src/gtl_model/gtmimportedelementbase.h"
#include "qomall/qom/src/gtl_model/gtmmodel.h"
#include "qomall/qom/src/gtl_model/gtmmultipoint.h"
#include "qomall/qom/src/gtl_model/gtmmultipolyline.h"
#include "qomall/qom/src/gtl_model/gtmobject.h"
#include "qomall/qom/src/gtl_model/gtmobjectbase.h"
#include "qomall/qom/src/gtl_model/gtmobjectwrapper.h"
#include "qomall/qom/src/gtl_model/gtmoccinst.h"
#include "qomall/qom/src/gtl_model/gtmocctree.h"
#include "qomall/qom/src/gtl_model/gtmocctreescope.h"
#include "qomall/qom/src/gtl_model/gtmoccurrence.h"
#include "qomall/qom/src/gtl_model/gtmpolygonface.h"
#include "qomall/qom/src/gtl_model/gtmpolygonvolume.h"
#include "qomall/qom/src/gtl_model/gtmruntimeclasslist.h"
#include "qomall/qom/src/gtl_model/gtmtrianglesetsection.h"

namespace gtl {

// Called from the GtmRuntimeClassList constructor, which passes itself as zList because
// GetInstance cannot be entered again yet. A class built with the macros has its record as a
// function-local static, made on this first call and then linked in. The record holds its base
// class only as a function pointer, so registering one class does not build the record of another,
// and the ids follow the lines one by one.
void GtxRegisterRuntimeClasses(GtmRuntimeClassList& zList)
{
    // Takes id 1. GetRuntimeClassStatic fills the list before it touches its own record, so asking
    // for some other class first does not change this. As the first one pushed to the front, this
    // record ends up last in GetAll.
    GtmObjectBase::RegisterRuntimeClass(zList);
    GtmObject::RegisterRuntimeClass(zList);
    // The element model, in the order its archives' class tables depend on.
    GtmTriangleSetSection::RegisterRuntimeClass(zList);
    GtmElementWrapper::RegisterRuntimeClass(zList);
    GtmObjectWrapper::RegisterRuntimeClass(zList);
    GtmAnnotationWrapper::RegisterRuntimeClass(zList);
    GtmElementAlias::RegisterRuntimeClass(zList);
    // Other registered names, such as GtmElementAlias, begin with this one. FindByName compares
    // whole names, so they are not mistaken for it.
    GtmElement::RegisterRuntimeClass(zList);
    GtmModel::RegisterRuntimeClass(zList);
    // Id 10, which is also its index in a GtmRuntimeClassTable: a table holding just this class
    // has 11 entries, with 0 to 9 null.
    GtmPolygonVolume::RegisterRuntimeClass(zList);
    GtmElementOwnerScope::RegisterRuntimeClass(zList);
    GtmImportedElementBase::RegisterRuntimeClass(zList);
    GtmAttribute::RegisterRuntimeClass(zList);
    GtmElementOwner::RegisterRuntimeClass(zList);
    GtmComponentScope::RegisterRuntimeClass(zList);
    GtmComponent::RegisterRuntimeClass(zList);
    GtmCompRep::RegisterRuntimeClass(zList);
    GtmOccTreeScope::RegisterRuntimeClass(zList);
    GtmOccTree::RegisterRuntimeClass(zList);
    // Id 20. Without this line the 23 classes after it would each move down by one id, and
    // FindByName would no longer find this class, although its record would still be built on
    // first use with an id after the list's.
    GtmOccurrence::RegisterRuntimeClass(zList);
    GtmCompRepChildElement::RegisterRuntimeClass(zList);
    GtmPolygonFace::RegisterRuntimeClass(zList);
    GtmImportedElement::RegisterRuntimeClass(zList);
    GtmAssyElement::RegisterRuntimeClass(zList);
    GtmCompRepScope::RegisterRuntimeClass(zList);
    GtmCompRepEquality::RegisterRuntimeClass(zList);
    GtmMultiPolyline::RegisterRuntimeClass(zList);
    GtmOccInst::RegisterRuntimeClass(zList);
    GtmMultiPoint::RegisterRuntimeClass(zList);
    // Id 30. A line inserted above this one would raise the ids of this class and the 13 below it
    // by one.
    GtmBrepVolume::RegisterRuntimeClass(zList);
    GtmBrepShell::RegisterRuntimeClass(zList);
    GtmBrepTFace::RegisterRuntimeClass(zList);
    GtmBrepFace::RegisterRuntimeClass(zList);
    GtmBrepTSurface::RegisterRuntimeClass(zList);
    GtmBrepTEdge::RegisterRuntimeClass(zList);
    GtmBrepLoop::RegisterRuntimeClass(zList);
    GtmBrepEdge::RegisterRuntimeClass(zList);
    GtmBrepVertex::RegisterRuntimeClass(zList);
    GtmBrepTVertex::RegisterRuntimeClass(zList);
    GtmBrepSurface::RegisterRuntimeClass(zList);
    GtmBrepUVGeom::RegisterRuntimeClass(zList);
    GtmBrepCurve::RegisterRuntimeClass(zList);
    // Id 43, and the front of the list once the fill is done, so FindByName compares it first. A
    // line added below takes 44 and leaves 1 to 43 unchanged.
    GtmBrepPoint::RegisterRuntimeClass(zList);
}

} // namespace gtl
