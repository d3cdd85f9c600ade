#include "importer/sources/xlsx_sheet_in_memory.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "importer/sources/xlsx_sheet_scanner.h"
#include "importer/sources/xml_scanner.h"

namespace quarvel::importer {

namespace {

// Rows of the second half that have no r attribute before one that has are counted from this base,
// which stands for the last row of the first half until that is known.
constexpr std::int64_t kRelativeRows = std::int64_t{1} << 40;
// Elements open inside a cell (the cell included) that the row parser follows; deeper is left to the
// token scanner.
constexpr std::size_t kCellDepth = 8;

// What a byte may end in a tag: a name (space, '/' or '>'), an attribute's name (the same or '='),
// or nothing but spaces.
enum : std::uint8_t { kSpace = 1, kEndsName = 2, kEndsAttributeName = 4 };
constexpr std::array<std::uint8_t, 256> kByteClass = [] {
  std::array<std::uint8_t, 256> classes{};
  for (const unsigned char c : {' ', '\t', '\r', '\n'}) classes[c] = kSpace | kEndsName | kEndsAttributeName;
  for (const unsigned char c : {'/', '>'}) classes[c] = kEndsName | kEndsAttributeName;
  classes['='] = kEndsAttributeName;
  return classes;
}();

bool Is(char c, std::uint8_t what) { return (kByteClass[static_cast<unsigned char>(c)] & what) != 0; }

// The builder calls of the second half of a sheet, recorded on its thread and made in order on the
// first half's thread once that half is built. They are handed over in chunks of one huge page, each
// with its own texts, so that the calls of a chunk are made while the next ones are still being
// parsed. Rows counted from kRelativeRows are moved onto the last row of the first half.
class RecordedCalls {
 public:
  void AddRow(std::int64_t row) { Record(Call::Row, row, 0, 0, 0); }
  void AddNumber(std::int64_t row, int column, double value, std::uint32_t style) {
    Record(Call::Number, row, column, value, style);
  }
  void AddText(std::int64_t row, int column, std::string_view text, std::uint32_t style) {
    Record(Call::Text, row, column, Filling().texts.Add(text), style);
  }
  void AddSharedText(std::int64_t row, int column, std::uint32_t index, std::uint32_t style) {
    Record(Call::SharedText, row, column, index, style);
  }
  void AddBoolean(std::int64_t row, int column, bool value, std::uint32_t style) {
    Record(Call::Boolean, row, column, value ? 1 : 0, style);
  }
  void AddError(std::int64_t row, int column, std::string_view text, std::uint32_t style) {
    Record(Call::Error, row, column, Filling().texts.Add(text), style);
  }
  void AddBlank(std::int64_t row, int column, std::uint32_t style) { Record(Call::Blank, row, column, 0, style); }
  void AddFormulaNumber(std::int64_t row, int column, double value, std::uint32_t style) {
    Record(Call::FormulaNumber, row, column, value, style);
  }
  void AddFormulaText(std::int64_t row, int column, std::string_view text, std::uint32_t style) {
    Record(Call::FormulaText, row, column, Filling().texts.Add(text), style);
  }
  void AddFormulaBoolean(std::int64_t row, int column, bool value, std::uint32_t style) {
    Record(Call::FormulaBoolean, row, column, value ? 1 : 0, style);
  }
  void AddFormulaError(std::int64_t row, int column, std::string_view text, std::uint32_t style) {
    Record(Call::FormulaError, row, column, Filling().texts.Add(text), style);
  }
  void AddFormulaEmpty(std::int64_t row, int column, std::uint32_t style) {
    Record(Call::FormulaEmpty, row, column, 0, style);
  }

  // Ends the recording (also when the parse failed): the calls left are handed over.
  void Finish() {
    const std::lock_guard lock(mutex_);
    if (filling_) ready_.push_back(std::move(filling_));
    finished_ = true;
    handedOver_.notify_all();
  }

  // Makes the calls on `builder` as their chunks are handed over, until the recording is finished,
  // rows counted from kRelativeRows following `lastRow`; the memory of each chunk is given back once
  // its calls are made.
  void Replay(WorkbookBuilder& builder, std::int64_t lastRow) {
    for (;;) {
      std::unique_ptr<Chunk> chunk;
      {
        std::unique_lock lock(mutex_);
        handedOver_.wait(lock, [this] { return !ready_.empty() || finished_; });
        if (ready_.empty()) return;
        chunk = std::move(ready_.front());
        ready_.pop_front();
      }
      const auto* entries = reinterpret_cast<const Entry*>(chunk->calls.data());
      for (std::size_t i = 0; i < chunk->count; ++i) {
        const Entry& entry = entries[i];
        Make(builder, *chunk, entry, entry.row >= kRelativeRows ? entry.row - kRelativeRows + lastRow : entry.row);
      }
    }
  }

 private:
  enum class Call : std::uint8_t {
    Row, Number, Text, SharedText, Boolean, Error, Blank,
    FormulaNumber, FormulaText, FormulaBoolean, FormulaError, FormulaEmpty,
  };
  struct Entry {
    double value;         // the number or boolean, or the index of the text (shared or in the chunk's)
    std::int64_t row;
    std::int32_t column;
    std::uint32_t style;
    Call call;
  };
  // Calls are kept in chunks of one huge page each: a page fault apiece, not one per 4 KiB.
  static constexpr std::size_t kChunkCalls = MappedBuffer::kHugePage / sizeof(Entry);
  struct Chunk {
    MappedBuffer calls{kChunkCalls * sizeof(Entry)};
    std::size_t count = 0;
    StringPool texts;  // the texts of its calls
  };

  // The chunk being filled; a full one is handed over first.
  Chunk& Filling() {
    if (filling_ && filling_->count == kChunkCalls) {
      const std::lock_guard lock(mutex_);
      ready_.push_back(std::move(filling_));
      handedOver_.notify_all();
    }
    if (!filling_) filling_ = std::make_unique<Chunk>();
    return *filling_;
  }

  void Record(Call call, std::int64_t row, int column, double value, std::uint32_t style) {
    Chunk& chunk = Filling();
    reinterpret_cast<Entry*>(chunk.calls.data())[chunk.count++] = {value, row, column, style, call};
  }

  static void Make(WorkbookBuilder& builder, const Chunk& chunk, const Entry& entry, std::int64_t row) {
    const int column = entry.column;
    const std::uint32_t style = entry.style;
    const auto text = [&] { return chunk.texts.View(static_cast<std::uint32_t>(entry.value)); };
    switch (entry.call) {
      case Call::Row: builder.AddRow(row); return;
      case Call::Number: builder.AddNumber(row, column, entry.value, style); return;
      case Call::Text: builder.AddText(row, column, text(), style); return;
      case Call::SharedText: builder.AddSharedText(row, column, static_cast<std::uint32_t>(entry.value), style); return;
      case Call::Boolean: builder.AddBoolean(row, column, entry.value != 0, style); return;
      case Call::Error: builder.AddError(row, column, text(), style); return;
      case Call::Blank: builder.AddBlank(row, column, style); return;
      case Call::FormulaNumber: builder.AddFormulaNumber(row, column, entry.value, style); return;
      case Call::FormulaText: builder.AddFormulaText(row, column, text(), style); return;
      case Call::FormulaBoolean: builder.AddFormulaBoolean(row, column, entry.value != 0, style); return;
      case Call::FormulaError: builder.AddFormulaError(row, column, text(), style); return;
      case Call::FormulaEmpty: builder.AddFormulaEmpty(row, column, style); return;
    }
  }

  std::unique_ptr<Chunk> filling_;  // the recorder's
  std::mutex mutex_;                // guards the members below
  std::condition_variable handedOver_;
  std::deque<std::unique_ptr<Chunk>> ready_;  // full chunks whose calls are not made yet
  bool finished_ = false;
};

// A text that is most often one piece of the buffer: kept as a view, copied only when a second piece
// or a decoded one comes.
class TextRun {
 public:
  void Clear() {
    view_ = {};
    owned_ = false;
  }
  void Append(std::string_view piece, bool inBuffer) {
    if (piece.empty()) return;
    if (!owned_ && view_.empty() && inBuffer) {
      view_ = piece;
      return;
    }
    if (!owned_) {
      copy_.assign(view_);
      owned_ = true;
    }
    copy_.append(piece);
  }
  std::string_view View() const { return owned_ ? std::string_view(copy_) : view_; }

 private:
  std::string_view view_;
  std::string copy_;
  bool owned_ = false;
};

// Where the token scanner takes over: a place between two items of <sheetData> or of a row, with
// the row and column read so far.
struct Handover {
  std::size_t offset = 0;      // the first byte not read
  bool inRow = false;          // inside a row (whose qualified name is rowName)
  std::string_view rowName;
  std::int64_t row = -1;       // the current row
  int column = -1;             // the column of the last cell of the row
};

// How a run of the row parser ended.
enum class Outcome {
  Finished,  // at the end tag of <sheetData>
  Stopped,   // at the row where it was asked to stop
  HandedOver,  // at a form it does not read (see Handover)
};

// A start or end tag parsed in place.
struct Tag {
  std::string_view name;   // qualified
  std::string_view local;
  bool empty = false;      // <name/>
  std::string_view r, s, t;  // the first attributes of these local names, as written
  bool hasR = false, hasS = false, hasT = false;
  bool decoded = false;      // one of these would read otherwise once decoded
};

// Parses the rows of <sheetData> from the inflated bytes into `sink` (the builder, or the calls
// recorded for it), as the token scanner would, and stops at the first form it does not read.
template <class Sink>
class RowParser {
 public:
  RowParser(std::string_view bytes, std::string_view sheetDataName, const XlsxSheetContext& sheet, Sink& sink)
      : begin_(bytes.data()),
        end_(bytes.data() + bytes.size()),
        sheetDataName_(sheetDataName),
        sheet_(sheet),
        sink_(sink) {}

  // Parses from `offset`, a place between rows, with `row` the current row. Stops before the row that
  // starts at `stopAt` if the rows run there; `release` is called with the offset of each row read.
  template <class Release>
  Outcome Parse(std::size_t offset, std::int64_t row, std::size_t stopAt, const std::atomic<bool>* cancel,
                Release release) {
    const char* p = begin_ + offset;
    row_ = row;
    for (;;) {
      const char* const text = p;
      p = SkipText(p);
      if (p == nullptr) return HandOver(text, false);
      const auto at = static_cast<std::size_t>(p - begin_);
      if (at == stopAt) return Outcome::Stopped;
      if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return HandOver(p, false);
      release(at);
      if (end_ - p < 2 || p[1] == '!' || p[1] == '?') return HandOver(p, false);
      if (p[1] == '/') {
        const char* next = EndTag(p, sheetDataName_);
        return next == nullptr ? HandOver(p, false) : Outcome::Finished;
      }
      Tag tag;
      const char* next = StartTag(p, tag);
      if (next == nullptr || tag.local != "row" || tag.decoded) return HandOver(p, false);
      std::int64_t rowNumber = row_ + 1;
      if (tag.hasR) {
        if (const std::optional<RowNumber> number = ParseRowNumber(tag.r)) {
          if (number->row >= kMaxRows) return HandOver(p, false);
          rowNumber = number->row;
        }
      }
      row_ = rowNumber;
      column_ = -1;
      sink_.AddRow(row_);
      p = next;
      if (!tag.empty) {
        p = ParseRow(p, tag.name);
        if (p == nullptr) return Outcome::HandedOver;
      }
    }
  }

  const Handover& handover() const { return handover_; }
  std::int64_t row() const { return row_; }

 private:
  // The cells of a row, from after its start tag; past its end tag, or nullptr when handed over.
  const char* ParseRow(const char* p, std::string_view rowName) {
    for (;;) {
      const char* const text = p;
      p = SkipText(p);
      if (p == nullptr) return HandOverInRow(text, rowName);
      if (end_ - p < 2 || p[1] == '!' || p[1] == '?') return HandOverInRow(p, rowName);
      if (p[1] == '/') {
        const char* next = EndTag(p, rowName);
        return next == nullptr ? HandOverInRow(p, rowName) : next;
      }
      const char* next = ParseCell(p);
      if (next == nullptr) return HandOverInRow(p, rowName);
      p = next;
    }
  }

  // One cell, from its start tag; past its end tag, or nullptr for a form left to the token scanner
  // (nothing is then passed to the sink, and the column is as before the cell).
  const char* ParseCell(const char* p) {
    Tag tag;
    const char* next = QuickCellTag(p, tag);
    if (next == nullptr) {
      tag = Tag{};
      next = StartTag(p, tag);
    }
    if (next == nullptr || tag.local != "c" || tag.decoded) return nullptr;
    XlsxCell cell;
    cell.row = row_;
    int column = column_ + 1;
    if (!QuickReference(tag.r, column, cell.row)) {
      if (const std::optional<CellReference> reference = ParseCellReference(tag.r)) {
        if (!reference->InGrid()) return nullptr;
        column = reference->column;
        cell.row = reference->number.row;
      } else {
        column = column_ + 1;
        cell.row = row_;
      }
    }
    if (cell.row < 0) cell.row = 0;
    cell.column = column;
    std::from_chars(tag.s.data(), tag.s.data() + tag.s.size(), cell.style);
    if (tag.t.size() == 1 && tag.t[0] == 's') {
      cell.type = XlsxCellType::Shared;
    } else if (const std::optional<XlsxCellType> type = ParseCellType(tag.t)) {
      cell.type = *type;
    } else {
      return nullptr;
    }
    value_.Clear();
    inline_.Clear();
    if (!tag.empty) {
      const char* const content = next;
      next = QuickValue(content, tag.name, cell);
      if (next == nullptr) next = ParseCellContent(content, tag.name, cell);
      if (next == nullptr) return nullptr;
    }
    cell.value = value_.View();
    cell.inlineText = inline_.View();
    try {
      AddXlsxCell(sheet_, cell, scratch_, sink_);
    } catch (const XlsxCellError&) {
      return nullptr;
    }
    column_ = column;
    return next;
  }

  // <v>text</v></c>, the usual content of a cell, with a text that needs no decoding: read at once;
  // past the cell's end tag, or nullptr for any other content.
  const char* QuickValue(const char* p, std::string_view cellName, XlsxCell& cell) {
    if (end_ - p < 3 || p[0] != '<' || p[1] != 'v' || p[2] != '>') return nullptr;
    const char* const text = p + 3;
    bool plain = true;
    const char* lt = FindTextEnd(text, end_, plain);
    if (lt == nullptr || !plain) return nullptr;
    const char* const close = lt + 4;
    if (end_ - close < static_cast<std::ptrdiff_t>(cellName.size() + 3) || std::memcmp(lt, "</v>", 4) != 0 ||
        close[0] != '<' || close[1] != '/' || std::memcmp(close + 2, cellName.data(), cellName.size()) != 0 ||
        close[2 + cellName.size()] != '>') {
      return nullptr;
    }
    cell.hasValue = true;
    value_.Append(std::string_view(text, static_cast<std::size_t>(lt - text)), true);
    return close + 3 + cellName.size();
  }

  // What lies inside a cell, read as the token scanner reads it: <v> texts are its value, <t> texts
  // inside <is> (outside phonetic runs) its inline text, <f> marks a formula.
  const char* ParseCellContent(const char* p, std::string_view cellName, XlsxCell& cell) {
    std::string_view open[kCellDepth];
    std::size_t depth = 0;
    open[depth++] = cellName;
    XlsxCellContent content;
    for (;;) {
      if (p < end_ && *p != '<') {
        bool plain = true;
        const char* lt = FindTextEnd(p, end_, plain);
        if (lt == nullptr) return nullptr;
        const std::string_view raw(p, static_cast<std::size_t>(lt - p));
        std::string_view text = raw;
        if (!plain && !Decode(raw, text)) return nullptr;
        if (content.capture() != XlsxCellContent::Capture::Nothing) {
          TextRun& run = content.capture() == XlsxCellContent::Capture::Value ? value_ : inline_;
          run.Append(text, text.data() == raw.data());
        }
        p = lt;
      }
      if (end_ - p < 2 || p[1] == '!' || p[1] == '?') return nullptr;
      if (p[1] == '/') {
        const char* next = EndTag(p, open[depth - 1]);
        if (next == nullptr) return nullptr;
        if (--depth == 0) return next;
        content.End(LocalName(open[depth]));
        p = next;
        continue;
      }
      Tag tag;
      const char* next = StartTag(p, tag);
      if (next == nullptr || tag.local == "c") return nullptr;
      content.Start(tag.local, cell);
      if (tag.empty) {
        content.End(tag.local);
      } else {
        if (depth == kCellDepth) return nullptr;
        open[depth++] = tag.name;
      }
      p = next;
    }
  }

  // <c r="B5" s="3" t="s">, the usual start tag of a cell: some of the attributes r, s and t, each once,
  // one space before each, double quotes, letters and digits inside; past the tag, or nullptr for
  // any other form (which StartTag then reads).
  const char* QuickCellTag(const char* p, Tag& tag) const {
    if (end_ - p < 4 || p[1] != 'c') return nullptr;
    tag.name = std::string_view(p + 1, 1);
    tag.local = tag.name;
    p += 2;
    for (;;) {
      if (end_ - p < 2) return nullptr;
      if (p[0] == '>') return p + 1;
      if (p[0] == '/') {
        if (p[1] != '>') return nullptr;
        tag.empty = true;
        return p + 2;
      }
      if (p[0] != ' ' || end_ - p < 5 || p[2] != '=' || p[3] != '"') return nullptr;
      std::string_view* value = nullptr;
      bool* seen = nullptr;
      switch (p[1]) {
        case 'r': value = &tag.r, seen = &tag.hasR; break;
        case 's': value = &tag.s, seen = &tag.hasS; break;
        case 't': value = &tag.t, seen = &tag.hasT; break;
        default: return nullptr;
      }
      if (*seen) return nullptr;
      const char* const start = p + 4;
      const char* close = start;
      while (close < end_ && ((*close >= '0' && *close <= '9') || ((*close | 0x20) >= 'a' && (*close | 0x20) <= 'z'))) {
        ++close;
      }
      if (close == end_ || *close != '"') return nullptr;
      *value = std::string_view(start, static_cast<std::size_t>(close - start));
      *seen = true;
      p = close + 1;
    }
  }

  // tag -> '<' name { attribute } [ '/' ] '>' ;  attribute -> name '=' quoted value
  // Past the tag, or nullptr when it is not well formed.
  const char* StartTag(const char* p, Tag& tag) const {
    const char* const nameStart = ++p;
    const char* localStart = nullptr;  // after the first colon
    for (; p < end_ && !Is(*p, kEndsName); ++p) {
      if (*p == ':' && localStart == nullptr) localStart = p + 1;
    }
    if (p == end_ || p == nameStart) return nullptr;
    tag.name = std::string_view(nameStart, static_cast<std::size_t>(p - nameStart));
    if (localStart == nullptr) localStart = nameStart;
    tag.local = std::string_view(localStart, static_cast<std::size_t>(p - localStart));
    for (;;) {
      while (p < end_ && IsXmlSpace(*p)) ++p;
      if (p == end_) return nullptr;
      if (*p == '>') return p + 1;
      if (*p == '/') {
        if (p + 1 == end_ || p[1] != '>') return nullptr;
        tag.empty = true;
        return p + 2;
      }
      const char* attributeLocal = p;
      for (const char* const attributeStart = p; p < end_ && !Is(*p, kEndsAttributeName); ++p) {
        if (*p == ':' && attributeLocal == attributeStart) attributeLocal = p + 1;
      }
      const std::string_view attributeName(attributeLocal, static_cast<std::size_t>(p - attributeLocal));
      while (p < end_ && IsXmlSpace(*p)) ++p;
      if (p == end_ || *p != '=') return nullptr;
      ++p;
      while (p < end_ && IsXmlSpace(*p)) ++p;
      if (p == end_ || (*p != '"' && *p != '\'')) return nullptr;
      const char quote = *p++;
      const char* valueEnd = p;
      bool plain = true;
      for (; valueEnd < end_ && *valueEnd != quote; ++valueEnd) {
        if (*valueEnd == '&' || *valueEnd == '\r') plain = false;
      }
      if (valueEnd == end_) return nullptr;
      const std::string_view value(p, static_cast<std::size_t>(valueEnd - p));
      if (attributeName.size() == 1 && !plain) {
        const char letter = attributeName[0];
        if ((letter == 'r' && !tag.hasR) || (letter == 's' && !tag.hasS) || (letter == 't' && !tag.hasT)) {
          tag.decoded = true;
        }
      }
      if (attributeName.size() == 1) {
        if (attributeName[0] == 'r' && !tag.hasR) {
          tag.r = value;
          tag.hasR = true;
        } else if (attributeName[0] == 's' && !tag.hasS) {
          tag.s = value;
          tag.hasS = true;
        } else if (attributeName[0] == 't' && !tag.hasT) {
          tag.t = value;
          tag.hasT = true;
        }
      }
      p = valueEnd + 1;
    }
  }

  // '</' name '>' closing the element `name`; past it, or nullptr when it closes another one.
  const char* EndTag(const char* p, std::string_view name) const {
    const char* close = p + 2;
    while (close < end_ && *close != '>') ++close;
    if (close == end_) return nullptr;
    std::string_view inside(p + 2, static_cast<std::size_t>(close - p - 2));
    while (!inside.empty() && IsXmlSpace(inside.back())) inside.remove_suffix(1);
    return inside == name ? close + 1 : nullptr;
  }

  // Past text that nothing keeps (checked all the same, as the token scanner decodes it); nullptr
  // at the end of the bytes or at a text that does not decode.
  const char* SkipText(const char* p) {
    if (p < end_ && *p == '<') return p;
    bool plain = true;
    const char* lt = FindTextEnd(p, end_, plain);
    if (lt == nullptr) return nullptr;
    std::string_view text;
    if (!plain && !Decode(std::string_view(p, static_cast<std::size_t>(lt - p)), text)) return nullptr;
    return lt;
  }

  bool Decode(std::string_view raw, std::string_view& text) {
    try {
      text = DecodeXmlText(raw, decoded_);
      return true;
    } catch (const XmlScanError&) {
      return false;
    }
  }

  // "A1" to "XFD1048576" written the plain way (no leading zero, in the grid); false for anything
  // else, which ParseCellReference then reads.
  static bool QuickReference(std::string_view text, int& column, std::int64_t& row) {
    std::size_t i = 0;
    int letters = 0;
    while (i < text.size() && i < 3 && ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z'))) {
      letters = letters * 26 + ((text[i] & ~0x20) - 'A' + 1);
      ++i;
    }
    if (i == 0 || i == text.size() || text[i] < '1' || text[i] > '9' || text.size() - i > 7) return false;
    std::int64_t number = 0;
    for (; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      number = number * 10 + (text[i] - '0');
    }
    if (letters > kMaxColumns || number > kMaxRows) return false;
    column = letters - 1;
    row = number - 1;
    return true;
  }

  Outcome HandOver(const char* p, bool inRow, std::string_view rowName = {}) {
    handover_ = {static_cast<std::size_t>(p - begin_), inRow, rowName, row_, column_};
    return Outcome::HandedOver;
  }
  const char* HandOverInRow(const char* p, std::string_view rowName) {
    HandOver(p, true, rowName);
    return nullptr;
  }

  const char* begin_;
  const char* end_;
  std::string_view sheetDataName_;
  const XlsxSheetContext& sheet_;
  Sink& sink_;
  std::int64_t row_ = -1;
  int column_ = -1;
  Handover handover_;
  TextRun value_;
  TextRun inline_;
  std::string scratch_;
  std::string decoded_;
};

// The offset of a row start tag at or after `from`, found by its text alone (whether it really
// starts a row, and not a comment or CDATA section, the first half's parse tells); npos when none.
std::size_t FindRowTag(std::string_view bytes, std::size_t from) {
  for (std::size_t at = bytes.find('<', from); at != std::string_view::npos; at = bytes.find('<', at + 1)) {
    std::size_t end = at + 1;
    while (end < bytes.size() && !IsXmlSpace(bytes[end]) && bytes[end] != '/' && bytes[end] != '>') ++end;
    if (end < bytes.size() && LocalName(bytes.substr(at + 1, end - at - 1)) == "row") return at;
  }
  return std::string_view::npos;
}

// The token scanner reads on from `handover` to the end of the cells; the bytes from `unused` to
// the hand-over are read no more.
void HandOverTo(InflatedBytes& bytes, const std::vector<std::string>& sheetDataOpen, const Handover& handover,
                std::size_t unused, const XlsxSheetContext& sheet, WorkbookBuilder& builder) {
  std::vector<std::string> open = sheetDataOpen;
  if (handover.inRow) open.emplace_back(handover.rowName);
  bytes.Release(unused, handover.offset);
  bytes.Seek(handover.offset);
  XmlScanner scanner([&bytes](char* buffer, std::size_t capacity) { return bytes.Read(buffer, capacity); },
                     std::move(open));
  XlsxSheetScanner(builder, sheet).ScanCellsFrom(scanner, handover.row, handover.column);
}

// What the second half gave.
struct SecondHalf {
  Outcome outcome = Outcome::Finished;
  Handover handover;
};

}  // namespace

void ReadXlsxSheetInMemory(InflatedBytes& bytes, const XlsxSheetContext& sheet, WorkbookBuilder& builder,
                           XlsxSheetReading& reading) {
  reading = {};
  const std::string_view all = bytes.View();
  // The part up to <sheetData> is read by the token scanner, without giving memory back: the rows
  // are read from the bytes after it.
  XmlScanner prologue([&bytes, read = std::size_t{0}](char* buffer, std::size_t capacity) mutable {
    const std::size_t count = bytes.Peek(read, buffer, capacity);
    read += count;
    return count;
  });
  XlsxSheetScanner scanner(builder, sheet);
  if (!scanner.ScanToCells(prologue)) return;
  const std::vector<std::string> open = prologue.OpenElements();
  if (prologue.EmptyElement() || open.size() + 2 + kCellDepth > XmlScanner::kMaxDepth) {
    scanner.ScanCells(prologue);
    return;
  }
  const auto cells = static_cast<std::size_t>(prologue.Consumed());
  const std::string_view sheetDataName = open.back();

  // The second half starts at a row tag and is parsed on a thread of its own into recorded calls,
  // made once the first half has been built and has ended exactly at that row.
  std::size_t split = std::string_view::npos;
  if (all.size() - cells >= kXlsxSplitMinimum && std::thread::hardware_concurrency() > 1) {
    split = FindRowTag(all, XlsxSplitSearchStart(cells, all.size()));
  }
  reading.split = split;
  std::atomic<bool> cancel = false;
  RecordedCalls calls;  // outlives the second half's thread, which the future's end waits for
  std::future<SecondHalf> second;
  if (split != std::string_view::npos) {
    second = std::async(std::launch::async, [&all, &sheet, &cancel, &calls, sheetDataName, split] {
      struct FinishOnExit {
        RecordedCalls& calls;
        ~FinishOnExit() { calls.Finish(); }
      } finishOnExit{calls};
      SecondHalf half;
      RowParser<RecordedCalls> parser(all, sheetDataName, sheet, calls);
      half.outcome = parser.Parse(split, kRelativeRows, std::string_view::npos, &cancel, [](std::size_t) {});
      half.handover = parser.handover();
      return half;
    });
  }
  struct CancelOnExit {
    std::atomic<bool>& cancel;
    ~CancelOnExit() { cancel = true; }
  } cancelOnExit{cancel};

  RowParser<WorkbookBuilder> first(all, sheetDataName, sheet, builder);
  // The bytes before each row are given back as it is reached (past a split that no row starts at,
  // those of the second half too: its parse is then of no use).
  const auto releaseBefore = [&bytes](std::size_t at) { bytes.ReleaseBefore(at); };
  const Outcome outcome = first.Parse(cells, -1, split, nullptr, releaseBefore);
  if (outcome != Outcome::Stopped) {
    cancel = true;
    if (outcome == Outcome::HandedOver) {
      reading.handover = first.handover().offset;
      HandOverTo(bytes, open, first.handover(), 0, sheet, builder);
    }
    return;
  }
  reading.halvesJoined = true;
  calls.Replay(builder, first.row());
  const SecondHalf half = second.get();
  if (half.outcome != Outcome::HandedOver) bytes.Release(split, all.size());
  if (half.outcome == Outcome::HandedOver) {
    Handover handover = half.handover;
    if (handover.row >= kRelativeRows) handover.row = handover.row - kRelativeRows + first.row();
    reading.handover = handover.offset;
    HandOverTo(bytes, open, handover, split, sheet, builder);
  }
}

}  // namespace quarvel::importer
