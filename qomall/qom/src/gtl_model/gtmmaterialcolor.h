// A shared colour or material value: one of five kinds, each with its own number of components.
// Every distinct value exists once in the process (GtmMaterialColorContainer); model data refers
// to it by pointer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace gtl {

class GtmArchive;

enum GtmMaterialColorKind : uint32_t {
    GTM_COLOR_RGB = 1, // red, green, blue
    GTM_COLOR_ALPHA = 2, // alpha
    GTM_COLOR_RGBA = 3, // red, green, blue, alpha
    GTM_COLOR_MATERIAL_STRENGTH = 4, // an RGBA group, four unit values, one value 0 to 128
    GTM_COLOR_MATERIAL_RGBA = 5 // four RGBA groups, one value 0 to 128
};

class GtmMaterialColor {
public:
    static constexpr size_t kMaxComponents = 17;

    // All components zero: a position a kind does not use compares as 0, never as garbage.
    GtmMaterialColor() = default;
    GtmMaterialColor(uint32_t nKind, const double* pComponents);
    virtual ~GtmMaterialColor() = default;

    // Components of a kind (0 for a kind outside 1 to 5).
    static size_t GetComponentCount(uint32_t nKind);

    uint32_t GetKind() const { return m_nKind; }
    const std::array<double, kMaxComponents>& GetComponents() const { return m_zComponents; }
    double GetComponent(size_t i) const { return m_zComponents[i]; }

    // Writes (storing) or reads the kind (compact u32) and the kind's components (8-byte doubles).
    void Serialize(GtmArchive& ar);

private:
    uint32_t m_nKind = 0;
    std::array<double, kMaxComponents> m_zComponents{};
};

} // namespace gtl
