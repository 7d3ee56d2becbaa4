#include "qomall/qom/src/gtl_utility/gtutemporarydirectory.h"

#include "qomall/qom/src/gtl_utility/gtufileutil.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace gtl {

namespace {

constexpr const char* st_FolderName = "Cvn_GTL";
constexpr size_t st_MaxPathLength = 256;
constexpr int st_MaxAttempts = 10;

// Process-wide counter of numbered directories; the kernel creates them on one thread.
int32_t s_nSubDirectoryCounter = 0;

bool st_IsWritableDirectory(const std::string& strPath)
{
    struct stat info { };
    return !strPath.empty() && ::stat(strPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode)
        && ::access(strPath.c_str(), W_OK) == 0;
}

// A directory of ours: created now, or already there as a real directory (not a link) that this
// user owns and nobody else may enter. Guards against a planted folder or link in a shared /tmp.
bool st_MakePrivateDirectory(const std::string& strPath)
{
    if (::mkdir(strPath.c_str(), 0700) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat info { };
    return ::lstat(strPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 077) == 0;
}

// The shared folder found in place: a real directory (not a link), owned by this user or by
// root, and sticky when others may write to it, as the temporary path itself is. Anything else
// may have been planted by another user to catch or redirect this process's files.
bool st_IsSafeSharedDirectory(const std::string& strPath)
{
    struct stat info { };
    if (::lstat(strPath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (info.st_uid != ::geteuid() && info.st_uid != 0) return false;
    return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (info.st_mode & S_ISVTX) != 0;
}

} // namespace

std::string GtxGetTemporaryPath()
{
    const char* acTmp = std::getenv("TMPDIR");
    return acTmp && *acTmp ? acTmp : "/tmp";
}

bool GtxRemoveFileTree(const std::string& strPath)
{
    struct stat info { };
    if (::lstat(strPath.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode)) return ::unlink(strPath.c_str()) == 0; // a symbolic link is removed, not followed
    std::vector<std::string> names;
    const uint32_t nSavedCode = GtxGetDefaultStringCode();
    GtxSetDefaultStringCode(GTU_STRING_CODE_ACP); // the path and its names stay ANSI text
    try {
        GtxGetFileListInFolder(strPath.c_str(), &names);
    } catch (...) {
        GtxSetDefaultStringCode(nSavedCode);
        throw;
    }
    GtxSetDefaultStringCode(nSavedCode);
    bool bAllRemoved = true;
    for (const std::string& name : names) bAllRemoved = GtxRemoveFileTree(strPath + "/" + name) && bAllRemoved;
    return ::rmdir(strPath.c_str()) == 0 && bAllRemoved;
}

GtuTemporaryDirectory::GtuTemporaryDirectory(const GtuString& strEnvironmentVariable)
    : m_strEnvironmentVariable(strEnvironmentVariable)
{
}

GtuTemporaryDirectory::~GtuTemporaryDirectory()
{
    GTU_NOTHROW_BEGIN("GtuTemporaryDirectory::~GtuTemporaryDirectory")
        Close();
    GTU_NOTHROW_END
}

void GtuTemporaryDirectory::Open()
{
    GTU_TRY_BEGIN("GtuTemporaryDirectory::Open")
        if (!m_strPath.empty()) return;
        const std::string strProcess = std::to_string(::getpid());
        const std::string strVariable = m_strEnvironmentVariable.GetAcpString();
        const char* acRoot = strVariable.empty() ? nullptr : std::getenv(strVariable.c_str());
        GtuFilePath base;
        if (acRoot && st_IsWritableDirectory(acRoot)) {
            base = GtuString(acRoot, GTU_STRING_CODE_ACP);
            base.AppendName(GtuString(std::string(st_FolderName) + "_" + strProcess, GTU_STRING_CODE_ACP).GetString());
        } else {
            base = GtuString(GtxGetTemporaryPath(), GTU_STRING_CODE_ACP);
            base.AppendName(GtuString(st_FolderName, GTU_STRING_CODE_ACP).GetString());
            // Shared by every user of the machine, like the temporary path itself.
            if (::mkdir(base.GetPath().c_str(), 01777) == 0) {
                ::chmod(base.GetPath().c_str(), 01777);
            } else {
                GTU_REQUIRE(errno == EEXIST, "failed to prepare parent directory");
                // safety: an existing shared folder must be a real, safe directory
                GTU_REQUIRE(st_IsSafeSharedDirectory(base.GetPath()), "failed to prepare parent directory");
            }
            base.AppendName(GtuString(strProcess, GTU_STRING_CODE_ACP).GetString());
        }
        m_strParentPath = base.GetPath();
        GTU_REQUIRE(MakeSubDirectory(base), "MakeSubDirectory");
    GTU_TRY_END
}

bool GtuTemporaryDirectory::IsOpen() const
{
    return st_IsWritableDirectory(m_strPath);
}

std::string GtuTemporaryDirectory::GetPath() const
{
    GTU_TRY_BEGIN("GtuTemporaryDirectory::GetPath")
        return GtuString(m_strPath, GTU_STRING_CODE_ACP).GetString();
    GTU_TRY_END
}

bool GtuTemporaryDirectory::MakeSubDirectory(GtuFilePath base)
{
    GTU_TRY_BEGIN("GtuTemporaryDirectory::MakeSubDirectory")
        // Whatever is there on the first call was left by an earlier process with the same id.
        if (s_nSubDirectoryCounter == 0 && !m_strParentPath.empty()) GtxRemoveFileTree(m_strParentPath);
        if (!st_MakePrivateDirectory(m_strParentPath)) {
            GtxTraceError("GtuTemporaryDirectory::MakeSubDirectory", 0, "failed to prepare parent directory", __FILE__,
                          __LINE__);
            return false;
        }
        for (int iAttempt = 0; iAttempt < st_MaxAttempts; ++iAttempt) {
            GtuFilePath path = base;
            path.AppendName(GtuString(std::to_string(s_nSubDirectoryCounter++), GTU_STRING_CODE_ACP).GetString());
            if (path.GetPath().size() > st_MaxPathLength) {
                GtxTraceError("GtuTemporaryDirectory::MakeSubDirectory", 0, "Temporary Directory Path Too Long",
                              __FILE__, __LINE__);
                continue;
            }
            if (::mkdir(path.GetPath().c_str(), 0700) == 0) {
                m_strPath = path.GetPath();
                return true;
            }
            GtxTraceError("GtuTemporaryDirectory::MakeSubDirectory", 0, "Failed to Create Temporary Directory",
                          __FILE__, __LINE__);
        }
        return false;
    GTU_TRY_END
}

void GtuTemporaryDirectory::Close()
{
    GTU_TRY_BEGIN("GtuTemporaryDirectory::Close")
        if (m_strPath.empty()) return;
        GtxRemoveFileTree(m_strPath);
        m_strPath.clear();
        ::rmdir(m_strParentPath.c_str()); // stays while another directory of this process is open
        m_strParentPath.clear();
    GTU_TRY_END
}

} // namespace gtl
