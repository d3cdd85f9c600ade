/*
 * Compiles a Pascal-like script into a CompiledProgram of register-based instructions, one Routine
 * per procedure or function plus routine 0 for the main program. The constructor fills a library
 * scope with builtin types, runtime routines, special routines and constants, then opens the
 * global scope. DeclareHost parses a host routine header into that global scope, so a script can
 * only call hosts declared before CompileScript runs. CompileScript drives a recursive-descent
 * parser that emits into the routine chosen by routine_. Register allocation (localsEnd_,
 * nextReg_) works like a stack, and lastTarget_ stops peephole rewrites from reaching across a
 * jump target.
 */
#include "pascalscript/compiler.h"

#include <algorithm>
#include <new>
#include <utility>

#include "pascalscript/arithmetic.h"
#include "pascalscript/operator_tables.h"
#include "pascalscript/runtime_library.h"

namespace quarvel::pascalscript {

// Elements of one static array.
constexpr std::int64_t kMaxStaticElements = 1 << 20;

namespace {

// Maps a lowercase lookup key to a type kind and the name shown in messages; several keys may
// share one kind.
struct NamedType {
  std::string_view key;
  TypeKind kind;
  std::string_view name;
};

// Aliases end up sharing one Type object: the constructor creates a Type only for the first key of
// each kind, so "integer" and "longint" resolve to the same pointer.
constexpr NamedType kTypeNames[] = {
    {"integer", TypeKind::Integer, "Integer"},     {"longint", TypeKind::Integer, "Integer"},
    {"int64", TypeKind::Int64, "Int64"},           {"cardinal", TypeKind::Cardinal, "Cardinal"},
    {"longword", TypeKind::Cardinal, "Cardinal"},  {"byte", TypeKind::Byte, "Byte"},
    {"word", TypeKind::Word, "Word"},              {"shortint", TypeKind::ShortInt, "ShortInt"},
    {"smallint", TypeKind::SmallInt, "SmallInt"},  {"boolean", TypeKind::Boolean, "Boolean"},
    {"char", TypeKind::Char, "Char"},              {"widechar", TypeKind::Char, "Char"},
    {"ansichar", TypeKind::Char, "Char"},          {"double", TypeKind::Double, "Double"},
    {"extended", TypeKind::Double, "Double"},      {"real", TypeKind::Double, "Double"},
    {"currency", TypeKind::Double, "Double"},      {"single", TypeKind::Single, "Single"},
    {"string", TypeKind::String, "String"},        {"ansistring", TypeKind::String, "String"},
    {"unicodestring", TypeKind::String, "String"}, {"widestring", TypeKind::String, "String"},
};

// Decimal text of a bound, used to build static array type names such as "array[0..9] of Integer".
std::string IntText(std::int64_t v) { return std::to_string(v); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Set-up

Compiler::Compiler(CompiledProgram& program, bool shortCircuit) : program_(program), shortCircuit_(shortCircuit) {
  // The library scope is outermost and Lookup searches innermost first, so script declarations in
  // later scopes shadow library names instead of clashing with them.
  auto library = std::make_unique<Scope>();
  for (const auto& named : kTypeNames) {
    // builtinTypes_ is keyed by the kind's integer value; later aliases of a kind reuse the Type
    // made for the first key.
    const auto found = builtinTypes_.find(static_cast<int>(named.kind));
    const Type* type = nullptr;
    if (found == builtinTypes_.end()) {
      Type t;
      t.kind = named.kind;
      t.name = std::string(named.name);
      type = NewType(std::move(t));
      builtinTypes_[static_cast<int>(named.kind)] = type;
    } else {
      type = found->second;
    }
    Symbol symbol;
    symbol.kind = Symbol::Kind::Type;
    symbol.name = std::string(named.name);
    symbol.type = type;
    // Symbols are stored under lowercase keys, and script names pass through LowerKey before
    // lookup, so names are matched without regard to case.
    library->symbols[std::string(named.key)] = symbol;
  }
  // Void, Nil and Exception get a Type reachable through Builtin but no symbol, so a script cannot
  // name them as types.
  for (const TypeKind kind : {TypeKind::Void, TypeKind::Nil, TypeKind::Exception}) {
    Type t;
    t.kind = kind;
    t.name = kind == TypeKind::Void ? "procedure" : kind == TypeKind::Nil ? "Pointer" : "Exception";
    builtinTypes_[static_cast<int>(kind)] = NewType(std::move(t));
  }
  const auto library_routines = RuntimeLibrary();
  for (std::size_t k = 0; k < library_routines.size(); ++k) {
    // Routines whose key starts with '$' get no symbol and cannot be named by a script. The index
    // stays k, the position in the full table, so skipped entries do not shift later indices.
    if (library_routines[k].key.front() == '$') continue;
    Symbol symbol;
    symbol.kind = Symbol::Kind::Builtin;
    symbol.name = std::string(library_routines[k].name);
    symbol.index = static_cast<int>(k);
    library->symbols[std::string(library_routines[k].key)] = symbol;
  }
  // Special routines carry only their key as name, with no index or type.
  for (const SpecialRoutine& special : SpecialRoutines()) {
    Symbol symbol;
    symbol.kind = Symbol::Kind::Special;
    symbol.name = std::string(special.key);
    library->symbols[std::string(special.key)] = symbol;
  }
  // Each constant takes its type from Builtin, which works here because the loops above have
  // already filled builtinTypes_.
  const auto constant = [&](std::string_view key, std::string_view name, Value value, TypeKind kind) {
    Symbol symbol;
    symbol.kind = Symbol::Kind::Constant;
    symbol.name = std::string(name);
    symbol.value = std::move(value);
    symbol.type = Builtin(kind);
    library->symbols[std::string(key)] = symbol;
  };
  // One Value is reused: the lambda takes it by value, so each call stores its own copy.
  Value v;
  v.SetInt(INT32_MAX);
  constant("maxint", "MaxInt", v, TypeKind::Integer);
  v.SetFloat(3.141592653589793238);
  constant("pi", "Pi", v, TypeKind::Double);
  v.SetInt(kReplaceAll);
  constant("rfreplaceall", "rfReplaceAll", v, TypeKind::Integer);
  v.SetInt(kIgnoreCase);
  constant("rfignorecase", "rfIgnoreCase", v, TypeKind::Integer);
  // FloatToStrF's formats, numbered as FloatFormat is.
  constexpr std::string_view kFloatFormats[][2] = {
      {"ffgeneral", "ffGeneral"}, {"ffexponent", "ffExponent"}, {"fffixed", "ffFixed"},
      {"ffnumber", "ffNumber"},   {"ffcurrency", "ffCurrency"},
  };
  // Each format's value is its position: ffGeneral is 0 and ffCurrency is 4.
  for (std::size_t k = 0; k < std::size(kFloatFormats); ++k) {
    v.SetInt(static_cast<std::int64_t>(k));
    constant(kFloatFormats[k][0], kFloatFormats[k][1], v, TypeKind::Integer);
  }
  // scopes_[0] is the library and scopes_[1] the globals; ParseRoutine searches scopes_[1]
  // directly for forward declarations.
  scopes_.push_back(std::move(library));
  scopes_.push_back(std::make_unique<Scope>());

  // program_.routines and routines_ grow together, so a routine's index is the same in both; index
  // 0 is the main program.
  program_.routines.emplace_back();
  program_.routines[0].name = "main program";
  routines_.emplace_back();
  routines_[0].name = "main program";
  routines_[0].result = Builtin(TypeKind::Void);
}

Compiler::~Compiler() = default;

// program_.types owns every Type through unique_ptr, so a returned pointer stays valid as the
// vector grows.
const Type* Compiler::NewType(Type type) {
  program_.types.push_back(std::make_unique<Type>(std::move(type)));
  return program_.types.back().get();
}

const Type* Compiler::Builtin(TypeKind kind) const { return builtinTypes_.at(static_cast<int>(kind)); }

// Each call makes a new Type, so two "array of Integer" types are distinct pointers even though
// their names match.
const Type* Compiler::DynArrayOf(const Type* element) {
  Type t;
  t.kind = TypeKind::DynArray;
  t.element = element;
  t.name = "array of " + element->name;
  return NewType(std::move(t));
}

// An open array parameter's type: it takes any array of `element`, or a constructor [a, b].
const Type* Compiler::OpenArrayOf(const Type* element) {
  Type t;
  t.kind = TypeKind::OpenArray;
  t.element = element;
  // The name matches that of a dynamic array of the same element, so names alone do not tell the
  // two kinds apart.
  t.name = "array of " + element->name;
  return NewType(std::move(t));
}

// Linear search over program_.types; a pointer that is not found also yields 0.
int Compiler::TypeIndex(const Type* type) {
  for (std::size_t k = 0; k < program_.types.size(); ++k) {
    if (program_.types[k].get() == type) return static_cast<int>(k);
  }
  return 0;
}

// routine_ selects the routine that Emit, Here and the register bookkeeping act on.
Routine& Compiler::Current() { return program_.routines[static_cast<std::size_t>(routine_)]; }

// ---------------------------------------------------------------------------------------------
// Tokens and errors

void Compiler::Advance() {
  // One token of lookahead: token_ is the next token and previous_ the last one consumed, whose
  // row Emit records.
  previous_ = std::move(token_);
  token_ = lexer_->Next();
  // The lexer reports bad input as an Invalid token whose text is the message, raised here at that
  // token's position.
  if (token_.kind == TokenKind::Invalid) FailAt(token_, token_.text);
}

bool Compiler::Accept(TokenKind kind) {
  if (token_.kind != kind) return false;
  Advance();
  return true;
}

void Compiler::Expect(TokenKind kind) {
  // The error names the expected token by its spelling.
  if (!Accept(kind)) FailExpected(TokenSpelling(kind));
}

std::string Compiler::ExpectIdentifier() {
  if (token_.kind != TokenKind::Identifier) FailExpected("Identificateur");
  std::string name = token_.text;
  Advance();
  return name;
}

void Compiler::Fail(std::string text) const { FailAt(token_, std::move(text)); }

// Every error is thrown as CompileError; only DeclareHost and CompileScript catch it, so a parse
// function never returns after a failure.
void Compiler::FailAt(const Token& token, std::string text) const {
  throw CompileError{token.row, token.column, std::move(text)};
}

void Compiler::FailExpected(std::string_view what) const { Fail(std::string(what) + " attendu"); }

// ---------------------------------------------------------------------------------------------
// Code

int Compiler::Emit(Op op, int a, int b, int c) {
  // code and rows stay the same length; each instruction takes the row of the most recently
  // consumed token.
  Routine& r = Current();
  r.code.push_back({op, a, b, c});
  r.rows.push_back(previous_.row);
  // The returned index is what PatchTo takes later to fill in a jump target.
  return static_cast<int>(r.code.size()) - 1;
}

int Compiler::Here() { return static_cast<int>(Current().code.size()); }

// A negative position is ignored, so the -1 that JumpIfFalse returns for an always-true condition
// can be patched without a check.
void Compiler::PatchTo(int at, int target) {
  if (at < 0) return;
  Instruction& in = Current().code[static_cast<std::size_t>(at)];
  // The field holding the target depends on the op: a for Jump, Leave and Try, b for the
  // conditional jumps whose a is the condition register, and c for any other op, such as a fused
  // comparison jump whose operands fill a and b.
  switch (in.op) {
    case Op::Jump:
    case Op::Leave:
    case Op::Try: in.a = target; break;
    case Op::JumpIfFalse:
    case Op::JumpIfTrue: in.b = target; break;
    default: in.c = target; break;
  }
  // A jump landing at Here() means the next instruction is also reached from elsewhere; recording
  // it stops MoveTo and JumpIfFalse from folding that instruction into code.back(), which the jump
  // path would skip.
  if (target == Here()) lastTarget_ = target;
}

void Compiler::PatchHere(const Patch& jumps) {
  for (const int at : jumps) PatchTo(at, Here());
  // Set even when jumps is empty, which only disables the next peephole rewrite.
  lastTarget_ = Here();
}

int Compiler::AddConstant(Value value) {
  // A string constant's object is marked isConstant. The pool is append-only and equal values are
  // not merged.
  if (value.kind == ValueKind::String && value.obj != nullptr) value.obj->isConstant = true;
  program_.constants.push_back(std::move(value));
  return static_cast<int>(program_.constants.size()) - 1;
}

// Temporaries are handed out like a stack above the locals; frameSize keeps the highest register
// count any point of the routine needs.
int Compiler::AllocTemp() {
  const int reg = nextReg_++;
  if (nextReg_ > kMaxRegisters) Fail("Trop de variables ou expression trop complexe");
  Current().frameSize = std::max(Current().frameSize, nextReg_);
  return reg;
}

void Compiler::Free(const Operand& operand) {
  // Only the topmost temporary above the locals is released, so operands must be freed in reverse
  // order of allocation to reclaim registers; any other free does nothing.
  if (!operand.isConst && operand.temp && operand.reg == nextReg_ - 1 && operand.reg >= localsEnd_) --nextReg_;
}

// A constant is loaded into a fresh temporary and the operand is updated in place, so the caller
// can later Free it like any other temporary.
int Compiler::ToRegister(Operand& operand) {
  if (!operand.isConst) return operand.reg;
  const int reg = AllocTemp();
  MoveTo(operand, reg);
  operand.isConst = false;
  operand.reg = reg;
  operand.temp = true;
  return reg;
}

void Compiler::MoveTo(Operand operand, int reg) {
  if (operand.isConst) {
    const Value& k = operand.constant;
    const bool small = k.i >= INT32_MIN && k.i <= INT32_MAX;
    switch (k.kind) {
      case ValueKind::Int:
        // Integers within 32 bits become an immediate: 5 emits LoadInt reg, 5, while 5000000000
        // falls through to LoadConst with a pool entry.
        if (small) {
          Emit(Op::LoadInt, reg, static_cast<int>(k.i));
          return;
        }
        break;
      // Booleans and chars always fit in the immediate field.
      case ValueKind::Bool: Emit(Op::LoadBool, reg, static_cast<int>(k.i)); return;
      case ValueKind::Char: Emit(Op::LoadChar, reg, static_cast<int>(k.i)); return;
      default: break;
    }
    Emit(Op::LoadConst, reg, AddConstant(k));
    return;
  }
  if (operand.reg == reg) return;
  Routine& r = Current();
  // Peephole: when the source is a temporary just written by the last instruction, that
  // instruction is retargeted instead of adding a Move. For example Add t5,… followed by a move to
  // r2 becomes Add r2,…. This is skipped when a jump lands at Here().
  if (operand.temp && !r.code.empty() && lastTarget_ != Here()) {
    Instruction& last = r.code.back();
    if (last.a == operand.reg && CanRetarget(last, reg)) {
      last.a = reg;
      return;
    }
  }
  Emit(Op::Move, reg, operand.reg);
}

// Whether `last`, whose result is the operand being moved, may write `reg` instead.
bool Compiler::CanRetarget(const Instruction& last, int reg) const {
  // Any op that WritesOnlyA accepts can take a new destination.
  if (WritesOnlyA(last.op)) return true;
  if (last.op != Op::CallBound) return false;
  // A bound call reads its other arguments while it writes its result: never into one of them.
  const BoundHostCall& call = program_.boundCalls[static_cast<std::size_t>(last.c)];
  // The bound call reads `others` registers starting at b, one fewer than the host's parameter
  // count. With three parameters and b = 10 it reads 10 and 11, so reg 10 or 11 is refused while 9
  // or 12 is allowed.
  const int others = static_cast<int>(program_.hosts[static_cast<std::size_t>(call.host)]->params.size()) - 1;
  return reg < last.b || reg >= last.b + others;
}

void Compiler::RequireBoolean(const Operand& operand, const Token& at) const {
  if (operand.type->kind != TypeKind::Boolean) FailAt(at, "L'expression doit être de type Boolean");
}

// Emits the jump taken when `condition` is false; returns its position (-1 when none is needed).
int Compiler::JumpIfFalse(Operand condition) {
  // A true constant needs no jump and returns -1; a false one emits an unconditional Jump whose
  // target PatchTo later puts in a.
  if (condition.isConst) return condition.constant.i != 0 ? -1 : Emit(Op::Jump, 0);
  Routine& r = Current();
  if (condition.temp && !r.code.empty() && lastTarget_ != Here()) {
    Instruction& last = r.code.back();
    if (last.a == condition.reg) {
      // If the condition was just computed by an ordinal comparison, that instruction is replaced
      // by its jump-if-false form on the same two operands, and its target goes into c when
      // patched.
      if (const ComparisonRule* rule = FindOrdinalComparison(last.op)) {
        last = Instruction{rule->jumpIfFalse, last.b, last.c, 0};
        Free(condition);
        // The rewritten instruction is the last one emitted, at Here() - 1.
        return Here() - 1;
      }
    }
  }
  // The register is released before the jump that reads it is emitted; this holds because emission
  // is sequential and nothing is allocated in between.
  Free(condition);
  return Emit(Op::JumpIfFalse, condition.reg, 0);
}

// ---------------------------------------------------------------------------------------------
// Symbols

void Compiler::Declare(const std::string& key, Symbol symbol, const Token& at) {
  // Only the innermost scope is checked, so a name may shadow one from an outer or library scope,
  // while a second declaration in the same scope fails.
  auto& symbols = scopes_.back()->symbols;
  if (symbols.count(key) != 0) FailAt(at, "Identificateur redéclaré : '" + symbol.name + "'");
  symbols.emplace(key, std::move(symbol));
}

// The returned pointer refers into a scope's map and is valid until that scope is popped.
const Compiler::Symbol* Compiler::Lookup(const std::string& key) const {
  for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
    const auto found = (*scope)->symbols.find(key);
    if (found != (*scope)->symbols.end()) return &found->second;
  }
  return nullptr;
}

int Compiler::DeclareLocalVariable(const std::string& key, const std::string& name, const Type* type,
                                   const Token& at) {
  Symbol symbol;
  symbol.kind = Symbol::Kind::Variable;
  symbol.name = name;
  symbol.type = type;
  // Variables declared outside a routine body, including the main program's, become entries in
  // program_.globals rather than registers.
  if (!inRoutine_) {
    symbol.global = true;
    symbol.index = static_cast<int>(program_.globals.size());
    program_.globals.push_back({symbol.index, type});
  } else {
    symbol.index = localsEnd_++;
    // Resetting nextReg_ to the new end of the locals discards any temporaries above them, so
    // locals must be declared while no temporary is live.
    nextReg_ = localsEnd_;
    if (localsEnd_ > kMaxRegisters) FailAt(at, "Trop de variables ou expression trop complexe");
    Current().frameSize = std::max(Current().frameSize, localsEnd_);
    Current().locals.push_back({symbol.index, type});
    // Aggregate locals also count their cells in localCells.
    if (type->IsAggregate()) Current().localCells += CellCount(*type);
  }
  const int index = symbol.index;
  Declare(key, std::move(symbol), at);
  return index;
}

// ---------------------------------------------------------------------------------------------
// Entry points

// host-header -> ( 'procedure' | 'function' ) ident parameters [ ':' type-name ] [ ';' ]
bool Compiler::DeclareHost(std::string_view header, HostRoutine routine, BoundHostRoutine bound, CompileError& error) {
  // Each call replaces lexer_ and parses only the header, which must end after an optional
  // semicolon.
  lexer_ = std::make_unique<Lexer>(header);
  try {
    Advance();
    const bool isFunction = token_.kind == TokenKind::KwFunction;
    if (!isFunction && token_.kind != TokenKind::KwProcedure) FailExpected("'procedure' ou 'function'");
    Advance();
    const Token nameToken = token_;
    auto signature = std::make_unique<HostSignature>();
    signature->name = ExpectIdentifier();
    ParseParameters(signature->params);
    signature->result = Builtin(TypeKind::Void);
    if (isFunction) {
      Expect(TokenKind::Colon);
      signature->result = ParseTypeName();
    }
    Accept(TokenKind::Semicolon);
    if (token_.kind != TokenKind::End) Fail("Fin de la déclaration attendue");
    // Host routines may only use scalar types: arrays and records are refused for parameters and
    // the result.
    const auto scalar = [](const Type* t) { return !t->IsArray() && t->kind != TypeKind::Record; };
    for (const Parameter& p : signature->params) {
      if (!scalar(p.type)) FailAt(nameToken, "Type non permis dans une routine hôte : '" + p.type->name + "'");
    }
    if (!scalar(signature->result)) {
      FailAt(nameToken, "Type non permis dans une routine hôte : '" + signature->result->name + "'");
    }
    if (bound) {
      const auto& params = signature->params;
      // A bound form needs a by-value String as its first parameter and no var parameter at all;
      // CanRetarget relies on this layout.
      const bool bindable = !params.empty() && params[0].type->kind == TypeKind::String &&
                            std::none_of(params.begin(), params.end(), [](const Parameter& p) { return p.byRef; });
      if (!bindable) FailAt(nameToken, "Une forme liée demande un premier paramètre String passé par valeur et aucun paramètre var");
    }
    signature->routine = std::move(routine);
    signature->bound = std::move(bound);
    Symbol symbol;
    symbol.kind = Symbol::Kind::Host;
    symbol.name = signature->name;
    symbol.type = signature->result;
    symbol.index = static_cast<int>(program_.hosts.size());
    // Declared in the scope that is current at the time, the global scope outside compilation; a
    // second host with the same name fails as redeclared. Declare runs before the push, so a
    // failed declaration adds nothing to hosts.
    Declare(LowerKey(signature->name), std::move(symbol), nameToken);
    program_.hosts.push_back(std::move(signature));
    return true;
  } catch (const CompileError& e) {
    error = e;
    return false;
  }
}

bool Compiler::CompileScript(std::string_view text, CompileError& error) {
  lexer_ = std::make_unique<Lexer>(text);
  try {
    Advance();
    ParseProgram();
    return true;
  } catch (const CompileError& e) {
    error = e;
  } catch (const std::bad_alloc&) {
    error = CompileError{token_.row, token_.column, "Mémoire insuffisante"};
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Declarations

// program -> [ 'program' ident ';' ] [ 'uses' ident { ',' ident } ';' ] declarations
//            [ 'begin' statements 'end' '.' ]
void Compiler::ParseProgram() {
  // The program name and the unit names after uses are read and discarded.
  if (Accept(TokenKind::KwProgram)) {
    ExpectIdentifier();
    Expect(TokenKind::Semicolon);
  }
  if (Accept(TokenKind::KwUses)) {
    do {
      ExpectIdentifier();
    } while (Accept(TokenKind::Comma));
    Expect(TokenKind::Semicolon);
  }
  ParseDeclarations(true);
  // Every routine declared forward must have received a body by the end of the declarations; the
  // error points at its declaration. Index 0, the main program, is skipped.
  for (std::size_t k = 1; k < routines_.size(); ++k) {
    if (!routines_[k].defined) {
      FailAt(routines_[k].declaredAt, "Déclaration forward sans définition : '" + routines_[k].name + "'");
    }
  }
  routine_ = 0;
  inRoutine_ = false;
  // The main body is compiled after all routines; its temporaries start at the global count, and
  // the frame is at least that large.
  localsEnd_ = static_cast<int>(program_.globals.size());
  nextReg_ = localsEnd_;
  Current().frameSize = std::max(Current().frameSize, localsEnd_);
  // A script that ends after its declarations compiles the main program to a single Return.
  if (token_.kind == TokenKind::End) {
    Emit(Op::Return);
    Current().defined = true;
    return;
  }
  if (token_.kind != TokenKind::KwBegin) FailExpected("'begin'");
  CompileBlock();
  Expect(TokenKind::Dot);
  // Pending jumps collected in exits_ land on the final Return.
  PatchHere(exits_);
  exits_.clear();
  Emit(Op::Return);
  Current().defined = true;
}

// declarations -> { const-section | type-section | var-section | routine }
void Compiler::ParseDeclarations(bool global) {
  // Sections may come in any order and repeat; the loop stops at the first token that starts none
  // of them.
  for (;;) {
    switch (token_.kind) {
      case TokenKind::KwConst: ParseConstSection(); break;
      case TokenKind::KwType: ParseTypeSection(); break;
      case TokenKind::KwVar: ParseVarSection(global); break;
      case TokenKind::KwProcedure:
      case TokenKind::KwFunction:
        // Routines are only accepted at global level.
        if (!global) Fail("Les routines imbriquées ne sont pas prises en charge");
        ParseRoutine();
        break;
      default: return;
    }
  }
}

// const-section -> 'const' { ident [ ':' type ] '=' ( constant-expression | array-constant ) ';' }
void Compiler::ParseConstSection() {
  // The section continues while the next token is an identifier.
  Advance();
  do {
    const Token nameToken = token_;
    const std::string name = ExpectIdentifier();
    const Type* declared = nullptr;
    if (Accept(TokenKind::Colon)) declared = ParseType();
    Expect(TokenKind::Equal);
    const Token at = token_;
    // A typed static array constant takes the array-constant path and becomes a read-only global.
    if (declared != nullptr && declared->kind == TypeKind::StaticArray) {
      ParseArrayConstant(name, declared, nameToken);
      Expect(TokenKind::Semicolon);
      continue;
    }
    const Type* type = nullptr;
    Value value = ParseConstantExpression(type);
    // A typed constant is converted at compile time, and the conversion must still yield a
    // constant, which then takes the declared type.
    if (declared != nullptr) {
      Operand k;
      k.isConst = true;
      k.constant = value;
      k.type = type;
      k = Convert(std::move(k), declared, at);
      if (!k.isConst) FailAt(at, "Expression constante attendue");
      value = k.constant;
      type = declared;
    }
    Expect(TokenKind::Semicolon);
    Symbol symbol;
    symbol.kind = Symbol::Kind::Constant;
    symbol.name = name;
    symbol.type = type;
    symbol.value = std::move(value);
    Declare(LowerKey(name), std::move(symbol), nameToken);
  } while (token_.kind == TokenKind::Identifier);
}

// array-constant -> '(' constant-expression { ',' constant-expression } ')'
// A typed array constant is a read-only global variable, filled afresh at each run.
void Compiler::ParseArrayConstant(const std::string& name, const Type* type, const Token& nameToken) {
  // Elements must be neither aggregates nor arrays, so each value is a single constant.
  if (type->element->IsAggregate() || type->element->IsArray()) {
    Fail("Les constantes tableaux d'enregistrements ou de tableaux ne sont pas prises en charge");
  }
  Expect(TokenKind::LParen);
  Value array;
  // The value count must match exactly: array[1..3] needs three values; a fourth fails inside the
  // loop and two fail after it.
  ArrayObject* items = NewArray(*type, type->Count());
  array.SetObject(ValueKind::Object, items);
  std::size_t count = 0;
  do {
    if (count >= items->items.size()) Fail("Le nombre d'éléments diffère de la déclaration");
    items->items[count++] = ParseConstantOperand(type->element).constant;
  } while (Accept(TokenKind::Comma));
  if (count != items->items.size()) Fail("Le nombre d'éléments diffère de la déclaration");
  Expect(TokenKind::RParen);
  Symbol symbol;
  symbol.kind = Symbol::Kind::Variable;
  symbol.name = name;
  symbol.type = type;
  symbol.global = true;
  symbol.readOnly = true;
  symbol.index = static_cast<int>(program_.globals.size());
  program_.globals.push_back({symbol.index, type});
  // globalInits pairs the global's index with its value, to be stored when the program runs.
  program_.globalInits.emplace_back(symbol.index, std::move(array));
  Declare(LowerKey(name), std::move(symbol), nameToken);
}

// type-section -> 'type' { ident '=' type ';' }
void Compiler::ParseTypeSection() {
  Advance();
  do {
    const Token nameToken = token_;
    const std::string name = ExpectIdentifier();
    Expect(TokenKind::Equal);
    // A named record keeps its declared name; an anonymous inline record is named "record".
    const Type* type = token_.kind == TokenKind::KwRecord ? ParseRecordType(name) : ParseType();
    Expect(TokenKind::Semicolon);
    Symbol symbol;
    symbol.kind = Symbol::Kind::Type;
    symbol.name = name;
    symbol.type = type;
    Declare(LowerKey(name), std::move(symbol), nameToken);
  } while (token_.kind == TokenKind::Identifier);
}

// var-section -> 'var' { ident { ',' ident } ':' type [ '=' constant-expression ] ';' }
void Compiler::ParseVarSection(bool global) {
  Advance();
  do {
    const std::vector<Token> names = ParseIdentifierList();
    Expect(TokenKind::Colon);
    const Type* type = ParseType();
    for (const Token& name : names) {
      const int slot = DeclareLocalVariable(name.key, name.text, type, name);
      if (token_.kind == TokenKind::Equal) {
        // An initializer is allowed only for a single global name: `var x: Integer = 5;` is
        // accepted, while `var a, b: Integer = 5;` or any local initializer is rejected.
        if (!global || names.size() != 1) Fail("Impossible d'initialiser des variables locales");
        Advance();
        const Token at = token_;
        const Operand k = ParseConstantOperand(type);
        if (!k.isConst) FailAt(at, "Expression constante attendue");
        program_.globalInits.emplace_back(slot, k.constant);
      }
    }
    Expect(TokenKind::Semicolon);
  } while (token_.kind == TokenKind::Identifier);
}

// parameters -> [ '(' [ group { ';' group } ] ')' ]
// group -> [ 'var' | 'const' | 'out' ] ident { ',' ident } ':' type
void Compiler::ParseParameters(std::vector<Parameter>& params) {
  if (!Accept(TokenKind::LParen)) return;
  if (Accept(TokenKind::RParen)) return;
  do {
    // var and out both pass by reference; const is only tried when neither matched, so a group is
    // never both.
    const bool byRef = Accept(TokenKind::KwVar) || Accept(TokenKind::KwOut);
    const bool isConst = !byRef && Accept(TokenKind::KwConst);
    std::vector<std::string> names;
    do {
      names.push_back(ExpectIdentifier());
    } while (Accept(TokenKind::Comma));
    Expect(TokenKind::Colon);
    const Type* type = nullptr;
    // Parameter types are only type names or `array of` a type name; inline record or bounded
    // array types are not parsed here.
    if (token_.kind == TokenKind::KwArray) {
      Advance();
      Expect(TokenKind::KwOf);
      type = OpenArrayOf(ParseTypeName());
    } else {
      type = ParseTypeName();
    }
    // All names in a group share one Type pointer and the same passing mode.
    for (auto& name : names) params.push_back({std::move(name), type, byRef, isConst});
  } while (Accept(TokenKind::Semicolon));
  Expect(TokenKind::RParen);
}

// routine -> ( 'procedure' | 'function' ) ident parameters [ ':' type ] ';'
//            ( 'forward' ';' | declarations 'begin' statements 'end' ';' )
void Compiler::ParseRoutine() {
  const bool isFunction = token_.kind == TokenKind::KwFunction;
  Advance();
  const Token nameToken = token_;
  const std::string name = ExpectIdentifier();
  RoutineInfo info;
  info.name = name;
  info.declaredAt = nameToken;
  ParseParameters(info.params);
  info.result = Builtin(TypeKind::Void);
  if (isFunction) {
    Expect(TokenKind::Colon);
    info.result = ParseTypeName();
  }
  Expect(TokenKind::Semicolon);

  // A body for an earlier forward declaration, or a new routine.
  int number = -1;
  const std::string key = LowerKey(name);
  // Only the global scope is searched for an earlier declaration awaiting its body.
  const auto existing = scopes_[1]->symbols.find(key);
  if (existing != scopes_[1]->symbols.end() && existing->second.kind == Symbol::Kind::Routine &&
      !routines_[static_cast<std::size_t>(existing->second.index)].defined) {
    number = existing->second.index;
    const RoutineInfo& earlier = routines_[static_cast<std::size_t>(number)];
    // The result must be the same Type pointer, while parameters are compared by type name and by
    // reference-ness; parameter names and const are not compared.
    bool same = earlier.params.size() == info.params.size() && earlier.result == info.result;
    for (std::size_t k = 0; same && k < info.params.size(); ++k) {
      same = earlier.params[k].type->name == info.params[k].type->name &&
             earlier.params[k].byRef == info.params[k].byRef;
    }
    if (!same) FailAt(nameToken, "La déclaration de '" + name + "' diffère de la déclaration précédente");
  } else {
    // The new number is both its routines_ index and its program_.routines index, since both
    // vectors are extended together.
    number = static_cast<int>(routines_.size());
    Symbol symbol;
    symbol.kind = Symbol::Kind::Routine;
    symbol.name = name;
    symbol.type = info.result;
    symbol.index = number;
    Declare(key, std::move(symbol), nameToken);
    routines_.push_back(info);
    program_.routines.emplace_back();
    program_.routines.back().name = name;
  }
  // A forward declaration records only the header; defined stays false until a body arrives.
  if (Accept(TokenKind::KwForward)) {
    Expect(TokenKind::Semicolon);
    return;
  }

  // From here on Emit and Current write into this routine.
  routine_ = number;
  inRoutine_ = true;
  Routine& r = Current();
  r.paramCount = static_cast<int>(info.params.size());
  // Clearing matters when this body completes an earlier forward declaration whose Routine entry
  // already exists.
  r.code.clear();
  r.rows.clear();
  r.locals.clear();
  scopes_.push_back(std::make_unique<Scope>());
  // Parameters take registers 0 to n-1 in order, then Result, then locals and temporaries.
  localsEnd_ = 0;
  for (const Parameter& p : info.params) {
    Symbol symbol;
    symbol.kind = Symbol::Kind::Variable;
    symbol.name = p.name;
    symbol.type = p.type;
    symbol.index = localsEnd_++;
    // Records, static arrays and open arrays arrive as the object itself, shared or copied by the caller.
    symbol.byRef = p.byRef && !p.type->IsAggregate() && p.type->kind != TypeKind::OpenArray;
    symbol.readOnly = p.isConst;
    Declare(LowerKey(p.name), std::move(symbol), nameToken);
  }
  nextReg_ = localsEnd_;
  r.frameSize = localsEnd_;
  if (isFunction) {
    // Result is declared as an ordinary local, so its register is the parameter count: for F(a, b:
    // Integer): Integer, a is 0, b is 1 and Result is 2.
    r.resultReg = DeclareLocalVariable("result", "Result", info.result, nameToken);
  }
  // Marked defined before the body, so a later header with the same name fails as a redeclaration
  // instead of being taken as another body.
  routines_[static_cast<std::size_t>(number)].defined = true;
  ParseDeclarations(false);
  if (token_.kind != TokenKind::KwBegin) FailExpected("'begin'");
  CompileBlock();
  Expect(TokenKind::Semicolon);
  PatchHere(exits_);
  exits_.clear();
  Emit(Op::Return);
  Current().defined = true;
  // Popping the routine scope and resetting routine_ returns emission to the main program.
  scopes_.pop_back();
  routine_ = 0;
  inRoutine_ = false;
}

// type -> type-name | array-type | record-type
const Type* Compiler::ParseType() {
  // NestingGuard brackets the recursion shared by ParseType, ParseArrayType and ParseRecordType.
  NestingGuard guard(*this);
  if (token_.kind == TokenKind::KwArray) return ParseArrayType();
  if (token_.kind == TokenKind::KwRecord) return ParseRecordType("record");
  return ParseTypeName();
}

// type-name -> ident
const Type* Compiler::ParseTypeName() {
  const Token at = token_;
  const std::string name = ExpectIdentifier();
  const Symbol* symbol = Lookup(LowerKey(name));
  if (symbol == nullptr) FailAt(at, "Identificateur inconnu : '" + name + "'");
  if (symbol->kind != Symbol::Kind::Type) FailAt(at, "Identificateur de type attendu");
  return symbol->type;
}

// array-type -> 'array' [ '[' constant '..' constant { ',' constant '..' constant } ']' ] 'of' type
const Type* Compiler::ParseArrayType() {
  Advance();
  // Without brackets the type is a dynamic array of any type.
  if (!Accept(TokenKind::LBracket)) {
    Expect(TokenKind::KwOf);
    return DynArrayOf(ParseType());
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> bounds;
  do {
    const Token at = token_;
    const Type* lowType = nullptr;
    const Value low = ParseConstantExpression(lowType);
    Expect(TokenKind::DotDot);
    const Type* highType = nullptr;
    const Value high = ParseConstantExpression(highType);
    if (!lowType->IsOrdinal() || !highType->IsOrdinal()) FailAt(at, "Type ordinal requis");
    if (high.i < low.i) FailAt(at, "La borne inférieure dépasse la borne supérieure");
    // high - low must stay below kMaxStaticElements: [0..1048575] has 1048576 elements and passes,
    // since 1048575 < 1048576.
    if (high.i - low.i >= kMaxStaticElements) FailAt(at, "Tableau trop grand");
    bounds.emplace_back(low.i, high.i);
  } while (Accept(TokenKind::Comma));
  Expect(TokenKind::RBracket);
  Expect(TokenKind::KwOf);
  const Type* element = ParseType();
  std::int64_t total = 1;
  // Dimensions nest from the last one outward: array[1..2, 0..9] of T becomes array[1..2] of
  // array[0..9] of T, with total going from 10 to 20 and checked at each step.
  for (auto it = bounds.rbegin(); it != bounds.rend(); ++it) {
    total *= it->second - it->first + 1;
    if (total > kMaxStaticElements) Fail("Tableau trop grand");
    Type t;
    t.kind = TypeKind::StaticArray;
    t.element = element;
    t.low = it->first;
    t.high = it->second;
    t.name = "array[" + IntText(t.low) + ".." + IntText(t.high) + "] of " + element->name;
    element = NewType(std::move(t));
  }
  return element;
}

// record-type -> 'record' { ident { ',' ident } ':' type ';' } 'end'
const Type* Compiler::ParseRecordType(std::string name) {
  NestingGuard guard(*this);
  Advance();
  Type t;
  t.kind = TypeKind::Record;
  t.name = std::move(name);
  // The semicolon after the last field is optional before 'end'; duplicate field names are found
  // by key, so they clash regardless of case.
  while (token_.kind == TokenKind::Identifier) {
    const std::vector<Token> names = ParseIdentifierList();
    Expect(TokenKind::Colon);
    const Type* type = ParseType();
    for (const Token& name : names) {
      for (const Field& f : t.fields) {
        if (f.key == name.key) FailAt(name, "Identificateur en double : '" + name.text + "'");
      }
      t.fields.push_back({name.text, name.key, type});
    }
    if (!Accept(TokenKind::Semicolon)) break;
  }
  Expect(TokenKind::KwEnd);
  return NewType(std::move(t));
}

// constant-expression -> expression (folded at compile time)
Value Compiler::ParseConstantExpression(const Type*& type) {
  const Token at = token_;
  // The expression must fold to a constant without emitting any instruction, which comparing
  // Here() before and after confirms.
  const int before = Here();
  Operand k = Expression();
  if (!k.isConst || Here() != before) FailAt(at, "Expression constante attendue");
  type = k.type;
  return k.constant;
}

// A constant expression converted to `target`, as an initial value or a case label takes it.
Compiler::Operand Compiler::ParseConstantOperand(const Type* target) {
  const Token at = token_;
  Operand k;
  k.isConst = true;
  k.constant = ParseConstantExpression(k.type);
  return Convert(std::move(k), target, at);
}

// ident-list -> ident { ',' ident }
std::vector<Token> Compiler::ParseIdentifierList() {
  // Tokens are returned rather than names, so callers keep each name's position, key and text.
  std::vector<Token> names;
  do {
    names.push_back(token_);
    ExpectIdentifier();
  } while (Accept(TokenKind::Comma));
  return names;
}

}  // namespace quarvel::pascalscript
