// The runtime library routines that have a fixed signature, called by the CallBuiltin instruction.
// Routines whose typing depends on their arguments (Length, Inc, High, Abs, Format's list…) are
// compiled by the compiler itself, partly onto the hidden entries here whose names start with '$'.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "pascalscript/types.h"
#include "pascalscript/value.h"

namespace quarvel::pascalscript {

// Settings a run hands to the library.
struct RuntimeContext {
  char decimalSeparator = '.';
};

// Reads args[0 … count-1] and leaves the result in args[0]; throws ScriptRuntimeException.
using BuiltinFunction = void (*)(Value* args, int count, const RuntimeContext& context);

struct Builtin {
  std::string_view key;                    // lower-case name; '$' names are the compiler's own
  std::string_view name;                   // as documented
  int paramCount = 0;                      // -1: any number after the first (Format)
  std::array<TypeKind, 4> params{};        // String, Int64 (any integer), Double (any number), Char
  TypeKind result = TypeKind::Void;
  BuiltinFunction function = nullptr;
};

std::span<const Builtin> RuntimeLibrary();
int FindBuiltin(std::string_view key);  // index in RuntimeLibrary(), -1 when there is none

// Flags of StringReplace.
constexpr std::int64_t kReplaceAll = 1;
constexpr std::int64_t kIgnoreCase = 2;

}  // namespace quarvel::pascalscript
