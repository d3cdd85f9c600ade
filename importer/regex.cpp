#include "importer/regex.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <new>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "importer/importer_exception.h"
#include "importer/regex_error_text.h"
#include "importer/sources/text_decoder.h"
#include "tools/utf8.h"

namespace quarvel::importer {

namespace {

// Groups numbered from this value on give nothing in a replacement.
constexpr std::size_t kMaxTemplateGroup = 15;

// The JIT's own stack: PCRE2's default of 32 KiB ends a plain "^(\w| )+$" on a cell of a few
// thousand characters. The memory is reserved once and used as the match needs it.
constexpr std::size_t kJitStackStart = 64 * 1024;
constexpr std::size_t kJitStackMax = 16 * 1024 * 1024;
// The interpreter, taken when even that stack runs out, works on the heap within these limits.
constexpr std::uint32_t kMatchLimit = 10'000'000;
constexpr std::uint32_t kDepthLimit = 1'000'000;
constexpr std::uint32_t kHeapLimitKiB = 256 * 1024;

// The pattern as a message shows it: a message is UTF-8 text, whatever bytes the filter held.
std::string Displayed(std::string_view pattern) {
  std::string text;
  AppendSanitizedUtf8(pattern, text);
  return text;
}

}  // namespace

// What a match runs with: the JIT stack, and the limits of the interpreter that takes over when it
// is exhausted.
struct RegexEngine::MatchContexts {
  std::unique_ptr<pcre2_jit_stack, decltype(&pcre2_jit_stack_free)> jitStack{
      pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr), pcre2_jit_stack_free};
  std::unique_ptr<pcre2_match_context, decltype(&pcre2_match_context_free)> jit{pcre2_match_context_create(nullptr),
                                                                              pcre2_match_context_free};
  std::unique_ptr<pcre2_match_context, decltype(&pcre2_match_context_free)> interpreter{
      pcre2_match_context_create(nullptr), pcre2_match_context_free};

  MatchContexts() {
    if (!jitStack || !jit || !interpreter) throw std::bad_alloc();
    pcre2_jit_stack_assign(jit.get(), nullptr, jitStack.get());
    pcre2_set_match_limit(jit.get(), kMatchLimit);
    pcre2_set_match_limit(interpreter.get(), kMatchLimit);
    pcre2_set_depth_limit(interpreter.get(), kDepthLimit);
    pcre2_set_heap_limit(interpreter.get(), kHeapLimitKiB);
  }
};

struct RegexEngine::Compiled {
  std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)> code{nullptr, pcre2_code_free};
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> matchData{nullptr, pcre2_match_data_free};
  bool jitted = false;  // the pattern has JIT-compiled code

  // Runs the pattern from `start` over `text`, which must be well-formed UTF-8 (it is not checked
  // again); returns the ovector on a match, nullptr otherwise. A match that exhausts the JIT stack
  // runs again in the interpreter.
  const PCRE2_SIZE* Match(std::string_view pattern, std::string_view text, std::size_t start,
                          const MatchContexts& contexts) {
    const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    const auto interpret = [&] {
      return pcre2_match(code.get(), subject, text.size(), start, PCRE2_NO_UTF_CHECK | PCRE2_NO_JIT, matchData.get(),
                         contexts.interpreter.get());
    };
    int rc = 0;
    if (jitted) {
      rc = pcre2_match(code.get(), subject, text.size(), start, PCRE2_NO_UTF_CHECK, matchData.get(),
                       contexts.jit.get());
      if (rc == PCRE2_ERROR_JIT_STACKLIMIT) rc = interpret();
    } else {
      rc = interpret();
    }
    if (rc == PCRE2_ERROR_NOMATCH) return nullptr;
    if (rc < 0) {
      RaiseImporterError("Échec de l'expression régulière \"{}\" : {}", Displayed(pattern), RegexErrorText(rc));
    }
    return pcre2_get_ovector_pointer(matchData.get());
  }

  // The text of group `group` of the last match, empty when it took no part or does not exist.
  std::string_view Group(std::string_view text, std::size_t group) const {
    if (group >= kMaxTemplateGroup || group >= pcre2_get_ovector_count(matchData.get())) return {};
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(matchData.get());
    if (ovector[2 * group] == PCRE2_UNSET) return {};
    return text.substr(ovector[2 * group], ovector[2 * group + 1] - ovector[2 * group]);
  }

  // Appends the replacement template, expanded for the last match, to `out`.
  void Expand(std::string_view text, std::string_view replacement, std::string& out) const {
    for (std::size_t i = 0; i < replacement.size(); ++i) {
      const char c = replacement[i];
      if (c == '\\' && i + 1 < replacement.size()) {
        out += replacement[++i];
        continue;
      }
      if (c != '$' || i + 1 == replacement.size()) {
        out += c;
        continue;
      }
      const char next = replacement[i + 1];
      if (next == '&') {
        out += Group(text, 0);
        ++i;
      } else if (std::isdigit(static_cast<unsigned char>(next))) {
        std::size_t end = i + 1;
        std::size_t group = 0;
        while (end < replacement.size() && std::isdigit(static_cast<unsigned char>(replacement[end]))) {
          group = std::min<std::size_t>(group * 10 + static_cast<std::size_t>(replacement[end] - '0'), kMaxTemplateGroup);
          ++end;
        }
        out += Group(text, group);
        i = end - 1;
      } else if (next == '{') {
        std::size_t end = i + 2;
        std::size_t group = 0;
        while (end < replacement.size() && std::isdigit(static_cast<unsigned char>(replacement[end]))) {
          group = std::min<std::size_t>(group * 10 + static_cast<std::size_t>(replacement[end] - '0'), kMaxTemplateGroup);
          ++end;
        }
        if (end > i + 2 && end < replacement.size() && replacement[end] == '}') {
          out += Group(text, group);
          i = end;
        } else {
          out += c;
        }
      } else {
        out += c;
      }
    }
  }
};

RegexEngine::RegexEngine(RegexJit jit) : jit_(jit), contexts_(std::make_unique<MatchContexts>()) {}
RegexEngine::~RegexEngine() = default;

RegexEngine::Compiled& RegexEngine::Compile(std::string_view pattern) {
  if (const auto found = cache_.find(pattern); found != cache_.end()) return *found->second;

  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  auto compiled = std::make_unique<Compiled>();
  compiled->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF, &errorCode, &errorOffset, nullptr));
  if (!compiled->code) {
    RaiseImporterError("Expression régulière incorrecte \"{}\" : {} (position {})", Displayed(pattern),
                       RegexErrorText(errorCode), errorOffset + 1);
  }
  // Without JIT support the interpreter runs the same pattern; nothing else changes.
  compiled->jitted = jit_ == RegexJit::On && pcre2_jit_compile(compiled->code.get(), PCRE2_JIT_COMPLETE) == 0;
  compiled->matchData.reset(pcre2_match_data_create_from_pattern(compiled->code.get(), nullptr));
  return *cache_.emplace(std::string(pattern), std::move(compiled)).first->second;
}

std::string_view RegexEngine::WellFormed(std::string_view text) {
  if (IsValidUtf8(text)) return text;
  sanitized_.clear();
  AppendSanitizedUtf8(text, sanitized_);
  return sanitized_;
}

bool RegexEngine::Search(std::string_view pattern, std::string_view text, Utf8Text kind) {
  Compiled& compiled = Compile(pattern);
  const std::string_view subject = kind == Utf8Text::WellFormed ? text : WellFormed(text);
  return compiled.Match(pattern, subject, 0, *contexts_) != nullptr;
}

std::string RegexEngine::ReplaceAll(std::string_view pattern, std::string_view original, std::string_view replacement) {
  Compiled& compiled = Compile(pattern);
  const std::string_view text = WellFormed(original);
  std::string out;
  std::size_t copied = 0;  // text before this offset is in `out`
  std::size_t start = 0;   // where the next search begins
  while (start <= text.size()) {
    const PCRE2_SIZE* ovector = compiled.Match(pattern, text, start, *contexts_);
    if (ovector == nullptr) break;
    const std::size_t matchStart = ovector[0];
    const std::size_t matchEnd = ovector[1];
    out.append(text.substr(copied, matchStart - copied));
    compiled.Expand(text, replacement, out);
    copied = matchEnd;
    if (matchEnd > matchStart) {
      start = matchEnd;
    } else {
      // An empty match: keep the next character and search after it, so the loop always advances.
      if (matchEnd == text.size()) break;
      const std::size_t length = tools::CharSizeAt(text, matchEnd);
      out.append(text.substr(matchEnd, length));
      copied = start = matchEnd + length;
    }
  }
  if (copied < text.size()) out.append(text.substr(copied));
  return out;
}

}  // namespace quarvel::importer
