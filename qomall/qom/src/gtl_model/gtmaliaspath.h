// The path of an alias through nested element owners: a root owner and the decimal alias indexes
// joined by "/", outermost first, the alias's own index last (2/7: the alias 7 in the scope of
// the owner that the alias 2 of the root owner's scope stands for). A plain value; it holds its
// root owner by a counted pointer.
//
// Indexes in a path are signed 32-bit decimal numbers: a head that does not fit names no alias.
#pragma once

#include "qomall/qom/src/gtl_model/gtmelementalias.h"
#include "qomall/qom/src/gtl_model/gtmelementowner.h"
#include "qomall/qom/src/gtl_model/gtmsmartptr.h"

#include <cstdint>
#include <optional>
#include <string>

namespace gtl {

class GtmAliasPath {
public:
    GtmAliasPath() = default;
    GtmAliasPath(const GtmSmartPtr<GtmElementOwner>& pzRootOwner, const std::string& strIdPath);
    virtual ~GtmAliasPath();
    GtmAliasPath(const GtmAliasPath&) = default;
    GtmAliasPath& operator=(const GtmAliasPath&) = default;

    GtmSmartPtr<GtmElementOwner> GetRootOwner() const { return m_pzRootOwner; }
    std::string GetPath() const { return m_strIdPath; }
    // True when the root owner is set and not deleted and the text is not empty.
    bool IsValid() const;

    // Splits at the first "/": the text before and the text after; without one the whole text
    // and an empty rest. Either output may be null.
    static void SeparatePath(const std::string& strPath, std::string* pstrHead, std::string* pstrRest);
    // The index of one head, read as the C library's atol reads a 32-bit long (leading blanks, a
    // sign, the digits up to the first other character; 0 without digits); nothing when the
    // digits do not fit in 32 bits.
    static std::optional<int32_t> ParseIndex(const std::string& strHead);

    // The alias the path names, walking from the root owner down; null when an alias on the way
    // is missing (or its index does not fit in 32 bits). *pbLoaded (when given) says whether a
    // missing alias is final: the IsLoaded answer of the owner where the walk stopped (true for an
    // index that does not fit). Raises GtuRuntimeError "IsValid()", "zElements.size() == 1" and
    // "!pzSubOwner.IsNull()" (an alias on the way that does not stand for one element owner).
    void FindAlias(GtmSmartPtr<GtmElementAlias>& rpzAlias, bool* pbLoaded = nullptr) const;
    // The alias of that index in the owner's child scope; null when none. Raises GtuRuntimeError
    // "!pzScope.IsNull()" for an owner without child scope.
    static void LookupAliasInOwner(const GtmSmartPtr<GtmElementOwner>& pzOwner, GtmSmartPtr<GtmElementAlias>& rpzAlias,
                                   int64_t iIndex);

private:
    GtmSmartPtr<GtmElementOwner> m_pzRootOwner;
    std::string m_strIdPath;
};

} // namespace gtl
