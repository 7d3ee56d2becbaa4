/*
 * Ties an object's life to the count in its header. Releases and forced deletion share DeleteWith,
 * which takes the deleter as a parameter so that event 1 or event 2 is sent. The header goes back
 * to GtmHeaderManager once the count is below 2.
 */
#include "qomall/qom/src/gtl_model/gtmobjectheader.h"

#include "qomall/qom/src/gtl_model/gtmheadermanager.h"
#include "qomall/qom/src/gtl_model/gtmobject.h"
#include "qomall/qom/src/gtl_model/gtmsmartptr.h"

namespace gtl {

GtmObjectHeader::GtmObjectHeader(GtmObject* pObject) : m_pObject(pObject)
{
    if (GtxIsMemoryConsumeMode()) GtxAllocateHeaderBallast(this);
    if (pObject) {
        pObject->m_pObjectHeader = this;
        m_iElementTypeCode = pObject->GetElementTypeCode();
    }
}

void GtmObjectHeader::AttachObject(GtmObject* pObject)
{
    m_pObject = pObject;
    if (pObject) {
        pObject->m_pObjectHeader = this;
        m_iElementTypeCode = pObject->GetElementTypeCode();
    }
}

// Deletes the object under a temporary + 2 (nested releases cannot free the header) and clears
// it; an exception leaves the object and the count as they were.
template <class Deleter> void GtmObjectHeader::DeleteWith(Deleter deleteObject)
{
    // Example: count 0 becomes 2; a counted pointer made and dropped during the deletion moves it
    // to 4 and back to 2, so no second release starts.
    m_nCount += 2;
    try {
        deleteObject(m_pObject);
    } catch (...) {
        m_nCount -= 2;
        throw;
    }
    m_nCount -= 2;
    m_pObject = nullptr;
}

template <class Deleter> void GtmObjectHeader::ReleaseWith(Deleter deleteObject)
{
    if (m_pObject) DeleteWith(deleteObject);
    // Tested after the deletion, as a pointer taken meanwhile may remain. A count of 1 is the flag
    // alone and also frees the header.
    if (m_nCount < 2) GtmHeaderManager::GetInstance().ReleaseHeader(this);
}

void GtmObjectHeader::DeleteObjectNow()
{
    if (!m_pObject) return;
    DeleteWith([](GtmObject* pObject) { pObject->DeleteThisBySmartPtr(); });
    if (m_nCount < 2) GtmHeaderManager::GetInstance().ReleaseHeader(this);
}

void GtmObjectHeader::ReleaseObjectBySmartPtr()
{
    ReleaseWith([](GtmObject* pObject) { pObject->DeleteThisBySmartPtr(); });
}

void GtmObjectHeader::ReleaseObject()
{
    ReleaseWith([](GtmObject* pObject) { pObject->DeleteThis(); });
}

} // namespace gtl

namespace gtl {

GtmObjectHeader* GtxGetOrMakeObjectHeader(GtmObject* pObject)
{
    if (!pObject) return nullptr;
    GtmObjectHeader* pHeader = pObject->GetObjectHeader();
    // A new header starts at count 0, so the caller has to add the reference.
    return pHeader ? pHeader : new GtmObjectHeader(pObject);
}

} // namespace gtl
