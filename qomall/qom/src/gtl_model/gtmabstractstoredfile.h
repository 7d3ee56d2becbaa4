// A file kept by a file storage (GtmFileStorage) on behalf of an attached-file map, shared by
// counted pointers (GtuRefCountPtr). It can copy its bytes into an open file or onto a path.
#pragma once

#include "qomall/qom/src/gtl_utility/gturefcountpointeebase.h"

#include <string>

namespace gtl {

class GtuFile;

class GtmAbstractStoredFile : public GtuRefCountPointeeBase {
public:
    GtmAbstractStoredFile() = default;
    ~GtmAbstractStoredFile() override = default;

    // Whether the stored file names any bytes at all.
    virtual bool IsAvailable() = 0;
    // Appends the whole file at the destination's position; the destination stays open.
    virtual void CopyTo(GtuFile* pzDestinationFile) = 0;
    // Creates or empties the file of the path (process-wide string code) and copies the whole file there.
    virtual void CopyTo(const std::string& strDestinationPath) = 0;
};

} // namespace gtl
