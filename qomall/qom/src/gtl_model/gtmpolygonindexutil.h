// Small shared procedures of the polygon sets: the plain list query over a run of consecutive
// indexes, the two-pass collection of a listing operation, and the in-place transform of an
// array of points or directions.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace gtl {

class GtmPolygonIndexUtil {
public:
    // Writes begin, begin + 1, ... into the first min(nAllocatedIndex, end - begin) entries of
    // aiIndex and returns end - begin (0 when end <= begin). Throws GtuRuntimeError
    // ("nAllocatedIndex == 0 || aiIndex != NULL") for room without an array.
    static uint64_t GetAllIndex(int64_t iBegin, int64_t iEnd, uint64_t nAllocatedIndex, int64_t* aiIndex);

    // The number of right shifts that bring n to 0 (the required index size of a largest count).
    static uint32_t BitLength(uint64_t n)
    {
        uint32_t nBits = 0;
        for (; n != 0; n >>= 1) ++nBits;
        return nBits;
    }

    // Every index a listing operation gives, by its two passes: list(0, null) for the count,
    // then list(count, array). Never more entries than the second pass reports.
    template <class List> static std::vector<int64_t> ListAll(List list)
    {
        std::vector<int64_t> indexes(static_cast<size_t>(list(0, nullptr)));
        if (indexes.empty()) return indexes;
        indexes.resize(static_cast<size_t>(std::min<uint64_t>(list(indexes.size(), indexes.data()), indexes.size())));
        return indexes;
    }

    // Replaces each of the nPoints triples of adXyz by the first three components of
    // adMatrix x (x, y, z, dW) (a Triple is indexable 0..2; 4 x 4, row-major; dW 1 for points, 0 for directions). No
    // division by the fourth component, no normalisation. Throws GtuRuntimeError ("adMatrix != NULL") before writing
    // anything when the matrix is null.
    template <class Triple>
    static void TransformTriples(const double adMatrix[16], Triple* pTriples, uint64_t nPoints, double dW)
    {
        RequireMatrix(adMatrix);
        for (uint64_t i = 0; i < nPoints; ++i)
            TransformTriple(adMatrix, pTriples[i][0], pTriples[i][1], pTriples[i][2], dW);
    }

    // Throws GtuRuntimeError ("adMatrix != NULL") for a null matrix.
    static void RequireMatrix(const double adMatrix[16]);

private:
    static void TransformTriple(const double adMatrix[16], double& x, double& y, double& z, double dW);
};

} // namespace gtl
