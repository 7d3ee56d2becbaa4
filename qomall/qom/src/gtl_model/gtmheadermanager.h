// The process-wide manager that frees object headers, and the memory-consume test mode that
// attaches random ballast blocks to headers.
//
// CVN_MEMORY_CONSUME_MODE set to an integer of 1 or more (read once, on first use) turns the mode
// on: every new header then holds a malloc block of (sum of four 15-bit random values) x 32767
// bytes while the running total, with its low 16 bits cleared, is below 0x17ffe0001, and a
// 15-bit random number of bytes beyond. The blocks are never touched; they are freed with the
// header. The ballast map and total are not locked (one thread per model).
#pragma once

#include <cstdint>

namespace gtl {

class GtmObjectHeader;

class GtmHeaderManager {
public:
    static GtmHeaderManager& GetInstance();
    // Releases the header's ballast and frees the header.
    void ReleaseHeader(GtmObjectHeader* pHeader);

private:
    GtmHeaderManager() = default;
};

// Whether memory-consume mode is on; the first call seeds rand() with the time and reads
// CVN_MEMORY_CONSUME_MODE, later calls give the same answer.
bool GtxIsMemoryConsumeMode();
// Allocates and records the header's ballast block (a failed allocation is recorded with size 0).
void GtxAllocateHeaderBallast(GtmObjectHeader* pHeader);
// In memory-consume mode: frees the header's block, if any, and forgets it.
void GtxReleaseHeaderBallast(GtmObjectHeader* pHeader);
// Bytes of ballast held now (over all headers), and whether pHeader has a recorded block.
uint64_t GtxGetHeaderBallastTotal();
bool GtxHasHeaderBallast(const GtmObjectHeader* pHeader);

} // namespace gtl
