// The back net of a representation scope: seven lists, one per B-rep kind (volume, shell, face,
// surface use, loop, edge, vertex, in this order), that link the scope to every B-rep element of
// its bodies, shells and loops included. The scope owns the lists; the members are the elements'
// back-net hooks; the lists hold no counted references either way.
//
// Archive form (the scope's relations): from schema 50 of "GtmCompRepScope" and in raw archives
// the seven lists through the delayed pass, in list order (loaded members are linked at the end
// without telling the object plug-in); below 50 the old form of five lists (see
// GtmCompRepScope::SerializeBackNet).
#pragma once

#include "qomall/qom/src/gtl_model/gtmcomprepbacknetdef.h"
#include "qomall/qom/src/gtl_model/gtmruh1ton.h"

#include "qomall/qom/src/gtl_model/gtmsmartptr.h"

#include <array>
#include <cstddef>

namespace gtl {

class GtmArchive;
class GtmBrepEdge;
class GtmBrepFace;
class GtmBrepLoop;
class GtmBrepShell;
class GtmBrepTSurface;
class GtmBrepVertex;
class GtmBrepVolume;
class GtmObject;

class GtmCompRepBackNet : public GtmCompRepBackNetDef {
public:
    // The kinds of the back net, in the order of its lists.
    enum Kind : size_t { Volume, Shell, Face, TSurface, Loop, Edge, Vertex, KindCount };

    // Seven empty lists owned by pScope.
    explicit GtmCompRepBackNet(GtmObject* pScope);
    // The lists from the last to the first: members unlinked with change notification, without
    // plug-in notifications.
    ~GtmCompRepBackNet();
    GtmCompRepBackNet(const GtmCompRepBackNet&) = delete;
    GtmCompRepBackNet& operator=(const GtmCompRepBackNet&) = delete;

    GtmRUH1ToN& GetList(Kind eKind) { return *m_apLists[eKind]; }
    const GtmRUH1ToN& GetList(Kind eKind) const { return *m_apLists[eKind]; }
    GtmRUH1ToN& GetVolumeList() { return GetList(Volume); }
    GtmRUH1ToN& GetFaceList() { return GetList(Face); }
    GtmRUH1ToN& GetTSurfaceList() { return GetList(TSurface); }
    GtmRUH1ToN& GetEdgeList() { return GetList(Edge); }
    GtmRUH1ToN& GetVertexList() { return GetList(Vertex); }

    // Appends the element before pzPos (a member of the list; null: at the end). Nothing when it
    // is in this list already; otherwise the scope and the element are notified, the element
    // leaves another scope's list of its kind (that scope notified, no plug-in notification), is
    // linked and counted, then the object plug-in hears of it (OnPostAttachBrep<kind>). Raises
    // GtuRuntimeError "pzPairRUH != NULL" (null element), "pzPos == NULL || pzPos->m_pzPairRUH ==
    // this", and the errors of GtmObject::GetObjectPlugin (the element is linked by then).
    void Insert(const GtmSmartPtr<GtmBrepVolume>& pzPos, const GtmSmartPtr<GtmBrepVolume>& pzElement);
    void Insert(const GtmSmartPtr<GtmBrepShell>& pzPos, const GtmSmartPtr<GtmBrepShell>& pzElement);
    void Insert(const GtmSmartPtr<GtmBrepFace>& pzPos, const GtmSmartPtr<GtmBrepFace>& pzElement);
    void Insert(const GtmSmartPtr<GtmBrepTSurface>& pzPos, const GtmSmartPtr<GtmBrepTSurface>& pzElement);
    void Insert(const GtmSmartPtr<GtmBrepLoop>& pzPos, const GtmSmartPtr<GtmBrepLoop>& pzElement);
    void Insert(const GtmSmartPtr<GtmBrepEdge>& pzPos, const GtmSmartPtr<GtmBrepEdge>& pzElement);
    void Insert(const GtmSmartPtr<GtmBrepVertex>& pzPos, const GtmSmartPtr<GtmBrepVertex>& pzElement);

    // The back-net detach of an element: nothing when it is in no back net; otherwise the element
    // is notified, the object plug-in hears of it (OnPreDetachBrep<kind>, before anything is
    // unlinked), the scope is notified, the element leaves the list (count - 1), then its
    // pre-detach event (8).
    static void Detach(const GtmSmartPtr<GtmBrepVolume>& pzElement);
    static void Detach(const GtmSmartPtr<GtmBrepShell>& pzElement);
    static void Detach(const GtmSmartPtr<GtmBrepFace>& pzElement);
    static void Detach(const GtmSmartPtr<GtmBrepTSurface>& pzElement);
    static void Detach(const GtmSmartPtr<GtmBrepLoop>& pzElement);
    static void Detach(const GtmSmartPtr<GtmBrepEdge>& pzElement);
    static void Detach(const GtmSmartPtr<GtmBrepVertex>& pzElement);

    // The seven lists through the archive's delayed pass, in list order: in the collect pass each
    // registers (with whether it has members) and its serialiser is queued.
    void SerializeDelayed(GtmArchive& ar);

private:
    GtmRUH1ToN m_zVolumeListRUH;
    GtmRUH1ToN m_zShellListRUH;
    GtmRUH1ToN m_zFaceListRUH;
    GtmRUH1ToN m_zTSurfaceListRUH;
    GtmRUH1ToN m_zLoopListRUH;
    GtmRUH1ToN m_zEdgeListRUH;
    GtmRUH1ToN m_zVertexListRUH;
    std::array<GtmRUH1ToN*, KindCount> m_apLists;
};

// The object plug-in hears that an element of one of the seven kinds entered a back net
// (OnPostAttachBrep<kind>) / is about to leave one (OnPreDetachBrep<kind>). Raise GtuRuntimeError
// "pzObjectFamily != NULL" or "pzPlugin != NULL" without family or plug-in.
template <class T> void GtxNotifyPluginPostAttach(T* pElement);
template <class T> void GtxNotifyPluginPreDetach(T* pElement);

// The back net whose list a B-rep element's back-net hook is linked into; null when unlinked.
GtmCompRepBackNet* GtxGetCompRepBackNet(const GtmRUHNTo1& zBackNetRUH);

} // namespace gtl
