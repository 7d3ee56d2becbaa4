// Byte-order mix-in: whether multi-byte values are written, and found in a stream, little-endian.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace gtl {

class GtuEndianControl {
public:
    bool IsWriteLittleEndian() const { return m_bWriteLittleEndian; }
    void SetWriteLittleEndian(bool bLittle) { m_bWriteLittleEndian = bLittle; }
    bool IsReadLittleEndian() const { return m_bReadLittleEndian; }
    void SetReadLittleEndian(bool bLittle) { m_bReadLittleEndian = bLittle; }

    // Copies N bytes, reversing their order when the stream's order differs from this machine's.
    template <size_t N> static void CopyOrdered(void* pTarget, const void* pSource, bool bStreamLittle)
    {
        std::memcpy(pTarget, pSource, N);
        if (bStreamLittle != (std::endian::native == std::endian::little)) {
            auto* p = static_cast<unsigned char*>(pTarget);
            for (size_t i = 0; i < N / 2; ++i) {
                const unsigned char c = p[i];
                p[i] = p[N - 1 - i];
                p[N - 1 - i] = c;
            }
        }
    }

private:
    bool m_bWriteLittleEndian = true;
    bool m_bReadLittleEndian = true;
};

} // namespace gtl
