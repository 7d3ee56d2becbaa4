// The base of objects that model archives refer to by a pointer symbol: components (symbol type
// 0) and hatching patterns (1). The archive's pointer-symbol operations take the address of this
// part; the archive's mapper turns it into a text made of the type and the postfix.
#pragma once

#include "qomall/qom/src/gtl_utility/gtustring.h"

#include <cstdint>

namespace gtl {

class GtmSymbolDefinable {
public:
    enum SymbolType : int32_t {
        Component = 0,
        HatchingPattern = 1,
    };

    GtmSymbolDefinable() = default;
    virtual ~GtmSymbolDefinable() = default;

    // The kind of object this symbol stands for.
    virtual SymbolType GetSymbolType() const = 0;
    // The decimal text of iNumber ("%d", locale-independent) in the process-wide default code.
    virtual GtuString MakeSymbolPostfix(int32_t iNumber) const = 0;
    // The object's own postfix.
    virtual GtuString OnGetSymbolPostfix() const = 0;

protected:
    GtmSymbolDefinable(const GtmSymbolDefinable&) = default;
    GtmSymbolDefinable& operator=(const GtmSymbolDefinable&) = default;
};

// The one formatter of symbol postfixes that patterns and components share.
GtuString GtxMakeSymbolPostfix(int32_t iNumber);

} // namespace gtl
