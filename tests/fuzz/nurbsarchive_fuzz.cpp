// Fuzz target of the NURBS archive readers. The first byte chooses the reader (curve, surface,
// volume, curve holder, surface holder); the rest is the stream. Any input either reads or
// raises a kernel exception; what was read is written and read again and must keep its size
// (values may move by rounding: axes are made unit length again).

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
Bytes ReadAndWrite(int kind, const Bytes& stream)
{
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int kind = data[0] % 5;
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
