// Open array parameters take a dynamic array, a static array (any bounds) or a constructor [a, b],
// always indexed from 0; a var open array writes through to the caller's array, a value one is a copy.
type
  TPoint = record x, y: Integer; end;

function Sum(const a: array of Integer): Integer;
var k: Integer;
begin
  Result := 0;
  for k := Low(a) to High(a) do Result := Result + a[k];
  Print('  ' + IntToStr(Low(a)) + '..' + IntToStr(High(a)) + ' (' + IntToStr(Length(a)) + ')');
end;

procedure Twice(var a: array of Integer);
var k: Integer;
begin
  for k := 0 to High(a) do a[k] := a[k] * 2;
end;

procedure Scratch(a: array of Integer);
begin
  a[0] := 99;
  Print('  inside ' + IntToStr(a[0]));
end;

function Join(const parts: array of String; const sep: String): String;
var k: Integer;
begin
  Result := '';
  for k := 0 to High(parts) do
  begin
    if k > 0 then Result := Result + sep;
    Result := Result + parts[k];
  end;
end;

function Mean(const v: array of Double): Double;
var k: Integer;
begin
  Result := 0;
  for k := 0 to High(v) do Result := Result + v[k];
  if Length(v) > 0 then Result := Result / Length(v);
end;

function Outer(const a: array of Integer): Integer;
begin
  Result := Sum(a) * 10;
end;

procedure Bump(var n: Integer);
begin
  n := n + 1;
end;

procedure Move(var pts: array of TPoint);
var k: Integer;
begin
  for k := 0 to High(pts) do
  begin
    pts[k].x := pts[k].x + 1;
    Bump(pts[k].y);
  end;
end;

var
  st: array[1..3] of Integer;
  d: array of Integer;
  pts: array[5..6] of TPoint;
  p: TPoint;
  x: Integer;
begin
  Print(IntToStr(Sum([1, 2])));
  Print(IntToStr(Sum([])));
  x := 5;
  Print(IntToStr(Sum([x, x * 2, 3])));
  st[1] := 1; st[2] := 2; st[3] := 3;
  Print(IntToStr(Sum(st)));
  Twice(st);
  Print(IntToStr(st[1]) + ' ' + IntToStr(st[2]) + ' ' + IntToStr(st[3]));
  SetLength(d, 2); d[0] := 4; d[1] := 5;
  Twice(d);
  Print(IntToStr(d[0]) + ' ' + IntToStr(d[1]));
  Scratch(st); Print(IntToStr(st[1]));
  Scratch(d); Print(IntToStr(d[0]));
  Scratch([7]);
  Print(Join(['a', 'b', 'c'], ', ') + '|' + Join([], ', ') + '|');
  Print(FloatToStr(Mean([1, 2.5, 4])));
  Print(IntToStr(Outer(st)));
  p.x := 1; p.y := 10;
  pts[5] := p; pts[6] := p;
  Move(pts);
  Print(IntToStr(pts[5].x) + ' ' + IntToStr(pts[6].y) + ' ' + IntToStr(p.x));
end.
