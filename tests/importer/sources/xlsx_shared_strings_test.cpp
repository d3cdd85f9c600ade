// The shared string table read in place gives what the token scanner gives alone: the same strings
// in the same order, or the same error, whether the items keep their usual form or not.
#include <string>

#include <gtest/gtest.h>

#include "importer/sources/xlsx_shared_strings.h"
#include "xml_bytes_support.h"

namespace quarvel::importer::testing {
namespace {

// The strings read (one a line, between brackets), or the error.
template <class Read>
std::string StringsOutcome(Read read) {
  // A fresh builder for each read, so the two reads being compared never share strings.
  WorkbookBuilder builder;
  try {
    read(builder);
  } catch (const XmlScanError& e) {
    return std::string("XML: ") + e.what();
  }
  // Finish is reached only when the read threw nothing, and the strings are then taken from the
  // finished workbook rather than from the builder.
  const Workbook workbook = builder.Finish();
  std::string out;
  // Each string is bracketed on its own line, so an empty item shows as "[]" and the spaces of " a
  // " stay visible.
  for (std::uint32_t i = 0; i < workbook.strings.Count(); ++i) {
    out += "[" + std::string(workbook.strings.View(i)) + "]\n";
  }
  return out;
}

// The reference read: the token scanner pulling the text as a stream.
std::string StringsByTokens(const std::string& xml) {
  return StringsOutcome([&](WorkbookBuilder& builder) {
    XmlScanner scanner(ReaderOf(xml));
    ScanSharedStrings(scanner, builder);
  });
}

// The read under test: the same text copied into inflated bytes and read there in place.
std::string ReadInPlace(const std::string& xml) {
  return StringsOutcome([&](WorkbookBuilder& builder) {
    InflatedBytes bytes = InflatedOf(xml);
    ReadSharedStringsInMemory(bytes, builder);
  });
}

TEST(XlsxSharedStrings, InPlaceGivesWhatTheTokenScannerGives) {
  const std::string head = R"(<?xml version="1.0"?><sst xmlns="m" count="9">)";
  // The usual items hold a non-ASCII letter, xml:space, an empty <t>, an entity, a character
  // reference, the _x000D_ escape, and a CR LF both between items and inside a text.
  const std::string usual = R"(<si><t>Éditions</t></si><si><t xml:space="preserve"> a </t></si><si><t></t></si>)"
                            R"(<si><t>a &amp; b&#10;c</t></si><si><t>x_x000D_y</t></si>)"
                            "\r\n<si><t>l1\r\nl2</t></si>";
  const struct {
    const char* name;
    std::string xml;
  } cases[] = {
      {"usual items", head + usual + "</sst>"},
      {"rich text and phonetic runs after usual items",
       head + usual + R"(<si><r><rPr><b/></rPr><t>Ab</t></r><rPh sb="0"><t>x</t></rPh><r><t>c</t></r></si>)" + usual +
           "</sst>"},
      {"a comment between items", head + usual + "<!-- <si><t>no</t></si> -->" + usual + "</sst>"},
      {"a prefixed table", R"(<x:sst xmlns:x="m"><x:si><x:t>a</x:t></x:si></x:sst>)"},
      {"an unknown entity in an item", head + usual + "<si><t>a &nbsp; b</t></si></sst>"},
      {"an unknown entity between items", head + usual + "&nbsp;" + usual + "</sst>"},
      {"a table cut short in an item", head + usual + "<si><t>cut"},
      {"a table cut short after an item", head + usual + " "},
      {"an item closed by the wrong tag", head + usual + "<si><t>a</si>"},
      {"an empty table", R"(<sst count="0"/>)"},
  };
  // Each case only has to agree with the token scanner, so the broken inputs need no expected
  // message of their own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadInPlace(c.xml), StringsByTokens(c.xml));
  }
  // One absolute check, so that the comparison cannot pass with both readers wrong alike: &#10;
  // gives a line end, _x000D_ gives a CR, and the CR LF inside l1\r\nl2 gives a single LF.
  EXPECT_EQ(ReadInPlace(cases[0].xml), "[Éditions]\n[ a ]\n[]\n[a & b\nc]\n[x\ry]\n[l1\nl2]\n");
}

}  // namespace
}  // namespace quarvel::importer::testing
