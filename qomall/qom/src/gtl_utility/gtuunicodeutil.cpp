#include "qomall/qom/src/gtl_utility/gtuunicodeutil.h"

#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <array>
#include <atomic>

namespace gtl {

namespace {

std::atomic<uint32_t> s_nAcpCodePage{GTU_CODE_PAGE_UTF8};

constexpr char16_t st_Replacement = 0xFFFD;
constexpr char st_Unmappable = '_';

// Windows-1252 bytes 0x80..0x9F; the five undefined bytes map to the C1 controls of the same value.
constexpr std::array<char16_t, 32> st_Cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool st_IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

void st_AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Decodes one well-formed UTF-8 character at s; returns its byte count, 0 when ill-formed, in
// which case nSkip is the length of the maximal ill-formed prefix (at least 1).
size_t st_DecodeUtf8(const unsigned char* s, char32_t& cp, size_t& nSkip)
{
    const unsigned char c = s[0];
    size_t n = 0;
    char32_t minimum = 0;
    if (c < 0x80) { cp = c; return 1; }
    if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; minimum = 0x80; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; minimum = 0x800; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; minimum = 0x10000; }
    else { nSkip = 1; return 0; }
    for (size_t i = 1; i < n; ++i) {
        if (!st_IsContinuation(s[i])) { nSkip = i; return 0; }
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { nSkip = n; return 0; }
    return n;
}

std::u16string st_Utf8ToUtf16(const char* acText)
{
    std::u16string out;
    const auto* s = reinterpret_cast<const unsigned char*>(acText);
    while (*s) {
        char32_t cp = 0;
        size_t nSkip = 1;
        const size_t n = st_DecodeUtf8(s, cp, nSkip);
        if (n == 0) { out.push_back(st_Replacement); s += nSkip; continue; }
        st_AppendUtf16(out, cp);
        s += n;
    }
    return out;
}

std::u16string st_Cp1252ToUtf16(const char* acText)
{
    std::u16string out;
    for (const auto* s = reinterpret_cast<const unsigned char*>(acText); *s; ++s)
        out.push_back(*s >= 0x80 && *s < 0xA0 ? st_Cp1252High[*s - 0x80] : static_cast<char16_t>(*s));
    return out;
}

// Reads one code point from terminated UTF-16; a lone surrogate gives U+FFFD.
char32_t st_NextCodePoint(const char16_t*& s)
{
    const char16_t u = *s++;
    if (u >= 0xD800 && u <= 0xDBFF && *s >= 0xDC00 && *s <= 0xDFFF)
        return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (*s++ - 0xDC00);
    if (u >= 0xD800 && u <= 0xDFFF) return st_Replacement;
    return u;
}

std::string st_Utf16ToUtf8(const char16_t* s)
{
    std::string out;
    while (*s) {
        const char32_t cp = st_NextCodePoint(s);
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

char st_Cp1252FromCodePoint(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (size_t i = 0; i < st_Cp1252High.size(); ++i)
        if (st_Cp1252High[i] == cp) return static_cast<char>(0x80 + i);
    return st_Unmappable;
}

std::string st_Utf16ToCp1252(const char16_t* s)
{
    std::string out;
    while (*s) out.push_back(st_Cp1252FromCodePoint(st_NextCodePoint(s)));
    return out;
}

} // namespace

uint32_t GtuUnicodeUtil::GetAcpCodePage() { return s_nAcpCodePage.load(std::memory_order_relaxed); }

void GtuUnicodeUtil::SetAcpCodePage(uint32_t nCodePage)
{
    GTU_TRY_BEGIN("GtuUnicodeUtil::SetAcpCodePage")
        GTU_REQUIRE(nCodePage == GTU_CODE_PAGE_UTF8 || nCodePage == GTU_CODE_PAGE_1252, "unsupported code page");
        s_nAcpCodePage.store(nCodePage, std::memory_order_relaxed);
    GTU_TRY_END
}

std::u16string GtuUnicodeUtil::ConvertStringToUCS2(const char* acText, uint32_t nCodePage)
{
    GTU_TRY_BEGIN("GtuUnicodeUtil::ConvertStringToUCS2")
        if (!acText) return {};
        return nCodePage == GTU_CODE_PAGE_1252 ? st_Cp1252ToUtf16(acText) : st_Utf8ToUtf16(acText);
    GTU_TRY_END
}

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
            if (c < 0x80) nFollow = 0;
            else if (c < 0xC0) return false;
            else if (c < 0xE0) nFollow = 1;
            else if (c < 0xF0) nFollow = 2;
            else if (c < 0xF8) nFollow = 3;
            else if (c < 0xFC) nFollow = 4;
            else if (c < 0xFE) nFollow = 5;
            else return false;
            for (int i = 0; i < nFollow; ++i, ++s)
                if (!st_IsContinuation(*s)) return false; // the terminator is no continuation
        }
        return true;
    GTU_TRY_END
}

} // namespace gtl
