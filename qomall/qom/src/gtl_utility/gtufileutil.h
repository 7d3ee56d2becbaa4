// File utilities: copying between files, listing a folder, replacing forbidden characters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gtl {

class GtuFile;

// Copies pzSource from its position to its end onto pzDestination at its position, nPieceSize
// bytes (1024 unless asked otherwise) at a time.
void GtxCopyFile(GtuFile* pzSource, GtuFile* pzDestination, uint64_t nPieceSize = 1024);
// Appends the names in the folder (except "." and ".."), sorted byte by byte, in the process-wide
// string code; a folder that cannot be listed adds nothing.
void GtxGetFileListInFolder(const char* acFolder, std::vector<std::string>* pvecFileList);
// Replaces in place every character of acText that occurs in acForbidden by cMod, one byte
// per byte of the character. cMod must be ASCII.
void GtxStrValidate(const char* acForbidden, uint32_t cMod, char* acText);

} // namespace gtl
