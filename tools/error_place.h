#pragma once
// Where an error arose inside an import run, carried by the engine's exceptions beside their message:
// the run adds what it knows of the place while the exception leaves it, and the programs show it.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace quarvel::tools {

// A place in a run; a part that is empty (0 for the line) does not apply.
struct ErrorPlace {
  std::string file;        // the statement file, as the run was given it
  std::string tab;         // the sheet of a workbook
  std::int64_t line = 0;   // the line, counted from 1
  std::string zone;        // the zone's name
  std::string field;       // the field's name
};

// "<file>, onglet <tab>, ligne <n>, zone <zone>, champ <field>" with the parts that apply.
std::string PlaceText(const ErrorPlace& place);

// The part of the engine's exceptions that holds the place. The message stays the exception's own.
class PlacedError {
 public:
  virtual ~PlacedError() = default;

  // The place, once a run added one.
  const std::optional<ErrorPlace>& Place() const { return place_; }
  // Fills the parts of the place that are still empty: the innermost catch, which knows the most
  // precise part, comes first.
  void AddPlace(const ErrorPlace& outer);

 private:
  std::optional<ErrorPlace> place_;
};

// The place carried by `error`, when it is one of the engine's exceptions and a run added one.
const ErrorPlace* PlaceOf(const std::exception& error);

}  // namespace quarvel::tools
