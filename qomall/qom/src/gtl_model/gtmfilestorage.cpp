/*
 * Default copies into a storage: each opens its target through the derived class's
 * OnOpenFileToWrite, fills it and flushes it before returning. The unique_ptr closes the target,
 * also when the copy throws.
 */
#include "qomall/qom/src/gtl_model/gtmfilestorage.h"

#include "qomall/qom/src/gtl_utility/gtufile.h"
#include "qomall/qom/src/gtl_utility/gtufileutil.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <memory>

namespace gtl {

namespace {
// 1 << 20 is 1048576 bytes, the piece size handed to GtxCopyFile.
constexpr uint64_t st_CopyPieceSize = uint64_t{1} << 20;
} // namespace

void GtmFileStorage::OnAddAbstractStoredFile(const std::string& strFileId,
                                             GtuRefCountPtr<GtmAbstractStoredFile> pzStoredFile)
{
    GTU_TRY_BEGIN("GtmFileStorage::OnAddAbstractStoredFile")
        GTU_REQUIRE(!pzStoredFile.IsNull(), "!pzStoredFile.IsNull()");
        const std::unique_ptr<GtuFile> pzFile(OnOpenFileToWrite(strFileId));
        GTU_REQUIRE(pzFile != nullptr, "pzFile != NULL");
        pzStoredFile->CopyTo(pzFile.get());
        pzFile->OnFlush(); // a write that cannot reach the file is an error, not a success
        pzStoredFile.Reset();
    GTU_TRY_END
}

void GtmFileStorage::OnAddFile(const std::string& strFileId, GtuFile* pzSourceFile)
{
    GTU_TRY_BEGIN("GtmFileStorage::OnAddFile")
        const std::unique_ptr<GtuFile> pzFile(OnOpenFileToWrite(strFileId));
        GTU_REQUIRE(pzFile != nullptr, "pzFile != NULL");
        GtxCopyFile(pzSourceFile, pzFile.get(), st_CopyPieceSize);
        // Flushed while still open: an error met only in the closing destructor could not reach
        // the caller.
        pzFile->OnFlush();
    GTU_TRY_END
}

} // namespace gtl
