#include "qomall/qom/src/gtl_model/gtmattachedfilemap.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_utility/gtufile.h"
#include "qomall/qom/src/gtl_utility/gtufilepath.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <memory>

namespace gtl {

GtmAttachedFileMap::~GtmAttachedFileMap()
{
    GTU_NOTHROW_BEGIN("GtmAttachedFileMap::~GtmAttachedFileMap")
        m_zFileMap.clear();
        m_pzFileStorage.Reset();
    GTU_NOTHROW_END
}

GtmArchive& operator<<(GtmArchive& ar, const GtmAttachedFileMap& zMap)
{
    GTU_TRY_BEGIN("operator<<(GtmArchive& ar, const GtmAttachedFileMap& zMap)")
        const GtuRefCountPtr<GtmFileStorage> pzFileStorage = zMap.m_pzFileStorage;
        GTU_REQUIRE(zMap.m_zFileMap.empty() || !pzFileStorage.IsNull(), "!pzFileStorage.IsNull()");
        ar << static_cast<int64_t>(zMap.m_zFileMap.size());
        for (const auto& [strId, pzStoredFile] : zMap.m_zFileMap) {
            GtuString strFileId = strId;
            const std::unique_ptr<GtuFile> pzFile(pzFileStorage->OnOpenFileToRead(strFileId.GetString()));
            GTU_REQUIRE(pzFile != nullptr, "pzFile != NULL");
            const uint64_t nLength = pzFile->OnGetLength();
            ar << strId;
            ar << nLength; // u64: files of 4 GiB and more keep their length
            ar.Flush();
            GtmArchive::CopyFileBytes(ar.GetFile(), pzFile.get(), nLength);
        }
        return ar;
    GTU_TRY_END
}

GtmArchive& operator>>(GtmArchive& ar, GtmAttachedFileMap& zMap)
{
    GTU_TRY_BEGIN("operator>>(GtmArchive& ar, GtmAttachedFileMap& zMap)")
        // The smallest entry: an empty id (prefix byte when compact, u32 length) and a length.
        const uint64_t nMinEntryBytes = (ar.IsCompact() ? 2 : 4) + ar.MinIntegerBytes(8);
        uint64_t nCount = 0;
        ar >> nCount;
        // Checked before use: the announced entries must fit in what remains.
        if (nCount > ar.GetBytesLeftInChunk() / nMinEntryBytes)
            GtxThrowArchiveException(GTM_ARCHIVE_END_OF_FILE, ar.GetFilePath());
        for (uint64_t i = 0; i < nCount; ++i) {
            GtuString strId;
            uint64_t nLength = 0;
            ar >> strId;
            ar >> nLength;
            const GtuRefCountPtr<GtmFileStorage> pzFileStorage = zMap.m_pzFileStorage;
            GTU_REQUIRE(!pzFileStorage.IsNull(), "!pzFileStorage.IsNull()");
            GtuString strIdText = strId; // GetString converts in place; the key keeps the stream's text
            const std::string strFileId = strIdText.GetString();
            // safety: an id from the stream becomes a file name; it must not leave the storage
            // (a NUL is looked for in the stream's own text: conversions stop at the first one)
            if (strId.GetUTF8String().find('\0') != std::string::npos || !GtxIsPlainFileName(strFileId))
                GtxThrowArchiveException(GTM_ARCHIVE_GENERIC, ar.GetFilePath());
            // Checked before use: the file's bytes must be in the stream before any is written.
            if (nLength > ar.GetBytesLeftInChunk()) GtxThrowArchiveException(GTM_ARCHIVE_END_OF_FILE, ar.GetFilePath());
            {
                const std::unique_ptr<GtuFile> pzFile(pzFileStorage->OnOpenFileToWrite(strFileId));
                GTU_REQUIRE(pzFile != nullptr, "pzFile != NULL");
                ar.LoadBytesToFile(pzFile.get(), nLength);
                pzFile->OnFlush(); // a file that could not be written fully is an error, not an entry
            }
            GtuRefCountPtr<GtmAbstractStoredFile> pzStoredFile = pzFileStorage->OnGetAbstractStoredFile(strFileId);
            zMap.m_zFileMap.emplace(strId, std::move(pzStoredFile)); // an id read before keeps its entry
        }
        return ar;
    GTU_TRY_END
}

} // namespace gtl
