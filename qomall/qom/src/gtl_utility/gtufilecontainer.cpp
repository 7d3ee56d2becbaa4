/*
 * Checks arguments and results around the container's virtual operations: index 0 and null files
 * are refused before an On method runs. Both open calls go through OpenFile and differ only in the
 * mode flag and in the name passed for the error context.
 */
#include "qomall/qom/src/gtl_utility/gtufilecontainer.h"

#include "qomall/qom/src/gtl_utility/gtufile.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

uint64_t GtuFileContainer::AddFile(GtuFile* pzFile)
{
    GTU_TRY_BEGIN("GtuFileContainer::AddFile")
        GTU_REQUIRE(pzFile != nullptr, "pzFile != NULL");
        const uint64_t iFile = OnAddFile(pzFile);
        GTU_REQUIRE(iFile != NULL_FILE_INDEX, "iFile != NULL_FILE_INDEX");
        return iFile;
    GTU_TRY_END
}

std::unique_ptr<GtuFile> GtuFileContainer::OpenFile(uint64_t iFile, int32_t iModeFlag, const char* acName)
{
    GTU_TRY_BEGIN(acName)
        GTU_REQUIRE(iFile != NULL_FILE_INDEX, "iFile != NULL_FILE_INDEX");
        std::unique_ptr<GtuFile> pzFile = OnOpenFile(iFile, iModeFlag);
        // An implementation reports an index without a file by returning null; here that becomes
        // an exception, so callers need no null test of their own.
        GTU_REQUIRE(pzFile != nullptr, "pzFile != NULL");
        return pzFile;
    GTU_TRY_END
}

std::unique_ptr<GtuFile> GtuFileContainer::OpenFileToRead(uint64_t iFile)
{
    return OpenFile(iFile, 0, "GtuFileContainer::OpenFileToRead");
}

std::unique_ptr<GtuFile> GtuFileContainer::OpenFileToWrite(uint64_t iFile)
{
    return OpenFile(iFile, 1, "GtuFileContainer::OpenFileToWrite");
}

void GtuFileContainer::RemoveFile(uint64_t iFile)
{
    GTU_TRY_BEGIN("GtuFileContainer::RemoveFile")
        GTU_REQUIRE(iFile != NULL_FILE_INDEX, "iFile != NULL_FILE_INDEX");
        OnRemoveFile(iFile);
    GTU_TRY_END
}

bool GtuFileContainer::OnIsValidStructure()
{
    return true;
}

} // namespace gtl
