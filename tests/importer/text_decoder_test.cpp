// The file-read decoding of text files (strict UTF-8, then the byte-order mark or the 8-bit code
// page) and the replacement of ill-formed UTF-8.

#include "importer/sources/text_decoder.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quarvel::importer {
namespace {

TEST(DecodeTextFile, ViewsTheFileWhenItIsUtf8AlreadyAndKeepsNul) {
  // 11 bytes: the 3-byte UTF-8 mark, then 8 bytes with a NUL inside, so the size is given
  // explicitly.
  const std::string bytes("\xEF\xBB\xBF" "ab\ncd\0ef", 11);
  std::string storage;
  // windows-1252 is the code page to fall back on; it plays no part here, since the bytes are
  // valid UTF-8.
  const std::string_view text = DecodeTextFile(bytes, "windows-1252", storage);
  EXPECT_EQ(text, std::string_view("ab\ncd\0ef", 8));
  // The view points into bytes just past the mark, so nothing was copied and storage stays empty.
  EXPECT_EQ(text.data(), bytes.data() + 3);
  EXPECT_TRUE(storage.empty());
}

TEST(IsValidUtf8, AcceptsWellFormedAndRejectsEveryIllFormedKind) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  };
  // Runs longer than eight bytes put non-ASCII and ill-formed bytes after and inside a long ASCII
  // run.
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
  // Each maximal ill-formed subpart is one U+FFFD: a truncated sequence is one whatever its
  // length, C0 starts no sequence so it and its continuation are replaced apart, and after ED the
  // byte A0 is out of range, so all three bytes are replaced.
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
    // out starts non-empty, so the check also shows that the function appends to it rather than
    // replacing it.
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
    // The round trip is checked only when nothing became '?', since a replaced character cannot be
    // decoded back.
    if (encoded.find('?') == std::string::npos) {
      EXPECT_EQ(DecodeCodePage(encoded, c.codePage), c.utf8);
    }
  }
}

}  // namespace
}  // namespace quarvel::importer
