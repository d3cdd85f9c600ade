#pragma once
// A table of entries (key text, value) kept in insertion order, whose keys are compared without
// regard to letter case: ÉDITIONS and éditions are one key, while é and e stay different letters.
//
// Keys are UTF-8. Two keys are equal when their Unicode full case foldings (ß folds to ss) are equal.
// Positions never move: entries are only appended, or all removed at once, and a value stays at the
// same address until Clear. A hashed index over the folded keys makes lookups and insertions O(1) on
// average.

#include <cstddef>
#include <cstdint>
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

template <class V>
class CaselessOrderedMap {
 public:
  // Position (from 0) of the entry whose key equals `key` without regard to case, or -1.
  int IndexOf(std::string_view key) const {
    const std::string folded = FoldCase(key);
    return Probe(folded, TagOf(folded)).position;
  }

  // The value of the entry whose key equals `key` without regard to case, or null. The pointer stays
  // valid until Clear.
  V* Find(std::string_view key) {
    const int index = IndexOf(key);
    return index < 0 ? nullptr : &fEntries[static_cast<std::size_t>(index)].value;
  }
  const V* Find(std::string_view key) const {
    const int index = IndexOf(key);
    return index < 0 ? nullptr : &fEntries[static_cast<std::size_t>(index)].value;
  }

  // Overwrites the value of the entry with a caseless-equal key, which keeps the key text it was
  // first given; else appends the entry (key, value). True when it appended.
  bool Set(std::string_view key, V value) {
    const std::string folded = FoldCase(key);
    const std::uint32_t tag = TagOf(folded);
    const ProbeResult found = Probe(folded, tag);
    if (found.position >= 0) {
      fEntries[static_cast<std::size_t>(found.position)].value = std::move(value);
      return false;
    }
    const auto position = static_cast<std::uint32_t>(fEntries.size());
    fEntries.push_back(Entry{std::string(key), folded, std::move(value)});
    if (fSlots.empty()) {
      Grow();
      Place(Slot{position + 1, tag});
    } else {
      fSlots[found.slot] = Slot{position + 1, tag};
      if (fEntries.size() * 2 > fSlots.size()) Grow();
    }
    return true;
  }

  // Number of entries.
  int Count() const { return static_cast<int>(fEntries.size()); }

  // Key text and value of the entry at `index` (0 <= index < Count()).
  const std::string& KeyAt(int index) const { return fEntries[static_cast<std::size_t>(index)].key; }
  const V& ValueAt(int index) const { return fEntries[static_cast<std::size_t>(index)].value; }
  V& ValueAt(int index) { return fEntries[static_cast<std::size_t>(index)].value; }

  // Removes every entry.
  void Clear() {
    fEntries.clear();
    fSlots.clear();
    fSlotBits = 0;
  }

 private:
  struct Entry {
    std::string key;     // the key text as first given
    std::string folded;  // its case folding, which lookups compare
    V value;             // the value last set
  };

  // One cell of the open-addressing index (linear probing). The high bits of the tag choose the
  // first cell to probe, so that growing the index reads the old cells in order and writes the new
  // ones almost in order.
  struct Slot {
    std::uint32_t positionPlusOne;  // position of the entry + 1; 0 for an empty cell
    std::uint32_t tag;              // high half of the hash of the entry's folded key
  };

  struct ProbeResult {
    int position;      // the entry found, or -1
    std::size_t slot;  // when not found, the empty cell where the key would go
  };

  static constexpr int kMinSlotBits = 4;

  static std::uint32_t TagOf(std::string_view folded) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(folded) >> 32);
  }

  std::size_t FirstCell(std::uint32_t tag) const {
    return static_cast<std::size_t>(tag) >> (32 - fSlotBits);
  }

  ProbeResult Probe(std::string_view folded, std::uint32_t tag) const {
    if (fSlots.empty()) return {-1, 0};
    const std::size_t mask = fSlots.size() - 1;
    for (std::size_t i = FirstCell(tag);; i = (i + 1) & mask) {
      const Slot& slot = fSlots[i];
      if (slot.positionPlusOne == 0) return {-1, i};
      if (slot.tag == tag && fEntries[slot.positionPlusOne - 1].folded == folded) {
        return {static_cast<int>(slot.positionPlusOne - 1), i};
      }
    }
  }

  // Puts `slot` in the first empty cell from its first cell on.
  void Place(Slot slot) {
    const std::size_t mask = fSlots.size() - 1;
    std::size_t i = FirstCell(slot.tag);
    while (fSlots[i].positionPlusOne != 0) i = (i + 1) & mask;
    fSlots[i] = slot;
  }

  // Doubles the index (16 cells at first) and moves every used cell over.
  void Grow() {
    const int bits = fSlots.empty() ? kMinSlotBits : fSlotBits + 1;
    const LargeBlockVector<Slot> previous = std::exchange(fSlots, LargeBlockVector<Slot>(std::size_t{1} << bits));
    fSlotBits = bits;
    for (const Slot& slot : previous) {
      if (slot.positionPlusOne != 0) Place(slot);
    }
  }

  std::deque<Entry> fEntries;  // the entries in insertion order; a deque never moves them
  LargeBlockVector<Slot> fSlots;  // the index over the folded keys: empty, or 2^fSlotBits cells
  int fSlotBits = 0;           // log2 of the number of cells
};

}  // namespace quarvel::tools
