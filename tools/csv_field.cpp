#include "tools/csv_field.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "tools/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarvel::tools {

namespace {

constexpr char kQuote = '"';

// The UTF-8 bytes of the first character of `text`; a lead byte without its continuation bytes is a
// character of its own.
std::string_view FirstCharacter(std::string_view text) {
  return text.empty() ? text : text.substr(0, CharSizeAt(text, 0));
}

// A line with its delimiter, and the position tests that the quote rules are made of.
struct DelimitedLine {
  std::string_view text;       // the whole line
  std::string_view delimiter;  // one character's bytes, or empty when there is no delimiter

  // The delimiter starts at byte i.
  bool DelimiterAt(std::size_t i) const {
    return !delimiter.empty() && i <= text.size() && text.substr(i).starts_with(delimiter);
  }

  // The byte just before i ends a delimiter.
  bool FollowsDelimiter(std::size_t i) const {
    return !delimiter.empty() && i >= delimiter.size() &&
           text.substr(i - delimiter.size(), delimiter.size()) == delimiter;
  }

  // A quote at i, met outside quotes, opens a quoted part: it starts the line or follows a delimiter.
  bool OpensQuote(std::size_t i) const { return i == 0 || FollowsDelimiter(i); }

  // A quote at i, met inside quotes, may close the quoted part: it ends the line or the delimiter
  // follows it.
  bool MayCloseQuote(std::size_t i) const { return i + 1 == text.size() || DelimiterAt(i + 1); }

  // A second quote follows the quote at i.
  bool QuoteFollows(std::size_t i) const { return i + 1 < text.size() && text[i + 1] == kQuote; }
};

// Byte offset of the start of field n (n >= 1): just past the (n - 1)th delimiter that lies outside
// quoted parts; none when the line has fewer delimiters. Inside quotes a pair of quotes is passed over
// as one escaped quote, unless the delimiter follows the pair: then the second quote closes the part.
std::optional<std::size_t> FindFieldStart(const DelimitedLine& line, int n) {
  const std::string_view text = line.text;
  bool inQuotes = false;
  int delimiters = 0;
  std::size_t i = 0;
  while (delimiters < n - 1) {
    if (i >= text.size()) return std::nullopt;
    if (text[i] == kQuote) {
      if (!inQuotes) {
        inQuotes = line.OpensQuote(i);
        i += 1;
      } else if (line.QuoteFollows(i) && line.DelimiterAt(i + 2)) {
        i += 1;
      } else if (line.QuoteFollows(i)) {
        i += 2;
      } else {
        inQuotes = !line.MayCloseQuote(i);
        i += 1;
      }
    } else if (!inQuotes && line.DelimiterAt(i)) {
      ++delimiters;
      i += line.delimiter.size();
    } else {
      i += 1;
    }
  }
  return i;
}

// The text of the field that starts at byte `start`: quotes that open or close a quoted part are
// dropped, and of a run of quotes inside one every other quote is kept (the 1st, 3rd...). The field
// ends at a delimiter outside quotes or at the end of the line.
std::string CollectField(const DelimitedLine& line, std::size_t start) {
  const std::string_view text = line.text;
  std::string field;
  bool inQuotes = false;
  int quoteRun = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (c == kQuote) {
      if (!inQuotes) {
        inQuotes = line.OpensQuote(i);
      } else if (line.MayCloseQuote(i)) {
        inQuotes = false;
      } else if (++quoteRun % 2 == 1) {
        field += kQuote;
      }
      continue;
    }
    quoteRun = 0;
    if (!inQuotes && line.DelimiterAt(i)) break;
    field += c;
  }
  return field;
}

// The walk of FindFieldStart over a whole line, from the state `inQuotes`: the state at its end.
bool WalkQuotes(const DelimitedLine& line, bool inQuotes) {
  const std::string_view text = line.text;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t quote = text.find(kQuote, i);
    if (quote == std::string_view::npos) break;
    i = quote;
    if (!inQuotes) {
      inQuotes = line.OpensQuote(i);
      i += 1;
    } else if (line.QuoteFollows(i) && !line.DelimiterAt(i + 2)) {
      i += 2;
    } else if (line.QuoteFollows(i)) {
      i += 1;
    } else {
      inQuotes = !line.MayCloseQuote(i);
      i += 1;
    }
  }
  return inQuotes;
}

}  // namespace

bool EndsInsideQuotes(std::string_view line, std::string_view delimiter, bool startsInside) {
  return WalkQuotes(DelimitedLine{line, FirstCharacter(delimiter)}, startsInside);
}

std::string GetCsvField(std::string_view line, int n, std::string_view delimiter) {
  if (line.empty() || n < 1) return {};
  const DelimitedLine delimited{line, FirstCharacter(delimiter)};
  const std::optional<std::size_t> start = FindFieldStart(delimited, n);
  if (!start) return {};
  return CollectField(delimited, *start);
}

CsvLineTokenizer::CsvLineTokenizer(std::string_view delimiter)
    : fDelimiter(FirstCharacter(delimiter)) {}

// One pass of the collecting rules of GetCsvField over the whole line, where a delimiter outside
// quotes closes one field and starts the next one. That gives the same fields as walking to each
// field's start, because inside quotes both sets of rules close a quoted part at the same quotes.
void CsvLineTokenizer::Split(std::string_view line) {
  if (fDelimiter.size() == 1 && !line.empty() && SplitUnquoted(line, false)) return;
  SplitQuoted(line);
}

void CsvLineTokenizer::SplitPadded(std::string_view line) {
  if (fDelimiter.size() == 1 && !line.empty() && SplitUnquoted(line, true)) return;
  SplitQuoted(line);
}

void CsvLineTokenizer::SplitAsWritten(std::string_view line) {
  fText.assign(line);
  fFields.clear();
  std::size_t begin = 0;
  if (!fDelimiter.empty()) {
    for (std::size_t at = fText.find(fDelimiter); at != std::string::npos; at = fText.find(fDelimiter, begin)) {
      fFields.push_back({begin, at});
      begin = at + fDelimiter.size();
    }
  }
  fFields.push_back({begin, fText.size()});
  fFieldTexts = fText;
}

void CsvLineTokenizer::SplitQuoted(std::string_view line) {
  if (line.empty()) {
    fText.clear();
    fFieldTexts = fText;
    fFields.assign(1, FieldSpan{0, 0});
    return;
  }
  fText.clear();
  fFields.clear();
  const DelimitedLine delimited{line, fDelimiter};
  // Bytes other than the quote and the delimiter's first byte are copied in runs.
  const char delimiterLead = fDelimiter.empty() ? kQuote : fDelimiter[0];
  std::size_t fieldBegin = 0;
  bool inQuotes = false;
  int quoteRun = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t runEnd = i;
    while (runEnd < line.size() && line[runEnd] != kQuote && line[runEnd] != delimiterLead) ++runEnd;
    if (runEnd > i) {
      fText.append(line.data() + i, runEnd - i);
      quoteRun = 0;
      i = runEnd;
      if (i == line.size()) break;
    }
    if (line[i] == kQuote) {
      if (!inQuotes) {
        inQuotes = delimited.OpensQuote(i);
      } else if (delimited.MayCloseQuote(i)) {
        inQuotes = false;
      } else if (++quoteRun % 2 == 1) {
        fText += kQuote;
      }
      i += 1;
    } else if (!inQuotes && delimited.DelimiterAt(i)) {
      quoteRun = 0;
      fFields.push_back({fieldBegin, fText.size()});
      fieldBegin = fText.size();
      i += fDelimiter.size();
    } else {
      quoteRun = 0;
      fText += line[i];
      i += 1;
    }
  }
  fFields.push_back({fieldBegin, fText.size()});
  fFieldTexts = fText;
}

// Without any quote the only special byte is the one-byte delimiter: every field is the text between
// two delimiters. One pass over the line finds both bytes, 64 at a time where SSE2 is available (the
// bytes past the line's end are masked out); at the first quote it gives up, and the line is split by
// the quote rules. A line that may not be read past its end is first copied, padded with zero bytes
// to whole blocks.
bool CsvLineTokenizer::SplitUnquoted(std::string_view line, bool padded) {
  constexpr std::size_t kBlock = 64;
  const std::size_t n = line.size();
  const char* data = line.data();
  if (!padded) {
    const std::size_t blocks = (n + kBlock - 1) / kBlock * kBlock;
    if (fLineCopyCapacity < blocks) {
      fLineCopy = std::make_unique<char[]>(blocks);
      fLineCopyCapacity = blocks;
    }
    std::memcpy(fLineCopy.get(), line.data(), n);
    std::memset(fLineCopy.get() + n, 0, blocks - n);
    data = fLineCopy.get();
  }

  const char delimiter = fDelimiter[0];
  fFields.clear();
  std::size_t begin = 0;
  const auto endFieldAt = [&](std::size_t at) {
    fFields.push_back({begin, at});
    begin = at + 1;
  };
#if defined(__SSE2__)
  const __m128i delimiters = _mm_set1_epi8(delimiter);
  const __m128i quotes = _mm_set1_epi8(kQuote);
  // Bit k set when byte k of the 16 at `at` equals the byte of `pattern`.
  const auto bitsOf = [data](std::size_t at, __m128i pattern) -> std::uint64_t {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, pattern)));
  };
  for (std::size_t i = 0; i < n; i += kBlock) {
    std::uint64_t delimiterBits = bitsOf(i, delimiters) | bitsOf(i + 16, delimiters) << 16 |
                                  bitsOf(i + 32, delimiters) << 32 | bitsOf(i + 48, delimiters) << 48;
    std::uint64_t quoteBits =
        bitsOf(i, quotes) | bitsOf(i + 16, quotes) << 16 | bitsOf(i + 32, quotes) << 32 | bitsOf(i + 48, quotes) << 48;
    if (n - i < kBlock) {  // the padding is no part of the line
      const std::uint64_t inLine = (std::uint64_t{1} << (n - i)) - 1;
      delimiterBits &= inLine;
      quoteBits &= inLine;
    }
    if (quoteBits != 0) return false;
    for (; delimiterBits != 0; delimiterBits &= delimiterBits - 1) {
      endFieldAt(i + static_cast<std::size_t>(__builtin_ctzll(delimiterBits)));
    }
  }
#else
  if (std::memchr(data, kQuote, n) != nullptr) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (data[i] == delimiter) endFieldAt(i);
  }
#endif
  fFields.push_back({begin, n});
  fFieldTexts = std::string_view(data, n);
  return true;
}

std::string SemicolonCsvCell(std::string_view text) {
  if (text.find_first_of(";\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + '"';
}

}  // namespace quarvel::tools
