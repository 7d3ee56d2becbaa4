// Fuzz target of the file container opened from a data file: any file either opens as a container
// whose structure is valid or is refused with the file exception. An opened container reads its
// user data and the block at every offset that the input's first bytes could name (each either
// reads or is refused as an invalid index), takes a new file and gives it back unchanged, and gives
// up the first block it could read; after each step its structure is still valid.

#include "qomall/qom/src/gtl_utility/gtuexception.h"
#include "qomall/qom/src/gtl_utility/gtufastfilecontainer.h"
#include "qomall/qom/src/gtl_utility/gtumemfile.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Offsets tried as block indexes: every eighth byte of the first 4 KiB.
constexpr size_t kTriedBytes = 4096;

std::unique_ptr<gtl::GtuMemFile> MemFile(const uint8_t* data, size_t size) {
  auto file = std::make_unique<gtl::GtuMemFile>(65536, nullptr);
  if (size != 0) file->OnWrite(data, size);
  file->OnSeek(0, gtl::GTU_SEEK_BEGIN);
  return file;
}

void CheckStructure(gtl::GtuFastFileContainer& container) {
  if (!container.OnIsValidStructure()) std::abort();
}

}  // namespace

// A container with files in use, a free block between them and user data, as its writer lays
// it down.
extern "C" void VarnoxFuzzBuiltInSeeds(std::vector<std::string>* seeds) {
  gtl::GtuMemFile file(65536, nullptr);
  {
    gtl::GtuFastFileContainer container(&file, nullptr, 20, gtl::GtuFastFileContainer::MODE_NEW);
    const Bytes first(100, 0x11), second(50, 0x22), third(300, 0x33), user(40, 0x44);
    const uint64_t a = container.AddFile(MemFile(first.data(), first.size()).get());
    container.AddFile(MemFile(second.data(), second.size()).get());
    container.RemoveFile(a);
    container.AddFile(MemFile(third.data(), third.size()).get());
    container.WriteUserData(user);
  }
  std::string bytes(file.OnGetLength(), '\0');
  file.OnSeek(0, gtl::GTU_SEEK_BEGIN);
  file.OnRead(bytes.data(), bytes.size());
  seeds->push_back(bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::unique_ptr<gtl::GtuMemFile> file = MemFile(data, size);
  std::unique_ptr<gtl::GtuFastFileContainer> container;
  try {
    container =
        std::make_unique<gtl::GtuFastFileContainer>(file.get(), nullptr, 20, gtl::GtuFastFileContainer::MODE_OPEN);
  } catch (const gtl::GtuFileException& error) {
    if (error.GetCause() != gtl::GTU_FILE_INVALID_FILE) std::abort();
    return 0;
  }
  CheckStructure(*container);
  Bytes content;
  container->ReadUserData(content);
  uint64_t readable = 0;
  for (uint64_t at = 8; at < std::min(size, kTriedBytes); at += 8) {
    try {
      if (container->ReadFileContent(at, content) > size) std::abort();  // never more than the file holds
      if (readable == 0) readable = at;
    } catch (const gtl::GtuRuntimeError&) {
    }
  }
  const Bytes added(77, 0x5A);
  Bytes back;
  const uint64_t index = container->AddFile(MemFile(added.data(), added.size()).get());
  container->ReadFileContent(index, back);
  if (back != added) std::abort();
  CheckStructure(*container);
  if (readable != 0) {
    try {
      container->RemoveFile(readable);
    } catch (const gtl::GtuRuntimeError&) {  // the node storage, or a damaged neighbour: unchanged
    }
    CheckStructure(*container);
  }
  return 0;
}
