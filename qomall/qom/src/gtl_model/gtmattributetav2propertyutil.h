// Conversions between the two forms of an attribute's Tav2 property values.
//
// The memory form is what an attribute stores: lines separated by line feeds, each without
// trailing spaces. The one-line form is what callers read and write: one run of text in which,
// for attribute types that keep the 80-column layout, every stored line takes exactly 80 bytes,
// so that fields can be addressed by column. Static operations only; no data.
//
// Mode 0 of Convert1LineToMemory sets the process-wide default string code to ANSI while it runs
// and restores the previous code on every way out, a failure included; every GtuString
// conversion of the process reads that code, so attribute texts are converted on one thread.
#pragma once

#include "qomall/qom/src/gtl_utility/gtustring.h"

#include <cstdint>
#include <string>

namespace gtl {

// Bytes of one stored line in the 80-column layout.
constexpr size_t GTM_TAV2_LINE_LENGTH = 80;

class GtmAttributeTav2PropertyUtil {
public:
    GtmAttributeTav2PropertyUtil() = delete;

    // The one-line form of a memory text, in the default code: its lines one after the other
    // without line feeds; with bKeep1LineLength a line of fewer than 80 bytes is padded with
    // spaces to 80 (longer lines are kept whole). An empty line closed by the text's last line
    // feed is no line. Raises GtuRuntimeError when the text cannot be converted.
    static GtuString ConvertMemoryTo1line(const GtuString& strText, bool bKeep1LineLength);
    // The memory form of a one-line text: mode 0 cuts the text (in the ANSI code page) into lines
    // of 80 bytes, line feeds inside a line becoming spaces, trailing spaces cut, and gives it in
    // ANSI; mode 1 gives one line (line feeds become spaces, trailing spaces cut) in the default
    // code; any other mode gives a copy. Raises GtuRuntimeError when the text cannot be converted.
    static GtuString Convert1LineToMemory(const GtuString& strText, int32_t iMode);
    // The text without its trailing spaces (code 32 only; tabs and other blanks stay).
    static std::string CutOffRightSpace(const std::string& strText);
    // The text with every line feed (code 10) replaced by a space.
    static std::string ReplaceLFToSpace(std::string strText);
};

} // namespace gtl
