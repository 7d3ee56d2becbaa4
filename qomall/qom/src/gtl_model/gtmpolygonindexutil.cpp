/*
 * Fills runs of consecutive indexes and multiplies a single triple by a 4 x 4 matrix; the header's
 * TransformTriples calls the null check once and then the product for each triple.
 */
#include "qomall/qom/src/gtl_model/gtmpolygonindexutil.h"

#include "qomall/qom/src/gtl_utility/gtutrace.h"
#include "qomall/qom/src/nurbs/bfmatrix.h"

namespace gtl {

uint64_t GtmPolygonIndexUtil::GetAllIndex(int64_t iBegin, int64_t iEnd, uint64_t nAllocatedIndex, int64_t* aiIndex)
{
    GTU_TRY_BEGIN("GtmPolygonIndexUtil::GetAllIndex")
        GTU_REQUIRE(nAllocatedIndex == 0 || aiIndex != nullptr, "nAllocatedIndex == 0 || aiIndex != NULL");
        if (iEnd <= iBegin) return 0;
        // Subtracted as unsigned because iEnd - iBegin can overflow int64_t; -2 and 3 give 5.
        const uint64_t nCount = static_cast<uint64_t>(iEnd) - static_cast<uint64_t>(iBegin);
        const uint64_t nWrite = std::min(nAllocatedIndex, nCount);
        for (uint64_t i = 0; i < nWrite; ++i) aiIndex[i] = static_cast<int64_t>(static_cast<uint64_t>(iBegin) + i);
        return nCount;
    GTU_TRY_END
}

void GtmPolygonIndexUtil::RequireMatrix(const double adMatrix[16])
{
    GTU_TRY_BEGIN("GtmPolygonIndexUtil::TransformTriples")
        // A null matrix writes nothing (the product would leave undefined values behind).
        GTU_REQUIRE(adMatrix != nullptr, "adMatrix != NULL");
    GTU_TRY_END
}

void GtmPolygonIndexUtil::TransformTriple(const double adMatrix[16], double& x, double& y, double& z, double dW)
{
    const double in[4] = {x, y, z, dW};
    double out[4];
    // The product goes into its own array, so x, y and z change only once every row is computed;
    // out[3] is dropped.
    bfMtxMul(4, 4, 1, adMatrix, in, out);
    x = out[0];
    y = out[1];
    z = out[2];
}

} // namespace gtl
