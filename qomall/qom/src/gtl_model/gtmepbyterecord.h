// The byte records of a point cloud's bookkeeping (its basic information and its primitive
// information): little-endian values appended to a byte vector without padding. u32 (4 bytes),
// u64 (8 bytes), i32 (4 bytes), string = u64 length L, then L bytes (no terminator).
//
// The reader keeps a position in a record it does not own and refuses every value that does not
// fit in what remains (the position stays where it was); it never reads past the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gtl {

class GtmEpByteRecordWriter {
public:
    explicit GtmEpByteRecordWriter(std::vector<uint8_t>& out) : m_out(out) { }
    void U32(uint32_t v) { Raw(v, 4); }
    void I32(int32_t v) { Raw(static_cast<uint32_t>(v), 4); }
    void U64(uint64_t v) { Raw(v, 8); }
    // u64 length, then the bytes.
    void String(const std::string& s)
    {
        U64(s.size());
        m_out.insert(m_out.end(), s.begin(), s.end());
    }

private:
    void Raw(uint64_t v, size_t nBytes)
    {
        for (size_t i = 0; i < nBytes; ++i) m_out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    std::vector<uint8_t>& m_out;
};

class GtmEpByteRecordReader {
public:
    GtmEpByteRecordReader(const uint8_t* pData, size_t nSize) : m_p(pData), m_nSize(nSize) { }
    explicit GtmEpByteRecordReader(const std::vector<uint8_t>& record)
        : GtmEpByteRecordReader(record.data(), record.size())
    {
    }

    // Each answers false (position kept) when the value does not fit in what remains.
    bool U32(uint32_t& v) { return Raw(v); }
    bool I32(int32_t& v)
    {
        uint32_t u = 0;
        if (!Raw(u)) return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool U64(uint64_t& v) { return Raw(v); }
    // The length, then that many bytes; a length beyond what remains is refused before anything
    // is allocated.
    bool String(std::string& s)
    {
        const size_t nStart = m_nPos;
        uint64_t nLength = 0;
        if (!U64(nLength)) return false;
        if (nLength > Remaining()) { // checked: length against the record
            m_nPos = nStart;
            return false;
        }
        s.assign(reinterpret_cast<const char*>(m_p + m_nPos), static_cast<size_t>(nLength));
        m_nPos += static_cast<size_t>(nLength);
        return true;
    }
    // Passes over n bytes; false (position kept) when fewer remain.
    bool Skip(uint64_t n)
    {
        if (n > Remaining()) return false; // checked: length against the record
        m_nPos += static_cast<size_t>(n);
        return true;
    }
    // Whether n items of at least nItemBytes each can still follow (no overflow).
    bool CanHold(uint64_t n, uint64_t nItemBytes) const { return nItemBytes == 0 || n <= Remaining() / nItemBytes; }
    size_t Remaining() const { return m_nSize - m_nPos; }
    size_t Position() const { return m_nPos; }

private:
    template <class T> bool Raw(T& v)
    {
        if (Remaining() < sizeof(T)) return false; // checked: value against the record
        T x = 0;
        for (size_t i = 0; i < sizeof(T); ++i) x |= static_cast<T>(static_cast<T>(m_p[m_nPos + i]) << (8 * i));
        v = x;
        m_nPos += sizeof(T);
        return true;
    }
    const uint8_t* m_p;
    size_t m_nSize;
    size_t m_nPos = 0;
};

} // namespace gtl
