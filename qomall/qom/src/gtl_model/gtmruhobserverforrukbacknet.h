// The event part of the observer policies of a representation's child list and back net: the
// object events that reach the observers of the model session when an element is attached to or
// detached from its scope. Static operations only; never instantiated.
#pragma once

namespace gtl {

class GtmCompRepChildElement;
class GtmCompRepScope;
class GtmObject;
class GtmPolygonFace;
class GtmPolygonVolume;

class GtmRUHObserverForRukBackNet {
public:
    GtmRUHObserverForRukBackNet() = delete;
    // After a child was linked into the scope's child list: the post-attach event (7) on the
    // child; the scope gets none.
    static void OnPostAttach(GtmCompRepScope* pScope, GtmCompRepChildElement* pChild);
    // After a face was linked into a polygon volume's face list: the post-attach event (7) on the
    // volume, then on the face.
    static void OnPostAttach(GtmPolygonVolume* pVolume, GtmPolygonFace* pFace);
    // After a notifying unlink: the pre-detach event (8) on the object.
    static void OnPostDetach(GtmObject* pObject);
};

} // namespace gtl
