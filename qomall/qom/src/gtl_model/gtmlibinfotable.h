// The library-version table of an archive: library name ("GTL") to library version.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace gtl {

using GtmLibInfoTable = std::map<std::string, uint32_t>;

} // namespace gtl
