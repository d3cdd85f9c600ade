#pragma once
// Shared by the xls tests: small compound files and BIFF8 record streams built in memory, for the
// cases no spreadsheet program writes (damaged tables, DIFAT sectors on a small file, a string that
// changes encoding at a CONTINUE record). Real workbooks are the fixtures of tests/fixtures/xls.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace quarvel::importer::testing {

using Bytes = std::vector<std::uint8_t>;

inline void PutU16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void PutU32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void PutF64(Bytes& out, double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  PutU32(out, static_cast<std::uint32_t>(bits));
  PutU32(out, static_cast<std::uint32_t>(bits >> 32));
}
inline void SetU32(Bytes& out, std::size_t offset, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint32_t GetU32(const Bytes& in, std::size_t offset) {
  return in[offset] | in[offset + 1] << 8 | in[offset + 2] << 16 | static_cast<std::uint32_t>(in[offset + 3]) << 24;
}

inline Bytes ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// ---- compound files ----

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;

// A stream of a compound file to build.
struct CfbStream {
  std::string name;  // ASCII name
  Bytes data;        // content; below 4096 bytes it goes into the mini stream
};

// A compound file built in memory, with where its parts went so that tests can damage them.
struct CfbFile {
  Bytes bytes;                             // the whole file
  unsigned sectorShift = 9;                // 512 or 4096-byte sectors
  std::vector<std::uint32_t> fatSectors;   // sectors holding the FAT, in order
  std::vector<std::uint32_t> streamStart;  // first (mini) sector of each stream
  std::uint32_t directoryStart = 0;        // first directory sector

  std::size_t SectorOffset(std::uint32_t sector) const { return (std::size_t{sector} + 1) << sectorShift; }
  // Offset of directory entry `entry` (the directory fits in its first sector in these tests).
  std::size_t EntryOffset(std::uint32_t entry) const { return SectorOffset(directoryStart) + 128 * entry; }
  // Changes the FAT's link from `sector`.
  void SetFat(std::uint32_t sector, std::uint32_t next) {
    const std::uint32_t perSector = (1u << sectorShift) / 4;
    SetU32(bytes, SectorOffset(fatSectors[sector / perSector]) + 4 * (sector % perSector), next);
  }
};

// Builds a compound file holding `streams` in its root storage; past 109 FAT sectors, the others are
// listed in DIFAT sectors.
inline CfbFile BuildCompoundFile(const std::vector<CfbStream>& streams, unsigned sectorShift = 9) {
  const std::size_t sectorSize = std::size_t{1} << sectorShift;
  const std::uint32_t perSector = static_cast<std::uint32_t>(sectorSize / 4);
  CfbFile file;
  file.sectorShift = sectorShift;
  std::vector<Bytes> sectors;
  std::vector<std::uint32_t> fat;
  // Appends `data` as a chain of whole sectors; returns its first sector.
  const auto addChain = [&](const Bytes& data) -> std::uint32_t {
    if (data.empty()) return kEndOfChain;
    const auto first = static_cast<std::uint32_t>(sectors.size());
    for (std::size_t at = 0; at < data.size(); at += sectorSize) {
      Bytes sector(sectorSize, 0);
      std::copy_n(data.begin() + at, std::min(sectorSize, data.size() - at), sector.begin());
      sectors.push_back(std::move(sector));
      fat.push_back(static_cast<std::uint32_t>(sectors.size()));
    }
    fat.back() = kEndOfChain;
    return first;
  };

  Bytes miniStream;
  std::vector<std::uint32_t> miniFat;
  for (const CfbStream& stream : streams) {
    if (stream.data.size() >= 4096) {
      file.streamStart.push_back(addChain(stream.data));
      continue;
    }
    const auto first = static_cast<std::uint32_t>(miniStream.size() / 64);
    file.streamStart.push_back(stream.data.empty() ? kEndOfChain : first);
    for (std::size_t at = 0; at < stream.data.size(); at += 64) {
      Bytes mini(64, 0);
      std::copy_n(stream.data.begin() + at, std::min<std::size_t>(64, stream.data.size() - at), mini.begin());
      miniStream.insert(miniStream.end(), mini.begin(), mini.end());
      miniFat.push_back(static_cast<std::uint32_t>(miniStream.size() / 64));
    }
    if (!stream.data.empty()) miniFat.back() = kEndOfChain;
  }
  const std::uint32_t miniStreamStart = addChain(miniStream);
  Bytes miniFatBytes;
  for (std::uint32_t next : miniFat) PutU32(miniFatBytes, next);
  const std::uint32_t miniFatStart = addChain(miniFatBytes);
  const auto miniFatSectors = static_cast<std::uint32_t>((miniFatBytes.size() + sectorSize - 1) / sectorSize);

  // Directory: the root, then the streams chained as right siblings.
  Bytes directory;
  const auto addEntry = [&](const std::string& name, std::uint8_t type, std::uint32_t right, std::uint32_t child,
                            std::uint32_t start, std::uint64_t size) {
    Bytes entry(128, 0);
    for (std::size_t i = 0; i < name.size(); ++i) entry[2 * i] = static_cast<std::uint8_t>(name[i]);
    entry[64] = static_cast<std::uint8_t>(2 * (name.size() + 1));
    entry[66] = type;
    entry[67] = 1;  // black
    Bytes links;
    PutU32(links, kFreeSector);
    PutU32(links, right);
    PutU32(links, child);
    std::copy(links.begin(), links.end(), entry.begin() + 68);
    Bytes tail;
    PutU32(tail, start);
    PutU32(tail, static_cast<std::uint32_t>(size));
    PutU32(tail, static_cast<std::uint32_t>(size >> 32));
    std::copy(tail.begin(), tail.end(), entry.begin() + 116);
    directory.insert(directory.end(), entry.begin(), entry.end());
  };
  addEntry("Root Entry", 5, kFreeSector, streams.empty() ? kFreeSector : 1, miniStreamStart, miniStream.size());
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const auto right = i + 1 < streams.size() ? static_cast<std::uint32_t>(i + 2) : kFreeSector;
    addEntry(streams[i].name, 2, right, kFreeSector, file.streamStart[i], streams[i].data.size());
  }
  file.directoryStart = addChain(directory);
  const auto directorySectors = static_cast<std::uint32_t>((directory.size() + sectorSize - 1) / sectorSize);

  // FAT and DIFAT sectors, sized so that the FAT covers every sector including its own.
  std::uint32_t fatCount = 1, difatCount = 0;
  for (;;) {
    const std::uint32_t total = static_cast<std::uint32_t>(sectors.size()) + fatCount + difatCount;
    const std::uint32_t needFat = (total + perSector - 1) / perSector;
    const std::uint32_t needDifat = needFat > 109 ? (needFat - 109 + perSector - 2) / (perSector - 1) : 0;
    if (needFat == fatCount && needDifat == difatCount) break;
    fatCount = needFat;
    difatCount = needDifat;
  }
  const auto dataSectors = static_cast<std::uint32_t>(sectors.size());
  for (std::uint32_t i = 0; i < fatCount; ++i) file.fatSectors.push_back(dataSectors + i);
  fat.resize(std::size_t{fatCount} * perSector, kFreeSector);
  for (std::uint32_t i = 0; i < fatCount; ++i) fat[dataSectors + i] = 0xFFFFFFFD;
  for (std::uint32_t i = 0; i < difatCount; ++i) fat[dataSectors + fatCount + i] = 0xFFFFFFFC;
  for (std::uint32_t i = 0; i < fatCount; ++i) {
    Bytes sector;
    for (std::uint32_t j = 0; j < perSector; ++j) PutU32(sector, fat[std::size_t{i} * perSector + j]);
    sectors.push_back(std::move(sector));
  }
  for (std::uint32_t d = 0; d < difatCount; ++d) {
    Bytes sector;
    for (std::uint32_t j = 0; j + 1 < perSector; ++j) {
      const std::size_t index = 109 + std::size_t{d} * (perSector - 1) + j;
      PutU32(sector, index < fatCount ? file.fatSectors[index] : kFreeSector);
    }
    PutU32(sector, d + 1 < difatCount ? dataSectors + fatCount + d + 1 : kEndOfChain);
    sectors.push_back(std::move(sector));
  }

  Bytes header = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  header.resize(24, 0);
  PutU16(header, 0x3E);
  PutU16(header, sectorShift == 9 ? 3 : 4);
  PutU16(header, 0xFFFE);
  PutU16(header, static_cast<std::uint16_t>(sectorShift));
  PutU16(header, 6);
  header.resize(40, 0);
  PutU32(header, sectorShift == 9 ? 0 : directorySectors);
  PutU32(header, fatCount);
  PutU32(header, file.directoryStart);
  PutU32(header, 0);
  PutU32(header, 4096);
  PutU32(header, miniFatStart);
  PutU32(header, miniFatSectors);
  PutU32(header, difatCount > 0 ? dataSectors + fatCount : kEndOfChain);
  PutU32(header, difatCount);
  for (std::uint32_t i = 0; i < 109; ++i) PutU32(header, i < fatCount ? file.fatSectors[i] : kFreeSector);
  header.resize(sectorSize, 0);

  file.bytes = std::move(header);
  for (const Bytes& sector : sectors) file.bytes.insert(file.bytes.end(), sector.begin(), sector.end());
  return file;
}

// ---- BIFF8 record streams ----

// One record: its identifier and body.
struct BiffRecord {
  std::uint16_t id;
  Bytes body;
};

inline void PutRecord(Bytes& out, const BiffRecord& record) {
  PutU16(out, record.id);
  PutU16(out, static_cast<std::uint16_t>(record.body.size()));
  out.insert(out.end(), record.body.begin(), record.body.end());
}

inline BiffRecord Bof(std::uint16_t kind, std::uint16_t version = 0x0600) {
  Bytes body;
  PutU16(body, version);
  PutU16(body, kind);
  body.resize(16, 0);
  return {0x0809, body};
}
inline BiffRecord Eof() { return {0x000A, {}}; }

// A cell record's row, column and style.
inline Bytes CellHeader(std::uint16_t row, std::uint16_t column, std::uint16_t style = 0) {
  Bytes body;
  PutU16(body, row);
  PutU16(body, column);
  PutU16(body, style);
  return body;
}
inline BiffRecord Number(std::uint16_t row, std::uint16_t column, double value) {
  Bytes body = CellHeader(row, column);
  PutF64(body, value);
  return {0x0203, body};
}
inline BiffRecord LabelSst(std::uint16_t row, std::uint16_t column, std::uint32_t index) {
  Bytes body = CellHeader(row, column);
  PutU32(body, index);
  return {0x00FD, body};
}

// A sheet of a built stream: its name, BOUNDSHEET kind (0 worksheet, 2 chart) and records between
// its BOF and EOF.
struct BiffSheet {
  std::string name;
  std::vector<BiffRecord> records;
  std::uint8_t kind = 0;
};

// A BIFF8 Workbook stream: BOF, `globals`, one BOUNDSHEET per sheet, EOF, then each sheet's
// substream.
inline Bytes BiffStream(const std::vector<BiffRecord>& globals, const std::vector<BiffSheet>& sheets) {
  Bytes head;
  PutRecord(head, Bof(0x0005));
  for (const BiffRecord& record : globals) PutRecord(head, record);
  std::vector<std::size_t> offsetFields;
  for (const BiffSheet& sheet : sheets) {
    Bytes body;
    PutU32(body, 0);
    body.push_back(0);
    body.push_back(sheet.kind);
    body.push_back(static_cast<std::uint8_t>(sheet.name.size()));
    body.push_back(0);
    body.insert(body.end(), sheet.name.begin(), sheet.name.end());
    offsetFields.push_back(head.size() + 4);
    PutRecord(head, {0x0085, body});
  }
  PutRecord(head, Eof());
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    SetU32(head, offsetFields[i], static_cast<std::uint32_t>(head.size()));
    PutRecord(head, Bof(sheets[i].kind == 0 ? 0x0010 : 0x0020));
    for (const BiffRecord& record : sheets[i].records) PutRecord(head, record);
    PutRecord(head, Eof());
  }
  return head;
}

// An xls file holding `stream` as its "Workbook" stream.
inline Bytes XlsBytes(const Bytes& stream) { return BuildCompoundFile({{"Workbook", stream}}).bytes; }

}  // namespace quarvel::importer::testing
