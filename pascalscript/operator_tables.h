// The operator tables of the compiler: which instruction each binary operator becomes for each class
// of operands, and which comparison jumps replace a comparison used as a condition.
#pragma once

#include "pascalscript/bytecode.h"
#include "pascalscript/lexer.h"

namespace quarvel::pascalscript {

// Operand classes of the binary operator table.
enum class Class : std::uint8_t { I32, U32, I64, Float, Bool, Char, String };

// One row of the binary operator table: an operator token applied to two operands of class
// `operands` compiles to instruction `code`; comparisons have no rows here and live in
// kComparisons instead.
struct BinaryRule {
  TokenKind op;
  Class operands;
  Op code;  // the result has the operands' class
};

// A pair that has no row has no instruction, e.g. Slash on I32 or Minus on String. Slash exists
// only for Float, and div, mod, shl and shr only for integer classes. AndI, OrI and XorI serve
// I32, I64 and U32 alike, while arithmetic and shifts have width-specific codes.
inline constexpr BinaryRule kBinaryRules[] = {
    {TokenKind::Plus, Class::I32, Op::AddI32},
    {TokenKind::Minus, Class::I32, Op::SubI32},
    {TokenKind::Star, Class::I32, Op::MulI32},
    {TokenKind::KwDiv, Class::I32, Op::DivI32},
    {TokenKind::KwMod, Class::I32, Op::ModI32},
    {TokenKind::KwAnd, Class::I32, Op::AndI},
    {TokenKind::KwOr, Class::I32, Op::OrI},
    {TokenKind::KwXor, Class::I32, Op::XorI},
    {TokenKind::KwShl, Class::I32, Op::ShlI32},
    {TokenKind::KwShr, Class::I32, Op::ShrI32},
    {TokenKind::Plus, Class::I64, Op::AddI64},
    {TokenKind::Minus, Class::I64, Op::SubI64},
    {TokenKind::Star, Class::I64, Op::MulI64},
    {TokenKind::KwDiv, Class::I64, Op::DivI64},
    {TokenKind::KwMod, Class::I64, Op::ModI64},
    {TokenKind::KwAnd, Class::I64, Op::AndI},
    {TokenKind::KwOr, Class::I64, Op::OrI},
    {TokenKind::KwXor, Class::I64, Op::XorI},
    {TokenKind::KwShl, Class::I64, Op::ShlI64},
    {TokenKind::KwShr, Class::I64, Op::ShrI64},
    // Cardinal: computed on 64 bits, then wrapped to 32 unsigned bits.
    {TokenKind::Plus, Class::U32, Op::AddI64},
    {TokenKind::Minus, Class::U32, Op::SubI64},
    {TokenKind::Star, Class::U32, Op::MulI64},
    {TokenKind::KwDiv, Class::U32, Op::DivI64},
    {TokenKind::KwMod, Class::U32, Op::ModI64},
    {TokenKind::KwAnd, Class::U32, Op::AndI},
    {TokenKind::KwOr, Class::U32, Op::OrI},
    {TokenKind::KwXor, Class::U32, Op::XorI},
    {TokenKind::KwShl, Class::U32, Op::ShlI64},
    {TokenKind::KwShr, Class::U32, Op::ShrI64},
    {TokenKind::Plus, Class::Float, Op::AddF},
    {TokenKind::Minus, Class::Float, Op::SubF},
    {TokenKind::Star, Class::Float, Op::MulF},
    {TokenKind::Slash, Class::Float, Op::DivF},
    {TokenKind::KwAnd, Class::Bool, Op::AndB},
    {TokenKind::KwOr, Class::Bool, Op::OrB},
    {TokenKind::KwXor, Class::Bool, Op::XorB},
    {TokenKind::Plus, Class::String, Op::Concat},
};

// One comparison operator with its instruction for each operand kind (ordinal, floating, text).
// `jumpIfFalse` is the inverse test as an ordinal jump: for Less it is JumpIfGeI, so a condition
// such as a < b can jump away exactly when a >= b.
struct ComparisonRule {
  TokenKind op;
  Op ordinal;
  Op floating;
  Op text;
  Op jumpIfFalse;  // the ordinal jump taken when the comparison is false
};

inline constexpr ComparisonRule kComparisons[] = {
    {TokenKind::Equal, Op::EqI, Op::EqF, Op::EqS, Op::JumpIfNeI},
    {TokenKind::NotEqual, Op::NeI, Op::NeF, Op::NeS, Op::JumpIfEqI},
    {TokenKind::Less, Op::LtI, Op::LtF, Op::LtS, Op::JumpIfGeI},
    {TokenKind::LessEqual, Op::LeI, Op::LeF, Op::LeS, Op::JumpIfGtI},
    {TokenKind::Greater, Op::GtI, Op::GtF, Op::GtS, Op::JumpIfLeI},
    {TokenKind::GreaterEqual, Op::GeI, Op::GeF, Op::GeS, Op::JumpIfLtI},
};

// Linear scan over the six comparison rows; any other token, e.g. Plus or Assign, gives nullptr.
inline const ComparisonRule* FindComparison(TokenKind op) {
  for (const auto& rule : kComparisons) {
    if (rule.op == op) return &rule;
  }
  return nullptr;
}

// Reverse lookup from an ordinal comparison code to its row. For example, LtI leads to the Less
// row, whose jumpIfFalse is JumpIfGeI. Floating and text codes match no `ordinal` field and give
// nullptr.
inline const ComparisonRule* FindOrdinalComparison(Op code) {
  for (const auto& rule : kComparisons) {
    if (rule.ordinal == code) return &rule;
  }
  return nullptr;
}

// True only for the six tokens listed in kComparisons.
inline bool IsComparison(TokenKind op) { return FindComparison(op) != nullptr; }

// Operations whose operand a is only written: the compiler may redirect their result.
inline bool WritesOnlyA(Op op) {
  // Each opcode absent from this list falls to the default and gives false, so its operand a is
  // never treated as a pure destination. This covers jumps, and any opcode added later until it is
  // listed here.
  switch (op) {
    case Op::Move: case Op::LoadInt: case Op::LoadBool: case Op::LoadChar: case Op::LoadConst:
    case Op::LoadDefault: case Op::GetGlobal: case Op::LoadRef: case Op::GetElem: case Op::GetOpenElem:
    case Op::GetField: case Op::CopyArray:
    case Op::GetChar: case Op::AddI32: case Op::SubI32: case Op::MulI32: case Op::DivI32:
    case Op::ModI32: case Op::AddImmI32: case Op::AddI64: case Op::SubI64: case Op::MulI64:
    case Op::DivI64: case Op::ModI64: case Op::NegI32: case Op::NegI64: case Op::AndI: case Op::OrI:
    case Op::XorI: case Op::NotI: case Op::ShlI32: case Op::ShrI32: case Op::ShlI64: case Op::ShrI64:
    case Op::Narrow: case Op::AddF: case Op::SubF: case Op::MulF: case Op::DivF: case Op::NegF:
    case Op::IntToFloat: case Op::ToSingle: case Op::AndB: case Op::OrB: case Op::XorB: case Op::NotB:
    case Op::CharToString: case Op::Concat: case Op::Length: case Op::EqI: case Op::NeI: case Op::LtI: case Op::LeI: case Op::GtI:
    case Op::GeI: case Op::EqF: case Op::NeF: case Op::LtF: case Op::LeF: case Op::GtF: case Op::GeF:
    case Op::EqS: case Op::NeS: case Op::LtS: case Op::LeS: case Op::GtS: case Op::GeS:
      return true;
    default:
      return false;
  }
}

}  // namespace quarvel::pascalscript
