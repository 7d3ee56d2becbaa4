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

} // namespace gtl
