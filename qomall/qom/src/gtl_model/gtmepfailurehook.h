// The process-wide failure hook of the mesh, additional-data, out-of-core and point-cloud code.
//
// Every failed precondition of that code calls the hook (when one is installed) and then answers
// false, null, 0 or -1; it throws nothing of its own. Nothing in the programs installs a hook, so
// such failures are seen only through the results; tests install one to count them.
#pragma once

namespace gtl {

using GtmEpFailureHookFunction = void (*)();

// The installed hook, or null (the default).
extern GtmEpFailureHookFunction GtmEpFailureHook;

// Calls the hook when one is installed; never throws (an exception from the hook is dropped).
void GtxCallEpFailureHook() noexcept;
// Calls the hook and answers false: `return GtxEpFail();` for a failed precondition.
inline bool GtxEpFail() noexcept
{
    GtxCallEpFailureHook();
    return false;
}

} // namespace gtl
