// The catch-and-trace convention that every public kernel operation follows.
//
//   void GtuMemFile::Close() {
//       GTU_TRY_BEGIN("GtuMemFile::Close")
//           GTU_REQUIRE(m_pBlocks != nullptr, "m_pBlocks != NULL");
//           ...
//       GTU_TRY_END
//   }
//
// A GtuException that escapes the body is traced with the operation's name and its serial number
// and re-thrown unchanged; a standard exception becomes a GtuRuntimeError from its what() text;
// anything else a GtuRuntimeError from "Unknown exception". All three handlers share one line.
#pragma once

#include "qomall/qom/src/gtl_utility/gtuexception.h"

#include <exception>

// A failed precondition: throws GtuRuntimeError with the text of the condition.
#define GTU_REQUIRE(cond, text)                                                                                        \
    do {                                                                                                               \
        if (!(cond)) throw ::gtl::GtuRuntimeError((text), __FILE__, __LINE__);                                         \
    } while (0)

// The operation name sits in a block of its own around the try because a handler cannot see
// variables declared in its try block. Both braces stay open here, so the matching GTU_TRY_END has
// to stand at the same nesting level of the same function. The name expression is evaluated before
// the try, outside the handlers' reach, and only the pointer is kept: it must point to text that
// outlives the block, such as a literal. A nested pair hides the outer name, so each level traces
// its own.
#define GTU_TRY_BEGIN(name)                                                                                            \
    {                                                                                                                  \
        const char* const gtuOperationName_ = (name);                                                                  \
        try {

// Handlers are tried in order, so the GtuException one must stay first or a more general one could
// take its errors. The bare throw passes on the same object with its dynamic type and serial
// number; an error crossing two nested operations is therefore traced twice under one number. A
// throw inside a handler is not caught by its siblings, so a converted error skips the
// GtxTraceError call above. No handler falls through, hence a function that returns a value inside
// the body needs no return after this macro. The line passed is that of GTU_TRY_END, not of the
// failure.
#define GTU_TRY_END                                                                                                    \
    }                                                                                                                  \
    catch (const ::gtl::GtuException& gtuError_)                                                                       \
    {                                                                                                                  \
        ::gtl::GtxTraceError(gtuOperationName_, gtuError_.GetSerialNumber(), gtuError_.GetName(), __FILE__, __LINE__); \
        throw;                                                                                                         \
    }                                                                                                                  \
    catch (const std::exception& gtuError_)                                                                            \
    {                                                                                                                  \
        throw ::gtl::GtuRuntimeError(gtuError_.what(), __FILE__, __LINE__);                                            \
    }                                                                                                                  \
    catch (...)                                                                                                        \
    {                                                                                                                  \
        throw ::gtl::GtuRuntimeError("Unknown exception", __FILE__, __LINE__);                                         \
    }                                                                                                                  \
    }

// Destructors and other clean-up that must not throw: the error is traced as ignored and dropped.
#define GTU_NOTHROW_BEGIN(name)                                                                                        \
    {                                                                                                                  \
        const char* const gtuOperationName_ = (name);                                                                  \
        try {

// The form for destructors, which are noexcept by default, so an escaping exception would end the
// process. In ~GtuWinFile, for example, a GtuRuntimeError from Close is traced here and
// destruction goes on.
#define GTU_NOTHROW_END GTU_NOTHROW_END_WITH("ignore unexpected exception")
// Control continues after the block whether or not the body failed, so a function with a result
// still needs a return behind it. An exception abandons the rest of the body: clean-up steps that
// must each be tried need a pair of their own. The message is evaluated only when something was
// caught. Exceptions other than GtuException carry no serial number and are traced with 0, without
// their what() text. The trace call runs inside the handler, so an exception thrown by it would
// escape.
#define GTU_NOTHROW_END_WITH(message)                                                                                  \
    }                                                                                                                  \
    catch (const ::gtl::GtuException& gtuError_)                                                                       \
    {                                                                                                                  \
        ::gtl::GtxTraceIgnoredError(gtuOperationName_, gtuError_.GetSerialNumber(), (message), __FILE__, __LINE__);    \
    }                                                                                                                  \
    catch (...)                                                                                                        \
    {                                                                                                                  \
        ::gtl::GtxTraceIgnoredError(gtuOperationName_, 0, (message), __FILE__, __LINE__);                              \
    }                                                                                                                  \
    }

// Utilities that report failure by their result: every error is traced under the name, then
// the statement `onFailure` runs (typically `return -1;`).
#define GTU_RESULT_BEGIN(name)                                                                                         \
    {                                                                                                                  \
        const char* const gtuOperationName_ = (name);                                                                  \
        try {

// The failure statement is pasted into each handler and runs there, after the trace call. It can
// use variables declared before GTU_RESULT_BEGIN but none from the body, and a comma outside
// parentheses would split it into two macro arguments. With `return -1`, a std::bad_alloc in the
// body is traced with serial number 0 and its what() text, then the function returns -1. A
// statement that does not leave the function lets control run on past the block. The macro
// supplies the semicolon itself.
#define GTU_RESULT_END(onFailure)                                                                                      \
    }                                                                                                                  \
    catch (const ::gtl::GtuException& gtuError_)                                                                       \
    {                                                                                                                  \
        ::gtl::GtxTraceError(gtuOperationName_, gtuError_.GetSerialNumber(), gtuError_.GetName(), __FILE__, __LINE__); \
        onFailure;                                                                                                     \
    }                                                                                                                  \
    catch (const std::exception& gtuError_)                                                                            \
    {                                                                                                                  \
        ::gtl::GtxTraceError(gtuOperationName_, 0, gtuError_.what(), __FILE__, __LINE__);                              \
        onFailure;                                                                                                     \
    }                                                                                                                  \
    catch (...)                                                                                                        \
    {                                                                                                                  \
        ::gtl::GtxTraceError(gtuOperationName_, 0, "Unknown exception", __FILE__, __LINE__);                           \
        onFailure;                                                                                                     \
    }                                                                                                                  \
    }
