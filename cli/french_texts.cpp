#include "cli/french_texts.h"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace quarvel::cli {

namespace {

// CLI11's help labels and their French texts.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kLabels{{
    {"Usage", "Utilisation"},
    {"OPTIONS", "OPTIONS"},
    {"SUBCOMMAND", "COMMANDE"},
    {"SUBCOMMANDS", "COMMANDES"},
    {"Positionals", "Arguments"},
    {"REQUIRED", "OBLIGATOIRE"},
    {"Env", "Environnement"},
    {"Needs", "Demande"},
    {"Excludes", "Exclut"},
    {"TEXT", "TEXTE"},
    {"INT", "ENTIER"},
    {"UINT", "ENTIER"},
}};

// `text` without `prefix` or `suffix`, when it has them.
bool Strip(std::string_view text, std::string_view prefix, std::string_view suffix, std::string& middle) {
  if (!text.starts_with(prefix) || !text.ends_with(suffix) || text.size() < prefix.size() + suffix.size()) {
    return false;
  }
  middle = std::string(text.substr(prefix.size(), text.size() - prefix.size() - suffix.size()));
  return true;
}

// The message with CLI11's English wording put into French; CLI11 builds each from a fixed sentence
// around names and values, kept here.
std::string Translate(std::string_view message) {
  struct Sentence {
    std::string_view prefix;  // the English text before the variable part
    std::string_view suffix;  // and after it
    std::string_view before;  // the French text before it
    std::string_view after;   // and after it
  };
  static constexpr Sentence kSentences[] = {
      {"A subcommand is required", "", "Une commande est obligatoire", ""},
      {"The following arguments were not expected: ", "", "Arguments inattendus : ", ""},
      {"The following argument was not expected: ", "", "Argument inattendu : ", ""},
      {"", " is required", "", " est obligatoire"},
      {"Could not convert: ", "", "Conversion impossible : ", ""},
      {"", ": too many inputs for a flag", "", " : trop de valeurs pour un drapeau"},
  };
  std::string middle;
  for (const Sentence& s : kSentences) {
    if (Strip(message, s.prefix, s.suffix, middle)) return std::string(s.before) + middle + std::string(s.after);
  }
  // "--jobs: 1 required N missing": the count of values missing, whatever the type's name.
  if (const std::size_t at = message.find(" required "); at != std::string_view::npos && message.ends_with(" missing")) {
    return std::string(message.substr(0, at)) + " valeur(s) manquante(s)";
  }
  for (const auto& [english, french] : {std::pair<std::string_view, std::string_view>{" excludes ", " exclut "},
                                        {" requires ", " demande "},
                                        {" not in {", " n'est pas parmi {"}}) {
    if (const std::size_t at = message.find(english); at != std::string_view::npos) {
      return std::string(message.substr(0, at)) + std::string(french) + std::string(message.substr(at + english.size()));
    }
  }
  return std::string(message);
}

// A missing command: the word given in its place, if any, and the commands there are.
std::string MissingCommandText(const CLI::App& app) {
  std::string commands;
  for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
    commands += (commands.empty() ? "" : ", ") + command->get_name();
  }
  const std::vector<std::string> words = app.remaining();
  if (words.empty()) return "Une commande est obligatoire : " + commands;
  return "\"" + words.front() + "\" n'est pas une commande ; les commandes sont : " + commands;
}

// The message of a usage error of `failed`, the application or one of its commands.
std::string UsageErrorText(const CLI::App& failed, const CLI::Error& error) {
  if (error.get_name() == "RequiredError" && std::string_view(error.what()) == "A subcommand is required") {
    return MissingCommandText(failed);
  }
  return FrenchUsageError(error);
}

constexpr std::string_view kRequiredText = "TEXTE OBLIGATOIRE";

// CLI11's formatter, but a positional marked by MarkRequiredAfterParsing shows without brackets.
class FrenchFormatter : public CLI::Formatter {
 public:
  std::string make_option_usage(const CLI::Option* opt) const override {
    std::string usage = CLI::Formatter::make_option_usage(opt);
    if (opt->get_option_text() == kRequiredText && usage.starts_with('[') && usage.ends_with(']')) {
      usage = usage.substr(1, usage.size() - 2);
    }
    return usage;
  }
};

}  // namespace

void MarkRequiredAfterParsing(CLI::Option& positional) { positional.option_text(std::string(kRequiredText)); }

void UseFrenchTexts(CLI::App& app) {
  const auto formatter = std::make_shared<FrenchFormatter>();
  for (const auto& [key, text] : kLabels) formatter->label(std::string(key), std::string(text));
  app.formatter(formatter);
  app.set_help_flag("-h,--help", "affiche cette aide et s'arrête");
  app.failure_message([](const CLI::App* failed, const CLI::Error& error) {
    std::string text = "erreur : " + UsageErrorText(*failed, error) + "\n";
    if (failed->get_help_ptr() != nullptr) {
      text += "Lancez avec " + failed->get_help_ptr()->get_name() + " pour en savoir plus.\n";
    }
    return text;
  });
}

void InFrenchGroup(CLI::App& subcommand) { subcommand.group("Commandes"); }

std::string FrenchUsageError(const CLI::Error& error) { return Translate(error.what()); }

}  // namespace quarvel::cli
