// The empty base of a representation scope's back net (it names the part, nothing more).
#pragma once

namespace gtl {

class GtmCompRepBackNetDef {
protected:
    GtmCompRepBackNetDef() = default;
    ~GtmCompRepBackNetDef() = default;
};

} // namespace gtl
