/*
 * Turns the fields of one standard pipe part into a labelled text listing, one line per field.
 */
#include "bimexport/cvifcpipestandard.h"

// The number beside a label shrinks as the label grows: " (Tee, Reducer)" takes 15 columns, so
// outside diameter 1 has 34 and diameter 2 has 19. Change both together to keep the colons
// aligned. Fields that do not apply to the part are listed too.
std::string CVIfcPipeStandard::Dump() const {
  const DumpLine lines[] = {
      {"規格名", 35, m_standardName},
      {"分類 (Valve)", 28, m_classification},
      {"設備 IFC コード (Valve)", 17, m_equipmentIfcCode},
      {"呼び径 1 (String)", 23, m_nominalSize1},
      {"呼び径 2 (String) (Tee, Reducer)", 8, m_nominalSize2},
      {"呼び径 1 (long)", 25, DumpValue(m_nominalNumber1)},
      {"呼び径 2 (long) (Tee, Reducer)", 10, DumpValue(m_nominalNumber2)},
      {"外径 1", 34, DumpValue(m_outsideDiameter1)},
      {"外径 2 (Tee, Reducer)", 19, DumpValue(m_outsideDiameter2)},
      {"適用する鋼管の外径 (Flange)", 13, DumpValue(m_hubDiameter)},
      {"厚さ (Flange)", 27, DumpValue(m_thickness)},
      {"角度 (Elbow)", 28, DumpValue(m_angle)},
      {"中心から端面までの距離 1 (Elbow, Tee)", 3, DumpValue(m_centerToEnd1)},
      {"中心から端面までの距離 2 (Tee)", 10, DumpValue(m_centerToEnd2)},
      {"端面から端面までの距離 (Reducer, Valve)", 1, DumpValue(m_faceToFace)},
      {"中心からハンドルまでの距離 (Valve)", 6, DumpValue(m_centerToHandle)},
      {"ハンドルの外径 (Valve)", 18, DumpValue(m_handleDiameter)},
  };
  return JoinDumpLines(lines, std::size(lines));
}
