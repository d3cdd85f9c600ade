#include "importer/format_settings.h"

#include <clocale>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>

#include <array>
#include <string_view>
#include <utility>

namespace quarvel::importer {

namespace {

// The locale name that decides numbers: LC_ALL, then LC_NUMERIC, then LANG; empty when none is set.
std::string NumericLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// The separator that an installed locale of that name uses, or nothing when it is not installed.
std::string InstalledLocaleSeparator(const std::string& name) {
  locale_t locale = newlocale(LC_NUMERIC_MASK, name.c_str(), locale_t{});
  if (locale == locale_t{}) return {};
  const char* radix = nl_langinfo_l(RADIXCHAR, locale);
  std::string separator = radix != nullptr ? radix : "";
  freelocale(locale);
  return separator;
}

// Languages whose usual decimal separator is the point; the others of Europe use the comma.
bool LanguageUsesPoint(std::string_view language) {
  static constexpr std::array<std::string_view, 14> kPointLanguages{
      "en", "ja", "zh", "ko", "he", "th", "hi", "ga", "mt", "ms", "tl", "sw", "ta", "ur"};
  for (const std::string_view point : kPointLanguages) {
    if (language == point) return true;
  }
  return false;
}

}  // namespace

FormatSettings FormatSettings::FromEnvironment() {
  FormatSettings settings;
  const std::string name = NumericLocaleName();
  if (name.empty()) return settings;
  if (name == "C" || name == "POSIX" || name.starts_with("C.")) {
    settings.decimalSeparator = '.';
    return settings;
  }
  if (std::string installed = InstalledLocaleSeparator(name); !installed.empty()) {
    settings.decimalSeparator = std::move(installed);
    return settings;
  }
  const std::string_view language = std::string_view(name).substr(0, name.find_first_of("_.@"));
  settings.decimalSeparator = LanguageUsesPoint(language) ? '.' : ',';
  return settings;
}

}  // namespace quarvel::importer
