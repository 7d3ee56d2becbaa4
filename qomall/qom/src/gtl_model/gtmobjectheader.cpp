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

template <class Deleter> void GtmObjectHeader::ReleaseWith(Deleter deleteObject)
{
    if (!m_pObject) return;
    m_nCount += 2;
    try {
        deleteObject(m_pObject);
    } catch (...) {
        m_nCount -= 2;
        throw;
    }
    m_nCount -= 2;
    m_pObject = nullptr;
    GtmHeaderManager::GetInstance().ReleaseHeader(this);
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
    return pHeader ? pHeader : new GtmObjectHeader(pObject);
}

} // namespace gtl
