/*
 * Holds the text side of a duct standard record: Dump lists its fields as labelled lines, and
 * SetNominalSizes fills the nominal widths and heights from the size text. That text is split at
 * the first underscore, and each part goes through ParseWidthByHeight, which folds full-width
 * characters and then scans for two numbers joined by an x.
 */
#include "bimexport/cvifcductstandard.h"

#include "bimexport/ifcutil.h"

namespace {

bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// The first "<digits and dots>x<digits and dots>" in the text, each side taken whole: what
// a whole match of ".*?([\d\.]+)x([\d\.]+).*?" captures on a text without line breaks,
// found by one scan instead of a backtracking pattern.
bool FindWidthByHeight(const std::string& text, std::string& first, std::string& second) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!IsNumberChar(text[i])) {
      ++i;
      continue;
    }
    std::size_t runEnd = i;
    while (runEnd < text.size() && IsNumberChar(text[runEnd])) ++runEnd;
    // Only a lower-case x directly between two number characters counts, so "500 x 300" is not
    // found.
    if (runEnd + 1 < text.size() && text[runEnd] == 'x' && IsNumberChar(text[runEnd + 1])) {
      std::size_t secondEnd = runEnd + 1;
      while (secondEnd < text.size() && IsNumberChar(text[secondEnd])) ++secondEnd;
      first = text.substr(i, runEnd - i);
      second = text.substr(runEnd + 1, secondEnd - runEnd - 1);
      return true;
    }
    // Starting later in the same run would end at the same character and fail again, so the whole
    // run is skipped. In "12-500x300" the scan passes over 12 and then captures 500 and 300.
    i = runEnd;
  }
  return false;
}

}  // namespace

std::string CVIfcDuctStandard::Dump() const {
  const DumpLine lines[] = {
      {"規格名", 36, m_standardName},
      {"呼び径 (String)", 26, m_sizeText},
      {"呼び径 W1 (long)", 25, DumpValue(m_nominalW1)},
      {"呼び径 H1 (long)", 25, DumpValue(m_nominalH1)},
      {"呼び径 W2 (long) (Hopper)", 16, DumpValue(m_nominalW2)},
      {"呼び径 H2 (long) (Hopper)", 16, DumpValue(m_nominalH2)},
      {"外径 W1", 34, DumpValue(m_outsideW1)},
      {"外径 H1", 34, DumpValue(m_outsideH1)},
      {"外径 W2 (Hopper)", 25, DumpValue(m_outsideW2)},
      {"外径 H2 (Hopper)", 25, DumpValue(m_outsideH2)},
      {"角度 (Elbow)", 29, DumpValue(m_angle)},
      {"中心から端面までの距離 (Elbow)", 11, DumpValue(m_centerToEnd)},
      {"偏心 (String) (Hopper)", 19, m_eccentricity},
      {"偏心 W (long) (Hopper)", 19, DumpValue(m_deviationW)},
      {"偏心 H (long) (Hopper)", 19, DumpValue(m_deviationH)},
      {"端面から端面までの距離 (Hopper, S Curve)", 1, DumpValue(m_faceToFace)},
      {"直管部分の長さ (S Curve)", 17, DumpValue(m_straightLength)},
  };
  return JoinDumpLines(lines, std::size(lines));
}

// "500x300_400x200" sets W1 and H1 to 500 and 300, and W2 and H2 to 400 and 200. An empty part
// leaves its pair as it was, while a part that cannot be parsed sets its pair to 0.
void CVIfcDuctStandard::SetNominalSizes() {
  if (m_sizeText.empty()) return;
  const auto split = m_sizeText.find('_');
  // Without an underscore the length is npos, so the whole text becomes the first part.
  const std::string first = m_sizeText.substr(0, split);
  const std::string second = split == std::string::npos ? std::string() : m_sizeText.substr(split + 1);
  if (!first.empty()) ParseWidthByHeight(first, m_nominalW1, m_nominalH1);
  if (!second.empty()) ParseWidthByHeight(second, m_nominalW2, m_nominalH2);
}

bool CVIfcDuctStandard::ParseWidthByHeight(const std::string& text, int32_t& width, int32_t& height) {
  // Cleared first, so every failing return leaves both at 0 and never a half-filled pair.
  width = 0;
  height = 0;
  if (text.empty()) return false;
  const std::string folded = ConvertWideToUtf8(ConvertFullWidthToAscii(ConvertUtf8ToWide(text)));
  std::string first;
  std::string second;
  if (!FindWidthByHeight(folded, first, second)) return false;
  const int32_t w = ReadLong(first);
  const int32_t h = ReadLong(second);
  // A zero on either side rejects both: "0x200" gives 0 and 0.
  if (w == 0 || h == 0) return false;
  width = w;
  height = h;
  return true;
}
