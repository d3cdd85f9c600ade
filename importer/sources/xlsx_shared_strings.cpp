#include "importer/sources/xlsx_shared_strings.h"

#include <cstring>
#include <string>
#include <string_view>

#include "importer/sources/xlsx_cell_values.h"

namespace quarvel::importer {

namespace {

// The table read token by token; between two items it holds nothing, so it may start there.
class SharedStringsScanner {
 public:
  explicit SharedStringsScanner(WorkbookBuilder& builder) : builder_(builder) {}

  void Take(XmlToken token, XmlScanner& scanner) {
    if (token == XmlToken::Text) {
      if (inText_) text_ += scanner.Text();
      return;
    }
    const std::string_view name = scanner.Name();
    const bool start = token == XmlToken::StartTag;
    if (name == "si") {
      inItem_ = start;
      if (start) {
        text_.clear();
      } else {
        builder_.AddSharedString(Unescape(text_, scratch_));
      }
    } else if (name == "rPh") {
      phonetic_ += start ? 1 : -1;
    } else if (name == "t") {
      inText_ = start && inItem_ && phonetic_ == 0;
    }
  }

  void Scan(XmlScanner& scanner) {
    for (XmlToken token; (token = scanner.Next()) != XmlToken::End;) Take(token, scanner);
  }

 private:
  WorkbookBuilder& builder_;
  std::string text_;
  std::string scratch_;
  bool inItem_ = false;
  bool inText_ = false;
  int phonetic_ = 0;
};

// Past `literal` at p, or nullptr when the bytes there are not it.
const char* Skip(const char* p, const char* end, std::string_view literal) {
  if (static_cast<std::size_t>(end - p) < literal.size() || std::memcmp(p, literal.data(), literal.size()) != 0) {
    return nullptr;
  }
  return p + literal.size();
}

}  // namespace

void ScanSharedStrings(XmlScanner& scanner, WorkbookBuilder& builder) { SharedStringsScanner(builder).Scan(scanner); }

void ReadSharedStringsInMemory(InflatedBytes& bytes, WorkbookBuilder& builder) {
  SharedStringsScanner tokens(builder);
  // Up to the start tag of <sst>, the token scanner reads a copy of the bytes.
  XmlScanner prologue([&bytes, read = std::size_t{0}](char* buffer, std::size_t capacity) mutable {
    const std::size_t count = bytes.Peek(read, buffer, capacity);
    read += count;
    return count;
  });
  for (XmlToken token; (token = prologue.Next()) != XmlToken::End;) {
    if (token == XmlToken::StartTag && prologue.Name() == "sst" && !prologue.EmptyElement()) break;
    tokens.Take(token, prologue);
  }
  if (prologue.OpenElements().empty()) return;  // the part ended

  const std::string_view all = bytes.View();
  const char* const end = all.data() + all.size();
  const char* p = all.data() + prologue.Consumed();
  std::string decoded;
  std::string scratch;
  for (;;) {
    // Text between items is read for nothing, yet must decode.
    const char* const item = p;
    bool plain = true;
    p = FindTextEnd(p, end, plain);
    if (p == nullptr) {
      p = item;
      break;
    }
    if (!plain) {
      try {
        DecodeXmlText(std::string_view(item, static_cast<std::size_t>(p - item)), decoded);
      } catch (const XmlScanError&) {
        p = item;
        break;
      }
    }
    bytes.ReleaseBefore(static_cast<std::size_t>(p - all.data()));
    const char* text = Skip(p, end, "<si><t>");
    if (text == nullptr) text = Skip(p, end, "<si><t xml:space=\"preserve\">");
    if (text == nullptr) break;
    bool plainText = true;
    const char* const close = FindTextEnd(text, end, plainText);
    if (close == nullptr || Skip(close, end, "</t></si>") == nullptr) break;
    std::string_view value(text, static_cast<std::size_t>(close - text));
    if (!plainText) {
      try {
        value = DecodeXmlText(value, decoded);
      } catch (const XmlScanError&) {
        break;
      }
    }
    builder.AddSharedString(Unescape(value, scratch));
    p = close + std::strlen("</t></si>");
  }
  // From the first item of another form (or the end of the table), the token scanner reads on.
  const auto offset = static_cast<std::size_t>(p - all.data());
  bytes.Seek(offset);
  XmlScanner rest([&bytes](char* buffer, std::size_t capacity) { return bytes.Read(buffer, capacity); },
                  prologue.OpenElements());
  tokens.Scan(rest);
}

}  // namespace quarvel::importer
