// Characters, elements and fields of values that are no variables: call results, parenthesised
// expressions and constants.
type
  TInts = array of Integer;
  TRec = record n: Integer; s: String; end;
  TRow = array[1..3] of String;

const
  Greeting = 'hello';

function Pair: String;
begin
  Result := 'xy';
end;

function MakeRec(n: Integer): TRec;
begin
  Result.n := n;
  Result.s := 'abc';
end;

function Squares(n: Integer): TInts;
var k: Integer;
begin
  SetLength(Result, n);
  for k := 0 to n - 1 do Result[k] := k * k;
end;

function Row: TRow;
begin
  Result[1] := 'one'; Result[2] := 'two'; Result[3] := 'three';
end;

var
  s: String;
  c: Char;
begin
  s := 'abc';
  Print(UpperCase('abc')[2]);
  Print((s + 'd')[4]);
  c := UpperCase(s)[3];
  Print(c);
  Print(Copy(s, 2, 2)[1] + Pair[2] + Pair()[1] + Greeting[5]);
  Print(IntToStr(MakeRec(7).n) + MakeRec(1).s[2] + MakeRec(2).s);
  Print(IntToStr(Squares(4)[3]) + ' ' + IntToStr(Length(Squares(5))));
  Print(Row[2] + Row()[3][1]);
  if UpperCase(s)[1] = 'A' then Print('upper');
  Print(IntToStr(Ord((s + 'z')[4]) - Ord('a')));
end.
