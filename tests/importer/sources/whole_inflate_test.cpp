// Inflating a whole deflate stream: exact bytes, read back in pieces while the memory already read
// is given back; anything but the declared size and checksum is refused, for the stream reader.
#include <cstring>
#include <memory>
#include <random>
#include <utility>

#include <gtest/gtest.h>
#include <libdeflate.h>

#include "importer/sources/whole_inflate.h"

namespace quarvel::importer::testing {
namespace {

// `text` deflated by libdeflate's compressor, with its size and checksum declared.
DeflatedEntry Deflate(const std::string& text) {
  const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
      libdeflate_alloc_compressor(6), libdeflate_free_compressor);
  std::string raw(libdeflate_deflate_compress_bound(compressor.get(), text.size()), '\0');
  raw.resize(libdeflate_deflate_compress(compressor.get(), text.data(), text.size(), raw.data(), raw.size()));
  DeflatedEntry entry{MappedBuffer(raw.size()), text.size(), libdeflate_crc32(0, text.data(), text.size())};
  std::memcpy(entry.data.data(), raw.data(), raw.size());
  return entry;
}

// Rows of a sheet with varied numbers: several huge pages of it, compressible like a real sheet.
std::string SheetLikeText(std::size_t size) {
  std::mt19937 random(7);
  std::string text;
  for (int row = 1; text.size() < size; ++row) {
    text += "<row r=\"" + std::to_string(row) + "\"><c><v>" + std::to_string(random() % 100000) + "</v></c></row>";
  }
  return text;
}

TEST(WholeInflate, ReadsBackEveryByteInPiecesAcrossReleasedPages) {
  const std::string text = SheetLikeText(3 * MappedBuffer::kHugePage + 12345);
  std::optional<InflatedBytes> bytes = InflateWhole(Deflate(text));
  ASSERT_TRUE(bytes);
  std::string read;
  std::vector<char> piece(65521);  // not a divisor of the page size: reads straddle page ends
  while (const std::size_t got = bytes->Read(piece.data(), piece.size())) read.append(piece.data(), got);
  EXPECT_EQ(read.size(), text.size());
  EXPECT_TRUE(read == text);
  EXPECT_EQ(bytes->Read(piece.data(), piece.size()), 0u);
}

TEST(WholeInflate, RefusesWhatDoesNotInflateToTheDeclaredBytes) {
  const std::string text = SheetLikeText(200000);
  struct Case {
    const char* name;
    void (*damage)(DeflatedEntry&);
  };
  const Case cases[] = {
      {"checksum", [](DeflatedEntry& e) { e.crc ^= 1; }},
      {"size one byte short", [](DeflatedEntry& e) { --e.size; }},
      {"size one byte long", [](DeflatedEntry& e) { ++e.size; }},
      {"data damaged", [](DeflatedEntry& e) { e.data.data()[e.data.size() / 2] ^= '\xFF'; }},
      {"data cut short",
       [](DeflatedEntry& e) {
         MappedBuffer half(e.data.size() / 2);
         std::memcpy(half.data(), e.data.data(), half.size());
         e.data = std::move(half);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeflatedEntry entry = Deflate(text);
    c.damage(entry);
    EXPECT_FALSE(InflateWhole(entry));
  }
  EXPECT_TRUE(InflateWhole(Deflate(text)));
}

TEST(WholeInflate, InflatesAnEmptyEntry) {
  std::optional<InflatedBytes> bytes = InflateWhole(Deflate(""));
  ASSERT_TRUE(bytes);
  char piece[16];
  EXPECT_EQ(bytes->Read(piece, sizeof piece), 0u);
}

}  // namespace
}  // namespace quarvel::importer::testing
