/*
 * Renders the trace events of an explain run, each a JSON object with an "event" name, as aligned
 * lines of French text for a person. Write picks the layout from the event name, reads the keys
 * that layout needs, and writes one or more lines to out_. Events it does not know print nothing.
 * Paint wraps a piece in terminal colour codes only when colour_ is set. The helpers turn the
 * trace's reason and outcome codes into French phrases.
 */
#include "cli/explain_text.h"

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace quarvel::cli {

namespace {

using nlohmann::ordered_json;

// Select Graphic Rendition parameters, placed by Paint into "\x1b[<code>m".
constexpr const char* kBold = "1";
constexpr const char* kRed = "31";
constexpr const char* kGreen = "32";
constexpr const char* kYellow = "33";

// Width of the left column ("ligne 12") and of the field names.
constexpr int kLineWidth = 10;
// Names are padded to kNameWidth + 6 = 22 columns, so what follows a name starts at column 32,
// counted from the start of the line after kIndent.
constexpr int kNameWidth = 16;
// Puts the sub-lines of a line under its text, past the padded "ligne N" label.
const std::string kIndent(kLineWidth, ' ');

// A value as JSON writes it: strings quoted, numbers with ".", null.
std::string Shown(const ordered_json& value) {
  // Compact JSON with non-ASCII characters kept as they are. Invalid UTF-8 is replaced instead of
  // throwing, so a badly encoded cell still prints.
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Joins "column=value" pairs with single spaces, in the object's own order, for example
// {"A":"x","B":2} gives A="x" B=2. An empty object gives an empty string.
std::string Cells(const ordered_json& cells) {
  std::string text;
  for (const auto& [column, value] : cells.items()) {
    text += (text.empty() ? "" : " ") + column + "=" + Shown(value);
  }
  return text;
}

std::string LineLabel(const ordered_json& event) { return fmt::format("ligne {}", event["line"].get<int>()); }

// A "field_headers_not_found:" code keeps the header names after its colon. Codes it does not know
// are shown unchanged.
std::string RemovalText(const std::string& reason) {
  if (reason == "parent_removed") return "zone parente retirée";
  if (reason == "no_column") return "pas de colonne (col)";
  if (reason == "zone_header_not_found") return "en-tête de zone non trouvé";
  constexpr std::string_view fields = "field_headers_not_found:";
  if (reason.starts_with(fields)) return "en-têtes non trouvés : " + reason.substr(fields.size());
  return reason;
}

// Any outcome other than the three named ones reads as an abandoned record.
std::string OutcomeText(const std::string& outcome) {
  if (outcome == "stored") return "enregistré";
  if (outcome == "nothing_stored") return "rien d'enregistré (valeur vide)";
  if (outcome == "record_ignored") return "rien d'enregistré (enregistrement ignoré)";
  return "enregistrement abandonné";
}

}  // namespace

// The text is reset with code 0 after it. Without colour it comes back unchanged, so the layout is
// the same on a terminal and in a file.
std::string ExplainTextWriter::Paint(const char* code, const std::string& text) const {
  return colour_ ? fmt::format("\x1b[{}m{}\x1b[0m", code, text) : text;
}

void ExplainTextWriter::Write(const ordered_json& event) {
  const std::string name = event["event"].get<std::string>();
  // Each key read this way must hold a string in the event.
  const auto text = [&](const char* key) { return event[key].get<std::string>(); };

  if (name == "file") {
    out_ << Paint(kBold, "fichier " + text("path")) << '\n';
  } else if (name == "tab") {
    const int from = event["from_line"].get<int>();
    out_ << Paint(kBold, fmt::format("onglet {} : {} lignes", text("tab"), event["lines"].get<int>()))
         << (from > 1 ? fmt::format(", reprise après la ligne {}", from - 1) : "") << '\n';
  } else if (name == "header_line" || name == "line") {
    // Both kinds are 8 characters, so the cells of header lines and data lines start in the same
    // column.
    const char* kind = name == "line" ? "données " : "en-têtes";
    const std::string cells = Cells(event["cells"]);
    // The label is padded before Paint wraps it, so the escape codes do not count towards
    // kLineWidth. An empty cell list drops the two-space gap.
    out_ << Paint(kBold, fmt::format("{:<{}}", LineLabel(event), kLineWidth)) << kind << (cells.empty() ? "" : "  ")
         << cells << '\n';
  } else if (name == "zone_header") {
    out_ << kIndent << fmt::format("{:<{}}", "zone " + text("zone"), kNameWidth + 6)
         << fmt::format("colonne {}  {} ~ {}", event["column"].get<int>(), Shown(event["text"]), text("pattern")) << '\n';
  } else if (name == "field_header") {
    out_ << kIndent << fmt::format("{:<{}}", "champ " + text("zone") + "." + text("field"), kNameWidth + 6)
         << fmt::format("colonne {}  {} ~ {}", event["column"].get<int>(), Shown(event["text"]), text("pattern")) << '\n';
  } else if (name == "headers_complete") {
    // A line of 0 or less means the headers were complete before any line was read.
    const int line = event["line"].get<int>();
    out_ << (line > 0 ? fmt::format("en-têtes complets à la ligne {}", line)
                      : std::string("en-têtes complets avant la première ligne"))
         << '\n';
  } else if (name == "zone_removed") {
    out_ << Paint(kYellow, "zone retirée : " + text("zone") + " (" + RemovalText(text("reason")) + ")") << '\n';
  } else if (name == "optional_field_off") {
    out_ << Paint(kYellow, "champ optionnel non lu : " + text("zone") + "." + text("field") +
                               " (en-tête non trouvé : " + text("pattern") + ")")
         << '\n';
  } else if (name == "tab_skipped") {
    out_ << Paint(kYellow, "onglet " + text("tab") + " ignoré : en-têtes non trouvés") << '\n';
  } else if (name == "newrec") {
    std::string condition = text("condition");
    if (event.contains("field")) condition += " " + text("field");
    if (event.contains("pattern")) condition += " " + text("pattern");
    out_ << kIndent << fmt::format("{:<{}}", "newrec " + text("zone"), kNameWidth + 6) << condition << " : "
         << (event["holds"].get<bool>() ? "vrai" : "faux") << '\n';
  } else if (name == "zone_inactive") {
    out_ << kIndent << fmt::format("{:<{}}", "zone " + text("zone"), kNameWidth + 6)
         << fmt::format("inactive (colonne {} ~ {})", event["column"].get<int>(), text("pattern")) << '\n';
  } else if (name == "field_inactive") {
    out_ << kIndent << fmt::format("{:<{}}", "champ " + text("field"), kNameWidth + 6)
         << fmt::format("inactif (colonne {} ~ {})", event["column"].get<int>(), text("pattern")) << '\n';
  } else if (name == "field") {
    // 10 + 22 spaces: the read value, the helpers, the check and the outcome line up under the
    // cell text.
    const std::string detail(kLineWidth + kNameWidth + 6, ' ');
    std::string column = fmt::format("col {}", event["column"].get<int>());
    // A length, when present, follows the column, for example "col 3,5".
    if (event.contains("length")) column += fmt::format(",{}", event["length"].get<int>());
    out_ << kIndent << fmt::format("{:<{}}", "champ " + text("field"), kNameWidth + 6)
         << fmt::format("{:<10}", column) << Shown(event["text"]) << '\n';
    out_ << detail << fmt::format("{:<22}", "lu") << Shown(event["read"]) << '\n';
    for (const ordered_json& helper : event["helpers"]) {
      // Each helper prints "type phase", padded to 22, then the value it produced at that phase.
      out_ << detail
           << fmt::format("{:<22}", helper["type"].get<std::string>() + " " + helper["phase"].get<std::string>())
           << Shown(helper["value"]) << '\n';
    }
    if (event.contains("check")) {
      // "check_failed" is read only when a check is present. A failure shows its action in red,
      // and a message, if any, follows either result.
      const bool failed = event["check_failed"].get<bool>();
      std::string result = failed ? Paint(kRed, "échec, " + text("action")) : std::string("réussi");
      if (event.contains("message")) result += " : " + text("message");
      out_ << detail << fmt::format("{:<22}", "contrôle") << text("check") << " : " << result << '\n';
    }
    const std::string outcome = text("outcome");
    // Only a stored outcome shows the value kept. The others are painted yellow.
    const std::string line = OutcomeText(outcome) + (outcome == "stored" ? " " + Shown(event["value"]) : "");
    out_ << detail << "→ " << (outcome == "stored" ? Paint(kGreen, line) : Paint(kYellow, line)) << '\n';
  } else if (name == "posted") {
    std::string values;
    for (const auto& [field, value] : event["values"].items()) {
      values += (values.empty() ? "" : " ") + field + "=" + Shown(value);
    }
    out_ << kIndent << Paint(kGreen, fmt::format("{:<{}}", "posté " + text("zone"), kNameWidth + 6)) << values << '\n';
  } else if (name == "not_posted") {
    // Any reason other than parent_not_open is shown as closed by the script.
    const std::string why =
        text("reason") == "parent_not_open" ? "sa zone parente n'a pas d'enregistrement ouvert" : "fermé par le script";
    out_ << kIndent << Paint(kYellow, fmt::format("{:<{}}", "non posté " + text("zone"), kNameWidth + 6)) << why
         << '\n';
  } else if (name == "status") {
    out_ << Paint(kBold, "statut " + text("status") + " : " + text("status_action")) << '\n';
  } else if (name == "summary") {
    out_ << Paint(kBold, "résumé") << '\n';
    out_ << "  " << fmt::format("{:<20}", "lignes lues")
         << fmt::format("{} ({} d'en-têtes, {} de données)", event["lines_read"].get<long long>(),
                        event["header_lines"].get<long long>(), event["data_lines"].get<long long>())
         << '\n';
    // One line per zone with its posted count, then one per rule with its count of failed checks.
    for (const auto& [zone, count] : event["posted"].items()) {
      out_ << "  " << fmt::format("{:<20}", "postés") << zone << " : " << count.get<long long>() << '\n';
    }
    for (const auto& [rule, count] : event["ignored"].items()) {
      out_ << "  " << fmt::format("{:<20}", "contrôles en échec") << rule << " : " << count.get<long long>() << '\n';
    }
  }
}

}  // namespace quarvel::cli
