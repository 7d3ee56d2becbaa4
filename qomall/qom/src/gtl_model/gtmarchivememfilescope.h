// Puts a memory file in place of the archive's file so that a count can be written in front of
// data produced later: RestoreFile gives the archive its file back, Close then appends the
// collected bytes (no length in front). Bytes not copied by Close are dropped.
#pragma once

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_utility/gtumemfile.h"

#include <memory>

namespace gtl {

class GtmArchiveMemFileScope {
public:
    explicit GtmArchiveMemFileScope(GtmArchive& ar);
    ~GtmArchiveMemFileScope();
    GtmArchiveMemFileScope(const GtmArchiveMemFileScope&) = delete;
    GtmArchiveMemFileScope& operator=(const GtmArchiveMemFileScope&) = delete;

    void RestoreFile();
    void Close();

private:
    GtmArchive& m_ar;
    GtuFile* m_pSavedFile;
    std::unique_ptr<GtuMemFile> m_pMemFile;
};

} // namespace gtl
