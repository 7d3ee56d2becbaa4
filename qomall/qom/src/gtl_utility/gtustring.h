// Kernel text with the code it is in: 0 the "ANSI" code page (see GtuUnicodeUtil), 1 UTF-8.
#pragma once

#include <cstdint>
#include <string>

namespace gtl {

constexpr uint32_t GTU_STRING_CODE_ACP = 0;
constexpr uint32_t GTU_STRING_CODE_UTF8 = 1;

// The process-wide code in which the kernel hands out text; 0 at start.
uint32_t GtxGetDefaultStringCode();
void GtxSetDefaultStringCode(uint32_t nCode);

class GtuString {
public:
    GtuString() = default;
    GtuString(const char* acText, uint32_t nCode); // null: empty
    GtuString(const std::string& strText, uint32_t nCode);
    virtual ~GtuString() = default;
    GtuString(const GtuString&) = default;
    GtuString& operator=(const GtuString&) = default;
    // Stores the text in the process-wide default code.
    GtuString& operator=(const char* acText);

    uint32_t GetCode() const { return m_nCode; }
    // The text in the default code; converts the stored text in place the first time it differs.
    std::string& GetString();
    // A copy in the "ANSI" code page. Throws GtuRuntimeError when a conversion fails.
    std::string GetAcpString() const;
    // A copy in UTF-8.
    std::string GetUTF8String() const;
    std::string ToStdString() { return GetString(); }
    // A copy of the text as GetString gives it (in the default code), leaving the argument as it is.
    static std::string ToStdString(const GtuString& str);
    // Orders two texts: their bytes when both have the same code, else both converted to UTF-8;
    // the shorter first when one is a prefix of the other. <0, 0 or >0.
    int CompareText(const GtuString& other) const;

private:
    uint32_t m_nCode = GTU_STRING_CODE_ACP;
    std::string m_strText;
};

// The decimal text of an unsigned value, made by a standard output string stream. Raises
// GtuRuntimeError "!!oss" when the stream fails and "!strValue.empty()" for an empty text.
std::string GtxLexicalCast(uint64_t nValue);

} // namespace gtl
