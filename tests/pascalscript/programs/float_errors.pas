// A floating-point operation whose result would be infinite or no number at all raises an error that a
// handler catches; the target keeps its value. A handler reads Delphi's messages; the log says them in
// French.
var
  b, z, m: Double;
  s: Single;
  i: Integer;
begin
  b := 1e308; z := 0; m := -1;
  try b := b * 10 except on E: Exception do Print('b * 10: ' + E.Message) end;
  try b := b + b except on E: Exception do Print('b + b: ' + E.Message) end;
  try b := -b - b except on E: Exception do Print('-b - b: ' + E.Message) end;
  try b := 1 / z except on E: Exception do Print('1 / 0: ' + E.Message) end;
  try b := z / z except on E: Exception do Print('0 / 0: ' + E.Message) end;
  i := 0;
  try b := i / i except on E: Exception do Print('0 / 0 of integers: ' + E.Message) end;
  try i := 1 div i except on E: Exception do Print('1 div 0: ' + E.Message) end;
  try b := Sqrt(m) except on E: Exception do Print('Sqrt(-1): ' + E.Message) end;
  try b := Ln(z) except on E: Exception do Print('Ln(0): ' + E.Message) end;
  try b := Ln(m) except on E: Exception do Print('Ln(-1): ' + E.Message) end;
  try b := Exp(b) except on E: Exception do Print('Exp(1e308): ' + E.Message) end;
  try b := Power(z, m) except on E: Exception do Print('Power(0, -1): ' + E.Message) end;
  try b := Power(m * 8, 1 / 3) except on E: Exception do Print('Power(-8, 1/3): ' + E.Message) end;
  try b := Sqr(b) except on E: Exception do Print('Sqr(1e308): ' + E.Message) end;
  try s := b except on E: Exception do Print('Single := 1e308: ' + E.Message) end;
  try i := Round(b) except on E: Exception do Print('Round(1e308): ' + E.Message) end;
  Print(FloatToStr(b) + ' ' + FloatToStr(s) + ' ' + IntToStr(i));
  b := 1e-308;
  b := b * 1e-10;
  Print(FloatToStr(b));
end.
