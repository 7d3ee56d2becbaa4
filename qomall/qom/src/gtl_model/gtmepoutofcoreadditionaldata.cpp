#include "qomall/qom/src/gtl_model/gtmepoutofcoreadditionaldata.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_utility/gtumemfile.h"

namespace gtl {

namespace {

// The archive over a block's bytes: no mapper, no header, no compact coding, little-endian.
constexpr uint32_t GTM_EP_BLOCK_STORE_MODE = GTM_ARCHIVE_STORE_NO_CLOSE;
constexpr uint32_t GTM_EP_BLOCK_LOAD_MODE = GTM_ARCHIVE_LOAD_NO_CLOSE;

} // namespace

GtmEpOutOfCoreAdditionalData::GtmEpOutOfCoreAdditionalData(uint32_t nKey)
    : GtmEpOutOfCoreData(nKey), m_pData(std::make_unique<GtmEpAdditionalData>())
{
}

GtmEpAdditionalData* GtmEpOutOfCoreAdditionalData::Contents()
{
    // A block whose stored contents could not be read is not handed out: an empty table given
    // out for change would later overwrite the stored one.
    if (!Load() && GetStoredSize() != 0) {
        GtxCallEpFailureHook();
        return nullptr;
    }
    if (!m_pData) m_pData = std::make_unique<GtmEpAdditionalData>();
    return m_pData.get();
}

const GtmEpAdditionalData* GtmEpOutOfCoreAdditionalData::GetData()
{
    return Contents();
}

GtmEpAdditionalData* GtmEpOutOfCoreAdditionalData::GetDataForModify()
{
    GtmEpAdditionalData* pData = Contents();
    if (pData != nullptr) SetDirty();
    return pData;
}

bool GtmEpOutOfCoreAdditionalData::CopyTo(GtmEpOutOfCoreAdditionalData& target)
{
    if (!GtmEpOutOfCoreData::CopyTo(target)) return false;
    const GtmEpAdditionalData* pSource = GetData();
    GtmEpAdditionalData* pTarget = target.GetDataForModify();
    if (pSource == nullptr || pTarget == nullptr) {
        GtxCallEpFailureHook();
        return false;
    }
    return pSource->CopyTo(*pTarget);
}

bool GtmEpOutOfCoreAdditionalData::OnWriteToStorage()
{
    if (!m_pData) {
        GtxCallEpFailureHook();
        return false;
    }
    std::vector<uint8_t> bytes;
    try {
        GtuMemFile file(1024, nullptr);
        GtmArchive ar(&file, GTM_EP_BLOCK_STORE_MODE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                      GTM_ARCHIVE_DEFAULT_BUFFER, false);
        try {
            ar << *m_pData;
            ar.Close();
        } catch (...) {
            ar.Abort();
            throw;
        }
        file.OnSeek(0, 0);
        bytes.resize(static_cast<size_t>(file.OnGetLength()));
        if (!bytes.empty() && file.OnRead(bytes.data(), bytes.size()) != bytes.size())
            throw GtmArchiveException(GTM_ARCHIVE_END_OF_FILE, "", "");
    } catch (...) {
        GtxCallEpFailureHook();
        return false;
    }
    if (!WriteToStorage(bytes.data(), bytes.size())) {
        GtxCallEpFailureHook();
        return false;
    }
    return true;
}

bool GtmEpOutOfCoreAdditionalData::OnReadFromStorage()
{
    if (GetStoredSize() == 0) {
        if (!m_pData) m_pData = std::make_unique<GtmEpAdditionalData>();
        return true;
    }
    // Mended: the table is made only once its stored bytes were read, so that a failed read
    // leaves no empty table that a later write-back would store over the stored one.
    // CHECKED: a stored size beyond the storage's block is refused before it is allocated.
    std::vector<uint8_t> bytes;
    if (!ReadWholeStoredBlock(bytes)) {
        GtxCallEpFailureHook();
        return false;
    }
    if (!m_pData) m_pData = std::make_unique<GtmEpAdditionalData>();
    try {
        GtuMemFile file(1024, nullptr);
        file.OnWrite(bytes.data(), bytes.size());
        file.OnSeek(0, 0);
        GtmArchive ar(&file, GTM_EP_BLOCK_LOAD_MODE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                      GTM_ARCHIVE_DEFAULT_BUFFER, false);
        try {
            ar >> *m_pData;
            ar.Close();
        } catch (...) {
            ar.Abort();
            throw;
        }
    } catch (...) {
        GtxCallEpFailureHook();
        return false;
    }
    return true;
}

bool GtmEpOutOfCoreAdditionalData::OnFreeContents()
{
    m_pData.reset();
    SetLoaded(false);
    return true;
}

uint64_t GtmEpOutOfCoreAdditionalData::GetStorageCapacity(uint64_t nSize)
{
    return static_cast<uint64_t>(static_cast<double>(nSize) * 1.05);
}

} // namespace gtl
