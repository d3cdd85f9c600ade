#include "importer/sources/xls_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "importer/sources/little_endian.h"
#include "importer/sources/ole2_compound_file.h"

namespace quarvel::importer {

namespace {

// Record identifiers of BIFF8.
enum RecordId : std::uint16_t {
  kFormula = 0x0006,
  kEof = 0x000A,
  kDateMode = 0x0022,
  kFilePass = 0x002F,
  kContinue = 0x003C,
  kCodePage = 0x0042,
  kBoundSheet = 0x0085,
  kMulRk = 0x00BD,
  kMulBlank = 0x00BE,
  kRString = 0x00D6,
  kXf = 0x00E0,
  kSst = 0x00FC,
  kLabelSst = 0x00FD,
  kDimensions = 0x0200,
  kBlank = 0x0201,
  kNumber = 0x0203,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kString = 0x0207,
  kRow = 0x0208,
  kRk = 0x027E,
  kFormat = 0x041E,
  kBof = 0x0809,
};

// Substream kinds of a BOF record.
constexpr std::uint16_t kGlobalsSubstream = 0x0005;
constexpr std::uint16_t kWorksheetSubstream = 0x0010;
constexpr std::uint16_t kBiff8Version = 0x0600;

// Names of the records this reader reads, for messages.
constexpr std::pair<std::uint16_t, std::string_view> kRecordNames[] = {
    {kFormula, "FORMULA"}, {kEof, "EOF"}, {kDateMode, "DATEMODE"}, {kContinue, "CONTINUE"},
    {kCodePage, "CODEPAGE"}, {kBoundSheet, "BOUNDSHEET"}, {kMulRk, "MULRK"}, {kMulBlank, "MULBLANK"},
    {kRString, "RSTRING"}, {kXf, "XF"}, {kSst, "SST"}, {kLabelSst, "LABELSST"},
    {kDimensions, "DIMENSIONS"}, {kBlank, "BLANK"}, {kNumber, "NUMBER"}, {kLabel, "LABEL"},
    {kBoolErr, "BOOLERR"}, {kString, "STRING"}, {kRow, "ROW"}, {kRk, "RK"},
    {kFormat, "FORMAT"}, {kBof, "BOF"},
};

// The record's name, or its identifier in hexadecimal for a record this reader does not read.
std::string RecordName(std::uint16_t id) {
  for (const auto& [known, name] : kRecordNames) {
    if (known == id) return std::string(name);
  }
  return fmt::format("0x{:04X}", id);
}

double F64(const std::uint8_t* p) { return std::bit_cast<double>(U64(p)); }

[[noreturn]] void FailBiff(std::string reason) { throw WorkbookFormatError(std::move(reason)); }

// The Excel version a BIFF version number or BOF record identifier stands for.
std::string BiffVersionName(std::uint16_t version) {
  switch (version) {
    case 0x0500: return "BIFF5 (Excel 5.0/95)";
    case 0x0400: return "BIFF4 (Excel 4.0)";
    case 0x0300: return "BIFF3 (Excel 3.0)";
    case 0x0200: return "BIFF2 (Excel 2.x)";
    default: return fmt::format("BIFF de version 0x{:04X}", version);
  }
}

[[noreturn]] void FailVersion(std::uint16_t version) {
  FailBiff(fmt::format("format {} non pris en charge, seul le format Excel 97-2003 (BIFF8) est lu",
                   BiffVersionName(version)));
}

// A code value (a Latin-1 byte or a UTF-16 unit) appended to UTF-8 text; a UTF-16 surrogate pair may
// arrive in two calls, the high half waiting in `pendingHigh`.
class Utf8Appender {
 public:
  explicit Utf8Appender(std::string& out) : out_(out) {}
  ~Utf8Appender() { Flush(); }

  void Latin1(const std::uint8_t* p, std::size_t count) {
    Flush();
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t c = p[i];
      if (c < 0x80) {
        out_.push_back(static_cast<char>(c));
      } else {
        out_.push_back(static_cast<char>(0xC0 | c >> 6));
        out_.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      }
    }
  }

  void Utf16(const std::uint8_t* p, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) Unit(U16(p + 2 * i));
  }

  // Ends the text: a high surrogate left alone becomes U+FFFD.
  void Flush() {
    if (pendingHigh_ != 0) Point(0xFFFD);
    pendingHigh_ = 0;
  }

 private:
  void Unit(std::uint32_t unit) {
    if (unit >= 0xD800 && unit < 0xDC00) {
      Flush();
      pendingHigh_ = unit;
    } else if (unit >= 0xDC00 && unit < 0xE000) {
      if (pendingHigh_ == 0) {
        Point(0xFFFD);
      } else {
        Point(0x10000 + ((pendingHigh_ - 0xD800) << 10) + (unit - 0xDC00));
        pendingHigh_ = 0;
      }
    } else {
      Flush();
      Point(unit);
    }
  }

  void Point(std::uint32_t cp) {
    if (cp < 0x80) {
      out_.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out_.push_back(static_cast<char>(0xC0 | cp >> 6));
      out_.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out_.push_back(static_cast<char>(0xE0 | cp >> 12));
      out_.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out_.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out_.push_back(static_cast<char>(0xF0 | cp >> 18));
      out_.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out_.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out_.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  std::string& out_;
  std::uint32_t pendingHigh_ = 0;
};

// One record of the stream: its identifier, where it starts, and its body.
struct Record {
  std::uint16_t id = 0;
  std::size_t offset = 0;           // offset of the record header in the stream
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

// Where a record sits, for messages: the sheet (when inside one), the record's name and its offset.
std::string Place(const std::string* sheet, const Record& record) {
  const std::string where = sheet != nullptr ? fmt::format("feuille \"{}\", ", *sheet) : std::string();
  return where + fmt::format("enregistrement {} à l'octet {}", RecordName(record.id), record.offset);
}

// The records of a stream, one after the other; every header and length is checked against the
// stream's end.
class RecordStream {
 public:
  explicit RecordStream(const std::vector<std::uint8_t>& stream) : data_(stream.data()), size_(stream.size()) {}

  std::size_t Position() const { return pos_; }
  std::size_t Size() const { return size_; }
  // The sheet whose substream is being read, named in messages; nullptr in the globals.
  void SetSheet(const std::string* sheet) { sheet_ = sheet; }
  void Seek(std::size_t pos) { pos_ = pos; }
  bool AtEnd() const { return pos_ >= size_; }

  // The record at the current position, moving past it; nullopt at the end of the stream.
  std::optional<Record> Next() {
    if (pos_ == size_) return std::nullopt;
    if (pos_ + 4 > size_) {
      const std::string where = sheet_ != nullptr ? fmt::format("feuille \"{}\" : ", *sheet_) : std::string();
      FailBiff(fmt::format("{}en-tête d'enregistrement tronqué à l'octet {} du flux", where, pos_));
    }
    Record record{U16(data_ + pos_), pos_, data_ + pos_ + 4, U16(data_ + pos_ + 2)};
    if (pos_ + 4 + record.size > size_) {
      FailBiff(fmt::format("{} : {} octets annoncés au-delà de la fin du flux ({} octets)",
                       Place(sheet_, record), record.size, size_));
    }
    pos_ += 4 + record.size;
    return record;
  }

  // The identifier of the next record, or nullopt at the end.
  std::optional<std::uint16_t> PeekId() const {
    if (pos_ + 4 > size_) return std::nullopt;
    return U16(data_ + pos_);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  const std::string* sheet_ = nullptr;
};

// How the characters of a string go on in the next CONTINUE record.
enum class StringCut {
  OptionByte,  // after an option byte that tells whether the rest is compressed (Latin-1) or UTF-16
  RunOn,       // straight on, as if the record had no size limit (a UTF-16 unit may be cut in two)
};

// The body of a record followed by its CONTINUE records, read as one sequence. Plain reads cross
// record boundaries freely; the characters of a string cross them as its StringCut says.
class ContinuedReader {
 public:
  ContinuedReader(const Record& first, RecordStream& records, const std::string* sheet)
      : first_(first), sheet_(sheet) {
    segments_.push_back(first);
    while (records.PeekId() == kContinue) segments_.push_back(*records.Next());
  }

  bool AtEnd() {
    while (segment_ < segments_.size() && pos_ == segments_[segment_].size) NextSegment();
    return segment_ >= segments_.size();
  }

  // Bytes left in the record and its CONTINUE records.
  std::size_t Remaining() const {
    std::size_t left = 0;
    for (std::size_t s = segment_; s < segments_.size(); ++s) left += segments_[s].size;
    return left - pos_;
  }

  std::uint8_t Byte() {
    if (AtEnd()) Truncated();
    return segments_[segment_].data[pos_++];
  }
  std::uint16_t U16() {
    const std::uint8_t lo = Byte();
    return static_cast<std::uint16_t>(lo | Byte() << 8);
  }
  std::uint32_t U32() {
    const std::uint32_t lo = U16();
    return lo | static_cast<std::uint32_t>(U16()) << 16;
  }
  void Skip(std::uint64_t count) {
    while (count > 0) {
      if (AtEnd()) Truncated();
      const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(count, segments_[segment_].size - pos_));
      pos_ += step;
      count -= step;
    }
  }

  // `count` characters, starting compressed or not as `highByte` says, appended to `text`.
  void Characters(std::size_t count, bool highByte, Utf8Appender& text, StringCut cut = StringCut::OptionByte) {
    while (count > 0) {
      if (segment_ >= segments_.size()) Truncated();
      if (pos_ == segments_[segment_].size) {
        NextSegment();
        if (segment_ >= segments_.size()) Truncated();
        if (cut == StringCut::OptionByte) highByte = (Byte() & 0x01) != 0;
        continue;
      }
      const Record& segment = segments_[segment_];
      const std::size_t available = segment.size - pos_;
      const std::uint8_t* p = segment.data + pos_;
      if (highByte) {
        if (available < 2) {
          if (cut == StringCut::OptionByte) {
            FailBiff(fmt::format("{} : caractère coupé par un enregistrement CONTINUE", Place(sheet_, first_)));
          }
          const std::uint8_t unit[2] = {Byte(), Byte()};  // its second byte in the next record
          text.Utf16(unit, 1);
          --count;
          continue;
        }
        const std::size_t take = std::min(count, available / 2);
        text.Utf16(p, take);
        pos_ += 2 * take;
        count -= take;
      } else {
        const std::size_t take = std::min(count, available);
        text.Latin1(p, take);
        pos_ += take;
        count -= take;
      }
    }
  }

 private:
  void NextSegment() {
    ++segment_;
    pos_ = 0;
  }
  [[noreturn]] void Truncated() const {
    FailBiff(fmt::format("{} : données tronquées ({} enregistrements CONTINUE lus)", Place(sheet_, first_),
                     segments_.size() - 1));
  }

  Record first_;
  const std::string* sheet_;
  std::vector<Record> segments_;
  std::size_t segment_ = 0;
  std::size_t pos_ = 0;
};

// Reads one unicode string whose header starts at the reader's position: `cch` characters counted
// on 16 bits (or 8 with `shortLength`), an option byte, then the optional run count and phonetic
// size, the characters, and the formatting runs and phonetic block, which are skipped.
void ReadUnicodeString(ContinuedReader& reader, bool shortLength, std::string& text) {
  text.clear();
  const std::size_t count = shortLength ? reader.Byte() : reader.U16();
  const std::uint8_t options = reader.Byte();
  const bool highByte = (options & 0x01) != 0;
  const bool phonetic = (options & 0x04) != 0;
  const bool rich = (options & 0x08) != 0;
  const std::uint16_t runs = rich ? reader.U16() : 0;
  const std::uint32_t phoneticSize = phonetic ? reader.U32() : 0;
  {
    Utf8Appender appender(text);
    reader.Characters(count, highByte, appender);
  }
  reader.Skip(std::uint64_t{4} * runs + phoneticSize);
}

// Reads a unicode string held in one record body at `offset` (LABEL, RSTRING, FORMAT, BOUNDSHEET):
// `cch` characters counted on 16 bits (or 8 with `shortLength`), an option byte whose lowest bit
// tells UTF-16 from compressed, then the characters.
void ReadPlainString(const Record& record, std::size_t offset, bool shortLength, std::string& text,
                            const std::string* sheet) {
  const std::size_t header = shortLength ? 2 : 3;
  if (offset + header > record.size) {
    FailBiff(fmt::format("{} : texte plus long que l'enregistrement", Place(sheet, record)));
  }
  const std::size_t count = shortLength ? record.data[offset] : U16(record.data + offset);
  const bool highByte = (record.data[offset + header - 1] & 0x01) != 0;
  const std::size_t start = offset + header;
  const std::size_t bytes = highByte ? 2 * count : count;
  if (start + bytes > record.size) {
    FailBiff(fmt::format("{} : texte plus long que l'enregistrement", Place(sheet, record)));
  }
  text.clear();
  Utf8Appender appender(text);
  if (highByte) {
    appender.Utf16(record.data + start, count);
  } else {
    appender.Latin1(record.data + start, count);
  }
  appender.Flush();
}

// A sheet listed by a BOUNDSHEET record.
struct SheetEntry {
  std::string name;          // the sheet's name
  std::size_t offset = 0;    // stream offset of its BOF record
  bool worksheet = true;     // a worksheet (not a chart, macro or module sheet)
  int index = 0;             // its index in the model
};

// The reading of one Workbook stream into a builder.
class BiffReader {
 public:
  BiffReader(const std::vector<std::uint8_t>& stream, WorkbookBuilder& builder)
      : records_(stream), builder_(builder) {}

  void Read() {
    ReadGlobals();
    for (SheetEntry& sheet : sheets_) sheet.index = builder_.AddSheet(sheet.name);
    // Substreams are read in stream order and may not overlap, so the stream is read once.
    std::vector<const SheetEntry*> order;
    for (const SheetEntry& sheet : sheets_) {
      if (sheet.worksheet) order.push_back(&sheet);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const SheetEntry* a, const SheetEntry* b) { return a->offset < b->offset; });
    std::size_t readUpTo = records_.Position();
    for (const SheetEntry* sheet : order) {
      if (sheet->offset < readUpTo) {
        FailBiff(fmt::format("feuille \"{}\" : son début (octet {}) tombe dans des données déjà lues", sheet->name,
                         sheet->offset));
      }
      builder_.SelectSheet(sheet->index);
      ReadSheet(*sheet);
      readUpTo = records_.Position();
    }
  }

 private:
  // globals -> BOF(globals) { record } EOF
  void ReadGlobals() {
    const std::optional<Record> bof = records_.Next();
    if (!bof || bof->id != kBof) FailBiff("le flux \"Workbook\" ne commence pas par un enregistrement BOF");
    CheckBof(*bof, nullptr);
    if (bof->size >= 4 && U16(bof->data + 2) != kGlobalsSubstream) {
      FailBiff(fmt::format("le flux \"Workbook\" commence par une sous-partie de type 0x{:04X} au lieu des données globales",
                       U16(bof->data + 2)));
    }
    while (const std::optional<Record> record = records_.Next()) {
      switch (record->id) {
        case kEof: return;
        case kFilePass: FailBiff("classeur chiffré (protégé par un mot de passe)");
        case kDateMode:
          Need(*record, 2, nullptr);
          builder_.SetDateSystem1904(U16(record->data) == 1);
          break;
        case kFormat: {
          Need(*record, 2, nullptr);
          ReadPlainString(*record, 2, false, text_, nullptr);
          builder_.AddNumberFormat(U16(record->data), text_);
          break;
        }
        case kXf:
          Need(*record, 4, nullptr);
          builder_.AddStyle(U16(record->data + 2));
          break;
        case kSst: ReadSharedStrings(*record); break;
        case kBoundSheet: {
          Need(*record, 6, nullptr);
          SheetEntry sheet;
          sheet.offset = U32(record->data);
          sheet.worksheet = record->data[5] == 0;
          ReadPlainString(*record, 6, true, sheet.name, nullptr);
          sheets_.push_back(std::move(sheet));
          break;
        }
        // CODEPAGE names the 8-bit code page of BIFF5 strings; BIFF8 strings carry their own
        // encoding (Latin-1 when compressed, UTF-16 otherwise), so it changes nothing here.
        default: break;
      }
    }
    FailBiff("données globales sans enregistrement EOF (flux tronqué)");
  }

  // BOF: version, substream kind...; only BIFF8 is read.
  void CheckBof(const Record& bof, const std::string* sheet) {
    Need(bof, 4, sheet);
    const std::uint16_t version = U16(bof.data);
    if (version != kBiff8Version) FailVersion(version);
  }

  // SST: total count, unique count, then the unique strings, continued over CONTINUE records.
  void ReadSharedStrings(const Record& record) {
    ContinuedReader reader(record, records_, nullptr);
    reader.U32();
    const std::uint32_t unique = reader.U32();
    for (std::uint32_t i = 0; i < unique; ++i) {
      // Some writers announce more strings than they write: the table ends with its records.
      if (reader.AtEnd()) break;
      ReadUnicodeString(reader, false, text_);
      builder_.AddSharedString(text_);
      ++sharedStrings_;
    }
  }

  // sheet -> BOF(worksheet) { record | BOF ... EOF } EOF; the nested substreams (charts drawn on
  // the sheet) are skipped.
  void ReadSheet(const SheetEntry& sheet) {
    const std::string* name = &sheet.name;
    records_.SetSheet(name);
    if (sheet.offset >= records_.Size()) {
      FailBiff(fmt::format("feuille \"{}\" : pas d'enregistrement BOF à l'octet {}", sheet.name, sheet.offset));
    }
    records_.Seek(sheet.offset);
    const std::optional<Record> bof = records_.Next();
    if (!bof || bof->id != kBof) {
      FailBiff(fmt::format("feuille \"{}\" : pas d'enregistrement BOF à l'octet {}", sheet.name, sheet.offset));
    }
    CheckBof(*bof, name);
    if (bof->size >= 4 && U16(bof->data + 2) != kWorksheetSubstream) return;  // a chart or macro sheet
    int depth = 1;
    pendingFormula_.reset();
    while (const std::optional<Record> record = records_.Next()) {
      if (record->id == kBof) {
        ++depth;
        continue;
      }
      if (record->id == kEof) {
        if (--depth == 0) {
          FlushPendingFormula();
          return;
        }
        continue;
      }
      if (depth == 1) ReadSheetRecord(*record, name);
    }
    FailBiff(fmt::format("feuille \"{}\" : flux terminé avant l'enregistrement EOF de la feuille", sheet.name));
  }

  void ReadSheetRecord(const Record& record, const std::string* sheet) {
    const std::uint8_t* p = record.data;
    switch (record.id) {
      case kDimensions: {
        // first row, row after the last (32 bits each), first column, column after the last
        Need(record, 12, sheet);
        const std::uint32_t firstRow = U32(p), endRow = U32(p + 4);
        const std::uint16_t firstColumn = U16(p + 8), endColumn = U16(p + 10);
        if (endRow > firstRow && endColumn > firstColumn) builder_.SetDimension(std::int64_t{endRow} - 1, endColumn - 1);
        break;
      }
      case kRow:
        Need(record, 2, sheet);
        builder_.AddRow(U16(p));
        break;
      case kNumber:
        CellStart(record, 14, sheet);
        builder_.AddNumber(U16(p), U16(p + 2), F64(p + 6), U16(p + 4));
        break;
      case kRk:
        CellStart(record, 10, sheet);
        builder_.AddNumber(U16(p), U16(p + 2), RkValue(U32(p + 6)), U16(p + 4));
        break;
      case kMulRk: {
        const auto [row, first, count] = MultipleCells(record, 6, sheet);
        for (std::size_t i = 0; i < count; ++i) {
          const std::uint8_t* cell = p + 4 + 6 * i;
          builder_.AddNumber(row, static_cast<int>(first + i), RkValue(U32(cell + 2)), U16(cell));
        }
        break;
      }
      case kLabel:
      case kRString:
        CellStart(record, 6, sheet);
        if (records_.PeekId() == kContinue) {
          ReadContinuedCellText(record, sheet);
        } else {
          ReadPlainString(record, 6, false, text_, sheet);
        }
        builder_.AddText(U16(p), U16(p + 2), text_, U16(p + 4));
        break;
      case kLabelSst: {
        CellStart(record, 10, sheet);
        const std::uint32_t index = U32(p + 6);
        if (index >= sharedStrings_) {
          FailBiff(fmt::format("{} : chaîne partagée n° {} absente de la table ({} chaînes)", Place(sheet, record), index,
                           sharedStrings_));
        }
        builder_.AddSharedText(U16(p), U16(p + 2), index, U16(p + 4));
        break;
      }
      case kBlank:
        CellStart(record, 6, sheet);
        builder_.AddBlank(U16(p), U16(p + 2), U16(p + 4));
        break;
      case kMulBlank: {
        const auto [row, first, count] = MultipleCells(record, 2, sheet);
        for (std::size_t i = 0; i < count; ++i) {
          builder_.AddBlank(row, static_cast<int>(first + i), U16(p + 4 + 2 * i));
        }
        break;
      }
      case kBoolErr:
        CellStart(record, 8, sheet);
        if (p[7] == 0) {
          builder_.AddBoolean(U16(p), U16(p + 2), p[6] != 0, U16(p + 4));
        } else {
          builder_.AddError(U16(p), U16(p + 2), ErrorText(p[6]), U16(p + 4));
        }
        break;
      case kFormula: ReadFormula(record, sheet); break;
      case kString: {
        ContinuedReader reader(record, records_, sheet);
        ReadUnicodeString(reader, false, text_);
        if (pendingFormula_) {
          builder_.AddFormulaText(pendingFormula_->row, pendingFormula_->column, text_, pendingFormula_->style);
          pendingFormula_.reset();
        }
        break;
      }
      default: break;  // SHRFMLA, ARRAY, TABLE and the records of layout and formatting
    }
  }

  // LABEL, RSTRING: row, column, style, the text (16-bit count, option byte, characters), then for
  // RSTRING the count of formatting runs and the runs, 4 bytes each. A text too long for one record
  // goes on in CONTINUE records, cut one of two ways: gnumeric runs the bytes straight on, others
  // start each CONTINUE that cuts the characters with an option byte, as in the shared strings.
  // Read straight on, the text and its runs fill the record and its CONTINUE records exactly.
  void ReadContinuedCellText(const Record& record, const std::string* sheet) {
    ContinuedReader reader(record, records_, sheet);
    reader.Skip(6);
    const StringCut cut = CutOfCellText(reader, record.id == kRString);
    const std::size_t count = reader.U16();
    const bool highByte = (reader.Byte() & 0x01) != 0;
    text_.clear();
    Utf8Appender appender(text_);
    reader.Characters(count, highByte, appender, cut);
  }

  // How the text at the reader's position is cut, tried on a copy of the reader.
  static StringCut CutOfCellText(ContinuedReader reader, bool formattingRuns) {
    if (reader.Remaining() < 3) return StringCut::OptionByte;
    const std::size_t count = reader.U16();
    const std::size_t bytes = (reader.Byte() & 0x01) != 0 ? 2 * count : count;
    if (reader.Remaining() < bytes) return StringCut::OptionByte;
    reader.Skip(bytes);
    if (!formattingRuns) return reader.Remaining() == 0 ? StringCut::RunOn : StringCut::OptionByte;
    if (reader.Remaining() < 2) return StringCut::OptionByte;
    const std::size_t runs = reader.U16();
    return reader.Remaining() == 4 * runs ? StringCut::RunOn : StringCut::OptionByte;
  }

  // FORMULA: row, column, style, the cached result on 8 bytes, then the formula itself (skipped).
  // A result whose last two bytes are FF FF is not a number: its first byte tells a text (in the
  // STRING record that follows), a boolean, an error or an empty result.
  void ReadFormula(const Record& record, const std::string* sheet) {
    CellStart(record, 14, sheet);
    FlushPendingFormula();
    const std::uint8_t* p = record.data;
    const std::uint16_t row = U16(p), column = U16(p + 2), style = U16(p + 4);
    const std::uint8_t* result = p + 6;
    if (U16(result + 6) != 0xFFFF) {
      builder_.AddFormulaNumber(row, column, F64(result), style);
      return;
    }
    switch (result[0]) {
      case 0: pendingFormula_ = PendingFormula{row, column, style}; break;
      case 1: builder_.AddFormulaBoolean(row, column, result[2] != 0, style); break;
      case 2: builder_.AddFormulaError(row, column, ErrorText(result[2]), style); break;
      default: builder_.AddFormulaEmpty(row, column, style); break;
    }
  }

  // A text formula whose STRING record never came holds the empty text.
  void FlushPendingFormula() {
    if (!pendingFormula_) return;
    builder_.AddFormulaText(pendingFormula_->row, pendingFormula_->column, "", pendingFormula_->style);
    pendingFormula_.reset();
  }

  // RK: a number on 30 bits, either the high half of a double or a signed integer, divided by 100
  // when its lowest bit is set.
  static double RkValue(std::uint32_t rk) {
    double value = (rk & 0x02) != 0
                       ? static_cast<double>(static_cast<std::int32_t>(rk) >> 2)
                       : std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFC) << 32);
    if ((rk & 0x01) != 0) value /= 100;
    return value;
  }

  void Need(const Record& record, std::size_t size, const std::string* sheet) const {
    if (record.size < size) {
      FailBiff(fmt::format("{} : {} octets au lieu d'au moins {}", Place(sheet, record), record.size, size));
    }
  }

  // A cell record of at least `size` bytes; a string pending for a text formula comes first.
  void CellStart(const Record& record, std::size_t size, const std::string* sheet) {
    Need(record, size, sheet);
    FlushPendingFormula();
  }

  struct CellRun {
    std::uint16_t row;
    std::uint16_t first;
    std::size_t count;
  };

  // MULRK, MULBLANK: row, first column, `itemSize` bytes per cell, last column.
  CellRun MultipleCells(const Record& record, std::size_t itemSize, const std::string* sheet) {
    CellStart(record, 6, sheet);
    const std::uint16_t row = U16(record.data), first = U16(record.data + 2);
    const std::uint16_t last = U16(record.data + record.size - 2);
    const std::size_t items = (record.size - 6) / itemSize;
    if (last < first || last - first + 1u != items || 6 + items * itemSize != record.size) {
      FailBiff(fmt::format("{} : colonnes {} à {} pour {} octets", Place(sheet, record), first, last, record.size));
    }
    return CellRun{row, first, items};
  }

  struct PendingFormula {
    std::uint16_t row;
    std::uint16_t column;
    std::uint16_t style;
  };

  RecordStream records_;
  WorkbookBuilder& builder_;
  std::vector<SheetEntry> sheets_;
  std::uint32_t sharedStrings_ = 0;                 // strings the SST holds
  std::optional<PendingFormula> pendingFormula_;    // a text formula waiting for its STRING record
  std::string text_;                                // the string being read, reused
};

// The BIFF version of a bare record stream, a file that is the stream itself without the compound
// file around it (as old exporters write xls files): its first record is a BOF of a plausible length,
// whose identifier tells BIFF2, BIFF3 and BIFF4 and whose version field tells BIFF5 from BIFF8.
// nullopt for any other file.
std::optional<std::uint16_t> BareStreamVersion(const std::uint8_t* bytes, std::size_t size) {
  if (size < 6) return std::nullopt;
  const std::uint16_t length = U16(bytes + 2);
  if (length < 4 || length > 20) return std::nullopt;
  switch (U16(bytes)) {
    case 0x0009: return 0x0200;
    case 0x0209: return 0x0300;
    case 0x0409: return 0x0400;
    case kBof: return U16(bytes + 4);
    default: return std::nullopt;
  }
}

// The Workbook (or, before Excel 97, Book) stream of a compound file.
std::vector<std::uint8_t> WorkbookStream(std::vector<std::uint8_t> bytes) {
  try {
    const CompoundFile file(std::move(bytes));
    std::optional<std::uint32_t> entry = file.FindRootStream("Workbook");
    if (!entry) entry = file.FindRootStream("Book");
    if (!entry) FailBiff("aucun flux \"Workbook\" dans le conteneur OLE2");
    return file.ReadStream(*entry);
  } catch (const CompoundFileError& error) {
    FailBiff(fmt::format("conteneur OLE2 endommagé : {}", error.what()));
  }
}

}  // namespace

bool HasXlsSignature(const std::uint8_t* bytes, std::size_t size) {
  return CompoundFile::HasSignature(bytes, size) || BareStreamVersion(bytes, size).has_value();
}

Workbook ReadXlsWorkbookBytes(std::vector<std::uint8_t> bytes) {
  std::vector<std::uint8_t> stream;
  if (CompoundFile::HasSignature(bytes.data(), bytes.size())) {
    stream = WorkbookStream(std::move(bytes));
  } else if (const std::optional<std::uint16_t> version = BareStreamVersion(bytes.data(), bytes.size())) {
    if (*version != kBiff8Version) FailVersion(*version);
    stream = std::move(bytes);
  } else {
    FailBiff("ce n'est pas un classeur xls (conteneur OLE2 absent)");
  }
  WorkbookBuilder builder;
  BiffReader(stream, builder).Read();
  return builder.Finish();
}

Workbook ReadXlsWorkbook(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) FailBiff("fichier introuvable ou illisible");
  const std::streamoff size = file.tellg();
  if (size < 0) FailBiff("lecture impossible");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  file.seekg(0);
  if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) FailBiff("lecture impossible");
  return ReadXlsWorkbookBytes(std::move(bytes));
}

}  // namespace quarvel::importer
