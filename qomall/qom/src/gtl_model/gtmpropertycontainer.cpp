/*
 * Keeps an object's properties as an unsorted list of values, each carrying its meaning code in
 * its slot word. Calls that take a string key first turn it into a code through the owner's model
 * session and then go on to the form that takes a code. Single-property reads pass through the
 * OnGetProperty hook, while setting and removing search the stored list directly and surround the
 * change with the modification hooks and a change notice to the owner object. Raw archives carry
 * the codes themselves; other archives carry key texts, which loading turns back into codes of the
 * current session.
 */
#include "qomall/qom/src/gtl_model/gtmpropertycontainer.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmhatchingpattern.h"
#include "qomall/qom/src/gtl_model/gtmmodelsession.h"
#include "qomall/qom/src/gtl_model/gtmobject.h"
#include "qomall/qom/src/gtl_model/gtmsingleton.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <map>

namespace gtl {

namespace {

// The type word of arrays that a transformation drops.
constexpr uint32_t st_DroppedArrayType = GtxMakePropertyType(GTM_PROPTYPE_FLOATING_ARRAY, 3);

// The library version of "GTL" from which values of majors 16 and up are stored.
constexpr uint32_t st_LibVersionWithInteger64 = 2;

// Expects the major type alone, not a whole type word; IsCopiablePropertyFrom masks out the low
// byte before calling. The upper bound turns down majors beyond the last one known here.
bool st_IsCopiableMajor(uint32_t nMajor)
{
    return nMajor != GTM_PROPTYPE_EMPTY && nMajor != GTM_PROPTYPE_INVALID && nMajor != GTM_PROPTYPE_CANCELLED
        && nMajor <= GTM_PROPTYPE_LAST;
}

// Whether a non-raw archive stores the value.
bool st_IsStoredOutsideRaw(const GtmArchive& ar, const GtmPropertyValue& value)
{
    const uint32_t nMajor = value.GetPropertyMajorType();
    if (nMajor == GTM_PROPTYPE_EMPTY) return false;
    // A hatching reference that names no pattern of a session is left out.
    if (nMajor == GTM_PROPTYPE_HATCHING_PATTERN) {
        const GtuRefCountPtr<GtmHatchingPattern> pzPattern = value.GetHatchingPattern();
        if (pzPattern.IsNull() || pzPattern->GetModelSession() == nullptr) return false;
    }
    // For an older library version the value is left out and the save goes on. With library
    // version 1 a value of major GTM_PROPTYPE_INTEGER_64 or above is skipped; with version 2 it is
    // stored.
    if (ar.GetLibVersion() < st_LibVersionWithInteger64 && nMajor >= GTM_PROPTYPE_INTEGER_64) return false;
    return true;
}

// Keys given by callers are read in the default string code, unlike the keys in non-raw archives,
// which are written as UTF-8.
GtuString st_KeyString(const std::string& strKey)
{
    return GtuString(strKey, GtxGetDefaultStringCode());
}

} // namespace

GtmPropertyContainer::~GtmPropertyContainer() = default;

// Default answer of the read hook: the stored list and nothing else. GetProperty, GetPropertyType
// and SetPropertyFrom all come through here, but SetProperty and OnRemoveProperty do not, so a
// value supplied only by an override cannot be removed by the default removal.
GtmPropertyValue* GtmPropertyContainer::OnGetProperty(uint32_t nCode)
{
    return GetStoredProperty(nCode);
}

// Scans the list from the front and compares slot words; there is no index beside the list to keep
// in step. Gives -1 when the code is not stored, so callers must test the sign before casting to
// size_t.
int32_t GtmPropertyContainer::FindKeyIndexFromMap(uint32_t nCode) const
{
    GTU_TRY_BEGIN("GtmPropertyContainer::FindKeyIndexFromMap")
        for (size_t i = 0; i < m_zEntries.size(); ++i) {
            if (m_zEntries[i].GetSlotWord() == nCode) return static_cast<int32_t>(i);
        }
        return -1;
    GTU_TRY_END
}

// The pointer leads into m_zEntries itself. It must not be kept across a call that adds or removes
// a property, since RebuildList replaces the whole list.
GtmPropertyValue* GtmPropertyContainer::GetStoredProperty(uint32_t nCode)
{
    GTU_TRY_BEGIN("GtmPropertyContainer::GetStoredProperty")
        const int32_t iIndex = FindKeyIndexFromMap(nCode);
        return iIndex < 0 ? nullptr : &m_zEntries[static_cast<size_t>(iIndex)];
    GTU_TRY_END
}

// A null pOut makes this a plain test for presence. When the result is false, pOut is left as it
// was.
bool GtmPropertyContainer::GetProperty(uint32_t nCode, GtmPropertyValue* pOut)
{
    GTU_TRY_BEGIN("GtmPropertyContainer::GetProperty")
        const GtmPropertyValue* pStored = OnGetProperty(nCode);
        if (!pStored) return false;
        if (pOut) *pOut = *pStored;
        return true;
    GTU_TRY_END
}

bool GtmPropertyContainer::GetProperty(const std::string& strKey, GtmPropertyValue* pOut)
{
    GTU_TRY_BEGIN("GtmPropertyContainer::GetProperty")
        return GetProperty(GetMeaningCode(strKey), pOut);
    GTU_TRY_END
}

// Gives 0 when the hook finds no value.
uint32_t GtmPropertyContainer::GetPropertyType(uint32_t nCode)
{
    GTU_TRY_BEGIN("GtmPropertyContainer::GetPropertyType")
        const GtmPropertyValue* pStored = OnGetProperty(nCode);
        return pStored ? pStored->GetPropertyType() : 0;
    GTU_TRY_END
}

uint32_t GtmPropertyContainer::GetPropertyType(const std::string& strKey)
{
    GTU_TRY_BEGIN("GtmPropertyContainer::GetPropertyType")
        return GetPropertyType(GetMeaningCode(strKey));
    GTU_TRY_END
}

uint32_t GtmPropertyContainer::GetMeaningCode(const std::string& strKey)
{
    GTU_TRY_BEGIN("GtmPropertyContainer::GetMeaningCode")
        return static_cast<uint32_t>(
            GetModelSessionForPropertyContainer()->GetMeaningCodeFromKey(CODE_CATEGORY_PROPERTY, st_KeyString(strKey)));
    GTU_TRY_END
}

std::string GtmPropertyContainer::GetKeyFromMeaningCode(uint32_t nCode)
{
    GTU_TRY_BEGIN("GtmPropertyContainer::GetKeyFromMeaningCode")
        GtuString strKey = GetModelSessionForPropertyContainer()->GetKeyFromMeaningCode(CODE_CATEGORY_PROPERTY,
                                                                                        static_cast<int32_t>(nCode));
        return strKey.GetString();
    GTU_TRY_END
}

// Raises an error when the owner has no session, so string-key calls cannot work on such a
// container. The raw archive branches do not ask for a session.
GtmModelSession* GtmPropertyContainer::GetModelSessionForPropertyContainer()
{
    GTU_TRY_BEGIN("GtmPropertyContainer::GetModelSessionForPropertyContainer")
        GtmModelSession* pzModel = GetPropertyModelSession();
        GTU_REQUIRE(pzModel != nullptr, "pzModel != NULL");
        return pzModel;
    GTU_TRY_END
}

// Adds to whatever the set already holds; it is not cleared first. Each stored code needs a
// session lookup to get its key.
void GtmPropertyContainer::CollectAllStoredPropertyKey(std::set<std::string>* pzCollectedKeys)
{
    GTU_TRY_BEGIN("GtmPropertyContainer::CollectAllStoredPropertyKey")
        GTU_REQUIRE(pzCollectedKeys != nullptr, "pzCollectedKeys != NULL");
        for (const GtmPropertyValue& entry : m_zEntries)
            pzCollectedKeys->insert(GetKeyFromMeaningCode(entry.GetSlotWord()));
    GTU_TRY_END
}

void GtmPropertyContainer::OnCollectAllPropertyKey(std::set<std::string>* pzCollectedKeys)
{
    CollectAllStoredPropertyKey(pzCollectedKeys);
}

bool GtmPropertyContainer::OnIsEmptyPropertyContainer()
{
    return m_zEntries.empty();
}

// Replaces the list by its first nCount entries, plus one new entry under nCode if pAppended is
// given. nCount must not exceed the current size. With three entries, a call with 3 and a value
// gives four, the new one at index 3; a call with 2 and null drops the last.
void GtmPropertyContainer::RebuildList(size_t nCount, const GtmPropertyValue* pAppended, uint32_t nCode)
{
    std::vector<GtmPropertyValue> zNew(nCount + (pAppended ? 1 : 0));
    for (size_t i = 0; i < nCount; ++i) {
        // Assigning a value does not carry the slot word over, so the code is set separately;
        // without that the entry could no longer be found.
        zNew[i] = m_zEntries[i];
        zNew[i].SetSlotWord(m_zEntries[i].GetSlotWord());
    }
    if (pAppended) {
        zNew[nCount] = *pAppended;
        zNew[nCount].SetSlotWord(nCode);
    }
    // The swap comes last, so pAppended may point into the old list, and an error while copying
    // leaves the container as it was.
    m_zEntries.swap(zNew); // the old list goes with zNew
}

// The order matters to observers: the pre-change hook and the owner's change notice run while the
// old value is still stored, and OnPropertyModified runs once the new one is in place. The index
// is looked up after the hook, so it fits the list as the hook left it.
void GtmPropertyContainer::SetProperty(uint32_t nCode, const GtmPropertyValue& value)
{
    GTU_TRY_BEGIN("GtmPropertyContainer::SetProperty")
        OnPrePropertyModified(nCode);
        GetPropertyOwnerObject()->NotifyChanged();
        const int32_t iIndex = FindKeyIndexFromMap(nCode);
        if (iIndex >= 0) {
            m_zEntries[static_cast<size_t>(iIndex)] = value; // keeps its code
        } else {
            RebuildList(m_zEntries.size(), &value, nCode);
        }
        OnPropertyModified(nCode);
    GTU_TRY_END
}

void GtmPropertyContainer::SetProperty(const std::string& strKey, const GtmPropertyValue& value)
{
    GTU_TRY_BEGIN("GtmPropertyContainer::SetProperty")
        SetProperty(GetMeaningCode(strKey), value);
    GTU_TRY_END
}

// The pre-change hook runs even if the code turns out not to be stored; OnPropertyModified follows
// only a real removal.
bool GtmPropertyContainer::RemoveProperty(uint32_t nCode)
{
    GTU_TRY_BEGIN("GtmPropertyContainer::RemoveProperty")
        OnPrePropertyModified(nCode);
        const bool bRemoved = OnRemoveProperty(nCode);
        if (bRemoved) OnPropertyModified(nCode);
        return bRemoved;
    GTU_TRY_END
}

bool GtmPropertyContainer::RemoveProperty(const std::string& strKey)
{
    GTU_TRY_BEGIN("GtmPropertyContainer::RemoveProperty")
        return RemoveProperty(GetMeaningCode(strKey));
    GTU_TRY_END
}

bool GtmPropertyContainer::OnRemoveProperty(uint32_t nCode)
{
    GTU_TRY_BEGIN("GtmPropertyContainer::OnRemoveProperty")
        const int32_t iIndex = FindKeyIndexFromMap(nCode);
        if (iIndex < 0) return false;
        // The owner is told before the entry goes, and only when there is one to remove.
        GetPropertyOwnerObject()->NotifyChanged();
        RemoveKeyFromMapByIndex(iIndex);
        return true;
    GTU_TRY_END
}

// Fills the gap with the last entry and then cuts the list by one, so the order of entries is not
// kept. Removing index 1 from A, B, C, D leaves A, D, C. Hooks and notices are the caller's task.
void GtmPropertyContainer::RemoveKeyFromMapByIndex(int32_t iIndex)
{
    GTU_TRY_BEGIN("GtmPropertyContainer::RemoveKeyFromMapByIndex")
        GTU_REQUIRE(iIndex >= 0 && static_cast<size_t>(iIndex) < m_zEntries.size(), "0 <= iIndex && iIndex < size()");
        if (m_zEntries.size() == 1) {
            m_zEntries.clear();
            return;
        }
        const size_t nIndex = static_cast<size_t>(iIndex);
        const size_t nLast = m_zEntries.size() - 1;
        if (nIndex != nLast) {
            m_zEntries[nIndex] = m_zEntries[nLast];
            m_zEntries[nIndex].SetSlotWord(m_zEntries[nLast].GetSlotWord());
        }
        m_zEntries[nLast].CleanUp();
        RebuildList(nLast, nullptr, 0);
    GTU_TRY_END
}

bool GtmPropertyContainer::IsCopiablePropertyFrom(const std::string& strKey, GtmPropertyContainer* pzSourceContainer)
{
    GTU_TRY_BEGIN("GtmPropertyContainer::IsCopiablePropertyFrom")
        GTU_REQUIRE(pzSourceContainer != nullptr, "pzSourceContainer != NULL");
        return st_IsCopiableMajor(pzSourceContainer->GetPropertyType(strKey) & 0xFFu);
    GTU_TRY_END
}

// Returns false and leaves this container alone if the source's value has no copiable type or its
// hook yields none. Otherwise the value goes in through SetProperty, with its hooks and change
// notice.
bool GtmPropertyContainer::SetPropertyFrom(const std::string& strKey, GtmPropertyContainer* pzSourceContainer)
{
    GTU_TRY_BEGIN("GtmPropertyContainer::SetPropertyFrom")
        if (!IsCopiablePropertyFrom(strKey, pzSourceContainer)) return false;
        const uint32_t nCode = GetMeaningCode(strKey);
        const GtmPropertyValue* pValue = pzSourceContainer->OnGetProperty(nCode);
        // A source hook may copy what its stored list lacks; without a value nothing is copied.
        if (!pValue) return false;
        const GtmPropertyValue value(*pValue); // the source may be this container
        SetProperty(strKey, value);
        return true;
    GTU_TRY_END
}

// Transforms each value in place and drops arrays of st_DroppedArrayType. The owner is notified
// once, up front; the property modification hooks do not run for single entries.
void GtmPropertyContainer::TransformProperties(double dZeroTol, const double adMatrix[16])
{
    GTU_TRY_BEGIN("GtmPropertyContainer::TransformProperties")
        GetPropertyOwnerObject()->NotifyChanged();
        for (size_t i = 0; i < m_zEntries.size();) {
            try {
                if (m_zEntries[i].GetPropertyType() == st_DroppedArrayType) {
                    RemoveKeyFromMapByIndex(static_cast<int32_t>(i));
                    // The index stays put because removal moves the last entry into this place.
                    // With X, dropped, Y the removal at index 1 leaves X, Y, and Y is then
                    // examined at index 1.
                    continue; // the entry moved here is examined next
                }
                GtmPropertyValue::TransformProperties(m_zEntries[i], dZeroTol, adMatrix);
            } catch (const GtuException& e) {
                // A GtuException on one entry is traced and the loop moves on to the next, so one
                // bad value does not keep the others from being transformed.
                GtxTraceIgnoredError("GtmPropertyContainer::TransformProperties", e.GetSerialNumber(),
                                     "unexpected exception", __FILE__, __LINE__);
            }
            ++i;
        }
    GTU_TRY_END
}

void GtmPropertyContainer::Serialize(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmPropertyContainer::Serialize")
        if (ar.IsStoring()) {
            ar << *this;
        } else {
            ar >> *this;
        }
    GTU_TRY_END
}

GtmArchive& operator<<(GtmArchive& ar, const GtmPropertyContainer& container)
{
    GTU_TRY_BEGIN("operator<<(GtmArchive& ar, const GtmPropertyContainer& container)")
        if (ar.IsRaw()) {
            // The raw form writes every entry in list order, without the filter used below and
            // without key texts.
            ar << static_cast<uint32_t>(container.m_zEntries.size());
            for (const GtmPropertyValue& entry : container.m_zEntries) ar << entry.GetSlotWord() << entry;
            return ar;
        }
        // Keys by their UTF-8 text, in ascending byte order.
        auto& rContainer = const_cast<GtmPropertyContainer&>(container);
        // The map sorts the keys, so the output does not depend on the list order that removals
        // shuffle. Should two codes yield the same text, emplace keeps the first.
        std::map<std::string, size_t> zGathered;
        for (size_t i = 0; i < container.m_zEntries.size(); ++i) {
            const GtmPropertyValue& entry = container.m_zEntries[i];
            if (!st_IsStoredOutsideRaw(ar, entry)) continue;
            const GtuString strKey = rContainer.GetModelSessionForPropertyContainer()->GetKeyFromMeaningCode(
                CODE_CATEGORY_PROPERTY, static_cast<int32_t>(entry.GetSlotWord()));
            zGathered.emplace(strKey.GetUTF8String(), i);
        }
        // The count comes from the filtered map, not the list, so it matches the records that
        // follow.
        ar << static_cast<uint32_t>(zGathered.size());
        for (const auto& [strKey, nIndex] : zGathered) {
            ar << GtuString(strKey, GTU_STRING_CODE_UTF8) << container.m_zEntries[nIndex];
        }
        return ar;
    GTU_TRY_END
}

GtmArchive& operator>>(GtmArchive& ar, GtmPropertyContainer& container)
{
    GTU_TRY_BEGIN("operator>>(GtmArchive& ar, GtmPropertyContainer& container)")
        if (ar.IsRaw()) {
            // The raw list is built aside and swapped in at the end, so a failed read leaves the
            // old entries in place.
            GtmPropertyValueList zPairs;
            ar >> zPairs;
            std::vector<GtmPropertyValue> zEntries(zPairs.size());
            for (size_t i = 0; i < zPairs.size(); ++i) {
                zEntries[i] = zPairs[i].second;
                zEntries[i].SetSlotWord(zPairs[i].first);
            }
            container.m_zEntries.swap(zEntries);
            return ar;
        }
        // Fetched before anything is read or cleared, so a missing session raises an error with
        // the old entries intact, even if the archive holds no properties.
        GtmModelSession* pzSession = container.GetModelSessionForPropertyContainer();
        // safety: each entry takes at least a key length and a type word
        const uint32_t nCount = ar.ReadCheckedChunkCount(2 * ar.MinIntegerBytes(4));
        container.m_zEntries.clear();
        container.m_zEntries.resize(nCount);
        size_t nFilled = 0;
        for (uint32_t i = 0; i < nCount; ++i) {
            GtuString strKey;
            ar >> strKey;
            const auto nCode = static_cast<uint32_t>(pzSession->GetMeaningCodeFromKey(CODE_CATEGORY_PROPERTY, strKey));
            // safety: a key stored twice keeps its first value, so codes stay unique
            if (container.FindKeyIndexFromMap(nCode) >= 0) {
                // The value must still be read, or the next key would be read from the middle of
                // this record.
                GtmPropertyValue dropped;
                ar >> dropped;
                continue;
            }
            // nFilled runs behind i once a key has been dropped. With four records whose third
            // repeats the first, the entries land at 0, 1 and 2, and the rebuild below cuts the
            // list from four to three.
            GtmPropertyValue& entry = container.m_zEntries[nFilled++];
            entry.SetSlotWord(nCode);
            ar >> entry;
        }
        if (nFilled < nCount) container.RebuildList(nFilled, nullptr, 0);
        return ar;
    GTU_TRY_END
}

} // namespace gtl
