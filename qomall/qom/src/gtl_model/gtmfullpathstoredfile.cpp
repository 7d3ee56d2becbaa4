#include "qomall/qom/src/gtl_model/gtmfullpathstoredfile.h"

#include "qomall/qom/src/gtl_utility/gtufileutil.h"
#include "qomall/qom/src/gtl_utility/gtustdiofile.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <filesystem>
#include <system_error>

namespace gtl {

namespace {

constexpr uint64_t st_CopyPieceSize = uint64_t{1} << 20;

// Whether two paths name one existing file, however they are written (letter case on a file
// system that ignores it, "." and "..", links); false when either does not exist.
bool st_IsSameFile(const GtuString& strLeft, const GtuString& strRight)
{
    std::error_code error;
    return std::filesystem::equivalent(std::filesystem::path(strLeft.GetAcpString()),
                                       std::filesystem::path(strRight.GetAcpString()), error)
        && !error;
}

} // namespace

GtmFullPathStoredFile::GtmFullPathStoredFile(const GtuString& strFullPath) : m_strFullPath(strFullPath) { }

bool GtmFullPathStoredFile::IsAvailable()
{
    return !m_strFullPath.GetUTF8String().empty();
}

void GtmFullPathStoredFile::CopyTo(GtuFile* pzDestinationFile)
{
    GTU_TRY_BEGIN("GtmFullPathStoredFile::CopyTo")
        GTU_REQUIRE(IsAvailable(), "IsAvailable()");
        GTU_REQUIRE(pzDestinationFile != nullptr, "pzDestinationFile != NULL");
        GtuStdioFile zSrcFile(m_strFullPath.GetString().c_str(), "rb");
        GtxCopyFile(&zSrcFile, pzDestinationFile, st_CopyPieceSize);
        zSrcFile.Close();
    GTU_TRY_END
}

void GtmFullPathStoredFile::CopyTo(const std::string& strDestinationPath)
{
    GTU_TRY_BEGIN("GtmFullPathStoredFile::CopyTo")
        GTU_REQUIRE(IsAvailable(), "IsAvailable()");
        GTU_REQUIRE(!strDestinationPath.empty(), "!strDestinationPath.empty()");
        const GtuString strDestination(strDestinationPath, GtxGetDefaultStringCode());
        if (strDestination.CompareText(m_strFullPath) == 0) return;
        // Mended: another spelling of the same file would be emptied by opening it to write.
        if (st_IsSameFile(strDestination, m_strFullPath)) return;
        GtuStdioFile zSrcFile(m_strFullPath.GetString().c_str(), "rb");
        GtuStdioFile zDstFile(strDestinationPath.c_str(), "wb");
        GtxCopyFile(&zSrcFile, &zDstFile, st_CopyPieceSize);
        zDstFile.Close(); // raises when the bytes cannot reach the file
        zSrcFile.Close();
    GTU_TRY_END
}

} // namespace gtl
