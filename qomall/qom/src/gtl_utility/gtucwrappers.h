// Thin wrappers of C-library functions that make number formats (and, for files, paths)
// independent of the user's settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "qomall/qom/src/gtl_utility/gtuautorestorelocale.h"

namespace gtl {

// fopen of a path in the process-wide string code (converted to the "ANSI" code page first).
// Every failure (null path or mode included) is traced under "gtx_fopen" and gives null.
FILE* gtx_fopen(const char* acFileName, const char* acMode);
// remove with the same path conversion; a null path or any failure of the conversion gives -1.
int32_t gtx_remove(const char* acFileName);

// snprintf into buffer[nSize] with the numeric locale at "C". Returns the characters written,
// or -1 when formatting fails or the text would not fit (the buffer then holds a cut, terminated text).
int32_t gtx_sprintf(char* acBuffer, size_t nSize, const char* acFormat, ...) __attribute__((format(printf, 3, 4)));

// sscanf with the numeric locale at "C"; returns sscanf's result.
template <class A, class B, class C> int32_t gtx_sscanf3(const char* acText, const char* acFormat, A* a, B* b, C* c)
{
    GtuAutoRestoreLocale guard;
    return std::sscanf(acText, acFormat, a, b, c);
}
template <class A, class B, class C, class D, class E, class F>
int32_t gtx_sscanf6(const char* acText, const char* acFormat, A* a, B* b, C* c, D* d, E* e, F* f)
{
    GtuAutoRestoreLocale guard;
    return std::sscanf(acText, acFormat, a, b, c, d, e, f);
}
template <class A, class B, class C, class D, class E, class F, class G, class H, class I>
int32_t gtx_sscanf9(const char* acText, const char* acFormat, A* a, B* b, C* c, D* d, E* e, F* f, G* g, H* h, I* i)
{
    GtuAutoRestoreLocale guard;
    return std::sscanf(acText, acFormat, a, b, c, d, e, f, g, h, i);
}
template <class A, class B, class C, class D, class E, class F, class G, class H, class I, class J>
int32_t gtx_sscanf10(const char* acText, const char* acFormat, A* a, B* b, C* c, D* d, E* e, F* f, G* g, H* h, I* i,
                     J* j)
{
    GtuAutoRestoreLocale guard;
    return std::sscanf(acText, acFormat, a, b, c, d, e, f, g, h, i, j);
}

// atol with the numeric locale at "C".
int32_t gtx_atol(const char* acText);

// First / last occurrence of a character. In the single-byte "ANSI" page every byte value is a
// character; in UTF-8 (either string code) only characters below 128 are found, others give null.
char* gtx_strchr(char* acText, uint32_t nCharacter);
char* gtx_strrchr(char* acText, uint32_t nCharacter);

} // namespace gtl
