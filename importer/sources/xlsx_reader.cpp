#include "importer/sources/xlsx_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <zip.h>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "importer/sources/whole_inflate.h"
#include "importer/sources/xml_scanner.h"
#include "importer/value.h"
#include "tools/utf8.h"

namespace quarvel::importer {

namespace {

constexpr std::size_t kWholePartLimit = std::size_t{64} << 20;       // parts read whole
constexpr std::uint64_t kStreamedPartLimit = std::uint64_t{4} << 30;  // parts scanned as they inflate

[[noreturn]] void Fail(const std::string& reason) { throw WorkbookFormatError(reason); }

// An open zip archive, closed on destruction.
class ZipArchive {
 public:
  explicit ZipArchive(const std::string& path) {
    int code = 0;
    archive_ = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (archive_ == nullptr) Fail(OpenFailureReason(code));
  }
  ~ZipArchive() { zip_discard(archive_); }
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  bool Has(const std::string& name) const { return zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE) >= 0; }

  // An entry being inflated, closed on destruction.
  class Entry {
   public:
    Entry(zip_t* archive, const std::string& name, std::uint64_t limit) : name_(name), limit_(limit) {
      const zip_int64_t index = zip_name_locate(archive, name.c_str(), ZIP_FL_NOCASE);
      if (index < 0) Fail("partie manquante " + name);
      file_ = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
      if (file_ == nullptr) Fail(fmt::format("partie illisible {} ({})", name, zip_strerror(archive)));
    }
    ~Entry() { zip_fclose(file_); }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    // Up to `capacity` more bytes of the entry; 0 at its end.
    std::size_t Read(char* buffer, std::size_t capacity) {
      const zip_int64_t got = zip_fread(file_, buffer, capacity);
      if (got < 0) Fail(fmt::format("partie illisible {} ({})", name_, zip_file_strerror(file_)));
      read_ += static_cast<std::uint64_t>(got);
      if (read_ > limit_) Fail(fmt::format("partie trop volumineuse {} (plus de {} octets)", name_, limit_));
      return static_cast<std::size_t>(got);
    }

   private:
    std::string name_;
    std::uint64_t limit_;
    std::uint64_t read_ = 0;
    zip_file_t* file_ = nullptr;
  };

  std::unique_ptr<Entry> Open(const std::string& name, std::uint64_t limit) const {
    return std::make_unique<Entry>(archive_, name, limit);
  }

  // The raw data of the part `name` when it is deflated, not encrypted, and declares an inflated
  // size of at most `limit`; nullopt otherwise, or when anything is amiss (reading it as a stream
  // then names the fault).
  std::optional<DeflatedEntry> ReadDeflated(const std::string& name, std::uint64_t limit) const {
    const zip_int64_t index = zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE);
    zip_stat_t stat;
    if (index < 0 || zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) != 0) return std::nullopt;
    constexpr zip_uint64_t kNeeded =
        ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
    if ((stat.valid & kNeeded) != kNeeded || stat.comp_method != ZIP_CM_DEFLATE ||
        stat.encryption_method != ZIP_EM_NONE || stat.size > limit || stat.comp_size > limit) {
      return std::nullopt;
    }
    zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), ZIP_FL_COMPRESSED);
    if (file == nullptr) return std::nullopt;
    DeflatedEntry entry{MappedBuffer(stat.comp_size), stat.size, stat.crc};
    const zip_int64_t got = zip_fread(file, entry.data.data(), entry.data.size());
    zip_fclose(file);
    if (got < 0 || static_cast<zip_uint64_t>(got) != stat.comp_size) return std::nullopt;
    return entry;
  }

  // The whole content of the part `name`.
  std::string Read(const std::string& name) const {
    if (const std::optional<DeflatedEntry> deflated = ReadDeflated(name, kWholePartLimit)) {
      if (std::optional<InflatedBytes> bytes = InflateWhole(*deflated)) return std::string(bytes->data(), bytes->size());
    }
    const std::unique_ptr<Entry> entry = Open(name, kWholePartLimit);
    std::string content;
    char buffer[65536];
    while (const std::size_t got = entry->Read(buffer, sizeof buffer)) content.append(buffer, got);
    return content;
  }

 private:
  static std::string OpenFailureReason(int code) {
    switch (code) {
      case ZIP_ER_NOENT: return "fichier introuvable";
      case ZIP_ER_OPEN:
      case ZIP_ER_READ: return "lecture impossible";
      case ZIP_ER_NOZIP: return "ce n'est pas une archive zip (fichier tronqué ou d'un autre format)";
      case ZIP_ER_INCONS: return "archive zip endommagée";
      default: {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        return reason;
      }
    }
  }

  zip_t* archive_ = nullptr;
};

// Inflates a zip entry on a thread of its own, a few chunks ahead of the scanner that reads them, so
// that inflating and scanning a large sheet take the time of the slower of the two, not their sum.
// An error of the entry is raised by Read, in the reading thread.
class InflateAhead {
 public:
  static constexpr std::size_t kChunk = std::size_t{1} << 18;  // bytes inflated at a time
  static constexpr std::size_t kAhead = 4;                      // chunks inflated ahead at most

  explicit InflateAhead(ZipArchive::Entry& entry) : entry_(entry), thread_([this] { Run(); }) {}
  ~InflateAhead() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  InflateAhead(const InflateAhead&) = delete;
  InflateAhead& operator=(const InflateAhead&) = delete;

  // Up to `capacity` more bytes of the entry; 0 at its end.
  std::size_t Read(char* buffer, std::size_t capacity) {
    if (position_ == current_.size()) {
      std::unique_lock lock(mutex_);
      if (!current_.empty()) spare_.push_back(std::move(current_));
      current_.clear();
      position_ = 0;
      changed_.notify_all();
      changed_.wait(lock, [this] { return !ready_.empty() || done_; });
      if (ready_.empty()) {
        if (error_) std::rethrow_exception(error_);
        return 0;
      }
      current_ = std::move(ready_.front());
      ready_.pop_front();
      changed_.notify_all();
    }
    const std::size_t count = std::min(capacity, current_.size() - position_);
    std::memcpy(buffer, current_.data() + position_, count);
    position_ += count;
    return count;
  }

 private:
  void Run() {
    try {
      for (;;) {
        std::vector<char> chunk;
        {
          std::unique_lock lock(mutex_);
          changed_.wait(lock, [this] { return stop_ || ready_.size() < kAhead; });
          if (stop_) return;
          if (!spare_.empty()) {
            chunk = std::move(spare_.back());
            spare_.pop_back();
          }
        }
        chunk.resize(kChunk);
        const std::size_t got = entry_.Read(chunk.data(), chunk.size());
        chunk.resize(got);
        const std::lock_guard lock(mutex_);
        if (got == 0) {
          done_ = true;
        } else {
          ready_.push_back(std::move(chunk));
        }
        changed_.notify_all();
        if (done_) return;
      }
    } catch (...) {
      const std::lock_guard lock(mutex_);
      error_ = std::current_exception();
      done_ = true;
      changed_.notify_all();
    }
  }

  ZipArchive::Entry& entry_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<char>> ready_;  // chunks inflated, not yet read
  std::vector<std::vector<char>> spare_; // chunks read, to be filled again
  bool done_ = false;                    // the entry has ended (or failed)
  bool stop_ = false;                    // the reader is going away
  std::exception_ptr error_;             // what the entry raised
  std::vector<char> current_;            // the chunk being read (reader's side only)
  std::size_t position_ = 0;             // bytes of current_ already read
  std::thread thread_;                   // started last, once every member above exists
};

// The bytes of a part scanned as it comes (shared strings, a sheet). A deflated part within the
// whole-part limit starts inflating whole, on a thread of its own, as soon as the stream is made:
// its raw data is read here, so that thread never touches the archive. Any other part, or one whose
// whole inflate fails, is inflated as a stream from its first read, which names what is wrong with
// it. libzip reads an archive from one thread at a time: make a stream only while no other one is
// being read.
class PartStream {
 public:
  PartStream(const ZipArchive& zip, std::string name) : zip_(zip), name_(std::move(name)) {
    if (std::optional<DeflatedEntry> deflated = zip.ReadDeflated(name_, kWholePartLimit)) {
      whole_ = std::async(std::launch::async, [entry = std::move(*deflated)]() mutable -> std::optional<InflatedBytes> {
        const DeflatedEntry raw = std::move(entry);  // freed as soon as it is inflated
        try {
          return InflateWhole(raw);
        } catch (const std::bad_alloc&) {
          return std::nullopt;
        }
      });
    }
  }
  PartStream(const PartStream&) = delete;
  PartStream& operator=(const PartStream&) = delete;

  // Up to `capacity` more bytes of the part; 0 at its end.
  std::size_t Read(char* buffer, std::size_t capacity) {
    if (!started_) Start();
    return inflated_ ? inflated_->Read(buffer, capacity) : ahead_->Read(buffer, capacity);
  }

 private:
  void Start() {
    started_ = true;
    if (whole_.valid()) inflated_ = whole_.get();
    if (inflated_) return;
    entry_ = zip_.Open(name_, kStreamedPartLimit);
    ahead_.emplace(*entry_);
  }

  const ZipArchive& zip_;
  std::string name_;
  bool started_ = false;
  std::future<std::optional<InflatedBytes>> whole_;  // the whole inflate under way, if any
  std::optional<InflatedBytes> inflated_;            // the part inflated whole
  std::unique_ptr<ZipArchive::Entry> entry_;         // else the part as a stream...
  std::optional<InflateAhead> ahead_;                // ...inflated ahead of the reads
};

// ---- Parts read whole ----

pugi::xml_document ReadXmlPart(const ZipArchive& zip, const std::string& name) {
  const std::string content = zip.Read(name);
  pugi::xml_document document;
  // No DOCTYPE handling: pugixml never expands entities other than the predefined ones.
  const pugi::xml_parse_result parsed = document.load_buffer(content.data(), content.size());
  if (!parsed) Fail(fmt::format("XML invalide dans {} ({})", name, parsed.description()));
  return document;
}

std::string_view Local(const pugi::xml_node node) { return LocalName(node.name()); }

// The first child of `node` with local name `name`; an empty node when none.
pugi::xml_node Child(const pugi::xml_node node, std::string_view name) {
  for (const pugi::xml_node child : node.children()) {
    if (Local(child) == name) return child;
  }
  return {};
}

// The attribute of `node` with local name `name`; an empty attribute when none.
pugi::xml_attribute Attr(const pugi::xml_node node, std::string_view name) {
  for (const pugi::xml_attribute attribute : node.attributes()) {
    if (LocalName(attribute.name()) == name) return attribute;
  }
  return {};
}

// The folder of a part name, with its final "/"; empty at the root.
std::string FolderOf(const std::string& part) {
  const std::size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// The part a relationship target names: absolute from the archive's root, or relative to `folder`,
// with "." and ".." segments resolved.
std::string PartName(const std::string& folder, std::string_view target) {
  std::string joined = target.starts_with('/') ? std::string(target.substr(1)) : folder + std::string(target);
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= joined.size()) {
    const std::size_t slash = std::min(joined.find('/', start), joined.size());
    const std::string segment = joined.substr(start, slash - start);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = slash + 1;
  }
  std::string name;
  for (const std::string& segment : segments) name += (name.empty() ? "" : "/") + segment;
  return name;
}

struct Relationship {
  std::string type;    // the type's last segment ("officeDocument", "worksheet", "sharedStrings"...)
  std::string target;  // the part name
};

// The relationships of `part` (from its _rels/<name>.rels), by id; none when that part is absent.
std::map<std::string, Relationship> ReadRelationships(const ZipArchive& zip, const std::string& part) {
  const std::string folder = FolderOf(part);
  const std::string relsPart = folder + "_rels/" + part.substr(folder.size()) + ".rels";
  std::map<std::string, Relationship> relationships;
  if (!zip.Has(relsPart)) return relationships;
  const pugi::xml_document document = ReadXmlPart(zip, relsPart);
  for (const pugi::xml_node relation : Child(document, "Relationships").children()) {
    if (Local(relation) != "Relationship") continue;
    const std::string_view type = Attr(relation, "Type").value();
    relationships[Attr(relation, "Id").value()] = {std::string(type.substr(type.rfind('/') + 1)),
                                                   PartName(folder, Attr(relation, "Target").value())};
  }
  return relationships;
}

// The target of the first relationship of type `type`; empty when none.
std::string TargetOfType(const std::map<std::string, Relationship>& relationships, std::string_view type) {
  for (const auto& [id, relationship] : relationships) {
    if (relationship.type == type) return relationship.target;
  }
  return {};
}

// The number formats and cell styles (cellXfs) of styles.xml.
void ReadStyles(const ZipArchive& zip, const std::string& part, WorkbookBuilder& builder) {
  const pugi::xml_document document = ReadXmlPart(zip, part);
  const pugi::xml_node styleSheet = Child(document, "styleSheet");
  for (const pugi::xml_node format : Child(styleSheet, "numFmts").children()) {
    if (Local(format) == "numFmt") {
      builder.AddNumberFormat(Attr(format, "numFmtId").as_int(), Attr(format, "formatCode").value());
    }
  }
  for (const pugi::xml_node xf : Child(styleSheet, "cellXfs").children()) {
    if (Local(xf) == "xf") builder.AddStyle(Attr(xf, "numFmtId").as_int());
  }
}

// ---- Text values ----

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of an escape "_xHHHH_" at text[i]; nullopt when there is none there.
std::optional<std::uint32_t> EscapeAt(std::string_view text, std::size_t i) {
  if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_') return std::nullopt;
  std::uint32_t unit = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    const int digit = HexDigit(text[k]);
    if (digit < 0) return std::nullopt;
    unit = unit * 16 + static_cast<std::uint32_t>(digit);
  }
  return unit;
}

// Text as a workbook stores it: characters XML cannot hold are written "_xHHHH_" (UTF-16 code units,
// "_x005F_" being the underscore itself).
std::string_view Unescape(std::string_view text, std::string& scratch) {
  if (text.find("_x") == std::string_view::npos) return text;
  scratch.clear();
  for (std::size_t i = 0; i < text.size();) {
    const std::optional<std::uint32_t> unit = EscapeAt(text, i);
    if (!unit) {
      scratch += text[i++];
      continue;
    }
    std::uint32_t cp = *unit;
    std::size_t length = 7;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      const std::optional<std::uint32_t> low = EscapeAt(text, i + 7);
      if (!low || *low < 0xDC00 || *low > 0xDFFF) {
        scratch += text[i++];  // a lone surrogate stays as written
        continue;
      }
      cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
      length = 14;
    } else if ((cp >= 0xDC00 && cp <= 0xDFFF) || cp == 0) {
      scratch += text[i++];
      continue;
    }
    tools::AppendUtf8(scratch, cp);
    i += length;
  }
  return scratch;
}

// The shared string table: sst -> si* ; si -> t | (r -> t)* ; phonetic runs (rPh) left out.
void ReadSharedStrings(const ZipArchive& zip, const std::string& part, WorkbookBuilder& builder) {
  PartStream stream(zip, part);
  XmlScanner scanner([&stream](char* buffer, std::size_t capacity) { return stream.Read(buffer, capacity); });
  std::string text;
  std::string scratch;
  bool inItem = false;
  bool inText = false;
  int phonetic = 0;
  try {
    for (XmlToken token; (token = scanner.Next()) != XmlToken::End;) {
      if (token == XmlToken::Text) {
        if (inText) text += scanner.Text();
        continue;
      }
      const std::string_view name = scanner.Name();
      const bool start = token == XmlToken::StartTag;
      if (name == "si") {
        inItem = start;
        if (start) {
          text.clear();
        } else {
          builder.AddSharedString(Unescape(text, scratch));
        }
      } else if (name == "rPh") {
        phonetic += start ? 1 : -1;
      } else if (name == "t") {
        inText = start && inItem && phonetic == 0;
      }
    }
  } catch (const XmlScanError& e) {
    Fail(fmt::format("XML invalide dans {} ({})", part, e.what()));
  }
}

// ---- Sheets ----

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A row number as the file writes it, kept for a message however large it is.
struct RowNumber {
  std::string_view digits;  // decimal digits, leading zeros dropped
  std::int64_t row = 0;     // from 0; kMaxRows when past the grid
};

// nullopt when `text` is not a row number of at least 1.
std::optional<RowNumber> ParseRowNumber(std::string_view text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), IsDigit)) return std::nullopt;
  text.remove_prefix(std::min(text.find_first_not_of('0'), text.size()));
  if (text.empty()) return std::nullopt;
  // Eight digits hold every row of the grid; more are past it, however many there are.
  std::int64_t number = kMaxRows + 1;
  if (text.size() <= 8) std::from_chars(text.data(), text.data() + text.size(), number);
  return RowNumber{text, std::min(number, kMaxRows + 1) - 1};
}

// cell reference -> letters digits ("B3": column 1, row 2), as the file writes it; nullopt when it is
// not one. A place past the grid keeps its letters and digits for the message that refuses it.
struct CellReference {
  std::string_view letters;  // the column's letters
  RowNumber number;          // the row
  int column = 0;            // from 0; kMaxColumns when past the grid

  bool InGrid() const { return column < kMaxColumns && number.row < kMaxRows; }
  // The column numbered from 1 (its letters when they are too many to count).
  std::string ColumnText() const {
    if (letters.size() > 12) return std::string(letters);
    std::int64_t n = 0;
    for (const char c : letters) n = n * 26 + ((c & ~0x20) - 'A' + 1);
    return std::to_string(n);
  }
};

std::optional<CellReference> ParseCellReference(std::string_view text) {
  const auto split = static_cast<std::size_t>(std::find_if_not(text.begin(), text.end(), IsLetter) - text.begin());
  if (split == 0) return std::nullopt;
  const std::optional<RowNumber> number = ParseRowNumber(text.substr(split));
  if (!number) return std::nullopt;
  CellReference reference{text.substr(0, split), *number, 0};
  std::int64_t letters = 0;
  for (const char c : reference.letters) {
    letters = std::min<std::int64_t>(letters * 26 + ((c & ~0x20) - 'A' + 1), kMaxColumns + 1);
  }
  reference.column = static_cast<int>(letters - 1);
  return reference;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n')) text.remove_suffix(1);
  return text;
}

std::optional<double> ParseNumber(std::string_view text) {
  text = Trim(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// An ISO 8601 date and time ("2015-01-31", "2015-01-31T12:30:00", "T12:30:00.5Z"...) as a serial of
// the workbook's date system: a date counts its days from the system's origin, a time without a date
// is the fraction of a day in either system. nullopt when it is not one.
std::optional<double> ParseIsoDateTime(std::string_view text, bool dateSystem1904) {
  text = Trim(text);
  if (text.ends_with('Z')) text.remove_suffix(1);
  const auto number = [&text](std::size_t digits, int& out) {
    if (text.size() < digits) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + digits, out);
    if (error != std::errc() || end != text.data() + digits) return false;
    text.remove_prefix(digits);
    return true;
  };
  const auto literal = [&text](char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
  };
  double serial = 0;
  if (!text.starts_with('T') && !(text.size() >= 3 && text[2] == ':')) {
    int year = 0, month = 0, day = 0;
    if (!number(4, year) || !literal('-') || !number(2, month) || !literal('-') || !number(2, day)) return std::nullopt;
    try {
      serial = EncodeDate(year, month, day).serial - (dateSystem1904 ? 1462 : 0);
    } catch (const EConvertError&) {
      return std::nullopt;
    }
    if (text.empty()) return serial;
  }
  literal('T');
  int hour = 0, minute = 0, second = 0;
  if (!number(2, hour) || !literal(':') || !number(2, minute)) return std::nullopt;
  double fraction = 0;
  if (literal(':')) {
    if (!number(2, second)) return std::nullopt;
    if (literal('.')) {
      const std::optional<double> decimals = ParseNumber("0." + std::string(text));
      if (!decimals) return std::nullopt;
      fraction = *decimals;
      text = {};
    }
  }
  if (!text.empty() || hour > 24 || minute > 59 || second > 59) return std::nullopt;
  return serial + (hour * 3600 + minute * 60 + second + fraction) / 86400.0;
}

// Scans one worksheet part into the selected sheet of the builder.
//   worksheet -> dimension? sheetData -> row* -> c* ; c -> f? (v | is)?
//   is -> t | (r -> t)* ; rows and cells without a reference follow the previous one.
class SheetScanner {
 public:
  SheetScanner(WorkbookBuilder& builder, const std::string& sheetName, std::size_t sharedStrings, bool dateSystem1904)
      : builder_(builder), sheetName_(sheetName), sharedStrings_(sharedStrings), dateSystem1904_(dateSystem1904) {}

  void Scan(XmlScanner& scanner) {
    bool inSheetData = false;
    for (XmlToken token; (token = scanner.Next()) != XmlToken::End;) {
      if (token == XmlToken::Text) {
        if (capture_ != nullptr) capture_->append(scanner.Text());
        continue;
      }
      const std::string_view name = scanner.Name();
      if (token == XmlToken::StartTag) {
        if (!inSheetData) {
          if (name == "sheetData") inSheetData = true;
          if (name == "dimension") Dimension(scanner.Attribute("ref"));
        } else if (inCell_) {
          StartInCell(name);
        } else if (name == "c") {
          StartCell(scanner);
        } else if (name == "row") {
          StartRow(scanner.Attribute("r"));
        }
      } else if (inSheetData) {
        if (name == "c") {
          EndCell();
        } else if (name == "v" || name == "t") {
          capture_ = nullptr;
        } else if (name == "is") {
          inInline_ = false;
        } else if (name == "rPh") {
          --phonetic_;
        } else if (name == "sheetData") {
          return;  // nothing after the cells matters
        }
      }
    }
  }

 private:
  enum class Type { Number, Shared, Formula, Inline, Boolean, Error, Date };

  void Dimension(std::string_view ref) {
    const std::string_view last = ref.substr(ref.find(':') == std::string_view::npos ? 0 : ref.find(':') + 1);
    const std::optional<CellReference> reference = ParseCellReference(last);
    if (!reference) return;
    if (!reference->InGrid()) Fail(DimensionPastGrid(sheetName_, reference->number.digits, reference->ColumnText()));
    builder_.SetDimension(reference->number.row, reference->column);
  }

  void StartRow(std::string_view r) {
    if (const std::optional<RowNumber> number = ParseRowNumber(r)) {
      if (number->row >= kMaxRows) Fail(RowPastGrid(sheetName_, number->digits));
      row_ = number->row;
    } else {
      ++row_;
    }
    column_ = -1;
    builder_.AddRow(row_);
  }

  void StartCell(XmlScanner& scanner) {
    inCell_ = true;
    formula_ = false;
    hasValue_ = false;
    inInline_ = false;
    hasInline_ = false;
    phonetic_ = 0;
    value_.clear();
    inlineText_.clear();
    cellRow_ = row_;
    if (const std::optional<CellReference> reference = ParseCellReference(scanner.Attribute("r"))) {
      if (!reference->InGrid()) Fail(CellPastGrid(sheetName_, reference->number.digits, reference->ColumnText()));
      column_ = reference->column;
      cellRow_ = reference->number.row;
    } else {
      ++column_;
    }
    if (cellRow_ < 0) cellRow_ = 0;
    const std::string_view style = scanner.Attribute("s");
    style_ = 0;
    std::from_chars(style.data(), style.data() + style.size(), style_);
    type_ = ParseType(scanner.Attribute("t"));
  }

  Type ParseType(std::string_view t) const {
    if (t.empty() || t == "n") return Type::Number;
    if (t == "s") return Type::Shared;
    if (t == "str") return Type::Formula;
    if (t == "inlineStr") return Type::Inline;
    if (t == "b") return Type::Boolean;
    if (t == "e") return Type::Error;
    if (t == "d") return Type::Date;
    FailAtCell(fmt::format("type de cellule inconnu \"{}\"", t));
  }

  void StartInCell(std::string_view name) {
    if (name == "v") {
      hasValue_ = true;
      capture_ = &value_;
    } else if (name == "f") {
      formula_ = true;
    } else if (name == "is") {
      inInline_ = true;
      hasInline_ = true;
    } else if (name == "rPh") {
      ++phonetic_;
    } else if (name == "t" && inInline_ && phonetic_ == 0) {
      capture_ = &inlineText_;
    }
  }

  [[noreturn]] void FailAtCell(const std::string& what) const {
    Fail(fmt::format("feuille \"{}\", cellule {}{} : {}", sheetName_, ColumnName(column_), cellRow_ + 1, what));
  }

  static std::string ColumnName(int column) {
    std::string name;
    for (int n = column + 1; n > 0; n = (n - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
    return name;
  }

  void EndCell() {
    inCell_ = false;
    capture_ = nullptr;
    const std::int64_t row = cellRow_;
    const int column = column_;
    if (type_ == Type::Inline && hasInline_) {
      const std::string_view text = Unescape(inlineText_, scratch_);
      formula_ ? builder_.AddFormulaText(row, column, text, style_) : builder_.AddText(row, column, text, style_);
      return;
    }
    // An empty <v/> is no value, except for a text, whose value may be the empty text.
    const bool textType = type_ == Type::Formula || type_ == Type::Inline;
    if (!hasValue_ || (!textType && Trim(value_).empty())) {
      formula_ ? builder_.AddFormulaEmpty(row, column, style_) : builder_.AddBlank(row, column, style_);
      return;
    }
    switch (type_) {
      case Type::Shared: {
        std::uint32_t index = 0;
        const std::string_view text = Trim(value_);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
        if (text.empty() || error != std::errc() || end != text.data() + text.size() || index >= sharedStrings_) {
          FailAtCell(fmt::format("chaîne partagée \"{}\" inexistante ({} chaînes)", value_, sharedStrings_));
        }
        builder_.AddSharedText(row, column, index, style_);
        return;
      }
      case Type::Formula:
      case Type::Inline: {
        const std::string_view text = Unescape(value_, scratch_);
        formula_ ? builder_.AddFormulaText(row, column, text, style_) : builder_.AddText(row, column, text, style_);
        return;
      }
      case Type::Boolean: {
        const std::string_view text = Trim(value_);
        const bool truth = text == "1" || text == "true";
        if (!truth && text != "0" && text != "false") FailAtCell(fmt::format("booléen invalide \"{}\"", value_));
        formula_ ? builder_.AddFormulaBoolean(row, column, truth, style_)
                 : builder_.AddBoolean(row, column, truth, style_);
        return;
      }
      case Type::Error:
        formula_ ? builder_.AddFormulaError(row, column, value_, style_) : builder_.AddError(row, column, value_, style_);
        return;
      case Type::Date: {
        const std::optional<double> serial = ParseIsoDateTime(value_, dateSystem1904_);
        if (!serial) FailAtCell(fmt::format("date invalide \"{}\"", value_));
        AddNumber(row, column, *serial);
        return;
      }
      case Type::Number: {
        const std::optional<double> number = ParseNumber(value_);
        if (!number) FailAtCell(fmt::format("nombre invalide \"{}\"", value_));
        AddNumber(row, column, *number);
        return;
      }
    }
  }

  void AddNumber(std::int64_t row, int column, double number) {
    formula_ ? builder_.AddFormulaNumber(row, column, number, style_) : builder_.AddNumber(row, column, number, style_);
  }

 private:
  WorkbookBuilder& builder_;
  const std::string& sheetName_;
  std::size_t sharedStrings_;  // number of shared strings
  bool dateSystem1904_;        // "d" cells become serials of the 1904 date system
  std::int64_t row_ = -1;      // the current row
  int column_ = -1;            // the current cell's column
  std::int64_t cellRow_ = 0;   // the current cell's row
  bool inCell_ = false;
  bool formula_ = false;       // the cell has an <f>
  bool hasValue_ = false;      // the cell has a <v>
  bool inInline_ = false;      // inside <is>
  bool hasInline_ = false;     // the cell has an <is>
  int phonetic_ = 0;           // depth of <rPh>
  std::uint32_t style_ = 0;
  Type type_ = Type::Number;
  std::string value_;
  std::string inlineText_;
  std::string scratch_;
  std::string* capture_ = nullptr;  // where text goes: value_, inlineText_ or nowhere
};

void ReadSheet(PartStream& stream, const std::string& part, const std::string& sheetName, std::size_t sharedStrings,
               bool dateSystem1904, WorkbookBuilder& builder) {
  XmlScanner scanner([&stream](char* buffer, std::size_t capacity) { return stream.Read(buffer, capacity); });
  SheetScanner sheet(builder, sheetName, sharedStrings, dateSystem1904);
  try {
    sheet.Scan(scanner);
  } catch (const XmlScanError& e) {
    Fail(fmt::format("XML invalide dans {} ({})", part, e.what()));
  }
}

// The workbook part that the package relationships name; xl/workbook.xml when they name none.
std::string WorkbookPart(const ZipArchive& zip) {
  const std::string target = TargetOfType(ReadRelationships(zip, ""), "officeDocument");
  return target.empty() ? "xl/workbook.xml" : target;
}

struct SheetPart {
  std::string name;                 // the sheet's name
  std::optional<std::string> part;  // its worksheet part; none when no relationship names it
};

// The sheets of the workbook in their order.
std::vector<SheetPart> ListSheets(const pugi::xml_node workbook,
                                  const std::map<std::string, Relationship>& relationships) {
  std::vector<SheetPart> sheets;
  for (const pugi::xml_node sheet : Child(workbook, "sheets").children()) {
    if (Local(sheet) != "sheet") continue;
    const auto relationship = relationships.find(Attr(sheet, "id").value());
    sheets.push_back({Attr(sheet, "name").value(), relationship == relationships.end()
                                                       ? std::nullopt
                                                       : std::optional(relationship->second.target)});
  }
  return sheets;
}

bool IsTrue(const pugi::xml_attribute attribute) {
  const std::string_view value = attribute.value();
  return value == "1" || value == "true";
}

}  // namespace

Workbook ReadXlsxWorkbook(const std::string& path) {
  const ZipArchive zip(path);
  const std::string workbookPart = WorkbookPart(zip);
  const std::string folder = FolderOf(workbookPart);
  const pugi::xml_document document = ReadXmlPart(zip, workbookPart);
  const pugi::xml_node workbook = Child(document, "workbook");
  const std::map<std::string, Relationship> relationships = ReadRelationships(zip, workbookPart);

  WorkbookBuilder builder;
  const bool is1904 = IsTrue(Attr(Child(workbook, "workbookPr"), "date1904"));
  builder.SetDateSystem1904(is1904);

  std::string stylesPart = TargetOfType(relationships, "styles");
  if (stylesPart.empty()) stylesPart = folder + "styles.xml";
  if (zip.Has(stylesPart)) ReadStyles(zip, stylesPart, builder);

  // The first sheet inflates while the shared strings are read.
  const std::vector<SheetPart> sheets = ListSheets(workbook, relationships);
  std::optional<PartStream> sheetStream;
  if (!sheets.empty() && sheets.front().part) sheetStream.emplace(zip, *sheets.front().part);

  std::string stringsPart = TargetOfType(relationships, "sharedStrings");
  if (stringsPart.empty()) stringsPart = folder + "sharedStrings.xml";
  std::size_t sharedStrings = 0;
  if (zip.Has(stringsPart)) {
    ReadSharedStrings(zip, stringsPart, builder);
    sharedStrings = builder.SharedStringCount();
  }

  for (const SheetPart& sheet : sheets) {
    if (!sheet.part) Fail(fmt::format("feuille \"{}\" sans partie dans le classeur", sheet.name));
    builder.AddSheet(sheet.name);
    if (!sheetStream) sheetStream.emplace(zip, *sheet.part);
    ReadSheet(*sheetStream, *sheet.part, sheet.name, sharedStrings, is1904, builder);
    sheetStream.reset();
  }
  return builder.Finish();
}

}  // namespace quarvel::importer
