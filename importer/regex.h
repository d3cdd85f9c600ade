#pragma once
// Regular expressions of the engine on PCRE2: Perl syntax, UTF-8, case-sensitive, JIT-compiled, each
// distinct pattern compiled once per engine instance. Replacement templates follow the engine's own
// rules ($N, ${N}, $&, backslash escapes), written here on top of PCRE2's match data.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quarvel::importer {

// One importer's regular-expression engine. Not thread-safe: one instance per importer. A match has
// a JIT stack of up to 16 MiB; beyond it the interpreter runs with limits of steps, depth and heap,
// and a match that exceeds those raises EImporterException "Échec de l'expression régulière \"%s\" :
// %s" (the pattern, PCRE2's reason).
class RegexEngine {
 public:
  RegexEngine();
  ~RegexEngine();
  RegexEngine(const RegexEngine&) = delete;
  RegexEngine& operator=(const RegexEngine&) = delete;

  // True when the pattern matches somewhere in the text. An empty pattern matches every text.
  bool Search(std::string_view pattern, std::string_view text);

  // The text with every non-overlapping match of the pattern replaced by the template: $N and ${N}
  // stand for group N (group 0 is the whole match), $& for the whole match; a group that took no part
  // or whose number is 15 or more gives nothing; a backslash makes the next character literal; a
  // dollar sign followed by anything else is literal.
  std::string ReplaceAll(std::string_view pattern, std::string_view text, std::string_view replacement);

 private:
  struct Compiled;
  struct MatchContexts;
  Compiled& Compile(std::string_view pattern);

  std::unique_ptr<MatchContexts> contexts_;  // the JIT stack and the limits every match runs with
  struct TransparentHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::unique_ptr<Compiled>, TransparentHash, std::equal_to<>> cache_;
};

}  // namespace quarvel::importer
