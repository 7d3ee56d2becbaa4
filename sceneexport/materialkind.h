#pragma once

// Which shared material an element uses; there is no kind 5.
enum MaterialKind : int {
  MATERIAL_STEEL = 1,
  MATERIAL_PIPE = 2,
  MATERIAL_DUCT = 3,
  MATERIAL_PLANE = 4,
  MATERIAL_PIPE_FITTINGS = 6,
  MATERIAL_DUCT_FITTINGS = 7,
  MATERIAL_PIPE_TRANSPARENT = 8,
  MATERIAL_PLANE_TRANSPARENT = 9,
};
