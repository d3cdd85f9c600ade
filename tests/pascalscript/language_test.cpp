// The language, program by program: each case is a small script and the lines it prints.
#include <gtest/gtest.h>

#include "tests/pascalscript/script_test_support.h"

namespace quarvel::pascalscript {
namespace {

using testing::RunScript;

// One table entry: a script handed whole to RunScript and the exact text its Print calls must
// leave behind. Each entry runs on its own ScriptEngine, built inside RunScript, so no globals,
// output or errors carry over from one case to the next. The struct holds only pointers to string
// literals, which stay valid for the whole run.
struct ProgramCase {
  // Label given to SCOPED_TRACE, so any failure inside the loop names the case it came from. It
  // plays no part in compiling or running the script, and two cases sharing a label would only
  // make failures harder to tell apart.
  const char* name;
  // Full script source. It may be empty or hold only comments, as the first two cases show, and
  // still must compile and execute. RunScript is called with its default, so short-circuit
  // evaluation is on, and Print is declared by the compile hook as a host routine taking one
  // String.
  const char* script;
  // Whole expected output, compared byte for byte. RunScript appends "\n" after every Print call,
  // so each printed line ends in "\n" and an empty string means Print never ran. Bytes printed by
  // the script itself are kept: Print('a'#13#10'b') contributes "a\r\nb\n".
  const char* output;
};

// Each expected text pins down exact runtime behaviour, so any change to arithmetic, formatting or
// copying rules shows up here. For instance, in the bitwise case a = 12 gives 12 and 10 = 8, (12
// or 3) * 100 = 1500 and (12 xor 5) * 10000 = 90000, which prints 91508. Likewise -1 shr 28
// printing 15 means the shift treats -1 as 32 bits, 0xFFFFFFFF >> 28 = 15, and MaxInt + 1 printing
// -2147483648 means Integer wraps. In the conversions case -42 + $10 + 5 + 7 = -14.
const ProgramCase kPrograms[] = {
    // Program structure and lexical forms
    {"empty text", "", ""},
    {"only comments", "  { a } (* b *) // c\n", ""},
    {"program heading and uses", "program P; uses SysUtils; begin Print('x') end.", "x\n"},
    {"keywords in any case", "BEGIN pRiNt('a'); If TRUE THEN print('b') END.", "a\nb\n"},
    {"comments of three kinds", "begin { one } Print('a'); (* two *) // three\n Print('b') end.", "a\nb\n"},
    {"doubled quote and character codes", "begin Print('it''s'#33); Print('a'#13#10'b'); Print(#$41) end.",
     "it's!\na\r\nb\nA\n"},
    {"hexadecimal and exponent literals", "begin Print(IntToStr($FF)); Print(FloatToStr(1.5e3)) end.",
     "255\n1500\n"},
    {"const and typed const", "const A = 2; B = A * 3 + 1; S = 'x' + 'y'; C: Double = 2; begin "
     "Print(IntToStr(B) + S + FloatToStr(C / 4)) end.", "7xy0.5\n"},
    {"typed array constants",
     "const Months: array[1..3] of String = ('jan', 'feb', 'mar'); Primes: array[0..2] of Double = (2, 3, 5); "
     "function Name(m: Integer): String; const Short: array[0..1] of Char = ('x', 'y'); begin "
     "Result := UpperCase(Months[m]) + Short[m mod 2] end; begin Print(Name(2) + FloatToStr(Primes[2] / 2)) end.",
     "FEBx2.5\n"},
    {"initialised global", "var g: Integer = 5; begin Inc(g); Print(IntToStr(g)) end.", "6\n"},
    {"sections in any order",
     "var a: Integer; procedure P; begin a := a + 1 end; const K = 3; var b: Integer; "
     "begin b := K; P; P; Print(IntToStr(a + b)) end.", "5\n"},

    // Integer arithmetic
    {"precedence", "begin Print(IntToStr(2 + 3 * 4 - 10 div 3)); Print(IntToStr((2 + 3) * 4)) end.", "11\n20\n"},
    {"div and mod truncate toward zero",
     "var a, b: Integer; begin a := -7; b := 2; Print(IntToStr(a div b) + ' ' + IntToStr(a mod b) + ' ' + "
     "IntToStr(7 mod -2)) end.", "-3 -1 1\n"},
    {"Integer wraps at 32 bits",
     "var i: Integer; begin i := MaxInt; i := i + 1; Print(IntToStr(i)); i := -i - 1; Print(IntToStr(i)); "
     "i := 65536; i := i * 65536; Print(IntToStr(i)) end.", "-2147483648\n2147483647\n0\n"},
    {"Int64 does not wrap at 32 bits",
     "var i: Int64; begin i := MaxInt; i := i + 1; Print(IntToStr(i)); i := i * i; Print(IntToStr(i)) end.",
     "2147483648\n4611686018427387904\n"},
    {"Byte, Word and Cardinal wrap",
     "var b: Byte; w: Word; c: Cardinal; begin b := 255; Inc(b); w := 0; Dec(w); c := 0; c := c - 1; "
     "Print(IntToStr(b) + ' ' + IntToStr(w) + ' ' + IntToStr(c)) end.", "0 65535 4294967295\n"},
    {"bitwise operators on integers",
     "var a: Integer; begin a := 12; Print(IntToStr((a and 10) + (a or 3) * 100 + (a xor 5) * 10000)); "
     "Print(IntToStr(1 shl 4) + ' ' + IntToStr(-1 shr 28) + ' ' + IntToStr(not 0)) end.",
     "91508\n16 15 -1\n"},
    {"unary minus and plus", "var a: Integer; begin a := 5; Print(IntToStr(-a + +3)) end.", "-2\n"},

    // Floats
    {"slash always gives a float", "var a: Integer; begin a := 7; Print(FloatToStr(a / 2)) end.", "3.5\n"},
    {"integer to float promotion", "var d: Double; begin d := 3; d := d + 1; Print(FloatToStr(d * 2)) end.", "8\n"},
    {"Round half to even", "begin Print(IntToStr(Round(2.5)) + IntToStr(Round(3.5)) + IntToStr(Round(-2.5)) + "
     "IntToStr(Round(2.6))) end.", "24-23\n"},
    {"Trunc, Int and Frac",
     "begin Print(IntToStr(Trunc(-3.7)) + ' ' + FloatToStr(Int(3.7)) + ' ' + FloatToStr(Frac(-1.25))) end.",
     "-3 3 -0.25\n"},
    {"mathematics", "begin Print(FloatToStr(Sqrt(16)) + ' ' + FloatToStr(Sqr(1.5)) + ' ' + IntToStr(Sqr(-4)) + ' ' + "
     "FloatToStr(Power(2, 10)) + ' ' + FloatToStr(Exp(0)) + ' ' + FloatToStr(Ln(1)) + ' ' + FloatToStr(Sin(0)) + "
     "' ' + FloatToStr(Cos(0))) end.", "4 2.25 16 1024 1 0 0 1\n"},
    {"Abs keeps the type", "var i: Integer; begin i := -5; Print(IntToStr(Abs(i)) + ' ' + FloatToStr(Abs(-2.5))) end.",
     "5 2.5\n"},
    {"Single rounds to single precision", "var s: Single; begin s := 0.1; Print(FloatToStr(s)) end.",
     "0.100000001490116\n"},
    {"FloatToStr general format",
     "begin Print(FloatToStr(1/3)); Print(FloatToStr(1e20)); Print(FloatToStr(0.00001)); Print(FloatToStr(1.5e-7)); "
     "Print(FloatToStr(-123.456)); Print(FloatToStr(100)) end.",
     "0.333333333333333\n1E20\n0.00001\n1.5E-7\n-123.456\n100\n"},

    // Booleans and comparisons
    {"comparisons of each kind",
     "begin if (1 < 2) and (2.5 >= 2) and ('abc' < 'abd') and ('b' > 'a') and (True > False) and (3 <> 4) "
     "and ('x' = 'x') then Print('all') end.", "all\n"},
    {"not, xor on booleans", "var b: Boolean; begin b := not False; if b xor False then Print('x') end.", "x\n"},
    {"mixed integer and float comparison", "var i: Integer; begin i := 2; if i = 2.0 then Print('eq') end.", "eq\n"},

    // Strings and characters
    {"concatenation of strings and chars",
     "var s: String; c: Char; begin c := 'b'; s := 'a' + c + 'c'; s := s + s; Print(s) end.", "abcabc\n"},
    {"appending leaves copies alone",
     "var s, t: String; begin s := 'ab'; t := s; s := s + 'c'; s := 'x' + s; s := s + s; Print(s + ' ' + t) end.",
     "xabcxabc ab\n"},
    {"string indexing by character", "var s: String; begin s := 'héllo'; Print(s[2] + IntToStr(Length(s))) end.",
     "é5\n"},
    {"string character assignment", "var s, t: String; begin s := 'abc'; t := s; s[2] := 'X'; s[3] := 'é'; "
     "Print(s + ' ' + t) end.", "aXé abc\n"},
    {"building a string in a loop",
     "var s: String; i: Integer; begin for i := 1 to 5 do s := s + IntToStr(i); Print(s) end.", "12345\n"},
    {"Copy, Pos, Delete, Insert",
     "var s: String; begin Print(Copy('abcdef', 2, 3) + '|' + Copy('abc', 0, 2) + '|' + Copy('abc', 3, 10) + '|' + "
     "Copy('abc', 5, 1)); Print(IntToStr(Pos('cd', 'abcdef')) + IntToStr(Pos('z', 'abc')) + IntToStr(Pos('é', 'aéb'))); "
     "s := 'abcdef'; Delete(s, 2, 2); Print(s); Insert('XY', s, 2); Print(s); Delete(s, 10, 1); Print(s) end.",
     "bcd|ab|c|\n302\nadef\naXYdef\naXYdef\n"},
    {"string routines on elements and fields",
     "type TR = record s: String; end; var a: array of String; r: array[1..2] of TR; i: Integer; begin "
     "SetLength(a, 3); i := 1; a[i] := 'abcdef'; r[2].s := 'xyz'; Delete(a[i], 2, 3); Insert('--', r[2].s, 2); "
     "SetLength(a[i], 2); Inc(i); a[i] := 'q'; a[i][1] := 'Q'; r[i].s[1] := 'X'; "
     "Print(a[1] + ' ' + r[2].s + ' ' + a[2]) end.", "ae X--yz Q\n"},
    {"case and trimming",
     "begin Print(UpperCase('abé') + LowerCase('DEF') + '[' + Trim('  x  ') + '][' + TrimLeft('  x ') + '][' + "
     "TrimRight(' x  ') + ']') end.", "ABédef[x][x ][ x]\n"},
    {"StringReplace flags",
     "begin Print(StringReplace('a-b-c', '-', '+', [])); Print(StringReplace('a-b-c', '-', '+', [rfReplaceAll])); "
     "Print(StringReplace('aXbxc', 'x', '_', [rfReplaceAll, rfIgnoreCase])) end.", "a+b-c\na+b+c\na_b_c\n"},
    {"Chr, Ord, Length, SetLength",
     "var s: String; begin Print(IntToStr(Ord('A')) + Chr(66) + IntToStr(Ord(True))); s := 'abc'; SetLength(s, 2); "
     "Print(s + IntToStr(Length(s))) end.", "65B1\nab2\n"},
    {"conversions between numbers and texts",
     "begin Print(IntToStr(StrToInt('-42') + StrToInt('$10') + StrToIntDef('x', 5) + StrToIntDef('7', 0))); "
     "Print(FloatToStr(StrToFloat('1.5') * 2)) end.", "-14\n3\n"},
    {"Format directives",
     "begin Print(Format('%d|%5d|%-4d|%.3d|%s|%-3s|%5s|%x|%.4x|%%', [42, 7, 3, 5, 'ab', 'c', 'de', 255, 10])); "
     "Print(Format('%f|%.1f|%.0f|%g|%e|%n', [3.14159, 2.25, 2.5, 0.1, 1234.5, 1234567.891])) end.",
     "42|    7|3   |005|ab|c  |   de|FF|000A|%\n3.14|2.3|3|0.1|1.23450000000000E+003|1,234,567.89\n"},
    {"Format rounds the shortest decimal form half away from zero",
     "begin Print(Format('%.2f|%.1f|%.2n|%.2m|%.3e', [1.005, 0.35, 2.675, -1.115, 1.005])) end.",
     "1.01|0.4|2.68|-1.12$|1.01E+000\n"},

    // Control flow
    {"if then else chains",
     "var i: Integer; begin for i := 1 to 3 do if i = 1 then Print('one') else if i = 2 then Print('two') "
     "else Print('many') end.", "one\ntwo\nmany\n"},
    {"case with ranges, lists and else",
     "var i: Integer; begin for i := 0 to 6 do case i of 0: Print('zero'); 1, 2: Print('small'); 3..5: "
     "Print('medium'); else Print('big'); end end.", "zero\nsmall\nsmall\nmedium\nmedium\nmedium\nbig\n"},
    {"case on strings and chars",
     "var s: String; c: Char; begin s := 'b'; case s of 'a': Print('A'); 'b': Print('B'); end; c := 'z'; "
     "case c of 'a'..'m': Print('first'); 'n'..'z': Print('second'); end end.", "B\nsecond\n"},
    {"for to and downto",
     "var i: Integer; s: String; begin for i := 1 to 3 do s := s + IntToStr(i); for i := 3 downto 1 do "
     "s := s + IntToStr(i); for i := 2 to 1 do s := s + 'never'; Print(s) end.", "123321\n"},
    {"for over chars and the limit evaluated once",
     "var c: Char; n, i: Integer; s: String; begin for c := 'a' to 'e' do s := s + c; n := 3; "
     "for i := 1 to n do n := n + 1; Print(s + IntToStr(n)) end.", "abcde6\n"},
    {"while and repeat",
     "var i: Integer; begin i := 0; while i < 5 do i := i + 2; Print(IntToStr(i)); repeat i := i - 1 until i < 3; "
     "Print(IntToStr(i)) end.", "6\n2\n"},
    {"break and continue",
     "var i: Integer; s: String; begin for i := 1 to 10 do begin if i mod 2 = 0 then continue; if i > 7 then break; "
     "s := s + IntToStr(i) end; i := 0; while True do begin i := i + 1; if i < 3 then continue; break end; "
     "repeat i := i + 1; if i = 5 then break until False; Print(s + ' ' + IntToStr(i)) end.", "1357 5\n"},

    // Routines
    {"recursion", "function Fib(n: Integer): Integer; begin if n < 2 then Result := n else "
     "Result := Fib(n - 1) + Fib(n - 2) end; begin Print(IntToStr(Fib(20))) end.", "6765\n"},
    {"function name as result and Exit",
     "function F(n: Integer): String; begin F := 'small'; if n < 10 then Exit; F := 'big' end; "
     "function G(n: Integer): Integer; begin Exit(n * 2); Result := 0 end; "
     "begin Print(F(1) + F(20) + IntToStr(G(4))) end.", "smallbig8\n"},
    {"var, const and value parameters",
     "procedure P(a: Integer; var b: Integer; const c: String; var s: String); begin a := a + 1; b := b + a; "
     "s := s + c end; var x, y: Integer; t: String; begin x := 1; y := 10; t := 'a'; P(x, y, 'c', t); "
     "Print(IntToStr(x) + ' ' + IntToStr(y) + ' ' + t) end.", "1 12 ac\n"},
    {"var parameters of array elements, fields and globals",
     "type TR = record n: Integer; end; var a: array[1..3] of Integer; d: array of Integer; r: TR; g: Integer; "
     "procedure Inc2(var v: Integer); begin v := v + 2 end; procedure Q; begin Inc2(g) end; "
     "begin SetLength(d, 2); Inc2(a[2]); Inc2(d[1]); Inc2(r.n); Q; Print(IntToStr(a[2] + d[1] + r.n + g)) end.",
     "8\n"},
    {"locals start afresh at each call",
     "procedure P; var i: Integer; s: String; begin i := i + 1; s := s + 'x'; Print(IntToStr(i) + s) end; "
     "begin P; P end.", "1x\n1x\n"},
    {"forward declaration",
     "function IsEven(n: Integer): Boolean; forward; function IsOdd(n: Integer): Boolean; begin if n = 0 then "
     "Result := False else Result := IsEven(n - 1) end; function IsEven(n: Integer): Boolean; begin if n = 0 then "
     "Result := True else Result := IsOdd(n - 1) end; begin if IsEven(10) and IsOdd(7) then Print('ok') end.",
     "ok\n"},
    {"a routine may not see later globals but sees earlier ones",
     "var a: Integer; procedure P; begin a := 4 end; var b: Integer; begin P; b := a; Print(IntToStr(b)) end.",
     "4\n"},

    // Arrays and records
    {"dynamic arrays share, static arrays and records copy",
     "type TR = record x: Integer; s: String; end; var d1, d2: array of Integer; s1, s2: array[0..1] of Integer; "
     "r1, r2: TR; begin SetLength(d1, 1); d2 := d1; d2[0] := 5; s2 := s1; s2[0] := 5; r1.x := 1; r2 := r1; r2.x := 9; "
     "Print(IntToStr(d1[0]) + IntToStr(s1[0]) + IntToStr(r1.x) + IntToStr(r2.x)) end.", "5019\n"},
    {"SetLength keeps elements and initialises new ones",
     "var a: array of String; i: Integer; begin SetLength(a, 2); a[0] := 'x'; SetLength(a, 4); a[3] := 'y'; "
     "for i := 0 to High(a) do Print('[' + a[i] + ']'); SetLength(a, 1); Print(IntToStr(Length(a))) end.",
     "[x]\n[]\n[]\n[y]\n1\n"},
    {"static arrays with any low bound, High and Low",
     "var a: array[-2..2] of Integer; i: Integer; begin for i := Low(a) to High(a) do a[i] := i * i; "
     "Print(IntToStr(a[-2] + a[2]) + ' ' + IntToStr(Length(a)) + ' ' + IntToStr(Low(a))) end.", "8 5 -2\n"},
    {"two-dimensional arrays",
     "var m: array[1..2, 1..3] of Integer; i, j: Integer; begin for i := 1 to 2 do for j := 1 to 3 do "
     "m[i, j] := i * 10 + j; Print(IntToStr(m[2][3] + m[1, 1])) end.", "34\n"},
    {"records holding arrays and records",
     "type TInner = record v: array[1..2] of Integer; end; TOuter = record name: String; inner: TInner; "
     "list: array of TInner; end; var o, p: TOuter; begin o.name := 'o'; o.inner.v[2] := 7; SetLength(o.list, 1); "
     "o.list[0].v[1] := 3; p := o; p.inner.v[2] := 1; Print(o.name + IntToStr(o.inner.v[2]) + IntToStr(p.inner.v[2]) + "
     "IntToStr(p.list[0].v[1])) end.", "o713\n"},
    {"records passed by value are copies",
     "type TR = record x: Integer; end; procedure P(r: TR); begin r.x := 99 end; procedure Q(var r: TR); begin "
     "r.x := 5 end; var r: TR; begin P(r); Print(IntToStr(r.x)); Q(r); Print(IntToStr(r.x)) end.", "0\n5\n"},
    {"open array parameter",
     "function Sum(const v: array of Integer): Integer; var k: Integer; begin Result := 0; for k := 0 to High(v) do "
     "Result := Result + v[k] end; var a: array of Integer; begin SetLength(a, 3); a[0] := 1; a[1] := 2; a[2] := 3; "
     "Print(IntToStr(Sum(a))) end.", "6\n"},
    {"function returning a record",
     "type TR = record a, b: Integer; end; function Make(x: Integer): TR; begin Result.a := x; Result.b := x * 2 end; "
     "var r: TR; begin r := Make(3); Print(IntToStr(r.a + r.b)) end.", "9\n"},
    {"nil empties a dynamic array",
     "var a: array of Integer; begin SetLength(a, 3); a := nil; Print(IntToStr(Length(a))) end.", "0\n"},

    // Exceptions
    {"try except catches a run-time error",
     "var i: Integer; begin try i := 0; i := 1 div i; Print('not here') except Print('caught') end; Print('after') end.",
     "caught\nafter\n"},
    {"on E: Exception gives the message",
     "begin try raise Exception.Create('boom') except on E: Exception do Print('got ' + E.Message) end end.",
     "got boom\n"},
    {"finally runs on success, on error and on exit",
     "procedure P; begin try Exit finally Print('f1') end end; begin P; try Print('body') finally Print('f2') end; "
     "try try raise Exception.Create('x') finally Print('f3') end except on E: Exception do Print(E.Message) end end.",
     "f1\nbody\nf2\nf3\nx\n"},
    {"break through finally",
     "var i: Integer; begin for i := 1 to 3 do try if i = 2 then break; Print(IntToStr(i)) finally Print('f') end; "
     "Print('done') end.", "1\nf\nf\ndone\n"},
    {"an error in a called routine is caught by the caller",
     "procedure Fail; var a: array of Integer; begin a[3] := 1 end; begin try Fail except on E: Exception do "
     "Print(E.Message) end end.", "Indice hors limites (3)\n"},
    {"raise again from an except block",
     "begin try try raise Exception.Create('inner') except Print('first'); raise end except on E: Exception do "
     "Print('second ' + E.Message) end end.", "first\nsecond inner\n"},
    {"floating-point faults are caught and leave the variable as it was",
     "var b, z: Double; begin b := 1e308; z := 0; "
     "try b := b * 10 except on E: Exception do Print(E.Message) end; "
     "try b := z / z except on E: Exception do Print(E.Message) end; "
     "try b := 1 / z except on E: Exception do Print(E.Message) end; Print(FloatToStr(b)) end.",
     "Floating point overflow\nInvalid floating point operation\n"
     "Floating point division by zero\n1E308\n"},
    {"CreateFmt formats the message",
     "begin try raise Exception.CreateFmt('%d items', [3]) except on E: Exception do Print(E.Message) end end.",
     "3 items\n"},
};

// Every table entry is compiled, executed and checked in turn. A compile failure is an ASSERT,
// which returns from this test function, so the entries after it are not run until it passes. A
// run-time error or a wrong output is an EXPECT, which records the failure and goes on to the next
// entry, so several such failures show up in one run.
TEST(ScriptLanguage, ProgramsPrintTheirResults) {
  // Iterates by const reference over the fixed table, in its declared order, so the first compile
  // failure met stops the entries that follow it.
  for (const auto& c : kPrograms) {
    // The trace lasts until the end of this loop body, so each iteration's failures carry only
    // that case's name.
    SCOPED_TRACE(c.name);
    // When compilation fails, RunScript returns early with executed false and output empty. That
    // is why the compile check has to come before the execution and output checks, which would
    // otherwise give misleading failures.
    const auto run = RunScript(c.script);
    // On failure, reports the first compiler message as text, then row:column. If the engine gives
    // no messages at all, the empty-vector checks print an empty text and 0:0 rather than indexing
    // into nothing.
    ASSERT_TRUE(run.compiled) << (run.messages.empty() ? "" : run.messages[0].text) << " at "
                              << (run.messages.empty() ? 0 : run.messages[0].row) << ":"
                              << (run.messages.empty() ? 0 : run.messages[0].column);
    // Non-fatal: shows the description of the run-time error that stopped execution. The output
    // check below still runs, so any lines printed before the error appear in that failure as
    // well.
    EXPECT_TRUE(run.executed) << run.error.description;
    // Exact string equality, so a missing final "\n", an extra line or a stray \r each count as a
    // mismatch.
    EXPECT_EQ(run.output, c.output);
  }
}

}  // namespace
}  // namespace quarvel::pascalscript
