#include "pascalscript/handler_message.h"

#include <array>

#include "pascalscript/arithmetic.h"

namespace quarvel::pascalscript {

namespace {

struct Wording {
  std::string_view description;  // the engine's French description
  std::string_view message;      // Delphi's message
};

// Whole texts.
constexpr std::array kTexts{
    Wording{kDivisionByZero, "Division by zero"},
    Wording{kFloatDivisionByZero, "Floating point division by zero"},
    Wording{kFloatOverflow, "Floating point overflow"},
    Wording{kFloatInvalid, "Invalid floating point operation"},
};

// Endings after the quoted text of a failed conversion: between single quotes in the description,
// between double quotes in Delphi's message.
constexpr std::array kEndings{
    Wording{" n'est pas une valeur entière correcte", " is an invalid integer"},
    Wording{" n'est pas une valeur en virgule flottante correcte", " is an invalid float"},
};

// `text` with the first wording's `from` (whole text, or ending after a text between `fromQuote`) put
// as `to`, the quoted text then between `toQuote`.
template <class From, class To>
std::string Reworded(std::string_view text, From from, To to, char fromQuote, char toQuote) {
  for (const Wording& w : kTexts) {
    if (text == from(w)) return std::string(to(w));
  }
  for (const Wording& w : kEndings) {
    const std::string_view ending = from(w);
    if (text.size() >= ending.size() + 2 && text.front() == fromQuote && text.ends_with(ending) &&
        text[text.size() - ending.size() - 1] == fromQuote) {
      const std::string_view quoted = text.substr(1, text.size() - ending.size() - 2);
      return toQuote + std::string(quoted) + toQuote + std::string(to(w));
    }
  }
  return std::string(text);
}

}  // namespace

std::string HandlerMessage(std::string_view description) {
  return Reworded(
      description, [](const Wording& w) { return w.description; }, [](const Wording& w) { return w.message; }, '\'',
      '"');
}

std::string RaisedDescription(std::string_view message) {
  return Reworded(
      message, [](const Wording& w) { return w.message; }, [](const Wording& w) { return w.description; }, '"',
      '\'');
}

}  // namespace quarvel::pascalscript
