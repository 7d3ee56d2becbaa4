// A private, uniquely numbered directory below the kernel's temporary folder, removed with
// everything in it when closed:
//   ${TMPDIR:-/tmp}/Cvn_GTL/<process id>/<n>
// or, when the named environment variable holds a writable directory,
//   <that directory>/Cvn_GTL_<process id>/<n>.
// The per-process folder and the numbered directories are created with mode 0700; removal
// never follows symbolic links.
#pragma once

#include "qomall/qom/src/gtl_utility/gtufilepath.h"
#include "qomall/qom/src/gtl_utility/gtustring.h"

#include <string>

namespace gtl {

class GtuTemporaryDirectory {
public:
    explicit GtuTemporaryDirectory(const GtuString& strEnvironmentVariable);
    virtual ~GtuTemporaryDirectory(); // closes; errors are traced as ignored
    GtuTemporaryDirectory(const GtuTemporaryDirectory&) = delete;
    GtuTemporaryDirectory& operator=(const GtuTemporaryDirectory&) = delete;

    // Creates the directory (nothing when open). Throws GtuRuntimeError when the kernel folder
    // cannot be prepared or no numbered directory could be made in 10 attempts.
    void Open();
    // The path names an existing directory that may be written.
    bool IsOpen() const;
    // The directory in the process-wide string code; empty when not open.
    std::string GetPath() const;
    // Creates the next numbered directory below base; false after 10 failed attempts.
    bool MakeSubDirectory(GtuFilePath base);
    // Removes the directory with its contents, then the per-process folder when it is empty.
    void Close();

private:
    GtuString m_strEnvironmentVariable;
    std::string m_strParentPath;
    std::string m_strPath;
};

// The system's temporary folder: $TMPDIR when set and not empty, else /tmp.
std::string GtxGetTemporaryPath();

// Removes a file, or a directory with everything in it, without following symbolic links.
// False when the path does not exist or something could not be removed.
bool GtxRemoveFileTree(const std::string& strPath);

} // namespace gtl
