#pragma once
// OLE2 compound files (the container of .xls workbooks): a small file system inside one file, made of
// fixed-size sectors chained through an allocation table (FAT), whose own sectors are listed by the
// DIFAT; small streams live in 64-byte mini sectors of the mini stream, chained through the mini FAT.
// A directory of 128-byte entries, a red-black tree per storage, names the streams.
//
// Every sector number, chain, length and offset read from the file is checked: a damaged file gives
// CompoundFileError with a French reason, never a read outside the file or an endless walk.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::importer {

// Kind of a directory entry.
enum class CompoundEntryType : std::uint8_t {
  Unused = 0,   // a free slot
  Storage = 1,  // a folder
  Stream = 2,   // a file
  Root = 5,     // the root storage; its stream is the mini stream
};

// One entry of the directory.
struct CompoundEntry {
  std::u16string name;                                // the entry's name, UTF-16
  CompoundEntryType type = CompoundEntryType::Unused;  // what the entry is
  std::uint32_t left = 0;                             // left sibling in its storage's tree, or kNoEntry
  std::uint32_t right = 0;                            // right sibling, or kNoEntry
  std::uint32_t child = 0;                            // root of a storage's own tree, or kNoEntry
  std::uint32_t start = 0;                            // first sector (a mini sector for a small stream)
  std::uint64_t size = 0;                             // stream size in bytes
};

// Raised when the bytes are not a readable compound file; the message is the reason, in French.
class CompoundFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A compound file held in memory, its tables read and checked at construction.
class CompoundFile {
 public:
  static constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;  // no sibling or child

  // Reads the header, the FAT (with DIFAT sectors beyond the header), the mini FAT and the
  // directory. Throws CompoundFileError when any of them is damaged.
  explicit CompoundFile(std::vector<std::uint8_t> bytes);

  // True when the bytes start with the compound file signature.
  static bool HasSignature(const std::uint8_t* data, std::size_t size);

  // The directory entries, the root first.
  const std::vector<CompoundEntry>& Entries() const { return entries_; }

  // Index of the stream `name` among the root storage's children (ASCII letters compared without
  // case, as the format does); nullopt when there is none.
  std::optional<std::uint32_t> FindRootStream(std::string_view name) const;

  // The whole content of stream entry `entry`; throws CompoundFileError when its chain is damaged or
  // shorter than its size.
  std::vector<std::uint8_t> ReadStream(std::uint32_t entry) const;

 private:
  // The bytes of regular-sector `sector`; throws when it lies outside the file.
  const std::uint8_t* Sector(std::uint32_t sector, const char* what) const;
  // The content of the regular-sector chain starting at `start`, cut to `size` bytes (the whole
  // chain when `size` is nullopt). `what` names the chain in messages.
  std::vector<std::uint8_t> ReadChain(std::uint32_t start, std::optional<std::uint64_t> size,
                                      const std::string& what) const;
  // The content of the mini-sector chain starting at `start`, `size` bytes long.
  std::vector<std::uint8_t> ReadMiniChain(std::uint32_t start, std::uint64_t size,
                                          const std::string& what) const;
  void ReadFat(std::uint32_t fatSectors, std::uint32_t firstDifat);
  void ReadDirectory(std::uint32_t firstSector);
  void CheckTree() const;

  std::vector<std::uint8_t> bytes_;          // the whole file
  unsigned sectorShift_ = 9;                 // sector size is 1 << sectorShift_ (512 or 4096)
  std::uint32_t sectorCount_ = 0;            // sectors that start inside the file after the header
  std::vector<std::uint32_t> fat_;           // next sector of each sector
  std::vector<std::uint32_t> miniFat_;       // next mini sector of each mini sector
  std::vector<std::uint8_t> miniStream_;     // the root entry's stream, home of small streams
  std::uint32_t miniCutoff_ = 4096;          // streams below this size live in the mini stream
  std::vector<CompoundEntry> entries_;       // the directory
};

}  // namespace quarvel::importer
