/*
 * Keeps points as parallel arrays, moves them to and from one counted block, and copies or encodes
 * them for callers. The cloud's node format decides which arrays the block has; from format 3 on
 * the layer numbers stay out of it and live in memory as plain values, as a deflated form, or as
 * both. Editing the layer numbers drops the deflated form, and the next request for it packs them
 * again. Copying takes resident points from memory or reads just the needed ranges of the stored
 * block, while the encoders load the block and unload it again if it was out.
 */
#include "qomall/qom/src/gtl_model/gtmepmosptpointarrays.h"

#include "qomall/qom/src/gtl_model/gtmepcountedblock.h"
#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmepmospt.h"
#include "qomall/qom/src/gtl_model/gtmpointcloud.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>

namespace gtl {

namespace {

// One zlib stream of a thread: set up on the thread's first use, ended when the thread ends.
// Each thread has its own streams and buffers, so clouds used from several threads at once never
// share compression state.
class st_UseStream {
public:
    enum Kind : uint8_t { DEFLATE, INFLATE };
    explicit st_UseStream(Kind kind) : m_kind(kind)
    {
        // Zeroed zalloc, zfree and opaque fields make zlib use its own allocator.
        std::memset(&m_stream, 0, sizeof(m_stream));
        const int r = kind == DEFLATE ? deflateInit(&m_stream, Z_DEFAULT_COMPRESSION) : inflateInit(&m_stream);
        m_bReady = r == Z_OK;
    }
    virtual ~st_UseStream()
    {
        // Only a stream whose init succeeded has zlib state to end.
        if (m_bReady) {
            if (m_kind == DEFLATE)
                deflateEnd(&m_stream);
            else
                inflateEnd(&m_stream);
        }
        m_bReady = false;
        std::memset(&m_stream, 0, sizeof(m_stream));
    }
    // A copy would share zlib's internal state, and both destructors would end it.
    st_UseStream(const st_UseStream&) = delete;
    st_UseStream& operator=(const st_UseStream&) = delete;
    bool IsReady(Kind kind) const { return m_bReady && m_kind == kind; }
    z_stream& Stream() { return m_stream; }

private:
    bool m_bReady = false;
    Kind m_kind;
    z_stream m_stream;
};

st_UseStream& st_DeflateStream()
{
    thread_local st_UseStream stream(st_UseStream::DEFLATE);
    return stream;
}

st_UseStream& st_InflateStream()
{
    thread_local st_UseStream stream(st_UseStream::INFLATE);
    return stream;
}

// The thread's packing, compression-output and expansion buffers; they only grow.
struct st_Buffers {
    std::vector<uint8_t> pack, output, expand;
};

st_Buffers& st_ThreadBuffers()
{
    thread_local st_Buffers buffers;
    return buffers;
}

// The buffer may be longer than asked and still hold bytes of an earlier call, so callers keep
// track of the used length themselves.
void st_Grow(std::vector<uint8_t>& buffer, uint64_t nSize)
{
    if (buffer.size() < nSize) buffer.resize(nSize);
}

// Bits per value that hold every value: 0, 1, 2, 4 or 8.
uint8_t st_LayerBits(const GtmEpPointVector<uint8_t>& values)
{
    uint8_t nBits = 0;
    for (const uint8_t v : values) {
        if (v >= 16) return 8;
        // The widths are divisors of 8, so no value straddles two bytes. The values 0, 1 and 3
        // need 0, 1 and 2 bits, so all are packed at 2; a single 5 would raise that to 4.
        const uint8_t b = v == 0 ? 0 : v == 1 ? 1 : v < 4 ? 2 : 4;
        nBits = std::max(nBits, b);
    }
    return nBits;
}

// Shift of value i inside its byte: the first value of a byte takes the highest bits.
unsigned st_Shift(uint64_t i, unsigned nBits)
{
    // nBits must not be 0 here. With 2 bits a byte holds 4 values, so i = 5 is slot 1 of its byte
    // and the shift is 8 - 2 * 2 = 4.
    const unsigned nPerByte = 8 / nBits;
    return 8 - nBits * (static_cast<unsigned>(i % nPerByte) + 1);
}

// Packs the layer numbers at the fewest bits per value (MSB first) and deflates them with the
// zlib header and trailer. bits 0 (all values 0) gives no bytes.
bool st_PackAndDeflate(const GtmEpPointVector<uint8_t>& values, uint32_t& nCount, uint8_t& nBits,
                       std::vector<uint8_t>& out)
{
    nBits = 0;
    nCount = 0;
    if (values.size() > std::numeric_limits<uint32_t>::max()) return GtxEpFail();
    nCount = static_cast<uint32_t>(values.size());
    out.clear();
    if (values.empty()) return true;
    nBits = st_LayerBits(values);
    // The count alone describes this case: the unpacker turns an empty stream into nCount zeros.
    if (nBits == 0) return true;

    st_Buffers& buffers = st_ThreadBuffers();
    // Rounded up to whole bytes: 5 values of 2 bits are 10 bits, and (10 + 7) / 8 gives 2 bytes.
    const uint64_t nPacked = nBits == 8 ? values.size() : (values.size() * nBits + 7) / 8;
    st_Grow(buffers.pack, nPacked);
    uint8_t* pPack = buffers.pack.data();
    if (nBits == 8) {
        std::memcpy(pPack, values.data(), values.size());
    } else {
        // The buffer is reused between calls and the loop only ORs bits in, so old contents must
        // be cleared first.
        std::memset(pPack, 0, nPacked); // the last byte is filled with zero bits
        const unsigned nPerByte = 8u / nBits;
        for (uint64_t i = 0; i < values.size(); ++i)
            pPack[i / nPerByte] |= static_cast<uint8_t>(values[i] << st_Shift(i, nBits));
    }

    // compressBound covers the worst case, so a single deflate call with Z_FINISH can end the
    // stream. The limit below is there because zlib counts the available output in a 32-bit uInt.
    const uint64_t nOutput = static_cast<uint64_t>(compressBound(static_cast<uLong>(nPacked))) + 4096;
    if (nOutput > UINT_MAX) return GtxEpFail();
    st_Grow(buffers.output, nOutput);

    st_UseStream& use = st_DeflateStream();
    if (!use.IsReady(st_UseStream::DEFLATE)) return GtxEpFail();
    z_stream& zs = use.Stream();
    // The reset keeps the memory that deflateInit allocated and zeroes the totals, so total_out
    // below counts this stream only.
    if (deflateReset(&zs) != Z_OK) return GtxEpFail();
    zs.next_in = pPack;
    zs.avail_in = static_cast<uInt>(nPacked);
    zs.next_out = buffers.output.data();
    zs.avail_out = static_cast<uInt>(std::min<uint64_t>(buffers.output.size(), UINT_MAX));
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END) return GtxEpFail();
    out.assign(buffers.output.data(), buffers.output.data() + zs.total_out);
    return true;
}

// Inflates and unpacks nCount layer numbers of nBits each; out always ends with nCount entries
// (zeros where nothing could be unpacked).
bool st_InflateAndUnpack(const std::vector<uint8_t>& packed, uint32_t nCount, uint8_t nBits,
                         GtmEpPointVector<uint8_t>& out)
{
    // Without bytes the values are all zero, whatever width was recorded.
    if (packed.empty()) nBits = 0;
    uint64_t nDecompressed = 0;
    st_Buffers& buffers = st_ThreadBuffers();
    if (!packed.empty()) {
        // Room for one byte per value, the widest case, plus slack: 1000 values in 50 packed bytes
        // ask for 1000 + 100 + 100 = 1200. A stream that unpacks to more than the buffer holds
        // never reaches Z_STREAM_END and counts as failed.
        const uint64_t nExpand = static_cast<uint64_t>(nCount) + 100 + 2 * static_cast<uint64_t>(packed.size());
        bool bInflated = false;
        st_UseStream& use = st_InflateStream();
        if (nExpand <= UINT_MAX && packed.size() <= UINT_MAX && use.IsReady(st_UseStream::INFLATE)) {
            st_Grow(buffers.expand, nExpand);
            z_stream& zs = use.Stream();
            if (inflateReset(&zs) == Z_OK) {
                // zlib declares next_in without const, but inflate does not write through it.
                zs.next_in = const_cast<Bytef*>(packed.data());
                zs.avail_in = static_cast<uInt>(packed.size());
                zs.next_out = buffers.expand.data();
                zs.avail_out = static_cast<uInt>(std::min<uint64_t>(buffers.expand.size(), UINT_MAX));
                bInflated = inflate(&zs, Z_FINISH) == Z_STREAM_END;
                nDecompressed = zs.total_out;
            }
        }
        if (!bInflated) {
            out.assign(nCount, 0);
            return GtxEpFail();
        }
    }
    // With a width of 0 neither branch below runs, and these zeros are the result.
    out.assign(nCount, 0);
    const uint8_t* pIn = buffers.expand.data();
    if (nBits == 8) {
        // Checked: a stream shorter than its values is damaged, as for fewer bits.
        if (nDecompressed < nCount) return GtxEpFail();
        if (nCount != 0) std::memcpy(out.data(), pIn, nCount); // no values: no buffer either
    } else if (nBits == 4 || nBits == 2 || nBits == 1) {
        const unsigned nPerByte = 8u / nBits;
        const unsigned nMask = (1u << nBits) - 1;
        for (uint64_t i = 0; i < nCount; ++i) {
            // CHECKED: never past the bytes that the stream really gave.
            if (i / nPerByte >= nDecompressed) {
                out.assign(nCount, 0);
                return GtxEpFail();
            }
            // With 2 bits and the byte 0x70, i = 1 has shift 4: 0x70 >> 4 is 7, and 7 & 3 gives
            // the value 3.
            out[i] = static_cast<uint8_t>((pIn[i / nPerByte] >> st_Shift(i, nBits)) & nMask);
        }
    }
    return true;
}

template <typename T, typename A> void st_Release(std::vector<T, A>& v)
{
    std::vector<T, A>().swap(v);
}

// Slots of the header words; identifiers come last when present.
enum : size_t { W_COORDS, W_NORMALS, W_COLOURS, W_LAYERS, W_VALUES, W_MAX };

} // namespace

// Tests a record by really unpacking it into a scratch vector, so a damaged one also calls the
// failure hook.
bool GtxIsLayerNumberRecordWhole(const std::vector<uint8_t>& bytes, uint32_t nCount, uint8_t nBits)
{
    GtmEpPointVector<uint8_t> values;
    return st_InflateAndUnpack(bytes, nCount, nBits, values);
}

template <bool bWithIds>
GtmEpMosptPointArrays<bWithIds>::GtmEpMosptPointArrays(GtmPointCloud* pCloud, uint32_t nKey)
    : GtmEpOutOfCoreData(nKey), m_pCloud(pCloud)
{
}

template <bool bWithIds> GtmEpMosptPointArrays<bWithIds>::~GtmEpMosptPointArrays() = default;

// Without a cloud the format is 0, the smallest layout.
template <bool bWithIds> int64_t GtmEpMosptPointArrays<bWithIds>::Format() const
{
    return m_pCloud != nullptr ? m_pCloud->GetNodeFormatNumber() : 0;
}

// Formats up to 0 have coordinates, normals and colours, format 1 adds the layer numbers, and
// later ones add the 16-bit values. Format 3 keeps the layer word although the array is written
// empty, so the values stay in slot 4. The identifiers' word is not included; callers add it.
template <bool bWithIds> size_t GtmEpMosptPointArrays<bWithIds>::HeaderWords() const
{
    const int64_t iFormat = Format();
    return iFormat <= 0 ? 3 : iFormat == 1 ? 4 : 5;
}

// This accessor and the three after it mark the block dirty without calling Load themselves,
// unlike LayerNumbers below format 3.
template <bool bWithIds> GtmEpPointVector<float>& GtmEpMosptPointArrays<bWithIds>::GetCoordinatesForEdit()
{
    SetDirty();
    return m_coordinates;
}

template <bool bWithIds> GtmEpPointVector<float>& GtmEpMosptPointArrays<bWithIds>::GetNormalVectorsForEdit()
{
    SetDirty();
    return m_normals;
}

template <bool bWithIds> GtmEpPointVector<uint8_t>& GtmEpMosptPointArrays<bWithIds>::GetColoursForEdit()
{
    SetDirty();
    return m_colours;
}

template <bool bWithIds> GtmEpPointVector<uint16_t>& GtmEpMosptPointArrays<bWithIds>::GetValues16ForEdit()
{
    SetDirty();
    return m_values16;
}

template <bool bWithIds> bool GtmEpMosptPointArrays<bWithIds>::OnReadFromStorage()
{
    const size_t nWords = HeaderWords();
    const size_t nArrays = nWords + (bWithIds ? 1 : 0);
    uint64_t sizes[W_MAX + 1] = {4, 4, 1, 1, 2, 8};
    // The identifiers follow the format's last header word, so their size replaces the entry
    // there: in format 0 that is slot 3, where the table has 1.
    if (bWithIds) sizes[nWords] = 8;
    uint64_t counts[W_MAX + 1] = {};
    uint64_t offsets[W_MAX + 1] = {};
    std::vector<uint8_t> block;
    // A block whose length differs from what its header says is not loaded; the arrays keep what they held.
    if (!GtxEpReadCountedBlock(*this, nArrays, sizes, block, counts, offsets)) return false;
    if (block.empty()) return true; // never stored
    GtxEpAssignArray(m_coordinates, block, offsets[W_COORDS], counts[W_COORDS]);
    GtxEpAssignArray(m_normals, block, offsets[W_NORMALS], counts[W_NORMALS]);
    GtxEpAssignArray(m_colours, block, offsets[W_COLOURS], counts[W_COLOURS]);
    // From format 3 on the block's layer array is empty, and assigning it would wipe the numbers
    // held in memory.
    if (nWords > W_LAYERS && Format() < 3) GtxEpAssignArray(m_layers, block, offsets[W_LAYERS], counts[W_LAYERS]);
    if (nWords > W_VALUES) GtxEpAssignArray(m_values16, block, offsets[W_VALUES], counts[W_VALUES]);
    if constexpr (bWithIds) GtxEpAssignArray(m_ids, block, offsets[nWords], counts[nWords]);
    return true;
}

template <bool bWithIds> bool GtmEpMosptPointArrays<bWithIds>::OnWriteToStorage()
{
    const int64_t iFormat = Format();
    const size_t nWords = HeaderWords();
    // Layer numbers and values that the format does not store get length 0. Only the first nWords
    // rows are written, plus one for the identifiers, which overwrite the row at nWords.
    GtxEpBlockArray arrays[W_MAX + 1] = {
        {m_coordinates.data(), m_coordinates.size(), 4},
        {m_normals.data(), m_normals.size(), 4},
        {m_colours.data(), m_colours.size(), 1},
        {m_layers.data(), iFormat >= 1 && iFormat < 3 ? m_layers.size() : 0, 1},
        {m_values16.data(), iFormat >= 2 ? m_values16.size() : 0, 2},
        {nullptr, 0, 8},
    };
    if constexpr (bWithIds) arrays[nWords] = {m_ids.data(), m_ids.size(), 8};
    if (!GtxEpWriteCountedBlock(*this, arrays, nWords + (bWithIds ? 1 : 0))) return false;
    // Updated only after a successful write, because CopyPoints computes its offsets into the
    // stored block from this count. Three floats make a point, so 3000 floats give 1000.
    m_nStoredPointCount = static_cast<uint32_t>(std::min<uint64_t>(m_coordinates.size() / 3, UINT32_MAX));
    return true;
}

template <bool bWithIds> bool GtmEpMosptPointArrays<bWithIds>::OnFreeContents()
{
    st_Release(m_coordinates);
    st_Release(m_normals);
    st_Release(m_colours);
    st_Release(m_values16);
    // From format 3 on the block has no copy of the layer numbers, so releasing them here could
    // lose changes for good.
    if (Format() < 3) st_Release(m_layers);
    if constexpr (bWithIds) st_Release(m_ids);
    return true;
}

// m_nLayerCount and m_nLayerBits must describe m_compressed. Without compressed bytes the result
// is m_nLayerCount zeros.
template <bool bWithIds> bool GtmEpMosptPointArrays<bWithIds>::ExpandLayerNumbers()
{
    if (!st_InflateAndUnpack(m_compressed, m_nLayerCount, m_nLayerBits, m_layers)) return false; // the hook was called
    return true;
}

// The numbers must have been expanded before this, because afterwards m_layers is their only copy.
// The count and width keep their old values until GetCompressedLayerNumbers packs again.
template <bool bWithIds> void GtmEpMosptPointArrays<bWithIds>::DropCompressed()
{
    st_Release(m_compressed);
    m_bCompressedValid = false;
}

template <bool bWithIds> void GtmEpMosptPointArrays<bWithIds>::ExtendLayerNumbersToStoredCount()
{
    // Points beyond the held numbers get layer 0: with 10 numbers and 12 stored points two zeros
    // are added, and the compressed form of 10 no longer fits and is dropped. 0xFFFFFFFF is not
    // used as a count, since OnWriteToStorage also clamps larger counts to it.
    if (m_nStoredPointCount < 0xFFFFFFFFu && m_layers.size() < m_nStoredPointCount) {
        m_layers.resize(m_nStoredPointCount, 0);
        m_nLayerCount = m_nStoredPointCount;
        DropCompressed();
    }
}

template <bool bWithIds>
GtmEpPointVector<uint8_t>& GtmEpMosptPointArrays<bWithIds>::LayerNumbers(bool bEdit, bool bLeaveUnextended)
{
    if (Format() < 3) {
        Load(); // a failed load has called the hook; the vector is handed out as it is
        if (bEdit) SetDirty();
        return m_layers;
    }
    // Numbers already in memory take precedence; the compressed form is used only when there are
    // none.
    if (m_layers.empty()) ExpandLayerNumbers();
    if (!bLeaveUnextended) ExtendLayerNumbersToStoredCount();
    // This has to follow the expansion, which reads the compressed bytes.
    if (bEdit) DropCompressed(); // the caller is about to change the numbers
    return m_layers;
}

template <bool bWithIds>
const std::vector<uint8_t>& GtmEpMosptPointArrays<bWithIds>::GetCompressedLayerNumbers(uint32_t& nCount, uint8_t& nBits)
{
    // Below format 3 the hook is called, but the call still goes on and answers.
    if (Format() < 3) GtxCallEpFailureHook();
    if (!m_bCompressedValid) {
        // Packing into locals first means that a failure leaves the held bytes, count and width as
        // they were, and the caller receives those.
        std::vector<uint8_t> packed;
        uint32_t nNewCount = 0;
        uint8_t nNewBits = 0;
        if (st_PackAndDeflate(m_layers, nNewCount, nNewBits, packed)) {
            m_compressed.swap(packed);
            m_nLayerCount = nNewCount;
            m_nLayerBits = nNewBits;
            m_bCompressedValid = true;
        }
    }
    nCount = m_nLayerCount;
    nBits = m_nLayerBits;
    return m_compressed;
}

// The record is taken over without unpacking it, so a damaged one is noticed only when it is first
// expanded.
template <bool bWithIds>
void GtmEpMosptPointArrays<bWithIds>::SetCompressedLayerNumbers(const std::vector<uint8_t>& bytes, uint32_t nCount,
                                                                uint8_t nBits)
{
    if (Format() < 3) GtxCallEpFailureHook();
    m_compressed = bytes;
    m_bCompressedValid = true;
    // LayerNumbers and CopyPoints expand only when this vector is empty; old numbers left here
    // would hide the new record.
    st_Release(m_layers);
    m_nLayerCount = nCount;
    m_nLayerBits = nBits;
}

// Copies the first n points into the buffers that are not null. Each must have room for n points:
// 3 floats for coordinates and normals, 4 bytes for colours, one element for layers and values.
template <bool bWithIds>
bool GtmEpMosptPointArrays<bWithIds>::CopyPoints(uint32_t n, float* pCoordinates, float* pNormals, uint8_t* pColours,
                                                 uint8_t* pLayers, uint16_t* pValues)
{
    const int64_t iFormat = Format();
    // This comes before the test for n == 0, so even a call for no points brings the layer numbers
    // into memory. The result is not needed, as a failed expansion still leaves m_nLayerCount
    // zeros.
    if (iFormat >= 3 && m_layers.empty()) ExpandLayerNumbers();
    if (n == 0) return true;
    if (m_pCloud == nullptr) return GtxEpFail();
    const GtmEpPointAttributes has = m_pCloud->GetAttributesForQomInternalUse();
    // Asking for an attribute that the cloud does not have fails the whole call before any buffer
    // is written.
    if ((pNormals && !has.bNormals) || (pColours && !has.bColours) || (pLayers && !has.bLayers)
        || (pValues && !has.bValues))
        return GtxEpFail();
    const uint64_t nPoints = n;

    // From format 3 on the layer numbers live in memory whether the block is resident or not.
    auto copyHeldLayers = [&]() {
        // Points without a held number get layer 0: with 8 numbers and n = 10, 8 are copied and 2
        // zeros follow.
        const uint64_t nHave = std::min<uint64_t>(nPoints, m_layers.size());
        if (nHave != 0) std::memcpy(pLayers, m_layers.data(), nHave);
        std::fill(pLayers + nHave, pLayers + nPoints, uint8_t{0});
    };

    // Coordinates in memory are taken as the sign that the block is resident.
    if (!m_coordinates.empty()) {
        if (iFormat >= 3 && pLayers) ExtendLayerNumbersToStoredCount();
        // CHECKED: never more points than the arrays in memory hold.
        if ((pCoordinates && m_coordinates.size() < 3 * nPoints) || (pNormals && m_normals.size() < 3 * nPoints)
            || (pColours && m_colours.size() < 4 * nPoints) || (pLayers && iFormat < 3 && m_layers.size() < nPoints)
            || (pValues && m_values16.size() < nPoints))
            return GtxEpFail();
        if (pCoordinates) std::memcpy(pCoordinates, m_coordinates.data(), nPoints * 12);
        if (pNormals) std::memcpy(pNormals, m_normals.data(), nPoints * 12);
        if (pColours) std::memcpy(pColours, m_colours.data(), nPoints * 4);
        if (pLayers) {
            if (iFormat >= 3)
                copyHeldLayers();
            else
                std::memcpy(pLayers, m_layers.data(), nPoints);
        }
        if (pValues) std::memcpy(pValues, m_values16.data(), nPoints * 2);
        return true;
    }

    // Not resident: read only the ranges wanted, at offsets given by the stored point count.
    const uint64_t nStored = m_nStoredPointCount;
    // CHECKED: a range of more points than were stored would run into the next array.
    if (nPoints > nStored) return GtxEpFail();
    if ((pLayers && iFormat < 1) || (pValues && iFormat < 2)) return GtxEpFail(); // not in this format's block
    uint64_t offsets[5], sizes[5];
    void* buffers[5];
    uint64_t nPieces = 0;
    // Queues the first nPoints elements of the array that starts at nOffset. A null buffer queues
    // nothing, but the caller still has to move nOffset past that array.
    auto want = [&](void* pOut, uint64_t nOffset, uint64_t nPerPoint) {
        if (pOut == nullptr) return;
        offsets[nPieces] = nOffset;
        sizes[nPieces] = nPoints * nPerPoint;
        buffers[nPieces] = pOut;
        ++nPieces;
    };
    // The header is one u64 per array, 40 bytes in format 3 without identifiers. With 100 stored
    // points and all attributes the normals then start at 1240, the colours at 2440 and the values
    // at 2840.
    uint64_t nOffset = 8 * (HeaderWords() + (bWithIds ? 1 : 0));
    want(pCoordinates, nOffset, 12);
    nOffset += nStored * 12;
    want(pNormals, nOffset, 12);
    // The step depends on what the cloud stores and not on what the caller wants, since an
    // attribute the cloud lacks takes no bytes in the block.
    if (has.bNormals) nOffset += nStored * 12;
    want(pColours, nOffset, 4);
    if (has.bColours) nOffset += nStored * 4;
    if (iFormat < 3) want(pLayers, nOffset, 1);
    if (has.bLayers && iFormat < 3) nOffset += nStored;
    want(pValues, nOffset, 2);
    // CHECKED: every range lies inside the stored block.
    for (uint64_t i = 0; i < nPieces; ++i)
        if (offsets[i] + sizes[i] > GetStoredSize()) return GtxEpFail();
    // A call that wants only layer numbers in format 3 has no pieces and needs no read.
    if (nPieces != 0 && !ReadFromStoragePartially(nPieces, offsets, sizes, buffers)) return GtxEpFail();
    if (pLayers && iFormat >= 3) copyHeldLayers();
    return true;
}

// Asks the caller to unload only if the coordinates were not in memory, so a block that was
// already resident stays so. bUnload is also true when the load fails or the block has no points.
template <bool bWithIds> bool GtmEpMosptPointArrays<bWithIds>::LoadForCall(bool& bUnload)
{
    bUnload = false;
    if (!m_coordinates.empty()) return true;
    bUnload = true;
    return Load();
}

template <bool bWithIds>
bool GtmEpMosptPointArrays<bWithIds>::EncodeQuantisedPoints(const float box[6], std::vector<uint8_t>& out)
{
    out.clear();
    // The step comes from the x extent alone and serves all three axes, so the box is treated as a
    // cube. An extent of 65536 gives a step of 1.
    const float fStep = (box[3] - box[0]) * (1.0f / 65536.0f);
    // This refusal leaves out empty and does not call the hook.
    if (!(static_cast<double>(fStep) >= 1e-9)) return false; // also refuses a box with NaN
    bool bUnload = false;
    // After a failed load the encoding goes on with what memory holds; with no coordinates that is
    // a header with a count of 0.
    if (!LoadForCall(bUnload)) GtxCallEpFailureHook();
    const uint64_t nPoints = m_coordinates.size() / 3;
    const uint32_t nCount = static_cast<uint32_t>(std::min<uint64_t>(nPoints, UINT32_MAX));
    // Six header fields of 4 bytes and two words per point. The full size is set before p is
    // taken, because a later resize could move the buffer.
    out.resize(24 + 8 * static_cast<uint64_t>(nCount));
    uint8_t* p = out.data();
    // Writes 4 bytes in the machine's byte order and advances p, so the order of the calls is the
    // layout.
    auto put32 = [&p](const void* pValue) {
        std::memcpy(p, pValue, 4);
        p += 4;
    };
    const uint32_t nRecord = 8;
    put32(&box[0]); // min x, y, z: f32
    put32(&box[1]);
    put32(&box[2]);
    put32(&fStep); // step: f32
    put32(&nRecord); // record size: u32
    put32(&nCount); // point count: u32
    const float r = 1.0f / fStep;
    // With fewer than 4 colour bytes per point, colour 0 is written for all points.
    const bool bColours = m_colours.size() >= 4 * nPoints;
    for (uint64_t i = 0; i < nCount; ++i) {
        uint32_t q[3];
        for (int a = 0; a < 3; ++a) {
            // With a minimum of 0 and a step of 1, 300.7 becomes 300, 70000 becomes 65535, and
            // negative or NaN input becomes 0.
            const float t = (m_coordinates[3 * i + a] - box[a]) * r;
            // CHECKED: clamped before the conversion, so no float is out of the int range.
            q[a] = !(t >= 0.0f) ? 0u : t > 65535.0f ? 65535u : static_cast<uint32_t>(static_cast<int>(t));
        }
        const uint32_t c0 = bColours ? m_colours[4 * i] : 0;
        const uint32_t c1 = bColours ? m_colours[4 * i + 1] : 0;
        const uint32_t c2 = bColours ? m_colours[4 * i + 2] : 0;
        // x takes the high half and y the low one; y is at most 65535, so the sum never carries
        // into x. For x = 1 and y = 2 the word is 65538.
        const uint32_t w0 = (q[0] << 16) + q[1];
        // z takes the high half, and the first three colour bytes shrink to 5, 6 and 5 bits; the
        // fourth is left out. The bytes 255, 128 and 8 give 31 << 11 | 32 << 5 | 1 = 64513.
        const uint32_t w1 = (q[2] << 16) | (c0 >> 3) << 11 | (c1 >> 2) << 5 | (c2 >> 3);
        put32(&w0);
        put32(&w1);
    }
    if (bUnload) Unload();
    return true;
}

template <bool bWithIds> bool GtmEpMosptPointArrays<bWithIds>::EncodeValue16(std::vector<uint8_t>& out)
{
    // These four zero bytes, a count of 0, remain the whole answer when there are no values or
    // their number differs from the number of points.
    out.assign(4, 0);
    bool bUnload = false;
    if (!LoadForCall(bUnload)) GtxCallEpFailureHook();
    const uint64_t nPoints = m_coordinates.size() / 3;
    if (!m_values16.empty() && m_values16.size() == nPoints && nPoints <= UINT32_MAX) {
        const uint32_t nCount = static_cast<uint32_t>(nPoints);
        std::memcpy(out.data(), &nCount, 4); // point count: u32
        // The resize keeps the count written just before; 3 points give 4 + 6 = 10 bytes.
        out.resize(4 + 2 * nPoints);
        std::memcpy(out.data() + 4, m_values16.data(), 2 * nPoints); // u16 each
    }
    if (bUnload) Unload();
    return true;
}

// The member definitions are visible only in this source file, so both variants must be
// instantiated here for other units to link against them.
template class GtmEpMosptPointArrays<false>;
template class GtmEpMosptPointArrays<true>;

} // namespace gtl
