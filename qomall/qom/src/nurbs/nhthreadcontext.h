// The geometry routines' per-thread context and its storage.
//
// Every thread gets its own context with the defaults below on first use; it is freed when the
// thread ends. After the process-wide storage is gone (static destruction at exit),
// NhGetCurrentContext returns null and callers do nothing.
#pragma once

#include "qomall/qom/src/nurbs/erstack.h"

#include <cstdint>

namespace gtl {

struct NhThreadContext {
    // First parameter block: vector tolerance and the two scratch slots of the curve routines.
    double dParam0 = 0.0;
    double dVecTolerance = 0.0;
    double adParam1[5] = {};
    double dImplicitWeight = 1.0; // scratch slot for the w of non-rational points
    double dImplicitZ = 0.0; // scratch slot for the z of 2D points
    int32_t iParam1 = 0;
    double adParam2[2] = {};
    // Second parameter block.
    double dTwoPi = 6.283185307179586;
    int32_t aiParam2[2] = {0, 4};
    // Third parameter block.
    double adAngles[4] = {0.0, 2.0943951023931957, 4.188790204786391, 6.283185307179586};
    double adParam3[96] = {};
    double dDegrees = 120.0;
    int32_t aiParam3[2] = {0, 4};
    ErStack errorStack;
    int32_t iParam4 = 20;
    int32_t iParam5 = 0;
    double adTolerances[3] = {0.0, 1e-7, 1e-7};
    double dParam6 = -1.0;
    int32_t iParam7 = 1;
    int32_t iParam8 = 0;
    int32_t aiParam9[3] = {0, 0, 0};
    uint64_t anWords1[2][3] = {};
    uint64_t anWords2[12] = {};
    int32_t aiParam10[4] = {15, 5, 0, 0};
    uint64_t nWord10 = 0;
    int32_t iParam11 = 0;
    int32_t iOwnerThread = -1;
};

// The calling thread's context, created on first use; null before start-up or after exit.
NhThreadContext* NhGetCurrentContext();
// Error-stack block of the current context, or null.
ErStack* NhGetErrorStack();
// Vector tolerance of the current context (0 without one).
double NhGetVecTolerance();
// A new context on the C heap: a copy of pSource, or the defaults; null when memory is short.
NhThreadContext* NhCreateContext(const NhThreadContext* pSource);
// Copies pSource into pTarget, or gives pTarget the defaults (reading ER_IMMEDIATELY).
void NhInitContext(const NhThreadContext* pSource, NhThreadContext* pTarget);
// Frees a context made by NhCreateContext (null: nothing); called when a thread ends.
void NhFreeContext(NhThreadContext* pContext);
// The operating system's id of the calling thread.
uint32_t NhGetCurrentThreadId();

} // namespace gtl
