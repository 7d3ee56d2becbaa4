// Many variable-sized files stored inside one, addressed by a 64-bit index (0 is no file).
#pragma once

#include <cstdint>
#include <memory>

namespace gtl {

class GtuFile;

constexpr uint64_t NULL_FILE_INDEX = 0;

class GtuFileContainer {
public:
    GtuFileContainer() = default;
    virtual ~GtuFileContainer() = default;
    GtuFileContainer(const GtuFileContainer&) = delete;
    GtuFileContainer& operator=(const GtuFileContainer&) = delete;

    // Stores the bytes of pzFile from its position to its end; returns the new file's index.
    // GtuRuntimeError "pzFile != NULL", or "iFile != NULL_FILE_INDEX" when no index was given.
    uint64_t AddFile(GtuFile* pzFile);
    // A contained file to read (or to overwrite in place, never to lengthen). It must be destroyed
    // before any other operation of the container. GtuRuntimeError "iFile != NULL_FILE_INDEX" for
    // index 0, "pzFile != NULL" when the index holds no file.
    std::unique_ptr<GtuFile> OpenFileToRead(uint64_t iFile);
    std::unique_ptr<GtuFile> OpenFileToWrite(uint64_t iFile);
    // Frees a file's space; GtuRuntimeError "iFile != NULL_FILE_INDEX" for index 0.
    void RemoveFile(uint64_t iFile);

    virtual uint64_t OnAddFile(GtuFile* pzFile) = 0;
    // Mode flag 0 read, 1 write, 2 read and write; null when the index holds no file.
    virtual std::unique_ptr<GtuFile> OnOpenFile(uint64_t iFile, int32_t iModeFlag) = 0;
    virtual void OnRemoveFile(uint64_t iFile) = 0;
    // Whether the container's structure is sound; true unless an implementation knows better.
    virtual bool OnIsValidStructure();

private:
    std::unique_ptr<GtuFile> OpenFile(uint64_t iFile, int32_t iModeFlag, const char* acName);
};

} // namespace gtl
