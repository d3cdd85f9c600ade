type
  TPoint = record x, y: Integer; name: String; end;
  TArr = array[1..3] of Integer;
const N = 5; Greeting = 'Hi';
var a: array of Integer; p, q: TPoint; sa: TArr; i: Integer; s: String; c: Char; d: Double; b: Boolean;
    i64: Int64; by: Byte;
procedure Swap(var x, y: Integer);
var t: Integer;
begin t := x; x := y; y := t; end;
procedure Fill(var r: TPoint);
begin r.x := 7; r.name := 'filled'; end;
function Sum(const v: array of Integer): Integer;
var k: Integer;
begin
  Result := 0;
  for k := 0 to High(v) do Result := Result + v[k];
end;
begin
  SetLength(a, N);
  for i := 0 to N - 1 do a[i] := i * i;
  Print(IntToStr(Sum(a)));
  p.x := 1; p.y := 2; p.name := 'p';
  q := p; q.x := 10;
  Print(IntToStr(p.x) + ' ' + IntToStr(q.x) + ' ' + q.name);
  Fill(p); Print(IntToStr(p.x) + p.name);
  i := 3; sa[1] := 1; sa[2] := 2; sa[3] := 3;
  Swap(sa[1], sa[3]); Print(IntToStr(sa[1]) + IntToStr(sa[3]));
  s := 'hello'; s[1] := 'H'; Print(s);
  c := s[2]; Print(c);
  case i of 1: Print('one'); 2..4: Print('two-four'); else Print('other'); end;
  case s of 'Hello': Print('matched'); else Print('no'); end;
  d := 7 / 2; Print(FloatToStr(d));
  Print(IntToStr(7 div 2) + ' ' + IntToStr(-7 div 2) + ' ' + IntToStr(-7 mod 2));
  i := MaxInt; i := i + 1; Print(IntToStr(i));
  i64 := MaxInt; i64 := i64 + 1; Print(IntToStr(i64));
  by := 255; Inc(by); Print(IntToStr(by));
  Print(IntToStr(Round(2.5)) + IntToStr(Round(3.5)) + IntToStr(Round(-2.5)));
  b := (i < 0) and (Length(s) = 5); if b then Print('yes');
  i := 0;
  while True do begin Inc(i); if i > 3 then Break; end;
  Print(IntToStr(i));
  i := 0;
  repeat i := i + 2 until i >= 7;
  Print(IntToStr(i));
  for i := 3 downto 1 do s := s + IntToStr(i);
  Print(s);
  try
    i := 0; i := 10 div i;
  except
    on E: Exception do Print('caught: ' + E.Message);
  end;
  try
    Print('body');
  finally
    Print('finally');
  end;
  try
    raise Exception.Create('boom');
  except
    Print('except');
  end;
  Print(Copy('abcdef', 2, 3) + ' ' + IntToStr(Pos('cd', 'abcdef')));
  s := 'abcdef'; Delete(s, 2, 2); Print(s); Insert('XY', s, 2); Print(s);
  Print(UpperCase('abc') + LowerCase('DEF') + '[' + Trim('  x  ') + ']');
  Print(StringReplace('a-b-c', '-', '+', [rfReplaceAll]));
  Print(IntToStr(Ord('A')) + Chr(66));
  Print(Greeting + #13#10 + 'x');
  Print(IntToStr(StrToInt('123') + StrToIntDef('x', 5)));
  Print(FloatToStr(StrToFloat('1.5') * 2));
  Print(Format('%x|%5d|%-5s|%g|%%', [255, 42, 'ab', 0.1]));
  Print(FloatToStr(Sqrt(16)) + ' ' + FloatToStr(Power(2, 10)) + ' ' + IntToStr(Trunc(-3.7)) + ' ' + FloatToStr(Frac(1.25)));
  Print(IntToStr(Abs(-5)) + FloatToStr(Abs(-2.5)) + IntToStr(Sqr(4)));
  if Odd(3) then Print('odd');
  Print(IntToStr(High(sa)) + IntToStr(Low(sa)) + IntToStr(High(Byte)));
  Print('ünï' + IntToStr(Length('ünï')));
  s := 'ünï'; s[2] := 'N'; Print(s);
end.
