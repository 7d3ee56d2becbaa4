// A path in the "ANSI" code page that grows by names joined with "/".
#pragma once

#include "qomall/qom/src/gtl_utility/gtustring.h"

#include <string>

namespace gtl {

class GtuFilePath {
public:
    GtuFilePath() = default;
    explicit GtuFilePath(const std::string& strPath); // taken in the process-wide string code
    virtual ~GtuFilePath() = default;
    GtuFilePath(const GtuFilePath&) = default;
    GtuFilePath& operator=(const GtuFilePath&) = default;
    GtuFilePath& operator=(const GtuString& strPath);

    // Appends "/" (unless the path is empty or already ends with "/" or "\") and the name.
    GtuFilePath& AppendName(const std::string& strName);
    const std::string& GetPath() const { return m_strPath; }

private:
    std::string m_strPath;
};

// Offset of the last "/" or "\" in the "ANSI" text, or -1.
int32_t GtxFindLastSeparator(const char* acPath);

// The longest name of one directory entry, in bytes of "ANSI" text.
constexpr size_t GTU_MAX_FILE_NAME_LENGTH = 255;
// Whether strName (in the process-wide string code) names one entry inside a directory when
// appended to its path: not empty, not "." or "..", no "/", "\" or NUL, at most
// GTU_MAX_FILE_NAME_LENGTH bytes in the "ANSI" code page. False also when it cannot be converted.
bool GtxIsPlainFileName(const std::string& strName);

} // namespace gtl
