#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmarchivememfilescope.h"
#include "qomall/qom/src/gtl_model/gtmtempfilecontroller.h"
#include "qomall/qom/src/gtl_model/gtmbrepedge.h"
#include "qomall/qom/src/gtl_model/gtmbrepface.h"
#include "qomall/qom/src/gtl_model/gtmbreploop.h"
#include "qomall/qom/src/gtl_model/gtmbrepshell.h"
#include "qomall/qom/src/gtl_model/gtmbreptsurface.h"
#include "qomall/qom/src/gtl_model/gtmbrepvertex.h"
#include "qomall/qom/src/gtl_model/gtmbrepvolume.h"
#include "qomall/qom/src/gtl_model/gtmcomprep.h"
#include "qomall/qom/src/gtl_model/gtmcomprepchildelement.h"
#include "qomall/qom/src/gtl_model/gtmpolygonface.h"
#include "qomall/qom/src/gtl_model/gtmpolygonvolume.h"
#include "qomall/qom/src/gtl_model/gtmruhobserverforbacknet.h"
#include "qomall/qom/src/gtl_utility/gtuexception.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <algorithm>
#include <limits>

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmCompRepScope, GtmElementOwnerScope)

namespace {

// The schemas of "GtmCompRepScope" from which the attached files / the seven-list back net are stored.
constexpr uint32_t st_SchemaWithAttachedFiles = 40;
constexpr uint32_t st_SchemaWithDelayedBackNet = 50;

bool st_HasSchema(const GtmArchive& ar, uint32_t nSchema)
{
    return ar.IsRaw()
        || (ar.GetObjectSchema(GtmCompRepScope::GetRuntimeClassStatic()) & ~GTM_SCHEMA_VERSIONABLE) >= nSchema;
}

// One list of the old back-net form: i64 count, then that many objects (the ones the archive
// wrote; an object it cannot write here is left out and not counted).
template <class T>
void st_SerializeOldBackNetList(GtmArchive& ar, GtmCompRepBackNet& zBackNet, GtmCompRepBackNet::Kind eKind)
{
    if (ar.IsStoring()) {
        int64_t nWritten = 0;
        GtmArchiveMemFileScope zObjects(ar);
        for (const GtmSmartPtr<T>& pzMember : GtxCollectMembers<T>(zBackNet.GetList(eKind))) {
            if (ar.TryToWriteXmObject(GtmSmartPtr<GtmObject>(pzMember.Get()))) ++nWritten;
        }
        zObjects.RestoreFile();
        ar << nWritten;
        zObjects.Close();
        return;
    }
    // Checked before use: each entry takes at least an object tag, in the stream and in the chunk.
    const uint64_t nMinEntry = ar.MinIntegerBytes(4);
    const uint64_t nCount = ar.ReadCheckedInt64Count(nMinEntry);
    if (nCount > ar.GetBytesLeftInChunk() / nMinEntry)
        GtxThrowArchiveException(GTM_ARCHIVE_END_OF_FILE, ar.GetFilePath());
    for (uint64_t i = 0; i < nCount; ++i) {
        GtmSmartPtr<T> pzElement;
        ar.ReadObjectPtr(pzElement);
        if (pzElement.IsNull()) continue; // a null or unknown entry names no element
        if (pzElement->GetBackNetRUH().IsAttached()) GtmCompRepBackNet::Detach(pzElement);
        zBackNet.Insert(GtmSmartPtr<T>(), pzElement);
    }
}

} // namespace

GtmCompRepScope::GtmCompRepScope()
    : GtmCompRepBackNet(this), m_zOwnerCompRepRUH(this),
      m_zChildElementListRUH(this, GtmRUHHold::Members, &GtmRUHObserverForBackNet::GetChildListPolicy())
{
}

// Members go in reverse order of declaration (child list, then the representation hook), then
// the back net and the owner-scope part.
GtmCompRepScope::~GtmCompRepScope() = default;

void GtmCompRepScope::OnGetOwnerElement(GtmSmartPtr<GtmElement>& rpzOwner) const
{
    GTU_TRY_BEGIN("GtmCompRepScope::OnGetOwnerElement")
        rpzOwner = m_zOwnerCompRepRUH.IsPaired() ? GtxDynamicCast<GtmElement>(m_zOwnerCompRepRUH.GetPair()->GetOwner())
                                                 : nullptr;
    GTU_TRY_END
}

void GtmCompRepScope::AddChildElement(const GtmSmartPtr<GtmCompRepChildElement>& pzElement)
{
    GTU_TRY_BEGIN("GtmCompRepScope::AddChildElement")
        GTU_REQUIRE(!pzElement.IsNull(), "!pzElement.IsNull()");
        m_zChildElementListRUH.InsertAtEnd(&pzElement->GetOwnerScopeRUH());
    GTU_TRY_END
}

void GtmCompRepScope::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmCompRepScope::OnDeleteElement")
        const GtmSmartPtr<GtmCompRepScope> pzKeep(this); // the pair's count may be the last
        m_zChildElementListRUH.DeleteAllElements();
        if (m_zOwnerCompRepRUH.IsPaired()) m_zOwnerCompRepRUH.Attach(nullptr);
        GtmElementOwnerScope::OnDeleteElement();
    GTU_TRY_END
}

void GtmCompRepScope::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmCompRepScope::SerializeContents")
        GtmElementOwnerScope::SerializeContents(ar);
        if (ar.IsLoading() && m_zAttachedFileMap.GetFileStorage().IsNull())
            m_zAttachedFileMap.SetFileStorage(GtuRefCountPtr<GtmFileStorage>(new GtmTempFileController()));
        if (!st_HasSchema(ar, st_SchemaWithAttachedFiles)) return;
        if (ar.IsStoring()) {
            ar << m_zAttachedFileMap;
        } else {
            ar >> m_zAttachedFileMap;
        }
    GTU_TRY_END
}

void GtmCompRepScope::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmCompRepScope::SerializeRelations")
        GtmElementOwnerScope::SerializeRelations(ar);
        if (st_HasSchema(ar, st_SchemaWithDelayedBackNet)) {
            GtmCompRepBackNet::SerializeDelayed(ar);
        } else if (!ar.IsSerializeContentsPhase()) {
            SerializeBackNet(ar);
        }
        m_zOwnerCompRepRUH.SerializeDelayedRawOnly(ar);
        m_zChildElementListRUH.SerializeDelayedForElements(ar);
        SerializeExtraListDelayed(ar);
    GTU_TRY_END
}

void GtmCompRepScope::SerializeBackNet(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmCompRepScope::SerializeBackNet")
        st_SerializeOldBackNetList<GtmBrepVertex>(ar, *this, Vertex);
        st_SerializeOldBackNetList<GtmBrepEdge>(ar, *this, Edge);
        st_SerializeOldBackNetList<GtmBrepTSurface>(ar, *this, TSurface);
        st_SerializeOldBackNetList<GtmBrepFace>(ar, *this, Face);
        st_SerializeOldBackNetList<GtmBrepVolume>(ar, *this, Volume);
    GTU_TRY_END
}

int32_t GtmCompRepScope::TakeNextChildElementIdForQomInternalUse()
{
    if (m_iChildElementIdCounter == std::numeric_limits<int32_t>::max())
        throw GtuRuntimeError("m_iChildElementIdCounter < INT32_MAX", __FILE__, __LINE__);
    return ++m_iChildElementIdCounter;
}

void GtmCompRepScope::OnPostSerialize(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmCompRepScope::OnPostSerialize")
        GtmElementOwnerScope::OnPostSerialize(ar);
        // Mended: the counter is not stored, so it would count from 0 again while the loaded
        // children keep their ids; it starts past the highest of them (polygon faces included) instead.
        const auto takeId = [this](const GtmElement& element) {
            m_iChildElementIdCounter = std::max(m_iChildElementIdCounter, element.GetElementId());
        };
        for (const GtmSmartPtr<GtmCompRepChildElement>& pzChild :
             GtxCollectMembers<GtmCompRepChildElement>(m_zChildElementListRUH)) {
            takeId(*pzChild);
            if (auto* pVolume = GtxDynamicCast<GtmPolygonVolume>(pzChild.Get()))
                for (const GtmSmartPtr<GtmPolygonFace>& pzFace :
                     GtxCollectMembers<GtmPolygonFace>(pVolume->GetFaceList()))
                    takeId(*pzFace);
        }
    GTU_TRY_END
}

void GtmCompRepScope::OnPostSerializePhases(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmCompRepScope::OnPostSerializePhases")
        GtmElementOwnerScope::OnPostSerializePhases(ar);
        // Checked: a loaded archive pairs hooks by their kind only.
        if (!GtxIsUnpairedOrPairedWith(m_zOwnerCompRepRUH, &GtmCompRep::GetCompRepScopeRUH))
            GtxThrowArchiveException(GTM_ARCHIVE_BAD_CLASS, ar.GetFilePath());
    GTU_TRY_END
}

} // namespace gtl
