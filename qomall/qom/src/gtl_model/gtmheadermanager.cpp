/*
 * Deletes object headers and, in a mode switched on by an environment variable, ties up extra
 * memory per header. Each such block is recorded under its header's address, and a running total
 * decides how large the next may be.
 */
#include "qomall/qom/src/gtl_model/gtmheadermanager.h"

#include "qomall/qom/src/gtl_model/gtmobjectheader.h"

#include <cstdlib>
#include <ctime>
#include <map>
#include <utility>

namespace gtl {

namespace {

constexpr uint64_t st_BallastTotalLimit = 0x17ffe0001ull;
constexpr uint64_t st_BallastUnit = 32767;

struct Ballast {
    void* pBlock;
    uint64_t nSize;
};

std::map<const GtmObjectHeader*, Ballast>& st_BallastMap()
{
    static std::map<const GtmObjectHeader*, Ballast> s_map;
    return s_map;
}

uint64_t s_nBallastTotal = 0;

// rand() cut to 15 bits: the sizes were laid out for a generator whose RAND_MAX is 32767.
uint64_t st_Rand15()
{
    return static_cast<uint64_t>(std::rand() & 0x7FFF);
}

} // namespace

GtmHeaderManager& GtmHeaderManager::GetInstance()
{
    static GtmHeaderManager s_manager;
    return s_manager;
}

void GtmHeaderManager::ReleaseHeader(GtmObjectHeader* pHeader)
{
    if (!pHeader) return;
    // Done before the delete, since a new header could get the same address and meet the old
    // entry.
    GtxReleaseHeaderBallast(pHeader);
    delete pHeader;
}

bool GtxIsMemoryConsumeMode()
{
    // Evaluated once, on the first call; later changes to the variable have no effect.
    static const bool s_bMode = [] {
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        const char* acValue = std::getenv("CVN_MEMORY_CONSUME_MODE");
        return acValue && std::atoi(acValue) >= 1;
    }();
    return s_bMode;
}

void GtxAllocateHeaderBallast(GtmObjectHeader* pHeader)
{
    uint64_t nSize = 0;
    // Masking rounds the total down to 64 KiB steps, so large blocks, up to 4 * 32767 * 32767
    // bytes, are asked for while it is below 0x17fff0000; from there on at most 32767 bytes.
    if ((s_nBallastTotal & ~0xFFFFull) < st_BallastTotalLimit) {
        nSize = (st_Rand15() + st_Rand15() + st_Rand15() + st_Rand15()) * st_BallastUnit;
    } else {
        nSize = st_Rand15();
    }
    void* pBlock = std::malloc(static_cast<size_t>(nSize));
    // A failed allocation counts as 0 bytes, so release subtracts exactly what was added.
    if (!pBlock) nSize = 0;
    st_BallastMap()[pHeader] = Ballast{pBlock, nSize};
    s_nBallastTotal += nSize;
}

void GtxReleaseHeaderBallast(GtmObjectHeader* pHeader)
{
    if (!GtxIsMemoryConsumeMode()) return;
    auto& zMap = st_BallastMap();
    const auto it = zMap.find(pHeader);
    if (it == zMap.end()) return;
    std::free(it->second.pBlock);
    s_nBallastTotal -= it->second.nSize;
    zMap.erase(it);
}

uint64_t GtxGetHeaderBallastTotal()
{
    return s_nBallastTotal;
}

bool GtxHasHeaderBallast(const GtmObjectHeader* pHeader)
{
    return st_BallastMap().count(pHeader) != 0;
}

} // namespace gtl
