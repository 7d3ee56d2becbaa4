/*
 * Copies between abstract files in pieces, lists a folder through the POSIX directory calls, and
 * overwrites forbidden characters in place. The functions are independent and share no state of
 * their own, but the listing and the replacement both depend on the process-wide string code.
 */
#include "qomall/qom/src/gtl_utility/gtufileutil.h"

#include "qomall/qom/src/gtl_utility/gtufile.h"
#include "qomall/qom/src/gtl_utility/gtustring.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"
#include "qomall/qom/src/gtl_utility/gtuunicodeutil.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

namespace gtl {

void GtxCopyFile(GtuFile* pzSource, GtuFile* pzDestination, uint64_t nPieceSize)
{
    GTU_TRY_BEGIN("GtxCopyFile")
        GTU_REQUIRE(pzSource != nullptr, "pzSource != NULL");
        GTU_REQUIRE(pzDestination != nullptr, "pzDestination != NULL");
        GTU_REQUIRE(nPieceSize > 0 && nPieceSize <= (uint64_t{1} << 30), "nPieceSize");
        std::vector<unsigned char> vecPiece(static_cast<size_t>(nPieceSize));
        // A zero count marks the end of the source. Writing nRead bytes keeps a short last piece
        // exact: 2500 bytes in pieces of 1024 go out as 1024, 1024 and 452.
        for (uint64_t nRead; (nRead = pzSource->OnRead(vecPiece.data(), nPieceSize)) != 0;)
            pzDestination->OnWrite(vecPiece.data(), nRead);
    GTU_TRY_END
}

void GtxGetFileListInFolder(const char* acFolder, std::vector<std::string>* pvecFileList)
{
    GTU_TRY_BEGIN("GtxGetFileListInFolder")
        GTU_REQUIRE(pvecFileList != nullptr, "pvecFileList != NULL");
        const std::string strFolder = GtuString(acFolder, GtxGetDefaultStringCode()).GetAcpString();
        std::unique_ptr<DIR, int (*)(DIR*)> pDir(::opendir(strFolder.c_str()), ::closedir);
        if (!pDir) return;
        // Names are gathered apart so that sorting leaves the entries already in the caller's list
        // where they are.
        std::vector<std::string> names;
        while (const dirent* pEntry = ::readdir(pDir.get())) {
            if (std::strcmp(pEntry->d_name, ".") == 0 || std::strcmp(pEntry->d_name, "..") == 0) continue;
            names.emplace_back(pEntry->d_name);
        }
        std::sort(names.begin(), names.end()); // byte order, independent of the file system
        for (const std::string& name : names) pvecFileList->push_back(GtuString(name, GTU_STRING_CODE_ACP).GetString());
    GTU_TRY_END
}

void GtxStrValidate(const char* acForbidden, uint32_t cMod, char* acText)
{
    GTU_TRY_BEGIN("GtxStrValidate")
        GTU_REQUIRE(acForbidden != nullptr && acText != nullptr, "NULL char*");
        GTU_REQUIRE(cMod <= 127, "only ASCII character is supported (cMod)");
        const std::string_view forbidden(acForbidden);
        const bool bSingleByte = GtxGetDefaultStringCode() == GTU_STRING_CODE_ACP
            && GtuUnicodeUtil::GetAcpCodePage() == GTU_CODE_PAGE_1252;
        for (char* p = acText; *p;) {
            size_t nLength = 1;
            // Outside code page 1252 the text is stepped through as UTF-8: bytes of the form
            // 10xxxxxx belong to the character before them. The terminating NUL ends the run.
            if (!bSingleByte)
                while (p[nLength] && (static_cast<unsigned char>(p[nLength]) & 0xC0) == 0x80) ++nLength;
            // The whole character is looked up, not its single bytes. A run of 7 or more bytes is
            // longer than any UTF-8 form and is replaced even if not forbidden.
            const bool bReplace
                = nLength >= 7 || forbidden.find(std::string_view(p, nLength)) != std::string_view::npos;
            // The text keeps its length: a forbidden two-byte character becomes cMod twice.
            if (bReplace) std::memset(p, static_cast<int>(cMod), nLength);
            p += nLength;
        }
    GTU_TRY_END
}

} // namespace gtl
