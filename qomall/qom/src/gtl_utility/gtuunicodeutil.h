// Conversions between the "ANSI" code page, UTF-8 and UTF-16.
//
// The "ANSI" code page is one process-wide setting: 65001 (UTF-8, the default) or 1252
// (Windows-1252). Every conversion goes through UTF-16 and, like the system's code-page functions
// given a terminated text, stops at the first NUL. Invalid UTF-8 decodes to one U+FFFD per
// maximal ill-formed subsequence (platform/common/utfcodec.h), a lone surrogate encodes as
// U+FFFD, and a character the single-byte page cannot show becomes "_" (no best-fit look-alikes).
#pragma once

#include <cstdint>
#include <string>

namespace gtl {

constexpr uint32_t GTU_CODE_PAGE_UTF8 = 65001;
constexpr uint32_t GTU_CODE_PAGE_1252 = 1252;

class GtuUnicodeUtil {
public:
    // The process-wide "ANSI" code page; only 65001 and 1252 are accepted (else GtuRuntimeError).
    static uint32_t GetAcpCodePage();
    static void SetAcpCodePage(uint32_t nCodePage);

    static std::string ConvertStringAcpToUTF8(const std::string& strAcp);
    static std::string ConvertStringUTF8ToAcp(const std::string& strUtf8);
    // UTF-16 (terminated) to the "ANSI" code page / UTF-8; null gives the empty text.
    static std::string ConvertStringUCS2IntoAcp(const char16_t* acUcs2);
    static std::string ConvertStringUCS2IntoUTF8(const char16_t* acUcs2);
    // Terminated narrow text to UTF-16 in the given code page (65001 or 1252).
    static std::u16string ConvertStringToUCS2(const char* acText, uint32_t nCodePage);
    // Checks only the byte structure of UTF-8 up to the first NUL (overlong forms accepted).
    static bool IsProcessableAsUTF8String(const std::string& strText);
};

} // namespace gtl
