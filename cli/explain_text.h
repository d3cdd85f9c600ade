#pragma once
// The events of `quarvel explain` as aligned text for a person at a terminal.

#include <ostream>

#include <nlohmann/json.hpp>

namespace quarvel::cli {

class ExplainTextWriter {
 public:
  // Writes to `out`; with `colour`, failures, removals and stored values stand out in colour.
  ExplainTextWriter(std::ostream& out, bool colour) : out_(out), colour_(colour) {}

  // Writes one event (as ExplainTrace makes them, or the command's status and summary events).
  void Write(const nlohmann::ordered_json& event);

 private:
  // `text` in the colour `code` (an SGR parameter) when colour is on.
  std::string Paint(const char* code, const std::string& text) const;

  std::ostream& out_;
  bool colour_;
};

}  // namespace quarvel::cli
