/*
 * Finds the alias that a path of indexes names by walking down through nested element owners. In
 * each round FindAlias cuts off the first index, parses it and looks it up in the current owner's
 * child scope. Unless it was the last index, the alias is resolved to the owner that the next
 * round searches. Nothing is cached, so each call starts again at the root owner.
 */
#include "qomall/qom/src/gtl_model/gtmaliaspath.h"

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <cctype>
#include <vector>

namespace gtl {

GtmAliasPath::GtmAliasPath(const GtmSmartPtr<GtmElementOwner>& pzRootOwner, const std::string& strIdPath)
    : m_pzRootOwner(pzRootOwner), m_strIdPath(strIdPath)
{
}

GtmAliasPath::~GtmAliasPath() = default;

bool GtmAliasPath::IsValid() const
{
    GTU_TRY_BEGIN("GtmAliasPath::IsValid")
        return !m_pzRootOwner.IsNull() && !m_pzRootOwner->IsDeletedObject() && !m_strIdPath.empty();
    GTU_TRY_END
}

void GtmAliasPath::SeparatePath(const std::string& strPath, std::string* pstrHead, std::string* pstrRest)
{
    GTU_TRY_BEGIN("GtmAliasPath::SeparatePath")
        const size_t nSlash = strPath.find('/');
        // Without a slash nSlash is npos and substr returns the whole text. strPath is read again
        // below, so pstrHead must not point to it.
        if (pstrHead) *pstrHead = strPath.substr(0, nSlash);
        if (pstrRest) *pstrRest = nSlash == std::string::npos ? std::string() : strPath.substr(nSlash + 1);
    GTU_TRY_END
}

std::optional<int32_t> GtmAliasPath::ParseIndex(const std::string& strHead)
{
    // atol of a 32-bit long, in the classic C locale: blanks, a sign, decimal digits.
    size_t i = 0;
    while (i < strHead.size() && std::isspace(static_cast<unsigned char>(strHead[i])) != 0) ++i;
    bool bNegative = false;
    if (i < strHead.size() && (strHead[i] == '+' || strHead[i] == '-')) bNegative = strHead[i++] == '-';
    int64_t iValue = 0;
    for (; i < strHead.size() && strHead[i] >= '0' && strHead[i] <= '9'; ++i) {
        iValue = iValue * 10 + (strHead[i] - '0');
        // Refused: an index beyond 32 bits (a 64-bit atol would name another alias).
        if (iValue > int64_t{INT32_MAX} + (bNegative ? 1 : 0)) return std::nullopt;
    }
    return static_cast<int32_t>(bNegative ? -iValue : iValue);
}

void GtmAliasPath::LookupAliasInOwner(const GtmSmartPtr<GtmElementOwner>& pzOwner,
                                      GtmSmartPtr<GtmElementAlias>& rpzAlias, int64_t iIndex)
{
    GTU_TRY_BEGIN("GtmAliasPath::LookupAliasInOwner")
        rpzAlias.Reset();
        GTU_REQUIRE(!pzOwner.IsNull(), "!pzOwner.IsNull()");
        GtmSmartPtr<GtmElementOwnerScope> pzScope;
        pzOwner->OnGetChildScope(pzScope);
        GTU_REQUIRE(!pzScope.IsNull(), "!pzScope.IsNull()");
        pzScope->LookupElementAliasById(rpzAlias, iIndex);
    GTU_TRY_END
}

void GtmAliasPath::FindAlias(GtmSmartPtr<GtmElementAlias>& rpzAlias, bool* pbLoaded) const
{
    GTU_TRY_BEGIN("GtmAliasPath::FindAlias")
        rpzAlias.Reset();
        GTU_REQUIRE(IsValid(), "IsValid()");
        // Set before the walk, so that the early return for an index that does not fit leaves it
        // true.
        if (pbLoaded) *pbLoaded = true;
        GtmSmartPtr<GtmElementOwner> pzOwner = m_pzRootOwner;
        std::string strRest = m_strIdPath;
        for (;;) {
            std::string strHead;
            std::string strAfter;
            SeparatePath(strRest, &strHead, &strAfter);
            const std::optional<int32_t> iIndex = ParseIndex(strHead);
            if (!iIndex) return; // names no alias, whatever is loaded
            GtmSmartPtr<GtmElementAlias> pzAlias;
            LookupAliasInOwner(pzOwner, pzAlias, *iIndex);
            if (pzAlias.IsNull()) {
                // In an owner that is not loaded yet the alias may still turn up later, so the
                // answer is not final.
                if (pbLoaded) *pbLoaded = pzOwner->IsLoaded();
                return;
            }
            // A trailing slash leaves an empty rest too, so "2/" names the same alias as "2".
            if (strAfter.empty()) {
                rpzAlias = pzAlias;
                return;
            }
            std::vector<GtmSmartPtr<GtmElement>> zElements;
            pzAlias->Resolve(&zElements);
            // The walk can only go on through one element, and the cast below demands that it is
            // an owner.
            GTU_REQUIRE(zElements.size() == 1, "zElements.size() == 1");
            GtmSmartPtr<GtmElementOwner> pzSubOwner(GtxDynamicCast<GtmElementOwner>(zElements.front().Get()));
            GTU_REQUIRE(!pzSubOwner.IsNull(), "!pzSubOwner.IsNull()");
            pzOwner = pzSubOwner;
            strRest = strAfter;
        }
    GTU_TRY_END
}

} // namespace gtl
