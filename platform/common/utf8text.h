// Text written into files and logs must be UTF-8, while paths and other bytes from outside
// need not be: MakeValidUtf8 turns every maximal ill-formed subsequence into one U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Well-formed UTF-8 stays as it is; a stray byte, a truncated character, an overlong form, an
// encoded surrogate or a value above U+10FFFF becomes U+FFFD, one per maximal ill-formed
// subsequence (see utfcodec.h).
std::string MakeValidUtf8(std::string_view bytes);
// True when MakeValidUtf8 would return the text unchanged.
bool IsValidUtf8(std::string_view bytes);

}  // namespace platform
