/*
 * Supplies the fallbacks inherited by files that have no path or direct buffer, and measures
 * length through the derived file's own OnSeek.
 */
#include "qomall/qom/src/gtl_utility/gtufile.h"

#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

std::string GtuFile::OnGetFilePath()
{
    return {};
}

void* GtuFile::OnGetDirectBuffer(bool, uint64_t, uint64_t)
{
    return nullptr;
}

void GtuFile::OnReleaseDirectBuffer() { }

uint64_t GtuFile::GetLengthBySeek()
{
    GTU_TRY_BEGIN("GtuFile::GetLengthBySeek")
        const uint64_t iCur = OnSeek(0, GTU_SEEK_CURRENT);
        // The position must be saved before this, because seeking to the end moves it.
        const uint64_t nLength = OnSeek(0, GTU_SEEK_END);
        const uint64_t iNewPos = OnSeek(static_cast<int64_t>(iCur), GTU_SEEK_BEGIN);
        GTU_REQUIRE(iCur == iNewPos, "iCur == iNewPos");
        return nLength;
    GTU_TRY_END
}

} // namespace gtl
