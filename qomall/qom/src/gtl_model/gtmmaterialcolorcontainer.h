// The table that owns every shared colour of the process and hands out the one instance equal to
// a requested value (every component within 1e-12), creating it on first request. Colours are
// keyed by a sum of their components plus a constant per kind; a request compares only the
// colours whose key lies within 4e-12 of its own.
#pragma once

#include "qomall/qom/src/gtl_model/gtmmaterialcolor.h"

#include <array>
#include <map>

namespace gtl {

class GtmMaterialColorContainer {
public:
    static constexpr double kTolerance = 1e-12;

    GtmMaterialColorContainer() = default;
    ~GtmMaterialColorContainer();
    GtmMaterialColorContainer(const GtmMaterialColorContainer&) = delete;
    GtmMaterialColorContainer& operator=(const GtmMaterialColorContainer&) = delete;

    // The shared instance equal to the value; null (and nothing changed) for a kind outside 1 to 5.
    GtmMaterialColor* GetInstanceFor(const GtmMaterialColor& zValue);
    GtmMaterialColor* GetInstanceForRGB(const std::array<double, 3>& zRgb);
    GtmMaterialColor* GetInstanceForAlpha(double dAlpha);
    GtmMaterialColor* GetInstanceForRGBA(const std::array<double, 4>& zRgba);
    GtmMaterialColor* GetInstanceForMaterialStrength(const std::array<double, 9>& zValue);
    GtmMaterialColor* GetInstanceForMaterialRGBA(const std::array<double, 17>& zValue);

    // Enters a colour (taking ownership) after the entries of an equal key.
    void InsertColorInTable(GtmMaterialColor* pColor);

    size_t GetCount() const { return m_zTable.size(); }
    // The table key of a value (-1 for a kind outside 1 to 5).
    static double GetColorTableKey(uint32_t nKind, const double* pComponents);

private:
    GtmMaterialColor* GetInstance(uint32_t nKind, const double* pComponents);

    std::multimap<double, GtmMaterialColor*> m_zTable;
};

} // namespace gtl
