/*
 * Converts Tav2 property values between a memory form, lines split by line feeds, and a one-line
 * form in which each line fills an 80-byte column. Packing cuts the one-line text at fixed 80-byte
 * steps and drops each piece's trailing spaces; unpacking with padding puts them back, so text
 * keeps its column. The two space helpers serve the packing direction only.
 */
#include "qomall/qom/src/gtl_model/gtmattributetav2propertyutil.h"

#include "qomall/qom/src/gtl_utility/gtucwrappers.h"
#include "qomall/qom/src/gtl_utility/gtudefaultstringcodescope.h"
#include "qomall/qom/src/gtl_utility/gtufileutil.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <algorithm>

namespace gtl {

// With bKeep1LineLength, "AB\nC" gives 160 bytes, the C at offset 80; without it, "ABC".
GtuString GtmAttributeTav2PropertyUtil::ConvertMemoryTo1line(const GtuString& strText, bool bKeep1LineLength)
{
    GTU_TRY_BEGIN("GtmAttributeTav2PropertyUtil::ConvertMemoryTo1line")
        GtuString strCopy = strText;
        std::string& strMemory = strCopy.GetString();
        const size_t nEnd = strMemory.size();
        std::string strResult;
        strResult.reserve(nEnd + GTM_TAV2_LINE_LENGTH);
        size_t nStart = 0;
        while (nStart < nEnd) {
            // A line runs to the next line feed (multi-byte characters stepped over) or to the end.
            const char* pLF = gtx_strchr(strMemory.data() + nStart, '\n');
            const size_t nLineEnd = pLF ? static_cast<size_t>(pLF - strMemory.data()) : nEnd;
            const size_t nNext = pLF ? nLineEnd + 1 : nEnd;
            // The text's last line feed closes no empty line of its own.
            if (nLineEnd == nStart && nNext >= nEnd) break;
            strResult.append(strMemory, nStart, nLineEnd - nStart);
            // Only short lines are padded; a line over 80 bytes goes in whole and shifts what
            // follows off the 80-byte grid.
            if (bKeep1LineLength && nLineEnd - nStart < GTM_TAV2_LINE_LENGTH)
                strResult.append(GTM_TAV2_LINE_LENGTH - (nLineEnd - nStart), ' ');
            nStart = nNext;
        }
        return GtuString(strResult, GtxGetDefaultStringCode());
    GTU_TRY_END
}

// Mode 1 turns "A\nB\n" into "A B"; a mode other than 0 or 1 returns the text unchanged.
GtuString GtmAttributeTav2PropertyUtil::Convert1LineToMemory(const GtuString& strText, int32_t iMode)
{
    GTU_TRY_BEGIN("GtmAttributeTav2PropertyUtil::Convert1LineToMemory")
        if (iMode == 1) {
            GtuString strCopy = strText;
            return GtuString(CutOffRightSpace(ReplaceLFToSpace(strCopy.GetString())), GtxGetDefaultStringCode());
        }
        if (iMode != 0) return strText;
        const std::string strOneLine = strText.GetAcpString();
        // Zero is handled apart because nLength is unsigned and nLength - 1 would wrap. 170 bytes
        // give 169 / 80 + 1 = 3 lines of 80, 80 and 10.
        const size_t nLength = strOneLine.size();
        // (L - 1) / 80 + 1 lines, the division rounded toward zero: one line for 0 to 80 bytes.
        const size_t nLines = nLength == 0 ? 1 : (nLength - 1) / GTM_TAV2_LINE_LENGTH + 1;
        const GtuDefaultStringCodeScope zAnsi(GTU_STRING_CODE_ACP); // restored on every way out
        std::string strMemory;
        strMemory.reserve(nLength + nLines);
        for (size_t k = 0; k < nLines; ++k) {
            std::string strPiece = strOneLine.substr(std::min(k * GTM_TAV2_LINE_LENGTH, nLength), GTM_TAV2_LINE_LENGTH);
            GtxStrValidate("\n", ' ', strPiece.data());
            if (k > 0) strMemory += '\n';
            // A blank piece still leaves its line feed, so later pieces keep their line number.
            strMemory += CutOffRightSpace(strPiece);
        }
        return GtuString(strMemory, GTU_STRING_CODE_ACP);
    GTU_TRY_END
}

// Only spaces are cut, not tabs; text of nothing but spaces becomes empty.
std::string GtmAttributeTav2PropertyUtil::CutOffRightSpace(const std::string& strText)
{
    GTU_TRY_BEGIN("GtmAttributeTav2PropertyUtil::CutOffRightSpace")
        const size_t nLast = strText.find_last_not_of(' ');
        return nLast == std::string::npos ? std::string() : strText.substr(0, nLast + 1);
    GTU_TRY_END
}

// Works on its own copy, byte for byte, so the length stays the same.
std::string GtmAttributeTav2PropertyUtil::ReplaceLFToSpace(std::string strText)
{
    GTU_TRY_BEGIN("GtmAttributeTav2PropertyUtil::ReplaceLFToSpace")
        std::replace(strText.begin(), strText.end(), '\n', ' ');
        return strText;
    GTU_TRY_END
}

} // namespace gtl
