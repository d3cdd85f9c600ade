#pragma once
// Regular expressions of the engine on PCRE2: Perl syntax, UTF-8, case-sensitive, JIT-compiled, each
// distinct pattern compiled once per engine instance. Replacement templates follow the engine's own
// rules ($N, ${N}, $&, backslash escapes), written here on top of PCRE2's match data.
//
// Texts are checked once per call, unless the caller knows them well-formed, and matched without
// PCRE2's own check: a text that is not well-formed UTF-8 is matched as it reads with each ill-formed
// part replaced by U+FFFD. (PCRE2's
// mode for ill-formed texts is not used: in its JIT, up to 10.42, \S, \D and \W miss every
// character beyond ASCII.)

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quarvel::importer {

// Whether matches run PCRE2's JIT-compiled code or its interpreter alone; both give the same answers.
enum class RegexJit { On, Off };

// What the caller knows of a text it hands over.
enum class Utf8Text {
  Unchecked,   // anything: the engine checks it
  WellFormed,  // well-formed UTF-8 (the text sources' field texts): not checked again
};

// One importer's regular-expression engine. Not thread-safe: one instance per importer. A match has
// a JIT stack of up to 16 MiB; beyond it the interpreter runs with limits of steps, depth and heap,
// and a match that exceeds those raises EImporterException "Échec de l'expression régulière \"%s\" :
// %s" (the pattern, the reason in French). A pattern PCRE2 refuses raises EImporterException
// "Expression régulière incorrecte \"%s\" : %s (position %d)" (the pattern, the reason in French,
// the position of the fault counted in bytes from 1).
class RegexEngine {
 public:
  explicit RegexEngine(RegexJit jit = RegexJit::On);
  ~RegexEngine();
  RegexEngine(const RegexEngine&) = delete;
  RegexEngine& operator=(const RegexEngine&) = delete;

  // True when the pattern matches somewhere in the text. An empty pattern matches every text.
  bool Search(std::string_view pattern, std::string_view text, Utf8Text kind = Utf8Text::Unchecked);

  // The text with every non-overlapping match of the pattern replaced by the template: $N and ${N}
  // stand for group N (group 0 is the whole match), $& for the whole match; a group that took no part
  // or whose number is 15 or more gives nothing; a backslash makes the next character literal; a
  // dollar sign followed by anything else is literal.
  std::string ReplaceAll(std::string_view pattern, std::string_view text, std::string_view replacement);

 private:
  struct Compiled;
  struct MatchContexts;
  Compiled& Compile(std::string_view pattern);
  // `text` when it is well-formed UTF-8, otherwise its copy with U+FFFD for each ill-formed part.
  std::string_view WellFormed(std::string_view text);

  RegexJit jit_;                             // whether patterns are JIT-compiled
  std::string sanitized_;                    // the last ill-formed text, made well-formed
  std::unique_ptr<MatchContexts> contexts_;  // the JIT stack and the limits every match runs with
  struct TransparentHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::unique_ptr<Compiled>, TransparentHash, std::equal_to<>> cache_;
};

}  // namespace quarvel::importer
