/*
 * Turns script text into tokens one at a time. Next skips spaces and the three comment forms, then
 * reads a number, a string, a word or a punctuation mark, and stamps the token with the row and
 * column where it starts. The position, row and column are shared state that only Advance moves,
 * and it counts columns in UTF-8 characters. Errors come back as Invalid tokens carrying a French
 * message. Words are matched without regard to case against the keyword tables, which
 * TokenSpelling also uses to name a token kind in messages.
 */
#include "pascalscript/lexer.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "tools/utf8.h"

namespace quarvel::pascalscript {
namespace {

struct Keyword {
  std::string_view word;
  TokenKind kind;
};

// Entries must be in lower case, because ReadWord compares them with the lower-cased key of the
// word.
constexpr std::array kKeywords{
    Keyword{"and", TokenKind::KwAnd},         Keyword{"array", TokenKind::KwArray},
    Keyword{"begin", TokenKind::KwBegin},     Keyword{"case", TokenKind::KwCase},
    Keyword{"const", TokenKind::KwConst},     Keyword{"div", TokenKind::KwDiv},
    Keyword{"do", TokenKind::KwDo},           Keyword{"downto", TokenKind::KwDownto},
    Keyword{"else", TokenKind::KwElse},       Keyword{"end", TokenKind::KwEnd},
    Keyword{"except", TokenKind::KwExcept},   Keyword{"finally", TokenKind::KwFinally},
    Keyword{"for", TokenKind::KwFor},         Keyword{"forward", TokenKind::KwForward},
    Keyword{"function", TokenKind::KwFunction}, Keyword{"if", TokenKind::KwIf},
    Keyword{"mod", TokenKind::KwMod},         Keyword{"nil", TokenKind::KwNil},
    Keyword{"not", TokenKind::KwNot},         Keyword{"of", TokenKind::KwOf},
    Keyword{"on", TokenKind::KwOn},           Keyword{"or", TokenKind::KwOr},
    Keyword{"procedure", TokenKind::KwProcedure}, Keyword{"program", TokenKind::KwProgram},
    Keyword{"raise", TokenKind::KwRaise},     Keyword{"record", TokenKind::KwRecord},
    Keyword{"repeat", TokenKind::KwRepeat},   Keyword{"shl", TokenKind::KwShl},
    Keyword{"shr", TokenKind::KwShr},         Keyword{"then", TokenKind::KwThen},
    Keyword{"to", TokenKind::KwTo},           Keyword{"try", TokenKind::KwTry},
    Keyword{"type", TokenKind::KwType},       Keyword{"until", TokenKind::KwUntil},
    Keyword{"uses", TokenKind::KwUses},       Keyword{"var", TokenKind::KwVar},
    Keyword{"while", TokenKind::KwWhile},     Keyword{"xor", TokenKind::KwXor},
    Keyword{"out", TokenKind::KwOut},
};

// `exit`, `break`, `continue`, `true` and `false` are predeclared identifiers in Pascal, but a script
// cannot usefully redeclare them, so they are read as keywords.
constexpr std::array kReservedNames{
    Keyword{"exit", TokenKind::KwExit},     Keyword{"break", TokenKind::KwBreak},
    Keyword{"continue", TokenKind::KwContinue}, Keyword{"true", TokenKind::KwTrue},
    Keyword{"false", TokenKind::KwFalse},
};

struct Spelling {
  TokenKind kind;
  std::string_view text;
};

// French names that TokenSpelling gives to the kinds that have no keyword spelling; any kind found
// neither here nor in the keyword tables reads as "un symbole".
constexpr std::array kSpellings{
    Spelling{TokenKind::End, "la fin du script"}, Spelling{TokenKind::Identifier, "un identificateur"},
    Spelling{TokenKind::IntegerLit, "une constante entière"}, Spelling{TokenKind::FloatLit, "une constante réelle"},
    Spelling{TokenKind::StringLit, "une chaîne"}, Spelling{TokenKind::Invalid, "un symbole invalide"},
    Spelling{TokenKind::Plus, "'+'"},         Spelling{TokenKind::Minus, "'-'"},
    Spelling{TokenKind::Star, "'*'"},         Spelling{TokenKind::Slash, "'/'"},
    Spelling{TokenKind::Equal, "'='"},        Spelling{TokenKind::NotEqual, "'<>'"},
    Spelling{TokenKind::Less, "'<'"},         Spelling{TokenKind::LessEqual, "'<='"},
    Spelling{TokenKind::Greater, "'>'"},      Spelling{TokenKind::GreaterEqual, "'>='"},
    Spelling{TokenKind::LParen, "'('"},       Spelling{TokenKind::RParen, "')'"},
    Spelling{TokenKind::LBracket, "'['"},     Spelling{TokenKind::RBracket, "']'"},
    Spelling{TokenKind::Comma, "','"},        Spelling{TokenKind::Semicolon, "';'"},
    Spelling{TokenKind::Colon, "':'"},        Spelling{TokenKind::Assign, "':='"},
    Spelling{TokenKind::Dot, "'.'"},          Spelling{TokenKind::DotDot, "'..'"},
};

}  // namespace

// Only ASCII A to Z are lowered, so "BeGin" gives "begin" and the bytes of multi-byte UTF-8
// characters pass through unchanged.
std::string LowerKey(std::string_view text) {
  std::string key(text);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// Searches kSpellings first, then the two keyword tables; for example KwThen gives "'then'". The
// returned view points into static storage, so it outlives the call.
std::string_view TokenSpelling(TokenKind kind) {
  for (const auto& s : kSpellings) {
    if (s.kind == kind) return s.text;
  }
  // Built once, in the order of kKeywords followed by kReservedNames, so that the running index n
  // in the two loops below picks the quoted text of the matching entry.
  static const std::array<std::string, kKeywords.size() + kReservedNames.size()> quoted = [] {
    std::array<std::string, kKeywords.size() + kReservedNames.size()> texts;
    std::size_t n = 0;
    for (const auto& k : kKeywords) texts[n++].append("'").append(k.word).append("'");
    for (const auto& k : kReservedNames) texts[n++].append("'").append(k.word).append("'");
    return texts;
  }();
  std::size_t n = 0;
  for (const auto& k : kKeywords) {
    if (k.kind == kind) return quoted[n];
    ++n;
  }
  for (const auto& k : kReservedNames) {
    if (k.kind == kind) return quoted[n];
    ++n;
  }
  return "un symbole";
}

Lexer::Lexer(std::string_view text) : text_(text) {
  // A UTF-8 byte order mark at the start is not part of the script.
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
}

// Past the end this gives '\0', which every character test in this file rejects, so the scanning
// loops stop there.
char Lexer::Peek(std::size_t ahead) const {
  return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
}

// Does nothing at the end of the text. UTF-8 continuation bytes do not move the column, so a
// two-byte "é" adds one column; '\r' counts as a column like any other byte.
void Lexer::Advance() {
  if (pos_ >= text_.size()) return;
  const char c = text_[pos_++];
  if (c == '\n') {
    ++row_;
    column_ = 1;
  } else if (!tools::IsContinuationByte(c)) {
    ++column_;
  }
}

// An unterminated comment is reported through `error` with the position of its opening. Comments
// do not nest: the first closer of the same form ends one, so a '}' inside (* *) is ignored. A //
// comment stops before its newline, which the whitespace branch then consumes.
void Lexer::SkipSpaceAndComments(Token& error) {
  for (;;) {
    const char c = Peek();
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
      Advance();
    } else if (c == '/' && Peek(1) == '/') {
      while (pos_ < text_.size() && Peek() != '\n') Advance();
    } else if (c == '{' || (c == '(' && Peek(1) == '*')) {
      // Saved because row_ and column_ have moved on by the time the text runs out.
      const int row = row_, column = column_;
      const bool brace = c == '{';
      Advance();
      if (!brace) Advance();
      for (;;) {
        if (pos_ >= text_.size()) {
          error.kind = TokenKind::Invalid;
          error.row = row;
          error.column = column;
          error.text = "Commentaire non terminé";
          return;
        }
        if (brace && Peek() == '}') {
          Advance();
          break;
        }
        if (!brace && Peek() == '*' && Peek(1) == ')') {
          Advance();
          Advance();
          break;
        }
        Advance();
      }
    } else {
      return;
    }
  }
}

Token Lexer::Next() {
  Token error;
  SkipSpaceAndComments(error);
  // Jumping to the end of the text makes every later call find no more input instead of lexing the
  // inside of the comment.
  if (error.kind == TokenKind::Invalid) {
    pos_ = text_.size();
    return error;
  }
  // The position is taken after skipping and copied onto each token below, because the Read
  // functions return tokens that carry the default position.
  Token t;
  t.row = row_;
  t.column = column_;
  if (pos_ >= text_.size()) return t;
  const char c = Peek();
  if ((c >= '0' && c <= '9') || c == '$') {
    Token n = ReadNumber();
    n.row = t.row;
    n.column = t.column;
    return n;
  }
  // '#' also starts a string, so that quoted pieces and character codes such as 'a'#13'b' join
  // into one literal.
  if (c == '\'' || c == '#') {
    Token s = ReadString();
    s.row = t.row;
    s.column = t.column;
    return s;
  }
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
    Token w = ReadWord();
    w.row = t.row;
    w.column = t.column;
    return w;
  }
  struct Punct {
    std::string_view text;
    TokenKind kind;
  };
  // The first match wins, so each two-character form comes before its one-character prefix: "<="
  // is tested before "<", and ":=" before ":".
  static constexpr std::array kPunct{
      Punct{":=", TokenKind::Assign},      Punct{"<>", TokenKind::NotEqual},
      Punct{"<=", TokenKind::LessEqual},   Punct{">=", TokenKind::GreaterEqual},
      Punct{"..", TokenKind::DotDot},      Punct{"+", TokenKind::Plus},
      Punct{"-", TokenKind::Minus},        Punct{"*", TokenKind::Star},
      Punct{"/", TokenKind::Slash},        Punct{"=", TokenKind::Equal},
      Punct{"<", TokenKind::Less},         Punct{">", TokenKind::Greater},
      Punct{"(", TokenKind::LParen},       Punct{")", TokenKind::RParen},
      Punct{"[", TokenKind::LBracket},     Punct{"]", TokenKind::RBracket},
      Punct{",", TokenKind::Comma},        Punct{";", TokenKind::Semicolon},
      Punct{":", TokenKind::Colon},        Punct{".", TokenKind::Dot},
  };
  for (const auto& p : kPunct) {
    if (text_.substr(pos_, p.text.size()) == p.text) {
      for (std::size_t k = 0; k < p.text.size(); ++k) Advance();
      t.kind = p.kind;
      return t;
    }
  }
  // Anything else: one whole UTF-8 character, named in the message.
  const std::size_t start = pos_;
  // The whole UTF-8 sequence is consumed, so the column moves by one and the message shows the
  // full character. Bytes below 0x20 are shown as #code, for example a tab as #9.
  Advance();
  while (pos_ < text_.size() && tools::IsContinuationByte(Peek())) Advance();
  t.kind = TokenKind::Invalid;
  std::string shown(text_.substr(start, pos_ - start));
  if (shown.size() == 1 && static_cast<unsigned char>(shown[0]) < 0x20) {
    t.text = "Caractère interdit : #" + std::to_string(static_cast<unsigned char>(shown[0]));
  } else {
    t.text = "Caractère interdit : '" + shown + "'";
  }
  return t;
}

Token Lexer::ReadNumber() {
  Token t;
  const std::size_t start = pos_;
  // Hex digits are parsed into an unsigned 64-bit value and then cast, so $FFFFFFFFFFFFFFFF gives
  // -1. A seventeenth significant digit overflows and reads as "too large", and a '$' with no
  // digits reads as an invalid hex constant.
  if (Peek() == '$') {
    Advance();
    const std::size_t digits = pos_;
    while (std::isxdigit(static_cast<unsigned char>(Peek()))) Advance();
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text_.data() + digits, text_.data() + pos_, value, 16);
    if (pos_ == digits || ec != std::errc()) {
      t.kind = TokenKind::Invalid;
      t.text = pos_ == digits ? "Constante hexadécimale invalide" : "Constante entière trop grande";
      return t;
    }
    t.kind = TokenKind::IntegerLit;
    t.integer = static_cast<std::int64_t>(value);
    return t;
  }
  while (std::isdigit(static_cast<unsigned char>(Peek()))) Advance();
  bool isFloat = false;
  // A '.' belongs to the number only when a digit follows it, so "1..5" gives 1, DotDot, 5, and
  // "1." gives 1 followed by Dot.
  if (Peek() == '.' && std::isdigit(static_cast<unsigned char>(Peek(1)))) {
    isFloat = true;
    Advance();
    while (std::isdigit(static_cast<unsigned char>(Peek()))) Advance();
  }
  // An exponent is taken only when digits follow the 'e' and its optional sign; "2e" gives the
  // integer 2 followed by the identifier e.
  if ((Peek() == 'e' || Peek() == 'E') &&
      (std::isdigit(static_cast<unsigned char>(Peek(1))) ||
       ((Peek(1) == '+' || Peek(1) == '-') && std::isdigit(static_cast<unsigned char>(Peek(2)))))) {
    isFloat = true;
    Advance();
    if (Peek() == '+' || Peek() == '-') Advance();
    while (std::isdigit(static_cast<unsigned char>(Peek()))) Advance();
  }
  const std::string literal(text_.substr(start, pos_ - start));
  if (isFloat) {
    t.kind = TokenKind::FloatLit;
    t.real = std::strtod(literal.c_str(), nullptr);
    // A value out of range, such as 1e999, comes back from strtod as infinite and is refused here.
    if (!std::isfinite(t.real)) {
      t.kind = TokenKind::Invalid;
      t.text = "Constante réelle hors limites";
    }
    return t;
  }
  std::int64_t value = 0;
  // There is never a sign here because '-' is its own token, so a literal above
  // 9223372036854775807 fails with out of range and reads as "too large".
  const auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
  if (ec != std::errc()) {
    t.kind = TokenKind::Invalid;
    t.text = "Constante entière trop grande";
    return t;
  }
  t.kind = TokenKind::IntegerLit;
  t.integer = value;
  return t;
}

// string -> { "'" { char | "''" } "'" | "#" number | "#$" hexnumber }
Token Lexer::ReadString() {
  // Pieces join with nothing between them: 'ab'#65 gives "abA", and '' inside quotes gives one
  // quote. A quoted piece cannot cross a line end. charCode is set only when the literal is
  // exactly one # code, as in #65, and not for 'A' or #65#66.
  Token t;
  t.kind = TokenKind::StringLit;
  int pieces = 0;
  bool onlyCode = true;
  for (;;) {
    if (Peek() == '\'') {
      onlyCode = false;
      Advance();
      for (;;) {
        if (pos_ >= text_.size() || Peek() == '\n' || Peek() == '\r') {
          t.kind = TokenKind::Invalid;
          t.text = "Chaîne non terminée";
          return t;
        }
        if (Peek() == '\'') {
          if (Peek(1) == '\'') {
            t.text += '\'';
            Advance();
            Advance();
            continue;
          }
          Advance();
          break;
        }
        t.text += Peek();
        Advance();
      }
      ++pieces;
    } else if (Peek() == '#') {
      Advance();
      const bool hex = Peek() == '$';
      if (hex) Advance();
      const std::size_t digits = pos_;
      while (hex ? std::isxdigit(static_cast<unsigned char>(Peek()))
                 : std::isdigit(static_cast<unsigned char>(Peek()))) {
        Advance();
      }
      std::uint32_t code = 0;
      const auto [end, ec] =
          std::from_chars(text_.data() + digits, text_.data() + pos_, code, hex ? 16 : 10);
      // "#" or "#$" with no digits, an overflow, or a value that is not a valid code point is
      // refused. A valid code is appended as UTF-8, so text always holds UTF-8 bytes.
      if (pos_ == digits || ec != std::errc() || !tools::IsValidCodePoint(code)) {
        t.kind = TokenKind::Invalid;
        t.text = "Code de caractère invalide";
        return t;
      }
      tools::AppendUtf8(t.text, code);
      ++pieces;
    } else {
      break;
    }
  }
  t.charCode = onlyCode && pieces == 1;
  return t;
}

// Words are ASCII letters, digits and underscores. text keeps the spelling as written, and key,
// the lower-cased form, is what the keyword tables are searched with. A word found in neither
// table stays an Identifier.
Token Lexer::ReadWord() {
  Token t;
  const std::size_t start = pos_;
  while (std::isalnum(static_cast<unsigned char>(Peek())) || Peek() == '_') Advance();
  t.text = std::string(text_.substr(start, pos_ - start));
  t.key = LowerKey(t.text);
  t.kind = TokenKind::Identifier;
  for (const auto& k : kKeywords) {
    if (k.word == t.key) t.kind = k.kind;
  }
  for (const auto& k : kReservedNames) {
    if (k.word == t.key) t.kind = k.kind;
  }
  return t;
}

}  // namespace quarvel::pascalscript
