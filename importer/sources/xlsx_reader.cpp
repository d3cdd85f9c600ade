#include "importer/sources/xlsx_reader.h"

#include <algorithm>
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
#include "importer/sources/xlsx_shared_strings.h"
#include "importer/sources/xlsx_sheet_in_memory.h"
#include "importer/sources/xlsx_sheet_scanner.h"
#include "importer/sources/xml_scanner.h"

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

  // The part inflated whole, when it could be, before any Read; else nullptr (it is then read).
  InflatedBytes* Whole() {
    if (!started_) Start();
    return inflated_ ? &*inflated_ : nullptr;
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

// ---- Shared strings ----

void ReadSharedStrings(const ZipArchive& zip, const std::string& part, WorkbookBuilder& builder) {
  PartStream stream(zip, part);
  try {
    if (InflatedBytes* bytes = stream.Whole()) {
      ReadSharedStringsInMemory(*bytes, builder);
      return;
    }
    XmlScanner scanner([&stream](char* buffer, std::size_t capacity) { return stream.Read(buffer, capacity); });
    ScanSharedStrings(scanner, builder);
  } catch (const XmlScanError& e) {
    Fail(fmt::format("XML invalide dans {} ({})", part, e.what()));
  }
}

// ---- Sheets ----

void ReadSheet(PartStream& stream, const std::string& part, const XlsxSheetContext& sheet, WorkbookBuilder& builder) {
  try {
    if (InflatedBytes* bytes = stream.Whole()) {
      XlsxSheetReading reading;
      ReadXlsxSheetInMemory(*bytes, sheet, builder, reading);
      return;
    }
    XmlScanner scanner([&stream](char* buffer, std::size_t capacity) { return stream.Read(buffer, capacity); });
    XlsxSheetScanner cells(builder, sheet);
    if (cells.ScanToCells(scanner)) cells.ScanCells(scanner);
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
    ReadSheet(*sheetStream, *sheet.part, {sheet.name, sharedStrings, is1904}, builder);
    sheetStream.reset();
  }
  return builder.Finish();
}

}  // namespace quarvel::importer
