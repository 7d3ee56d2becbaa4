// The file storage of attached files: one private temporary directory per controller, below the
// kernel's temporary folder (GtuTemporaryDirectory without an environment variable). The file of
// an id is the directory's path with the id appended as a file name.
//
// The directory is made by the first open, stored-file request or added file, never by the
// constructor, and removed with everything in it when the controller is destroyed (when the
// last counted pointer to it goes). Ids that are not plain file names (GtxIsPlainFileName: empty,
// ".", "..", a "/" or "\", longer than 255 bytes) name no file of the storage: they are never
// opened, exist nowhere and are never removed. Before the directory exists no id names a file.
#pragma once

#include "qomall/qom/src/gtl_model/gtmfilestorage.h"
#include "qomall/qom/src/gtl_utility/gtutemporarydirectory.h"

#include <memory>
#include <string>

namespace gtl {

class GtmTempFileController : public GtmFileStorage {
public:
    GtmTempFileController();
    // Removes the directory with its files; errors are traced as ignored.
    ~GtmTempFileController() override;

    // The directory's path without preparing it (empty before the first open).
    std::string GetDirectoryPath() const;
    // Prepares the directory on the first call, then gives its path. GtuRuntimeError when it cannot be made.
    std::string OpenDirectory();

    // False before the directory exists and for an id that is no plain file name.
    bool OnIsFileExist(const std::string& strFileId) override;
    // Copies onto the file of the id; a stored file that already is that file is left as it is.
    void OnAddAbstractStoredFile(const std::string& strFileId,
                                 GtuRefCountPtr<GtmAbstractStoredFile> pzStoredFile) override;
    // A GtmFullPathStoredFile on the file of the id; GtuRuntimeError "IsFileExist(strFileId)"
    // when the storage holds no such file.
    GtuRefCountPtr<GtmAbstractStoredFile> OnGetAbstractStoredFile(const std::string& strFileId) override;
    // A GtuStdioFile on the file of the id with the mode "rb", "wb" or "rb+". GtuRuntimeError
    // "IsPlainFileName(strFileId)" for an id that is no plain file name; GtuFileException when
    // the file cannot be opened.
    GtuFile* OnOpenFileToRead(const std::string& strFileId) override;
    GtuFile* OnOpenFileToWrite(const std::string& strFileId) override;
    GtuFile* OnOpenFileToReadWrite(const std::string& strFileId) override;
    // Removes the file of the id; nothing before the directory exists or for an unsafe id.
    void OnRemoveFile(const std::string& strFileId) override;

private:
    // The path of the id's file inside the directory (process-wide string code), or empty when
    // the directory is not there or the id is no plain file name.
    std::string FilePathIn(const std::string& strDirectory, const std::string& strFileId) const;
    // The path of the id's file in the prepared directory; GtuRuntimeError for an unsafe id.
    std::string PrepareFilePath(const std::string& strFileId);
    GtuFile* OpenFile(const std::string& strFileId, const char* acMode);

    std::unique_ptr<GtuTemporaryDirectory> m_pzTemporaryDirectory;
};

} // namespace gtl
