#include "qomall/qom/src/gtl_model/gtmepoutofcoredata.h"

#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanager.h"

#include <exception>

namespace gtl {

GtmEpOutOfCoreData::GtmEpOutOfCoreData(uint32_t nKey) : m_nKey(nKey)
{
    m_pHeldManager = GtmEpOutOfCoreManager::FindOrCreate(nKey);
    if (m_pHeldManager != nullptr) m_pHeldManager->AddRef();
}

GtmEpOutOfCoreData::~GtmEpOutOfCoreData()
{
    GtmEpOutOfCoreManager* pManager = m_pHeldManager;
    if (pManager != nullptr && pManager->IsEnabled()) {
        if (m_nStorageId != 0 && !pManager->RemoveBlock(m_nStorageId)) GtxCallEpFailureHook();
        if (IsResident() && !pManager->Unregister(this)) GtxCallEpFailureHook();
    }
    if (pManager != nullptr) pManager->Release();
}

bool GtmEpOutOfCoreData::OnReadFromBuffer(const std::vector<uint8_t>*)
{
    return false;
}

uint64_t GtmEpOutOfCoreData::GetStorageCapacity(uint64_t nSize)
{
    return nSize;
}

GtmEpOutOfCoreManager* GtmEpOutOfCoreData::GetManager() const
{
    return m_pHeldManager;
}

void GtmEpOutOfCoreData::SetLoaded(bool bLoaded)
{
    if (bLoaded)
        m_nState |= GTM_EP_BLOCK_LOADED;
    else
        m_nState &= static_cast<uint8_t>(~GTM_EP_BLOCK_LOADED);
}

bool GtmEpOutOfCoreData::ReadContents(const std::vector<uint8_t>* pBuffer)
{
    // A failed read leaves the block not loaded, whatever an earlier load had set; no standard
    // exception (an allocation that failed) leaves the kernel from here.
    bool bRead = false;
    m_bStorageFailed = false;
    try {
        bRead = OnReadFromBuffer(pBuffer) || OnReadFromStorage();
    } catch (const std::exception&) {
        GtxCallEpFailureHook();
    }
    if (!bRead) {
        SetLoaded(false);
        // Stored bytes that were read and refused (a lying size or count) stay refused; a failed
        // storage call may succeed another time.
        if (!m_bStorageFailed) m_bReadFailed = true;
        return false;
    }
    SetLoaded(true);
    return true;
}

bool GtmEpOutOfCoreData::Load()
{
    GtmEpOutOfCoreManager* pManager = GetManager();
    if (pManager == nullptr || !pManager->IsEnabled()) return true;
    const bool bWasResident = IsResident();
    if (!pManager->Register(this)) return GtxEpFail(); // sets the resident bit
    // A resident block whose earlier read failed is never handed out empty, and a block whose
    // stored bytes could not be read is not read again on every access (until it changes).
    if (bWasResident && IsLoaded()) return true;
    if (m_bReadFailed) return GtxEpFail();
    if (!ReadContents(nullptr)) return GtxEpFail();
    return true;
}

bool GtmEpOutOfCoreData::LoadContents(const std::vector<uint8_t>* pBuffer)
{
    if (IsLoaded()) return true;
    return ReadContents(pBuffer);
}

bool GtmEpOutOfCoreData::Unload()
{
    GtmEpOutOfCoreManager* pManager = GetManager();
    if (!IsResident() || pManager == nullptr || !pManager->IsEnabled()) return true;
    // Mended: only contents that are in memory are written back; a block whose read failed holds
    // nothing worth storing and must not overwrite what is stored.
    if (IsDirty() && IsLoaded() && !OnWriteToStorage()) return GtxEpFail();
    if (!OnFreeContents()) GtxCallEpFailureHook();
    if (!pManager->Unregister(this)) return GtxEpFail();
    m_nState &= static_cast<uint8_t>(~GTM_EP_BLOCK_RESIDENT);
    return true;
}

bool GtmEpOutOfCoreData::ReadFromStorage(void* pBuffer, uint64_t nSize)
{
    GtmEpOutOfCoreManager* pManager = GetManager();
    if (pManager == nullptr || !pManager->IsEnabled() || m_nStorageId == 0) return GtxEpFail();
    if (!pManager->ReadBlock(m_nStorageId, pBuffer, nSize)) {
        m_bStorageFailed = true;
        return GtxEpFail();
    }
    m_nState &= static_cast<uint8_t>(~GTM_EP_BLOCK_DIRTY);
    return true;
}

bool GtmEpOutOfCoreData::StoredPlaceFits(uint64_t nId, uint64_t nSize, uint64_t nCapacity) const
{
    if (nSize > nCapacity) return false;
    const GtmEpOutOfCoreManager* pManager = GetManager();
    return pManager == nullptr || !pManager->IsEnabled() || pManager->BlockCanHold(nId, nSize);
}

bool GtmEpOutOfCoreData::ReadWholeStoredBlock(std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (m_nStoredSize == 0) return true;
    const GtmEpOutOfCoreManager* pManager = GetManager();
    if (pManager == nullptr || !pManager->IsEnabled()
        || !StoredPlaceFits(m_nStorageId, m_nStoredSize, m_nStorageCapacity))
        return GtxEpFail();
    try {
        bytes.resize(static_cast<size_t>(m_nStoredSize));
    } catch (const std::exception&) { // bad_alloc, length_error: more than this process can hold
        return GtxEpFail();
    }
    if (!ReadFromStorage(bytes.data(), m_nStoredSize)) {
        bytes.clear();
        return false;
    }
    return true;
}

bool GtmEpOutOfCoreData::ReadFromStoragePartially(uint64_t nCount, const uint64_t* pOffsets, const uint64_t* pSizes,
                                                  void* const* ppBuffers)
{
    GtmEpOutOfCoreManager* pManager = GetManager();
    if (pManager == nullptr || !pManager->IsEnabled() || m_nStorageId == 0) return GtxEpFail();
    if (!pManager->ReadBlockPartially(m_nStorageId, nCount, pOffsets, pSizes, ppBuffers)) {
        m_bStorageFailed = true;
        return GtxEpFail();
    }
    return true;
}

bool GtmEpOutOfCoreData::WriteToStorage(const void* pBuffer, uint64_t nSize)
{
    GtmEpOutOfCoreManager* pManager = GetManager();
    if (pManager == nullptr || !pManager->IsEnabled()) return GtxEpFail();
    if (m_nStorageId != 0) {
        const uint64_t c = m_nStorageCapacity;
        // In place when the old room holds the new size and is at most twice it (c <= 2s without
        // overflow), unless the block belongs to a committed state the manager keeps.
        if (nSize <= c && c - c / 2 <= nSize && pManager->MayRewriteInPlace(m_nStorageId)) {
            if (!pManager->ReplaceBlock(m_nStorageId, pBuffer, nSize)) return GtxEpFail();
            m_nStoredSize = nSize;
            m_bReadFailed = false;
            return true;
        }
    }
    // The new copy is added before the old one is removed: a failed add keeps the old block.
    const uint64_t nCapacity = GetStorageCapacity(nSize);
    const uint64_t nReserve = nCapacity > nSize ? nCapacity - nSize : 0;
    uint64_t nNewId = 0;
    if (!pManager->AddBlock(pBuffer, nSize, nReserve, &nNewId)) return GtxEpFail();
    const uint64_t nOldId = m_nStorageId;
    m_nStorageId = nNewId;
    m_nStoredSize = nSize;
    m_nStorageCapacity = nSize + nReserve;
    m_bReadFailed = false;
    if (nOldId != 0 && !pManager->RemoveBlock(nOldId)) GtxCallEpFailureHook();
    return true;
}

bool GtmEpOutOfCoreData::CopyTo(GtmEpOutOfCoreData& target)
{
    if (target.m_nKey != 0) return GtxEpFail();
    target.m_nStorageId = 0;
    target.m_nStoredSize = 0;
    target.m_nStorageCapacity = 0;
    target.m_nState = 0;
    target.m_bReadFailed = false;
    target.m_pPrev = nullptr;
    target.m_pNext = nullptr;
    return true;
}

bool GtmEpOutOfCoreData::LinkAfter(GtmEpOutOfCoreData* pPrevious)
{
    if (m_pPrev != nullptr || m_pNext != nullptr || pPrevious == nullptr) return GtxEpFail();
    m_pPrev = pPrevious;
    m_pNext = pPrevious->m_pNext;
    if (m_pNext != nullptr) m_pNext->m_pPrev = this;
    pPrevious->m_pNext = this;
    return true;
}

void GtmEpOutOfCoreData::Unlink()
{
    if (m_pPrev != nullptr) m_pPrev->m_pNext = m_pNext;
    if (m_pNext != nullptr) m_pNext->m_pPrev = m_pPrev;
    m_pPrev = nullptr;
    m_pNext = nullptr;
}

} // namespace gtl
