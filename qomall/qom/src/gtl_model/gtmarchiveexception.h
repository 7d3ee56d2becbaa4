// The archive's exception: a GtuException with a cause, the file path and an extra text.
#pragma once

#include "qomall/qom/src/gtl_utility/gtuexception.h"

#include <string>

namespace gtl {

enum GtmArchiveCause : int32_t {
    GTM_ARCHIVE_NONE = 0,
    GTM_ARCHIVE_GENERIC,
    GTM_ARCHIVE_READ_ONLY,
    GTM_ARCHIVE_END_OF_FILE,
    GTM_ARCHIVE_WRITE_ONLY,
    GTM_ARCHIVE_BAD_INDEX,
    GTM_ARCHIVE_BAD_CLASS,
    GTM_ARCHIVE_BAD_SCHEMA
};

class GtmArchiveException : public GtuException {
public:
    GtmArchiveException(int32_t iCause, const std::string& strPath, const std::string& strExtra)
        : m_iCause(iCause), m_strPath(strPath), m_strExtra(strExtra)
    {
    }
    int32_t GetCause() const { return m_iCause; }
    const std::string& GetPath() const { return m_strPath; }
    const std::string& GetExtra() const { return m_strExtra; }

private:
    int32_t m_iCause;
    std::string m_strPath;
    std::string m_strExtra;
};

// Name of a cause ("endOfFile"); "unknown" outside 0..7.
const char* GtxGetArchiveCauseName(int32_t iCause);
// Traces the cause (and the path and the extra text when not empty) and throws
// GtmArchiveException(cause, path, extra).
[[noreturn]] void GtxThrowArchiveException(int32_t iCause, const std::string& strPath,
                                           const std::string& strExtra = std::string());

// The extra text of the refusal to write a pointer that a raw archive does not know (a colour:
// only model contents register colours, and raw archives have none).
inline constexpr const char* GtmArchiveRawUnknownPointer
    = "raw archive: pointer not registered (colours need model contents)";

} // namespace gtl
