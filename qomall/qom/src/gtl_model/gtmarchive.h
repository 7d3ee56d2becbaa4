// The kernel's binary archive: a stream of values over a GtuFile.
//
// Without a mapper (how the programs use it) there is no header: the stream starts with the
// caller's first value, integers have their full width and multi-byte values are little-endian.
// With compact coding (named in a header), u16/u32/i64 values 0..254 take one byte, others the
// byte 255 and the full value; strings start with a one-byte well-known prefix. Lengths and
// counts read from a stream are checked against what remains of it before anything is allocated
// (GtmArchiveException endOfFile). The object graph of model archives is not supported yet.
#pragma once

#include "qomall/qom/src/gtl_model/gtmarchivebase.h"
#include "qomall/qom/src/gtl_model/gtmarchivemapper.h"
#include "qomall/qom/src/gtl_model/gtmlibinfotable.h"
#include "qomall/qom/src/gtl_utility/gtuendiancontrol.h"
#include "qomall/qom/src/gtl_utility/gtustring.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace gtl {

class GtmObjectFamily;

// The ten well-known string prefixes that compact coding writes as one byte (their index).
extern const std::array<std::string, 10> GtmArchiveStringPrefixTable;
constexpr uint8_t GTM_ARCHIVE_NO_PREFIX = 255;
constexpr uint32_t GTM_ARCHIVE_VERSION_1000 = 1000;
constexpr uint32_t GTM_ARCHIVE_VERSION_1200 = 1200;

class GtmArchive : public GtmArchiveBase, public GtuEndianControl {
public:
    GtmArchive(GtuFile* pFile, uint32_t nMode, GtmArchiveMapper* pMapper, GtmObjectFamily* pFamily, uint32_t nExtendedPhases,
               const GtmLibInfoTable& targetLibTable, uint32_t nBufferSize, bool bCompactRequest);
    ~GtmArchive() override;

    bool IsRaw() const { return m_bRaw; }
    bool IsCompact() const { return m_bCompact; }
    uint32_t GetStreamVersion() const { return m_nStreamVersion; }
    uint32_t GetLibVersion() const { return m_nLibVersion; }
    const GtuString& GetWriterSystem() const { return m_strWriterSystem; }
    uint32_t GetWriterMajorVersion() const { return m_nWriterMajor; }
    uint32_t GetWriterMinorVersion() const { return m_nWriterMinor; }
    uint32_t GetWriterBuildNumber() const { return m_nWriterBuild; }

    // Writes or reads the byte-order flag and chunk H (version, system information, compact
    // flag), then turns compact coding on as requested. The class and library tables that follow
    // in a model archive belong to the object graph.
    void SerializeHeadChunk();
    void SerializeSystemInfo();
    // The object graph: not supported yet (GtuNotSupportedException).
    void PrepareAllClassInfo();
    void SerializeLibInfoTable();

    // Copies n bytes between two files at their positions, 1024 at a time (the archive flushed first).
    static void CopyFileBytes(GtuFile* pDestination, GtuFile* pSource, uint64_t n);
    // Reads n bytes from the archive into the destination file, 256 at a time; endOfFile when short.
    void LoadBytesToFile(GtuFile* pDestination, uint64_t n);

    GtmArchive& operator<<(uint8_t v) { *ReserveForWrite(1) = v; return *this; }
    GtmArchive& operator>>(uint8_t& v) { v = *TakeForRead(1); return *this; }
    GtmArchive& operator<<(uint16_t v) { PutCompact(v, v < 255); return *this; }
    GtmArchive& operator>>(uint16_t& v) { GetCompact(v); return *this; }
    GtmArchive& operator<<(uint32_t v) { PutCompact(v, v < 255); return *this; }
    GtmArchive& operator>>(uint32_t& v) { GetCompact(v); return *this; }
    GtmArchive& operator<<(int64_t v) { PutCompact(v, v >= 0 && v < 255); return *this; }
    GtmArchive& operator>>(int64_t& v) { GetCompact(v); return *this; }
    GtmArchive& operator<<(uint64_t v) { return *this << static_cast<int64_t>(v); }
    GtmArchive& operator>>(uint64_t& v) { int64_t i = 0; *this >> i; v = static_cast<uint64_t>(i); return *this; }
    GtmArchive& operator<<(float v) { PutFixed(v); return *this; }
    GtmArchive& operator>>(float& v) { GetFixed(v); return *this; }

    // Raw values of a fixed width in the archive's byte order (never compact).
    template <class T> void PutFixed(T v) { CopyOrdered<sizeof(T)>(ReserveForWrite(sizeof(T)), &v, IsWriteLittleEndian()); }
    template <class T> void GetFixed(T& v) { CopyOrdered<sizeof(T)>(&v, TakeForRead(sizeof(T)), IsReadLittleEndian()); }

    // A u32 count or length announced by the stream, checked to fit in what remains when each
    // item takes at least nMinItemBytes.
    uint32_t ReadCheckedCount(uint64_t nMinItemBytes);
    // An i64 count announced by the stream: negative is cause generic; more items of at least
    // nMinItemBytes (>= 1) each than what remains of the stream is endOfFile.
    uint64_t ReadCheckedInt64Count(uint64_t nMinItemBytes);
    // Bytes an integer value of nWidth bytes takes at least: 1 when compact, else nWidth.
    uint64_t MinIntegerBytes(uint64_t nWidth) const { return m_bCompact ? 1 : nWidth; }
    // Writes a u64-vector element (compact: unsigned test) / reads one.
    void PutVectorElement(uint64_t v) { PutCompact(v, v < 255); }
    void GetVectorElement(uint64_t& v) { GetCompact(v); }

private:
    template <class T>
    void PutCompact(T v, bool bShort)
    {
        if (m_bCompact) {
            if (bShort) { *ReserveForWrite(1) = static_cast<uint8_t>(v); return; }
            unsigned char* p = ReserveForWrite(1 + sizeof(T));
            *p = 255;
            CopyOrdered<sizeof(T)>(p + 1, &v, IsWriteLittleEndian());
            return;
        }
        PutFixed(v);
    }
    template <class T>
    void GetCompact(T& v)
    {
        if (m_bCompact) {
            const uint8_t nFirst = *TakeForRead(1);
            if (nFirst < 255) { v = static_cast<T>(nFirst); return; }
        }
        GetFixed(v);
    }

    GtmArchiveMapper* m_pMapper;
    uint32_t m_nDepth = 0;
    bool m_bClassInfoPrepared = false;
    GtmObjectFamily* m_pFamily;
    bool m_bRaw;
    uint32_t m_nStreamVersion = 0;
    bool m_bWriterFlag = true;
    GtmLibInfoTable m_targetLibTable;
    uint32_t m_nLibVersion = 0;
    uint32_t m_nTopLevelCount = 0;
    uint32_t m_nExtendedPhases;
    bool m_bCompactRequest;
    bool m_bCompact = false;
    GtuString m_strWriterSystem;
    uint32_t m_nWriterMajor = 0;
    uint32_t m_nWriterMinor = 0;
    uint32_t m_nWriterBuild = 0;
};

GtmArchive& operator<<(GtmArchive& ar, double v);
GtmArchive& operator>>(GtmArchive& ar, double& v);
GtmArchive& operator<<(GtmArchive& ar, const double (&v)[3]);
GtmArchive& operator>>(GtmArchive& ar, double (&v)[3]);
GtmArchive& operator>>(GtmArchive& ar, std::array<double, 3>& v);
GtmArchive& operator<<(GtmArchive& ar, const std::vector<uint64_t>& v);
GtmArchive& operator>>(GtmArchive& ar, std::vector<uint64_t>& v);
GtmArchive& operator<<(GtmArchive& ar, const std::string& s);
GtmArchive& operator>>(GtmArchive& ar, std::string& s);
GtmArchive& operator<<(GtmArchive& ar, const GtuString& s);
GtmArchive& operator>>(GtmArchive& ar, GtuString& s);

} // namespace gtl
