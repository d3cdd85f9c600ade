// The byte code: one opcode list with the meaning of each operand, the compiled routines and the
// compiled program that the virtual machine runs.
//
// Operands: R[x] is register x of the current frame, G[x] global slot x, K[x] constant x, T[x] type x
// of the program, pc an instruction index in the current routine; "imm" is the operand itself.
// Ordinals are held as 64-bit integers; an Integer result wraps to 32 bits ("I32" operations).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pascalscript/script_engine.h"
#include "pascalscript/types.h"
#include "pascalscript/value.h"

namespace quarvel::pascalscript {

#define QUARVEL_PASCALSCRIPT_OPCODES(X)                                                         \
  X(Nop)          /* nothing */                                                                 \
  X(Move)         /* R[a] := R[b] */                                                            \
  X(LoadInt)      /* R[a] := imm b (an Int) */                                                  \
  X(LoadBool)     /* R[a] := imm b (a Boolean) */                                               \
  X(LoadChar)     /* R[a] := imm b (a Char) */                                                  \
  X(LoadConst)    /* R[a] := K[b] */                                                            \
  X(LoadDefault)  /* R[a] := the initial value of T[b] (0, '', empty array, fresh record) */    \
  X(GetGlobal)    /* R[a] := G[b] */                                                            \
  X(SetGlobal)    /* G[a] := R[b] */                                                            \
  X(RefLocal)     /* R[a] := reference to R[b] (a var argument) */                              \
  X(RefGlobal)    /* R[a] := reference to G[b] */                                               \
  X(RefElem)      /* R[a] := reference to element R[c] of array R[b] */                         \
  X(RefField)     /* R[a] := reference to field imm c of record R[b] */                         \
  X(LoadRef)      /* R[a] := the variable that reference R[b] names */                          \
  X(StoreRef)     /* the variable that reference R[a] names := R[b] */                          \
  X(GetElem)      /* R[a] := R[b][R[c]] (array element, index checked) */                       \
  X(SetElem)      /* R[a][R[b]] := R[c] */                                                      \
  X(GetOpenElem)  /* R[a] := element R[c] of open array R[b], counted from 0 (index checked) */ \
  X(SetOpenElem)  /* element R[b] of open array R[a], counted from 0, := R[c] */                \
  X(RefOpenElem)  /* R[a] := reference to element R[c] of open array R[b], counted from 0 */    \
  X(MakeArray)    /* R[a] := a new array of type T[b] holding the imm c values R[a] … R[a+c-1] */ \
  X(CopyArray)    /* R[a] := a copy, indexed from 0, of array R[b] (a value open array) */      \
  X(GetField)     /* R[a] := field imm c of record R[b] */                                      \
  X(SetField)     /* field imm b of record R[a] := R[c] */                                      \
  X(GetChar)      /* R[a] := character R[c] (from 1) of string R[b] */                          \
  X(SetChar)      /* character R[b] of string R[a] := R[c] (the string is copied if shared) */  \
  X(CopyAggregate) /* contents of record or static array R[a] := contents of R[b] */            \
  X(Clone)        /* R[a] := a copy of record or static array R[b] */                           \
  X(AddI32)       /* R[a] := R[b] + R[c], wrapped to 32 bits */                                 \
  X(SubI32)       /* R[a] := R[b] - R[c], wrapped to 32 bits */                                 \
  X(MulI32)       /* R[a] := R[b] * R[c], wrapped to 32 bits */                                 \
  X(DivI32)       /* R[a] := R[b] div R[c], wrapped to 32 bits; error when R[c] = 0 */          \
  X(ModI32)       /* R[a] := R[b] mod R[c]; error when R[c] = 0 */                              \
  X(AddImmI32)    /* R[a] := R[b] + imm c, wrapped to 32 bits */                                \
  X(AddI64)       /* R[a] := R[b] + R[c] (wraps at 64 bits) */                                  \
  X(SubI64)       /* R[a] := R[b] - R[c] */                                                     \
  X(MulI64)       /* R[a] := R[b] * R[c] */                                                     \
  X(DivI64)       /* R[a] := R[b] div R[c]; error when R[c] = 0 */                              \
  X(ModI64)       /* R[a] := R[b] mod R[c]; error when R[c] = 0 */                              \
  X(NegI32)       /* R[a] := -R[b], wrapped to 32 bits */                                       \
  X(NegI64)       /* R[a] := -R[b] */                                                           \
  X(AndI)         /* R[a] := R[b] and R[c] (bitwise) */                                         \
  X(OrI)          /* R[a] := R[b] or R[c] (bitwise) */                                          \
  X(XorI)         /* R[a] := R[b] xor R[c] (bitwise) */                                         \
  X(NotI)         /* R[a] := not R[b] (bitwise) */                                              \
  X(ShlI32)       /* R[a] := R[b] shl (R[c] mod 32), 32 bits */                                 \
  X(ShrI32)       /* R[a] := R[b] shr (R[c] mod 32), 32 bits, unsigned */                       \
  X(ShlI64)       /* R[a] := R[b] shl (R[c] mod 64) */                                          \
  X(ShrI64)       /* R[a] := R[b] shr (R[c] mod 64), unsigned */                                \
  X(Narrow)       /* R[a] := R[b] wrapped to the integer type kind imm c */                     \
  X(AddF)         /* R[a] := R[b] + R[c] (floats) */                                            \
  X(SubF)         /* R[a] := R[b] - R[c] */                                                     \
  X(MulF)         /* R[a] := R[b] * R[c] */                                                     \
  X(DivF)         /* R[a] := R[b] / R[c]; error when R[c] = 0 */                                \
  X(NegF)         /* R[a] := -R[b] */                                                           \
  X(IntToFloat)   /* R[a] := R[b] as a float */                                                 \
  X(ToSingle)     /* R[a] := R[b] rounded to single precision */                                \
  X(AndB)         /* R[a] := R[b] and R[c] (Booleans, both evaluated) */                        \
  X(OrB)          /* R[a] := R[b] or R[c] */                                                    \
  X(XorB)         /* R[a] := R[b] xor R[c] */                                                   \
  X(NotB)         /* R[a] := not R[b] */                                                        \
  X(CharToString) /* R[a] := Char R[b] as a String */                                           \
  X(Length)       /* R[a] := number of characters of String R[b], or of elements of array R[b] */ \
  X(ResizeArray)  /* R[a] := dynamic array R[a] with R[b] elements (new ones initial values of */ \
                  /* the element type of T[c]); copied first when shared */                     \
  X(Concat)       /* R[a] := R[b] + R[c] (Strings; appends in place when R[a] is R[b]) */       \
  X(EqI)          /* R[a] := R[b] = R[c] (ordinals) */                                          \
  X(NeI)          /* R[a] := R[b] <> R[c] */                                                    \
  X(LtI)          /* R[a] := R[b] < R[c] */                                                     \
  X(LeI)          /* R[a] := R[b] <= R[c] */                                                    \
  X(GtI)          /* R[a] := R[b] > R[c] */                                                     \
  X(GeI)          /* R[a] := R[b] >= R[c] */                                                    \
  X(EqF)          /* R[a] := R[b] = R[c] (floats) */                                            \
  X(NeF)          /* R[a] := R[b] <> R[c] */                                                    \
  X(LtF)          /* R[a] := R[b] < R[c] */                                                     \
  X(LeF)          /* R[a] := R[b] <= R[c] */                                                    \
  X(GtF)          /* R[a] := R[b] > R[c] */                                                     \
  X(GeF)          /* R[a] := R[b] >= R[c] */                                                    \
  X(EqS)          /* R[a] := R[b] = R[c] (Strings) */                                           \
  X(NeS)          /* R[a] := R[b] <> R[c] */                                                    \
  X(LtS)          /* R[a] := R[b] < R[c] */                                                     \
  X(LeS)          /* R[a] := R[b] <= R[c] */                                                    \
  X(GtS)          /* R[a] := R[b] > R[c] */                                                     \
  X(GeS)          /* R[a] := R[b] >= R[c] */                                                    \
  X(Jump)         /* pc := a */                                                                 \
  X(JumpIfFalse)  /* if not R[a] then pc := b */                                                \
  X(JumpIfTrue)   /* if R[a] then pc := b */                                                    \
  X(JumpIfLtI)    /* if R[a] < R[b] then pc := c (ordinals) */                                  \
  X(JumpIfLeI)    /* if R[a] <= R[b] then pc := c */                                            \
  X(JumpIfGtI)    /* if R[a] > R[b] then pc := c */                                             \
  X(JumpIfGeI)    /* if R[a] >= R[b] then pc := c */                                            \
  X(JumpIfEqI)    /* if R[a] = R[b] then pc := c */                                             \
  X(JumpIfNeI)    /* if R[a] <> R[b] then pc := c */                                            \
  X(ForStep)      /* if R[a] < R[b] then R[a] := R[a] + 1, pc := c (end of a `for … to` pass) */ \
  X(ForStepDown)  /* if R[a] > R[b] then R[a] := R[a] - 1, pc := c (`for … downto`) */           \
  X(Call)         /* call script routine a with its frame at R[b] (arguments from R[b]); the */ \
                  /* result comes back in R[b] */                                               \
  X(CallHost)     /* call host routine a with arguments from R[b]; the result in R[b]; imm c */ \
                  /* numbers the call among the program's calls of host routines */            \
  X(CallBound)    /* R[a] := bound call imm c (its host routine and constant first argument), */ \
                  /* with the other arguments from R[b] */                                      \
  X(CallBuiltin)  /* call runtime-library routine a with arguments from R[b]; result in R[b] */ \
  X(Return)       /* leave the routine */                                                       \
  X(Try)          /* push a handler: except (imm c = 0) or finally (imm c = 1) block at pc a, */ \
                  /* its state in R[b], R[b+1], R[b+2] */                                       \
  X(PopTry)       /* pop the innermost handler (end of a protected block) */                    \
  X(EndFinally)   /* end of a finally block whose state is in R[a]: resume what was pending */  \
  X(Leave)        /* pop imm b handlers (running finally blocks), then pc := a */               \
  X(Raise)        /* raise an error with the text R[a] */                                       \
  X(Reraise)      /* raise again the error caught in the state R[a] */

enum class Op : std::uint8_t {
#define QUARVEL_OP_ENUM(name) name,
  QUARVEL_PASCALSCRIPT_OPCODES(QUARVEL_OP_ENUM)
#undef QUARVEL_OP_ENUM
};

struct Instruction {
  Op op = Op::Nop;
  std::int32_t a = 0;
  std::int32_t b = 0;
  std::int32_t c = 0;
};

// A register that a routine sets to its type's initial value on entry (locals and Result).
struct LocalSlot {
  int reg = 0;
  const Type* type = nullptr;
};

struct Routine {
  std::string name;                 // as declared ("main program" for the main block)
  int paramCount = 0;               // parameters are R[0] … R[paramCount-1]
  int resultReg = -1;               // register of Result (functions), else -1
  int frameSize = 0;                // registers used, parameters, locals and temporaries together
  std::vector<LocalSlot> locals;    // set to their initial value on entry
  std::int64_t localCells = 0;      // values inside the records and static arrays among the locals
  std::vector<Instruction> code;
  std::vector<int> rows;            // script line of each instruction
  bool defined = false;             // body compiled (false: only a forward declaration so far)
};

// One parameter of a script routine or a host routine.
struct Parameter {
  std::string name;
  const Type* type = nullptr;
  bool byRef = false;     // `var` (or `out`)
  bool isConst = false;   // `const`
};

// A host routine as its Pascal header declares it, with the callable bound to it.
struct HostSignature {
  std::string name;
  std::vector<Parameter> params;
  const Type* result = nullptr;  // Void for a procedure
  HostRoutine routine;
  BoundHostRoutine bound;        // what a call with a string constant first runs, if anything
};

// A call of a host routine's bound form: its first argument is a string constant.
struct BoundHostCall {
  int host = 0;      // number of the host routine
  int constant = 0;  // K[x] of the first argument
};

// Everything a run needs, built by the compiler.
struct CompiledProgram {
  std::vector<std::unique_ptr<Type>> types;  // all types the program uses (T[x])
  std::vector<Value> constants;              // K[x]
  std::vector<Routine> routines;             // 0 is the main program
  std::vector<LocalSlot> globals;            // global variables, G[0] …
  std::vector<std::pair<int, Value>> globalInits;  // initial values of typed constants
  std::vector<std::unique_ptr<HostSignature>> hosts;  // host routines by number
  int hostCallSites = 0;                              // CallHost instructions, numbered from 0
  std::vector<BoundHostCall> boundCalls;              // the CallBound instructions' calls
};

const char* OpName(Op op);
// One instruction as text, e.g. "AddI32 R3, R1, R2"; with the program, constants and called routines
// are named after it ("LoadConst R1, K0  ; 'abc'", "Call 2, R4  ; Fib").
std::string DisassembleInstruction(const Instruction& instruction, const CompiledProgram* program = nullptr);
// The whole program as text: each routine with its instructions and their lines.
std::string Disassemble(const CompiledProgram& program);

}  // namespace quarvel::pascalscript
