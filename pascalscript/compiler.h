// The compiler: a single pass over the tokens that resolves every name at compile time, checks types
// and emits register byte code for the virtual machine. The first error stops it and becomes its one
// message, with row and column.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pascalscript/bytecode.h"
#include "pascalscript/lexer.h"
#include "pascalscript/script_engine.h"

namespace quarvel::pascalscript {

// A compile error: thrown inside the compiler, caught once at its top.
struct CompileError {
  int row = 0;
  int column = 0;
  std::string text;
};

struct NestingGuard;

class Compiler {
 public:
  Compiler(CompiledProgram& program, bool shortCircuit);
  ~Compiler();

  // Declares a host routine from its header; false (with `error` set) when the header does not parse.
  // `bound` (possibly empty) is the routine's bound form.
  bool DeclareHost(std::string_view header, HostRoutine routine, BoundHostRoutine bound, CompileError& error);
  // Compiles the whole script; false (with `error` set) on the first error.
  bool CompileScript(std::string_view text, CompileError& error);

 private:
  using Patch = std::vector<int>;

  struct Symbol {
    enum class Kind { Constant, Type, Variable, Routine, Host, Builtin, Special, Exception };
    Kind kind = Kind::Constant;
    std::string name;        // as declared
    const Type* type = nullptr;
    int index = 0;           // Variable: register or global slot; Routine, Host: number; Builtin: library index
    bool global = false;     // Variable: a global slot
    bool byRef = false;      // Variable: a `var` parameter, its register holds a reference
    bool readOnly = false;   // Variable: a `const` parameter
    Value value;             // Constant
  };

  struct Operand {
    const Type* type = nullptr;
    bool isConst = false;
    Value constant;  // isConst: Int, Float, Bool, Char or String
    int reg = -1;    // otherwise: where the value is
    bool temp = false;
  };

  // A routine of the runtime library whose typing depends on its arguments, and the member that
  // compiles a call of it from its '(' (excluded) to its ')' (excluded).
  struct SpecialCall;
  struct SpecialRoutine {
    std::string_view key;                          // its name, in lower case
    Operand (Compiler::*compile)(SpecialCall& call);
  };
  static std::span<const SpecialRoutine> SpecialRoutines();

  struct LValue {
    enum class Kind { Register, Global, Ref, Element, OpenElement, Field, Char };
    Kind kind = Kind::Register;
    const Type* type = nullptr;
    int reg = -1;    // Register: the variable; Ref: the reference; Element, OpenElement, Field, Char: the
                     // container
    int index = -1;  // Global: slot; Element, OpenElement, Char: register of the index; Field: field number
    bool readOnly = false;
    std::shared_ptr<LValue> base;  // Char: the string variable written back after the change
  };

  struct RoutineInfo {
    std::string name;
    std::vector<Parameter> params;
    const Type* result = nullptr;
    bool defined = false;
    Token declaredAt;
  };

  struct LoopLabels {
    Patch breaks;
    Patch continues;
    int tryDepth = 0;
  };

  struct Scope {
    std::unordered_map<std::string, Symbol> symbols;
  };

  // tokens
  void Advance();
  bool Accept(TokenKind kind);
  void Expect(TokenKind kind);
  std::string ExpectIdentifier();
  [[noreturn]] void Fail(std::string text) const;
  [[noreturn]] void FailAt(const Token& token, std::string text) const;
  [[noreturn]] void FailExpected(std::string_view what) const;

  // declarations
  void ParseProgram();
  void ParseDeclarations(bool global);
  void ParseConstSection();
  void ParseArrayConstant(const std::string& name, const Type* type, const Token& nameToken);
  void ParseTypeSection();
  void ParseVarSection(bool global);
  void ParseRoutine();
  void ParseParameters(std::vector<Parameter>& params);
  const Type* ParseType();
  const Type* ParseTypeName();
  const Type* ParseRecordType(std::string name);
  const Type* ParseArrayType();
  Value ParseConstantExpression(const Type*& type);
  Operand ParseConstantOperand(const Type* target);
  std::vector<Token> ParseIdentifierList();

  // statements
  void CompileBlock();
  void CompileStatementList(TokenKind end1, TokenKind end2 = TokenKind::End);
  void CompileStatement();
  void CompileIdentifierStatement();
  void CompileIf();
  void CompileWhile();
  void CompileRepeat();
  void CompileFor();
  void CompileCase();
  void CompileTry();
  void CompileRaise();
  void CompileExit();
  void CompileBreakContinue(bool isBreak);

  // expressions
  Operand Expression();
  Operand SimpleExpression();
  Operand Term();
  Operand Factor();
  Operand Binary(TokenKind op, Operand left, Operand right, const Token& at);
  Operand ShortCircuit(TokenKind op, Operand left);
  Operand Unary(TokenKind op, Operand operand, const Token& at);
  Operand IdentifierFactor();
  Operand ValueSelectors(Operand value);
  Operand Call(const Symbol& symbol, const Token& at);
  Operand CallRoutine(int number, const Token& at);
  Operand CallHost(int number, const Token& at);
  Operand CallBoundHost(int number, int constant);
  Operand CallResult(const Type* type, int base);
  Operand CallBuiltin(int index, const Token& at);
  Operand CallSpecial(std::string_view key, const Token& at);
  Operand CompileLength(SpecialCall& call);
  Operand CompileBound(SpecialCall& call);
  Operand CompileOrd(SpecialCall& call);
  Operand CompileAbsSqr(SpecialCall& call);
  Operand CompileIncDec(SpecialCall& call);
  Operand CompileSetLength(SpecialCall& call);
  Operand CompileDelete(SpecialCall& call);
  Operand CompileInsert(SpecialCall& call);
  Operand CompileFormat(SpecialCall& call);
  Operand CompileStringReplace(SpecialCall& call);
  void CompileArgument(const Parameter& param, int reg);
  int CompileBindableArgument(const Parameter& param, int reg);
  void CompileOpenArrayArgument(const Parameter& param, int reg);

  // lvalues
  LValue VariableOf(const Symbol& symbol, const Token& at);
  LValue Selectors(LValue base);
  Operand Load(const LValue& lvalue);
  void Store(const LValue& lvalue, Operand value, const Token& at);
  void MakeReference(const LValue& lvalue, int reg, const Token& at);
  LValue ParseVariable(const Token& at);

  // operands and registers
  int AllocTemp();
  void Free(const Operand& operand);
  int ToRegister(Operand& operand);
  void MoveTo(Operand operand, int reg);
  bool CanRetarget(const Instruction& last, int reg) const;
  Operand Convert(Operand operand, const Type* target, const Token& at);
  void RequireBoolean(const Operand& operand, const Token& at) const;
  int JumpIfFalse(Operand condition);

  // code
  int Emit(Op op, int a = 0, int b = 0, int c = 0);
  int Here();
  void PatchTo(int at, int target);
  void PatchHere(const Patch& jumps);
  int AddConstant(Value value);
  int TypeIndex(const Type* type);
  Routine& Current();

  // symbols and types
  void Declare(const std::string& key, Symbol symbol, const Token& at);
  const Symbol* Lookup(const std::string& key) const;
  const Type* NewType(Type type);
  const Type* DynArrayOf(const Type* element);
  const Type* OpenArrayOf(const Type* element);
  const Type* Builtin(TypeKind kind) const;
  int DeclareLocalVariable(const std::string& key, const std::string& name, const Type* type, const Token& at);

  CompiledProgram& program_;
  bool shortCircuit_;
  std::unique_ptr<Lexer> lexer_;
  Token token_;
  Token previous_;
  std::vector<std::unique_ptr<Scope>> scopes_;
  std::vector<RoutineInfo> routines_;
  std::unordered_map<int, const Type*> builtinTypes_;
  int routine_ = 0;          // routine being compiled
  int localsEnd_ = 0;        // first register free for temporaries
  int nextReg_ = 0;          // next free register
  int lastTarget_ = -1;      // the last position that a jump lands on
  int tryDepth_ = 0;         // handlers open in the current routine
  std::vector<LoopLabels> loops_;
  std::vector<int> exceptionStates_;  // state registers of the enclosing except blocks (for `raise;`)
  Patch exits_;              // Exit jumps of the current routine
  bool inRoutine_ = false;
  int depth_ = 0;            // nesting of statements, expressions and types being parsed
  friend struct NestingGuard;
};

// Registers of one routine (parameters, locals, temporaries).
constexpr int kMaxRegisters = 60000;

// Nesting deeper than this is refused, so that no input can exhaust the compiler's own stack.
constexpr int kMaxCompileNesting = 400;

struct NestingGuard {
  explicit NestingGuard(Compiler& c) : compiler(c) {
    if (++compiler.depth_ > kMaxCompileNesting) compiler.Fail("Imbrication trop profonde");
  }
  ~NestingGuard() { --compiler.depth_; }
  Compiler& compiler;
};

}  // namespace quarvel::pascalscript
