// The runtime library routines whose typing depends on their arguments: Length, SetLength, High,
// Low, Inc, Dec, Ord, Abs, Sqr, Format, Delete, Insert and StringReplace. Each has its own member,
// found by name in one table.
#include <algorithm>

#include "pascalscript/compiler.h"
#include "pascalscript/runtime_library.h"

namespace quarvel::pascalscript {

// The compilation of one call: where its arguments go, and the steps the routines share.
struct Compiler::SpecialCall {
  Compiler& compiler;
  std::string_view key;  // the routine called, in lower case
  const Token& at;       // where its name stands
  // First register of the arguments; a routine whose first argument is a variable moves it above the
  // registers that the variable's selectors use.
  int base;

  // Makes the `count` registers from `base` on the arguments' own.
  void Reserve(int count) {
    // Setting `nextReg_` to `base + count` keeps the argument registers out of reach of later
    // temporaries. For example, base 5 and count 2 leave `nextReg_` at 7.
    compiler.nextReg_ = base + count;
    // The frame size only ever grows, so it ends as the largest register count any call in the
    // routine needed.
    compiler.Current().frameSize = std::max(compiler.Current().frameSize, compiler.nextReg_);
  }

  // Calls the library routine `name` on the `count` arguments from `base`; its result, of kind
  // `result`, is left in `base`.
  Operand Library(std::string_view name, int count, TypeKind result) {
    // The routine is found by name in the library table and takes its arguments from `count`
    // consecutive registers starting at `base`.
    compiler.Emit(Op::CallBuiltin, FindBuiltin(name), base, count);
    // Only `base` stays in use after the call; the argument registers above it become free for
    // temporaries again.
    compiler.nextReg_ = base + 1;
    Operand r;
    r.type = compiler.Builtin(result);
    r.reg = base;
    r.temp = true;
    return r;
  }

  // Compiles argument `index`, of kind `kind`, into its register.
  void Argument(int index, TypeKind kind) {
    Parameter param;
    param.type = compiler.Builtin(kind);
    // Only the type is set on the parameter. The argument is compiled and converted to that kind
    // straight into its slot, `base + index`.
    compiler.CompileArgument(param, base + index);
  }

  // The constant `v` of kind `kind`.
  Operand Constant(std::int64_t v, TypeKind kind) const {
    // A constant operand has no register; its value is carried in `constant` until a later step
    // places it.
    Operand k;
    k.isConst = true;
    k.constant.SetInt(v);
    k.type = compiler.Builtin(kind);
    return k;
  }

  // The result of a procedure.
  Operand Nothing() const {
    // A Void operand with no register or constant, for routines that return nothing.
    Operand none;
    none.type = compiler.Builtin(TypeKind::Void);
    return none;
  }
};

std::span<const Compiler::SpecialRoutine> Compiler::SpecialRoutines() {
  // One static table serves every call. High/Low, Inc/Dec and Abs/Sqr share one member per pair,
  // and that member tells the two apart by `call.key`.
  static constexpr SpecialRoutine kRoutines[] = {
      {"length", &Compiler::CompileLength},
      {"setlength", &Compiler::CompileSetLength},
      {"high", &Compiler::CompileBound},
      {"low", &Compiler::CompileBound},
      {"inc", &Compiler::CompileIncDec},
      {"dec", &Compiler::CompileIncDec},
      {"ord", &Compiler::CompileOrd},
      {"abs", &Compiler::CompileAbsSqr},
      {"sqr", &Compiler::CompileAbsSqr},
      {"format", &Compiler::CompileFormat},
      {"delete", &Compiler::CompileDelete},
      {"insert", &Compiler::CompileInsert},
      {"stringreplace", &Compiler::CompileStringReplace},
  };
  // The span points at the static array, so it stays valid for the whole program.
  return kRoutines;
}

// special -> special-name '(' arguments ')', the arguments as each routine below reads them
Compiler::Operand Compiler::CallSpecial(std::string_view key, const Token& at) {
  // The arguments start at the first free register, above any temporaries already live in the
  // enclosing expression.
  SpecialCall call{*this, key, at, nextReg_};
  Expect(TokenKind::LParen);
  const auto routines = SpecialRoutines();
  // This is a linear search over the thirteen entries, matching the lower-case key exactly.
  const auto routine = std::find_if(routines.begin(), routines.end(),
                                    [key](const SpecialRoutine& r) { return r.key == key; });
  // A key with no entry is reported at the routine's name.
  if (routine == routines.end()) FailAt(at, "Identificateur inconnu : '" + std::string(key) + "'");
  // Each member consumes its arguments but leaves the closing parenthesis for the check that
  // follows.
  Operand result = (this->*routine->compile)(call);
  Expect(TokenKind::RParen);
  return result;
}

// length -> 'Length' '(' expression ')'
Compiler::Operand Compiler::CompileLength(SpecialCall& call) {
  Operand result;
  // The argument's position is kept so an error can point at the argument instead of the token
  // after it.
  const Token argAt = token_;
  Operand value = Expression();
  const Type* type = value.type;
  // The length of a static array is known from its type, so the value is freed and no code is
  // emitted.
  if (type->kind == TypeKind::StaticArray) {
    Free(value);
    result = call.Constant(type->Count(), TypeKind::Integer);
  } else if (type->kind == TypeKind::Char) {
    Free(value);
    result = call.Constant(1, TypeKind::Integer);
  } else if (type->kind == TypeKind::String || type->kind == TypeKind::DynArray ||
             type->kind == TypeKind::OpenArray) {
    // A constant string or array is folded into an integer constant.
    if (value.isConst) {
      result = call.Constant(LengthOf(value.constant), TypeKind::Integer);
    } else {
      // The value is freed before the destination is allocated, so the destination may take the
      // register the argument held.
      Free(value);
      const int dst = AllocTemp();
      Emit(Op::Length, dst, value.reg);
      result.type = Builtin(TypeKind::Integer);
      result.reg = dst;
      result.temp = true;
    }
  } else {
    // Any other kind is rejected, and the message names String as the expected type.
    FailAt(argAt, "Types incompatibles : 'String' et '" + type->name + "'");
  }
  return result;
}

// bound -> ( 'High' | 'Low' ) '(' ( type-name | expression ) ')'
Compiler::Operand Compiler::CompileBound(SpecialCall& call) {
  Operand result;
  // High and Low share this member, so the key decides which bound is produced.
  const bool high = call.key == "high";
  const Token argAt = token_;
  // If an identifier names a type, it is taken as a type name and consumed. Anything else is
  // parsed as an expression whose type gives the bounds.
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
  // Ordinal bounds come from the type alone, so the result is a constant of that same type.
  if (type->IsOrdinal()) {
    if (haveValue) Free(value);
    const std::int64_t bound = high ? OrdinalHigh(*type) : OrdinalLow(*type);
    result.isConst = true;
    // Char and Boolean bounds are stored in their own constant forms, so High(Boolean) yields a
    // Boolean rather than an integer.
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
    // Static arrays carry their declared bounds in the type.
    result = call.Constant(high ? type->high : type->low, TypeKind::Integer);
  } else if ((type->kind == TypeKind::DynArray || type->kind == TypeKind::OpenArray ||
              type->kind == TypeKind::String) &&
             haveValue) {
    // Strings are indexed from 1 and arrays from 0, so Low is always a constant. These kinds need
    // a value, because their bounds depend on the length at run time.
    const std::int64_t low = type->kind == TypeKind::String ? 1 : 0;
    if (!high) {
      Free(value);
      result = call.Constant(low, TypeKind::Integer);
    } else {
      Free(value);
      const int dst = AllocTemp();
      Emit(Op::Length, dst, value.reg);
      // For arrays, High is the length minus one: an array of 3 gives Length 3, then 2. For a
      // string, High is the length itself, so 'abc' gives 3.
      if (low == 0) Emit(Op::AddImmI32, dst, dst, -1);
      result.type = Builtin(TypeKind::Integer);
      result.reg = dst;
      result.temp = true;
    }
  } else {
    FailAt(argAt, "Type ordinal requis");
  }
  return result;
}

// ord -> 'Ord' '(' expression ')'
Compiler::Operand Compiler::CompileOrd(SpecialCall& call) {
  Operand result;
  const Token argAt = token_;
  Operand value = Expression();
  if (!value.type->IsOrdinal()) FailAt(argAt, "Type ordinal requis");
  // Int64 and Cardinal keep their width in the result; every other ordinal becomes Integer.
  const TypeKind kind = value.type->kind == TypeKind::Int64 ? TypeKind::Int64
                        : value.type->kind == TypeKind::Cardinal ? TypeKind::Cardinal
                                                                 : TypeKind::Integer;
  // A constant is folded from its stored integer field.
  if (value.isConst) {
    result = call.Constant(value.constant.i, kind);
  } else if (value.type->IsInteger()) {
    // An integer value that is not a constant already holds its number, so the operand is returned
    // unchanged.
    result = value;
  } else {
    // Other ordinals, such as Char and Boolean, are narrowed to Int64 into a new temporary that
    // carries the result kind.
    Free(value);
    const int dst = AllocTemp();
    Emit(Op::Narrow, dst, value.reg, static_cast<int>(TypeKind::Int64));
    result.type = Builtin(kind);
    result.reg = dst;
    result.temp = true;
  }
  return result;
}

// abs-sqr -> ( 'Abs' | 'Sqr' ) '(' expression ')'
Compiler::Operand Compiler::CompileAbsSqr(SpecialCall& call) {
  const Token argAt = token_;
  // Setting `nextReg_` back to `base` lets the expression's temporaries start at the argument slot
  // itself.
  call.Reserve(0);
  Operand value = Expression();
  if (!value.type->IsNumeric()) FailAt(argAt, "Types incompatibles : 'Double' et '" + value.type->name + "'");
  const bool isFloat = value.type->IsFloat();
  // The result type is Double for floats, Int64 for Int64 and Cardinal, and Integer for the other
  // integers.
  const Type* type = isFloat ? Builtin(TypeKind::Double)
                     : value.type->kind == TypeKind::Int64 || value.type->kind == TypeKind::Cardinal
                         ? Builtin(TypeKind::Int64)
                         : Builtin(TypeKind::Integer);
  // Integers are widened to Int64 and floats converted to Double, so only two library variants are
  // needed. The value is then moved into `base`.
  MoveTo(Convert(std::move(value), isFloat ? type : Builtin(TypeKind::Int64), argAt), call.base);
  // Reserving one register resets `nextReg_` above the single argument, whatever the conversion
  // left behind.
  call.Reserve(1);
  std::string name = "$";
  name += call.key;
  // The library name is built from the key and the operand family. Sqr on a Double calls
  // "$sqrfloat", and Abs on an Integer calls "$absint".
  name += isFloat ? "float" : "int";
  Operand result = call.Library(name, 1, isFloat ? TypeKind::Double : TypeKind::Int64);
  // Integer results come back as Int64 and are narrowed in place to Integer.
  if (type->kind == TypeKind::Integer) Emit(Op::Narrow, call.base, call.base, static_cast<int>(TypeKind::Integer));
  // The operand takes the computed type, although the library call itself produced Double or
  // Int64.
  result.type = type;
  return result;
}

// inc-dec -> ( 'Inc' | 'Dec' ) '(' variable [ ',' expression ] ')'
Compiler::Operand Compiler::CompileIncDec(SpecialCall& call) {
  const Token argAt = token_;
  const LValue target = ParseVariable(argAt);
  if (!target.type->IsOrdinal()) FailAt(argAt, "Type ordinal requis");
  // Without a second argument the step is 1.
  Operand amount = call.Constant(1, TypeKind::Integer);
  if (Accept(TokenKind::Comma)) {
    const Token amountAt = token_;
    amount = Expression();
    // Only an integer step is accepted, even when the variable is a Char or a Boolean.
    if (!amount.type->IsInteger()) FailAt(amountAt, "Type ordinal requis");
  }
  Operand current = Load(target);
  const TokenKind op = call.key == "inc" ? TokenKind::Plus : TokenKind::Minus;
  // Integer variables use ordinary addition or subtraction in the variable's own type, followed by
  // a store.
  if (target.type->IsInteger()) {
    Store(target, Binary(op, std::move(current), std::move(amount), call.at), call.at);
  } else {
    // Char and Boolean step through their codes.
    current.type = Builtin(TypeKind::Int64);
    // The current value is retyped as Int64 and the step converted to Int64, so the arithmetic
    // runs on the codes.
    Operand stepped = Binary(op, std::move(current), Convert(std::move(amount), Builtin(TypeKind::Int64), call.at), call.at);
    const int reg = ToRegister(stepped);
    // The sum is narrowed back to the variable's kind before it is stored.
    Emit(Op::Narrow, reg, reg, static_cast<int>(target.type->kind));
    stepped.type = target.type;
    Store(target, std::move(stepped), call.at);
  }
  return call.Nothing();
}

// setlength -> 'SetLength' '(' variable ',' expression ')'
Compiler::Operand Compiler::CompileSetLength(SpecialCall& call) {
  const Token argAt = token_;
  const LValue target = ParseVariable(argAt);
  Expect(TokenKind::Comma);
  if (target.type->kind == TypeKind::String) {
    // String path: the text goes in `base`, the new length as Int64 in `base + 1`. "$setlength"
    // then returns the new text, which is stored back into the variable.
    call.base = nextReg_;
    // One register is reserved before the load, so the load's temporaries land above the slot that
    // receives the text.
    call.Reserve(1);
    MoveTo(Load(target), call.base);
    // Reserving again resets `nextReg_` to `base + 1` after the move, so the length compiles into
    // its own slot.
    call.Reserve(1);
    call.Argument(1, TypeKind::Int64);
    Operand text = call.Library("$setlength", 2, TypeKind::String);
    Store(target, std::move(text), call.at);
  } else if (target.type->kind == TypeKind::DynArray) {
    const Operand array = Load(target);
    // This raises `nextReg_` to at least `base` and keeps the loaded array's registers live while
    // the length compiles. With base 4 and `nextReg_` 6 it reserves 2, giving 6; with `nextReg_` 3
    // it reserves 0, giving 4.
    call.Reserve(std::max(nextReg_ - call.base, 0));
    const Token lengthAt = token_;
    Operand length = Convert(Expression(), Builtin(TypeKind::Int64), lengthAt);
    const int lengthReg = ToRegister(length);
    // A temporary load is resized where it is, and a register variable in its own register; any
    // other target gets a new temporary.
    const int reg = array.temp ? array.reg : (target.kind == LValue::Kind::Register ? array.reg : AllocTemp());
    // The type index tells the resize which array type it builds.
    Emit(Op::ResizeArray, reg, lengthReg, TypeIndex(target.type));
    // A register variable was resized where it lives; any other target is written back with a
    // store.
    if (target.kind != LValue::Kind::Register) {
      Operand resized;
      resized.type = target.type;
      resized.reg = reg;
      Store(target, std::move(resized), call.at);
    }
  } else {
    FailAt(argAt, "Types incompatibles : 'String' et '" + target.type->name + "'");
  }
  return call.Nothing();
}

// delete -> 'Delete' '(' variable ',' expression ',' expression ')'
Compiler::Operand Compiler::CompileDelete(SpecialCall& call) {
  const Token argAt = token_;
  const LValue target = ParseVariable(argAt);
  // Delete works only on string variables.
  if (target.type->kind != TypeKind::String) FailAt(argAt, "Types incompatibles : 'String' et '" + target.type->name + "'");
  // As with SetLength on strings: the text goes in `base`, with `nextReg_` reset to `base + 1`
  // after the load.
  call.base = nextReg_;
  call.Reserve(1);
  MoveTo(Load(target), call.base);
  call.Reserve(1);
  Expect(TokenKind::Comma);
  // The second and third source arguments fill slots 1 and 2 as Int64.
  call.Argument(1, TypeKind::Int64);
  Expect(TokenKind::Comma);
  call.Argument(2, TypeKind::Int64);
  // "$delete" returns the shortened text, and the store writes it back into the variable.
  Store(target, call.Library("$delete", 3, TypeKind::String), call.at);
  return call.Nothing();
}

// insert -> 'Insert' '(' expression ',' variable ',' expression ')'
Compiler::Operand Compiler::CompileInsert(SpecialCall& call) {
  // The inserted text comes first in the source, so it is compiled into the first free register
  // before the variable is parsed.
  call.Reserve(0);
  call.Argument(0, TypeKind::String);
  // The register of that text is kept, because `base` is moved above the variable's selector
  // registers next.
  const int source = call.base;
  Expect(TokenKind::Comma);
  const Token argAt = token_;
  const LValue target = ParseVariable(argAt);
  if (target.type->kind != TypeKind::String) FailAt(argAt, "Types incompatibles : 'String' et '" + target.type->name + "'");
  call.base = nextReg_;
  // Two slots are reserved at the new base. The variable's text goes in `base + 1` and the earlier
  // source text is copied into `base`, so the call sees source, target, index.
  call.Reserve(2);
  MoveTo(Load(target), call.base + 1);
  Emit(Op::Move, call.base, source);
  // Reserving two again resets `nextReg_` after the load, so the index compiles into `base + 2`.
  call.Reserve(2);
  Expect(TokenKind::Comma);
  call.Argument(2, TypeKind::Int64);
  Store(target, call.Library("$insert", 3, TypeKind::String), call.at);
  return call.Nothing();
}

// format -> 'Format' '(' expression ',' '[' [ expression { ',' expression } ] ']' ')'
Compiler::Operand Compiler::CompileFormat(SpecialCall& call) {
  call.Reserve(0);
  call.Argument(0, TypeKind::String);
  Expect(TokenKind::Comma);
  Expect(TokenKind::LBracket);
  // The count starts at 1 because the format text already occupies `base`.
  int count = 1;
  if (token_.kind != TokenKind::RBracket) {
    do {
      const Token itemAt = token_;
      // Each item is compiled starting at its own slot, `base + count`, so its temporaries cannot
      // overwrite earlier items.
      nextReg_ = call.base + count;
      Operand item = Expression();
      const TypeKind kind = item.type->kind;
      // Arrays, records, nil and exceptions are rejected as format items.
      if (item.type->IsArray() || kind == TypeKind::Record || kind == TypeKind::Nil || kind == TypeKind::Exception) {
        FailAt(itemAt, "Types incompatibles : 'array of const' et '" + item.type->name + "'");
      }
      MoveTo(std::move(item), call.base + count);
      ++count;
      call.Reserve(count);
    } while (Accept(TokenKind::Comma));
  }
  Expect(TokenKind::RBracket);
  // The count is one plus the number of items. Format('%d-%d', [a, b]) calls "$format" with 3
  // arguments, and empty brackets give 1.
  return call.Library("$format", count, TypeKind::String);
}

// stringreplace -> 'StringReplace' '(' expression ',' expression ',' expression ',' '[' [ constant { ',' constant } ] ']' ')'
Compiler::Operand Compiler::CompileStringReplace(SpecialCall& call) {
  // The source text, the old pattern and the new pattern fill `base` to `base + 2`, in that order.
  call.Reserve(0);
  call.Argument(0, TypeKind::String);
  Expect(TokenKind::Comma);
  call.Argument(1, TypeKind::String);
  Expect(TokenKind::Comma);
  call.Argument(2, TypeKind::String);
  Expect(TokenKind::Comma);
  // The flags: a set of rfReplaceAll and rfIgnoreCase.
  std::int64_t flags = 0;
  Expect(TokenKind::LBracket);
  if (token_.kind != TokenKind::RBracket) {
    do {
      const Token flagAt = token_;
      const Type* flagType = nullptr;
      // Each flag must be a compile-time integer constant. The flags are OR-ed into one mask, so a
      // repeated flag changes nothing and empty brackets give 0.
      const Value flag = ParseConstantExpression(flagType);
      if (!flagType->IsInteger()) FailAt(flagAt, "Types incompatibles : 'TReplaceFlags' et '" + flagType->name + "'");
      flags |= flag.i;
    } while (Accept(TokenKind::Comma));
  }
  Expect(TokenKind::RBracket);
  // The mask is placed as an Int64 constant in the fourth slot, `base + 3`, before all four
  // registers are reserved for the call.
  nextReg_ = call.base + 3;
  MoveTo(call.Constant(flags, TypeKind::Int64), call.base + 3);
  call.Reserve(4);
  return call.Library("stringreplace", 4, TypeKind::String);
}

}  // namespace quarvel::pascalscript
