// The file-read decoding of text files (strict UTF-8, then the byte-order mark or the 8-bit code
// page), the replacement of ill-formed UTF-8, and the cutting of a text into lines.

#include "importer/sources/text_decoder.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quarvel::importer {
namespace {

using Lines = std::vector<std::string>;

TEST(DecodeTextLines, ChoosesTheDecodingAndCutsLines) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines expected;
  };
  const Case cases[] = {
      {"utf-8 without mark", "caf\xC3\xA9;1\r\nb", {"café;1", "b"}},
      {"utf-8 with mark reads the same", "\xEF\xBB\xBF" "caf\xC3\xA9;1\r\nb", {"café;1", "b"}},
      {"one ill-formed byte sends the whole file to windows-1252",
       "d\xC3\xA9j\xC3\xA0\ncaf\xE9", {"dÃ©jÃ\u00A0", "café"}},
      {"windows-1252 upper half, undefined bytes as C1 controls",
       "\x80\x82\x8A\x8C\x99\x9F|\x81\x8D\x8F\x90\x9D|\xA0\xFF",
       {"€‚ŠŒ™Ÿ|\u0081\u008D\u008F\u0090\u009D|\u00A0ÿ"}},
      {"utf-8 mark with ill-formed bytes: replacement characters",
       "\xEF\xBB\xBF" "a\xFF" "b\xE2\x82\nc", {"a\uFFFDb\uFFFD", "c"}},
      {"utf-16 LE with mark, surrogate pair", std::string("\xFF\xFE" "a\0\xE9\0\r\0\n\0\x3D\xD8\x00\xDE", 14),
       {"aé", "\U0001F600"}},
      {"utf-16 BE with mark, surrogate pair", std::string("\xFE\xFF\0a\0\xE9\0\n\xD8\x3D\xDE\x00", 12),
       {"aé", "\U0001F600"}},
      {"utf-16 unpaired surrogates and a lone last byte",
       std::string("\xFF\xFE" "\x3D\xD8x\0\x00\xDEy\0z", 11), {"\uFFFDx\uFFFDy\uFFFD"}},
      {"utf-16 NUL is a character", std::string("\xFF\xFE" "a\0\0\0b\0", 8), {std::string("a\0b", 3)}},
      {"CR LF, lone CR and lone LF end lines", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"CR then CR LF is two breaks", "a\r\r\nb", {"a", "", "b"}},
      {"LF then CR: the last break adds no line", "a\n\r", {"a", ""}},
      {"a final break adds no empty line", "a\nb\n", {"a", "b"}},
      {"two final breaks add one empty line", "a\n\n", {"a", ""}},
      {"a lone break is one empty line", "\r\n", {""}},
      {"empty file", "", {}},
      {"mark alone", "\xEF\xBB\xBF", {}},
      {"NUL is a character", std::string("a\nb\0c\nd", 7), {"a", std::string("b\0c", 3), "d"}},
      {"NUL first", std::string("\0abc", 4), {std::string("\0abc", 4)}},
      {"bytes after a NUL decide the decoding too", std::string("\xC3\xA9\0\xE9", 4),
       {std::string("Ã©\0é", 7)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeTextLines(c.bytes, "windows-1252"), c.expected);
  }
}

TEST(DecodeTextLines, CodePageComesFromTheSettings) {
  EXPECT_EQ(DecodeTextLines("\x80\xE9", "ISO-8859-1"), Lines{"\u0080é"});
  EXPECT_EQ(DecodeTextLines("\x80\xE9", "latin1"), Lines{"\u0080é"});
  EXPECT_EQ(DecodeTextLines("\x80\xE9", "cp1252"), Lines{"€é"});
  EXPECT_EQ(DecodeTextLines("\x80\xE9", "unknown-page"), Lines{"€é"});
}

TEST(DecodeTextFile, ViewsTheFileWhenItIsUtf8AlreadyAndKeepsNul) {
  const std::string bytes("\xEF\xBB\xBF" "ab\ncd\0ef", 11);
  std::string storage;
  const std::string_view text = DecodeTextFile(bytes, "windows-1252", storage);
  EXPECT_EQ(text, std::string_view("ab\ncd\0ef", 8));
  EXPECT_EQ(text.data(), bytes.data() + 3);
  EXPECT_TRUE(storage.empty());
}

TEST(IsValidUtf8, AcceptsWellFormedAndRejectsEveryIllFormedKind) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"ascii", "plain ascii text, longer than eight bytes", true},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
      {"highest code point", "\xF4\x8F\xBF\xBF", true},
      {"last before surrogates and first after", "\xED\x9F\xBF\xEE\x80\x80", true},
      {"non-ascii after a long ascii run", "abcdefghijklmnop\xC3\xA9", true},
      {"stray continuation", "ab\x80", false},
      {"overlong two bytes", "\xC0\x80", false},
      {"overlong three bytes", "\xE0\x80\xAF", false},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"lead byte F5", "\xF5\x80\x80\x80", false},
      {"truncated at the end", "abc\xE2\x82", false},
      {"truncated before ascii", "\xE2\x82z", false},
      {"ill-formed byte deep in an ascii run", "abcdefghijklmnopqrstuvwx\xFFyz", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
  }
}

TEST(AppendSanitizedUtf8, ReplacesEachMaximalIllFormedSubpart) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"well-formed text unchanged", "caf\xC3\xA9 \xE2\x82\xAC", "café €"},
      {"truncated sequence is one replacement", "a\xE2\x82", "a\uFFFD"},
      {"truncated sequence before ascii", "\xE2\x82z", "\uFFFDz"},
      {"truncated four-byte sequence", "\xF0\x9F\x98z", "\uFFFDz"},
      {"overlong lead and its continuations each replaced", "\xC0\xAF", "\uFFFD\uFFFD"},
      {"surrogate: lead then two stray bytes", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"windows-1252 letter", "caf\xE9!", "caf\uFFFD!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = "<";
    AppendSanitizedUtf8(c.bytes, out);
    EXPECT_EQ(out, "<" + c.expected);
  }
}

}  // namespace
}  // namespace quarvel::importer

namespace quarvel::importer {
namespace {

TEST(EncodeCodePage, WritesWhatTheCodePageHoldsAndQuestionMarksTheRest) {
  struct Case {
    const char* name;
    std::string utf8;
    const char* codePage;
    std::string expected;
  };
  const Case cases[] = {
      {"ASCII", "Label;Montant", "windows-1252", "Label;Montant"},
      {"Latin-1 letters", "Éditions Søren", "windows-1252", "\xC9" "ditions S\xF8" "ren"},
      {"the 0x80 row", "€ … œ", "windows-1252", "\x80 \x85 \x9C"},
      {"outside the code page", "漢 x", "windows-1252", "? x"},
      {"euro in Latin-1", "€", "iso-8859-1", "?"},
      {"ill-formed byte", "a\xFF" "b", "windows-1252", "a?b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string encoded = EncodeCodePage(c.utf8, c.codePage);
    EXPECT_EQ(encoded, c.expected);
    if (encoded.find('?') == std::string::npos) {
      EXPECT_EQ(DecodeCodePage(encoded, c.codePage), c.utf8);
    }
  }
}

}  // namespace
}  // namespace quarvel::importer
