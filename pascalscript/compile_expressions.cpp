// The expressions of the compiler: operators by table, constant folding, variables and their
// selectors, conversions, and calls of script, host and library routines.
#include <cmath>
#include <optional>

#include "pascalscript/arithmetic.h"
#include "pascalscript/compiler.h"
#include "pascalscript/operator_tables.h"
#include "pascalscript/runtime_library.h"
#include "tools/utf8.h"

namespace quarvel::pascalscript {
namespace {

// Maps a type's kind to the class that operator selection works on. Integer, Byte, Word, ShortInt
// and SmallInt all share I32, and Double and Single share Float. Any other kind (arrays, records,
// nil, exceptions) yields nullopt, which makes Binary and Unary reject the operator.
std::optional<Class> ClassOf(const Type* type) {
  switch (type->kind) {
    case TypeKind::Integer:
    case TypeKind::Byte:
    case TypeKind::Word:
    case TypeKind::ShortInt:
    case TypeKind::SmallInt: return Class::I32;
    case TypeKind::Cardinal: return Class::U32;
    case TypeKind::Int64: return Class::I64;
    case TypeKind::Double:
    case TypeKind::Single: return Class::Float;
    case TypeKind::Boolean: return Class::Bool;
    case TypeKind::Char: return Class::Char;
    case TypeKind::String: return Class::String;
    default: return std::nullopt;
  }
}

// Only the four number classes count here; Bool, Char and String are never numeric, so they never
// mix with numbers in Unify.
bool IsNumericClass(Class c) { return c == Class::I32 || c == Class::U32 || c == Class::I64 || c == Class::Float; }

// The class both operands of `op` are brought to, or nullopt when the operator does not apply.
std::optional<Class> Unify(TokenKind op, Class a, Class b) {
  // Float wins over every integer class, and '/' forces Float even for two integers, so 7 / 2
  // folds to 3.5. Cardinal with Integer becomes I64 because only a 64-bit class holds both
  // 0..4294967295 and the negative Integers; two Cardinals stay U32.
  if (IsNumericClass(a) && IsNumericClass(b)) {
    if (op == TokenKind::Slash || a == Class::Float || b == Class::Float) return Class::Float;
    if (a == Class::I64 || b == Class::I64) return Class::I64;
    if (a == Class::U32 && b == Class::U32) return Class::U32;
    if (a == Class::U32 || b == Class::U32) return Class::I64;
    return Class::I32;
  }
  // Boolean only pairs with Boolean; Boolean with a number yields nullopt and the operator is
  // rejected.
  if (a == Class::Bool && b == Class::Bool) return Class::Bool;
  const bool textA = a == Class::Char || a == Class::String;
  const bool textB = b == Class::Char || b == Class::String;
  if (textA && textB) {
    // Two Chars stay Char for comparisons, but with '+' they become String, so 'a' + 'b' is a
    // concatenation; Char with String always unifies as String.
    if (a == Class::Char && b == Class::Char && op != TokenKind::Plus) return Class::Char;
    return Class::String;
  }
  return std::nullopt;
}

// Picks one representative type per class (Integer for I32, Double for Float), which Binary
// converts both operands to. The Void return is only reached for a value outside the listed
// enumerators.
TypeKind KindOfClass(Class c) {
  switch (c) {
    case Class::I32: return TypeKind::Integer;
    case Class::U32: return TypeKind::Cardinal;
    case Class::I64: return TypeKind::Int64;
    case Class::Float: return TypeKind::Double;
    case Class::Bool: return TypeKind::Boolean;
    case Class::Char: return TypeKind::Char;
    case Class::String: return TypeKind::String;
  }
  return TypeKind::Void;
}

// Structural equality: dynamic arrays match on element type, static arrays also on both bounds.
// Records and open arrays match only when they are the same Type object, caught by the pointer
// test above; every other kind matches on its kind alone.
bool SameType(const Type* a, const Type* b) {
  if (a == b) return true;
  if (a->kind != b->kind) return false;
  switch (a->kind) {
    case TypeKind::DynArray: return SameType(a->element, b->element);
    case TypeKind::StaticArray: return a->low == b->low && a->high == b->high && SameType(a->element, b->element);
    case TypeKind::Record:
    case TypeKind::OpenArray: return false;
    default: return true;  // scalar types of one kind (Real and Double…)
  }
}

// Three-way compare that dispatches on a's kind only, so both values must already share one
// representation; Binary converts both operands to the unified class first. Integers, Chars and
// Booleans all compare through i. With a NaN neither test holds and 0 comes back, which Binary
// overrides.
int Compare(const Value& a, const Value& b) {
  if (a.kind == ValueKind::Float) return a.f < b.f ? -1 : (a.f > b.f ? 1 : 0);
  if (a.kind == ValueKind::String) {
    const int c = TextOf(a).compare(TextOf(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Operators

// expression -> simple-expression [ ( '=' | '<>' | '<' | '<=' | '>' | '>=' ) simple-expression ]
Compiler::Operand Compiler::Expression() {
  NestingGuard guard(*this);
  Operand left = SimpleExpression();
  // Only one comparison is taken, so comparisons do not chain: in a < b < c the second '<' is left
  // for the caller.
  if (IsComparison(token_.kind)) {
    // The operator token is copied before Advance so that errors in Binary point at the operator,
    // not at the right operand.
    const Token at = token_;
    Advance();
    Operand right = SimpleExpression();
    return Binary(at.kind, std::move(left), std::move(right), at);
  }
  return left;
}

// simple-expression -> term { ( '+' | '-' | 'or' | 'xor' ) term }
Compiler::Operand Compiler::SimpleExpression() {
  Operand left = Term();
  for (;;) {
    const TokenKind op = token_.kind;
    if (op != TokenKind::Plus && op != TokenKind::Minus && op != TokenKind::KwOr && op != TokenKind::KwXor) {
      return left;
    }
    const Token at = token_;
    Advance();
    // Short-circuit evaluation applies only when the option is on and the left side is Boolean; an
    // Integer 'or' stays bitwise through Binary. ShortCircuit reads the right-hand Term itself, so
    // none is parsed here.
    if (op == TokenKind::KwOr && shortCircuit_ && left.type->kind == TypeKind::Boolean) {
      left = ShortCircuit(op, std::move(left));
    } else {
      Operand right = Term();
      left = Binary(op, std::move(left), std::move(right), at);
    }
  }
}

// term -> factor { ( '*' | '/' | 'div' | 'mod' | 'and' | 'shl' | 'shr' ) factor }
Compiler::Operand Compiler::Term() {
  // Same loop as SimpleExpression one level down: 'and' binds like '*', so its right operand is a
  // Factor.
  Operand left = Factor();
  for (;;) {
    const TokenKind op = token_.kind;
    if (op != TokenKind::Star && op != TokenKind::Slash && op != TokenKind::KwDiv && op != TokenKind::KwMod &&
        op != TokenKind::KwAnd && op != TokenKind::KwShl && op != TokenKind::KwShr) {
      return left;
    }
    const Token at = token_;
    Advance();
    // A Boolean 'and' with short-circuiting on hands the rest to ShortCircuit, which parses the
    // right Factor only after emitting the skip jump.
    if (op == TokenKind::KwAnd && shortCircuit_ && left.type->kind == TypeKind::Boolean) {
      left = ShortCircuit(op, std::move(left));
    } else {
      Operand right = Factor();
      left = Binary(op, std::move(left), std::move(right), at);
    }
  }
}

// factor -> integer | real | string | 'true' | 'false' | 'nil' | '(' expression ')' value-selectors
//         | 'not' factor | ( '-' | '+' ) factor | identifier-factor
Compiler::Operand Compiler::Factor() {
  // Every literal case returns k as a constant operand; the other cases ignore k and build their
  // own operand.
  NestingGuard guard(*this);
  Operand k;
  k.isConst = true;
  const Token at = token_;
  switch (token_.kind) {
    case TokenKind::IntegerLit:
      k.constant.SetInt(token_.integer);
      // A literal that fits in 32 bits is an Integer, anything larger an Int64; e.g. 3000000000
      // exceeds INT32_MAX (2147483647) and is typed Int64.
      k.type = Builtin(token_.integer >= INT32_MIN && token_.integer <= INT32_MAX ? TypeKind::Integer : TypeKind::Int64);
      Advance();
      return k;
    case TokenKind::FloatLit:
      k.constant.SetFloat(token_.real);
      k.type = Builtin(TypeKind::Double);
      Advance();
      return k;
    case TokenKind::StringLit:
      // A literal of exactly one character, or one written as a character code, becomes a Char
      // holding the first decoded UTF-8 character; '' and longer texts are Strings.
      if (token_.charCode || (!token_.text.empty() && tools::CharCount(token_.text) == 1)) {
        k.constant.SetChar(tools::DecodeAt(token_.text, 0, tools::CharSizeAt(token_.text, 0)));
        k.type = Builtin(TypeKind::Char);
      } else {
        k.constant = MakeString(token_.text);
        k.type = Builtin(TypeKind::String);
      }
      Advance();
      return k;
    case TokenKind::KwTrue:
    case TokenKind::KwFalse:
      k.constant.SetBool(token_.kind == TokenKind::KwTrue);
      k.type = Builtin(TypeKind::Boolean);
      Advance();
      return k;
    case TokenKind::KwNil:
      // nil is a null Object constant of type Nil; Convert lets it into any dynamic array.
      k.constant.SetObject(ValueKind::Object, nullptr);
      k.type = Builtin(TypeKind::Nil);
      Advance();
      return k;
    case TokenKind::LParen: {
      Advance();
      Operand inner = Expression();
      Expect(TokenKind::RParen);
      // A parenthesised expression may be followed by '[' or '.', but what it selects is
      // read-only.
      return ValueSelectors(std::move(inner));
    }
    case TokenKind::KwNot:
    case TokenKind::Minus:
    case TokenKind::Plus: {
      Advance();
      // The sign or 'not' applies to the next Factor only, so -a * b is (-a) * b, and the
      // recursion lets 'not not x' nest.
      Operand operand = Factor();
      return Unary(at.kind, std::move(operand), at);
    }
    case TokenKind::Identifier: return IdentifierFactor();
    default: Fail("Expression attendue");
  }
}

// Finds the common class of both operands, checks that the operator has a comparison entry or a
// rule for that class, converts both to the class's representative type, then either folds two
// constants or emits one instruction into a fresh temporary.
Compiler::Operand Compiler::Binary(TokenKind op, Operand left, Operand right, const Token& at) {
  const auto classA = ClassOf(left.type);
  const auto classB = ClassOf(right.type);
  std::optional<Class> cls;
  if (classA && classB) cls = Unify(op, *classA, *classB);
  const BinaryRule* rule = nullptr;
  // Comparisons need only a unified class, not a kBinaryRules entry; for other operators the whole
  // table is scanned and the last matching entry wins.
  const ComparisonRule* comparison = FindComparison(op);
  if (cls && !comparison) {
    for (const auto& r : kBinaryRules) {
      if (r.op == op && r.operands == *cls) rule = &r;
    }
  }
  // Rejects operands without a class, classes that do not unify (Boolean with Integer) and
  // operators with no rule for the unified class.
  if (!cls || (!comparison && rule == nullptr)) FailAt(at, "Opérateur non applicable à ce type d'opérande");

  // Both sides go to the class's representative type; a Byte operand in an I32 operation fits
  // Integer's range, so Convert only retypes it and emits nothing.
  const Type* classType = Builtin(KindOfClass(*cls));
  left = Convert(std::move(left), classType, at);
  right = Convert(std::move(right), classType, at);
  const Type* resultType = comparison ? Builtin(TypeKind::Boolean) : classType;
  Op code = Op::Nop;
  if (comparison) {
    // Char, Boolean and the integer classes all use the ordinal comparison opcode; only Float and
    // String have their own.
    code = *cls == Class::Float ? comparison->floating : (*cls == Class::String ? comparison->text : comparison->ordinal);
  } else {
    code = rule->code;
  }

  // Two constants are computed now with the same opcode selection as the emitted path, and the
  // result stays a constant.
  if (left.isConst && right.isConst) {
    const Value& a = left.constant;
    const Value& b = right.constant;
    Operand k;
    k.isConst = true;
    k.type = resultType;
    if (comparison) {
      const int c = Compare(a, b);
      bool v = false;
      switch (op) {
        case TokenKind::Equal: v = c == 0; break;
        case TokenKind::NotEqual: v = c != 0; break;
        case TokenKind::Less: v = c < 0; break;
        case TokenKind::LessEqual: v = c <= 0; break;
        case TokenKind::Greater: v = c > 0; break;
        default: v = c >= 0; break;
      }
      // Any comparison involving NaN is false except '<>', which is true; Compare alone would
      // report NaN as equal.
      if (*cls == Class::Float && (std::isnan(a.f) || std::isnan(b.f))) v = op == TokenKind::NotEqual;
      k.constant.SetBool(v);
      return k;
    }
    const bool divides = code == Op::DivI32 || code == Op::ModI32 || code == Op::DivI64 || code == Op::ModI64;
    // Integer div and mod by a constant zero is a compile-time error; the float division check is
    // separate below.
    if (divides && b.i == 0) FailAt(at, kDivisionByZero);
    switch (code) {
      // 32-bit results are computed by the 64-bit helpers and then passed through WrapI32, so the
      // value kept stays a 32-bit quantity.
      case Op::AddI32: k.constant.SetInt(WrapI32(AddWrap(a.i, b.i))); break;
      case Op::SubI32: k.constant.SetInt(WrapI32(SubWrap(a.i, b.i))); break;
      case Op::MulI32: k.constant.SetInt(WrapI32(MulWrap(a.i, b.i))); break;
      case Op::DivI32: k.constant.SetInt(WrapI32(DivTrunc(a.i, b.i))); break;
      case Op::ModI32: k.constant.SetInt(WrapI32(ModTrunc(a.i, b.i))); break;
      case Op::AddI64: k.constant.SetInt(AddWrap(a.i, b.i)); break;
      case Op::SubI64: k.constant.SetInt(SubWrap(a.i, b.i)); break;
      case Op::MulI64: k.constant.SetInt(MulWrap(a.i, b.i)); break;
      case Op::DivI64: k.constant.SetInt(DivTrunc(a.i, b.i)); break;
      case Op::ModI64: k.constant.SetInt(ModTrunc(a.i, b.i)); break;
      case Op::AndI: k.constant.SetInt(a.i & b.i); break;
      case Op::OrI: k.constant.SetInt(a.i | b.i); break;
      case Op::XorI: k.constant.SetInt(a.i ^ b.i); break;
      case Op::ShlI32: k.constant.SetInt(Shl32(a.i, b.i)); break;
      case Op::ShrI32: k.constant.SetInt(Shr32(a.i, b.i)); break;
      case Op::ShlI64: k.constant.SetInt(Shl64(a.i, b.i)); break;
      case Op::ShrI64: k.constant.SetInt(Shr64(a.i, b.i)); break;
      case Op::AddF: k.constant.SetFloat(a.f + b.f); break;
      case Op::SubF: k.constant.SetFloat(a.f - b.f); break;
      case Op::MulF: k.constant.SetFloat(a.f * b.f); break;
      case Op::DivF:
        if (b.f == 0) FailAt(at, kDivisionByZero);
        k.constant.SetFloat(a.f / b.f);
        break;
      // Booleans are held in i, so the bitwise result is turned back into a plain true or false.
      case Op::AndB: k.constant.SetBool((a.i & b.i) != 0); break;
      case Op::OrB: k.constant.SetBool((a.i | b.i) != 0); break;
      case Op::XorB: k.constant.SetBool((a.i ^ b.i) != 0); break;
      // Char operands were already converted to String constants, so both sides have text here.
      case Op::Concat: k.constant = MakeString(std::string(TextOf(a)) + std::string(TextOf(b))); break;
      default: break;
    }
    // U32 results are brought back to Cardinal's range, as the emitted path does with Op::Narrow.
    if (*cls == Class::U32) k.constant.SetInt(NarrowTo(TypeKind::Cardinal, k.constant.i));
    // A folded float that overflows, or is NaN, fails at compile time; e.g. 1e308 * 10 is
    // infinite.
    if (k.constant.kind == ValueKind::Float && !std::isfinite(k.constant.f)) FailAt(at, FloatFault(k.constant.f));
    return k;
  }

  // x + constant and x - constant on Integers take the constant as an immediate operand.
  if ((code == Op::AddI32 || code == Op::SubI32) && right.isConst && !left.isConst &&
      right.constant.i > INT32_MIN && right.constant.i <= INT32_MAX) {
    // INT32_MIN is excluded from the range test because x - (-2147483648) would negate it beyond
    // int's range. A subtraction adds the negated constant: x - 5 emits AddImmI32 with -5.
    const int imm = static_cast<int>(code == Op::AddI32 ? right.constant.i : -right.constant.i);
    // The operand is freed before the result is allocated, so the result can take its register
    // when left was a releasable temporary.
    Free(left);
    const int dst = AllocTemp();
    Emit(Op::AddImmI32, dst, left.reg, imm);
    Operand result;
    result.type = resultType;
    result.reg = dst;
    result.temp = true;
    return result;
  }

  // Both operands are placed in registers before either is released; the higher register is
  // released first, matching the stack order in which temporaries are taken.
  const int a = ToRegister(left);
  const int b = ToRegister(right);
  if (left.reg > right.reg) {
    Free(left);
    Free(right);
  } else {
    Free(right);
    Free(left);
  }
  const int dst = AllocTemp();
  Emit(code, dst, a, b);
  // A U32 result is narrowed at run time to Cardinal; comparisons give a Boolean and need no
  // narrowing.
  if (*cls == Class::U32 && !comparison) Emit(Op::Narrow, dst, dst, static_cast<int>(TypeKind::Cardinal));
  Operand result;
  result.type = resultType;
  result.reg = dst;
  result.temp = true;
  return result;
}

// Keeps the left value in t, reusing it when it is already the topmost temporary. The jump skips
// the right side once the result is decided (false for 'and', true for 'or'), leaving the left
// value in t; otherwise the right value overwrites t. E.g. a and b: t := a; if not t jump; t := b.
Compiler::Operand Compiler::ShortCircuit(TokenKind op, Operand left) {
  int t = -1;
  if (!left.isConst && left.temp && left.reg == nextReg_ - 1) {
    t = left.reg;
  } else {
    t = AllocTemp();
    MoveTo(left, t);
  }
  const int jump = Emit(op == TokenKind::KwAnd ? Op::JumpIfFalse : Op::JumpIfTrue, t, 0);
  const Token at = token_;
  // The right side is parsed at the operator's own precedence: a Factor for 'and', a Term for
  // 'or'.
  Operand right = op == TokenKind::KwAnd ? Factor() : Term();
  // The caller checked only the left side; the right side must be Boolean too.
  RequireBoolean(right, at);
  MoveTo(right, t);
  // Resetting the top to t + 1 drops every temporary the right side used, leaving t as the only
  // live result.
  nextReg_ = t + 1;
  // The jump target is the first instruction after the right side, so both paths end with the
  // result in t.
  PatchHere({jump});
  Operand result;
  result.type = Builtin(TypeKind::Boolean);
  result.reg = t;
  result.temp = true;
  return result;
}

Compiler::Operand Compiler::Unary(TokenKind op, Operand operand, const Token& at) {
  const auto cls = ClassOf(operand.type);
  if (!cls) FailAt(at, "Opérateur non applicable à ce type d'opérande");
  // Unary plus emits nothing and keeps the operand, constness included; it only requires a number.
  if (op == TokenKind::Plus) {
    if (!IsNumericClass(*cls)) FailAt(at, "Opérateur non applicable à ce type d'opérande");
    return operand;
  }
  Op code = Op::Nop;
  const Type* type = operand.type;
  if (op == TokenKind::KwNot) {
    if (*cls == Class::Bool) {
      code = Op::NotB;
    } else if (IsNumericClass(*cls) && *cls != Class::Float) {
      code = Op::NotI;
    } else {
      FailAt(at, "Opérateur non applicable à ce type d'opérande");
    }
  } else {
    switch (*cls) {
      // Any negated integer below Int64 that is not Cardinal becomes Integer. Cardinal is negated
      // as Int64, since its negation can fall below zero: -Cardinal(5) is Int64 -5. Float keeps
      // its type, so a negated Single stays Single.
      case Class::I32: code = Op::NegI32; type = Builtin(TypeKind::Integer); break;
      case Class::U32:
      case Class::I64: code = Op::NegI64; type = Builtin(TypeKind::Int64); break;
      case Class::Float: code = Op::NegF; break;
      default: FailAt(at, "Opérateur non applicable à ce type d'opérande");
    }
  }
  // A complement of a Byte, Word, ShortInt, SmallInt or Cardinal is narrowed back to its own kind;
  // e.g. ~0 is -1, which lies outside Byte's range.
  const bool narrow = code == Op::NotI && type->kind != TypeKind::Integer && type->kind != TypeKind::Int64;
  if (operand.isConst) {
    Value& v = operand.constant;
    switch (code) {
      // A Boolean constant flips: any nonzero i becomes false, zero becomes true.
      case Op::NotB: v.SetBool(v.i == 0); break;
      case Op::NotI: v.SetInt(narrow ? NarrowTo(type->kind, ~v.i) : ~v.i); break;
      case Op::NegI32: v.SetInt(WrapI32(SubWrap(0, v.i))); break;
      case Op::NegI64: v.SetInt(SubWrap(0, v.i)); break;
      // The only code left here is NegF.
      default: v.SetFloat(-v.f); break;
    }
    operand.type = type;
    return operand;
  }
  // Freed before allocating, as in Binary, so the result can take the operand's register.
  Free(operand);
  const int dst = AllocTemp();
  Emit(code, dst, operand.reg);
  if (narrow) Emit(Op::Narrow, dst, dst, static_cast<int>(type->kind));
  Operand result;
  result.type = type;
  result.reg = dst;
  result.temp = true;
  return result;
}

// ---------------------------------------------------------------------------------------------
// Conversions

Compiler::Operand Compiler::Convert(Operand operand, const Type* target, const Token& at) {
  const Type* source = operand.type;
  // Type identity is by pointer; an identical type needs neither code nor retyping.
  if (source == target) return operand;
  // retyped changes only the static type and emits nothing; converted emits one conversion, into
  // the operand's own register when it is a temporary and into a fresh one otherwise.
  const auto retyped = [&]() {
    operand.type = target;
    return operand;
  };
  const auto resultRegister = [&]() {
    if (operand.temp) return operand.reg;
    Free(operand);
    return AllocTemp();
  };
  const auto converted = [&](Op op, int c = 0) {
    const int dst = resultRegister();
    Emit(op, dst, operand.reg, c);
    Operand result;
    result.type = target;
    result.reg = dst;
    result.temp = true;
    return result;
  };
  // Integer constants are narrowed now. A variable whose whole range fits the target (Byte to
  // Integer) is only retyped; otherwise (Integer to Byte) a run-time Narrow is emitted.
  if (target->IsInteger() && source->IsInteger()) {
    if (operand.isConst) {
      operand.constant.SetInt(NarrowTo(target->kind, operand.constant.i));
      return retyped();
    }
    if (OrdinalLow(*source) >= OrdinalLow(*target) && OrdinalHigh(*source) <= OrdinalHigh(*target)) return retyped();
    return converted(Op::Narrow, static_cast<int>(target->kind));
  }
  if (target->IsFloat() && source->IsInteger()) {
    if (operand.isConst) {
      operand.constant.SetFloat(static_cast<double>(operand.constant.i));
      // For a Single target the constant is rounded through float so it holds the value a Single
      // would.
      if (target->kind == TypeKind::Single) operand.constant.SetFloat(static_cast<float>(operand.constant.f));
      return retyped();
    }
    Operand asFloat = converted(Op::IntToFloat);
    // The Single rounding is done in place on the register that IntToFloat just wrote.
    if (target->kind == TypeKind::Single) Emit(Op::ToSingle, asFloat.reg, asFloat.reg);
    return asFloat;
  }
  if (target->IsFloat() && source->IsFloat()) {
    // Any float to Double is only retyped; only Double to Single needs rounding.
    if (target->kind == TypeKind::Double) return retyped();
    if (operand.isConst) {
      operand.constant.SetFloat(static_cast<float>(operand.constant.f));
      // A Double constant too large for Single rounds to infinity and is rejected; e.g. 1e300.
      if (!std::isfinite(operand.constant.f)) FailAt(at, kFloatOverflow);
      return retyped();
    }
    return converted(Op::ToSingle);
  }
  if (target->kind == TypeKind::String && source->kind == TypeKind::Char) {
    if (operand.isConst) {
      operand.constant = MakeString(CharToText(operand.constant.i));
      return retyped();
    }
    return converted(Op::CharToString);
  }
  // A String becomes a Char only as a constant of exactly one character; a String variable falls
  // through to the type error, since SameType fails on differing kinds.
  if (target->kind == TypeKind::Char && source->kind == TypeKind::String && operand.isConst &&
      LengthOf(operand.constant) == 1) {
    const std::string_view text = TextOf(operand.constant);
    operand.constant.SetChar(tools::DecodeAt(text, 0, tools::CharSizeAt(text, 0)));
    return retyped();
  }
  // nil is accepted by dynamic arrays only; other targets reach SameType and fail.
  if (target->kind == TypeKind::DynArray && source->kind == TypeKind::Nil) return retyped();
  // Distinct type objects that are structurally equal, such as two dynamic array types with the
  // same element, are accepted without code.
  if (SameType(target, source)) return retyped();
  FailAt(at, "Types incompatibles : '" + target->name + "' et '" + source->name + "'");
}

// ---------------------------------------------------------------------------------------------
// Variables

// identifier-factor -> constant value-selectors | variable | call value-selectors
//                    | type-name '(' expression ')'
Compiler::Operand Compiler::IdentifierFactor() {
  const Token at = token_;
  // Identifiers are looked up by their key, not by their text as written; the text is used only in
  // the error message.
  const Symbol* symbol = Lookup(token_.key);
  if (symbol == nullptr) Fail("Identificateur inconnu : '" + token_.text + "'");
  Advance();
  switch (symbol->kind) {
    case Symbol::Kind::Constant: {
      Operand k;
      k.isConst = true;
      // A constant symbol yields a constant operand, so selectors on it read the constant and
      // arithmetic on it can still fold.
      k.constant = symbol->value;
      k.type = symbol->type;
      return ValueSelectors(std::move(k));
    }
    case Symbol::Kind::Variable:
    // Exception symbols are read like variables; VariableOf makes them read-only.
    case Symbol::Kind::Exception: return Load(Selectors(VariableOf(*symbol, at)));
    case Symbol::Kind::Type: {
      // A typecast between ordinal types, or to a number or a text.
      const Type* target = symbol->type;
      Expect(TokenKind::LParen);
      const Token valueAt = token_;
      Operand value = Expression();
      Expect(TokenKind::RParen);
      // Ordinal casts narrow the value to the target kind: Boolean(2) gives true, Char(65) gives
      // the Char with code 65.
      if (target->IsOrdinal() && value.type->IsOrdinal()) {
        if (value.isConst) {
          const std::int64_t v = NarrowTo(target->kind, value.constant.i);
          switch (target->kind) {
            case TypeKind::Boolean: value.constant.SetBool(v != 0); break;
            case TypeKind::Char: value.constant.SetChar(v); break;
            default: value.constant.SetInt(v); break;
          }
          value.type = target;
          return value;
        }
        // At run time every ordinal cast, Boolean and Char included, is a single Narrow to the
        // target kind.
        Free(value);
        const int dst = AllocTemp();
        Emit(Op::Narrow, dst, value.reg, static_cast<int>(target->kind));
        Operand result;
        result.type = target;
        result.reg = dst;
        result.temp = true;
        return result;
      }
      // A float target accepts any numeric value, a String target a Char or String; both go
      // through Convert. Any other pair is an invalid cast.
      if ((target->IsFloat() && value.type->IsNumeric()) ||
          (target->kind == TypeKind::String && (value.type->kind == TypeKind::Char || value.type->kind == TypeKind::String))) {
        return Convert(std::move(value), target, valueAt);
      }
      FailAt(at, "Transtypage invalide");
    }
    default: {
      // Call receives a copy of the looked-up symbol rather than the pointer.
      const Symbol callee = *symbol;
      Operand result = Call(callee, at);
      // A procedure call has a Void result and cannot stand in an expression.
      if (result.type->kind == TypeKind::Void) FailAt(at, "Expression attendue");
      return ValueSelectors(std::move(result));
    }
  }
}

// value-selectors -> selectors
// Characters, elements and fields of a value that is no variable (a call's result, a parenthesised
// expression, a constant): they can be read, not assigned.
Compiler::Operand Compiler::ValueSelectors(Operand value) {
  // Without '[' or '.' the value comes back untouched, so a constant stays foldable.
  if (token_.kind != TokenKind::LBracket && token_.kind != TokenKind::Dot) return value;
  LValue whole;
  whole.kind = LValue::Kind::Register;
  whole.type = value.type;
  // The value is placed in a register and treated as a read-only variable there, so Selectors can
  // index it while Store and ParseVariable refuse it.
  whole.reg = ToRegister(value);
  whole.readOnly = true;
  return Load(Selectors(std::move(whole)));
}

// Chooses how the symbol is reached: an exception's register is read-only, a var parameter's
// register holds a reference, a global seen from inside a routine goes through global slots, and
// anything else, main-program globals included, is a register. at is unused.
Compiler::LValue Compiler::VariableOf(const Symbol& symbol, const Token& at) {
  (void)at;
  LValue lv;
  lv.type = symbol.type;
  lv.readOnly = symbol.readOnly;
  if (symbol.kind == Symbol::Kind::Exception) {
    lv.kind = LValue::Kind::Register;
    lv.reg = symbol.index;
    lv.readOnly = true;
  } else if (symbol.byRef) {
    lv.kind = LValue::Kind::Ref;
    lv.reg = symbol.index;
  } else if (symbol.global && inRoutine_) {
    lv.kind = LValue::Kind::Global;
    lv.index = symbol.index;
  } else {
    lv.kind = LValue::Kind::Register;
    lv.reg = symbol.index;
  }
  return lv;
}

// selectors -> { '[' expression { ',' expression } ']' | '.' ident }
Compiler::LValue Compiler::Selectors(LValue base) {
  LValue current = std::move(base);
  // A register-held container is indexed directly; any other must first be loaded into a
  // temporary.
  const auto container = [&](const LValue& lv) {
    if (lv.kind == LValue::Kind::Register) return lv.reg;
    return Load(lv).reg;
  };
  for (;;) {
    if (token_.kind == TokenKind::LBracket) {
      Advance();
      do {
        const Token at = token_;
        LValue next;
        next.readOnly = current.readOnly;
        // Indexing a String yields a Char lvalue with an Int64 index. It keeps a copy of the
        // lvalue it came from, so Store can write the changed string back there.
        if (current.type->kind == TypeKind::String) {
          next.kind = LValue::Kind::Char;
          next.type = Builtin(TypeKind::Char);
          next.reg = container(current);
          Operand index = Convert(Expression(), Builtin(TypeKind::Int64), at);
          next.index = ToRegister(index);
          next.base = std::make_shared<LValue>(current);
        } else if (current.type->IsArray()) {
          // Array indexes are not converted, only required to be ordinal. The do-while makes a[i,
          // j] the same as a[i][j].
          next.kind = current.type->kind == TypeKind::OpenArray ? LValue::Kind::OpenElement : LValue::Kind::Element;
          next.type = current.type->element;
          next.reg = container(current);
          Operand index = Expression();
          if (!index.type->IsOrdinal()) FailAt(at, "Type ordinal requis");
          next.index = ToRegister(index);
        } else {
          FailAt(at, "Type tableau requis");
        }
        current = std::move(next);
      } while (Accept(TokenKind::Comma));
      Expect(TokenKind::RBracket);
    } else if (token_.kind == TokenKind::Dot) {
      Advance();
      const Token at = token_;
      const std::string name = ExpectIdentifier();
      // The only member of an exception is 'message', read from the register right after the
      // exception's own.
      if (current.type->kind == TypeKind::Exception) {
        if (at.key != "message") FailAt(at, "Identificateur inconnu : '" + name + "'");
        current.reg += 1;
        current.type = Builtin(TypeKind::String);
        continue;
      }
      if (current.type->kind != TypeKind::Record) FailAt(at, "Type enregistrement requis");
      int field = -1;
      // The scan covers every field; if two share a key, the last one is used.
      for (std::size_t k = 0; k < current.type->fields.size(); ++k) {
        if (current.type->fields[k].key == at.key) field = static_cast<int>(k);
      }
      if (field < 0) FailAt(at, "Identificateur inconnu : '" + name + "'");
      LValue next;
      next.readOnly = current.readOnly;
      next.kind = LValue::Kind::Field;
      next.type = current.type->fields[static_cast<std::size_t>(field)].type;
      next.reg = container(current);
      next.index = field;
      current = std::move(next);
    } else {
      return current;
    }
  }
}

// A register lvalue is returned as that very register and not marked temporary; every other kind
// is read into a new temporary.
Compiler::Operand Compiler::Load(const LValue& lv) {
  Operand result;
  result.type = lv.type;
  if (lv.kind == LValue::Kind::Register) {
    result.reg = lv.reg;
    return result;
  }
  const int dst = AllocTemp();
  switch (lv.kind) {
    case LValue::Kind::Global: Emit(Op::GetGlobal, dst, lv.index); break;
    case LValue::Kind::Ref: Emit(Op::LoadRef, dst, lv.reg); break;
    case LValue::Kind::Element: Emit(Op::GetElem, dst, lv.reg, lv.index); break;
    case LValue::Kind::OpenElement: Emit(Op::GetOpenElem, dst, lv.reg, lv.index); break;
    case LValue::Kind::Field: Emit(Op::GetField, dst, lv.reg, lv.index); break;
    case LValue::Kind::Char: Emit(Op::GetChar, dst, lv.reg, lv.index); break;
    case LValue::Kind::Register: break;
  }
  result.reg = dst;
  result.temp = true;
  return result;
}

void Compiler::Store(const LValue& lv, Operand value, const Token& at) {
  // Aggregates need exactly the same type, with no conversion, and are copied into the storage the
  // lvalue reaches rather than rebinding it.
  if (lv.type->IsAggregate()) {
    if (!SameType(lv.type, value.type)) {
      FailAt(at, "Types incompatibles : '" + lv.type->name + "' et '" + value.type->name + "'");
    }
    const int source = ToRegister(value);
    const int target = lv.kind == LValue::Kind::Register ? lv.reg : Load(lv).reg;
    Emit(Op::CopyAggregate, target, source);
    return;
  }
  // Scalars are first converted to the target's type, which rejects incompatible values.
  value = Convert(std::move(value), lv.type, at);
  if (lv.kind == LValue::Kind::Register) {
    MoveTo(std::move(value), lv.reg);
    return;
  }
  const int source = ToRegister(value);
  switch (lv.kind) {
    case LValue::Kind::Global: Emit(Op::SetGlobal, lv.index, source); break;
    case LValue::Kind::Ref: Emit(Op::StoreRef, lv.reg, source); break;
    case LValue::Kind::Element: Emit(Op::SetElem, lv.reg, lv.index, source); break;
    case LValue::Kind::OpenElement: Emit(Op::SetOpenElem, lv.reg, lv.index, source); break;
    case LValue::Kind::Field: Emit(Op::SetField, lv.reg, lv.index, source); break;
    // SetChar changes the string held in lv.reg. Unless that register is the base variable itself,
    // the changed string is stored back through the base, recursively; e.g. for a global s, s[1]
    // := 'x' loads s into a temporary, sets the character, then SetGlobal writes it back.
    case LValue::Kind::Char: {
      Emit(Op::SetChar, lv.reg, lv.index, source);
      const LValue& base = *lv.base;
      if (base.kind != LValue::Kind::Register || base.reg != lv.reg) {
        Operand text;
        text.type = base.type;
        text.reg = lv.reg;
        Store(base, std::move(text), at);
      }
      break;
    }
    case LValue::Kind::Register: break;
  }
}

// Puts into reg a reference to the lvalue's storage. A var parameter already holds a reference and
// is just moved; a string character has no storage of its own and cannot be referenced.
void Compiler::MakeReference(const LValue& lv, int reg, const Token& at) {
  switch (lv.kind) {
    case LValue::Kind::Register: Emit(Op::RefLocal, reg, lv.reg); break;
    case LValue::Kind::Global: Emit(Op::RefGlobal, reg, lv.index); break;
    case LValue::Kind::Ref: Emit(Op::Move, reg, lv.reg); break;
    case LValue::Kind::Element: Emit(Op::RefElem, reg, lv.reg, lv.index); break;
    case LValue::Kind::OpenElement: Emit(Op::RefOpenElem, reg, lv.reg, lv.index); break;
    case LValue::Kind::Field: Emit(Op::RefField, reg, lv.reg, lv.index); break;
    case LValue::Kind::Char: FailAt(at, "Variable requise");
  }
}

// variable -> ident selectors
Compiler::LValue Compiler::ParseVariable(const Token& at) {
  // Only variables and exceptions can be passed to a var parameter; a read-only result after the
  // selectors, such as an exception or a constant object, is refused.
  if (token_.kind != TokenKind::Identifier) FailAt(at, "Variable requise");
  const Symbol* symbol = Lookup(token_.key);
  if (symbol == nullptr) Fail("Identificateur inconnu : '" + token_.text + "'");
  if (symbol->kind != Symbol::Kind::Variable && symbol->kind != Symbol::Kind::Exception) {
    FailAt(at, "Variable requise");
  }
  const Symbol variable = *symbol;
  Advance();
  LValue lv = Selectors(VariableOf(variable, at));
  if (lv.readOnly) FailAt(at, "Un objet constant ne peut pas être passé comme paramètre var");
  return lv;
}

// ---------------------------------------------------------------------------------------------
// Calls

// call -> routine [ '(' [ argument { ',' argument } ] ')' ]
Compiler::Operand Compiler::Call(const Symbol& symbol, const Token& at) {
  // Script routines, host routines and library routines each have their own call path; any other
  // callable symbol goes by its lowercased name to CallSpecial.
  switch (symbol.kind) {
    case Symbol::Kind::Routine: return CallRoutine(symbol.index, at);
    case Symbol::Kind::Host: return CallHost(symbol.index, at);
    case Symbol::Kind::Builtin: return CallBuiltin(symbol.index, at);
    default: return CallSpecial(LowerKey(symbol.name), at);
  }
}

// argument -> variable (for a `var` parameter) | expression
void Compiler::CompileArgument(const Parameter& param, int reg) {
  // Each argument is built directly in reg. The top of the register stack starts at reg so that
  // temporaries lie above the argument, and frameSize tracks the highest register used.
  if (param.type->kind == TypeKind::OpenArray) {
    CompileOpenArrayArgument(param, reg);
    return;
  }
  const Token at = token_;
  nextReg_ = reg;
  // Reg is reserved before ParseVariable so that temporaries from index expressions cannot
  // overwrite it.
  if (param.byRef) {
    nextReg_ = reg + 1;
    Current().frameSize = std::max(Current().frameSize, nextReg_);
    const LValue lv = ParseVariable(at);
    if (!SameType(lv.type, param.type)) FailAt(at, "Les types des paramètres var effectif et formel doivent être identiques");
    // A var aggregate is passed as what Load gives for it; a scalar var gets a reference to its
    // storage.
    if (param.type->IsAggregate()) {
      MoveTo(Load(lv), reg);
    } else {
      MakeReference(lv, reg, at);
    }
  } else {
    Operand value = Convert(Expression(), param.type, at);
    // A value aggregate that is not const is cloned, so the callee gets its own copy; a const one
    // is moved in as it is.
    if (param.type->IsAggregate() && !param.isConst) {
      Emit(Op::Clone, reg, ToRegister(value));
    } else {
      MoveTo(std::move(value), reg);
    }
  }
  nextReg_ = reg + 1;
  Current().frameSize = std::max(Current().frameSize, nextReg_);
}

// open-array-argument -> '[' [ expression { ',' expression } ] ']' | variable | expression
// The callee indexes from 0 whatever the array's bounds. A `var` or `const` parameter shares the caller's
// array (a `var` one writes through to it); a value parameter gets a copy of its own.
void Compiler::CompileOpenArrayArgument(const Parameter& param, int reg) {
  const Token at = token_;
  const Type* element = param.type->element;
  // reserve sets the top of the register stack, failing past kMaxRegisters, and keeps frameSize at
  // its highest value.
  const auto reserve = [&](int top) {
    nextReg_ = top;
    if (nextReg_ > kMaxRegisters) Fail("Trop de variables ou expression trop complexe");
    Current().frameSize = std::max(Current().frameSize, nextReg_);
  };
  // A literal array puts its items in reg, reg + 1, …, reserving each item's register before
  // compiling it so earlier items are not overwritten; MakeArray then builds the array in reg.
  // F([1, x]) fills reg and reg + 1, then MakeArray with count 2.
  if (token_.kind == TokenKind::LBracket) {
    if (param.byRef) FailAt(at, "Variable requise");
    Advance();
    int count = 0;
    if (token_.kind != TokenKind::RBracket) {
      do {
        reserve(reg + count);
        const Token itemAt = token_;
        Operand item = Convert(Expression(), element, itemAt);
        if (element->IsAggregate()) {
          Emit(Op::Clone, reg + count, ToRegister(item));
        } else {
          MoveTo(std::move(item), reg + count);
        }
        ++count;
      } while (Accept(TokenKind::Comma));
    }
    Expect(TokenKind::RBracket);
    // Even [] reserves reg, which MakeArray writes.
    reserve(reg + std::max(count, 1));
    Emit(Op::MakeArray, reg, TypeIndex(param.type), count);
  } else if (param.byRef) {
    reserve(reg + 1);
    const LValue lv = ParseVariable(at);
    // Any array with the same element type fits, whatever its bounds or whether it is static or
    // dynamic.
    if (!lv.type->IsArray() || !SameType(lv.type->element, element)) {
      FailAt(at, "Les types des paramètres var effectif et formel doivent être identiques");
    }
    MoveTo(Load(lv), reg);
  } else {
    reserve(reg);
    Operand value = Expression();
    if (!value.type->IsArray() || !SameType(value.type->element, element)) {
      FailAt(at, "Types incompatibles : '" + param.type->name + "' et '" + value.type->name + "'");
    }
    if (param.isConst) {
      MoveTo(std::move(value), reg);
    } else {
      // A value parameter gets its own copy through CopyArray; a const one shares the array.
      Emit(Op::CopyArray, reg, ToRegister(value));
    }
  }
  // Whatever the form, only reg stays in use after the argument.
  reserve(reg + 1);
}

// arguments -> [ '(' [ argument { ',' argument } ] ')' ]
Compiler::Operand Compiler::CallRoutine(int number, const Token& at) {
  const RoutineInfo& info = routines_[static_cast<std::size_t>(number)];
  // Arguments go into consecutive registers from base, one per parameter, and the result comes
  // back in base.
  const std::vector<Parameter> params = info.params;
  const Type* resultType = info.result;
  const int base = nextReg_;
  std::size_t count = 0;
  if (Accept(TokenKind::LParen) && !Accept(TokenKind::RParen)) {
    do {
      // Checked before compiling the surplus argument, so the error points at it.
      if (count >= params.size()) Fail("Trop de paramètres effectifs");
      CompileArgument(params[count], base + static_cast<int>(count));
      ++count;
    } while (Accept(TokenKind::Comma));
    Expect(TokenKind::RParen);
  }
  // With no arguments at all the error points at the routine name, otherwise at the last token
  // read.
  if (count < params.size()) FailAt(count == 0 ? at : previous_, "Pas assez de paramètres effectifs");
  Emit(Op::Call, number, base);
  return CallResult(resultType, base);
}

// arguments -> [ '(' [ argument { ',' argument } ] ')' ]
Compiler::Operand Compiler::CallHost(int number, const Token& at) {
  const HostSignature& signature = *program_.hosts[static_cast<std::size_t>(number)];
  const int base = nextReg_;
  std::size_t count = 0;
  if (Accept(TokenKind::LParen) && !Accept(TokenKind::RParen)) {
    do {
      if (count >= signature.params.size()) Fail("Trop de paramètres effectifs");
      // A bound host routine may take its first argument as a constant; in that case CallBoundHost
      // parses the rest of the list, closing parenthesis included, and its result is returned
      // directly.
      if (count == 0 && signature.bound) {
        const int constant = CompileBindableArgument(signature.params[0], base);
        if (constant >= 0) return CallBoundHost(number, constant);
      } else {
        CompileArgument(signature.params[count], base + static_cast<int>(count));
      }
      ++count;
    } while (Accept(TokenKind::Comma));
    Expect(TokenKind::RParen);
  }
  if (count < signature.params.size()) FailAt(count == 0 ? at : previous_, "Pas assez de paramètres effectifs");
  // The counter gives each host call site in the program its own number.
  Emit(Op::CallHost, number, base, program_.hostCallSites++);
  return CallResult(signature.result, base);
}

// The result of a call whose frame or arguments start at R[base]: R[base] itself, the registers after
// it free again.
Compiler::Operand Compiler::CallResult(const Type* type, int base) {
  // The top of the register stack returns to base + 1, releasing the argument registers while
  // keeping the result.
  nextReg_ = base + 1;
  Current().frameSize = std::max(Current().frameSize, nextReg_);
  Operand result;
  result.type = type;
  result.reg = base;
  result.temp = true;
  return result;
}

// The first argument of a host routine that has a bound form: a string constant stays out of the
// registers and its K[x] is returned; any other value goes into R[reg] as CompileArgument puts it (-1).
int Compiler::CompileBindableArgument(const Parameter& param, int reg) {
  const Token at = token_;
  nextReg_ = reg;
  // The value is converted to the parameter's type first, so a Char constant given for a String
  // parameter also counts as constant.
  Operand value = Convert(Expression(), param.type, at);
  if (value.isConst) {
    // The register is not used by a constant, so the top returns to reg and the constant's K index
    // is returned.
    nextReg_ = reg;
    return AddConstant(std::move(value.constant));
  }
  MoveTo(std::move(value), reg);
  nextReg_ = reg + 1;
  Current().frameSize = std::max(Current().frameSize, nextReg_);
  return -1;
}

// { ',' argument } ')' after the string constant K[constant] that a host routine with a bound form
// got first. The result goes into the register the call started at, the other arguments into the
// registers after it; a single other argument held by a variable is read from the variable itself.
Compiler::Operand Compiler::CallBoundHost(int number, int constant) {
  const HostSignature& signature = *program_.hosts[static_cast<std::size_t>(number)];
  const std::size_t count = signature.params.size();
  // Since CompileBindableArgument reset the top of the register stack to the call's start, base is
  // the same register CallHost began at.
  const int base = nextReg_;
  // Unless a variable supplies the single other argument, arguments are read from base + 1
  // onwards.
  int first = base + 1;
  std::size_t given = 1;
  while (Accept(TokenKind::Comma)) {
    if (given >= count) Fail("Trop de paramètres effectifs");
    const int reg = base + static_cast<int>(given);
    nextReg_ = reg;
    const Token argumentAt = token_;
    Operand value = Convert(Expression(), signature.params[given].type, argumentAt);
    if (count == 2 && !value.isConst && !value.temp) {
      first = value.reg;
    } else {
      MoveTo(std::move(value), reg);
    }
    nextReg_ = reg + 1;
    Current().frameSize = std::max(Current().frameSize, nextReg_);
    ++given;
  }
  Expect(TokenKind::RParen);
  if (given < count) FailAt(previous_, "Pas assez de paramètres effectifs");
  // Each bound call gets its own entry pairing the host routine with the constant, and CallBound
  // names that entry by its index.
  program_.boundCalls.push_back({number, constant});
  Emit(Op::CallBound, base, first, static_cast<int>(program_.boundCalls.size()) - 1);
  return CallResult(signature.result, base);
}

// arguments -> [ '(' [ argument { ',' argument } ] ')' ]
Compiler::Operand Compiler::CallBuiltin(int index, const Token& at) {
  // Parameter types come from the library's table of kinds; each argument is compiled as a value
  // parameter, since the Parameter built here sets no other flag.
  const auto& builtin = RuntimeLibrary()[static_cast<std::size_t>(index)];
  const int base = nextReg_;
  int count = 0;
  if (Accept(TokenKind::LParen) && !Accept(TokenKind::RParen)) {
    do {
      if (count >= builtin.paramCount) Fail("Trop de paramètres effectifs");
      Parameter param;
      param.type = Builtin(builtin.params[static_cast<std::size_t>(count)]);
      CompileArgument(param, base + count);
      ++count;
    } while (Accept(TokenKind::Comma));
    Expect(TokenKind::RParen);
  }
  // Every library parameter is required; fewer arguments than paramCount is an error.
  if (count < builtin.paramCount) FailAt(count == 0 ? at : previous_, "Pas assez de paramètres effectifs");
  // The count of arguments actually given travels in the instruction along with base.
  Emit(Op::CallBuiltin, index, base, count);
  return CallResult(Builtin(builtin.result), base);
}

}  // namespace quarvel::pascalscript
