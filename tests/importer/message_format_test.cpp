// The message formatter: placeholders with index, justification, width and precision; the errors of a
// malformed placeholder, an argument of the wrong kind and a missing argument.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "importer/message_format.h"
#include "importer/value.h"
#include "../error_message.h"

namespace quarvel::importer {
namespace {

using Arguments = std::vector<MessageArgument>;

// Runs FormatMessage, which should throw here, and gives back only the text of its EConvertError,
// so each case below compares messages alone.
std::string ErrorOf(std::string_view format, const Arguments& arguments) {
  return MessageOf<EConvertError>([&] { FormatMessage(format, arguments); });
}

// A worked index case: in "%1:s %s %0:s" with a, b, c, the explicit 1 takes b, the plain %s then
// takes the argument after it, c, and %0:s goes back to a, which gives "b c a".
TEST(FormatMessage, FillsPlaceholders) {
  struct Case {
    const char* name;
    std::string format;
    Arguments arguments;
    std::string expected;
    // The decimal separator handed to FormatMessage. With "." the %n form groups thousands with
    // commas ("1,234.50"); with "," it groups them with spaces ("1 234 567,89").
    const char* separator = ".";
  };
  // Widths and precisions count characters, not bytes. "été" is five bytes but three characters,
  // so %-4s adds a single space, and %.2s keeps the two-byte "éè" whole.
  const Case cases[] = {
      {"text", "valeur %s refusée", {"abc"}, "valeur abc refusée"},
      {"percent sign", "100%% de %s", {"x"}, "100% de x"},
      {"no placeholder", "rien", {"x"}, "rien"},
      {"right-justified in a width", "[%6s]", {"ab"}, "[    ab]"},
      {"left-justified in a width", "[%-6s]", {"ab"}, "[ab    ]"},
      {"width counts characters", "[%-4s]", {"été"}, "[été ]"},
      {"width smaller than the text", "[%2s]", {"abcd"}, "[abcd]"},
      {"precision cuts a text by characters", "[%.2s]", {"éèà"}, "[éè]"},
      {"explicit index", "%0:s-%0:s", {"a"}, "a-a"},
      {"index then the next argument", "%1:s %s %0:s", {"a", "b", "c"}, "b c a"},
      {"width from an argument", "[%*s]", {std::int64_t{4}, "a"}, "[   a]"},
      {"type letter in capitals", "%S", {"a"}, "a"},
      {"signed integer", "%d|%5d|%-5d|%.3d", {std::int64_t{-7}, std::int64_t{42}, std::int64_t{42}, std::int64_t{-5}},
       "-7|   42|42   |-005"},
      {"unsigned and hexadecimal", "%u %x %.4x", {std::int64_t{10}, std::int64_t{255}, std::int64_t{26}}, "10 FF 001A"},
      {"fixed and number with the separator", "%f %.1f %n", {1.5, 2.25, 1234567.891}, "1,50 2,2 1 234 567,89", ","},
      {"number with the point", "%n", {1234.5}, "1,234.50"},
      {"general and scientific", "%g %.3e", {0.5, 1234.5}, "0,5 1,23E+03", ","},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatMessage(c.format, c.arguments, c.separator), c.expected);
  }
}

// There are two kinds of message. One is for a placeholder whose syntax or type cannot take its
// argument. The other is for a placeholder with no argument left, whether the arguments ran out or
// an index points past them. Both quote the whole format.
TEST(FormatMessage, RefusesWhatItCannotFill) {
  struct Case {
    const char* name;
    std::string format;
    Arguments arguments;
    std::string message;
  };
  const Case cases[] = {
      {"integer placeholder given a text", "n° %d", {"abc"}, "Format 'n° %d' invalid or incompatible with argument"},
      {"text placeholder given an integer", "%s", {std::int64_t{1}}, "Format '%s' invalid or incompatible with argument"},
      {"floating placeholder given a text", "%f", {"1,5"}, "Format '%f' invalid or incompatible with argument"},
      {"unknown type", "%z", {"a"}, "Format '%z' invalid or incompatible with argument"},
      {"percent at the end", "50%", {"a"}, "Format '50%' invalid or incompatible with argument"},
      {"precision without digits", "%.s", {"a"}, "Format '%.s' invalid or incompatible with argument"},
      {"second argument missing", "%s et %s", {"a"}, "No argument for format '%s et %s'"},
      {"index past the arguments", "%1:s", {"a"}, "No argument for format '%1:s'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf(c.format, c.arguments), c.message);
  }
}

}  // namespace
}  // namespace quarvel::importer
