// The binary encoding of a named-value list (TssNamedValues::WriteValues and ReadValues).

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "expreval/errors.h"
#include "expreval/named_values.h"

namespace quarvel::expreval {

namespace {

// The encoding stores only the first 10 bytes of the value's memory, so these checks require that
// those bytes are the whole x87 value and that they sit first, as on a little-endian machine.
static_assert(std::numeric_limits<long double>::digits == 64 && sizeof(long double) >= 10,
              "long double must be the x87 80-bit extended format");
static_assert(std::endian::native == std::endian::little, "the encoding copies little-endian bytes");

constexpr std::array<char, 4> kMagic{'Q', 'N', 'V', 'L'};
constexpr std::uint16_t kVersion = 1;
constexpr std::size_t kValueBytes = 10;     // sign, exponent and 64-bit significand of the value
constexpr std::size_t kNameChunk = 4096;    // a name is read piecewise: a corrupt length cannot
                                            // make us allocate more than the stream really holds

template <typename Integer>
void WriteInteger(std::ostream& out, Integer value) {
  char bytes[sizeof(Integer)];
  // The low byte goes first whatever the host order; for example, a uint16 of 1 is written as 01
  // 00.
  for (std::size_t i = 0; i < sizeof(Integer); ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  out.write(bytes, sizeof(Integer));
}

void ReadBytes(std::istream& in, char* destination, std::size_t size) {
  in.read(destination, static_cast<std::streamsize>(size));
  // A short count covers both end of stream and a read failure, so a truncated stream always
  // raises EssBadStream.
  if (static_cast<std::size_t>(in.gcount()) != size) throw EssBadStream("Truncated named values stream");
}

template <typename Integer>
Integer ReadInteger(std::istream& in) {
  unsigned char bytes[sizeof(Integer)];
  ReadBytes(in, reinterpret_cast<char*>(bytes), sizeof(Integer));
  Integer value = 0;
  // Each byte is widened before shifting, and the cast narrows the promoted result back; the bytes
  // 01 00 read as a uint16 give 1.
  for (std::size_t i = 0; i < sizeof(Integer); ++i) value = static_cast<Integer>(value | (Integer{bytes[i]} << (8 * i)));
  return value;
}

std::string ReadName(std::istream& in) {
  const std::uint32_t length = ReadInteger<std::uint32_t>(in);
  std::string name;
  // A length of 10000 is read as pieces of 4096, 4096 and 1808. If the stream ends early,
  // ReadBytes throws after at most one more chunk has been allocated.
  while (name.size() < length) {
    const std::size_t piece = std::min<std::size_t>(kNameChunk, length - name.size());
    const std::size_t start = name.size();
    name.resize(start + piece);
    ReadBytes(in, name.data() + start, piece);
  }
  // This is the same rule Add applies, so every name read here is one that Add will accept later.
  if (!TssNamedValues::IsValidName(name)) throw EssBadName(name + " is not a valid value name");
  return name;
}

long double ReadValue(std::istream& in) {
  // Zeroing first means any padding beyond the 10 bytes, where long double is wider, holds a
  // defined value before the copy.
  char bytes[sizeof(long double)] = {};
  ReadBytes(in, bytes, kValueBytes);
  long double value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

}  // namespace

void TssNamedValues::WriteValues(std::ostream& out) const {
  out.write(kMagic.data(), kMagic.size());
  WriteInteger<std::uint16_t>(out, kVersion);
  // The count and each name length are written as uint32.
  WriteInteger<std::uint32_t>(out, static_cast<std::uint32_t>(FValueList.size()));
  for (const TssNamedValue& entry : FValueList) {
    WriteInteger<std::uint32_t>(out, static_cast<std::uint32_t>(entry.Name().size()));
    out.write(entry.Name().data(), static_cast<std::streamsize>(entry.Name().size()));
    char bytes[sizeof(long double)];
    const long double value = entry.Value();
    std::memcpy(bytes, &value, sizeof value);
    // Only the 10 value bytes are written; the padding is left out.
    out.write(bytes, kValueBytes);
  }
  // The stream's failure state persists, so one check at the end catches a failed write at any
  // point.
  if (!out) throw EssBadStream("Cannot write the named values stream");
}

void TssNamedValues::ReadValues(std::istream& in) {
  std::array<char, kMagic.size()> magic{};
  ReadBytes(in, magic.data(), magic.size());
  if (magic != kMagic) throw EssBadStream("Not a named values stream");
  const std::uint16_t version = ReadInteger<std::uint16_t>(in);
  if (version != kVersion) {
    throw EssBadStream("Unsupported named values stream version " + std::to_string(version));
  }
  // Everything is read and checked before the list changes, so a bad stream loses nothing.
  const std::uint32_t count = ReadInteger<std::uint32_t>(in);
  std::vector<std::pair<std::string, long double>> entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string name = ReadName(in);
    entries.emplace_back(std::move(name), ReadValue(in));
  }
  // No bracket is opened here, so Clear and each Add notify separately. When two names read match
  // under the list's case rule, the later one replaces the earlier and moves to the end.
  Clear();
  for (const auto& [name, value] : entries) Add(name, value);
}

}  // namespace quarvel::expreval
