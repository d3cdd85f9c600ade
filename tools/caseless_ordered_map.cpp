#include "tools/caseless_ordered_map.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quarvel::tools {

namespace {

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// For ASCII text full case folding is lower-casing A-Z.
std::string FoldAscii(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// Appends the full case folding of the UTF-16 text `units` to `out` as UTF-8.
void AppendFolded(const std::vector<UChar>& units, std::string& out) {
  if (units.empty()) return;
  // A folded unit takes at most 3 units; should ICU ever need more, it says how many.
  std::vector<UChar> folded(units.size() * 3);
  UErrorCode status = U_ZERO_ERROR;
  int32_t foldedLength =
      u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), units.data(),
                    static_cast<int32_t>(units.size()), U_FOLD_CASE_DEFAULT, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    folded.resize(static_cast<std::size_t>(foldedLength));
    status = U_ZERO_ERROR;
    foldedLength = u_strFoldCase(folded.data(), foldedLength, units.data(),
                                 static_cast<int32_t>(units.size()), U_FOLD_CASE_DEFAULT, &status);
  }
  if (U_FAILURE(status)) {  // not expected: keep the text unfolded rather than lose it
    folded = units;
    foldedLength = static_cast<int32_t>(units.size());
    status = U_ZERO_ERROR;
  }
  // A UTF-16 unit takes at most 3 UTF-8 bytes; the units are well formed, so this converts all.
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(foldedLength) * 3);
  int32_t utf8Length = 0;
  u_strToUTF8(out.data() + start, static_cast<int32_t>(out.size() - start), &utf8Length,
              folded.data(), foldedLength, &status);
  out.resize(start + static_cast<std::size_t>(utf8Length));
}

// Folds the valid UTF-8 runs of `text` with ICU; an ill-formed sequence is copied byte for byte,
// so that two keys that differ in such bytes stay different.
std::string FoldUnicode(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  std::vector<UChar> run;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      AppendFolded(run, folded);
      run.clear();
      folded.append(text.data() + start, static_cast<std::size_t>(i - start));
    } else if (U16_LENGTH(c) == 1) {
      run.push_back(static_cast<UChar>(c));
    } else {
      run.push_back(U16_LEAD(c));
      run.push_back(U16_TRAIL(c));
    }
  }
  AppendFolded(run, folded);
  return folded;
}

}  // namespace

std::string FoldCase(std::string_view utf8) {
  return IsAscii(utf8) ? FoldAscii(utf8) : FoldUnicode(utf8);
}

}  // namespace quarvel::tools
