// The observer policy of a representation scope's child list: after a child element is linked
// into the list it fires the child's post-attach event and numbers the child from the scope's
// child-id counter. Static operations only; never instantiated.
//
// By kind, in this order (the first match decides): the B-rep child kinds (vertex, edge,
// surface use, face, volume) are chained into the scope's back net with what lies below them and
// numbered, unless they are in that back net already (then the event alone); a multi-point
// or multi-polyline gets the next id on every attach; a polygon volume is numbered with its
// faces by SetElementId; any other kind gets the event alone.
#pragma once

#include "qomall/qom/src/gtl_model/gtmruhpolicy.h"
#include "qomall/qom/src/gtl_model/gtmsmartptr.h"

namespace gtl {

class GtmBrepEdge;
class GtmBrepFace;
class GtmBrepTSurface;
class GtmBrepVertex;
class GtmBrepVolume;
class GtmCompRepChildElement;
class GtmCompRepScope;
class GtmElement;
class GtmPolygonFace;
class GtmPolygonVolume;

class GtmRUHObserverForBackNet {
public:
    GtmRUHObserverForBackNet() = delete;
    // The hook policy of the child list: OnPostAttach after every link; nothing around unlinks
    // (a child that leaves through its deletion fires its pre-detach event itself).
    static const GtmRUHPolicy& GetChildListPolicy();
    // After pChild was linked into pScope's child list and counted.
    static void OnPostAttach(GtmCompRepScope* pScope, GtmCompRepChildElement* pChild);
    // The hook policy of a polygon volume's face list: OnPostAttach (volume, face) after every link;
    // after a notifying unlink the pre-detach event on the volume, then on the face.
    static const GtmRUHPolicy& GetFaceListPolicy();
    // After pFace was linked into pVolume's face list: the post-attach events (volume, face), then
    // the face takes the next id of the scope whose child list holds the volume (also when it had
    // one); a volume in no scope leaves the face's id as it was.
    static void OnPostAttach(GtmPolygonVolume* pVolume, GtmPolygonFace* pFace);
    // Numbers the element and what lies below it from the scope's counter (a representation
    // walk): an element without id (negative) starts a walk that numbers what has no id yet and
    // stops at numbered elements; an element with an id starts a renumbering walk that numbers
    // each reached element once. Raises GtuRuntimeError "m_pzCompRepScope" without a scope.
    static void SetElementId(GtmCompRepScope* pScope, GtmElement* pElement);
    // Numbers one element: a child element or a polygon face gets the scope's next id (counter
    // + 1), any other element 0.
    static void SetElementIdImpl(GtmCompRepScope* pScope, GtmElement* pElement);
    // The chaining of a B-rep child just attached: the child and what the chaining walk reaches
    // below it enter the scope's back net, then SetElementId numbers them; nothing more when the
    // child is in that back net already (or there is no scope).
    static void OnPostChainCompRepScopeAndVolume(GtmCompRepScope* pScope, GtmBrepVolume* pElement);
    static void OnPostChainCompRepScopeAndFace(GtmCompRepScope* pScope, GtmBrepFace* pElement);
    static void OnPostChainCompRepScopeAndTSurface(GtmCompRepScope* pScope, GtmBrepTSurface* pElement);
    static void OnPostChainCompRepScopeAndEdge(GtmCompRepScope* pScope, GtmBrepEdge* pElement);
    static void OnPostChainCompRepScopeAndVertex(GtmCompRepScope* pScope, GtmBrepVertex* pElement);

    // The chaining walk's visitor (gtmruhobserverforbacknet.cpp).
    class SetBackNetVisitor;
};

// The chaining walk from a surface use or a vertex (entered alone: the walk does not go below
// either kind), as the re-homing of a shared partner uses it: false when there is no scope or the
// element is in its back net already.
bool GtxSetBackNetUpToDown(GtmCompRepScope* pScope, const GtmSmartPtr<GtmBrepTSurface>& pzElement);
bool GtxSetBackNetUpToDown(GtmCompRepScope* pScope, const GtmSmartPtr<GtmBrepVertex>& pzElement);

} // namespace gtl
