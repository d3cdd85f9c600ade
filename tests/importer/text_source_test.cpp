// Text statement files read through both engines: encodings, line breaks, NUL, missing files, the
// delimited and fixed-width field texts, LastColumn and the five readers.

#include "importer/sources/text_source.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "importer/importer_exception.h"
#include "importer/sources/file_read_source.h"
#include "importer/sources/memory_map_source.h"

namespace quarvel::importer {
namespace {

namespace fs = std::filesystem;

// A fresh directory for the files of one test, removed with everything in it at the end.
class TempDir {
 public:
  // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable buffer, which
  // pattern.data() is.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quarvel-text-XXXXXX").string();
    // Construction throws on failure, so no TempDir exists without its directory.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    // The error_code overload is used so that a failed clean-up never throws from the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // Not copyable: two copies would both remove the same directory.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Writes `bytes` exactly into the file `name` of the directory and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    const fs::path file = path_ / name;
    // Binary mode, so CR LF, NUL and every other byte reach the file as given; out is closed when
    // it leaves scope, before the path is returned and a source opens the file.
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file.string();
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Pairs an engine with its name for SCOPED_TRACE.
struct Engine {
  const char* name;
  impEngine engine;
};
// The two engines that read text files; eeXlsRW and eeCx are tested apart, since they load nothing
// from one.
constexpr Engine kTextEngines[] = {{"eeFileRead", eeFileRead}, {"eeMemoryMap", eeMemoryMap}};

// Default FormatSettings, and ";" unless a test passes another delimiter.
std::unique_ptr<Source> Open(const std::string& path, impFileType type, impEngine engine,
                             const std::string& delimiter = ";") {
  return OpenTextSource(path, type, engine, delimiter, FormatSettings{});
}

// C is the field number of a delimited file, or the start of a fixed-width cut with W its width;
// std::get throws if the reader left anything but a string.
std::string StringAt(Source& source, std::int64_t line, int C, int W = 0) {
  TypedValue value;
  source.CellAsString(line, C, W, value);
  return std::get<std::string>(value);
}

// Every line of the source, read whole through the fixed-width reader.
std::vector<std::string> AllLines(Source& source) {
  std::vector<std::string> lines;
  // Lines run from 0 to MaxLigne, so an empty source, with MaxLigne -1, gives no line; a start of
  // 1 and a width of INT_MAX take each line whole.
  for (std::int64_t line = 0; line <= source.MaxLigne(); ++line) lines.push_back(StringAt(source, line, 1, INT_MAX));
  return lines;
}

TEST(TextSource, EncodingsLineBreaksAndNulWithEachEngine) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> fileRead;
    std::vector<std::string> memoryMap;
  };
  // In the UTF-16 cases the engines part ways: file read decodes by the mark, while the mapped
  // engine reads the bytes in the code page and breaks at the CR and LF bytes, so the NULs stay in
  // its lines.
  const Case cases[] = {
      {"utf-8 without mark", "caf\xC3\xA9\r\nb", {"café", "b"}, {"café", "b"}},
      {"utf-8 with mark", "\xEF\xBB\xBF" "caf\xC3\xA9\r\nb", {"café", "b"}, {"café", "b"}},
      {"ill-formed utf-8: windows-1252 with both engines", "caf\xE9\n\x80", {"café", "€"}, {"café", "€"}},
      {"one ill-formed byte anywhere decides for the whole file", "d\xC3\xA9j\xC3\xA0\n" + std::string(100, 'x') + "\xE9",
       {"dÃ©jÃ\u00A0", std::string(100, 'x') + "é"}, {"dÃ©jÃ\u00A0", std::string(100, 'x') + "é"}},
      {"utf-8 mark with ill-formed bytes: replacement characters", "\xEF\xBB\xBF" "a\xFF" "b\nc",
       {"a\uFFFDb", "c"}, {"a\uFFFDb", "c"}},
      {"utf-16 LE with mark: decoded, or bytes in the code page", std::string("\xFF\xFE" "a\0\r\0\n\0b\0", 10),
       {"a", "b"}, {std::string("ÿþa\0", 6), std::string(1, '\0'), std::string("\0b\0", 3)}},
      {"utf-16 BE with mark", std::string("\xFE\xFF\0a\0\n\0b", 8), {"a", "b"},
       {std::string("þÿ\0a\0", 7), std::string("\0b", 2)}},
      {"CR LF, lone CR, lone LF, final break", "a\rb\r\n\nc\n", {"a", "b", "", "c"}, {"a", "b", "", "c"}},
      {"last line without break", "a\nb", {"a", "b"}, {"a", "b"}},
      {"NUL is a character", std::string("a\nb\0c\nd", 7), {"a", std::string("b\0c", 3), "d"},
       {"a", std::string("b\0c", 3), "d"}},
      {"a 3-byte file of the mark alone: one empty line when mapped", "\xEF\xBB\xBF", {}, {""}},
      {"a mark at the start of a later line is dropped", "a\n\xEF\xBB\xBF" "b\r\n\xEF\xBB\xBF\xEF\xBB\xBF" "c",
       {"a", "b", "\uFEFF" "c"}, {"a", "b", "\uFEFF" "c"}},
      {"empty file", "", {}, {}},
  };
  // One directory for every case; each case rewrites statement.txt.
  const TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write("statement.txt", c.bytes);
    // Each engine opens the file afresh, so no case sees the lines of the case before.
    EXPECT_EQ(AllLines(*Open(path, ftFix, eeFileRead)), c.fileRead);
    EXPECT_EQ(AllLines(*Open(path, ftFix, eeMemoryMap)), c.memoryMap);
  }
}

TEST(TextSource, FileReadDecodingsAndLineBreaks) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> expected;
  };
  // The break cases traced: a\r\r\nb gives a, an empty line and b, since CR LF is one break; a
  // final break adds no line, so a\n\n gives a and one empty line, and \r\n alone gives one empty
  // line.
  const Case cases[] = {
      {"windows-1252 upper half, undefined bytes as C1 controls",
       "\x80\x82\x8A\x8C\x99\x9F|\x81\x8D\x8F\x90\x9D|\xA0\xFF",
       {"€‚ŠŒ™Ÿ|\u0081\u008D\u008F\u0090\u009D|\u00A0ÿ"}},
      {"utf-8 mark with a truncated sequence: one replacement character", "\xEF\xBB\xBF" "a\xFF" "b\xE2\x82\nc",
       {"a\uFFFDb\uFFFD", "c"}},
      {"utf-16 LE with mark, surrogate pair", std::string("\xFF\xFE" "a\0\xE9\0\r\0\n\0\x3D\xD8\x00\xDE", 14),
       {"aé", "\U0001F600"}},
      {"utf-16 BE with mark, surrogate pair", std::string("\xFE\xFF\0a\0\xE9\0\n\xD8\x3D\xDE\x00", 12),
       {"aé", "\U0001F600"}},
      {"utf-16 unpaired surrogates and a lone last byte",
       std::string("\xFF\xFE" "\x3D\xD8x\0\x00\xDEy\0z", 11), {"\uFFFDx\uFFFDy\uFFFD"}},
      {"utf-16 NUL is a character", std::string("\xFF\xFE" "a\0\0\0b\0", 8), {std::string("a\0b", 3)}},
      {"CR then CR LF is two breaks", "a\r\r\nb", {"a", "", "b"}},
      {"LF then CR: the last break adds no line", "a\n\r", {"a", ""}},
      {"two final breaks add one empty line", "a\n\n", {"a", ""}},
      {"a lone break is one empty line", "\r\n", {""}},
      {"NUL first", std::string("\0abc", 4), {std::string("\0abc", 4)}},
      {"bytes after a NUL decide the decoding too", std::string("\xC3\xA9\0\xE9", 4), {std::string("Ã©\0é", 7)}},
  };
  const TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write("statement.txt", c.bytes);
    EXPECT_EQ(AllLines(*Open(path, ftFix, eeFileRead)), c.expected);
  }
}

TEST(TextSource, FileReadUsesTheCodePageOfTheSettings) {
  struct Case {
    const char* codePage;
    const char* expected;
  };
  // Only the Latin-1 names, in any case, read 0x80 as U+0080; cp1252 and a name the code does not
  // know both give the euro of windows-1252.
  const Case cases[] = {
      {"iso-8859-1", "\u0080é"},
      {"ISO-8859-1", "\u0080é"},
      {"latin1", "\u0080é"},
      {"cp1252", "€é"},
      {"unknown-page", "€é"},
  };
  const TempDir dir;
  const std::string path = dir.Write("latin.txt", "\x80\xE9");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    FormatSettings settings;
    settings.codePage = c.codePage;
    // FileReadSource is built directly, since Open always passes default settings.
    FileReadSource source(path, ftFix, ";", settings);
    EXPECT_EQ(AllLines(source), std::vector<std::string>{c.expected});
  }
}

TEST(TextSource, MissingFileRaisesWithFileReadAndGivesNoLineWhenMapped) {
  // A file that exists but cannot be opened is an error with both engines.
  const TempDir dir;
  // The path runs through a subdirectory that does not exist and back up; the message shows the
  // path normalized and absolute, without sub/.. in it.
  const std::string missing = (dir.path() / "sub" / ".." / "absent.csv").string();
  const std::string absolute = (dir.path() / "absent.csv").string();
  try {
    Open(missing, ftCSV, eeFileRead);
    FAIL() << "no exception";
  } catch (const EImporterException& e) {
    EXPECT_STREQ(e.what(), ("Impossible d'ouvrir le fichier \"" + absolute + "\". No such file or directory").c_str());
  }
  try {
    // A directory exists but is no file to read, and file read refuses it with its own reason.
    Open(dir.path().string(), ftCSV, eeFileRead);
    FAIL() << "no exception";
  } catch (const EImporterException& e) {
    EXPECT_STREQ(e.what(), ("Impossible d'ouvrir le fichier \"" + dir.path().string() + "\". Is a directory").c_str());
  }

  // Unlike file read, the mapped engine takes a missing file as empty: no line, and reads give the
  // empty text.
  const auto mapped = Open(missing, ftCSV, eeMemoryMap);
  EXPECT_EQ(mapped->MaxLigne(), -1);
  EXPECT_EQ(StringAt(*mapped, 0, 1), "");

  const std::string file = dir.Write("releve.csv", "a\n");
  // A relative link named loop that points at itself, so resolving it fails with the reason for
  // too many links.
  fs::create_symlink("loop", dir.path() / "loop");
  struct Unopenable {
    std::string path;
    std::string reason;
  };
  // file + "/sub.csv" uses a regular file as a directory.
  const Unopenable unopenable[] = {
      {dir.path().string(), "Is a directory"},
      {file + "/sub.csv", "Not a directory"},
      {(dir.path() / "loop").string(), "Too many levels of symbolic links"},
  };
  // Unlike a missing file, each of these paths raises with both engines.
  for (const Unopenable& u : unopenable) {
    SCOPED_TRACE(u.path);
    for (const Engine& engine : kTextEngines) {
      SCOPED_TRACE(engine.name);
      try {
        Open(u.path, ftCSV, engine.engine);
        ADD_FAILURE() << "no exception";
      } catch (const EImporterException& e) {
        EXPECT_STREQ(e.what(), ("Impossible d'ouvrir le fichier \"" + u.path + "\". " + u.reason).c_str());
      }
    }
  }
}

TEST(TextSource, RelativePathIsShownAbsoluteInTheMessage) {
  const TempDir dir;
  // The working directory is changed for this test only; ADD_FAILURE rather than FAIL lets the
  // test reach the line that puts it back.
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  try {
    Open("absent.csv", ftCSV, eeFileRead);
    ADD_FAILURE() << "no exception";
  } catch (const EImporterException& e) {
    // The expected path is built from the working directory after the change, the one the relative
    // path is resolved against.
    EXPECT_STREQ(e.what(), ("Impossible d'ouvrir le fichier \"" + (fs::current_path() / "absent.csv").string() +
                            "\". No such file or directory").c_str());
  }
  fs::current_path(previous);
}

TEST(TextSource, FixedWidthCutsCharactersOrBytes) {
  // é (2 bytes) a ü (2 bytes) € (3 bytes) b: 5 characters, 9 bytes.
  struct Case {
    int C;
    int W;
    std::string fileRead;
    std::string memoryMap;
  };
  // File read counts positions in characters and the mapped engine in bytes, cutting a character
  // into one U+FFFD per byte left alone: é is bytes 1-2, a 3, ü 4-5, € 6-8 and b 9, so C=4 gives
  // €b in characters but ü€b in bytes.
  const Case cases[] = {
      {1, 2, "éa", "é"},
      {2, 1, "a", "\uFFFD"},              // the second byte of é, alone
      {0, 1, "é", "\uFFFD"},              // a start of 0 counts as 1
      {-5, 3, "éaü", "éa"},               // and so does a negative one
      {3, 0, "", ""},                     // a length of 0
      {3, -1, "", ""},                    // a negative length
      {4, 100, "€b", "ü€b"},             // a length past the end gives the rest
      {5, 2, "b", "\uFFFD\uFFFD"},         // the end of ü and the start of €
      {6, 1, "", "\uFFFD"},               // past the 5 characters; the first byte of €
      {9, 5, "", "b"},
      {10, 1, "", ""},                    // past the 9 bytes
  };
  const TempDir dir;
  // The second line, x, shows that a cut past the end stops at the line end: C=4 W=100 gives no
  // "x".
  const std::string path = dir.Write("fixed.txt", "éaü€b\nx");
  const auto fileRead = Open(path, ftFix, eeFileRead);
  const auto memoryMap = Open(path, ftFix, eeMemoryMap);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "C=" << c.C << " W=" << c.W);
    EXPECT_EQ(StringAt(*fileRead, 0, c.C, c.W), c.fileRead);
    EXPECT_EQ(StringAt(*memoryMap, 0, c.C, c.W), c.memoryMap);
  }
}

TEST(TextSource, DelimitedFieldsFollowTheLineAskedFor) {
  const TempDir dir;
  const std::string path = dir.Write("fields.csv", "a;\"b;\"\"c\";d\r\nx§y;z\n");
  for (const Engine& engine : kTextEngines) {
    SCOPED_TRACE(engine.name);
    const auto source = Open(path, ftCSV, engine.engine);
    EXPECT_EQ(StringAt(*source, 0, 2), "b;\"c");
    EXPECT_EQ(StringAt(*source, 1, 1), "x§y");   // another line in between
    EXPECT_EQ(StringAt(*source, 0, 3), "d");      // back to the first line
    EXPECT_EQ(StringAt(*source, 0, 1), "a");
    EXPECT_EQ(StringAt(*source, 0, 4), "");       // a missing field is the empty text
    // Field 0 is not a field either and gives the empty text.
    EXPECT_EQ(StringAt(*source, 0, 0), "");
    EXPECT_EQ(StringAt(*source, 1, 2), "z");
    EXPECT_EQ(StringAt(*source, 5, 1), "");       // a line past the end
  }
  // A line that is not UTF-8: both engines read the whole file in windows-1252, whose delimiter is
  // then the code page's byte.
  const std::string mixed = dir.Write("mixed.csv", "x§y;z\n\xE9t\xE9;2\xA7\xE9" "3\n");
  for (const Engine& engine : kTextEngines) {
    SCOPED_TRACE(engine.name);
    EXPECT_EQ(StringAt(*Open(mixed, ftCSV, engine.engine), 0, 1), "x\u00C2\u00A7y");
    EXPECT_EQ(StringAt(*Open(mixed, ftCSV, engine.engine), 1, 1), "été");
    EXPECT_EQ(StringAt(*Open(mixed, ftCSV, engine.engine, "§"), 1, 2), "é3");
  }

  // On the UTF-8 file, § as delimiter splits x§y;z at the §, and the ; is then plain text inside
  // y;z.
  const auto byParagraph = Open(path, ftCSV, eeMemoryMap, "§");
  EXPECT_EQ(StringAt(*byParagraph, 1, 2), "y;z");
}

// A quoted field may hold line breaks: its lines are read as one, whose number is that of its first
// physical line. A quote that nothing closes leaves its line as it is written.
TEST(TextSource, QuotedFieldsAcrossLinesWithEachEngine) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* delimiter;
    std::vector<std::vector<std::string>> fields;  // fields 1 to 3 of each line
    std::vector<std::int64_t> physical;            // the first physical line of each
  };
  const Case cases[] = {
      {"a line break in a quoted field", "a;\"b\nc\";d\ne;f\n", ";", {{"a", "b\nc", "d"}, {"e", "f", ""}}, {0, 2}},
      {"CR LF breaks stay in the field", "a;\"b\r\nc\";d\r\ne;f", ";", {{"a", "b\r\nc", "d"}, {"e", "f", ""}}, {0, 2}},
      {"three lines, a blank one and a doubled quote", "h\na;\"b\"\"\n\nc\";d\n", ";",
       {{"h", "", ""}, {"a", "b\"\n\nc", "d"}}, {0, 1}},
      {"a quote inside an unquoted field joins nothing", "a;12\" Vinyl;b\nc;d\n", ";",
       {{"a", "12 Vinyl", "b"}, {"c", "d", ""}}, {0, 1}},
      {"quotes that pair up on a line join nothing", "\"ab\"cd;ef\ng;h\n", ";", {{"ab\"cd;ef", "", ""}, {"g", "h", ""}},
       {0, 1}},
      {"a quote never closed: the line as written", "h;m\nA;\"Best of;12,5\nB;3\n", ";",
       {{"h", "m", ""}, {"A", "\"Best of", "12,5"}, {"B", "3", ""}}, {0, 1, 2}},
      {"a mark before a quote that opens the line", "a;1\n\xEF\xBB\xBF\"b\nc\";2\n", ";",
       {{"a", "1", ""}, {"b\nc", "2", ""}}, {0, 1}},
      {"windows-1252 with a non-ASCII delimiter", "a\xA7\"b\nc\xE9\"\xA7" "d\n", "§", {{"a", "b\ncé", "d"}}, {0}},
  };
  const TempDir dir;
  for (const Case& c : cases) {
    const std::string path = dir.Write("quoted.csv", c.bytes);
    for (const Engine& engine : kTextEngines) {
      SCOPED_TRACE(std::string(c.name) + ", " + engine.name);
      const auto source = Open(path, ftCSV, engine.engine, c.delimiter);
      std::vector<std::vector<std::string>> fields;
      std::vector<std::int64_t> physical;
      // Each line read, possibly several physical lines joined, gives its first three fields and
      // the physical line it starts on.
      for (std::int64_t line = 0; line <= source->MaxLigne(); ++line) {
        fields.push_back({StringAt(*source, line, 1), StringAt(*source, line, 2), StringAt(*source, line, 3)});
        physical.push_back(source->FirstPhysicalLine(line));
      }
      EXPECT_EQ(fields, c.fields);
      EXPECT_EQ(physical, c.physical);
    }
  }
}

// What each engine tells of how it read a file: the encoding it chose for a file that is not UTF-8,
// the lines joined by quoted fields, the quotes never closed, and fixed-width positions that count
// bytes where a character takes several.
TEST(TextSource, NotesHowTheFileIsRead) {
  using Notes = std::vector<std::pair<std::int64_t, std::string>>;
  const std::string windows1252 = "octet qui n'est pas de l'UTF-8 : tout le fichier est lu en windows-1252";
  const std::string bytePositions =
      "caractère non ASCII : le moteur memorymap compte les positions de largeur fixe en octets (2 pour « é »), "
      "le moteur fileread en caractères";
  struct Case {
    const char* name;
    impFileType type;
    std::string bytes;
    Notes fileRead;
    Notes memoryMap;
  };
  const Case cases[] = {
      {"UTF-8", ftCSV, "a;é\nb\n", {}, {}},
      {"one byte that is not UTF-8, on line 3", ftCSV, "a\nb;é\nc\xE9\n", {{3, windows1252}}, {{3, windows1252}}},
      {"a file marked UTF-8 with a bad byte", ftCSV, "\xEF\xBB\xBF" "a\r\nb\xFF\n",
       {{2, "octet qui n'est pas de l'UTF-8 dans un fichier marqué UTF-8 : chaque octet invalide est lu comme le "
            "caractère de remplacement U+FFFD"}},
       {{2, "octet qui n'est pas de l'UTF-8 dans un fichier marqué UTF-8 : chaque octet invalide est lu comme le "
            "caractère de remplacement U+FFFD"}}},
      {"UTF-16, which the mapped engine reads as bytes", ftCSV, std::string("\xFF\xFE" "a\0", 4), {},
       {{1, windows1252}}},
      {"quoted fields across lines", ftCSV, "h;m\na;\"x\ny\";1\nb;\"p\nq\nr\";2\n",
       {{2, "champ entre guillemets sur plusieurs lignes : les lignes 2 à 3 sont lues comme une seule (2 cas dans le "
            "fichier, le plus long des lignes 4 à 6)"}},
       {{2, "champ entre guillemets sur plusieurs lignes : les lignes 2 à 3 sont lues comme une seule (2 cas dans le "
            "fichier, le plus long des lignes 4 à 6)"}}},
      {"one quoted field across lines", ftCSV, "a;\"x\ny\";1\n",
       {{1, "champ entre guillemets sur plusieurs lignes : les lignes 1 à 2 sont lues comme une seule"}},
       {{1, "champ entre guillemets sur plusieurs lignes : les lignes 1 à 2 sont lues comme une seule"}}},
      {"quotes never closed", ftCSV, "h;m\n\"a;1\nb;2\n\"c;3\n",
       {{2, "guillemet jamais refermé : la ligne est lue telle qu'elle est écrite, guillemets compris (2 lignes de ce "
            "genre dans le fichier)"}},
       {{2, "guillemet jamais refermé : la ligne est lue telle qu'elle est écrite, guillemets compris (2 lignes de ce "
            "genre dans le fichier)"}}},
      {"a joined line, then a quote never closed, then a bad byte", ftCSV, "a;\"x\ny\"\n\"b\nc\xE9\n",
       {{1, "champ entre guillemets sur plusieurs lignes : les lignes 1 à 2 sont lues comme une seule"},
        {3, "guillemet jamais refermé : la ligne est lue telle qu'elle est écrite, guillemets compris"},
        {4, windows1252}},
       {{1, "champ entre guillemets sur plusieurs lignes : les lignes 1 à 2 sont lues comme une seule"},
        {3, "guillemet jamais refermé : la ligne est lue telle qu'elle est écrite, guillemets compris"},
        {4, windows1252}}},
      {"fixed width, an accent on line 2", ftFix, "abc\r\ndé\nf\n", {}, {{2, bytePositions}}},
      {"fixed width, only a mark beyond ASCII before line 3", ftFix, "abc\n\xEF\xBB\xBF" "def\nœ\n", {},
       {{3, bytePositions}}},
      {"fixed width in windows-1252: one byte a character", ftFix, "abc\nd\xE9\n", {{2, windows1252}},
       {{2, windows1252}}},
      {"fixed width, ASCII", ftFix, "abc\n\"d\n", {}, {}},
  };
  const TempDir dir;
  for (const Case& c : cases) {
    const std::string path = dir.Write("notes.txt", c.bytes);
    for (const Engine& engine : kTextEngines) {
      SCOPED_TRACE(std::string(c.name) + ", " + engine.name);
      Notes notes;
      for (const ReadingNote& note : Open(path, c.type, engine.engine)->ReadingNotes()) {
        notes.emplace_back(note.line, note.message);
      }
      // The expected notes are chosen by the engine under test.
      EXPECT_EQ(notes, engine.engine == eeFileRead ? c.fileRead : c.memoryMap);
    }
  }
}

TEST(TextSource, LastColumnCountsCharactersOrBytes) {
  struct Case {
    const char* name;
    impFileType type;
    impEngine engine;
    std::int64_t line;
    int expected;
  };
  // An empty line, a line before the first and one past the last all count 1 when delimited and 0
  // in fixed width; the spreadsheet engine gives 0.
  const Case cases[] = {
      {"delimited, fields + 1", ftCSV, eeFileRead, 0, 3},
      {"delimited, fields + 1 when mapped", ftCSV, eeMemoryMap, 0, 3},
      {"delimited, one field", ftCSV, eeMemoryMap, 3, 2},
      {"delimited, a field of one character", ftCSV, eeFileRead, 4, 2},
      {"delimited, never more than characters + 1", ftCSV, eeFileRead, 5, 3},
      {"fixed, characters", ftFix, eeFileRead, 0, 3},
      {"fixed, bytes", ftFix, eeMemoryMap, 0, 6},
      {"a mapped NUL is a byte of the line", ftFix, eeMemoryMap, 1, 5},
      {"a NUL is a character of the line", ftFix, eeFileRead, 1, 5},
      {"empty line, delimited", ftCSV, eeMemoryMap, 2, 1},
      {"empty line, fixed", ftFix, eeMemoryMap, 2, 0},
      {"past the last line, delimited", ftCSV, eeMemoryMap, 6, 1},
      {"past the last line, fixed", ftFix, eeFileRead, 6, 0},
      {"before the first line", ftCSV, eeFileRead, -1, 1},
      {"spreadsheet engine", ftCSV, eeXlsRW, 0, 0},
  };
  const TempDir dir;
  const std::string path = dir.Write("columns.txt", std::string("é;€\nab\0cd\n\nlast\nx\n;;", 23));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Open(path, c.type, c.engine)->LastColumn(c.line), c.expected);
  }
}

TEST(TextSource, ReadersConvertTheFieldText) {
  const TempDir dir;
  // Twelve fields: decimals with a comma or a point and spaces around them, thousands with
  // separators, an integer, a decimal, two date forms, two booleans and an impossible date.
  const std::string path =
      dir.Write("values.csv", "1,5;1.5; 1,5 ;1 234,56;1.234,56;12;12,5;2015-01-31;31/01/2015;Oui;non;2015-02-30\n");
  for (const Engine& engine : kTextEngines) {
    SCOPED_TRACE(engine.name);
    const auto source = Open(path, ftCSV, engine.engine);
    const auto read = [&](void (Source::*reader)(std::int64_t, int, int, TypedValue&), int C) {
      TypedValue value = std::string("default");
      ((*source).*reader)(0, C, 0, value);
      return value;
    };
    EXPECT_EQ(read(&Source::CellAsFloat, 1), TypedValue(1.5));
    EXPECT_EQ(read(&Source::CellAsFloat, 2), TypedValue(1.5));
    EXPECT_EQ(read(&Source::CellAsFloat, 3), TypedValue(1.5));
    // Numbers with thousand separators, a space or a point, give null rather than a number.
    EXPECT_TRUE(IsNull(read(&Source::CellAsFloat, 4)));
    EXPECT_TRUE(IsNull(read(&Source::CellAsFloat, 5)));
    EXPECT_EQ(read(&Source::CellAsInteger, 6), TypedValue(std::int64_t{12}));
    // 12,5 is not an integer: null, not a rounded 12.
    EXPECT_TRUE(IsNull(read(&Source::CellAsInteger, 7)));
    EXPECT_EQ(read(&Source::CellAsDate, 8), TypedValue(EncodeDate(2015, 1, 31)));
    EXPECT_EQ(read(&Source::CellAsDate, 9), TypedValue(EncodeDate(2015, 1, 31)));
    EXPECT_EQ(read(&Source::CellAsBoolean, 10), TypedValue(true));
    EXPECT_EQ(read(&Source::CellAsBoolean, 11), TypedValue(false));
    // The text reader keeps the spaces that the float reader ignored in the same field.
    EXPECT_EQ(read(&Source::CellAsString, 3), TypedValue(std::string(" 1,5 ")));
    // A missing field overwrites the caller's default: empty text, null or false, never unchanged.
    EXPECT_EQ(read(&Source::CellAsString, 20), TypedValue(std::string()));
    EXPECT_TRUE(IsNull(read(&Source::CellAsFloat, 20)));
    EXPECT_TRUE(IsNull(read(&Source::CellAsDate, 20)));
    EXPECT_EQ(read(&Source::CellAsBoolean, 20), TypedValue(false));
    // A date of the right form but missing from the calendar, 2015-02-30, raises rather than
    // giving null.
    try {
      read(&Source::CellAsDate, 12);
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), "Argument incorrect pour l'encodage de date");
    }
  }
}

TEST(TextSource, FixedWidthReadersOnBothEngines) {
  const TempDir dir;
  // The cuts are 1-8 for the date, 9-12 (  42), 13-17 ( 3,25) and 18-21 ( oui): each field but the
  // first starts with spaces that the readers ignore.
  const std::string path = dir.Write("fixed.txt", "20150131  42 3,25 oui\n");
  for (const Engine& engine : kTextEngines) {
    SCOPED_TRACE(engine.name);
    const auto source = Open(path, ftFix, engine.engine);
    TypedValue value;
    source->CellAsDate(0, 1, 8, value);
    EXPECT_EQ(value, TypedValue(EncodeDate(2015, 1, 31)));
    source->CellAsInteger(0, 9, 4, value);
    EXPECT_EQ(value, TypedValue(std::int64_t{42}));
    source->CellAsFloat(0, 13, 5, value);
    EXPECT_EQ(value, TypedValue(3.25));
    source->CellAsBoolean(0, 18, 4, value);
    EXPECT_EQ(value, TypedValue(true));
  }
}

TEST(TextSource, SpreadsheetEngineLoadsNothingAndLeavesResultsUnchanged) {
  const TempDir dir;
  const std::string path = dir.Write("values.csv", "1;2\n3;4\n");
  // The spreadsheet engines load nothing from a text file: one tab, no line, and each reader
  // leaves value as it was, unlike the text engines, which always write over it.
  for (const impEngine engine : {eeXlsRW, eeCx}) {
    const auto source = Open(path, ftCSV, engine);
    EXPECT_EQ(source->TabCount(), 1);
    EXPECT_EQ(source->MaxLigne(), -1);
    TypedValue value = std::int64_t{7};
    source->CellAsString(0, 1, 0, value);
    source->CellAsFloat(0, 1, 0, value);
    source->CellAsInteger(0, 1, 0, value);
    source->CellAsDate(0, 1, 0, value);
    source->CellAsBoolean(0, 1, 0, value);
    EXPECT_EQ(value, TypedValue(std::int64_t{7}));
  }
}

TEST(TextSource, TextFileIsOneTabOfLines) {
  const TempDir dir;
  const std::string path = dir.Write("values.csv", "1;2\n3;4\n");
  for (const Engine& engine : kTextEngines) {
    SCOPED_TRACE(engine.name);
    const auto source = Open(path, ftCSV, engine.engine);
    EXPECT_EQ(source->TabCount(), 1);
    EXPECT_EQ(source->TabName(0), "N/A");
    // Two lines, so MaxLigne is 1, the index of the last.
    EXPECT_EQ(source->MaxLigne(), 1);
  }
}

TEST(TextSource, ReleaseUnmapsTheMappedFileOnly) {
  const TempDir dir;
  const std::string path = dir.Write("values.csv", "1;2\n3;4\n");
  const auto mapped = Open(path, ftCSV, eeMemoryMap);
  EXPECT_EQ(StringAt(*mapped, 1, 2), "4");  // line 1 is now the split line
  mapped->Release();
  // After Release the mapped source reads as an empty one: no line, the empty text, and LastColumn
  // 1 as for a delimited line outside the file.
  EXPECT_EQ(mapped->MaxLigne(), -1);
  EXPECT_EQ(StringAt(*mapped, 1, 2), "");
  EXPECT_EQ(mapped->LastColumn(1), 1);

  const auto fileRead = Open(path, ftCSV, eeFileRead);
  fileRead->Release();
  // File read keeps its lines after Release.
  EXPECT_EQ(fileRead->MaxLigne(), 1);
  EXPECT_EQ(StringAt(*fileRead, 1, 2), "4");
}

TEST(MemoryMapSource, IndexGrowsWithLinesNotTheirLength) {
  const TempDir dir;
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes += std::string(10'000, static_cast<char>('a' + i % 26)) + "\r\n";
  // MemoryMapSource is built directly for LineCount, Line and IndexMemoryBytes.
  const MemoryMapSource source(dir.Write("long.txt", bytes), ftFix, ";");
  ASSERT_EQ(source.LineCount(), 100u);
  EXPECT_LT(source.IndexMemoryBytes(), 1024u);  // a megabyte of text, a few bytes per line
  EXPECT_EQ(source.Line(99), std::string(10'000, 'v'));
  EXPECT_EQ(source.Line(0), std::string(10'000, 'a'));
}

// The mapped engine copies lines out a block at a time: lines on either side of the block limits, a
// line longer than a block, lines read in any order, and a line read whole between two fields of
// another line must all give the fields of the file.
TEST(MemoryMapSource, FieldsOfEveryLineWhateverTheOrderOfReading) {
  const TempDir dir;
  // A fixed seed gives the same labels and the same order of reading on every run.
  std::mt19937 random(20241213);
  std::vector<std::string> labels;
  std::string bytes;
  for (int i = 0; i < 4000; ++i) {
    // Labels gain 0 to 89 extra bytes so that lines start at varied offsets, and every third line
    // ends in CR LF.
    std::string label = "label " + std::to_string(i) + std::string(random() % 90, 'x');
    if (i == 1500) label += std::string(150'000, 'y');  // longer than a block
    bytes += std::to_string(i) + ";" + label + ";é" + std::to_string(i) + (i % 3 == 0 ? "\r\n" : "\n");
    labels.push_back(label);
  }
  const auto source = Open(dir.Write("blocks.csv", bytes), ftCSV, eeMemoryMap);
  // The cast reaches Line, which reads a whole line apart from the field readers.
  const auto& mapped = dynamic_cast<const MemoryMapSource&>(*source);
  ASSERT_EQ(source->MaxLigne(), 3999);
  // Every line in order first, then 4000 random lines, each with a whole read of another line
  // between its fields 2 and 3, so a field read after such a jump must still come from its own
  // line.
  for (int i = 0; i < 4000; ++i) ASSERT_EQ(StringAt(*source, i, 2), labels[i]) << "line " << i;
  for (int k = 0; k < 4000; ++k) {
    const auto i = static_cast<int>(random() % 4000);
    ASSERT_EQ(StringAt(*source, i, 2), labels[i]) << "line " << i;
    const auto other = static_cast<std::int64_t>(random() % 4000);
    // Only the start of the other line is checked: its number and the delimiter.
    ASSERT_EQ(mapped.Line(other).substr(0, std::to_string(other).size() + 1), std::to_string(other) + ";");
    ASSERT_EQ(StringAt(*source, i, 3), "é" + std::to_string(i)) << "line " << i << " after line " << other;
  }
}

// Everything a reader learns of a source: its lines, where they start, their first three fields,
// the first NUL and the notes.
std::vector<std::string> WhatIsRead(Source& source) {
  std::vector<std::string> read;
  for (std::int64_t line = 0; line <= source.MaxLigne(); ++line) {
    // Per line, the physical line it starts on, the whole line and its first three fields in one
    // string, so a single comparison catches any difference.
    read.push_back(std::to_string(source.FirstPhysicalLine(line)) + ":" + StringAt(source, line, 1, INT_MAX) + "|" +
                   StringAt(source, line, 1) + "|" + StringAt(source, line, 2) + "|" + StringAt(source, line, 3));
  }
  read.push_back("nul " + std::to_string(source.FirstLineWithNul()));
  for (const ReadingNote& note : source.ReadingNotes()) read.push_back(std::to_string(note.line) + " " + note.message);
  return read;
}

// Indexed in two parts, each on a thread of its own, a file reads as indexed in one: whatever byte
// the middle falls on (each case is shifted by one byte at a time), line breaks of every kind, a
// quoted field across the middle, a NUL or an ill-formed byte in the second part only (the whole
// file is then read in the code page), a byte-order mark.
TEST(MemoryMapSource, IndexedInTwoPartsReadsAsIndexedInOne) {
  struct Case {
    const char* name;
    impFileType type;
    std::string bytes;
  };
  const std::string lines = "label;amount;x\nAcme;1,5;a\r\nBleu;2;b\rVert;3;c\r\n\r\nOrage;4;d\n";
  const Case cases[] = {
      {"breaks of every kind", ftCSV, lines + lines},
      {"a quoted field across the middle", ftCSV, "a;\"un\ndeux\r\ntrois\nquatre\ncinq\";1\nb;2\nc;\"x\ny\";3\n"},
      {"a quote never closed in the second part", ftCSV, lines + "z;\"ouvert;1\n" + lines},
      {"a NUL in the second part", ftCSV, lines + lines + std::string("n;\0;1\n", 6) + lines},
      {"an ill-formed byte in the second part", ftCSV, lines + lines + "caf\xE9;1;e\n"},
      {"a byte-order mark and accents", ftCSV, "\xEF\xBB\xBF" + lines + "Zéphyr;5;é\n" + lines},
      {"no break after the middle", ftCSV, "a;1\n" + std::string(200, 'b') + ";2"},
      {"fixed width with accents", ftFix, lines + "Zéphyr  12\n" + lines},
  };
  const TempDir dir;
  for (const Case& c : cases) {
    // Twelve shifts of 0 to 11 bytes move every byte, and so where the middle falls, one place at
    // a time.
    for (std::size_t shift = 0; shift < 12; ++shift) {
      SCOPED_TRACE(std::string(c.name) + ", shifted by " + std::to_string(shift));
      std::string bytes = c.bytes;
      // The padding goes after a byte-order mark, which must stay first to be read as a mark.
      const std::size_t at = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
      bytes.insert(at, std::string(shift, 'p'));
      const std::string path = dir.Write("parts.csv", bytes);
      // whole is indexed in one part and parts in two; everything read from them must match line
      // for line.
      MemoryMapSource whole(path, c.type, ";", FormatSettings{}, 1);
      MemoryMapSource parts(path, c.type, ";", FormatSettings{}, 2);
      // ASSERT stops at the first case and shift that differ instead of repeating the failure for
      // each later shift.
      ASSERT_EQ(WhatIsRead(parts), WhatIsRead(whole));
    }
  }
}

// A shared source reads the same lines with buffers of its own, while the source it came from reads
// others, and keeps the file once that source lets it go.
TEST(MemoryMapSource, ASharedSourceReadsTheSameFileOnItsOwn) {
  const TempDir dir;
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += "ligne " + std::to_string(i) + ";" + std::string(40, 'x') + ";é\n";
  const auto source = Open(dir.Write("shared.csv", bytes), ftCSV, eeMemoryMap);
  // Share gives a second source over the same file, reading with buffers of its own.
  const std::unique_ptr<Source> shared = source->Share();
  ASSERT_NE(shared, nullptr);
  ASSERT_EQ(shared->MaxLigne(), 2999);
  // Far apart, in different blocks: each reader keeps its own split line.
  EXPECT_EQ(StringAt(*source, 10, 1), "ligne 10");
  EXPECT_EQ(StringAt(*shared, 2900, 1), "ligne 2900");
  EXPECT_EQ(StringAt(*source, 10, 3), "é");
  EXPECT_EQ(StringAt(*source, 11, 1), "ligne 11");
  EXPECT_EQ(StringAt(*shared, 2900, 3), "é");
  source->Release();
  // After Release the first source has no line, yet the shared one still reads both the first line
  // and the last.
  EXPECT_EQ(source->MaxLigne(), -1);
  EXPECT_EQ(StringAt(*shared, 0, 1), "ligne 0");
  EXPECT_EQ(StringAt(*shared, 2999, 1), "ligne 2999");

  const auto fileRead = Open(dir.Write("read.csv", bytes), ftCSV, eeFileRead);
  // File read has no shared source to give and returns nullptr.
  EXPECT_EQ(fileRead->Share(), nullptr);
}

}  // namespace
}  // namespace quarvel::importer
