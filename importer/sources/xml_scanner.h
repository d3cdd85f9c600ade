#pragma once
// A pull scanner of XML read in chunks: the parts of an xlsx workbook are scanned as they are
// inflated, one tag or text run at a time, never held whole. It knows what the spreadsheet parts
// use: elements with attributes, text, the five predefined entities and character references, CDATA
// sections, comments and processing instructions. Names are given without their namespace prefix.
// Elements must nest (an end tag closes the element last opened, at most 256 deep). A document type
// declaration is refused (no entity of its own is ever expanded).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::importer {

// What Next() found.
enum class XmlToken {
  StartTag,  // <name attributes> or <name attributes/> (the latter followed by its EndTag)
  EndTag,    // </name>, or the end of an empty-element tag
  Text,      // character data between tags (a CDATA section is text too)
  End,       // the end of the document
};

// XML's white space between attributes and around text.
constexpr bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Raised for ill-formed XML; the message says what is wrong, in French.
class XmlScanError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class XmlScanner {
 public:
  // Fills `buffer` with up to `capacity` bytes; returns how many, 0 at the end of the input.
  using Reader = std::function<std::size_t(char* buffer, std::size_t capacity)>;

  static constexpr std::size_t kChunk = std::size_t{1} << 18;        // bytes asked of the reader at once
  static constexpr std::size_t kMaxToken = std::size_t{64} << 20;    // longest tag or text run
  static constexpr std::size_t kMaxDepth = 256;                      // elements open at once

  explicit XmlScanner(Reader reader);
  // A scanner that reads on from the middle of a document, inside the elements `openElements`
  // (qualified names, outermost first), where no byte-order mark is looked for.
  XmlScanner(Reader reader, std::vector<std::string> openElements);

  // The next token; throws XmlScanError for ill-formed input.
  XmlToken Next();

  // The local name of the current StartTag or EndTag.
  std::string_view Name() const { return name_; }
  // The decoded value of the current StartTag's attribute with local name `name`; empty when absent.
  // A value that needed decoding stays valid only until the next call of Attribute.
  std::string_view Attribute(std::string_view name);
  // True when the current StartTag has the attribute.
  bool HasAttribute(std::string_view name) const;
  // The decoded current Text.
  std::string_view Text() const { return text_; }
  // True when the current StartTag is an empty-element tag (its EndTag comes next).
  bool EmptyElement() const { return pendingEnd_; }
  // The qualified names of the elements open now, outermost first.
  std::vector<std::string> OpenElements() const;
  // The bytes of the input scanned so far (read from the reader and not left ahead).
  std::uint64_t Consumed() const { return read_ - (end_ - pos_); }

  // The views given above stay valid until the next call of Next().

 private:
  struct RawAttribute {
    std::string_view name;   // local name
    std::string_view value;  // as written, entities not decoded
  };

  bool Fill();                        // reads more input behind what is left; false at the end
  bool Ahead(std::size_t count);      // at least `count` bytes from pos_ on, unless the input ends
  std::size_t Find(std::string_view what, std::size_t offset);
  std::optional<XmlToken> ScanMarkup();
  XmlToken ScanTag();
  std::optional<XmlToken> TryScanTag();  // nothing when the bytes read end inside the tag

  Reader reader_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;   // next byte to scan
  std::size_t end_ = 0;   // end of the bytes read
  std::uint64_t read_ = 0;  // bytes the reader has given
  bool eof_ = false;
  bool started_ = false;  // the byte-order mark has been looked at
  bool pendingEnd_ = false;  // an empty-element tag's EndTag comes next
  std::string_view name_;
  std::string pendingName_;
  std::vector<std::string> open_;  // qualified names of the open elements, open_[0..depth_)
  std::size_t depth_ = 0;
  std::vector<RawAttribute> attributes_;
  std::string_view text_;
  std::string textScratch_;
  std::string attributeScratch_;
};

// `raw` text or attribute value with the entities and character references replaced, and line ends
// read as LF as XML reads them: `raw` itself when nothing needs replacing, else `scratch`, filled.
// Throws XmlScanError for an unknown entity or an invalid reference.
std::string_view DecodeXmlText(std::string_view raw, std::string& scratch);

// The end of the character data at `p` (the next '<'), or nullptr when the input ends first; `plain`
// is set false when the data holds '&' or CR, which decoding changes.
inline const char* FindTextEnd(const char* p, const char* end, bool& plain) {
  for (; p < end; ++p) {
    const char c = *p;
    if (c == '<') return p;
    if (c == '&' || c == '\r') plain = false;
  }
  return nullptr;
}

// The local part of an XML name ("x:row" -> "row").
inline std::string_view LocalName(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

}  // namespace quarvel::importer
