/*
 * Names each opcode and writes instructions as text for inspection. kOpNames comes from the same
 * opcode list as Op, so OpName indexes it by the enum's value. LayoutOf says how each of the
 * operands a, b and c is shown. Show writes one operand with its prefix, and
 * DisassembleInstruction, when it has the program, appends a note naming the constant or the
 * routine called. Disassemble applies this to every instruction of every routine, adding the
 * script line of each.
 */
#include "pascalscript/bytecode.h"

#include <array>
#include <sstream>

#include "pascalscript/runtime_library.h"

namespace quarvel::pascalscript {
namespace {

// The names follow the same order and count as Op because both expand
// QUARVEL_PASCALSCRIPT_OPCODES, so an opcode added to the list gets its name without more changes.
constexpr std::array kOpNames{
#define QUARVEL_OP_NAME(name) #name,
    QUARVEL_PASCALSCRIPT_OPCODES(QUARVEL_OP_NAME)
#undef QUARVEL_OP_NAME
};

// How the disassembler shows each operand.
enum class Shown { None, Reg, Imm, Const, Type, Global, Pc };

struct Layout {
  Shown a, b, c;
};

// Opcodes without a case fall to three registers, as in "AddI32 R3, R1, R2". An opcode whose
// operands mean something else needs its own case here, or it is shown wrongly.
Layout LayoutOf(Op op) {
  using S = Shown;
  switch (op) {
    case Op::Nop:
    case Op::Return:
    case Op::PopTry: return {S::None, S::None, S::None};
    case Op::LoadInt:
    case Op::LoadBool:
    case Op::LoadChar: return {S::Reg, S::Imm, S::None};
    case Op::LoadConst: return {S::Reg, S::Const, S::None};
    case Op::LoadDefault: return {S::Reg, S::Type, S::None};
    case Op::GetGlobal:
    case Op::RefGlobal: return {S::Reg, S::Global, S::None};
    case Op::SetGlobal: return {S::Global, S::Reg, S::None};
    case Op::RefField:
    case Op::GetField:
    case Op::AddImmI32:
    case Op::Narrow: return {S::Reg, S::Reg, S::Imm};
    case Op::SetField: return {S::Reg, S::Imm, S::Reg};
    case Op::Move:
    case Op::RefLocal:
    case Op::LoadRef:
    case Op::StoreRef:
    case Op::CopyAggregate:
    case Op::Clone:
    case Op::NegI32:
    case Op::NegI64:
    case Op::NotI:
    case Op::NegF:
    case Op::IntToFloat:
    case Op::ToSingle:
    case Op::NotB:
    case Op::CharToString:
    case Op::Length: return {S::Reg, S::Reg, S::None};
    case Op::ResizeArray: return {S::Reg, S::Reg, S::Type};
    case Op::MakeArray: return {S::Reg, S::Type, S::Imm};
    case Op::CopyArray: return {S::Reg, S::Reg, S::None};
    case Op::Jump: return {S::Pc, S::None, S::None};
    case Op::JumpIfFalse:
    case Op::JumpIfTrue: return {S::Reg, S::Pc, S::None};
    case Op::JumpIfLtI:
    case Op::JumpIfLeI:
    case Op::JumpIfGtI:
    case Op::JumpIfGeI:
    case Op::JumpIfEqI:
    case Op::JumpIfNeI:
    case Op::ForStep:
    case Op::ForStepDown: return {S::Reg, S::Reg, S::Pc};
    case Op::Call:
    case Op::CallHost: return {S::Imm, S::Reg, S::None};
    case Op::CallBuiltin:
    case Op::CallBound: return {S::Reg, S::Reg, S::Imm};
    case Op::Try: return {S::Pc, S::Reg, S::Imm};
    case Op::EndFinally:
    case Op::Raise:
    case Op::Reraise: return {S::Reg, S::None, S::None};
    case Op::Leave: return {S::Pc, S::Imm, S::None};
    default: return {S::Reg, S::Reg, S::Reg};
  }
}

// None writes nothing and leaves `first` unchanged, so the first operand shown is preceded by a
// space and later ones by ", ". For example, Jump with a = 12 shows as "Jump @12". Imm writes the
// bare number.
void Show(std::ostringstream& out, Shown shown, int value, bool& first) {
  if (shown == Shown::None) return;
  out << (first ? " " : ", ");
  first = false;
  switch (shown) {
    case Shown::Reg: out << 'R' << value; break;
    case Shown::Const: out << 'K' << value; break;
    case Shown::Type: out << 'T' << value; break;
    case Shown::Global: out << 'G' << value; break;
    case Shown::Pc: out << '@' << value; break;
    default: out << value; break;
  }
}

}  // namespace

const char* OpName(Op op) { return kOpNames[static_cast<std::size_t>(op)]; }

std::string DisassembleInstruction(const Instruction& instruction, const CompiledProgram* program) {
  std::ostringstream out;
  out << OpName(instruction.op);
  const Layout layout = LayoutOf(instruction.op);
  bool first = true;
  Show(out, layout.a, instruction.a, first);
  Show(out, layout.b, instruction.b, first);
  Show(out, layout.c, instruction.c, first);
  if (program == nullptr) return out.str();
  // Operands are checked against the table sizes, so an instruction with an out-of-range number is
  // still shown, only without its note.
  const auto index = [](int value, std::size_t size) { return value >= 0 && static_cast<std::size_t>(value) < size; };
  switch (instruction.op) {
    case Op::LoadConst:
      if (index(instruction.b, program->constants.size())) {
        const Value& k = program->constants[static_cast<std::size_t>(instruction.b)];
        out << "  ; ";
        // String constants are quoted, Float constants print k.f with the stream's default
        // precision, and any other kind prints its integer field.
        if (k.kind == ValueKind::String) {
          out << "'" << TextOf(k) << "'";
        } else if (k.kind == ValueKind::Float) {
          out << k.f;
        } else {
          out << k.i;
        }
      }
      break;
    case Op::Call:
      if (index(instruction.a, program->routines.size())) {
        out << "  ; " << program->routines[static_cast<std::size_t>(instruction.a)].name;
      }
      break;
    case Op::CallHost:
      if (index(instruction.a, program->hosts.size())) {
        out << "  ; " << program->hosts[static_cast<std::size_t>(instruction.a)]->name;
      }
      break;
    case Op::CallBound:
      // The note needs both the host number and the constant number in range; it shows the host's
      // name with its constant first argument, as "Name('text')".
      if (index(instruction.c, program->boundCalls.size())) {
        const BoundHostCall& call = program->boundCalls[static_cast<std::size_t>(instruction.c)];
        if (index(call.host, program->hosts.size()) && index(call.constant, program->constants.size())) {
          out << "  ; " << program->hosts[static_cast<std::size_t>(call.host)]->name << "('"
              << TextOf(program->constants[static_cast<std::size_t>(call.constant)]) << "')";
        }
      }
      break;
    case Op::CallBuiltin:
      // Builtin numbers index the runtime library's own table, not a table of the program.
      if (index(instruction.a, RuntimeLibrary().size())) {
        out << "  ; " << RuntimeLibrary()[static_cast<std::size_t>(instruction.a)].name;
      }
      break;
    default: break;
  }
  return out.str();
}

std::string Disassemble(const CompiledProgram& program) {
  std::ostringstream out;
  for (std::size_t r = 0; r < program.routines.size(); ++r) {
    const Routine& routine = program.routines[r];
    out << "routine " << r << " " << routine.name << " (parameters " << routine.paramCount << ", registers "
        << routine.frameSize << ")\n";
    for (std::size_t pc = 0; pc < routine.code.size(); ++pc) {
      out << "  " << pc << "\t[line " << (pc < routine.rows.size() ? routine.rows[pc] : 0) << "]\t"
          << DisassembleInstruction(routine.code[pc], &program) << "\n";
    }
  }
  return out.str();
}

}  // namespace quarvel::pascalscript
