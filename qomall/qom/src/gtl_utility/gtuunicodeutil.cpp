/*
 * Converts terminated text between UTF-8, Windows-1252 and UTF-16, with UTF-16 as the middle step
 * of each narrow-to-narrow conversion. Windows-1252 is handled here with one table read in both
 * directions, while UTF-8 and surrogate pairs are left to the platform codec. The only shared
 * state is the atomic code page, which the "ANSI" conversions read at each call, so a change
 * affects later calls but not text already converted.
 */
#include "qomall/qom/src/gtl_utility/gtuunicodeutil.h"

#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include "platform/common/utfcodec.h"

#include <array>
#include <atomic>

namespace gtl {

namespace {

// Relaxed access is enough because no other data is published along with this value.
std::atomic<uint32_t> s_nAcpCodePage{GTU_CODE_PAGE_UTF8};

constexpr char st_Unmappable = '_';

// Windows-1252 bytes 0x80..0x9F; the five undefined bytes map to the C1 controls of the same value.
constexpr std::array<char16_t, 32> st_Cp1252High
    = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
       0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
       0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool st_IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Policy: replace (one U+FFFD per maximal ill-formed subsequence).
std::u16string st_Utf8ToUtf16(const char* acText)
{
    return platform::Utf8ToUtf16Replacing(acText);
}

std::u16string st_Cp1252ToUtf16(const char* acText)
{
    std::u16string out;
    // The unsigned cast keeps bytes from 0x80 up from turning negative where char is signed, which
    // would break the range test and the index. Byte 0x80 takes entry 0, U+20AC; 0xE9 lies outside
    // the table and stays U+00E9.
    for (const auto* s = reinterpret_cast<const unsigned char*>(acText); *s; ++s)
        out.push_back(*s >= 0x80 && *s < 0xA0 ? st_Cp1252High[*s - 0x80] : static_cast<char16_t>(*s));
    return out;
}

// Reads one code point from terminated UTF-16; policy: replace (a lone surrogate gives U+FFFD).
char32_t st_NextCodePoint(const char16_t*& s)
{
    // The caller must not be at the terminator. Looking at s[1] is then in bounds, and a last unit
    // is passed alone, so the terminator is never decoded or stepped over.
    const platform::DecodedCharacter c = platform::DecodeUtf16(std::u16string_view(s, s[1] ? 2 : 1));
    s += c.length;
    return c.codePoint;
}

// Policy: replace (a lone surrogate becomes U+FFFD).
std::string st_Utf16ToUtf8(const char16_t* s)
{
    return platform::Utf16ToUtf8Replacing(s);
}

char st_Cp1252FromCodePoint(char32_t cp)
{
    // The range 0x80..0x9F is left to the table search: U+20AC is found at entry 0 and gives byte
    // 0x80, whereas U+0080 is in no entry and gives "_".
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (size_t i = 0; i < st_Cp1252High.size(); ++i)
        if (st_Cp1252High[i] == cp) return static_cast<char>(0x80 + i);
    return st_Unmappable;
}

// Writes one byte per code point, so a surrogate pair becomes a single "_", as does a lone
// surrogate by way of U+FFFD.
std::string st_Utf16ToCp1252(const char16_t* s)
{
    std::string out;
    while (*s) out.push_back(st_Cp1252FromCodePoint(st_NextCodePoint(s)));
    return out;
}

} // namespace

uint32_t GtuUnicodeUtil::GetAcpCodePage()
{
    return s_nAcpCodePage.load(std::memory_order_relaxed);
}

void GtuUnicodeUtil::SetAcpCodePage(uint32_t nCodePage)
{
    GTU_TRY_BEGIN("GtuUnicodeUtil::SetAcpCodePage")
        GTU_REQUIRE(nCodePage == GTU_CODE_PAGE_UTF8 || nCodePage == GTU_CODE_PAGE_1252, "unsupported code page");
        // Reached only after the check, so a rejected value leaves the old setting in force.
        s_nAcpCodePage.store(nCodePage, std::memory_order_relaxed);
    GTU_TRY_END
}

std::u16string GtuUnicodeUtil::ConvertStringToUCS2(const char* acText, uint32_t nCodePage)
{
    GTU_TRY_BEGIN("GtuUnicodeUtil::ConvertStringToUCS2")
        if (!acText) return {};
        // Any value other than 1252 is decoded as UTF-8 without an error.
        return nCodePage == GTU_CODE_PAGE_1252 ? st_Cp1252ToUtf16(acText) : st_Utf8ToUtf16(acText);
    GTU_TRY_END
}

// Even when the page is UTF-8 the text makes the trip through UTF-16, so ill-formed bytes come
// back replaced, not copied.
std::string GtuUnicodeUtil::ConvertStringAcpToUTF8(const std::string& strAcp)
{
    GTU_TRY_BEGIN("GtuUnicodeUtil::ConvertStringAcpToUTF8")
        const std::u16string ucs2 = ConvertStringToUCS2(strAcp.c_str(), GetAcpCodePage());
        return ConvertStringUCS2IntoUTF8(ucs2.c_str());
    GTU_TRY_END
}

std::string GtuUnicodeUtil::ConvertStringUTF8ToAcp(const std::string& strUtf8)
{
    GTU_TRY_BEGIN("GtuUnicodeUtil::ConvertStringUTF8ToAcp")
        const std::u16string ucs2 = ConvertStringToUCS2(strUtf8.c_str(), GTU_CODE_PAGE_UTF8);
        return ConvertStringUCS2IntoAcp(ucs2.c_str());
    GTU_TRY_END
}

std::string GtuUnicodeUtil::ConvertStringUCS2IntoAcp(const char16_t* acUcs2)
{
    GTU_TRY_BEGIN("GtuUnicodeUtil::ConvertStringUCS2IntoAcp")
        if (!acUcs2) return {};
        return GetAcpCodePage() == GTU_CODE_PAGE_1252 ? st_Utf16ToCp1252(acUcs2) : st_Utf16ToUtf8(acUcs2);
    GTU_TRY_END
}

std::string GtuUnicodeUtil::ConvertStringUCS2IntoUTF8(const char16_t* acUcs2)
{
    GTU_TRY_BEGIN("GtuUnicodeUtil::ConvertStringUCS2IntoUTF8")
        if (!acUcs2) return {};
        return st_Utf16ToUtf8(acUcs2);
    GTU_TRY_END
}

bool GtuUnicodeUtil::IsProcessableAsUTF8String(const std::string& strText)
{
    GTU_TRY_BEGIN("GtuUnicodeUtil::IsProcessableAsUTF8String")
        const auto* s = reinterpret_cast<const unsigned char*>(strText.c_str());
        while (*s) {
            const unsigned char c = *s++;
            int nFollow = 0;
            // The lead byte sets how many continuation bytes must follow: 0xE2 0x82 0xAC needs two
            // and passes. Leads 0xF8..0xFD are accepted too, so true does not promise a decoding
            // free of U+FFFD.
            if (c < 0x80)
                nFollow = 0;
            else if (c < 0xC0)
                return false;
            else if (c < 0xE0)
                nFollow = 1;
            else if (c < 0xF0)
                nFollow = 2;
            else if (c < 0xF8)
                nFollow = 3;
            else if (c < 0xFC)
                nFollow = 4;
            else if (c < 0xFE)
                nFollow = 5;
            else
                return false;
            for (int i = 0; i < nFollow; ++i, ++s)
                if (!st_IsContinuation(*s)) return false; // the terminator is no continuation
        }
        return true;
    GTU_TRY_END
}

} // namespace gtl
