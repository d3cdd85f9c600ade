// The runtime library routines whose typing depends on their arguments: Length, SetLength, High,
// Low, Inc, Dec, Ord, Abs, Sqr, Format, Delete, Insert and StringReplace.
#include <algorithm>

#include "pascalscript/compiler.h"
#include "pascalscript/runtime_library.h"

namespace quarvel::pascalscript {

// special -> 'Length' '(' expression ')' | ( 'High' | 'Low' ) '(' ( type-name | expression ) ')'
//          | 'Ord' '(' expression ')' | ( 'Abs' | 'Sqr' ) '(' expression ')'
//          | ( 'Inc' | 'Dec' ) '(' variable [ ',' expression ] ')' | 'SetLength' '(' variable ',' expression ')'
//          | 'Delete' '(' variable ',' expression ',' expression ')'
//          | 'Insert' '(' expression ',' variable ',' expression ')'
//          | 'Format' '(' expression ',' '[' [ expression { ',' expression } ] ']' ')'
//          | 'StringReplace' '(' expression ',' expression ',' expression ',' '[' [ constant { ',' constant } ] ']' ')'
Compiler::Operand Compiler::CallSpecial(std::string_view key, const Token& at) {
  // Arguments of a library call go from `base`; a routine whose first argument is a variable moves it
  // above the registers that the variable's selectors use.
  int base = nextReg_;
  const auto reserve = [&](int count) {
    nextReg_ = base + count;
    Current().frameSize = std::max(Current().frameSize, nextReg_);
  };
  const auto library = [&](std::string_view name, int count, TypeKind result) {
    Emit(Op::CallBuiltin, FindBuiltin(name), base, count);
    nextReg_ = base + 1;
    Operand r;
    r.type = Builtin(result);
    r.reg = base;
    r.temp = true;
    return r;
  };
  const auto argument = [&](int index, TypeKind kind) {
    Parameter param;
    param.type = Builtin(kind);
    CompileArgument(param, base + index);
  };
  const auto constant = [&](std::int64_t v, TypeKind kind) {
    Operand k;
    k.isConst = true;
    k.constant.SetInt(v);
    k.type = Builtin(kind);
    return k;
  };
  Expect(TokenKind::LParen);
  Operand result;
  result.type = Builtin(TypeKind::Void);

  if (key == "length") {
    const Token argAt = token_;
    Operand value = Expression();
    const Type* type = value.type;
    if (type->kind == TypeKind::StaticArray) {
      Free(value);
      result = constant(type->Count(), TypeKind::Integer);
    } else if (type->kind == TypeKind::Char) {
      Free(value);
      result = constant(1, TypeKind::Integer);
    } else if (type->kind == TypeKind::String || type->kind == TypeKind::DynArray ||
               type->kind == TypeKind::OpenArray) {
      if (value.isConst) {
        result = constant(LengthOf(value.constant), TypeKind::Integer);
      } else {
        Free(value);
        const int dst = AllocTemp();
        Emit(Op::Length, dst, value.reg);
        result.type = Builtin(TypeKind::Integer);
        result.reg = dst;
        result.temp = true;
      }
    } else {
      FailAt(argAt, "Types incompatibles : 'String' et '" + type->name + "'");
    }
  } else if (key == "high" || key == "low") {
    const bool high = key == "high";
    const Token argAt = token_;
    const Symbol* named = token_.kind == TokenKind::Identifier ? Lookup(token_.key) : nullptr;
    const Type* type = nullptr;
    Operand value;
    bool haveValue = false;
    if (named != nullptr && named->kind == Symbol::Kind::Type) {
      type = named->type;
      Advance();
    } else {
      value = Expression();
      type = value.type;
      haveValue = true;
    }
    if (type->IsOrdinal()) {
      if (haveValue) Free(value);
      const std::int64_t bound = high ? OrdinalHigh(*type) : OrdinalLow(*type);
      result.isConst = true;
      if (type->kind == TypeKind::Char) {
        result.constant.SetChar(bound);
      } else if (type->kind == TypeKind::Boolean) {
        result.constant.SetBool(bound != 0);
      } else {
        result.constant.SetInt(bound);
      }
      result.type = type;
    } else if (type->kind == TypeKind::StaticArray) {
      if (haveValue) Free(value);
      result = constant(high ? type->high : type->low, TypeKind::Integer);
    } else if ((type->kind == TypeKind::DynArray || type->kind == TypeKind::OpenArray ||
                type->kind == TypeKind::String) &&
               haveValue) {
      const std::int64_t low = type->kind == TypeKind::String ? 1 : 0;
      if (!high) {
        Free(value);
        result = constant(low, TypeKind::Integer);
      } else {
        Free(value);
        const int dst = AllocTemp();
        Emit(Op::Length, dst, value.reg);
        if (low == 0) Emit(Op::AddImmI32, dst, dst, -1);
        result.type = Builtin(TypeKind::Integer);
        result.reg = dst;
        result.temp = true;
      }
    } else {
      FailAt(argAt, "Type ordinal requis");
    }
  } else if (key == "ord") {
    const Token argAt = token_;
    Operand value = Expression();
    if (!value.type->IsOrdinal()) FailAt(argAt, "Type ordinal requis");
    const TypeKind kind = value.type->kind == TypeKind::Int64 ? TypeKind::Int64
                          : value.type->kind == TypeKind::Cardinal ? TypeKind::Cardinal
                                                                   : TypeKind::Integer;
    if (value.isConst) {
      result = constant(value.constant.i, kind);
    } else if (value.type->IsInteger()) {
      result = value;
    } else {
      Free(value);
      const int dst = AllocTemp();
      Emit(Op::Narrow, dst, value.reg, static_cast<int>(TypeKind::Int64));
      result.type = Builtin(kind);
      result.reg = dst;
      result.temp = true;
    }
  } else if (key == "abs" || key == "sqr") {
    const Token argAt = token_;
    reserve(0);
    Operand value = Expression();
    if (!value.type->IsNumeric()) FailAt(argAt, "Types incompatibles : 'Double' et '" + value.type->name + "'");
    const bool isFloat = value.type->IsFloat();
    const Type* type = isFloat ? Builtin(TypeKind::Double)
                       : value.type->kind == TypeKind::Int64 || value.type->kind == TypeKind::Cardinal
                           ? Builtin(TypeKind::Int64)
                           : Builtin(TypeKind::Integer);
    MoveTo(Convert(std::move(value), isFloat ? type : Builtin(TypeKind::Int64), argAt), base);
    reserve(1);
    const std::string name = std::string("$") + std::string(key) + (isFloat ? "float" : "int");
    result = library(name, 1, isFloat ? TypeKind::Double : TypeKind::Int64);
    if (type->kind == TypeKind::Integer) Emit(Op::Narrow, base, base, static_cast<int>(TypeKind::Integer));
    result.type = type;
  } else if (key == "inc" || key == "dec") {
    const Token argAt = token_;
    const LValue target = ParseVariable(argAt);
    if (!target.type->IsOrdinal()) FailAt(argAt, "Type ordinal requis");
    Operand amount = constant(1, TypeKind::Integer);
    if (Accept(TokenKind::Comma)) {
      const Token amountAt = token_;
      amount = Expression();
      if (!amount.type->IsInteger()) FailAt(amountAt, "Type ordinal requis");
    }
    Operand current = Load(target);
    const TokenKind op = key == "inc" ? TokenKind::Plus : TokenKind::Minus;
    if (target.type->IsInteger()) {
      Store(target, Binary(op, std::move(current), std::move(amount), at), at);
    } else {
      // Char and Boolean step through their codes.
      current.type = Builtin(TypeKind::Int64);
      Operand stepped = Binary(op, std::move(current), Convert(std::move(amount), Builtin(TypeKind::Int64), at), at);
      const int reg = ToRegister(stepped);
      Emit(Op::Narrow, reg, reg, static_cast<int>(target.type->kind));
      stepped.type = target.type;
      Store(target, std::move(stepped), at);
    }
  } else if (key == "setlength") {
    const Token argAt = token_;
    const LValue target = ParseVariable(argAt);
    Expect(TokenKind::Comma);
    if (target.type->kind == TypeKind::String) {
      base = nextReg_;
      reserve(1);
      MoveTo(Load(target), base);
      reserve(1);
      argument(1, TypeKind::Int64);
      Operand text = library("$setlength", 2, TypeKind::String);
      Store(target, std::move(text), at);
    } else if (target.type->kind == TypeKind::DynArray) {
      const Operand array = Load(target);
      reserve(std::max(nextReg_ - base, 0));
      const Token lengthAt = token_;
      Operand length = Convert(Expression(), Builtin(TypeKind::Int64), lengthAt);
      const int lengthReg = ToRegister(length);
      const int reg = array.temp ? array.reg : (target.kind == LValue::Kind::Register ? array.reg : AllocTemp());
      Emit(Op::ResizeArray, reg, lengthReg, TypeIndex(target.type));
      if (target.kind != LValue::Kind::Register) {
        Operand resized;
        resized.type = target.type;
        resized.reg = reg;
        Store(target, std::move(resized), at);
      }
    } else {
      FailAt(argAt, "Types incompatibles : 'String' et '" + target.type->name + "'");
    }
  } else if (key == "delete") {
    const Token argAt = token_;
    const LValue target = ParseVariable(argAt);
    if (target.type->kind != TypeKind::String) FailAt(argAt, "Types incompatibles : 'String' et '" + target.type->name + "'");
    base = nextReg_;
    reserve(1);
    MoveTo(Load(target), base);
    reserve(1);
    Expect(TokenKind::Comma);
    argument(1, TypeKind::Int64);
    Expect(TokenKind::Comma);
    argument(2, TypeKind::Int64);
    Store(target, library("$delete", 3, TypeKind::String), at);
  } else if (key == "insert") {
    reserve(0);
    argument(0, TypeKind::String);
    const int source = base;
    Expect(TokenKind::Comma);
    const Token argAt = token_;
    const LValue target = ParseVariable(argAt);
    if (target.type->kind != TypeKind::String) FailAt(argAt, "Types incompatibles : 'String' et '" + target.type->name + "'");
    base = nextReg_;
    reserve(2);
    MoveTo(Load(target), base + 1);
    Emit(Op::Move, base, source);
    reserve(2);
    Expect(TokenKind::Comma);
    argument(2, TypeKind::Int64);
    Store(target, library("$insert", 3, TypeKind::String), at);
  } else if (key == "format") {
    reserve(0);
    argument(0, TypeKind::String);
    Expect(TokenKind::Comma);
    Expect(TokenKind::LBracket);
    int count = 1;
    if (token_.kind != TokenKind::RBracket) {
      do {
        const Token itemAt = token_;
        nextReg_ = base + count;
        Operand item = Expression();
        const TypeKind kind = item.type->kind;
        if (item.type->IsArray() || kind == TypeKind::Record || kind == TypeKind::Nil || kind == TypeKind::Exception) {
          FailAt(itemAt, "Types incompatibles : 'array of const' et '" + item.type->name + "'");
        }
        MoveTo(std::move(item), base + count);
        ++count;
        reserve(count);
      } while (Accept(TokenKind::Comma));
    }
    Expect(TokenKind::RBracket);
    result = library("$format", count, TypeKind::String);
  } else if (key == "stringreplace") {
    reserve(0);
    argument(0, TypeKind::String);
    Expect(TokenKind::Comma);
    argument(1, TypeKind::String);
    Expect(TokenKind::Comma);
    argument(2, TypeKind::String);
    Expect(TokenKind::Comma);
    // The flags: a set of rfReplaceAll and rfIgnoreCase.
    std::int64_t flags = 0;
    Expect(TokenKind::LBracket);
    if (token_.kind != TokenKind::RBracket) {
      do {
        const Token flagAt = token_;
        const Type* flagType = nullptr;
        const Value flag = ParseConstantExpression(flagType);
        if (!flagType->IsInteger()) FailAt(flagAt, "Types incompatibles : 'TReplaceFlags' et '" + flagType->name + "'");
        flags |= flag.i;
      } while (Accept(TokenKind::Comma));
    }
    Expect(TokenKind::RBracket);
    nextReg_ = base + 3;
    MoveTo(constant(flags, TypeKind::Int64), base + 3);
    reserve(4);
    result = library("stringreplace", 4, TypeKind::String);
  } else {
    FailAt(at, "Identificateur inconnu : '" + std::string(key) + "'");
  }
  Expect(TokenKind::RParen);
  return result;
}

}  // namespace quarvel::pascalscript
