// Every routine and constant of the runtime library, as the README lists them.
var
  s: String;
  i: Integer;
  n: Int64;
  a: array of Integer;
  st: array[2..4] of Integer;
  c: Char;
  b: Byte;
begin
  Print(IntToStr(-42) + ' ' + IntToStr(StrToInt(' 17') + StrToInt('$1F')) + ' ' + IntToStr(StrToIntDef('x', -1)));
  n := StrToInt64('9000000000');
  Print(IntToStr(n) + ' ' + FloatToStr(StrToFloat('2.5e3')) + ' ' + FloatToStr(1 / 3) + ' ' + FloatToStr(1.5e-7));
  Print(FloatToStrF(Pi, ffFixed, 15, 4) + ' ' + FloatToStr(Pi) + ' ' + FloatToStrF(2 * Pi, ffGeneral, 6, 0));
  Print(Format('[%d|%5s|%-4s|%.3f|%x]', [7, 'ab', 'c', Pi, 255]));
  Print(Copy('abcdef', 2, 3) + ' ' + IntToStr(Pos('cd', 'abcdef')));
  s := 'abcdef';
  Delete(s, 2, 2);
  Insert('XY', s, 3);
  Print(s + ' ' + IntToStr(Length(s)));
  SetLength(s, 3);
  SetLength(a, 4);
  Print(s + ' ' + IntToStr(Length(a)) + ' ' + IntToStr(High(a)) + ' ' + IntToStr(Low(st)) + ' ' + IntToStr(High(st)));
  Print(UpperCase('MiXed') + LowerCase('MiXed') + '[' + Trim('  t  ') + '][' + TrimLeft('  t  ') + '][' + TrimRight('  t  ') + ']');
  Print(StringReplace('a.b.c', '.', '-', [rfReplaceAll]) + ' ' + StringReplace('A.b', 'a', 'x', [rfIgnoreCase]));
  c := Chr(66);
  Print(c + ' ' + IntToStr(Ord(c)) + ' ' + IntToStr(Ord(True)));
  i := 5;
  Inc(i);
  Inc(i, 10);
  Dec(i, 3);
  b := 255;
  Inc(b);
  Print(IntToStr(i) + ' ' + IntToStr(b) + ' ' + IntToStr(High(Byte)) + ' ' + IntToStr(Low(Integer)));
  if Odd(i) then Print('odd') else Print('even');
  Print(IntToStr(Abs(-3)) + ' ' + FloatToStr(Abs(-2.5)) + ' ' + IntToStr(Sqr(7)) + ' ' + FloatToStr(Sqr(1.5)));
  Print(IntToStr(Round(2.5)) + IntToStr(Round(3.5)) + IntToStr(Round(-2.6)) + ' ' + IntToStr(Trunc(-3.7)) + ' '
    + FloatToStr(Int(3.7)) + ' ' + FloatToStr(Frac(3.75)));
  Print(FloatToStr(Sqrt(2)) + ' ' + FloatToStr(Sin(Pi / 2)) + ' ' + FloatToStr(Cos(0)) + ' ' + FloatToStr(Exp(1)) + ' '
    + FloatToStr(Ln(10)) + ' ' + FloatToStr(Power(2, 0.5)));
  Print(IntToStr(MaxInt) + ' ' + QuotedStr('it''s') + ' ' + QuotedStr('') + ' ' + QuotedStr('x'));
end.
