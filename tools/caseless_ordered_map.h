#pragma once
// A table of entries (key text, value) kept in insertion order, whose keys are compared without
// regard to letter case: ÉDITIONS and éditions are one key, while é and e stay different letters.
//
// Keys are UTF-8. Two keys are equal when their Unicode full case foldings (ß folds to ss) are equal.
// Positions never move: entries are only appended, or all removed at once, and a value stays at the
// same address until Clear. A hashed index over the folded keys makes lookups and insertions O(1) on
// average. A second index over the spellings met so far (the exact bytes of the keys looked up) lets
// Locate and Set find a key seen before without folding it again: folding is the costly part of a
// lookup, and the same few spellings of a key come back on every line of a statement.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/large_block.h"

namespace quarvel::tools {

// The Unicode full case folding of a UTF-8 text; bytes that are not valid UTF-8 are kept as they are.
std::string FoldCase(std::string_view utf8);

// Open addressing with linear probing over 32-bit ids (an entry's position, a spelling's number):
// the index keeps the ids and the high half of their hash, the caller keeps what the ids stand for
// and says which id matches. The high bits of the tag choose the first cell to probe, so that growing
// the index reads the old cells in order and writes the new ones almost in order.
class HashedIds {
 public:
  struct Found {
    std::int64_t id;   // the id that matched, or -1
    std::size_t cell;  // when none matched, the empty cell where the id would go
  };

  // The high half of HashOf(text): the tag that the index keeps.
  static std::uint32_t TagOf(std::string_view text) { return static_cast<std::uint32_t>(HashOf(text) >> 32); }

  // A 64-bit hash of a text, 8 bytes per multiplication: keys are short (labels, names), and most of
  // a lookup is this hash. Any change of a byte or of the length changes every bit of the result.
  static std::uint64_t HashOf(std::string_view text) {
    constexpr std::uint64_t kOdd0 = 0xa0761d6478bd642full;
    constexpr std::uint64_t kOdd1 = 0xe7037ed1a0b428dbull;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size();
    std::uint64_t h = Mix(n ^ kOdd0, kOdd1);
    for (; n > 8; n -= 8, p += 8) h = Mix(h ^ Load(p, 8), kOdd0);
    // The last 1 to 8 bytes (none for the empty text).
    const std::uint64_t last = n >= 4 ? Load(p, 4) << 32 | Load(p + n - 4, 4)
                               : n > 0 ? std::uint64_t{p[0]} << 16 | std::uint64_t{p[n / 2]} << 8 | p[n - 1]
                                       : 0;
    return Mix(h ^ last, kOdd1 ^ text.size());
  }

  // The first id with this tag for which matches(id) holds.
  template <class Matches>
  Found Find(std::uint32_t tag, Matches&& matches) const {
    if (fCells.empty()) return {-1, 0};
    const std::size_t mask = fCells.size() - 1;
    for (std::size_t i = FirstCell(tag);; i = (i + 1) & mask) {
      const Cell& cell = fCells[i];
      if (cell.idPlusOne == 0) return {-1, i};
      if (cell.tag == tag && matches(cell.idPlusOne - 1)) return {static_cast<std::int64_t>(cell.idPlusOne - 1), i};
    }
  }

  // Adds `id` in the empty cell that Find gave for `tag` (any cell when the index is empty); `count`
  // is the number of ids held afterwards, which decides when the index doubles.
  void Add(const Found& where, std::uint32_t id, std::uint32_t tag, std::size_t count) {
    if (fCells.empty()) {
      Grow();
      Place(Cell{id + 1, tag});
      return;
    }
    fCells[where.cell] = Cell{id + 1, tag};
    if (count * 2 > fCells.size()) Grow();
  }

  void Clear() {
    fCells.clear();
    fBits = 0;
  }

 private:
  struct Cell {
    std::uint32_t idPlusOne;  // the id + 1; 0 for an empty cell
    std::uint32_t tag;        // high half of the hash of what the id stands for
  };

  static constexpr int kMinBits = 4;

  // The two halves of the 128-bit product, folded into one another.
  static std::uint64_t Mix(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
  }

  // `count` (4 or 8) bytes at p as an integer.
  static std::uint64_t Load(const unsigned char* p, std::size_t count) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, count == 8 ? 8 : 4);
    return word;
  }

  std::size_t FirstCell(std::uint32_t tag) const { return static_cast<std::size_t>(tag) >> (32 - fBits); }

  // Puts `cell` in the first empty cell from its first cell on.
  void Place(Cell cell) {
    const std::size_t mask = fCells.size() - 1;
    std::size_t i = FirstCell(cell.tag);
    while (fCells[i].idPlusOne != 0) i = (i + 1) & mask;
    fCells[i] = cell;
  }

  // Doubles the index (16 cells at first) and moves every used cell over.
  void Grow() {
    const int bits = fCells.empty() ? kMinBits : fBits + 1;
    const LargeBlockVector<Cell> previous = std::exchange(fCells, LargeBlockVector<Cell>(std::size_t{1} << bits));
    fBits = bits;
    for (const Cell& cell : previous) {
      if (cell.idPlusOne != 0) Place(cell);
    }
  }

  LargeBlockVector<Cell> fCells;  // empty, or 2^fBits cells
  int fBits = 0;                  // log2 of the number of cells
};

// The spellings of keys met by lookups (their exact bytes), each with the entry it leads to: open
// addressing with linear probing over records that hold the spelling itself (its bytes when short,
// else where they lie) and the high half of its hash, so that finding a spelling reads one record,
// most often a single cache line.
class SpellingTable {
 public:
  // Spellings of at most this many bytes are held in their record; longer ones by address.
  static constexpr std::size_t kInline = 20;

  // The cell that holds `text`, whose tag is `tag` (HashedIds::TagOf), or -1; when -1, `empty` is
  // set to the cell where the text would go.
  std::int64_t Find(std::string_view text, std::uint32_t tag, std::size_t& empty) const {
    empty = 0;
    if (fCells.empty()) return -1;
    const std::size_t mask = fCells.size() - 1;
    for (std::size_t i = FirstCell(tag);; i = (i + 1) & mask) {
      const Cell& cell = fCells[i];
      if (cell.positionPlusOne == 0) {
        empty = i;
        return -1;
      }
      if (cell.tag == tag && Holds(cell, text)) return static_cast<std::int64_t>(i);
    }
  }

  // Whether the cell `cell` (a cell that Find or Add gave, since the last Add) holds `text`.
  bool CellHolds(std::int64_t cell, std::string_view text) const {
    return Holds(fCells[static_cast<std::size_t>(cell)], text);
  }

  // The entry that the spelling in `cell` leads to.
  std::uint32_t PositionAt(std::int64_t cell) const { return fCells[static_cast<std::size_t>(cell)].positionPlusOne - 1; }

  // Adds `text`, which Find did not find (it gave `empty`), as a spelling of the entry at `position`.
  // A text longer than kInline must stay where it is while the table holds it. Returns the cell that
  // holds it: the table may have grown, which moves every cell.
  std::int64_t Add(std::size_t empty, std::string_view text, std::uint32_t tag, std::uint32_t position) {
    Cell cell{tag, position + 1, static_cast<std::uint32_t>(text.size()), {}};
    if (text.size() <= kInline) {
      std::memcpy(cell.bytes, text.data(), text.size());
    } else {
      const char* const address = text.data();
      std::memcpy(cell.bytes, &address, sizeof address);
    }
    ++fCount;
    if (fCells.empty() || fCount * 2 > fCells.size()) {
      Grow();
      return static_cast<std::int64_t>(Place(cell));
    }
    fCells[empty] = cell;
    return static_cast<std::int64_t>(empty);
  }

  // Number of spellings held.
  std::size_t Count() const { return fCount; }

  void Clear() {
    fCells.clear();
    fBits = 0;
    fCount = 0;
  }

 private:
  struct Cell {
    std::uint32_t tag;              // high half of the hash of the text
    std::uint32_t positionPlusOne;  // the entry + 1; 0 for an empty cell
    std::uint32_t length;           // bytes of the text
    char bytes[kInline];            // the text when it has at most kInline bytes, else its address
  };

  static constexpr int kMinBits = 4;

  static bool Holds(const Cell& cell, std::string_view text) {
    if (cell.length != text.size()) return false;
    const char* bytes = cell.bytes;
    if (cell.length > kInline) std::memcpy(&bytes, cell.bytes, sizeof bytes);
    return std::memcmp(bytes, text.data(), text.size()) == 0;
  }

  std::size_t FirstCell(std::uint32_t tag) const { return static_cast<std::size_t>(tag) >> (32 - fBits); }

  // Puts `cell` in the first empty cell from its first cell on, and says which.
  std::size_t Place(const Cell& cell) {
    const std::size_t mask = fCells.size() - 1;
    std::size_t i = FirstCell(cell.tag);
    while (fCells[i].positionPlusOne != 0) i = (i + 1) & mask;
    fCells[i] = cell;
    return i;
  }

  // Doubles the table (16 cells at first) and moves every used cell over.
  void Grow() {
    const int bits = fCells.empty() ? kMinBits : fBits + 1;
    const LargeBlockVector<Cell> previous = std::exchange(fCells, LargeBlockVector<Cell>(std::size_t{1} << bits));
    fBits = bits;
    for (const Cell& cell : previous) {
      if (cell.positionPlusOne != 0) Place(cell);
    }
  }

  LargeBlockVector<Cell> fCells;  // empty, or 2^fBits cells
  int fBits = 0;                  // log2 of the number of cells
  std::size_t fCount = 0;         // spellings held
};

template <class V>
class CaselessOrderedMap {
 public:
  // Position (from 0) of the entry whose key equals `key` without regard to case, or -1. Folds the
  // key and changes nothing, so that several threads may look up in one map at once.
  int IndexOf(std::string_view key) const {
    const std::string folded = FoldCase(key);
    return FindFolded(folded, HashedIds::TagOf(folded)).position;
  }

  // Position of the entry whose key equals `key` without regard to case, or -1, as IndexOf gives it;
  // when found, the spelling of `key` is remembered, and the next Locate or Set of the same bytes
  // skips the folding.
  int Locate(std::string_view key) {
    if (fLastSpelling >= 0 && fSpellings.CellHolds(fLastSpelling, key)) {
      return static_cast<int>(fSpellings.PositionAt(fLastSpelling));
    }
    const std::uint32_t spellingTag = HashedIds::TagOf(key);
    std::size_t empty = 0;
    const std::int64_t spelling = fSpellings.Find(key, spellingTag, empty);
    if (spelling >= 0) {
      fLastSpelling = spelling;
      return static_cast<int>(fSpellings.PositionAt(spelling));
    }
    const std::string folded = FoldCase(key);
    const int position = FindFolded(folded, HashedIds::TagOf(folded)).position;
    if (position >= 0) RememberSpelling(key, empty, spellingTag, static_cast<std::uint32_t>(position));
    return position;
  }

  // The value of the entry whose key equals `key` without regard to case, or null. The pointer stays
  // valid until Clear.
  V* Find(std::string_view key) {
    const int index = IndexOf(key);
    return index < 0 ? nullptr : &ValueAt(index);
  }
  const V* Find(std::string_view key) const {
    const int index = IndexOf(key);
    return index < 0 ? nullptr : &ValueAt(index);
  }

  // Overwrites the value of the entry with a caseless-equal key, which keeps the key text it was
  // first given; else appends the entry (key, value). True when it appended. The spelling of `key`
  // is remembered as Locate does.
  bool Set(std::string_view key, V value) {
    std::int64_t spelling = -1;
    std::uint32_t spellingTag = 0;
    std::size_t empty = 0;
    // A value is often read and then written back under the same key: the spelling found last
    // then needs no hash.
    if (fLastSpelling >= 0 && fSpellings.CellHolds(fLastSpelling, key)) {
      spelling = fLastSpelling;
    } else {
      spellingTag = HashedIds::TagOf(key);
      spelling = fSpellings.Find(key, spellingTag, empty);
    }
    if (spelling >= 0) {
      fLastSpelling = spelling;
      ValueAt(static_cast<int>(fSpellings.PositionAt(spelling))) = std::move(value);
      return false;
    }
    const std::string folded = FoldCase(key);
    const std::uint32_t tag = HashedIds::TagOf(folded);
    const FoldedFound found = FindFolded(folded, tag);
    if (found.position >= 0) {
      RememberSpelling(key, empty, spellingTag, static_cast<std::uint32_t>(found.position));
      ValueAt(found.position) = std::move(value);
      return false;
    }
    const auto position = static_cast<std::uint32_t>(fEntries.size());
    fEntries.push_back(Entry{std::string(key), folded});
    fValues.push_back(std::move(value));
    fFolded.Add(found.where, position, tag, fEntries.size());
    RememberSpelling(fEntries.back().key, empty, spellingTag, position);
    return true;
  }

  // Number of entries.
  int Count() const { return static_cast<int>(fEntries.size()); }

  // Key text and value of the entry at `index` (0 <= index < Count()).
  const std::string& KeyAt(int index) const { return fEntries[static_cast<std::size_t>(index)].key; }
  const V& ValueAt(int index) const { return fValues[static_cast<std::size_t>(index)]; }
  V& ValueAt(int index) { return fValues[static_cast<std::size_t>(index)]; }

  // Removes every entry.
  void Clear() {
    fEntries.clear();
    fValues.clear();
    fFolded.Clear();
    fSpellings.Clear();
    fOtherSpellings.clear();
    fLastSpelling = -1;
  }

 private:
  struct Entry {
    std::string key;     // the key text as first given
    std::string folded;  // its case folding, which lookups compare
  };

  struct FoldedFound {
    int position;            // the entry found, or -1
    HashedIds::Found where;  // when not found, where its id would go
  };

  // Spellings beyond the entries' own key texts are remembered up to this many more than the
  // entries: past that, a text that changes its case on every line is folded each time rather than
  // held without bound.
  static constexpr std::size_t kOtherSpellingsBeyondEntries = 1024;

  FoldedFound FindFolded(std::string_view folded, std::uint32_t tag) const {
    const HashedIds::Found found =
        fFolded.Find(tag, [&](std::uint32_t id) { return fEntries[id].folded == folded; });
    return {static_cast<int>(found.id), found};
  }

  // Adds `key`, not yet known as a spelling (Find gave `empty`), as a spelling of the entry at
  // `position`, and makes it the spelling found last. Every entry's own key text is one of its
  // spellings (held by address when long); other long spellings are copied into fOtherSpellings.
  void RememberSpelling(std::string_view key, std::size_t empty, std::uint32_t tag, std::uint32_t position) {
    const bool ownKey = key.data() == fEntries[position].key.data();
    const std::size_t others = fSpellings.Count() - (fEntries.size() - (ownKey ? 1 : 0));
    if (!ownKey && others >= fEntries.size() + kOtherSpellingsBeyondEntries) return;
    const std::string_view text =
        key.size() <= SpellingTable::kInline || ownKey ? key : std::string_view(fOtherSpellings.emplace_back(key));
    fLastSpelling = fSpellings.Add(empty, text, tag, position);
  }

  std::deque<Entry> fEntries;               // the entries' keys in insertion order
  std::deque<V> fValues;                    // their values, side by side; a deque never moves them
  HashedIds fFolded;                        // the entries by folded key
  SpellingTable fSpellings;                 // the spellings remembered
  std::deque<std::string> fOtherSpellings;  // the long spellings that are no entry's key text
  std::int64_t fLastSpelling = -1;          // the cell of the spelling found last, -1 for none
};

}  // namespace quarvel::tools
