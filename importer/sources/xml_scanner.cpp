/*
 * Scans XML from a reader in chunks, pulling one token per call. Next() drives the scan. Fill()
 * moves the unscanned bytes to the front of buffer_ and appends a chunk from the reader.
 * ScanMarkup, ScanTag and TryScanTag parse each construct in place, so names, raw attribute values
 * and text are views into buffer_ or into the scratch strings. A refill can move or grow the
 * buffer, so no pointer is kept across one: a tag cut off by the end of the read bytes is parsed
 * again from pos_. Nesting is checked against open_[0..depth_). An empty-element tag yields
 * StartTag and then a made-up EndTag.
 */
#include "importer/sources/xml_scanner.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include <fmt/format.h>

#include "tools/utf8.h"

namespace quarvel::importer {

// The buffer starts at one chunk, so the first Fill reads into it without resizing.
XmlScanner::XmlScanner(Reader reader) : reader_(std::move(reader)) { buffer_.resize(kChunk); }

// No byte-order mark is looked for here, and depth_ covers the given names, so later end tags must
// close them innermost first.
XmlScanner::XmlScanner(Reader reader, std::vector<std::string> openElements)
    : reader_(std::move(reader)), started_(true), open_(std::move(openElements)), depth_(open_.size()) {
  buffer_.resize(kChunk);
}

// open_ can hold more strings than depth_, because its slots are reused from tag to tag; only the
// first depth_ are open.
std::vector<std::string> XmlScanner::OpenElements() const {
  return std::vector<std::string>(open_.begin(), open_.begin() + static_cast<std::ptrdiff_t>(depth_));
}

bool XmlScanner::Fill() {
  if (eof_) return false;
  // What is left moves to the front; offsets relative to pos_ stay valid.
  if (pos_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  // After the move, end_ is the size of the token still being scanned. Refusing it beyond
  // kMaxToken bounds how far the buffer can grow.
  if (end_ > kMaxToken) throw XmlScanError(fmt::format("élément XML de plus de {} octets", kMaxToken));
  // Makes room for a full chunk. Example: a 256 KiB buffer holding 100 KiB has 156 KiB free, so it
  // grows to max(512, 356) = 512 KiB; doubling keeps growth amortised.
  if (buffer_.size() - end_ < kChunk) buffer_.resize(std::max(buffer_.size() * 2, end_ + kChunk));
  const std::size_t got = reader_(buffer_.data() + end_, kChunk);
  if (got == 0) {
    eof_ = true;
    return false;
  }
  end_ += got;
  read_ += got;
  return true;
}

// Searches `what` from `offset` bytes after pos_, reading more input as needed; the offset of its
// first byte relative to pos_, or npos when the input ends first.
std::size_t XmlScanner::Find(std::string_view what, std::size_t offset) {
  for (;;) {
    const std::string_view ahead(buffer_.data() + pos_, end_ - pos_);
    const std::size_t found = ahead.find(what, offset);
    if (found != std::string_view::npos) return found;
    // The search resumes what.size() - 1 bytes before the old end, so a match split across the
    // refill is still found. With "-->" and 10 bytes ahead it resumes at offset 8. Offsets stay
    // valid because Fill keeps pos_ at the front.
    offset = ahead.size() >= what.size() ? ahead.size() - what.size() + 1 : 0;
    if (!Fill()) return std::string_view::npos;
  }
}

// A false result only means fewer bytes are there; callers check end_ - pos_ themselves.
bool XmlScanner::Ahead(std::size_t count) {
  while (end_ - pos_ < count) {
    if (!Fill()) return false;
  }
  return true;
}

XmlToken XmlScanner::Next() {
  // The EndTag of an empty-element tag is given without reading any input.
  if (pendingEnd_) {
    pendingEnd_ = false;
    name_ = pendingName_;
    return XmlToken::EndTag;
  }
  if (!started_) {
    started_ = true;
    // A short input can leave fewer than 3 bytes, which starts_with on the view handles.
    Ahead(3);
    const std::string_view head(buffer_.data() + pos_, end_ - pos_);
    if (head.starts_with("\xEF\xBB\xBF")) pos_ += 3;
    if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) {
      throw XmlScanError("XML en UTF-16, non pris en charge");
    }
  }
  for (;;) {
    // When the input ends inside an open element, the document is incomplete; only at depth 0 is
    // this End.
    if (pos_ == end_ && !Fill()) {
      if (depth_ > 0) throw XmlScanError(fmt::format("document XML incomplet : <{}> non fermé", open_[depth_ - 1]));
      return XmlToken::End;
    }
    if (buffer_[pos_] != '<') {
      // The offset is relative to pos_, and the view is built after Find, because Find may refill
      // and move the buffer.
      std::size_t lt = Find("<", 0);
      if (lt == std::string_view::npos) lt = end_ - pos_;
      text_ = DecodeXmlText(std::string_view(buffer_.data() + pos_, lt), textScratch_);
      pos_ += lt;
      return XmlToken::Text;
    }
    // Comments and processing instructions give nothing, so the loop goes on to the next token.
    if (const auto token = ScanMarkup()) return *token;
  }
}

// markup -> '<?' ... '?>' | '<!--' ... '-->' | '<![CDATA[' text ']]>' | '</' name '>' | tag
// Gives nothing for what is skipped (instructions, comments).
std::optional<XmlToken> XmlScanner::ScanMarkup() {
  // Two bytes tell a plain tag from <? and <!.
  Ahead(2);
  if (end_ - pos_ >= 2 && buffer_[pos_ + 1] != '?' && buffer_[pos_ + 1] != '!') return ScanTag();
  // 9 is the length of "<![CDATA[", the longest opener checked.
  Ahead(9);
  const std::string_view head(buffer_.data() + pos_, std::min<std::size_t>(end_ - pos_, 9));
  if (head.starts_with("<?")) {
    // The search starts after "<?", so "<?>" is not taken as closed by its own '?'.
    const std::size_t close = Find("?>", 2);
    if (close == std::string_view::npos) throw XmlScanError("instruction XML non terminée");
    pos_ += close + 2;
    return std::nullopt;
  }
  if (head.starts_with("<!--")) {
    // Starting at 4 keeps "<!-->" from closing on its own dashes.
    const std::size_t close = Find("-->", 4);
    if (close == std::string_view::npos) throw XmlScanError("commentaire XML non terminé");
    pos_ += close + 3;
    return std::nullopt;
  }
  if (head.starts_with("<![CDATA[")) {
    const std::size_t close = Find("]]>", 9);
    if (close == std::string_view::npos) throw XmlScanError("section CDATA non terminée");
    // CDATA content is given as written, with no entity decoding.
    text_ = std::string_view(buffer_.data() + pos_ + 9, close - 9);
    pos_ += close + 3;
    return XmlToken::Text;
  }
  // Any other declaration, such as a DOCTYPE, is refused, so no entity defined in a DTD ever needs
  // expanding.
  if (head.starts_with("<!")) throw XmlScanError("déclaration de type de document (DTD) non admise");
  // Reached only when fewer than 2 bytes were left; ScanTag then reports the tag as unterminated.
  return ScanTag();
}

// tag -> '<' name { attribute } [ '/' ] '>' | '</' name '>';  attribute -> name '=' quoted value
// The tag is parsed in one pass over the bytes read; when they end inside it, more is read and the
// pass starts again.
XmlToken XmlScanner::ScanTag() {
  for (;;) {
    // TryScanTag changes nothing before it succeeds, except name_ and attributes_, which the retry
    // rebuilds. So starting over after a refill is correct, and Fill throws once the tag passes
    // kMaxToken.
    if (const std::optional<XmlToken> token = TryScanTag()) return *token;
    if (!Fill()) throw XmlScanError("balise XML non terminée");
  }
}

std::optional<XmlToken> XmlScanner::TryScanTag() {
  const char* const begin = buffer_.data() + pos_;
  const char* const end = buffer_.data() + end_;
  const char* p = begin + 1;
  if (p < end && *p == '/') {
    // Trailing white space in an end tag is allowed, so "</row >" closes row.
    const auto* close = static_cast<const char*>(std::memchr(p, '>', static_cast<std::size_t>(end - p)));
    if (close == nullptr) return std::nullopt;
    std::string_view inside(p + 1, static_cast<std::size_t>(close - p - 1));
    while (!inside.empty() && IsXmlSpace(inside.back())) inside.remove_suffix(1);
    if (inside.empty()) throw XmlScanError("balise fermante sans nom");
    // Qualified names are compared, so the prefix must match the start tag's too.
    if (depth_ == 0 || open_[depth_ - 1] != inside) {
      throw XmlScanError(depth_ == 0 ? fmt::format("balise </{}> sans ouverture", inside)
                                     : fmt::format("balise </{}> au lieu de </{}>", inside, open_[depth_ - 1]));
    }
    --depth_;
    name_ = LocalName(inside);
    pos_ += static_cast<std::size_t>(close + 1 - begin);
    return XmlToken::EndTag;
  }
  const char* const nameStart = p;
  while (p < end && !IsXmlSpace(*p) && *p != '/' && *p != '>') ++p;
  if (p == end) return std::nullopt;
  if (p == nameStart) throw XmlScanError("balise sans nom");
  const std::string_view qualifiedName(nameStart, static_cast<std::size_t>(p - nameStart));
  // name_ is set early so the error messages below can name the tag.
  name_ = LocalName(qualifiedName);
  attributes_.clear();
  bool empty = false;
  for (;;) {
    while (p < end && IsXmlSpace(*p)) ++p;
    if (p == end) return std::nullopt;
    if (*p == '>') break;
    if (*p == '/') {
      if (p + 1 == end) return std::nullopt;
      if (p[1] != '>') throw XmlScanError(fmt::format("caractère / isolé dans la balise <{}>", name_));
      empty = true;
      ++p;
      break;
    }
    const char* const attributeStart = p;
    while (p < end && *p != '=' && !IsXmlSpace(*p) && *p != '>' && *p != '/') ++p;
    const std::string_view attributeName(attributeStart, static_cast<std::size_t>(p - attributeStart));
    while (p < end && IsXmlSpace(*p)) ++p;
    if (p == end) return std::nullopt;
    if (*p != '=') throw XmlScanError(fmt::format("attribut sans valeur dans la balise <{}>", name_));
    ++p;
    while (p < end && IsXmlSpace(*p)) ++p;
    if (p == end) return std::nullopt;
    if (*p != '"' && *p != '\'') {
      throw XmlScanError(fmt::format("valeur d'attribut sans guillemets dans la balise <{}>", name_));
    }
    const char quote = *p++;
    // Only the matching quote ends a value, so a value may hold '>' or the other quote character.
    const auto* valueEnd = static_cast<const char*>(std::memchr(p, quote, static_cast<std::size_t>(end - p)));
    if (valueEnd == nullptr) return std::nullopt;
    attributes_.push_back({LocalName(attributeName), std::string_view(p, static_cast<std::size_t>(valueEnd - p))});
    p = valueEnd + 1;
  }
  // Advances past the closing '>'.
  pos_ += static_cast<std::size_t>(p + 1 - begin);
  if (empty) {
    // pendingName_ owns a copy, so the EndTag's name does not depend on buffer bytes that a later
    // Fill could move.
    pendingName_ = name_;
    pendingEnd_ = true;
  } else {
    if (depth_ == kMaxDepth) throw XmlScanError(fmt::format("plus de {} éléments XML imbriqués", kMaxDepth));
    // The open elements' names are kept in strings reused from tag to tag.
    if (open_.size() <= depth_) open_.emplace_back();
    // assign reuses the slot's capacity from earlier tags.
    open_[depth_++].assign(qualifiedName);
  }
  return XmlToken::StartTag;
}

// The first attribute with the local name wins, so "r:id" is matched by "id". Each decoded value
// overwrites attributeScratch_.
std::string_view XmlScanner::Attribute(std::string_view name) {
  for (const RawAttribute& attribute : attributes_) {
    if (attribute.name == name) return DecodeXmlText(attribute.value, attributeScratch_);
  }
  return {};
}

bool XmlScanner::HasAttribute(std::string_view name) const {
  return std::any_of(attributes_.begin(), attributes_.end(),
                     [name](const RawAttribute& attribute) { return attribute.name == name; });
}

std::string_view DecodeXmlText(std::string_view raw, std::string& scratch) {
  // Most texts are a few bytes, looked through at once; long ones by memchr.
  const bool plain = raw.size() < 64 ? std::none_of(raw.begin(), raw.end(), [](char c) { return c == '&' || c == '\r'; })
                                     : std::memchr(raw.data(), '&', raw.size()) == nullptr &&
                                           std::memchr(raw.data(), '\r', raw.size()) == nullptr;
  if (plain) return raw;
  scratch.clear();
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\r') {
      scratch += '\n';
      // Both CRLF and a lone CR become one LF.
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      continue;
    }
    if (c != '&') {
      scratch += c;
      continue;
    }
    // An entity runs to the next ';' from the '&'.
    const std::size_t semicolon = raw.find(';', i);
    if (semicolon == std::string_view::npos) throw XmlScanError("entité XML non terminée");
    const std::string_view entity = raw.substr(i + 1, semicolon - i - 1);
    if (entity == "lt") {
      scratch += '<';
    } else if (entity == "gt") {
      scratch += '>';
    } else if (entity == "amp") {
      scratch += '&';
    } else if (entity == "quot") {
      scratch += '"';
    } else if (entity == "apos") {
      scratch += '\'';
    } else if (entity.starts_with('#')) {
      const bool hex = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X');
      const std::string_view digits = entity.substr(hex ? 2 : 1);
      std::uint32_t cp = 0;
      // "&#65;" and "&#x41;" both give 65. A parse that overflows uint32 or leaves characters over
      // is rejected, as are 0 and invalid code points.
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
      if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || cp == 0 ||
          !tools::IsValidCodePoint(cp)) {
        throw XmlScanError(fmt::format("référence de caractère invalide &{};", entity));
      }
      tools::AppendUtf8(scratch, cp);
    } else {
      throw XmlScanError(fmt::format("entité inconnue &{};", entity));
    }
    // The loop's ++i then moves past the ';'.
    i = semicolon;
  }
  return scratch;
}

}  // namespace quarvel::importer
