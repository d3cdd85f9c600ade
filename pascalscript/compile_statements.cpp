// The statements of the compiler: control flow, assignments and calls, exceptions.
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "pascalscript/compiler.h"

namespace quarvel::pascalscript {

// block -> 'begin' statements 'end'
void Compiler::CompileBlock() {
  Expect(TokenKind::KwBegin);
  CompileStatementList(TokenKind::KwEnd);
  Expect(TokenKind::KwEnd);
}

// statements -> statement { ';' statement }
void Compiler::CompileStatementList(TokenKind end1, TokenKind end2) {
  for (;;) {
    // The terminator is checked before each statement, so an empty list is allowed.
    // `TokenKind::End` as `end2` means there is no second terminator.
    if (token_.kind == end1 || (end2 != TokenKind::End && token_.kind == end2)) return;
    CompileStatement();
    // A missing semicolon is accepted only directly before a terminator.
    if (!Accept(TokenKind::Semicolon)) {
      if (token_.kind == end1 || (end2 != TokenKind::End && token_.kind == end2)) return;
      // At the end of the input, the expected terminator is reported rather than ';'.
      FailExpected(token_.kind == TokenKind::End ? TokenSpelling(end1) : "';'");
    }
  }
}

// statement -> [ assignment | call | block | if | case | while | repeat | for | try | raise | exit
//              | 'break' | 'continue' ]
void Compiler::CompileStatement() {
  NestingGuard guard(*this);
  // Every statement starts with all temporaries free, just above the locals.
  nextReg_ = localsEnd_;
  switch (token_.kind) {
    case TokenKind::Identifier: CompileIdentifierStatement(); break;
    case TokenKind::KwBegin: CompileBlock(); break;
    case TokenKind::KwIf: CompileIf(); break;
    case TokenKind::KwWhile: CompileWhile(); break;
    case TokenKind::KwRepeat: CompileRepeat(); break;
    case TokenKind::KwFor: CompileFor(); break;
    case TokenKind::KwCase: CompileCase(); break;
    case TokenKind::KwTry: CompileTry(); break;
    case TokenKind::KwRaise: CompileRaise(); break;
    case TokenKind::KwExit: CompileExit(); break;
    case TokenKind::KwBreak: CompileBreakContinue(true); break;
    case TokenKind::KwContinue: CompileBreakContinue(false); break;
    // These tokens can follow an empty statement; nothing is compiled and the token is left for
    // the caller.
    case TokenKind::Semicolon:
    case TokenKind::KwEnd:
    case TokenKind::KwUntil:
    case TokenKind::KwExcept:
    case TokenKind::KwFinally:
    case TokenKind::KwElse: break;  // the empty statement
    default: Fail("Instruction attendue au lieu de " + std::string(TokenSpelling(token_.kind)));
  }
  // Resetting again keeps the temporaries of this statement, or of nested ones, from staying
  // reserved in the enclosing statement.
  nextReg_ = localsEnd_;
}

// assignment -> variable ':=' expression ; call -> routine [ '(' arguments ')' ]
void Compiler::CompileIdentifierStatement() {
  const Token at = token_;
  const Symbol* symbol = Lookup(token_.key);
  if (symbol == nullptr) Fail("Identificateur inconnu : '" + token_.text + "'");
  Advance();
  switch (symbol->kind) {
    case Symbol::Kind::Routine:
      // Inside a function's own body, its name followed by ':=' writes the result register. In
      // every other case the name is compiled as a call, recursion included.
      if (symbol->index == routine_ && inRoutine_ && token_.kind == TokenKind::Assign) {
        // The function's own name on the left: its result.
        Advance();
        LValue result;
        result.kind = LValue::Kind::Register;
        result.reg = Current().resultReg;
        result.type = symbol->type;
        Store(result, Expression(), at);
        return;
      }
      [[fallthrough]];
    case Symbol::Kind::Host:
    case Symbol::Kind::Builtin:
    case Symbol::Kind::Special: {
      const Symbol callee = *symbol;
      Call(callee, at);
      // A call's result, or a part of it, is no variable.
      if (token_.kind == TokenKind::LBracket || token_.kind == TokenKind::Dot || token_.kind == TokenKind::Assign) {
        FailAt(at, "Le membre de gauche ne peut pas être affecté");
      }
      return;
    }
    case Symbol::Kind::Variable:
    case Symbol::Kind::Exception: {
      // Index and field selectors are applied to the variable before the ':=' is expected.
      const LValue target = Selectors(VariableOf(*symbol, at));
      if (token_.kind != TokenKind::Assign) FailExpected("':='");
      const Token assignAt = token_;
      Advance();
      // A read-only target is rejected only after its ':=' has been consumed, and the error points
      // at the variable.
      if (target.readOnly) FailAt(at, "Le membre de gauche ne peut pas être affecté");
      Store(target, Expression(), assignAt);
      return;
    }
    case Symbol::Kind::Constant:
    // Constants and type names can never be assigned.
    case Symbol::Kind::Type: FailAt(at, "Le membre de gauche ne peut pas être affecté");
  }
}

// if -> 'if' expression 'then' statement [ 'else' statement ]
void Compiler::CompileIf() {
  Advance();
  const Token at = token_;
  Operand condition = Expression();
  RequireBoolean(condition, at);
  const int skipThen = JumpIfFalse(std::move(condition));
  Expect(TokenKind::KwThen);
  CompileStatement();
  if (Accept(TokenKind::KwElse)) {
    // The jump over the else branch is emitted before `skipThen` is patched, so a false condition
    // lands just after it, at the else statement.
    const int skipElse = Emit(Op::Jump, 0);
    PatchHere({skipThen});
    CompileStatement();
    PatchHere({skipElse});
  } else {
    PatchHere({skipThen});
  }
}

// while -> 'while' expression 'do' statement
void Compiler::CompileWhile() {
  Advance();
  const int top = Here();
  lastTarget_ = top;
  const Token at = token_;
  Operand condition = Expression();
  RequireBoolean(condition, at);
  const int exit = JumpIfFalse(std::move(condition));
  Expect(TokenKind::KwDo);
  // Each loop records empty break and continue lists along with the current try depth, so break
  // and continue can count the handlers they leave.
  loops_.push_back({{}, {}, tryDepth_});
  CompileStatement();
  Emit(Op::Jump, top);
  LoopLabels loop = std::move(loops_.back());
  loops_.pop_back();
  // In a while loop, continue returns to the top and tests the condition again.
  for (const int at_ : loop.continues) PatchTo(at_, top);
  // The exit taken on a false condition joins the breaks, so all of them land just past the loop.
  loop.breaks.push_back(exit);
  PatchHere(loop.breaks);
}

// repeat -> 'repeat' statements 'until' expression
void Compiler::CompileRepeat() {
  Advance();
  const int top = Here();
  lastTarget_ = top;
  loops_.push_back({{}, {}, tryDepth_});
  CompileStatementList(TokenKind::KwUntil);
  Expect(TokenKind::KwUntil);
  LoopLabels loop = std::move(loops_.back());
  loops_.pop_back();
  // In a repeat loop, continue lands on the condition test, not on the top.
  PatchHere(loop.continues);
  // The statement list may have left temporaries in use, so they are freed before the condition is
  // compiled.
  nextReg_ = localsEnd_;
  const Token at = token_;
  Operand condition = Expression();
  RequireBoolean(condition, at);
  const int back = JumpIfFalse(std::move(condition));
  // A false condition jumps back to the top, so the loop runs until the condition is true.
  PatchTo(back, top);
  PatchHere(loop.breaks);
}

// for -> 'for' ident ':=' expression ( 'to' | 'downto' ) expression 'do' statement
void Compiler::CompileFor() {
  Advance();
  const Token varAt = token_;
  const std::string name = ExpectIdentifier();
  const Symbol* symbol = Lookup(varAt.key);
  if (symbol == nullptr) FailAt(varAt, "Identificateur inconnu : '" + name + "'");
  // The control variable must be a plain local: not by reference, not read-only, and not a global
  // used inside a routine.
  if (symbol->kind != Symbol::Kind::Variable || symbol->byRef || symbol->readOnly ||
      (symbol->global && inRoutine_)) {
    FailAt(varAt, "La variable de contrôle d'une boucle for doit être une variable locale simple");
  }
  if (!symbol->type->IsOrdinal()) FailAt(varAt, "Type ordinal requis");
  const Type* type = symbol->type;
  const int var = symbol->index;
  Expect(TokenKind::Assign);
  Token at = token_;
  // The start value is converted to the variable's type and written straight into the variable's
  // register.
  MoveTo(Convert(Expression(), type, at), var);
  const bool down = token_.kind == TokenKind::KwDownto;
  if (!down && token_.kind != TokenKind::KwTo) FailExpected("'to'");
  Advance();
  // The limit is evaluated once, into a register that lives as long as the loop.
  nextReg_ = localsEnd_;
  // The limit takes a new local slot by raising `localsEnd_`, so statements in the body, which
  // reset `nextReg_` to `localsEnd_`, cannot overwrite it.
  const int limit = localsEnd_++;
  nextReg_ = localsEnd_;
  Current().frameSize = std::max(Current().frameSize, localsEnd_);
  at = token_;
  MoveTo(Convert(Expression(), type, at), limit);
  nextReg_ = localsEnd_;
  Expect(TokenKind::KwDo);
  // The entry test skips the loop when the start is already past the limit, so `for i := 5 to 3`
  // never runs the body.
  const int skip = Emit(down ? Op::JumpIfLtI : Op::JumpIfGtI, var, limit, 0);
  const int body = Here();
  lastTarget_ = body;
  loops_.push_back({{}, {}, tryDepth_});
  CompileStatement();
  LoopLabels loop = std::move(loops_.back());
  loops_.pop_back();
  // Continue lands on the step instruction, which takes the variable, the limit and the body's
  // address.
  PatchHere(loop.continues);
  Emit(down ? Op::ForStepDown : Op::ForStep, var, limit, body);
  loop.breaks.push_back(skip);
  PatchHere(loop.breaks);
  // The limit's slot is released once the loop is complete.
  --localsEnd_;
  nextReg_ = localsEnd_;
}

// case -> 'case' expression 'of' { labels ':' statement ';' } [ 'else' statements ] 'end'
// labels -> constant [ '..' constant ] { ',' constant [ '..' constant ] }
void Compiler::CompileCase() {
  Advance();
  const Token at = token_;
  Operand selector = Expression();
  const Type* type = selector.type;
  const bool isString = type->kind == TypeKind::String;
  if (!type->IsOrdinal() && !isString) FailAt(at, "Type ordinal requis");
  // The selector is held in a reserved local slot, so every label test can read it while the
  // branches compile.
  const int sel = localsEnd_++;
  Current().frameSize = std::max(Current().frameSize, localsEnd_);
  nextReg_ = localsEnd_;
  MoveTo(selector, sel);
  Expect(TokenKind::KwOf);
  // The labels seen so far: a value may start one branch only.
  std::map<std::int64_t, std::int64_t> ranges;  // low -> high, disjoint
  std::set<std::string, std::less<>> texts;
  const auto claim = [&](const Token& labelAt, std::int64_t low, std::int64_t high) {
    // A range whose low bound exceeds its high bound is an error.
    if (high < low) FailAt(labelAt, "La borne inférieure dépasse la borne supérieure");
    // Among disjoint ranges, the one starting last at or before `high` is the only one that can reach `low`.
    auto last = ranges.upper_bound(high);
    // With ranges {1→3, 7→9}, claiming 4..6 finds 1→3, and 3 < 4 lets it pass. Claiming 2..8 finds
    // 7→9, and 9 ≥ 2 makes it a duplicate.
    if (last != ranges.begin() && std::prev(last)->second >= low) FailAt(labelAt, "Étiquette de case en double");
    ranges.emplace(low, high);
  };
  Patch ends;
  while (token_.kind != TokenKind::KwElse && token_.kind != TokenKind::KwEnd) {
    Patch matches;
    do {
      nextReg_ = localsEnd_;
      const Token labelAt = token_;
      // Each label is a constant of the selector's type.
      Operand low = ParseConstantOperand(type);
      if (isString) {
        // String labels are checked for duplicates by their text, not by range.
        if (!texts.emplace(TextOf(low.constant)).second) FailAt(labelAt, "Étiquette de case en double");
      }
      if (Accept(TokenKind::DotDot)) {
        if (isString) FailAt(labelAt, "Type ordinal requis");
        Operand high = ParseConstantOperand(type);
        claim(labelAt, low.constant.i, high.constant.i);
        const int lowReg = ToRegister(low);
        // Range test: a selector below `low` skips to the next label; otherwise one at or below
        // `high` jumps to the branch.
        const int below = Emit(Op::JumpIfLtI, sel, lowReg, 0);
        const int highReg = ToRegister(high);
        matches.push_back(Emit(Op::JumpIfLeI, sel, highReg, 0));
        PatchHere({below});
      } else if (isString) {
        const int k = ToRegister(low);
        const int test = AllocTemp();
        // String labels are compared by equality into a temporary, and a true result jumps to the
        // branch.
        Emit(Op::EqS, test, sel, k);
        matches.push_back(Emit(Op::JumpIfTrue, test, 0));
      } else {
        claim(labelAt, low.constant.i, low.constant.i);
        const int k = ToRegister(low);
        matches.push_back(Emit(Op::JumpIfEqI, sel, k, 0));
      }
    } while (Accept(TokenKind::Comma));
    Expect(TokenKind::Colon);
    // When no label of this arm matches, this jump passes over the branch to the next arm's tests.
    const int next = Emit(Op::Jump, 0);
    PatchHere(matches);
    CompileStatement();
    // After the branch runs, control jumps to the end of the whole case.
    ends.push_back(Emit(Op::Jump, 0));
    PatchHere({next});
    // A missing semicolon ends the list of arms.
    if (!Accept(TokenKind::Semicolon)) break;
  }
  // The else statements are reached only when no arm matched, because the last arm's miss jump
  // lands here.
  if (Accept(TokenKind::KwElse)) CompileStatementList(TokenKind::KwEnd);
  Expect(TokenKind::KwEnd);
  PatchHere(ends);
  // The selector's slot is released.
  --localsEnd_;
  nextReg_ = localsEnd_;
}

// try -> 'try' statements ( 'except' handlers | 'finally' statements ) 'end'
// handlers -> statements | { 'on' [ ident ':' ] ident 'do' statement ';' } [ 'else' statements ]
void Compiler::CompileTry() {
  Advance();
  // Three registers keep the state of the block: what is pending, the error's text, its origin.
  const int state = localsEnd_;
  localsEnd_ += 3;
  nextReg_ = localsEnd_;
  Current().frameSize = std::max(Current().frameSize, localsEnd_);
  // The handler address is patched later. The last operand is 0 for except and set to 1 below for
  // finally.
  const int push = Emit(Op::Try, 0, state, 0);
  // The try depth tells exit, break and continue how many handlers they must leave.
  ++tryDepth_;
  CompileStatementList(TokenKind::KwExcept, TokenKind::KwFinally);
  --tryDepth_;
  // Leaving the block normally removes its handler before the finally or except part runs.
  Emit(Op::PopTry);
  if (Accept(TokenKind::KwFinally)) {
    Current().code[static_cast<std::size_t>(push)].c = 1;
    // The normal path sets the state to 0 and falls into the finally statements. The handler
    // address is the instruction after that, so an error enters the same statements without this
    // reset.
    Emit(Op::LoadInt, state, 0);
    PatchTo(push, Here());
    lastTarget_ = Here();
    CompileStatementList(TokenKind::KwEnd);
    Expect(TokenKind::KwEnd);
    // The end of the finally part is given the state register.
    Emit(Op::EndFinally, state);
  } else {
    Expect(TokenKind::KwExcept);
    // The normal path jumps over the handlers.
    const int skip = Emit(Op::Jump, 0);
    PatchTo(push, Here());
    lastTarget_ = Here();
    // The state register is pushed so that a bare raise inside the handlers re-raises this block's
    // error.
    exceptionStates_.push_back(state);
    if (token_.kind == TokenKind::KwOn) {
      // Every error is an Exception: the first handler takes it, the others cannot be reached.
      Patch ends;
      while (Accept(TokenKind::KwOn)) {
        const Token nameAt = token_;
        std::string name = ExpectIdentifier();
        std::string className = name;
        bool named = false;
        if (Accept(TokenKind::Colon)) {
          named = true;
          className = ExpectIdentifier();
        }
        // Only the class Exception is accepted as a handler's class.
        if (LowerKey(className) != "exception") FailAt(nameAt, "Identificateur inconnu : '" + className + "'");
        Expect(TokenKind::KwDo);
        // Each handler gets its own scope, so its error name is visible only in its statement.
        scopes_.push_back(std::make_unique<Scope>());
        if (named) {
          Symbol symbol;
          symbol.kind = Symbol::Kind::Exception;
          symbol.name = name;
          symbol.type = Builtin(TypeKind::Exception);
          // The named error refers to the block's state register.
          symbol.index = state;
          Declare(LowerKey(name), std::move(symbol), nameAt);
        }
        CompileStatement();
        scopes_.pop_back();
        // Each handler jumps to the end; a handler after the first still compiles but is never
        // reached.
        ends.push_back(Emit(Op::Jump, 0));
        if (!Accept(TokenKind::Semicolon)) break;
      }
      if (Accept(TokenKind::KwElse)) CompileStatementList(TokenKind::KwEnd);
      PatchHere(ends);
    } else {
      CompileStatementList(TokenKind::KwEnd);
    }
    exceptionStates_.pop_back();
    Expect(TokenKind::KwEnd);
    PatchHere({skip});
  }
  // The three state registers are released.
  localsEnd_ -= 3;
  nextReg_ = localsEnd_;
}

// raise -> 'raise' [ 'Exception' '.' ( 'Create' '(' expression ')' | 'CreateFmt' '(' format-arguments ')' ) ]
void Compiler::CompileRaise() {
  const Token raiseAt = token_;
  Advance();
  if (token_.kind != TokenKind::Identifier) {
    // A bare raise is allowed only inside a handler, where it re-raises the innermost block's
    // error.
    if (exceptionStates_.empty()) {
      FailAt(raiseAt, "Relancer une exception n'est permis que dans un gestionnaire d'exception");
    }
    Emit(Op::Reraise, exceptionStates_.back());
    return;
  }
  const Token at = token_;
  // The comma operator consumes the identifier first and then checks its text.
  if (ExpectIdentifier(), LowerKey(at.text) != "exception") FailAt(at, "Classe d'exception attendue");
  Expect(TokenKind::Dot);
  const Token ctorAt = token_;
  const std::string ctor = LowerKey(ExpectIdentifier());
  Operand message;
  if (ctor == "create") {
    Expect(TokenKind::LParen);
    const Token messageAt = token_;
    message = Convert(Expression(), Builtin(TypeKind::String), messageAt);
    Expect(TokenKind::RParen);
  } else if (ctor == "createfmt") {
    // CreateFmt reuses the Format compilation, which also parses its parentheses and argument
    // list.
    message = CallSpecial("format", ctorAt);
  } else {
    FailAt(ctorAt, "Identificateur inconnu : '" + ctorAt.text + "'");
  }
  Emit(Op::Raise, ToRegister(message));
}

// exit -> 'exit' [ '(' expression ')' ]
void Compiler::CompileExit() {
  const Token at = token_;
  Advance();
  if (Accept(TokenKind::LParen)) {
    // A value is accepted only in a function; a negative result register means there is no result.
    if (!inRoutine_ || Current().resultReg < 0) FailAt(at, "Exit avec une valeur n'est permis que dans une fonction");
    LValue result;
    result.kind = LValue::Kind::Register;
    result.reg = Current().resultReg;
    result.type = routines_[static_cast<std::size_t>(routine_)].result;
    const Token valueAt = token_;
    Store(result, Expression(), valueAt);
    Expect(TokenKind::RParen);
  }
  // Inside try blocks, a Leave unwinds `tryDepth_` handlers. The jump is recorded in `exits_` and
  // patched later to the routine's exit.
  exits_.push_back(tryDepth_ > 0 ? Emit(Op::Leave, 0, tryDepth_) : Emit(Op::Jump, 0));
}

// break -> 'break' ; continue -> 'continue'
void Compiler::CompileBreakContinue(bool isBreak) {
  if (loops_.empty()) Fail("BREAK ou CONTINUE hors d'une boucle");
  Advance();
  LoopLabels& loop = loops_.back();
  // The handlers to leave are the try blocks opened inside the loop. A loop at depth 1 with a
  // break at depth 3 emits a Leave of 2.
  const int handlers = tryDepth_ - loop.tryDepth;
  const int jump = handlers > 0 ? Emit(Op::Leave, 0, handlers) : Emit(Op::Jump, 0);
  (isBreak ? loop.breaks : loop.continues).push_back(jump);
}

}  // namespace quarvel::pascalscript
