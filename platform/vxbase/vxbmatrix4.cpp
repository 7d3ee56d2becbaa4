/*
 * Fills the sixteen elements; the constructor relies on Initialize because the array itself has no
 * default values.
 */
#include "platform/vxbase/vxbmatrix4.h"

namespace vxbase {

void VxbMatrix4::Initialize() {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m_elements[r][c] = r == c ? 1.0 : 0.0;
}

void VxbMatrix4::SetElements(const double elements[4][4]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m_elements[r][c] = elements[r][c];
}

}  // namespace vxbase
