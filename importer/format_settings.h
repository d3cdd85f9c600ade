#pragma once
// The "system" formats that the engine uses wherever a value becomes text without a rule of its own:
// the decimal separator of floating numbers, the words of booleans, the layout of dates and the 8-bit
// code page of text files that carry no byte-order mark. Read once from the user's locale and passed
// explicitly; nothing in the engine reads the process locale.

#include <string>

namespace quarvel::importer {

struct FormatSettings {
  std::string decimalSeparator = ",";   // separator of the standard text of floating numbers: one character
  std::string trueText = "True";        // standard text of a boolean true
  std::string falseText = "False";      // standard text of a boolean false
  std::string codePage = "windows-1252";  // 8-bit code page of text files without BOM

  // The settings of the user's locale (LC_ALL, then LC_NUMERIC, then LANG); the defaults above when
  // none is set.
  static FormatSettings FromEnvironment();
};

}  // namespace quarvel::importer
