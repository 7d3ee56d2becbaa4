// Fuzz target of the polygon-set block reader: any input either reads into a default set or
// raises an exception of the kernel's family. A set that reads answers the interface's listing
// queries, is written again, and unless it holds a run without polygons (written so that it
// cannot be read back) that block reads to a set that writes the same bytes.
// The first input byte selects the form: even plain, odd raw.

#include "qomall/qom/src/gtl_model/gtmdefaultpolygonset.h"

#include "fixtures/polygonsetblock.h"
#include "fixtures/polygonsetdump.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

bool HasEmptyRun(gtl::GtmDefaultPolygonSet& set) {
  for (int64_t s : psdump::All([&](uint64_t n, int64_t*a) { return set.GetAllTriStripIndex(n, a); }))
    if (set.GetTriStripPolygon(s, 0, nullptr) == 0) return true;
  for (int64_t f : psdump::All([&](uint64_t n, int64_t*a) { return set.GetAllTriFanIndex(n, a); }))
    if (set.GetTriFanPolygon(f, 0, nullptr) == 0) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const psblock::Form form = (data[0] & 1) != 0 ? psblock::Form::raw : psblock::Form::plain;
  const psblock::Bytes block(data + 1, data + size);
  gtl::GtmDefaultPolygonSet set(gtl::GTM_NORM_VEC_MODE_NONE, gtl::GTM_UV_PARAM_MODE_NONE);
  try {
    psblock::Loaded(form, block, [&set](gtl::GtmArchive& ar) { ar >> set; });
  } catch (const gtl::GtuException&) {
    return 0;
  }
  psblock::Bytes once;
  try {
    psdump::Read(set);
    once = psblock::Stored(form, [&set](gtl::GtmArchive& ar) { ar << set; });
  } catch (const gtl::GtuException&) {
    std::abort();  // a set the reader built answers and writes
  }
  if (HasEmptyRun(set)) return 0;
  gtl::GtmDefaultPolygonSet again(gtl::GTM_NORM_VEC_MODE_NONE, gtl::GTM_UV_PARAM_MODE_NONE);
  try {
    psblock::Loaded(form, once, [&again](gtl::GtmArchive& ar) { ar >> again; });
  } catch (const gtl::GtuException&) {
    std::abort();  // our own block must read
  }
  if (psblock::Stored(form, [&again](gtl::GtmArchive& ar) { ar << again; }) != once) std::abort();
  return 0;
}
