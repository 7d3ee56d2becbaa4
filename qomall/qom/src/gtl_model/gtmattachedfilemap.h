// The attached files of a representation scope: a map from file id to stored file, and the file
// storage that holds their bytes outside the archive. The map has entries only while it has a
// storage (loading fills both); writing a non-empty map needs the storage.
//
// Ids are ordered by GtuString::CompareText (bytes when both ids have the same code, else their
// UTF-8 texts), so two ids of the same text in different codes are one key.
//
// Archive form (inside the scope's contents):
//   count            i64 in the archive's integer form
//   per file, in id order:
//     id             GtuString in the archive's string form
//     length         u64 in the archive's integer form (compact: one byte below 255, else 255
//                    and 8 bytes; otherwise 8 bytes)
//     bytes          exactly length bytes of the file
// Reading the same id twice keeps the first map entry; the storage's file holds the later bytes.
#pragma once

#include "qomall/qom/src/gtl_model/gtmabstractstoredfile.h"
#include "qomall/qom/src/gtl_model/gtmfilestorage.h"
#include "qomall/qom/src/gtl_utility/gturefcountptr.h"
#include "qomall/qom/src/gtl_utility/gtustring.h"

#include <map>

namespace gtl {

class GtmArchive;

// The map's order of file ids.
struct GtmFileIdLess {
    bool operator()(const GtuString& strLeft, const GtuString& strRight) const
    {
        return strLeft.CompareText(strRight) < 0;
    }
};

class GtmAttachedFileMap {
public:
    using FileMap = std::map<GtuString, GtuRefCountPtr<GtmAbstractStoredFile>, GtmFileIdLess>;

    GtmAttachedFileMap() = default;
    // Releases every stored file and the storage.
    virtual ~GtmAttachedFileMap();
    GtmAttachedFileMap(const GtmAttachedFileMap&) = delete;
    GtmAttachedFileMap& operator=(const GtmAttachedFileMap&) = delete;

    // The storage; null when none.
    GtuRefCountPtr<GtmFileStorage> GetFileStorage() const { return m_pzFileStorage; }
    // Takes a reference to the new storage and releases the old one.
    void SetFileStorage(const GtuRefCountPtr<GtmFileStorage>& pzFileStorage) { m_pzFileStorage = pzFileStorage; }
    // The files, in id order.
    const FileMap& GetFileMap() const { return m_zFileMap; }

private:
    friend GtmArchive& operator<<(GtmArchive& ar, const GtmAttachedFileMap& zMap);
    friend GtmArchive& operator>>(GtmArchive& ar, GtmAttachedFileMap& zMap);

    GtuRefCountPtr<GtmFileStorage> m_pzFileStorage;
    FileMap m_zFileMap;
};

// Writes every file of the map. GtuRuntimeError "!pzFileStorage.IsNull()" for a non-empty map
// without storage, "pzFile != NULL" when the storage opens no file; GtmArchiveException
// endOfFile when a file ends before its length.
GtmArchive& operator<<(GtmArchive& ar, const GtmAttachedFileMap& zMap);
// Reads files into the storage and enters them. GtuRuntimeError "!pzFileStorage.IsNull()"
// without storage (before the entry's bytes are consumed; entries read before stay);
// GtmArchiveException generic for an id that is no plain file name, endOfFile for a count or a
// length beyond what remains of the stream, both before any byte of the entry is written.
GtmArchive& operator>>(GtmArchive& ar, GtmAttachedFileMap& zMap);

} // namespace gtl
