/*
 * Keeps paths as ANSI text and joins names to them. Text arriving in the process-wide string code
 * is converted before it is stored or tested, and AppendName uses the separator search to decide
 * whether a "/" is needed.
 */
#include "qomall/qom/src/gtl_utility/gtufilepath.h"

#include "qomall/qom/src/gtl_utility/gtucwrappers.h"
#include "qomall/qom/src/gtl_utility/gtudefaultstringcodescope.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <algorithm>
#include <string_view>

namespace gtl {

int32_t GtxFindLastSeparator(const char* acPath)
{
    if (!acPath) return -1;
    GtuDefaultStringCodeScope ansi(GTU_STRING_CODE_ACP); // the path is ANSI text
    std::string strPath = acPath;
    const char* pSlash = gtx_strrchr(strPath.data(), '/');
    const char* pBackslash = gtx_strrchr(strPath.data(), '\\');
    // Both pointers point into strPath, so the greater one is the later separator: in "a/b\c" the
    // backslash at offset 3 wins over the slash at 1.
    const char* pLast = !pSlash ? pBackslash : (!pBackslash ? pSlash : std::max(pSlash, pBackslash));
    return pLast ? static_cast<int32_t>(pLast - strPath.data()) : -1;
}

bool GtxIsPlainFileName(const std::string& strName)
{
    GTU_RESULT_BEGIN("GtxIsPlainFileName")
    // safety: a name that would leave the directory or name it is refused
    if (strName.find('\0') != std::string::npos) return false; // conversions would stop there
    const std::string strAnsi = GtuString(strName, GtxGetDefaultStringCode()).GetAcpString();
    // The limit counts bytes of the converted text, not of strName: 255 bytes pass, 256 are
    // refused.
    if (strAnsi.empty() || strAnsi == "." || strAnsi == ".." || strAnsi.size() > GTU_MAX_FILE_NAME_LENGTH) return false;
    return strAnsi.find_first_of(std::string_view("/\\")) == std::string::npos;
    GTU_RESULT_END(return false)
}

GtuFilePath::GtuFilePath(const std::string& strPath)
    : m_strPath(GtuString(strPath, GtxGetDefaultStringCode()).GetAcpString())
{
}

GtuFilePath& GtuFilePath::operator=(const GtuString& strPath)
{
    m_strPath = strPath.GetAcpString();
    return *this;
}

GtuFilePath& GtuFilePath::AppendName(const std::string& strName)
{
    GTU_TRY_BEGIN("GtuFilePath::AppendName")
        const std::string strAnsi = GtuString(strName, GtxGetDefaultStringCode()).GetAcpString();
        if (m_strPath.empty()) {
            m_strPath = strAnsi;
            return *this;
        }
        const int32_t iSeparator = GtxFindLastSeparator(m_strPath.c_str());
        // The last separator ends the path just when its offset plus one is the size: "dir/" gives
        // 3 + 1 = 4 and gets no second "/", while "a/dir" gives 1 + 1 against 5 and gets one.
        if (iSeparator < 0 || static_cast<size_t>(iSeparator) + 1 != m_strPath.size()) m_strPath += '/';
        m_strPath += strAnsi;
        return *this;
    GTU_TRY_END
}

} // namespace gtl
