// A stored file named by its full path. It refers to the file by path only: it does not keep
// the storage that made it alive, so once that storage is gone it names a file that no longer
// exists (copies then fail with the file exception of GtuStdioFile).
#pragma once

#include "qomall/qom/src/gtl_model/gtmabstractstoredfile.h"
#include "qomall/qom/src/gtl_utility/gtustring.h"

namespace gtl {

class GtmFullPathStoredFile : public GtmAbstractStoredFile {
public:
    explicit GtmFullPathStoredFile(const GtuString& strFullPath);
    ~GtmFullPathStoredFile() override = default;

    const GtuString& GetFullPath() const { return m_strFullPath; }

    // True when the path is not empty.
    bool IsAvailable() override;
    // GtuRuntimeError "IsAvailable()", "pzDestinationFile != NULL"; GtuFileException when the
    // file cannot be opened; failures of the copy come from the destination.
    void CopyTo(GtuFile* pzDestinationFile) override;
    // GtuRuntimeError "IsAvailable()", "!strDestinationPath.empty()". A destination that is the
    // stored file itself (the same text, or another path of the same file) is left as it is.
    void CopyTo(const std::string& strDestinationPath) override;

private:
    GtuString m_strFullPath;
};

} // namespace gtl
