// What a faulty script gets: a compiler message with its row and column, or a run-time error whose
// description says what went wrong.
#include <gtest/gtest.h>

#include "tests/pascalscript/script_test_support.h"

namespace quarvel::pascalscript {
namespace {

using testing::RunScript;

// One script the compiler must reject, with the single message it must produce; row and column are
// 1-based, so in "unknown identifier" the x on the second row, after two spaces, sits at row 2,
// column 3.
struct CompileCase {
  const char* name;
  // A null script makes the test compile the text built by DeepNesting instead, since that input
  // is too long to write out as a literal.
  const char* script;
  int row;
  // Zero means the column is not checked, which only the null-script case uses; otherwise it can
  // point one past the last character, as in "missing final dot", where "begin end" has 9
  // characters and the fault is at column 10.
  int column;
  const char* text;
};

// Each row gives the position the compiler blames, which is not always where the fault begins: in
// "missing semicolon" the error lands on the next statement at row 4, column 3, and in "unknown
// routine" on Foo at column 7 after the six characters of "begin ". The case-label rows point at
// the later, clashing label, whether it repeats a value, falls in an earlier range or is covered
// by a later range.
const CompileCase kCompileErrors[] = {
    {"unknown identifier", "begin\n  x := 1;\nend.", 2, 3, "Identificateur inconnu : 'x'"},
    {"unknown routine", "begin Foo(1) end.", 1, 7, "Identificateur inconnu : 'Foo'"},
    {"missing semicolon", "var i: Integer;\nbegin\n  i := 1\n  i := 2;\nend.", 4, 3, "';' attendu"},
    {"missing final dot", "begin end", 1, 10, "'.' attendu"},
    {"redeclared variable", "var a: Integer;\n    a: String;\nbegin end.", 2, 5, "Identificateur redéclaré : 'a'"},
    {"redeclared host routine", "procedure Print(s: String); begin end; begin end.", 1, 11,
     "Identificateur redéclaré : 'Print'"},
    {"string into integer", "var i: Integer;\nbegin i := 'a' + 'b' end.", 2, 9,
     "Types incompatibles : 'Integer' et 'String'"},
    {"float into integer", "var i: Integer; begin i := 1.5 end.", 1, 25, "Types incompatibles : 'Integer' et 'Double'"},
    {"operator on wrong types", "var b: Boolean; begin b := 1 + True end.", 1, 30, "Opérateur non applicable à ce type d'opérande"},
    {"text minus text", "var s: String; begin s := s - 'a' end.", 1, 29, "Opérateur non applicable à ce type d'opérande"},
    {"end of file inside a block", "begin\n  Print('x')", 2, 13, "'end' attendu"},
    {"non-boolean condition", "begin if 1 then Print('x') end.", 1, 10, "L'expression doit être de type Boolean"},
    {"too many arguments", "begin Print('a', 'b') end.", 1, 18, "Trop de paramètres effectifs"},
    {"missing arguments", "begin Print end.", 1, 7, "Pas assez de paramètres effectifs"},
    {"constant as a variable", "const K = 1; begin K := 2 end.", 1, 20, "Le membre de gauche ne peut pas être affecté"},
    {"array constant assigned", "const A: array[1..2] of Integer = (1, 2); begin A[1] := 3 end.", 1, 49,
     "Le membre de gauche ne peut pas être affecté"},
    {"array constant too short", "const A: array[1..3] of Integer = (1, 2); begin end.", 1, 40,
     "Le nombre d'éléments diffère de la déclaration"},
    {"const parameter assigned", "procedure P(const a: Integer); begin a := 1 end; begin end.", 1, 38,
     "Le membre de gauche ne peut pas être affecté"},
    {"var argument not a variable", "procedure P(var a: Integer); begin end; begin P(1) end.", 1, 49,
     "Variable requise"},
    {"var argument of another type",
     "procedure P(var a: Integer); begin end; var b: Byte; begin P(b) end.", 1, 62,
     "Les types des paramètres var effectif et formel doivent être identiques"},
    {"break outside a loop", "begin break end.", 1, 7, "BREAK ou CONTINUE hors d'une boucle"},
    {"unterminated string", "begin Print('abc) end.", 1, 13, "Chaîne non terminée"},
    {"unterminated comment", "begin { never closed\nend.", 1, 7, "Commentaire non terminé"},
    {"illegal character", "begin ? end.", 1, 7, "Caractère interdit : '?'"},
    {"constant division by zero", "const K = 1 div 0; begin end.", 1, 13, "Division par zéro"},
    {"constant beyond Double", "const K = 1e308 * 10; begin end.", 1, 17, "Dépassement de capacité en virgule flottante"},
    {"constant beyond Single", "const K: Single = 1e300; begin end.", 1, 19,
     "Dépassement de capacité en virgule flottante"},
    {"literal beyond Double", "var d: Double; begin d := 1e400 end.", 1, 27, "Constante réelle hors limites"},
    {"for over a global in a routine", "var i: Integer; procedure P; begin for i := 1 to 2 do ; end; begin end.",
     1, 40, "La variable de contrôle d'une boucle for doit être une variable locale simple"},
    {"for over a float", "var d: Double; begin for d := 1 to 2 do ; end.", 1, 26, "Type ordinal requis"},
    {"undefined forward", "procedure P; forward; begin end.", 1, 11,
     "Déclaration forward sans définition : 'P'"},
    {"unknown record field", "type TRec = record a: Integer; end; var t: TRec; begin t.b := 1 end.", 1, 58,
     "Identificateur inconnu : 'b'"},
    {"index on a scalar", "var i: Integer; begin i[1] := 2 end.", 1, 25, "Type tableau requis"},
    {"raise outside a handler", "begin raise end.", 1, 7,
     "Relancer une exception n'est permis que dans un gestionnaire d'exception"},
    {"statement expected", "begin := end.", 1, 7, "Instruction attendue au lieu de ':='"},
    {"procedure used as a value", "procedure P; begin end; var i: Integer; begin i := P end.", 1, 52,
     "Expression attendue"},
    {"nesting too deep", nullptr, 1, 0, "Imbrication trop profonde"},
    {"invalid typecast", "var i: Integer; begin i := Integer('abc') end.", 1, 28, "Transtypage invalide"},
    {"field of a scalar", "var i: Integer; begin i.x := 1 end.", 1, 25, "Type enregistrement requis"},
    {"const parameter passed as var",
     "procedure Q(var b: Integer); begin end; procedure P(const a: Integer); begin Q(a) end; begin end.", 1, 80,
     "Un objet constant ne peut pas être passé comme paramètre var"},
    {"raise of an unknown class", "begin raise Foo.Create('x') end.", 1, 13, "Classe d'exception attendue"},
    {"Exit with a value outside a function", "begin Exit(1) end.", 1, 7,
     "Exit avec une valeur n'est permis que dans une fonction"},
    {"identifier missing", "var : Integer; begin end.", 1, 5, "Identificateur attendu"},
    {"nested routine", "procedure P; procedure Q; begin end; begin end; begin end.", 1, 14,
     "Les routines imbriquées ne sont pas prises en charge"},
    {"variable in a constant", "var i: Integer; const K = i; begin end.", 1, 27, "Expression constante attendue"},
    {"array constant of records", "type R = record a: Integer; end; const A: array[1..1] of R = (1); begin end.", 1,
     62, "Les constantes tableaux d'enregistrements ou de tableaux ne sont pas prises en charge"},
    {"initialised local", "procedure P; var i: Integer = 1; begin end; begin end.", 1, 29,
     "Impossible d'initialiser des variables locales"},
    {"forward declaration differs",
     "procedure P(a: Integer); forward; procedure P(a: String); begin end; begin end.", 1, 45,
     "La déclaration de 'P' diffère de la déclaration précédente"},
    {"variable as a type", "var i: Integer; x: i; begin end.", 1, 20, "Identificateur de type attendu"},
    {"bounds the wrong way round", "var a: array[2..1] of Integer; begin end.", 1, 14,
     "La borne inférieure dépasse la borne supérieure"},
    {"array too large", "var a: array[1..100000000] of Integer; begin end.", 1, 14, "Tableau trop grand"},
    {"duplicate record field", "type R = record a, a: Integer; end; begin end.", 1, 20, "Identificateur en double : 'a'"},
    {"hexadecimal without digits", "var i: Integer; begin i := $ end.", 1, 28, "Constante hexadécimale invalide"},
    {"integer literal too large", "var i: Int64; begin i := 99999999999999999999 end.", 1, 26,
     "Constante entière trop grande"},
    {"character code beyond Unicode", "begin Print(#1114112) end.", 1, 13, "Code de caractère invalide"},
    {"control character", "begin\x07 end.", 1, 6, "Caractère interdit : #7"},
    {"array constructor for a var open array",
     "procedure P(var a: array of Integer); begin end; begin P([1, 2]) end.", 1, 58, "Variable requise"},
    {"open array of another element type",
     "procedure P(const a: array of Integer); begin end; var d: array of Double; begin P(d) end.", 1, 84,
     "Types incompatibles : 'array of Integer' et 'array of Double'"},
    {"var open array of another element type",
     "procedure P(var a: array of Integer); begin end; var s: array[1..2] of Byte; begin P(s) end.", 1, 86,
     "Les types des paramètres var effectif et formel doivent être identiques"},
    {"constructor element of another type", "procedure P(const a: array of Integer); begin end; begin P([1, 'x']) end.",
     1, 64, "Types incompatibles : 'Integer' et 'Char'"},
    {"scalar for an open array", "procedure P(const a: array of Integer); begin end; begin P(1) end.", 1, 60,
     "Types incompatibles : 'array of Integer' et 'Integer'"},
    {"character of a call result assigned", "var s: String; begin UpperCase(s)[1] := 'x' end.", 1, 22,
     "Le membre de gauche ne peut pas être affecté"},
    {"index on a call result of a scalar type", "var i: Integer; begin i := Length('ab')[1] end.", 1, 41,
     "Type tableau requis"},
    {"duplicate case label", "var i: Integer; begin case i of 1: ; 1: ; end end.", 1, 38, "Étiquette de case en double"},
    {"case label inside an earlier range", "var i: Integer; begin case i of 1..5: ; 3: ; end end.", 1, 41,
     "Étiquette de case en double"},
    {"case ranges that share a value", "var i: Integer; begin case i of 4..6: ; 1..3, 6..9: ; end end.", 1, 47,
     "Étiquette de case en double"},
    {"case label twice in one list", "var i: Integer; begin case i of 1, 2, 1: ; end end.", 1, 39,
     "Étiquette de case en double"},
    {"case range covering an earlier label", "var c: Char; begin case c of 'q': ; 'a'..'z': ; end end.", 1, 37,
     "Étiquette de case en double"},
    {"duplicate string case label", "var s: String; begin case s of 'ab': ; 'b', 'ab': ; end end.", 1, 45,
     "Étiquette de case en double"},
    {"duplicate Boolean case label", "var b: Boolean; begin case b of True: ; False, True: ; end end.", 1, 48,
     "Étiquette de case en double"},
    {"case range the wrong way round", "var i: Integer; begin case i of 5..1: ; end end.", 1, 33,
     "La borne inférieure dépasse la borne supérieure"},
    {"SetLength of an open array", "procedure P(var a: array of Integer); begin SetLength(a, 2) end; begin end.",
     1, 55, "Types incompatibles : 'String' et 'array of Integer'"},
};

// Builds a single-row assignment wrapped in 5000 pairs of parentheses, with the test expecting
// that depth to exceed what the compiler accepts. Because everything is on row 1, only the row is
// checked; the matching table entry leaves the column at zero.
std::string DeepNesting() {
  std::string script = "var i: Integer; begin i := ";
  for (int k = 0; k < 5000; ++k) script += "(";
  script += "1";
  for (int k = 0; k < 5000; ++k) script += ")";
  return script + " end.";
}

// ASSERT failures return from the whole test, so a case that compiles or gives several messages
// stops the loop and later cases go unchecked; SCOPED_TRACE labels any failure with the case name.
TEST(ScriptErrors, CompileMessagesGiveRowColumnAndText) {
  for (const auto& c : kCompileErrors) {
    SCOPED_TRACE(c.name);
    // The literal converts to std::string so both arms of the conditional have one type.
    const auto run = RunScript(c.script != nullptr ? c.script : DeepNesting());
    ASSERT_FALSE(run.compiled);
    // Every case expects exactly one message, so a script that triggers a second error after the
    // first no longer matches its entry.
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0].text, c.text);
    EXPECT_EQ(run.messages[0].row, c.row);
    // A zero column skips the check instead of comparing against column 0.
    if (c.column > 0) {
      EXPECT_EQ(run.messages[0].column, c.column);
    }
  }
}

// A script that compiles but must stop while running, with the error description and routine that
// RunScript reports for it.
struct RuntimeCase {
  const char* name;
  const char* script;
  // Compared exactly; several descriptions embed the faulting value, such as the index or length
  // in parentheses, so the expected text changes with the script's numbers.
  const char* description;
  // In the table, 0 marks faults in the main block and 1 faults inside P; in "raised by the
  // script" the raise happens in P while Q is the caller, and the expected routine is still 1, so
  // it names where the fault occurred.
  int routine;
};

// Most cases first store the operand in a variable, keeping the operation out of a constant
// expression, which the compile table shows is evaluated and rejected at compile time. Index cases
// show the ranges: after SetLength(a, 2) a dynamic array accepts 0 and 1, so a[2] fails; a
// three-element static array passed as an open array is indexed 0 to 2, so a[3] fails even though
// the array was declared 1..3.
const RuntimeCase kRuntimeErrors[] = {
    {"integer division by zero", "var i: Integer; begin i := 0; i := 5 div i end.", "Division par zéro", 0},
    {"integer modulo by zero", "var i: Int64; begin i := 0; i := 5 mod i end.", "Division par zéro", 0},
    {"float division by zero", "var d: Double; begin d := 0; d := 1 / d end.", "Division par zéro en virgule flottante", 0},
    {"zero divided by zero", "var d, z: Double; begin z := 0; d := z / z end.", "Opération en virgule flottante invalide", 0},
    {"integers zero over zero", "var i: Integer; d: Double; begin i := 0; d := i / i end.",
     "Opération en virgule flottante invalide", 0},
    {"product beyond Double", "var b: Double; begin b := 1e308; b := b * 10 end.",
     "Dépassement de capacité en virgule flottante", 0},
    {"sum beyond Double", "var b: Double; begin b := 1e308; b := b + b end.", "Dépassement de capacité en virgule flottante", 0},
    {"difference beyond Double", "var b: Double; begin b := -1e308; b := b - 1e308 end.",
     "Dépassement de capacité en virgule flottante", 0},
    {"quotient beyond Double", "var b, c: Double; begin b := 1e300; c := 1e-10; b := b / c end.",
     "Dépassement de capacité en virgule flottante", 0},
    {"beyond Single", "var s: Single; d: Double; begin d := 1e300; s := d end.",
     "Dépassement de capacité en virgule flottante", 0},
    {"Sqr beyond Double", "var d: Double; begin d := 1e200; d := Sqr(d) end.", "Dépassement de capacité en virgule flottante", 0},
    {"Exp beyond Double", "var d: Double; begin d := 1000; d := Exp(d) end.", "Dépassement de capacité en virgule flottante", 0},
    {"Ln of zero", "var d: Double; begin d := 0; d := Ln(d) end.", "Division par zéro en virgule flottante", 0},
    {"Ln of a negative number", "var d: Double; begin d := -1; d := Ln(d) end.", "Opération en virgule flottante invalide", 0},
    {"zero to a negative power", "var d: Double; begin d := 0; d := Power(d, -1) end.",
     "Division par zéro en virgule flottante", 0},
    {"negative base to a fraction", "var d: Double; begin d := -8; d := Power(d, 1 / 3) end.",
     "Opération en virgule flottante invalide", 0},
    {"Power beyond Double", "var d: Double; begin d := 1e300; d := Power(d, 2) end.",
     "Dépassement de capacité en virgule flottante", 0},
    {"StrToFloat beyond Double", "var d: Double; begin d := StrToFloat('1e400') end.",
     "Dépassement de capacité en virgule flottante", 0},
    {"dynamic array index", "var a: array of Integer; begin SetLength(a, 2); a[2] := 1 end.",
     "Indice hors limites (2)", 0},
    {"empty dynamic array", "var a: array of Integer; i: Integer; begin i := a[0] end.", "Indice hors limites (0)", 0},
    {"static array index", "var a: array[1..3] of Integer; i: Integer; begin i := 0; a[i] := 1 end.",
     "Indice hors limites (0)", 0},
    {"string index", "var s: String; c: Char; begin s := 'abc'; c := s[4] end.", "Indice de chaîne hors limites (4)", 0},
    {"string index in a routine", "procedure P; var s: String; begin s[1] := 'x' end; begin P end.",
     "Indice de chaîne hors limites (1)", 1},
    {"StrToInt", "var i: Integer; begin i := StrToInt('12x') end.", "'12x' n'est pas une valeur entière correcte", 0},
    {"StrToInt beyond Integer", "var i: Integer; begin i := StrToInt('3000000000') end.",
     "'3000000000' n'est pas une valeur entière correcte", 0},
    {"StrToFloat", "var d: Double; begin d := StrToFloat('abc') end.", "'abc' n'est pas une valeur en virgule flottante correcte", 0},
    {"Format mismatch", "var s: String; begin s := Format('%d', ['x']) end.",
     "Format '%d' invalide ou incompatible avec l'argument", 0},
    {"Format missing argument", "var s: String; begin s := Format('%s %s', ['x']) end.",
     "Format '%s %s' invalide ou incompatible avec l'argument", 0},
    {"Chr of an invalid code", "var c: Char; i: Integer; begin i := -1; c := Chr(i) end.", "Code de caractère invalide (-1)", 0},
    {"Round of a huge number", "var i: Int64; begin i := Round(1e300) end.", "Opération en virgule flottante invalide", 0},
    {"Sqrt of a negative number", "var d: Double; begin d := Sqrt(-1) end.", "Opération en virgule flottante invalide", 0},
    {"negative array length", "var a: array of Integer; i: Integer; begin i := -1; SetLength(a, i) end.",
     "Longueur de tableau invalide (-1)", 0},
    {"raised by the script", "procedure P; begin raise Exception.Create('Stop here') end; procedure Q; begin P end; "
     "begin Q end.", "Stop here", 1},
    {"recursion over a large local array",
     "procedure P(n: Integer); var a: array[1..100000] of Integer; begin a[1] := n; P(n + 1) end; begin P(0) end.",
     "Débordement de pile : tableaux locaux trop grands", 1},
    {"recursion without end", "procedure P(n: Integer); begin P(n + 1) end; begin P(0) end.",
     "Débordement de pile : plus de 10000 appels imbriqués", 1},
    {"string too long", "var s: String; begin SetLength(s, 300000000) end.", "Chaîne trop longue (300000000)", 0},
    {"character of an expression", "var s: String; c: Char; begin s := 'ab'; c := (s + 'c')[9] end.",
     "Indice de chaîne hors limites (9)", 0},
    {"open array index from 0", "procedure P(var a: array of Integer); begin a[3] := 1 end; "
     "var s: array[1..3] of Integer; begin P(s) end.", "Indice hors limites (3)", 1},
};

// Each case must compile, so a table entry whose script has a syntax mistake fails here rather
// than passing as a run-time error.
TEST(ScriptErrors, RuntimeErrorsEndTheRunWithADescription) {
  for (const auto& c : kRuntimeErrors) {
    SCOPED_TRACE(c.name);
    const auto run = RunScript(c.script);
    // Shows the first compiler message on failure, or nothing when there was none, so a broken
    // script in the table is easy to spot.
    ASSERT_TRUE(run.compiled) << (run.messages.empty() ? "" : run.messages[0].text);
    EXPECT_FALSE(run.executed);
    EXPECT_EQ(run.error.description, c.description);
    // The routine is compared alongside the description, so a fault reported in the wrong routine
    // fails even with the right text.
    EXPECT_EQ(run.error.routine, c.routine);
  }
}

// Drives ScriptEngine directly because the test needs LastError().position and Disassemble, and
// checks that the position points at the division instruction itself. Compile must succeed before
// Execute, and the listing is taken after the failed run.
TEST(ScriptErrors, ThePositionIsTheFaultingInstruction) {
  ScriptEngine engine;
  engine.SetScript("var i: Integer; begin i := 0; i := 5 div i end.");
  ASSERT_TRUE(engine.Compile());
  EXPECT_FALSE(engine.Execute());
  // The disassembly shows the division at the reported position.
  const std::string listing = engine.Disassemble();
  // Listing rows are matched as two spaces, the position and a tab; the leading spaces and the tab
  // keep 12 from matching inside 112 or 120.
  const std::string line = "  " + std::to_string(engine.LastError().position) + "\t";
  const auto at = listing.find(line);
  ASSERT_NE(at, std::string::npos) << listing;
  // Takes the text from the matched row up to its newline, or to the end of the listing if none
  // follows, since substr clamps the length, and requires the 32-bit integer division there.
  EXPECT_NE(listing.substr(at, listing.find('\n', at) - at).find("DivI32"), std::string::npos) << listing;
}

// Work done before a run-time fault is not rolled back: Print's output up to the fault is kept,
// each Print adds a newline, and nothing after the zero division runs, so "after" never appears.
TEST(ScriptErrors, StatementsBeforeTheFaultKeepTheirEffect) {
  const auto run = RunScript("var i: Integer; begin Print('before'); i := 0; i := i div i; Print('after') end.");
  EXPECT_FALSE(run.executed);
  EXPECT_EQ(run.output, "before\n");
}

}  // namespace
}  // namespace quarvel::pascalscript
