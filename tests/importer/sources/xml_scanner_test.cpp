// The pull scanner of XML read in chunks: tokens whatever the chunk boundaries, entities and
// character references, CDATA, comments, instructions, prefixes, and the errors of ill-formed input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "importer/sources/xml_scanner.h"
#include "../../error_message.h"

namespace quarvel::importer {
namespace {

// The tokens of `xml` as text ("<row r=1>", "</row>", "'text'"), read `chunk` bytes at a time.
std::string Tokens(const std::string& xml, std::size_t chunk, const std::vector<std::string>& attributes = {"r"}) {
  // How far into xml the reader has handed out bytes; the reader lambda captures it by reference.
  std::size_t at = 0;
  XmlScanner scanner([&](char* buffer, std::size_t capacity) {
    // Never more than chunk bytes per call, so with a chunk of 1 every name, entity and marker is
    // split across reads; a return of 0 at the end of xml ends the stream.
    const std::size_t n = std::min({capacity, chunk, xml.size() - at});
    std::memcpy(buffer, xml.data() + at, n);
    at += n;
    return n;
  });
  std::string out;
  // The scanner is pulled until End, and each token is written so that its kind shows: text
  // between quotes, end tags with a slash, start tags with only the listed attributes.
  for (XmlToken token; (token = scanner.Next()) != XmlToken::End;) {
    if (token == XmlToken::Text) {
      out.append("'").append(scanner.Text()).append("'");
    } else if (token == XmlToken::EndTag) {
      out.append("</").append(scanner.Name()).append(">");
    } else {
      out.append("<").append(scanner.Name());
      // Only the attributes asked for are printed, in the list's order, so xmlns and t never show
      // with the default list.
      for (const std::string& name : attributes) {
        if (scanner.HasAttribute(name)) out.append(" ").append(name).append("=").append(scanner.Attribute(name));
      }
      out += ">";
    }
  }
  return out;
}

std::string Error(const std::string& xml) {
  return MessageOf<XmlScanError>([&] { Tokens(xml, 1000); });
}

TEST(XmlScanner, GivesTheSameTokensWhateverTheChunkSize) {
  // A UTF-8 byte-order mark and an XML declaration come first and give no token; the newline after
  // the declaration is the only text outside the root.
  const std::string xml =
      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<x:sheetData xmlns:x=\"u\"><!-- a > comment -->"
      "<x:row r = '3'><c r=\"A3\" t=\"s\"/><v>1&amp;2 &lt;&#233;&#x20AC;&gt;</v>"
      "<t><![CDATA[<b>&amp;]]></t></x:row></x:sheetData>";
  // Prefixes are dropped from names, entities and character references are decoded in text, and
  // the &amp; inside CDATA stays as written.
  const std::string expected =
      "'\n'<sheetData><row r=3><c r=A3></c><v>'1&2 <é€>'</v><t>'<b>&amp;'</t></row></sheetData>";
  // Chunks of 1, 2 and 7 bytes cut the input at different places; 4096 hands it over in one read.
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{4096}}) {
    SCOPED_TRACE(chunk);
    EXPECT_EQ(Tokens(xml, chunk), expected);
  }
}

TEST(XmlScanner, DecodesAttributesAndLineEnds) {
  // Three-byte chunks split the attribute's entities; both CR LF and a lone CR become LF in the
  // text.
  EXPECT_EQ(Tokens("<c r=\"a&quot;b&apos;&gt;\">x\r\ny\rz</c>", 3), "<c r=a\"b'>>'x\ny\nz'</c>");
  // A '>' inside a quoted value does not end the tag.
  EXPECT_EQ(Tokens("<c r='1>2'/>", 1), "<c r=1>2></c>");
}

TEST(XmlScanner, NamesWhatIsIllFormed) {
  struct Case {
    const char* xml;
    const char* message;
  };
  const Case cases[] = {
      {"<a><b", "balise XML non terminée"},
      {"<a><!-- x", "commentaire XML non terminé"},
      {"<a><![CDATA[x", "section CDATA non terminée"},
      {"<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", "déclaration de type de document (DTD) non admise"},
      {"<a>&e;</a>", "entité inconnue &e;"},
      {"<a>&#0;</a>", "référence de caractère invalide &#0;"},
      {"<a>&#xD800;</a>", "référence de caractère invalide &#xD800;"},
      {"<a>&amp</a>", "entité XML non terminée"},
      {"<a r=1/>", "valeur d'attribut sans guillemets dans la balise <a>"},
      {"<a r/>", "attribut sans valeur dans la balise <a>"},
      {"< a/>", "balise sans nom"},
      {"\xFF\xFE<\0a\0>\0", "XML en UTF-16, non pris en charge"},
      {"<a><b></a>", "balise </a> au lieu de </b>"},
      {"<a></a></b>", "balise </b> sans ouverture"},
      {"<x:a><b/>", "document XML incomplet : <x:a> non fermé"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(Error(c.xml), c.message);
  }
}

TEST(XmlScanner, RefusesNestingPastItsLimit) {
  std::string deep;
  // kMaxDepth + 1 nested <a>, one element past the limit.
  for (std::size_t i = 0; i <= XmlScanner::kMaxDepth; ++i) deep += "<a>";
  EXPECT_EQ(Error(deep), "plus de 256 éléments XML imbriqués");
}

TEST(XmlScanner, RefusesATokenPastItsLimit) {
  // A text run without end: the scanner stops at its limit instead of holding the whole input.
  std::size_t given = 0;
  // A reader without end: it fills every buffer with x and never returns 0.
  XmlScanner scanner([&given](char* buffer, std::size_t capacity) {
    std::memset(buffer, 'x', capacity);
    given += capacity;
    return capacity;
  });
  // The very first Next fails, since the whole input is one text token.
  EXPECT_EQ(MessageOf<XmlScanError>([&] { scanner.Next(); }),
            "élément XML de plus de " + std::to_string(XmlScanner::kMaxToken) + " octets");
  // The bytes pulled stay under the token limit plus two chunks, showing that the scanner stops
  // reading soon after the token passes its limit.
  EXPECT_LE(given, XmlScanner::kMaxToken + 2 * XmlScanner::kChunk);
}

}  // namespace
}  // namespace quarvel::importer
