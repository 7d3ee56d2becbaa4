/*
 * Keeps an attribute's type, Tav2 records and Tav2 property list, and copies, transforms and
 * archives them. Record i is either a text, stored as a property under a key made from i, or a
 * binary block in a sparse map; setting a record in one form removes the other. The allocation
 * length limits which indexes may be set, while the data length limits which blocks are copied and
 * archived. A transform scans numbers out of the texts, applies the matrix and writes them back
 * through the ordinary setters.
 */
#include "qomall/qom/src/gtl_model/gtmattribute.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmattributetav2propertyutil.h"
#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"
#include "qomall/qom/src/gtl_model/gtmenumattributetype.h"
#include "qomall/qom/src/gtl_model/gtmmodelsession.h"
#include "qomall/qom/src/gtl_model/gtmobjectplugin.h"
#include "qomall/qom/src/gtl_model/gtmpropertyvalue.h"
#include "qomall/qom/src/gtl_model/gtmsingleton.h"
#include "qomall/qom/src/gtl_utility/gtucwrappers.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"
#include "qomall/qom/src/nurbs/gtxtransform.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmAttribute, GtmElement)

namespace {

// The key of record i's text form: "$TAV2Data/$<i>".
std::string st_RecordKey(int32_t i)
{
    return GtxMakeIndexedPropertyKey(GTM_TAV2_DATA_KEY, i);
}

// The index of a record key made by st_RecordKey; false for any other key.
bool st_ParseRecordKey(const std::string& strKey, int32_t* piIndex)
{
    static const std::string strPrefix = std::string(GTM_TAV2_DATA_KEY) + "/$";
    if (strKey.size() <= strPrefix.size() || strKey.compare(0, strPrefix.size(), strPrefix) != 0) return false;
    int64_t iValue = 0;
    const char* pEnd = strKey.data() + strKey.size();
    // The digits must run to the very end of the key, so a key with further text after the number
    // is refused.
    const auto zResult = std::from_chars(strKey.data() + strPrefix.size(), pEnd, iValue);
    if (zResult.ec != std::errc() || zResult.ptr != pEnd) return false;
    // Parsed in 64 bits so that an index such as 3000000000 is still seen as a number and refused
    // here, not cut by the cast below.
    if (iValue < 0 || iValue > std::numeric_limits<int32_t>::max()) return false;
    *piIndex = static_cast<int32_t>(iValue);
    // "007" parses to 7, but the key made for 7 ends in a single digit, so the comparison fails
    // and the key is not taken for a record.
    return st_RecordKey(*piIndex) == strKey; // the one spelling that the attribute makes
}

// Two texts are equal when their codes and bytes are, or, with different codes, when both read
// in the process-wide default code are.
bool st_IsSameText(const GtuString& strA, const GtuString& strB)
{
    if (strA.GetCode() == strB.GetCode())
        return strA.GetCode() == GTU_STRING_CODE_UTF8 ? strA.GetUTF8String() == strB.GetUTF8String()
                                                      : strA.GetAcpString() == strB.GetAcpString();
    // GetString converts in place, so the work is done on copies and the arguments keep their
    // codes.
    GtuString strCopyA = strA;
    GtuString strCopyB = strB;
    return strCopyA.GetString() == strCopyB.GetString();
}

// A formatted text; a failed or cut format is a failure of the step.
std::string st_Formatted(int32_t nWritten, const char* acBuffer)
{
    // The count becomes the string's length, so a negative one has to be stopped before the cast
    // to size_t.
    GTU_REQUIRE(nWritten >= 0, "nWritten >= 0");
    return std::string(acBuffer, static_cast<size_t>(nWritten));
}

// What a triple of numbers stands for.
enum class st_Kind { point, direction };

// Rewrites the numbers of one attribute's texts; each step traces and swallows its failure.
class st_Transformer {
public:
    // The attribute is borrowed and must outlive this object. Whether one-line values keep their
    // length is decided once, from the attribute's type, and then holds for all steps.
    st_Transformer(GtmAttribute* pzAttr, double dZeroTol, const double adMatrix[16])
        : m_pzAttr(pzAttr), m_dZeroTol(dZeroTol),
          m_bKeep(GtmEnumAttributeType(pzAttr->GetAttributeType()).IsKeep1LineLengthOfAttributeProperty())
    {
        // The size is taken from the member, because the array parameter is really a pointer; it
        // comes to 16 doubles.
        std::memcpy(m_adMatrix, adMatrix, sizeof m_adMatrix);
    }

    // Rewrites text record iData as three 25-column numbers, 75 characters in all. The store is
    // the last action, so a record that is absent or does not begin with three numbers fails a
    // check and stays as it was.
    void TransformTav2Data(int32_t iData, st_Kind eKind)
    {
        GTU_RESULT_BEGIN("st_Transformer::TransformTav2Data")
        GTU_REQUIRE(iData < m_pzAttr->GetTav2DataLength(), "iData < m_pzAttr->GetTav2DataLength()");
        const std::string strText = m_pzAttr->GetTav2DataAt(iData);
        double ad[3] = {};
        const int32_t iRcF = gtx_sscanf3(strText.c_str(), "%lf%lf%lf", &ad[0], &ad[1], &ad[2]);
        GTU_REQUIRE(iRcF == 3, "iRcF == 3");
        Apply(eKind, ad);
        char acBuffer[128];
        m_pzAttr->SetTav2DataAt(
            iData,
            st_Formatted(gtx_sprintf(acBuffer, sizeof acBuffer, "%25.16E%25.16E%25.16E", ad[0], ad[1], ad[2]),
                         acBuffer));
        GTU_RESULT_END(return )
    }

    // Handles properties whose value is one triple. A value that does not scan ends the loop:
    // properties of the name met earlier are already rewritten, later ones are not reached.
    void TransformTav2Property(const char* acName, int32_t iMode, bool bFirstOnly, st_Kind eKind)
    {
        GTU_RESULT_BEGIN("st_Transformer::TransformTav2Property")
        ForEachProperty(acName, iMode, bFirstOnly, [&](std::string strValue) {
            double ad[3] = {};
            const int32_t iRcF = gtx_sscanf3(strValue.c_str(), "%lf%lf%lf", &ad[0], &ad[1], &ad[2]);
            GTU_REQUIRE(iRcF == 3, "iRcF == 3");
            Apply(eKind, ad);
            char acBuffer[128];
            return st_Formatted(gtx_sprintf(acBuffer, sizeof acBuffer, "%25.16E%25.16E%25.16E", ad[0], ad[1], ad[2]),
                                acBuffer);
        });
        GTU_RESULT_END(return )
    }

    // The two triples can be of different kinds: PLANE is a point and a direction, TXTPLANE two
    // directions.
    void TransformTav2Property2Vector(const char* acName, int32_t iMode, bool bFirstOnly, st_Kind eKind1,
                                      st_Kind eKind2)
    {
        GTU_RESULT_BEGIN("st_Transformer::TransformTav2Property2Vector")
        ForEachProperty(acName, iMode, bFirstOnly, [&](std::string strValue) {
            double ad[6] = {};
            const int32_t iRcF
                = gtx_sscanf6(strValue.c_str(), "%lf%lf%lf%lf%lf%lf", &ad[0], &ad[1], &ad[2], &ad[3], &ad[4], &ad[5]);
            GTU_REQUIRE(iRcF == 6, "iRcF == 6");
            Apply(eKind1, ad);
            Apply(eKind2, ad + 3);
            char acBuffer[256];
            // The first triple takes 75 columns and the five spaces bring it to 80, one full Tav2
            // line, so the second triple starts on a line of its own.
            return st_Formatted(gtx_sprintf(acBuffer, sizeof acBuffer,
                                            "%25.16E%25.16E%25.16E     %25.16E%25.16E%25.16E", ad[0], ad[1], ad[2],
                                            ad[3], ad[4], ad[5]),
                                acBuffer);
        });
        GTU_RESULT_END(return )
    }

    // Each inner step swallows its own failure, so an unreadable POSI does not keep DIRC, NORM or
    // ARWPOSI from being transformed.
    void TransformTav2PmiData(int32_t iMode, bool bAllArrows)
    {
        GTU_RESULT_BEGIN("st_Transformer::TransformTav2PmiData")
        TransformTav2Property("POSI", iMode, true, st_Kind::point);
        TransformTav2Property("DIRC", iMode, true, st_Kind::direction);
        TransformTav2Property("NORM", iMode, true, st_Kind::direction);
        // The flag is turned round here: all arrows wanted means that the loop must not stop after
        // the first match.
        TransformTav2Property("ARWPOSI", iMode, !bAllArrows, st_Kind::point);
        GTU_RESULT_END(return )
    }

    void TransformDimWitness(int32_t iMode)
    {
        GTU_RESULT_BEGIN("st_Transformer::TransformDimWitness")
        ForEachProperty("WITNESS", iMode, false, [&](std::string strValue) {
            double ad[8] = {};
            long an[2] = {};
            const int32_t iRcF = gtx_sscanf10(strValue.c_str(), "%lf%lf%lf%lf%lf%lf%lf%lf%ld%ld", &ad[0], &ad[1],
                                              &ad[2], &ad[3], &ad[4], &ad[5], &ad[6], &ad[7], &an[0], &an[1]);
            // All ten fields are required although only the first six are transformed; the last
            // two reals and the two integers are read so that they can be printed back unchanged.
            GTU_REQUIRE(iRcF == 10, "iRcF == 10");
            Apply(st_Kind::point, ad);
            Apply(st_Kind::direction, ad + 3);
            char acBuffer[512];
            return st_Formatted(gtx_sprintf(acBuffer, sizeof acBuffer,
                                            "%25.16E%25.16E%25.16E     %25.16E%25.16E%25.16E     %25.16E%25.16E        "
                                            "                      %8ld%8ld",
                                            ad[0], ad[1], ad[2], ad[3], ad[4], ad[5], ad[6], ad[7], an[0], an[1]),
                                acBuffer);
        });
        GTU_RESULT_END(return )
    }

    void TransformPolyline2DFrame()
    {
        GTU_RESULT_BEGIN("st_Transformer::TransformPolyline2DFrame")
        ForEachProperty("2D_FRAME", 0, true, [&](std::string strValue) {
            double ad[9] = {};
            const int32_t iRcF = gtx_sscanf9(strValue.c_str(), "%lf%lf%lf%lf%lf%lf%lf%lf%lf", &ad[0], &ad[1], &ad[2],
                                             &ad[3], &ad[4], &ad[5], &ad[6], &ad[7], &ad[8]);
            GTU_REQUIRE(iRcF == 9, "iRcF == 9");
            // The nine numbers are one point followed by two directions, and each triple is padded
            // to start on a multiple of 80 columns.
            Apply(st_Kind::point, ad);
            Apply(st_Kind::direction, ad + 3);
            Apply(st_Kind::direction, ad + 6);
            char acBuffer[512];
            return st_Formatted(gtx_sprintf(acBuffer, sizeof acBuffer,
                                            "%25.16E%25.16E%25.16E     %25.16E%25.16E%25.16E     %25.16E%25.16E%25.16E",
                                            ad[0], ad[1], ad[2], ad[3], ad[4], ad[5], ad[6], ad[7], ad[8]),
                                acBuffer);
        });
        GTU_RESULT_END(return )
    }

    void TransformPolyline3DPolyline()
    {
        GTU_RESULT_BEGIN("st_Transformer::TransformPolyline3DPolyline")
        ForEachProperty("3D_POLYLN", 0, false, [&](std::string strValue) {
            // The first line is not a point; each later whole line of 80 columns starts with one.
            const size_t nLines = strValue.size() / GTM_TAV2_LINE_LENGTH;
            // A value of 240 characters has three lines, so the points at offsets 80 and 160 are
            // rewritten. Characters after the last whole line are left as they are.
            for (size_t k = 1; k < nLines; ++k) {
                const size_t nAt = k * GTM_TAV2_LINE_LENGTH;
                double ad[3] = {};
                const int32_t iRcF = gtx_sscanf3(strValue.c_str() + nAt, "%lf%lf%lf", &ad[0], &ad[1], &ad[2]);
                // A failure here leaves the lambda before its return, so the property is stored
                // with every point transformed or not at all.
                GTU_REQUIRE(iRcF == 3, "iRcF == 3");
                Apply(st_Kind::point, ad);
                char acBuffer[128];
                // The new text is 75 columns of numbers and 5 spaces, exactly one line, so the
                // offsets of the lines still to come do not shift.
                strValue.replace(nAt, GTM_TAV2_LINE_LENGTH,
                                 st_Formatted(gtx_sprintf(acBuffer, sizeof acBuffer, "%25.16E%25.16E%25.16E     ",
                                                          ad[0], ad[1], ad[2]),
                                              acBuffer));
            }
            return strValue;
        });
        GTU_RESULT_END(return )
    }

private:
    // Works in place: the same triple is passed as input and output, so callers must not need the
    // old numbers afterwards.
    void Apply(st_Kind eKind, double ad[3]) const
    {
        if (eKind == st_Kind::point)
            GtxTransformCoord(m_dZeroTol, m_adMatrix, ad, ad);
        else
            GtxTransformDirection(m_dZeroTol, m_adMatrix, ad, ad);
    }

    // For each Tav2 property of the name, in list order (the first only when asked): its one-line
    // value rewritten by fnRewrite, stored in the mode.
    template <class F> void ForEachProperty(const char* acName, int32_t iMode, bool bFirstOnly, F&& fnRewrite)
    {
        const GtuString strName(acName, GTU_STRING_CODE_ACP);
        for (size_t i = 0; i < m_pzAttr->GetTav2PropertyCount(); ++i) {
            GtuString strStoredName;
            m_pzAttr->GetTav2PropertyRawDataAtForQomInternalUse(i, &strStoredName, nullptr);
            // The wanted name is in the ACP code; a stored name in another code still matches when
            // both read the same in the default code.
            if (!st_IsSameText(strStoredName, strName)) continue;
            GtuString strValue;
            // The scan formats work on the one-line form, not on the stored memory form.
            // SetTav2PropertyAt converts the result back, using the caller's mode.
            m_pzAttr->GetTav2PropertyAt(i, m_bKeep, nullptr, &strValue);
            const std::string strRewritten = fnRewrite(strValue.GetString());
            // The stored name is handed back to satisfy the setter's name check. Only the value at
            // i is replaced, so the list keeps its size and order and the loop can go on.
            m_pzAttr->SetTav2PropertyAt(i, strStoredName, GtuString(strRewritten, GtxGetDefaultStringCode()), iMode);
            if (bFirstOnly) break;
        }
    }

    GtmAttribute* m_pzAttr;
    double m_dZeroTol;
    double m_adMatrix[16];
    bool m_bKeep;
};

// What OnPostTransformProperties rewrites per attribute type.
enum class st_Steps { type1, pmi, type7, type17, type25 };
// One row per attribute type; the mode and the arrow flag are read for pmi rows only and are
// fillers in the others.
struct st_TypeSteps {
    uint32_t nType;
    st_Steps eSteps;
    int32_t iMode; // pmi: the storage mode
    bool bAllArrows; // pmi: every "ARWPOSI" (else the first only)
};
// A type without a row has nothing rewritten. Type 10 is the one pmi row that limits ARWPOSI to
// the first match.
constexpr st_TypeSteps st_TypeStepsTable[] = {
    {1, st_Steps::type1, 0, false}, {6, st_Steps::pmi, 1, true},   {7, st_Steps::type7, 0, false},
    {8, st_Steps::pmi, 0, true},    {10, st_Steps::pmi, 1, false}, {17, st_Steps::type17, 0, false},
    {21, st_Steps::pmi, 1, true},   {22, st_Steps::pmi, 1, true},  {25, st_Steps::type25, 0, false},
    {35, st_Steps::pmi, 0, true},
};

void st_RunSteps(const st_TypeSteps& zRow, st_Transformer& zTransformer)
{
    switch (zRow.eSteps) {
    case st_Steps::type1:
        // Record 2 is a point and records 3 to 5 are directions. Each call swallows its own
        // failure, so one bad record does not hold back the rest.
        zTransformer.TransformTav2Data(2, st_Kind::point);
        for (int32_t i = 3; i <= 5; ++i) zTransformer.TransformTav2Data(i, st_Kind::direction);
        break;
    case st_Steps::pmi: zTransformer.TransformTav2PmiData(zRow.iMode, zRow.bAllArrows); break;
    case st_Steps::type7:
        zTransformer.TransformTav2Property("POSI", 0, true, st_Kind::point);
        zTransformer.TransformTav2Property("DIREC", 0, true, st_Kind::direction);
        zTransformer.TransformTav2Property2Vector("PLANE", 0, true, st_Kind::point, st_Kind::direction);
        zTransformer.TransformTav2Property2Vector("TXTPLANE", 0, true, st_Kind::direction, st_Kind::direction);
        zTransformer.TransformTav2Property("CIRCLE_CENTER", 0, true, st_Kind::point);
        zTransformer.TransformDimWitness(0);
        break;
    case st_Steps::type17: zTransformer.TransformTav2Data(0, st_Kind::point); break;
    case st_Steps::type25:
        zTransformer.TransformPolyline2DFrame();
        zTransformer.TransformPolyline3DPolyline();
        break;
    }
}

} // namespace

GtmAttribute::GtmAttribute() : m_zOwnerScopeRUH(this) { }

// Dropping records can raise, for example when there is a relation list but no model session, so
// the cleanup stays inside the no-throw block.
GtmAttribute::~GtmAttribute()
{
    GTU_NOTHROW_BEGIN("GtmAttribute::~GtmAttribute")
        if (m_zTav2Data.nAllocationLength > 0) FreeTav2Data();
    GTU_NOTHROW_END
    // The owner-scope hook leaves its list as it goes.
}

// The change is announced before the member is written, so the type keeps its old value if the
// announcement raises.
void GtmAttribute::SetAttributeType(uint32_t nType)
{
    GTU_TRY_BEGIN("GtmAttribute::SetAttributeType")
        NotifyChanged();
        m_nAttributeType = nType;
    GTU_TRY_END
}

// The hook knows its owner only by a more general type, hence the cast; an owner of another class
// gives a null pointer.
GtmSmartPtr<GtmElementOwnerScope> GtmAttribute::GetElementOwnerScope() const
{
    return GtmSmartPtr<GtmElementOwnerScope>(
        GtxDynamicCast<GtmElementOwnerScope>(m_zOwnerScopeRUH.GetPairOwner().Get()));
}

void GtmAttribute::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmAttribute::OnDeleteElement")
        m_zOwnerScopeRUH.DetachAndNotify(); // DeleteElement holds the attribute meanwhile
        DeleteGenericRUHList();
    GTU_TRY_END
}

// ---------------------------------------------------------------------------------------------
// Properties backed by generic relations

bool GtmAttribute::GetElementProperty(const std::string& strKey, uint32_t* pnCount,
                                      std::vector<GtmGenericRUHListRelation*>* pvecRelations)
{
    // Treats the key as the name of a relation: it is turned into a meaning code, and the master
    // relations with that code are counted and, if wanted, collected. Both outputs are reset
    // first, so a false result comes with 0 and an empty vector. The collected pointers are
    // borrowed and should be used before relations are removed.
    GTU_TRY_BEGIN("GtmAttribute::GetElementProperty")
        if (pnCount) *pnCount = 0;
        if (pvecRelations) pvecRelations->clear();
        // Without a relation list there is nothing to find (and no relation code to make).
        if (!FindGenericRUHList()) return false;
        const uint32_t nCode = PrepareGruhMeaningCode(strKey);
        uint32_t nCount = 0;
        for (GtmGenericRUHListIterator it = GetGruhMasterListBegin(nCode); !(it == GetGruhMasterListEnd(nCode)); ++it) {
            if (pvecRelations) pvecRelations->push_back(it.GetCurrent());
            ++nCount;
        }
        if (pnCount) *pnCount = nCount;
        return nCount > 0;
    GTU_TRY_END
}

// A value property takes precedence over relations of the same key. A key found only as a relation
// reports GTM_PROPTYPE_INVALID, which tells it apart from 0, the answer for a key that is not
// there at all.
uint32_t GtmAttribute::OnGetPropertyTypeForQomInternalUse(const std::string& strKey)
{
    GTU_TRY_BEGIN("GtmAttribute::OnGetPropertyTypeForQomInternalUse")
        const uint32_t nType = GetPropertyType(strKey);
        if (nType != 0) return nType;
        return GetElementProperty(strKey, nullptr, nullptr) ? static_cast<uint32_t>(GTM_PROPTYPE_INVALID) : 0u;
    GTU_TRY_END
}

// A value property is removed first and ends the call, so relations under the same key stay until
// the next call. The result tells whether something was found under the key.
bool GtmAttribute::OnRemovePropertyForQomInternalUse(const std::string& strKey)
{
    GTU_TRY_BEGIN("GtmAttribute::OnRemovePropertyForQomInternalUse")
        if (RemoveProperty(strKey)) return true;
        std::vector<GtmGenericRUHListRelation*> vecRelations;
        if (!GetElementProperty(strKey, nullptr, &vecRelations)) return false;
        const uint32_t nCode = PrepareGruhMeaningCode(strKey);
        // The slaves are held while their relations go (a relation may be their only holder).
        std::vector<GtmSmartPtr<GtmElement>> vecSlaves;
        for (const GtmGenericRUHListRelation* pRelation : vecRelations)
            vecSlaves.push_back(pRelation->GetSlaveElement());
        // Runs over the held slaves, not over vecRelations, whose raw pointers may no longer be
        // valid once relations have started to go.
        for (const GtmSmartPtr<GtmElement>& pzSlave : vecSlaves)
            if (!pzSlave.IsNull()) RemoveGruhRelation(pzSlave, nCode);
        return true;
    GTU_TRY_END
}

// ---------------------------------------------------------------------------------------------
// Tav2 records

void GtmAttribute::ReserveTav2Data(int32_t n)
{
    // The allocation length only grows here and no memory is taken: blocks live in a map, and an
    // index without an entry is an empty slot.
    GTU_TRY_BEGIN("GtmAttribute::ReserveTav2Data")
        if (n > m_zTav2Data.nAllocationLength) m_zTav2Data.nAllocationLength = n; // new slots hold no block
    GTU_TRY_END
}

// Finds the indexes in iFrom up to but not including iTo that have something stored under their
// record key. Values and relations are both searched, since OnRemovePropertyForQomInternalUse
// removes either kind; the set merges an index found in both.
std::set<int32_t> GtmAttribute::CollectTextRecordIndexes(int32_t iFrom, int32_t iTo)
{
    std::set<int32_t> zIndexes;
    const auto fnTake = [&](const std::string& strKey) {
        int32_t i = 0;
        if (st_ParseRecordKey(strKey, &i) && i >= iFrom && i < iTo) zIndexes.insert(i);
    };
    if (GetPropertyCount() > 0) {
        std::set<std::string> zKeys;
        CollectAllStoredPropertyKey(&zKeys);
        for (const std::string& strKey : zKeys) fnTake(strKey);
    }
    if (const GtmGenericRUHList* pList = FindGenericRUHList()) {
        GtmModelSession* pzSession = GetModelSession();
        // A hook carries only a numeric meaning code and the session turns it back into a key, so
        // an attribute with a relation list needs a session here.
        GTU_REQUIRE(pzSession != nullptr, "pzSession != NULL");
        for (GtmGenericRUHHookList::Iterator it(*pList); !it.IsEnd(); it.Next()) {
            const auto* pHook = static_cast<const GtmGenericRUHListRelationHook*>(it.GetCurrentNode());
            // Only master relations count as properties of this attribute, as in
            // GetElementProperty, so a hook without one is passed over.
            if (!pHook->GetFirstMasterRelation()) continue;
            fnTake(
                pzSession->GetKeyFromMeaningCode(CODE_CATEGORY_RELATION, static_cast<int32_t>(pHook->GetMeaningCode()))
                    .GetUTF8String());
        }
    }
    return zIndexes;
}

void GtmAttribute::DropRecords(int32_t iFrom, int32_t iTo, GtmAttribute* pzKeep)
{
    // An empty range is normal when ResizeTav2Data grows: going from 5 records to 8 asks for the
    // range 8 to 5, and nothing is dropped.
    if (iFrom >= iTo) return;
    // Only the records that exist are visited, so a large length costs nothing by itself.
    const std::set<int32_t> zTextIndexes = CollectTextRecordIndexes(iFrom, iTo);
    // The map is ordered, so the walk starts at the first block in the range; erase returns the
    // following entry, which keeps the iterator valid.
    for (auto it = m_zTav2Data.zBlocks.lower_bound(iFrom); it != m_zTav2Data.zBlocks.end() && it->first < iTo;)
        it = m_zTav2Data.zBlocks.erase(it);
    // The indexes were gathered before this loop because removing a property changes the very map
    // and relation list that the search walks.
    for (const int32_t i : zTextIndexes) {
        const std::string strKey = st_RecordKey(i);
        if (pzKeep && pzKeep->GetPropertyType(strKey) != 0) continue; // just copied from the source
        OnRemovePropertyForQomInternalUse(strKey);
    }
}

void GtmAttribute::ResizeTav2Data(int32_t iNewDataLength)
{
    GTU_TRY_BEGIN("GtmAttribute::ResizeTav2Data")
        GTU_REQUIRE(0 <= iNewDataLength, "0 <= iNewDataLength");
        // safety: a larger length grows the slots too, so every record index has a slot
        ReserveTav2Data(iNewDataLength);
        // Must come before the new length is stored, since the old one is the end of the range:
        // shrinking from 8 to 5 drops records 5, 6 and 7. The allocation length is kept.
        DropRecords(iNewDataLength, m_zTav2Data.nDataLength, nullptr);
        m_zTav2Data.nDataLength = iNewDataLength;
    GTU_TRY_END
}

void GtmAttribute::FreeTav2Data()
{
    GTU_TRY_BEGIN("GtmAttribute::FreeTav2Data")
        DropRecords(0, m_zTav2Data.nDataLength, nullptr);
        m_zTav2Data.zBlocks.clear(); // blocks set at or beyond the data length go with the slots
        m_zTav2Data.nAllocationLength = 0;
        m_zTav2Data.nDataLength = 0;
    GTU_TRY_END
}

// A block already at i is replaced by an empty one, while a text record under the same index is
// left alone. The data length does not change.
void GtmAttribute::AllocTav2DataAt(int32_t i)
{
    GTU_TRY_BEGIN("GtmAttribute::AllocTav2DataAt")
        GTU_REQUIRE(0 <= i, "0 <= i");
        GTU_REQUIRE(i < GetTav2DataAllocationLength(), "i < GetTav2DataAllocationLength()");
        m_zTav2Data.zBlocks[i] = std::make_unique<GtmAttributeTav2Block::Block>(); // zero-filled
    GTU_TRY_END
}

// The limit is the allocation length, so room has to be reserved or resized first; an index may
// lie at or beyond the data length.
void GtmAttribute::SetTav2DataAt(int32_t i, const std::string& strText)
{
    GTU_TRY_BEGIN("GtmAttribute::SetTav2DataAt")
        GTU_REQUIRE(0 <= i, "0 <= i");
        GTU_REQUIRE(i < GetTav2DataAllocationLength(), "i < GetTav2DataAllocationLength()");
        SetTextProperty(st_RecordKey(i), strText);
        // Erased only after the text is stored, so a failure in storing leaves the binary record
        // in place.
        m_zTav2Data.zBlocks.erase(i);
    GTU_TRY_END
}

void GtmAttribute::SetTav2DataBinaryAt(int32_t i, const char* pcData, int32_t nChar)
{
    GTU_TRY_BEGIN("GtmAttribute::SetTav2DataBinaryAt")
        GTU_REQUIRE(pcData != nullptr, "pcData != NULL");
        GTU_REQUIRE(0 <= i, "0 <= i");
        GTU_REQUIRE(i < GetTav2DataAllocationLength(), "i < GetTav2DataAllocationLength()");
        GTU_REQUIRE(0 <= nChar, "0 <= nChar");
        // Strictly less, because one byte of the fixed-size block is needed for the closing NUL.
        GTU_REQUIRE(nChar < GTM_LEN_EACH_RECORD_ALLOC, "nChar < GTM_LEN_EACH_RECORD_ALLOC");
        OnRemovePropertyForQomInternalUse(st_RecordKey(i));
        std::unique_ptr<GtmAttributeTav2Block::Block>& pBlock = m_zTav2Data.zBlocks[i];
        // An existing block is reused without clearing, so bytes after the new NUL can still be
        // those of an earlier, longer record.
        if (!pBlock) pBlock = std::make_unique<GtmAttributeTav2Block::Block>();
        std::memcpy(pBlock->data(), pcData, static_cast<size_t>(nChar));
        (*pBlock)[static_cast<size_t>(nChar)] = '\0';
    GTU_TRY_END
}

// Serves text records only. After SetTav2DataBinaryAt the index has no text property, so asking
// for it here raises "bFound"; GetTav2DataBinaryAt is the way to that data.
std::string GtmAttribute::GetTav2DataAt(int32_t i)
{
    GTU_TRY_BEGIN("GtmAttribute::GetTav2DataAt")
        std::string strText;
        const bool bFound = GetTextProperty(st_RecordKey(i), &strText);
        GTU_REQUIRE(bFound, "bFound");
        return strText;
    GTU_TRY_END
}

// No range check is needed, as an index without a block simply gives null. The pointer leads into
// the block itself and is good only until that block is replaced or dropped.
const char* GtmAttribute::GetTav2DataBinaryAt(int32_t i) const
{
    const auto it = m_zTav2Data.zBlocks.find(i);
    return it == m_zTav2Data.zBlocks.end() ? nullptr : it->second->data();
}

// ---------------------------------------------------------------------------------------------
// Tav2 properties

const GtmAttribute::Tav2Property& GtmAttribute::Tav2PropertyAt(size_t i) const
{
    GTU_REQUIRE(i < m_zTav2PropertyList.size(), "invalid vector<T> subscript");
    return m_zTav2PropertyList[i];
}

// Either output may be null. The value comes in its stored memory form, whereas GetTav2PropertyAt
// converts it to one line.
void GtmAttribute::GetTav2PropertyRawDataAtForQomInternalUse(size_t i, GtuString* pstrName, GtuString* pstrValue) const
{
    GTU_TRY_BEGIN("GtmAttribute::GetTav2PropertyRawDataAtForQomInternalUse")
        const Tav2Property& zProp = Tav2PropertyAt(i);
        if (pstrName) *pstrName = zProp.first;
        if (pstrValue) *pstrValue = zProp.second;
    GTU_TRY_END
}

void GtmAttribute::GetTav2PropertyAt(size_t i, bool bKeep1LineLength, GtuString* pstrName, GtuString* pstrValue) const
{
    GTU_TRY_BEGIN("GtmAttribute::GetTav2PropertyAt")
        const Tav2Property& zProp = Tav2PropertyAt(i);
        if (pstrName) *pstrName = zProp.first;
        if (pstrValue) *pstrValue = GtmAttributeTav2PropertyUtil::ConvertMemoryTo1line(zProp.second, bKeep1LineLength);
    GTU_TRY_END
}

void GtmAttribute::SetTav2PropertyAt(size_t i, const GtuString& strName, const GtuString& strValue, int32_t iMode)
{
    GTU_TRY_BEGIN("GtmAttribute::SetTav2PropertyAt")
        const Tav2Property& zProp = Tav2PropertyAt(i);
        // The name is a check against a stale index, not a new name; a mismatch raises before
        // anything is changed.
        GTU_REQUIRE(st_IsSameText(zProp.first, strName), "zProp.first == strKey");
        // Converted before NotifyChanged, so a value that cannot be converted leaves the attribute
        // unmarked and the old value in the list.
        GtuString strMemory = GtmAttributeTav2PropertyUtil::Convert1LineToMemory(strValue, iMode);
        NotifyChanged();
        m_zTav2PropertyList[i].second = std::move(strMemory);
    GTU_TRY_END
}

// ---------------------------------------------------------------------------------------------
// Copies and transforms

uint32_t GtmAttribute::CopyPropertiesOutOfValueMapFrom(const GtmSmartPtr<GtmElement>& pzSourceElement)
{
    // Copies the binary blocks and the property list, and returns how many of both there are, or 0
    // when the source is not an attribute. Text records are not copied here: they are ordinary
    // properties that must have been copied before this call.
    GTU_TRY_BEGIN("GtmAttribute::CopyPropertiesOutOfValueMapFrom")
        GtmAttribute* pzSource = GtxDynamicCast<GtmAttribute>(pzSourceElement.Get());
        if (!pzSource) return 0;
        const int32_t iSourceLength = pzSource->GetTav2DataLength();
        uint32_t nBlocks = 0;
        // The map is ordered, so counting stops at the first index outside the data length: with
        // length 10 and blocks at 0, 3 and 12 the count is 2.
        for (auto it = pzSource->m_zTav2Data.zBlocks.begin();
             it != pzSource->m_zTav2Data.zBlocks.end() && it->first < iSourceLength; ++it)
            ++nBlocks;
        // safety: an attribute copied onto itself already holds what it would copy
        if (pzSource == this) return nBlocks + static_cast<uint32_t>(m_zTav2PropertyList.size());
        // The blocks are made aside, so a failed allocation leaves the attribute as it was.
        std::map<int32_t, std::unique_ptr<GtmAttributeTav2Block::Block>> zCopies;
        for (auto it = pzSource->m_zTav2Data.zBlocks.begin();
             it != pzSource->m_zTav2Data.zBlocks.end() && it->first < iSourceLength; ++it) {
            auto pCopy = std::make_unique<GtmAttributeTav2Block::Block>();
            // One byte short of the block, so the last byte keeps the zero of the fresh block and
            // the copy always ends in a NUL.
            std::memcpy(pCopy->data(), it->second->data(), GTM_LEN_EACH_RECORD_ALLOC - 1);
            zCopies.emplace(it->first, std::move(pCopy));
        }
        std::vector<Tav2Property> zProperties = pzSource->m_zTav2PropertyList;
        // Resize to 0: the text records that the source's properties have just given are kept.
        DropRecords(0, m_zTav2Data.nDataLength, pzSource);
        m_zTav2Data.nDataLength = 0;
        // Takes at least the source's allocation length; a larger one already held here is kept.
        ReserveTav2Data(pzSource->GetTav2DataAllocationLength());
        for (auto& [i, pCopy] : zCopies) m_zTav2Data.zBlocks[i] = std::move(pCopy);
        m_zTav2Data.nDataLength = iSourceLength;
        NotifyChanged();
        m_zTav2PropertyList = std::move(zProperties);
        return nBlocks + static_cast<uint32_t>(m_zTav2PropertyList.size());
    GTU_TRY_END
}

void GtmAttribute::OnPostTransformProperties(double dZeroTol, const double adMatrix[16])
{
    GTU_TRY_BEGIN("GtmAttribute::OnPostTransformProperties")
        GTU_REQUIRE(adMatrix != nullptr, "adXform != NULL");
        // The first row for the type is used and ends the search; an attribute whose type is not
        // in the table leaves with its texts unchanged.
        for (const st_TypeSteps& zRow : st_TypeStepsTable) {
            if (zRow.nType != m_nAttributeType) continue;
            st_Transformer zTransformer(this, dZeroTol, adMatrix);
            st_RunSteps(zRow, zTransformer);
            break;
        }
    GTU_TRY_END
}

// ---------------------------------------------------------------------------------------------
// Archive

void GtmAttribute::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmAttribute::SerializeContents")
        GtmElement::SerializeContents(ar);
        if (ar.IsStoring())
            ar << m_nAttributeType;
        else
            ar >> m_nAttributeType;
        // The plug-in's data lies between the type and the property list. On loading, the type is
        // already set when the plug-in is called, so this order cannot be changed without changing
        // the stream.
        GetObjectPlugin()->OnSerializeAttribute(this, ar);
        if (ar.IsStoring()) {
            ar << static_cast<uint32_t>(m_zTav2PropertyList.size());
            for (const Tav2Property& zProp : m_zTav2PropertyList) ar << zProp.first << zProp.second;
        } else {
            // safety: each entry takes at least two string lengths
            const uint32_t nCount = ar.ReadCheckedChunkCount(2 * ar.MinIntegerBytes(4));
            // Filled aside and moved in at the end, so a stream that breaks off midway leaves the
            // old list in place.
            std::vector<Tav2Property> zList;
            for (uint32_t i = 0; i < nCount; ++i) {
                Tav2Property zProp;
                ar >> zProp.first >> zProp.second;
                zList.push_back(std::move(zProp));
            }
            m_zTav2PropertyList = std::move(zList);
        }
        SerializeTav2Data(ar);
    GTU_TRY_END
}

void GtmAttribute::SerializeTav2Data(GtmArchive& ar)
{
    if (ar.IsStoring()) {
        const int32_t iLength = m_zTav2Data.nDataLength;
        ar << static_cast<uint32_t>(iLength);
        // Blocks follow the length only in a raw archive. The loading branch makes the same test,
        // and the two must agree or the reader loses its place.
        if (!ar.IsRaw()) return;
        for (auto it = m_zTav2Data.zBlocks.begin(); it != m_zTav2Data.zBlocks.end() && it->first < iLength; ++it) {
            ar << static_cast<uint32_t>(it->first);
            ar.Write(it->second->data(), GTM_LEN_EACH_RECORD_ALLOC);
        }
        // The data length can serve as end mark because each index written is below it. With
        // length 5 and blocks at 0 and 3 the stream holds 5, 0, block, 3, block, 5.
        ar << static_cast<uint32_t>(iLength); // end mark
        return;
    }
    uint32_t nLength = 0;
    ar >> nLength;
    // safety: a data length is a signed 32-bit number
    if (nLength > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        GtxThrowArchiveException(GTM_ARCHIVE_GENERIC, "");
    const int32_t iLength = static_cast<int32_t>(nLength);
    // Has to come before the blocks are read, because SetTav2DataBinaryAt refuses an index that is
    // not below the allocation length.
    ReserveTav2Data(iLength);
    m_zTav2Data.nDataLength = iLength;
    if (!ar.IsRaw()) return;
    for (;;) {
        uint32_t nIndex = 0;
        ar >> nIndex;
        if (nIndex >= nLength) break; // the end mark (or any index not below the data length)
        GtmAttributeTav2Block::Block zBytes;
        // Read reports a short delivery only through its count, so the count is compared before
        // the bytes are used.
        if (ar.Read(zBytes.data(), zBytes.size()) != zBytes.size())
            GtxThrowArchiveException(GTM_ARCHIVE_END_OF_FILE, "");
        // Passing one byte less than the block meets the setter's length limit and puts a NUL in
        // the last byte, whatever the stream held there.
        SetTav2DataBinaryAt(static_cast<int32_t>(nIndex), zBytes.data(), GTM_LEN_EACH_RECORD_ALLOC - 1);
    }
}

void GtmAttribute::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmAttribute::SerializeRelations")
        GtmElement::SerializeRelations(ar);
        // Follows the base's relations in both directions; the same call stores and loads, so the
        // position in the stream stays the same.
        m_zOwnerScopeRUH.SerializeDelayed(ar);
    GTU_TRY_END
}

} // namespace gtl
