// Where an attached-file map keeps the bytes of its files outside the archive: files named by
// their id (the narrow text of the id's GtuString, in the process-wide string code). Shared by
// counted pointers (GtuRefCountPtr); the map holds one.
//
// A GtuFile returned by the three open operations belongs to the caller, who deletes it (which
// closes it).
#pragma once

#include "qomall/qom/src/gtl_model/gtmabstractstoredfile.h"
#include "qomall/qom/src/gtl_utility/gturefcountpointeebase.h"
#include "qomall/qom/src/gtl_utility/gturefcountptr.h"

#include <string>

namespace gtl {

class GtuFile;

class GtmFileStorage : public GtuRefCountPointeeBase {
public:
    GtmFileStorage() = default;
    ~GtmFileStorage() override = default;

    // Whether the storage holds a file of the id.
    virtual bool OnIsFileExist(const std::string& strFileId) = 0;
    // Copies the stored file into a new file of the id (created or emptied), then releases the
    // reference it was given. GtuRuntimeError "pzFile != NULL" when no file could be opened.
    virtual void OnAddAbstractStoredFile(const std::string& strFileId,
                                         GtuRefCountPtr<GtmAbstractStoredFile> pzStoredFile);
    // Copies the open source from its position to its end into a new file of the id (created or
    // emptied). GtuRuntimeError "pzFile != NULL" when no file could be opened.
    virtual void OnAddFile(const std::string& strFileId, GtuFile* pzSourceFile);
    // A stored file for the id.
    virtual GtuRefCountPtr<GtmAbstractStoredFile> OnGetAbstractStoredFile(const std::string& strFileId) = 0;
    // A new file of the id open for reading.
    virtual GtuFile* OnOpenFileToRead(const std::string& strFileId) = 0;
    // A new file of the id open for writing (created or emptied).
    virtual GtuFile* OnOpenFileToWrite(const std::string& strFileId) = 0;
    // A new file of the id open for reading and writing.
    virtual GtuFile* OnOpenFileToReadWrite(const std::string& strFileId) = 0;
    // Removes the file of the id; reports nothing, also when there is none.
    virtual void OnRemoveFile(const std::string& strFileId) = 0;
};

} // namespace gtl
