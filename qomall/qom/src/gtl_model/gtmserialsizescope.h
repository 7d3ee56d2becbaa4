// A size chunk of an archive: a length followed by that many bytes, so a reader can skip what
// it does not understand. GtmSerialSizeScope writes a u32 length, GtmSerialSizeScope64 an i64.
//
// Storing: the archive's output goes to a buffer until the scope ends, then the length and the
// bytes go to the archive's own file. The buffer keeps up to GTM_SIZE_CHUNK_MEMORY_LIMIT bytes in
// memory and the rest in an unlinked temporary file (GtuSpillFile), so a chunk around files of
// any size (attached files of a representation scope) is never held in memory as a whole. Loading: the length is read
// (and checked against what remains of the stream); at the end, more consumed than the length (0 included) is a
// GtuRuntimeError
// ("nCurrentPos - m_nHeadPos <= m_nSerialSize"), the unread rest is skipped. Raw archives: nothing.
// End() finishes the chunk; the destructor ends it when End() was not called (and only gives the
// archive its file back when an exception is already on its way).
#pragma once

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_utility/gtuspillfile.h"

#include <memory>

namespace gtl {

// The most bytes of one size chunk kept in memory while it is stored.
constexpr uint64_t GTM_SIZE_CHUNK_MEMORY_LIMIT = uint64_t{16} << 20;

template <class TLength> class GtmSerialSizeScopeT {
public:
    explicit GtmSerialSizeScopeT(GtmArchive& ar);
    // Loading form for a length the caller already read; 0 means no check and no skip.
    GtmSerialSizeScopeT(GtmArchive& ar, TLength nSerialSize);
    ~GtmSerialSizeScopeT() noexcept(false);
    GtmSerialSizeScopeT(const GtmSerialSizeScopeT&) = delete;
    GtmSerialSizeScopeT& operator=(const GtmSerialSizeScopeT&) = delete;

    void End();
    TLength GetSerialSize() const { return m_nSerialSize; }

private:
    // bKnownLength: the length was read here, so even 0 ends the chunk.
    void BeginLoading(bool bKnownLength);
    void RestoreChunkEnd();
    void RestoreFile();

    GtmArchive& m_ar;
    bool m_bActive;
    int m_nUncaughtAtStart;
    GtuFile* m_pSavedFile = nullptr;
    std::unique_ptr<GtuSpillFile> m_pBuffer;
    TLength m_nSerialSize = 0;
    uint64_t m_nHeadPos = 0;
    uint64_t m_nOuterChunkEnd = GTM_ARCHIVE_NO_CHUNK_END; // loading: the end of the chunk around this one
    bool m_bChunkEndSet = false;
};

using GtmSerialSizeScope = GtmSerialSizeScopeT<uint32_t>;
using GtmSerialSizeScope64 = GtmSerialSizeScopeT<int64_t>;

extern template class GtmSerialSizeScopeT<uint32_t>;
extern template class GtmSerialSizeScopeT<int64_t>;

} // namespace gtl
