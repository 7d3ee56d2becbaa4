/*
 * Links B-rep elements into seven lists that a representation scope owns, takes them out again,
 * and tells the element's object plug-in about both moves. The typed Insert and Detach overloads
 * each forward to one template, where the element type selects the list and the plug-in callbacks
 * at compile time. Insert links first and notifies afterwards, while Detach notifies first and
 * unlinks afterwards, so in both cases the plug-in is called while the element is in the net.
 * Archives bypass this path: SerializeDelayed hands the lists themselves to the archive.
 */
#include "qomall/qom/src/gtl_model/gtmcomprepbacknet.h"

#include "qomall/qom/src/gtl_model/gtmbrepedge.h"
#include "qomall/qom/src/gtl_model/gtmbrepface.h"
#include "qomall/qom/src/gtl_model/gtmbreploop.h"
#include "qomall/qom/src/gtl_model/gtmbrepshell.h"
#include "qomall/qom/src/gtl_model/gtmbreptsurface.h"
#include "qomall/qom/src/gtl_model/gtmbrepvertex.h"
#include "qomall/qom/src/gtl_model/gtmbrepvolume.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_model/gtmobjectplugin.h"
#include "qomall/qom/src/gtl_model/gtmruhobserverforrukbacknet.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

namespace {

// Per kind: its list and the object plug-in's two notifications.
template <class T> struct st_Kind;
// The primary template is only declared, so a type without a specialisation fails to compile
// instead of ending up in a wrong list. eKind is used as an index into m_apLists and must name the
// list meant for this type.
template <> struct st_Kind<GtmBrepVolume> {
    static constexpr GtmCompRepBackNet::Kind eKind = GtmCompRepBackNet::Volume;
    static constexpr auto pfnPostAttach = &GtmObjectPlugin::OnPostAttachBrepVolume;
    static constexpr auto pfnPreDetach = &GtmObjectPlugin::OnPreDetachBrepVolume;
};
template <> struct st_Kind<GtmBrepShell> {
    static constexpr GtmCompRepBackNet::Kind eKind = GtmCompRepBackNet::Shell;
    static constexpr auto pfnPostAttach = &GtmObjectPlugin::OnPostAttachBrepShell;
    static constexpr auto pfnPreDetach = &GtmObjectPlugin::OnPreDetachBrepShell;
};
template <> struct st_Kind<GtmBrepFace> {
    static constexpr GtmCompRepBackNet::Kind eKind = GtmCompRepBackNet::Face;
    static constexpr auto pfnPostAttach = &GtmObjectPlugin::OnPostAttachBrepFace;
    static constexpr auto pfnPreDetach = &GtmObjectPlugin::OnPreDetachBrepFace;
};
template <> struct st_Kind<GtmBrepTSurface> {
    static constexpr GtmCompRepBackNet::Kind eKind = GtmCompRepBackNet::TSurface;
    static constexpr auto pfnPostAttach = &GtmObjectPlugin::OnPostAttachBrepTSurface;
    static constexpr auto pfnPreDetach = &GtmObjectPlugin::OnPreDetachBrepTSurface;
};
template <> struct st_Kind<GtmBrepLoop> {
    static constexpr GtmCompRepBackNet::Kind eKind = GtmCompRepBackNet::Loop;
    static constexpr auto pfnPostAttach = &GtmObjectPlugin::OnPostAttachBrepLoop;
    static constexpr auto pfnPreDetach = &GtmObjectPlugin::OnPreDetachBrepLoop;
};
template <> struct st_Kind<GtmBrepEdge> {
    static constexpr GtmCompRepBackNet::Kind eKind = GtmCompRepBackNet::Edge;
    static constexpr auto pfnPostAttach = &GtmObjectPlugin::OnPostAttachBrepEdge;
    static constexpr auto pfnPreDetach = &GtmObjectPlugin::OnPreDetachBrepEdge;
};
template <> struct st_Kind<GtmBrepVertex> {
    static constexpr GtmCompRepBackNet::Kind eKind = GtmCompRepBackNet::Vertex;
    static constexpr auto pfnPostAttach = &GtmObjectPlugin::OnPostAttachBrepVertex;
    static constexpr auto pfnPreDetach = &GtmObjectPlugin::OnPreDetachBrepVertex;
};

// The callback is a pointer to member, hence the ->* call: for a GtmBrepFace this becomes
// OnPostAttachBrepFace on the plug-in that the face itself returns. The pointer is dereferenced
// unchecked, so callers pass a non-null element.
template <class T> void st_NotifyPluginPostAttach(const GtmSmartPtr<T>& pzElement)
{
    GTU_TRY_BEGIN("st_NotifyPluginPostAttach")
        (pzElement->GetObjectPlugin()->*st_Kind<T>::pfnPostAttach)(pzElement.Get());
    GTU_TRY_END
}

template <class T> void st_NotifyPluginPreDetach(const GtmSmartPtr<T>& pzElement)
{
    GTU_TRY_BEGIN("st_NotifyPluginPreDetach")
        (pzElement->GetObjectPlugin()->*st_Kind<T>::pfnPreDetach)(pzElement.Get());
    GTU_TRY_END
}

template <class T>
void st_Insert(GtmCompRepBackNet& zBackNet, const GtmSmartPtr<T>& pzPos, const GtmSmartPtr<T>& pzElement)
{
    GTU_TRY_BEGIN("GtmCompRepBackNet::Insert")
        GTU_REQUIRE(!pzElement.IsNull(), "pzPairRUH != NULL");
        GtmRUH1ToN& zList = zBackNet.GetList(st_Kind<T>::eKind);
        GtmRUHNTo1& zHook = pzElement->GetBackNetRUH();
        // An element already in this list is neither moved nor announced again, so Insert cannot
        // reorder: with A, B, C in the list, Insert(A, C) leaves A, B, C.
        if (zHook.GetPair() == &zList) return;
        zList.Insert(pzPos.IsNull() ? nullptr : &pzPos->GetBackNetRUH(), &zHook);
        // Comes after the linking so that the plug-in can already find the back net through the
        // element's hook. An error raised here does not undo the insertion.
        st_NotifyPluginPostAttach(pzElement);
    GTU_TRY_END
}

// Needs no back net argument, because the element's hook knows the list it is in. The list holds
// no reference, so the element's lifetime rests on the caller's pointer, which also covers the
// last event below.
template <class T> void st_Detach(const GtmSmartPtr<T>& pzElement)
{
    GTU_TRY_BEGIN("GtmRUHNTo1::Detach")
        if (pzElement.IsNull()) return;
        GtmRUHNTo1& zHook = pzElement->GetBackNetRUH();
        GtmRUH1ToN* pList = zHook.GetPair();
        // Returns before any notification, so detaching the same element twice sends the events
        // once.
        if (!pList) return;
        pzElement->NotifyChanged();
        // Must stay ahead of the unlinking: during this callback GtxGetCompRepBackNet still
        // returns the net that the element is about to leave. If it throws, the element remains
        // linked.
        st_NotifyPluginPreDetach(pzElement);
        zHook.Detach(pList, true); // the scope notified, count - 1, unlinked; the list holds nothing
        GtmRUHObserverForRukBackNet::OnPostDetach(pzElement.Get());
    GTU_TRY_END
}

} // namespace

// The addresses in m_apLists must follow the order of Kind, since GetList indexes the array with
// it: GetList(Edge) reads entry 5, which is &m_zEdgeListRUH. These pointers refer into the object
// itself, so a memberwise copy would point at the source's lists. The scope passes itself here
// while it is still being constructed, so its own members must not be used yet.
GtmCompRepBackNet::GtmCompRepBackNet(GtmObject* pScope)
    : m_zVolumeListRUH(pScope), m_zShellListRUH(pScope), m_zFaceListRUH(pScope), m_zTSurfaceListRUH(pScope),
      m_zLoopListRUH(pScope), m_zEdgeListRUH(pScope),
      m_zVertexListRUH(pScope), m_apLists{&m_zVolumeListRUH, &m_zShellListRUH, &m_zFaceListRUH,  &m_zTSurfaceListRUH,
                                          &m_zLoopListRUH,   &m_zEdgeListRUH,  &m_zVertexListRUH}
{
}

// The heads' own destructors run from the last list to the first (their policy has no steps).
GtmCompRepBackNet::~GtmCompRepBackNet() = default;

// A null pzPos appends at the end. The overloads differ in element type alone and keep the
// template and its traits private to this source file.
void GtmCompRepBackNet::Insert(const GtmSmartPtr<GtmBrepVolume>& pzPos, const GtmSmartPtr<GtmBrepVolume>& pzElement)
{
    st_Insert(*this, pzPos, pzElement);
}
void GtmCompRepBackNet::Insert(const GtmSmartPtr<GtmBrepShell>& pzPos, const GtmSmartPtr<GtmBrepShell>& pzElement)
{
    st_Insert(*this, pzPos, pzElement);
}
void GtmCompRepBackNet::Insert(const GtmSmartPtr<GtmBrepFace>& pzPos, const GtmSmartPtr<GtmBrepFace>& pzElement)
{
    st_Insert(*this, pzPos, pzElement);
}
void GtmCompRepBackNet::Insert(const GtmSmartPtr<GtmBrepTSurface>& pzPos, const GtmSmartPtr<GtmBrepTSurface>& pzElement)
{
    st_Insert(*this, pzPos, pzElement);
}
void GtmCompRepBackNet::Insert(const GtmSmartPtr<GtmBrepLoop>& pzPos, const GtmSmartPtr<GtmBrepLoop>& pzElement)
{
    st_Insert(*this, pzPos, pzElement);
}
void GtmCompRepBackNet::Insert(const GtmSmartPtr<GtmBrepEdge>& pzPos, const GtmSmartPtr<GtmBrepEdge>& pzElement)
{
    st_Insert(*this, pzPos, pzElement);
}
void GtmCompRepBackNet::Insert(const GtmSmartPtr<GtmBrepVertex>& pzPos, const GtmSmartPtr<GtmBrepVertex>& pzElement)
{
    st_Insert(*this, pzPos, pzElement);
}

// Static like the other overloads, so a caller can remove an element without first finding the
// scope that lists it.
void GtmCompRepBackNet::Detach(const GtmSmartPtr<GtmBrepVolume>& pzElement)
{
    st_Detach(pzElement);
}
void GtmCompRepBackNet::Detach(const GtmSmartPtr<GtmBrepShell>& pzElement)
{
    st_Detach(pzElement);
}
void GtmCompRepBackNet::Detach(const GtmSmartPtr<GtmBrepFace>& pzElement)
{
    st_Detach(pzElement);
}
void GtmCompRepBackNet::Detach(const GtmSmartPtr<GtmBrepTSurface>& pzElement)
{
    st_Detach(pzElement);
}
void GtmCompRepBackNet::Detach(const GtmSmartPtr<GtmBrepLoop>& pzElement)
{
    st_Detach(pzElement);
}
void GtmCompRepBackNet::Detach(const GtmSmartPtr<GtmBrepEdge>& pzElement)
{
    st_Detach(pzElement);
}
void GtmCompRepBackNet::Detach(const GtmSmartPtr<GtmBrepVertex>& pzElement)
{
    st_Detach(pzElement);
}

// The order of m_apLists is the order in which the lists reach the archive, so changing Kind and
// the array also changes the stored form.
void GtmCompRepBackNet::SerializeDelayed(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmCompRepBackNet::SerializeDelayed")
        for (GtmRUH1ToN* pList : m_apLists) pList->SerializeDelayed(ar);
    GTU_TRY_END
}

// The temporary smart pointer holds a counted reference for the duration of the call. The element
// should therefore already be held elsewhere, otherwise releasing the temporary would drop its
// last reference.
template <class T> void GtxNotifyPluginPostAttach(T* pElement)
{
    st_NotifyPluginPostAttach(GtmSmartPtr<T>(pElement));
}

// Meant to be called while the hook is still linked, matching the order in st_Detach.
template <class T> void GtxNotifyPluginPreDetach(T* pElement)
{
    st_NotifyPluginPreDetach(GtmSmartPtr<T>(pElement));
}

// The header only declares the two templates, so each kind has to be instantiated here for other
// sources to link. A new kind needs a line below as well as an st_Kind specialisation.
#define GTM_BACKNET_KIND_NOTIFICATIONS(T)                                                                              \
    template void GtxNotifyPluginPostAttach<T>(T*);                                                                    \
    template void GtxNotifyPluginPreDetach<T>(T*);
GTM_BACKNET_KIND_NOTIFICATIONS(GtmBrepVolume)
GTM_BACKNET_KIND_NOTIFICATIONS(GtmBrepShell)
GTM_BACKNET_KIND_NOTIFICATIONS(GtmBrepFace)
GTM_BACKNET_KIND_NOTIFICATIONS(GtmBrepTSurface)
GTM_BACKNET_KIND_NOTIFICATIONS(GtmBrepLoop)
GTM_BACKNET_KIND_NOTIFICATIONS(GtmBrepEdge)
GTM_BACKNET_KIND_NOTIFICATIONS(GtmBrepVertex)
#undef GTM_BACKNET_KIND_NOTIFICATIONS

GtmCompRepBackNet* GtxGetCompRepBackNet(const GtmRUHNTo1& zBackNetRUH)
{
    // IsAttached is tested first because GetPair is dereferenced straight away. The cast gives
    // null when the list belongs to an object that is not a representation scope.
    GtmCompRepScope* pScope
        = zBackNetRUH.IsAttached() ? GtxDynamicCast<GtmCompRepScope>(zBackNetRUH.GetPair()->GetOwner()) : nullptr;
    // The net is a base class part of the scope, so the result points into the scope, is not
    // counted, and is valid only as long as the scope lives.
    return pScope ? static_cast<GtmCompRepBackNet*>(pScope) : nullptr;
}

} // namespace gtl
