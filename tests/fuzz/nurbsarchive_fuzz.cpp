// Fuzz target of the NURBS archive readers. The first byte chooses the reader (curve, surface,
// volume, curve holder, surface holder); the rest is the stream. Any input either reads or
// raises a kernel exception; what was read is written and read again and must keep its size
// (values may move by rounding: axes are made unit length again). Selectors 5 and 6 shape a
// surface or a volume of the orders the next bytes give: the writer either refuses it or writes
// what the reader takes back.

#include "qomall/qom/src/gtl_model/gtmnfsurfacevalue.h"
#include "qomall/qom/src/gtl_model/gtmnwcurvevalue.h"
#include "qomall/qom/src/gtl_model/gtxnurbsarchive.h"

#include "tests/fixtures/archive_memory.h"
#include "tests/fixtures/nurbs_records.h"

#include <cstdint>
#include <cstdlib>

using namespace gtl;
using archivetest::Bytes;
using archivetest::Loaded;
using archivetest::Stored;

namespace {

// Reads one record of the kind; returns the bytes our writer makes of it.
Bytes ReadAndWrite(int kind, const Bytes& stream) {
  return Loaded(stream, [kind](GtmArchive& ar) {
    switch (kind) {
      case 0: {
        const nurbstest::CurvePtr c(GtxDeserializeNwCurve(ar));
        return Stored([&](GtmArchive& out) { GtxSerializeNwCurve(out, c.get()); });
      }
      case 1: {
        const nurbstest::SurfacePtr s(GtxDeserializeNfSurface(ar));
        return Stored([&](GtmArchive& out) { GtxSerializeNfSurface(out, s.get()); });
      }
      case 2: {
        const nurbstest::VolumePtr v(GtxDeserializeNvVolume(ar));
        return Stored([&](GtmArchive& out) { GtxSerializeNvVolume(out, v.get()); });
      }
      case 3: {
        GtmNwCurveValue value;
        ar >> value;
        return Stored([&](GtmArchive& out) { out << value; });
      }
      default: {
        GtmNfSurfaceValue value;
        ar >> value;
        return Stored([&](GtmArchive& out) { out << value; });
      }
    }
  });
}

// A record of the given orders (each direction with as many points as its order, at least 2),
// written: empty when the writer refuses it.
Bytes WriteShaped(const uint8_t* orders, size_t nDirections) {
  int32_t aiOrder[3] = {}, aiCount[3] = {};
  for (size_t i = 0; i < nDirections; ++i) {
    aiOrder[i] = orders[i] % 28;
    aiCount[i] = aiOrder[i] < 2 ? 2 : aiOrder[i];
  }
  double* pKnots = nullptr;
  double* pPoints = nullptr;
  size_t nKnots = 0, nPoints = 1;
  for (size_t i = 0; i < nDirections; ++i) {
    nKnots += static_cast<size_t>(aiOrder[i] + aiCount[i]);
    nPoints *= static_cast<size_t>(aiCount[i]);
  }
  nurbstest::SurfacePtr surface;
  nurbstest::VolumePtr volume;
  if (nDirections == 2) {
    Nbf* p = nullptr;
    if (nfAlcNbf(aiOrder[0], aiOrder[1], aiCount[0], aiCount[1], &p) != 0) return {};
    surface.reset(p);
    pPoints = p->cpnt;
    for (int32_t i = 0; i < p->uord + p->ucpnt; ++i) p->uknot[i] = i;
    for (int32_t i = 0; i < p->vord + p->vcpnt; ++i) p->vknot[i] = i;
    nKnots = 0;
  } else {
    Nbv* p = nullptr;
    if (nvAlcNbv(aiOrder[0], aiOrder[1], aiOrder[2], aiCount[0], aiCount[1], aiCount[2], &p) != 0) return {};
    volume.reset(p);
    pKnots = p->uknot;  // the three knot vectors stand one after the other
    pPoints = p->cpnt;
  }
  for (size_t i = 0; i < nKnots; ++i) pKnots[i] = static_cast<double>(i);
  for (size_t i = 0; i < 4 * nPoints; ++i) pPoints[i] = i % 4 == 3 ? 1.0 : static_cast<double>(i);
  try {
    return Stored([&](GtmArchive& out) {
      if (surface)
        GtxSerializeNfSurface(out, surface.get());
      else
        GtxSerializeNvVolume(out, volume.get());
    });
  } catch (const GtuRuntimeError&) {
    return {};  // refused before a byte was written
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] % 7 >= 5) {
    const size_t nDirections = data[0] % 7 == 5 ? 2 : 3;
    if (size < 1 + nDirections) return 0;
    const Bytes shaped = WriteShaped(data + 1, nDirections);
    if (shaped.empty()) return 0;
    try {
      ReadAndWrite(nDirections == 2 ? 1 : 2, shaped);  // what our writer writes, its reader reads
    } catch (const GtuException&) {
      std::abort();
    }
    return 0;
  }
  const int kind = data[0] % 7;
  const Bytes stream(data + 1, data + size);
  Bytes written;
  try {
    written = ReadAndWrite(kind, stream);
  } catch (const GtuException&) {
    return 0;
  }
  try {
    if (ReadAndWrite(kind, written).size() != written.size()) std::abort();
  } catch (const GtuException&) {
    // An axis whose length overflows comes back as it could be made unit; it may not be read again.
  }
  return 0;
}
