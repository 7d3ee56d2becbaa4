// The plug-in through which the element model tells an application about its objects. The
// plug-in classes are supplied by the code that builds an object family; this system has none.
#pragma once

namespace gtl {

struct GtmRuntimeClass;

class GtmObjectPlugin {
public:
    virtual ~GtmObjectPlugin() = default;
    // Whether a model archive whose first top-level object has class pClass stores the model
    // contents without hatching patterns (written as one byte before them, 1 = true).
    virtual bool SkipsHatchingPatterns(const GtmRuntimeClass* pClass) = 0;
};

} // namespace gtl
