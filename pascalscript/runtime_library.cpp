/*
 * Implements the fixed-signature runtime routines as plain functions over a Value array: each one
 * reads its arguments from a[0], a[1] and so on, and overwrites a[0] with its result. Bad input
 * throws ScriptRuntimeException. kLibrary ties each function to its lower-case key, display name,
 * parameter count, parameter kinds and result kind; RuntimeLibrary exposes that table and
 * FindBuiltin maps a key to its index in it. Positions and lengths in the string routines count
 * characters and are turned into UTF-8 byte offsets through tools::ByteOffset and CharCount.
 * Floating results mostly pass through CheckedFloat, so NaN or infinity ends the script.
 */
#include "pascalscript/runtime_library.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "pascalscript/arithmetic.h"
#include "pascalscript/script_engine.h"
#include "pascalscript/text_format.h"
#include "tools/utf8.h"

namespace quarvel::pascalscript {
namespace {


using TK = TypeKind;

// Shared throwers for the two floating fault messages; being [[noreturn]], callers need no code
// after them.
[[noreturn]] void InvalidFloat() { throw ScriptRuntimeException(kFloatInvalid); }
[[noreturn]] void FloatDivisionByZero() { throw ScriptRuntimeException(kFloatDivisionByZero); }

// A finite result passes through unchanged. NaN or infinity throws with the message FloatFault
// picks for it; for example, exp(1000) overflows to infinity and throws here.
double CheckedFloat(double result) {
  if (!std::isfinite(result)) throw ScriptRuntimeException(FloatFault(result));
  return result;
}

// The check must come before the cast, because converting an out-of-range or non-finite double to
// int64 is undefined behaviour in C++. The lower bound is inclusive because that value is exactly
// the smallest Int64.
std::int64_t FloatToInt64(double value) {
  // Doubles at or beyond 2^63 do not fit in an Int64.
  if (!std::isfinite(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0) {
    InvalidFloat();
  }
  return static_cast<std::int64_t>(value);
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

void SetText(Value& v, std::string text) { v = MakeString(std::move(text)); }

// Space and every control byte count as trimmable. UTF-8 multibyte sequences only use bytes of
// 0x80 and above, so they are never cut.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Only ASCII letters change; bytes of multibyte UTF-8 characters fall outside both ranges, so
// UpperCase, LowerCase and case-ignoring StringReplace leave accented letters as they are.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

void IntToStr(Value* a, int, const RuntimeContext&) { SetText(a[0], std::to_string(a[0].i)); }

// A text that parses but falls outside 32 bits is rejected like a malformed one: "3000000000"
// throws here, while StrToInt64 accepts it.
void StrToInt(Value* a, int, const RuntimeContext&) {
  const auto value = ParseInteger(TextOf(a[0]));
  if (!value || *value < INT32_MIN || *value > INT32_MAX) {
    throw ScriptRuntimeException(Quoted(TextOf(a[0])) + " n'est pas une valeur entière correcte");
  }
  a[0].SetInt(*value);
}

// Both a parse failure and an out-of-range value fall back to the default in a[1].
void StrToIntDef(Value* a, int, const RuntimeContext&) {
  const auto value = ParseInteger(TextOf(a[0]));
  a[0].SetInt(value && *value >= INT32_MIN && *value <= INT32_MAX ? *value : a[1].i);
}

void StrToInt64(Value* a, int, const RuntimeContext&) {
  const auto value = ParseInteger(TextOf(a[0]));
  if (!value) throw ScriptRuntimeException(Quoted(TextOf(a[0])) + " n'est pas une valeur entière correcte");
  a[0].SetInt(*value);
}

// Parsing uses the run's decimal separator, and a parsed value that is not finite throws through
// CheckedFloat.
void StrToFloat(Value* a, int, const RuntimeContext& context) {
  const auto value = ParseFloat(TextOf(a[0]), context.decimalSeparator);
  if (!value) throw ScriptRuntimeException(Quoted(TextOf(a[0])) + " n'est pas une valeur en virgule flottante correcte");
  a[0].SetFloat(CheckedFloat(*value));
}

void FloatToStr(Value* a, int, const RuntimeContext& context) {
  SetText(a[0], FloatToText(a[0].f, context.decimalSeparator));
}

// The format must be a FloatFormat value from 0 up to Currency. Precision and digits are clamped
// to -1000…1000 before narrowing to int, so a huge Int64 such as 5000000000 becomes 1000 instead
// of overflowing the int conversion.
void FloatToStrF(Value* a, int, const RuntimeContext& context) {
  const std::int64_t format = a[1].i;
  if (format < 0 || format > static_cast<std::int64_t>(FloatFormat::Currency)) {
    throw ScriptRuntimeException("Format de nombre invalide (" + std::to_string(format) + ")");
  }
  const auto clamped = [](std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, -1000, 1000)); };
  SetText(a[0], FloatToFormat(a[0].f, static_cast<FloatFormat>(format), clamped(a[2].i), clamped(a[3].i),
                              context.decimalSeparator));
}

// a[0] holds the format text and a[1] … a[count-1] the values it formats.
void Format(Value* a, int count, const RuntimeContext& context) {
  SetText(a[0], FormatText(TextOf(a[0]), a + 1, count - 1, context.decimalSeparator));
}

// The text between single quotes, each quote inside doubled: it's gives 'it''s'.
void QuotedStr(Value* a, int, const RuntimeContext&) {
  const std::string_view text = TextOf(a[0]);
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  quoted += '\'';
  if (static_cast<std::int64_t>(quoted.size()) > kMaxStringBytes) throw ScriptRuntimeException("Chaîne trop longue");
  SetText(a[0], std::move(quoted));
}

// An index below 1 is moved to 1; a count of 0 or less, or an index past the last character, gives
// ''. The second ByteOffset runs over the tail, so `count` is measured from `first`: Copy('héllo',
// 2, 3) starts at byte 1 and spans 'éll', 4 bytes since é takes two.
void Copy(Value* a, int, const RuntimeContext&) {
  const std::string_view text = TextOf(a[0]);
  std::int64_t index = a[1].i < 1 ? 1 : a[1].i;
  const std::int64_t count = a[2].i;
  if (count <= 0 || index > LengthOf(a[0])) {
    SetText(a[0], "");
    return;
  }
  const std::size_t first = tools::ByteOffset(text, index - 1);
  const std::size_t last = first + tools::ByteOffset(text.substr(first), count);
  SetText(a[0], std::string(text.substr(first, last - first)));
}

// An empty needle gives 0. Otherwise a byte search finds the needle and its byte position is
// turned into a 1-based character index: Pos('l', 'héllo') finds byte 3, and CharCount('hé') = 2,
// giving 3.
void Pos(Value* a, int, const RuntimeContext&) {
  const std::string_view sub = TextOf(a[0]);
  const std::string_view text = TextOf(a[1]);
  const std::size_t at = sub.empty() ? std::string_view::npos : text.find(sub);
  a[0].SetInt(at == std::string_view::npos ? 0 : tools::CharCount(text.substr(0, at)) + 1);
}

// Unlike Copy, an index below 1 does not clamp: the text stays unchanged, as it does for a count
// of 0 or an index past the end.
void Delete(Value* a, int, const RuntimeContext&) {
  const std::int64_t index = a[1].i;
  const std::int64_t count = a[2].i;
  if (index < 1 || count <= 0 || index > LengthOf(a[0])) return;
  std::string text(TextOf(a[0]));
  const std::size_t first = tools::ByteOffset(text, index - 1);
  const std::size_t last = first + tools::ByteOffset(std::string_view(text).substr(first), count);
  text.erase(first, last - first);
  SetText(a[0], std::move(text));
}

// The size check runs on byte sizes before any insertion. An index below 1 inserts at the front.
// The source text is read from a[0] before a[0] is overwritten with the result.
void Insert(Value* a, int, const RuntimeContext&) {
  // $insert(source, target, index) gives the new target.
  std::string text(TextOf(a[1]));
  if (static_cast<std::int64_t>(text.size() + TextOf(a[0]).size()) > kMaxStringBytes) {
    throw ScriptRuntimeException("Chaîne trop longue");
  }
  const std::int64_t index = a[2].i < 1 ? 1 : a[2].i;
  text.insert(tools::ByteOffset(text, index - 1), TextOf(a[0]));
  SetText(a[0], std::move(text));
}

// A negative length becomes 0. The text is first cut to `length` characters, then padded with NUL
// bytes up to that many characters: 'ab' with 4 gives 'ab' plus two NULs, and 'héllo' with 2 gives
// 'hé'. The limit check compares this character count with kMaxStringBytes.
void SetLength(Value* a, int, const RuntimeContext&) {
  const std::int64_t length = a[1].i < 0 ? 0 : a[1].i;
  if (length > kMaxStringBytes) throw ScriptRuntimeException("Chaîne trop longue (" + std::to_string(length) + ")");
  std::string text(TextOf(a[0]));
  text.resize(tools::ByteOffset(text, length));
  const std::int64_t have = tools::CharCount(text);
  text.append(static_cast<std::size_t>(length - have), '\0');
  SetText(a[0], std::move(text));
}

void UpperCase(Value* a, int, const RuntimeContext&) {
  std::string text(TextOf(a[0]));
  for (char& c : text) c = AsciiUpper(c);
  SetText(a[0], std::move(text));
}

void LowerCase(Value* a, int, const RuntimeContext&) {
  std::string text(TextOf(a[0]));
  for (char& c : text) c = AsciiLower(c);
  SetText(a[0], std::move(text));
}

// Trims a view of the text and copies it once at the end.
void TrimBoth(Value* a, bool left, bool right) {
  std::string_view text = TextOf(a[0]);
  while (left && !text.empty() && IsTrimmed(text.front())) text.remove_prefix(1);
  while (right && !text.empty() && IsTrimmed(text.back())) text.remove_suffix(1);
  SetText(a[0], std::string(text));
}

void Trim(Value* a, int, const RuntimeContext&) { TrimBoth(a, true, true); }
void TrimLeft(Value* a, int, const RuntimeContext&) { TrimBoth(a, true, false); }
void TrimRight(Value* a, int, const RuntimeContext&) { TrimBoth(a, false, true); }

// a[3] holds kReplaceAll and kIgnoreCase flags. An empty `from` leaves a[0] unchanged. The scan
// runs left to right and skips past each match, so matches never overlap: 'aaa' with 'aa' → 'b'
// and kReplaceAll gives 'ba'. Without kReplaceAll, only the first match is replaced. The length
// limit is checked after each replacement.
void StringReplace(Value* a, int, const RuntimeContext&) {
  const std::string_view text = TextOf(a[0]);
  const std::string_view from = TextOf(a[1]);
  const std::string_view to = TextOf(a[2]);
  const bool all = (a[3].i & kReplaceAll) != 0;
  const bool ignoreCase = (a[3].i & kIgnoreCase) != 0;
  if (from.empty()) return;
  const auto matchesAt = [&](std::size_t pos) {
    if (pos + from.size() > text.size()) return false;
    for (std::size_t k = 0; k < from.size(); ++k) {
      const char x = text[pos + k];
      const char y = from[k];
      if (ignoreCase ? AsciiLower(x) != AsciiLower(y) : x != y) return false;
    }
    return true;
  };
  std::string out;
  std::size_t pos = 0;
  bool replaced = false;
  while (pos < text.size()) {
    if ((all || !replaced) && matchesAt(pos)) {
      out += to;
      pos += from.size();
      replaced = true;
      if (static_cast<std::int64_t>(out.size()) > kMaxStringBytes) throw ScriptRuntimeException("Chaîne trop longue");
    } else {
      out += text[pos++];
    }
  }
  SetText(a[0], std::move(out));
}

// The range test comes before the char32_t cast, so negative and oversized values are rejected
// before they could wrap into the valid range.
void Chr(Value* a, int, const RuntimeContext&) {
  if (a[0].i < 0 || a[0].i > 0x10FFFF || !tools::IsValidCodePoint(static_cast<char32_t>(a[0].i))) {
    throw ScriptRuntimeException("Code de caractère invalide (" + std::to_string(a[0].i) + ")");
  }
  a[0].SetChar(a[0].i);
}

// Bit 0 also works for negatives in two's complement: -3 & 1 is 1.
void Odd(Value* a, int, const RuntimeContext&) { a[0].SetBool((a[0].i & 1) != 0); }
void Round(Value* a, int, const RuntimeContext&) { a[0].SetInt(FloatToInt64(std::nearbyint(a[0].f))); }
void Trunc(Value* a, int, const RuntimeContext&) { a[0].SetInt(FloatToInt64(std::trunc(a[0].f))); }
void Int(Value* a, int, const RuntimeContext&) { a[0].SetFloat(std::trunc(a[0].f)); }
void Frac(Value* a, int, const RuntimeContext&) { a[0].SetFloat(a[0].f - std::trunc(a[0].f)); }

// A negative argument throws instead of producing NaN; other results of sqrt on non-negative input
// are finite.
void Sqrt(Value* a, int, const RuntimeContext&) {
  if (a[0].f < 0) InvalidFloat();
  a[0].SetFloat(std::sqrt(a[0].f));
}
void Sin(Value* a, int, const RuntimeContext&) { a[0].SetFloat(CheckedFloat(std::sin(a[0].f))); }
void Cos(Value* a, int, const RuntimeContext&) { a[0].SetFloat(CheckedFloat(std::cos(a[0].f))); }
void Exp(Value* a, int, const RuntimeContext&) { a[0].SetFloat(CheckedFloat(std::exp(a[0].f))); }
// Zero gets the division-by-zero message and a negative argument the invalid one, both before log
// is called.
void Ln(Value* a, int, const RuntimeContext&) {
  if (a[0].f == 0) FloatDivisionByZero();
  if (a[0].f < 0) InvalidFloat();
  a[0].SetFloat(CheckedFloat(std::log(a[0].f)));
}
// Zero raised to a negative power is reported as division by zero before pow runs; any other
// non-finite result throws through CheckedFloat.
void Power(Value* a, int, const RuntimeContext&) {
  if (a[0].f == 0 && a[1].f < 0) FloatDivisionByZero();
  a[0].SetFloat(CheckedFloat(std::pow(a[0].f, a[1].f)));
}

void AbsInt(Value* a, int, const RuntimeContext&) {
  // The smallest Int64 has no positive counterpart: it stays as it is, as two's complement gives.
  a[0].SetInt(a[0].i < 0 ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(a[0].i)) : a[0].i);
}
void AbsFloat(Value* a, int, const RuntimeContext&) { a[0].SetFloat(std::fabs(a[0].f)); }
// Squaring in uint64 makes overflow wrap in two's complement instead of being undefined signed
// overflow.
void SqrInt(Value* a, int, const RuntimeContext&) {
  a[0].SetInt(static_cast<std::int64_t>(static_cast<std::uint64_t>(a[0].i) * static_cast<std::uint64_t>(a[0].i)));
}
void SqrFloat(Value* a, int, const RuntimeContext&) { a[0].SetFloat(CheckedFloat(a[0].f * a[0].f)); }

// FindBuiltin returns positions in this array. Unused `params` slots keep their default. A
// paramCount of -1 marks Format as taking any number of values after its text. Abs and Sqr each
// have an integer and a floating entry under distinct keys.
constexpr std::array kLibrary{
    Builtin{"inttostr", "IntToStr", 1, {TK::Int64}, TK::String, IntToStr},
    Builtin{"strtoint", "StrToInt", 1, {TK::String}, TK::Integer, StrToInt},
    Builtin{"strtointdef", "StrToIntDef", 2, {TK::String, TK::Int64}, TK::Integer, StrToIntDef},
    Builtin{"strtoint64", "StrToInt64", 1, {TK::String}, TK::Int64, StrToInt64},
    Builtin{"strtofloat", "StrToFloat", 1, {TK::String}, TK::Double, StrToFloat},
    Builtin{"floattostr", "FloatToStr", 1, {TK::Double}, TK::String, FloatToStr},
    Builtin{"floattostrf", "FloatToStrF", 4, {TK::Double, TK::Int64, TK::Int64, TK::Int64}, TK::String, FloatToStrF},
    Builtin{"copy", "Copy", 3, {TK::String, TK::Int64, TK::Int64}, TK::String, Copy},
    Builtin{"pos", "Pos", 2, {TK::String, TK::String}, TK::Integer, Pos},
    Builtin{"quotedstr", "QuotedStr", 1, {TK::String}, TK::String, QuotedStr},
    Builtin{"uppercase", "UpperCase", 1, {TK::String}, TK::String, UpperCase},
    Builtin{"lowercase", "LowerCase", 1, {TK::String}, TK::String, LowerCase},
    Builtin{"trim", "Trim", 1, {TK::String}, TK::String, Trim},
    Builtin{"trimleft", "TrimLeft", 1, {TK::String}, TK::String, TrimLeft},
    Builtin{"trimright", "TrimRight", 1, {TK::String}, TK::String, TrimRight},
    Builtin{"stringreplace", "StringReplace", 4, {TK::String, TK::String, TK::String, TK::Int64}, TK::String,
            StringReplace},
    Builtin{"chr", "Chr", 1, {TK::Int64}, TK::Char, Chr},
    Builtin{"odd", "Odd", 1, {TK::Int64}, TK::Boolean, Odd},
    Builtin{"round", "Round", 1, {TK::Double}, TK::Int64, Round},
    Builtin{"trunc", "Trunc", 1, {TK::Double}, TK::Int64, Trunc},
    Builtin{"int", "Int", 1, {TK::Double}, TK::Double, Int},
    Builtin{"frac", "Frac", 1, {TK::Double}, TK::Double, Frac},
    Builtin{"sqrt", "Sqrt", 1, {TK::Double}, TK::Double, Sqrt},
    Builtin{"sin", "Sin", 1, {TK::Double}, TK::Double, Sin},
    Builtin{"cos", "Cos", 1, {TK::Double}, TK::Double, Cos},
    Builtin{"exp", "Exp", 1, {TK::Double}, TK::Double, Exp},
    Builtin{"ln", "Ln", 1, {TK::Double}, TK::Double, Ln},
    Builtin{"power", "Power", 2, {TK::Double, TK::Double}, TK::Double, Power},
    Builtin{"$format", "Format", -1, {TK::String}, TK::String, Format},
    Builtin{"$delete", "Delete", 3, {TK::String, TK::Int64, TK::Int64}, TK::String, Delete},
    Builtin{"$insert", "Insert", 3, {TK::String, TK::String, TK::Int64}, TK::String, Insert},
    Builtin{"$setlength", "SetLength", 2, {TK::String, TK::Int64}, TK::String, SetLength},
    Builtin{"$absint", "Abs", 1, {TK::Int64}, TK::Int64, AbsInt},
    Builtin{"$absfloat", "Abs", 1, {TK::Double}, TK::Double, AbsFloat},
    Builtin{"$sqrint", "Sqr", 1, {TK::Int64}, TK::Int64, SqrInt},
    Builtin{"$sqrfloat", "Sqr", 1, {TK::Double}, TK::Double, SqrFloat},
};

}  // namespace

// A view of the static table; it stays valid for the whole program.
std::span<const Builtin> RuntimeLibrary() { return kLibrary; }

// Exact match on the lower-case key, so "inttostr" gives 0 and "IntToStr" gives -1.
int FindBuiltin(std::string_view key) {
  for (std::size_t k = 0; k < kLibrary.size(); ++k) {
    if (kLibrary[k].key == key) return static_cast<int>(k);
  }
  return -1;
}

}  // namespace quarvel::pascalscript
