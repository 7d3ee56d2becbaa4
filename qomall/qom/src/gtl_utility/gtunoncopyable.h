// Base of objects that must not be copied.
#pragma once

namespace gtl {

class GtuNonCopyable {
public:
    GtuNonCopyable() = default;
    virtual ~GtuNonCopyable() = default;
    GtuNonCopyable(const GtuNonCopyable&) = delete;
    GtuNonCopyable& operator=(const GtuNonCopyable&) = delete;
};

} // namespace gtl
