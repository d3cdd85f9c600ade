/*
 * Reads a compound file held whole in memory. The constructor checks the signature and header,
 * derives the sector size and count, builds the FAT from the sector lists in the header and the
 * chained DIFAT sectors, then reads the directory, the mini FAT and the root entry's mini stream,
 * and last checks the root storage's tree. ReadChain and ReadMiniChain follow the FAT or the mini
 * FAT, mark each visited sector so that a loop throws, and bound each copy to the file or the mini
 * stream. FindRootStream relies on CheckTree having run, and ReadStream picks a chain kind by the
 * entry's size.
 */
#include "importer/sources/ole2_compound_file.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "importer/sources/little_endian.h"

namespace quarvel::importer {

namespace {

// The eight bytes every compound file starts with, compared by HasSignature.
constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kHeaderDifatCount = 109;  // FAT sector numbers held by the header itself
constexpr std::size_t kEntrySize = 128;
constexpr unsigned kMiniSectorShift = 6;        // 64-byte mini sectors

// Special sector numbers.
constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;
// Ends a chain. ReadChain accepts it as the normal end only when no size is given.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;

// Funnels every failure into one throwing call, so a check and its failure fit on one line.
[[noreturn]] void FailCompoundFile(std::string reason) { throw CompoundFileError(std::move(reason)); }

// The header fields this reader uses, at their offsets.
struct Header {
  std::uint16_t majorVersion;    // 26: 3 (512-byte sectors) or 4 (4096-byte sectors)
  std::uint16_t sectorShift;     // 30
  std::uint16_t miniSectorShift; // 32
  std::uint32_t fatSectors;      // 44
  std::uint32_t firstDirectory;  // 48
  std::uint32_t miniCutoff;      // 56
  std::uint32_t firstMiniFat;    // 60
  std::uint32_t miniFatSectors;  // 64
  std::uint32_t firstDifat;      // 68
};

// Reads fixed offsets up to byte 71. The constructor has already made sure of kHeaderSize bytes
// before calling it.
Header ReadHeader(const std::uint8_t* p) {
  return Header{U16(p + 26), U16(p + 30), U16(p + 32), U32(p + 44), U32(p + 48),
                U32(p + 56), U32(p + 60), U32(p + 64), U32(p + 68)};
}

}  // namespace

// The size is tested first, so a buffer under 8 bytes gives false without memcmp reading past it.
bool CompoundFile::HasSignature(const std::uint8_t* data, std::size_t size) {
  return size >= sizeof kSignature && std::memcmp(data, kSignature, sizeof kSignature) == 0;
}

CompoundFile::CompoundFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {
  // The signature is tested before the length, so a short non-OLE2 file still gets the signature
  // reason.
  if (!HasSignature(bytes_.data(), bytes_.size())) FailCompoundFile("ce n'est pas un fichier OLE2 (signature absente)");
  if (bytes_.size() < kHeaderSize) FailCompoundFile("en-tête OLE2 tronqué");
  const Header header = ReadHeader(bytes_.data());
  // Only version 3 with 512-byte sectors and version 4 with 4096-byte sectors pass; any other pair
  // throws.
  if (header.majorVersion == 3 && header.sectorShift == 9) {
    sectorShift_ = 9;
  } else if (header.majorVersion == 4 && header.sectorShift == 12) {
    sectorShift_ = 12;
  } else {
    FailCompoundFile(fmt::format("fichier OLE2 de version {} avec des secteurs de 2^{} octets non pris en charge",
                     header.majorVersion, header.sectorShift));
  }
  if (header.miniSectorShift != kMiniSectorShift) {
    FailCompoundFile(fmt::format("mini-secteurs de 2^{} octets non pris en charge", header.miniSectorShift));
  }
  // With 512-byte sectors, a 1636-byte file gives (1124 + 511) >> 9 = 3 sectors, the third only
  // 100 bytes long.
  const std::size_t sectorSize = std::size_t{1} << sectorShift_;
  // The header takes the whole first sector; a last sector cut short still counts, its missing
  // bytes are refused when they are needed.
  sectorCount_ = bytes_.size() <= sectorSize
                     ? 0
                     : static_cast<std::uint32_t>(std::min<std::size_t>(
                           (bytes_.size() - sectorSize + sectorSize - 1) >> sectorShift_, kMaxRegularSector));
  // Kept as read: ReadStream compares each stream's size against it.
  miniCutoff_ = header.miniCutoff;

  // The FAT comes first because the directory, the mini FAT and the mini stream are all chains
  // followed through fat_. The directory must precede the mini stream, whose start and size come
  // from the root entry.
  ReadFat(header.fatSectors, header.firstDifat);
  ReadDirectory(header.firstDirectory);

  // With no mini FAT, miniFat_ stays empty, and any later mini chain read throws at its first
  // sector.
  if (header.firstMiniFat != kEndOfChain && header.firstMiniFat != kFreeSector) {
    const std::vector<std::uint8_t> table = ReadChain(header.firstMiniFat, std::nullopt, "mini-FAT");
    // The whole chain is read, and trailing bytes short of a 4-byte entry are dropped.
    miniFat_.resize(table.size() / 4);
    for (std::size_t i = 0; i < miniFat_.size(); ++i) miniFat_[i] = U32(table.data() + 4 * i);
  }
  // ReadDirectory has made sure there is at least one entry and that the first is the root.
  const CompoundEntry& root = entries_.front();
  if (root.size > 0) miniStream_ = ReadChain(root.start, root.size, "mini-flux");
  CheckTree();
}

// The header fills the slot before sector 0, so sector 0 starts at byte 512 with 512-byte sectors.
// Unlike ReadChain, a sector cut short by the end of the file is refused here.
const std::uint8_t* CompoundFile::Sector(std::uint32_t sector, const char* what) const {
  const std::size_t sectorSize = std::size_t{1} << sectorShift_;
  const std::size_t offset = (static_cast<std::size_t>(sector) + 1) << sectorShift_;
  if (sector >= sectorCount_ || offset + sectorSize > bytes_.size()) {
    FailCompoundFile(fmt::format("secteur {} de {} hors du fichier", sector, what));
  }
  return bytes_.data() + offset;
}

void CompoundFile::ReadFat(std::uint32_t fatSectors, std::uint32_t firstDifat) {
  // Bounding the count by the file's sectors also bounds the reserve and the DIFAT walk below.
  if (fatSectors > sectorCount_) {
    FailCompoundFile(fmt::format("table FAT de {} secteurs annoncée dans un fichier de {} secteurs", fatSectors, sectorCount_));
  }
  // The FAT's own sector numbers: 109 in the header, then chained DIFAT sectors, each holding
  // (sector size / 4 - 1) numbers and the next DIFAT sector last.
  std::vector<std::uint32_t> fatSectorList;
  fatSectorList.reserve(fatSectors);
  // The header's sector list starts at byte 76, 4 bytes per entry.
  for (std::size_t i = 0; i < kHeaderDifatCount && fatSectorList.size() < fatSectors; ++i) {
    fatSectorList.push_back(U32(bytes_.data() + 76 + 4 * i));
  }
  // With 512-byte sectors, a DIFAT sector gives 127 FAT sector numbers, its 128th slot naming the
  // next DIFAT sector.
  const std::size_t perDifat = ((std::size_t{1} << sectorShift_) / 4) - 1;
  std::uint32_t difat = firstDifat;
  std::uint32_t difatRead = 0;
  while (fatSectorList.size() < fatSectors) {
    if (difat == kEndOfChain || difat == kFreeSector) {
      FailCompoundFile(fmt::format("liste DIFAT trop courte : {} secteurs de FAT annoncés, {} trouvés", fatSectors,
                       fatSectorList.size()));
    }
    // The walk ends once the FAT is listed; a looping chain can only repeat numbers until then.
    if (++difatRead > sectorCount_) FailCompoundFile("chaîne DIFAT plus longue que le fichier");
    const std::uint8_t* p = Sector(difat, "la DIFAT");
    for (std::size_t i = 0; i < perDifat && fatSectorList.size() < fatSectors; ++i) {
      fatSectorList.push_back(U32(p + 4 * i));
    }
    difat = U32(p + 4 * perDifat);
  }
  const std::size_t perSector = (std::size_t{1} << sectorShift_) / 4;
  // Each FAT sector holds sector size / 4 next-sector entries, 128 for 512-byte sectors.
  fat_.resize(fatSectorList.size() * perSector);
  std::uint32_t* out = fat_.data();
  for (std::uint32_t sector : fatSectorList) {
    const std::uint8_t* p = Sector(sector, "la table FAT");
    for (std::size_t i = 0; i < perSector; ++i) *out++ = U32(p + 4 * i);
  }
}

std::vector<std::uint8_t> CompoundFile::ReadChain(std::uint32_t start, std::optional<std::uint64_t> size,
                                                  const std::string& what) const {
  const std::size_t sectorSize = std::size_t{1} << sectorShift_;
  // A size larger than the file throws before the reserve, so a damaged size cannot ask for a huge
  // allocation.
  if (size && *size > (static_cast<std::uint64_t>(sectorCount_) << sectorShift_)) {
    FailCompoundFile(fmt::format("{} : {} octets annoncés, plus que le fichier n'en contient", what, *size));
  }
  std::vector<std::uint8_t> content;
  if (size) content.reserve(static_cast<std::size_t>(*size));
  // Each sector may be taken once, so a chain never copies more than the file holds.
  std::vector<bool> visited(sectorCount_);
  std::uint32_t sector = start;
  while (!size || content.size() < *size) {
    // With a size given, reaching the end of the chain early means the chain is too short, and the
    // next test throws.
    if (sector == kEndOfChain && !size) break;
    if (sector == kEndOfChain || sector == kFreeSector) {
      FailCompoundFile(fmt::format("données tronquées ({}) : {} octets annoncés, {} trouvés", what, *size, content.size()));
    }
    if (sector >= sectorCount_ || sector >= fat_.size()) {
      FailCompoundFile(fmt::format("secteur {} hors du fichier ({})", sector, what));
    }
    if (visited[sector]) FailCompoundFile(fmt::format("chaîne de secteurs bouclée ({}, secteur {})", what, sector));
    visited[sector] = true;
    const std::size_t offset = (static_cast<std::size_t>(sector) + 1) << sectorShift_;
    // For a 1000-byte size with 512-byte sectors, the first sector gives 512 bytes and the second
    // 488.
    const std::size_t wanted = size ? std::min<std::size_t>(sectorSize, *size - content.size()) : sectorSize;
    if (offset + wanted > bytes_.size()) FailCompoundFile(fmt::format("fichier tronqué ({}, secteur {})", what, sector));
    content.insert(content.end(), bytes_.data() + offset, bytes_.data() + offset + wanted);
    sector = fat_[sector];
  }
  return content;
}

std::vector<std::uint8_t> CompoundFile::ReadMiniChain(std::uint32_t start, std::uint64_t size,
                                                      const std::string& what) const {
  constexpr std::size_t miniSize = std::size_t{1} << kMiniSectorShift;
  // The whole mini stream is the largest a mini chain can be, so a larger size throws before the
  // reserve.
  if (size > miniStream_.size()) {
    FailCompoundFile(fmt::format("{} : {} octets annoncés, plus que le mini-flux n'en contient", what, size));
  }
  std::vector<std::uint8_t> content;
  content.reserve(static_cast<std::size_t>(size));
  std::vector<bool> visited(miniFat_.size());
  std::uint32_t sector = start;
  while (content.size() < size) {
    if (sector >= miniFat_.size()) {
      // The end and free markers lie beyond any mini FAT index, so they are told apart here only
      // for a clearer message.
      if (sector == kEndOfChain || sector == kFreeSector) {
        FailCompoundFile(fmt::format("données tronquées ({}) : {} octets annoncés, {} trouvés", what, size, content.size()));
      }
      FailCompoundFile(fmt::format("mini-secteur {} hors du mini-flux ({})", sector, what));
    }
    if (visited[sector]) FailCompoundFile(fmt::format("chaîne de mini-secteurs bouclée ({}, mini-secteur {})", what, sector));
    visited[sector] = true;
    // Mini sectors are offsets into miniStream_, not into the file: mini sector 3 starts at byte
    // 192.
    const std::size_t offset = static_cast<std::size_t>(sector) << kMiniSectorShift;
    const std::size_t wanted = std::min<std::size_t>(miniSize, size - content.size());
    if (offset + wanted > miniStream_.size()) {
      FailCompoundFile(fmt::format("mini-secteur {} hors du mini-flux ({})", sector, what));
    }
    content.insert(content.end(), miniStream_.data() + offset, miniStream_.data() + offset + wanted);
    sector = miniFat_[sector];
  }
  return content;
}

void CompoundFile::ReadDirectory(std::uint32_t firstSector) {
  const std::vector<std::uint8_t> table = ReadChain(firstSector, std::nullopt, "répertoire");
  // A 512-byte sector holds four 128-byte entries, and bytes short of a whole entry are ignored.
  const std::size_t count = table.size() / kEntrySize;
  if (count == 0) FailCompoundFile("répertoire vide");
  entries_.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = table.data() + i * kEntrySize;
    CompoundEntry& entry = entries_[i];
    // The stored length counts bytes including the terminating zero and is capped at 64 bytes (32
    // UTF-16 units). Copying also stops at the first zero unit.
    const std::size_t nameBytes = std::min<std::size_t>(U16(p + 64), 64);
    for (std::size_t c = 0; c + 1 < nameBytes; c += 2) {
      const char16_t unit = U16(p + c);
      if (unit == 0) break;
      entry.name.push_back(unit);
    }
    // Any type byte other than 1, 2 or 5 is read as an unused slot.
    const std::uint8_t type = p[66];
    entry.type = type == 1 || type == 2 || type == 5 ? static_cast<CompoundEntryType>(type)
                                                     : CompoundEntryType::Unused;
    entry.left = U32(p + 68);
    entry.right = U32(p + 72);
    entry.child = U32(p + 76);
    entry.start = U32(p + 116);
    entry.size = U64(p + 120);
    // Version 3 files hold a 32-bit size; some writers leave garbage in the high half.
    if (sectorShift_ == 9) entry.size &= 0xFFFFFFFF;
  }
  if (entries_.front().type != CompoundEntryType::Root) FailCompoundFile("première entrée du répertoire autre que la racine");
}

// Only the root storage's own tree is walked, through left and right links; the children of other
// storages are not followed.
void CompoundFile::CheckTree() const {
  // Walks the root storage's tree once: every link must name an existing entry, and no entry may be
  // reached twice (a loop would make a lookup endless).
  std::vector<bool> seen(entries_.size());
  std::vector<std::uint32_t> pending{entries_.front().child};
  while (!pending.empty()) {
    const std::uint32_t index = pending.back();
    pending.pop_back();
    if (index == kNoEntry) continue;
    if (index >= entries_.size()) FailCompoundFile(fmt::format("entrée de répertoire {} inexistante", index));
    // Entry 0 is the root and cannot sit inside its own tree, so reaching it counts as a loop.
    if (index == 0 || seen[index]) FailCompoundFile(fmt::format("arbre du répertoire bouclé (entrée {})", index));
    seen[index] = true;
    pending.push_back(entries_[index].left);
    pending.push_back(entries_[index].right);
  }
}

// Each byte of `name` is compared with one UTF-16 unit, folding only A to Z. When names repeat,
// the first stream found in the walk wins, and right siblings are popped before left ones.
std::optional<std::uint32_t> CompoundFile::FindRootStream(std::string_view name) const {
  const auto asciiLower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  const auto matches = [&](const std::u16string& candidate) {
    if (candidate.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (asciiLower(candidate[i]) != asciiLower(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
  };
  // CheckTree has made sure this walk ends and stays inside the directory.
  std::vector<std::uint32_t> pending{entries_.front().child};
  while (!pending.empty()) {
    const std::uint32_t index = pending.back();
    pending.pop_back();
    if (index == kNoEntry) continue;
    const CompoundEntry& entry = entries_[index];
    if (entry.type == CompoundEntryType::Stream && matches(entry.name)) return index;
    pending.push_back(entry.left);
    pending.push_back(entry.right);
  }
  return std::nullopt;
}

std::vector<std::uint8_t> CompoundFile::ReadStream(std::uint32_t index) const {
  // A bad index throws std::out_of_range from at(), not CompoundFileError.
  const CompoundEntry& entry = entries_.at(index);
  std::string what = "flux \"";
  // Non-ASCII units show as '?' in messages.
  for (char16_t c : entry.name) what.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  what += '"';
  // An empty stream returns without its start sector being looked at.
  if (entry.size == 0) return {};
  // A stream strictly below the cutoff is read from the mini stream, and one of at least the
  // cutoff size from regular sectors.
  if (entry.size < miniCutoff_) return ReadMiniChain(entry.start, entry.size, what);
  return ReadChain(entry.start, entry.size, what);
}

}  // namespace quarvel::importer
