#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"

namespace gtl {

GtmEpFailureHookFunction GtmEpFailureHook = nullptr;

void GtxCallEpFailureHook() noexcept
{
    try {
        if (GtmEpFailureHook != nullptr) GtmEpFailureHook();
    } catch (...) {
    }
}

} // namespace gtl
