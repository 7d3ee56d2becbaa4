/*
 * Keeps text together with its code and converts on demand. GetString follows the process-wide
 * default and rewrites the object, while the Acp and UTF8 getters work on copies and leave it
 * unchanged. Text and code must change together, or later conversions would misread the bytes.
 */
#include "qomall/qom/src/gtl_utility/gtustring.h"

#include "qomall/qom/src/gtl_utility/gtutrace.h"
#include "qomall/qom/src/gtl_utility/gtuunicodeutil.h"

#include <atomic>
#include <locale>
#include <sstream>

namespace gtl {

namespace {
// Relaxed access makes the value itself free of data races but orders no other data between
// threads.
std::atomic<uint32_t> s_nDefaultCode{GTU_STRING_CODE_ACP};
}

uint32_t GtxGetDefaultStringCode()
{
    return s_nDefaultCode.load(std::memory_order_relaxed);
}
void GtxSetDefaultStringCode(uint32_t nCode)
{
    s_nDefaultCode.store(nCode, std::memory_order_relaxed);
}

GtuString::GtuString(const char* acText, uint32_t nCode) : m_nCode(nCode), m_strText(acText ? acText : "") { }

GtuString::GtuString(const std::string& strText, uint32_t nCode) : m_nCode(nCode), m_strText(strText) { }

GtuString& GtuString::operator=(const char* acText)
{
    m_strText = acText ? acText : "";
    m_nCode = GtxGetDefaultStringCode();
    return *this;
}

std::string GtuString::ToStdString(const GtuString& str)
{
    // GetString may convert in place, so it runs on a copy.
    GtuString copy(str);
    return copy.GetString();
}

std::string GtxLexicalCast(uint64_t nValue)
{
    GTU_TRY_BEGIN("GtxLexicalCast")
        std::ostringstream oss;
        oss.imbue(std::locale::classic()); // no digit grouping of a user's locale
        oss << nValue;
        GTU_REQUIRE(!!oss, "!!oss");
        std::string strValue = oss.str();
        // Even 0 yields one digit, so an empty text can only mean failure.
        GTU_REQUIRE(!strValue.empty(), "!strValue.empty()");
        return strValue;
    GTU_TRY_END
}

std::string& GtuString::GetString()
{
    GTU_TRY_BEGIN("GtuString::GetString")
        const uint32_t nDefault = GtxGetDefaultStringCode();
        // Changing the default later makes the next call convert again, which also alters text
        // seen through a reference returned earlier. Any default other than UTF-8 takes the
        // conversion to ANSI.
        if (m_nCode != nDefault) {
            m_strText = nDefault == GTU_STRING_CODE_UTF8 ? GtuUnicodeUtil::ConvertStringAcpToUTF8(m_strText)
                                                         : GtuUnicodeUtil::ConvertStringUTF8ToAcp(m_strText);
            // Set only after the conversion succeeds; if it throws, the old text keeps its old
            // code.
            m_nCode = nDefault;
        }
        return m_strText;
    GTU_TRY_END
}

std::string GtuString::GetAcpString() const
{
    GTU_TRY_BEGIN("GtuString::GetAcpString")
        return m_nCode == GTU_STRING_CODE_UTF8 ? GtuUnicodeUtil::ConvertStringUTF8ToAcp(m_strText) : m_strText;
    GTU_TRY_END
}

std::string GtuString::GetUTF8String() const
{
    GTU_TRY_BEGIN("GtuString::GetUTF8String")
        return m_nCode == GTU_STRING_CODE_ACP ? GtuUnicodeUtil::ConvertStringAcpToUTF8(m_strText) : m_strText;
    GTU_TRY_END
}

int GtuString::CompareText(const GtuString& other) const
{
    GTU_TRY_BEGIN("GtuString::CompareText")
        if (m_nCode == other.m_nCode) return m_strText.compare(other.m_strText);
        return GetUTF8String().compare(other.GetUTF8String());
    GTU_TRY_END
}

} // namespace gtl
