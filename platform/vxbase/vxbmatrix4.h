#pragma once
// A 4x4 transformation matrix of doubles, row-major, applied to column vectors (p' = M p).

namespace vxbase {

class VxbMatrix4 {
public:
  // A new matrix is the identity.
  VxbMatrix4() { Initialize(); }

  // Sets the identity.
  void Initialize();
  // Copies the 16 values, row after row.
  void SetElements(const double elements[4][4]);
  void SetElement(int row, int column, double value) { m_elements[row][column] = value; }
  double GetElement(int row, int column) const { return m_elements[row][column]; }
  bool operator==(const VxbMatrix4&) const = default;

private:
  double m_elements[4][4];
};

}  // namespace vxbase
