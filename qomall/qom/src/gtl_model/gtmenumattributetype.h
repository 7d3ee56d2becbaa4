// An attribute type (a plain u32 number) and what this system knows of it: whether the
// attribute's property texts keep an 80-column line layout.
#pragma once

#include <cstdint>

namespace gtl {

class GtmEnumAttributeType {
public:
    explicit GtmEnumAttributeType(uint32_t nType = 0) : m_nType(nType) { }
    virtual ~GtmEnumAttributeType() = default;
    GtmEnumAttributeType(const GtmEnumAttributeType&) = default;
    GtmEnumAttributeType& operator=(const GtmEnumAttributeType&) = default;

    uint32_t GetType() const { return m_nType; }
    // True for the types 7, 21, 22 and 25, whose property texts keep 80-column lines.
    bool IsKeep1LineLengthOfAttributeProperty() const;

private:
    uint32_t m_nType;
};

} // namespace gtl
