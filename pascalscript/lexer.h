// The lexer of the script language: turns the script text into tokens with their row and column.
// Keywords and identifiers are case-insensitive; identifiers keep their spelling and carry a lower-case
// key for lookups.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarvel::pascalscript {

enum class TokenKind : std::uint8_t {
  End,          // end of the text
  Identifier,   // text: spelling, key: lower case
  IntegerLit,   // integer: the value
  FloatLit,     // real: the value
  StringLit,    // text: the decoded UTF-8 text (quotes undoubled, #n codes applied)
  Invalid,      // text: what went wrong ("Unterminated string", "Illegal character '…'")
  // punctuation
  Plus, Minus, Star, Slash, Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual,
  LParen, RParen, LBracket, RBracket, Comma, Semicolon, Colon, Assign, Dot, DotDot,
  // keywords
  KwAnd, KwArray, KwBegin, KwCase, KwConst, KwDiv, KwDo, KwDownto, KwElse, KwEnd, KwExcept,
  KwExit, KwFinally, KwFor, KwForward, KwFunction, KwIf, KwMod, KwNil, KwNot, KwOf, KwOn, KwOr,
  KwProcedure, KwProgram, KwRaise, KwRecord, KwRepeat, KwShl, KwShr, KwThen, KwTo, KwTry, KwType,
  KwUntil, KwUses, KwVar, KwWhile, KwXor, KwBreak, KwContinue, KwTrue, KwFalse, KwOut,
};

struct Token {
  TokenKind kind = TokenKind::End;
  int row = 1;            // line from 1
  int column = 1;         // column from 1 (in characters)
  std::string text;       // identifier spelling or string literal contents
  std::string key;        // identifier in lower case
  std::int64_t integer = 0;
  double real = 0;
  bool charCode = false;  // StringLit made of exactly one #n code (a Char, even when n > 127)
};

// `text` with ASCII letters in lower case: the key of an identifier.
std::string LowerKey(std::string_view text);

// Spelling of a token kind for messages ("';'", "'begin'", "identifier").
std::string_view TokenSpelling(TokenKind kind);

class Lexer {
 public:
  explicit Lexer(std::string_view text);
  Token Next();

 private:
  char Peek(std::size_t ahead = 0) const;
  void Advance();
  void SkipSpaceAndComments(Token& error);
  Token ReadNumber();
  Token ReadString();
  Token ReadWord();

  std::string_view text_;
  std::size_t pos_ = 0;
  int row_ = 1;
  int column_ = 1;
};

}  // namespace quarvel::pascalscript
