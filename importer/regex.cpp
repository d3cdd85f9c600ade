#include "importer/regex.h"

#include <algorithm>
#include <cctype>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "importer/importer_exception.h"

namespace quarvel::importer {

namespace {

// Groups numbered from this value on give nothing in a replacement.
constexpr std::size_t kMaxTemplateGroup = 15;

std::string Pcre2ErrorText(int code) {
  PCRE2_UCHAR buffer[256];
  const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
  return length < 0 ? "erreur " + std::to_string(code) : std::string(reinterpret_cast<const char*>(buffer), length);
}

std::size_t Utf8CharLength(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return std::min(length, text.size() - pos);
}

}  // namespace

struct RegexEngine::Compiled {
  std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)> code{nullptr, pcre2_code_free};
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> matchData{nullptr, pcre2_match_data_free};

  // Runs the pattern from `start`; returns the ovector on a match, nullptr otherwise.
  const PCRE2_SIZE* Match(std::string_view pattern, std::string_view text, std::size_t start) {
    const int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, 0,
                               matchData.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) return nullptr;
    if (rc < 0) {
      RaiseImporterError("Échec de l'expression régulière \"{}\" : {}", pattern, Pcre2ErrorText(rc));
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

RegexEngine::RegexEngine() = default;
RegexEngine::~RegexEngine() = default;

RegexEngine::Compiled& RegexEngine::Compile(std::string_view pattern) {
  if (const auto found = cache_.find(pattern); found != cache_.end()) return *found->second;

  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  auto compiled = std::make_unique<Compiled>();
  compiled->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &errorCode, &errorOffset, nullptr));
  if (!compiled->code) {
    RaiseImporterError("Expression régulière incorrecte \"{}\" : {} (position {})", pattern,
                       Pcre2ErrorText(errorCode), errorOffset + 1);
  }
  // Without JIT support the interpreter runs the same pattern; nothing else changes.
  pcre2_jit_compile(compiled->code.get(), PCRE2_JIT_COMPLETE);
  compiled->matchData.reset(pcre2_match_data_create_from_pattern(compiled->code.get(), nullptr));
  return *cache_.emplace(std::string(pattern), std::move(compiled)).first->second;
}

bool RegexEngine::Search(std::string_view pattern, std::string_view text) {
  return Compile(pattern).Match(pattern, text, 0) != nullptr;
}

std::string RegexEngine::ReplaceAll(std::string_view pattern, std::string_view text, std::string_view replacement) {
  Compiled& compiled = Compile(pattern);
  std::string out;
  std::size_t copied = 0;  // text before this offset is in `out`
  std::size_t start = 0;   // where the next search begins
  while (start <= text.size()) {
    const PCRE2_SIZE* ovector = compiled.Match(pattern, text, start);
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
      const std::size_t length = Utf8CharLength(text, matchEnd);
      out.append(text.substr(matchEnd, length));
      copied = start = matchEnd + length;
    }
  }
  if (copied < text.size()) out.append(text.substr(copied));
  return out;
}

}  // namespace quarvel::importer
