// Fixed decimals round the value's shortest decimal form half away from zero, in Format and FloatToStrF.
const
  Values: array[0..13] of Double = (1.005, 0.35, 2.675, 1.115, 0.125, 0.045, 8.345, 1.45, 9.995, -1.005, -0.35,
    -0.001, 1234567.125, 0);
var
  k: Integer;
  v: Double;
begin
  for k := Low(Values) to High(Values) do
  begin
    v := Values[k];
    Print(Format('%.2f|%.1f|%.0f|%f|%n|%.1n|%m|%.0m|%8.2f|%-8.1f|', [v, v, v, v, v, v, v, v, v, v]));
    Print(FloatToStrF(v, ffFixed, 15, 2) + '|' + FloatToStrF(v, ffFixed, 15, 1) + '|' + FloatToStrF(v, ffNumber, 15, 2)
      + '|' + FloatToStrF(v, ffCurrency, 15, 2) + '|' + FloatToStrF(v, ffGeneral, 3, 0) + '|'
      + FloatToStrF(v, ffExponent, 3, 2) + '|' + FloatToStrF(v, ffGeneral, 15, 0) + '|' + FloatToStr(v));
  end;
  // Significant digits: below 15 the shortest form rounds half away, from 15 the binary value rounds.
  Print(Format('%.3e|%.2g|%.1e|%.0g|%g|%e', [1.005, 0.125, 0.35, 2.5, 0.1, 1234.5]));
  Print(FloatToStrF(0.30000000000000004, ffGeneral, 17, 0) + '|' + FloatToStrF(0.1, ffGeneral, 15, 0) + '|'
    + FloatToStrF(1e20, ffExponent, 4, 1) + '|' + FloatToStrF(1.5e-7, ffExponent, 2, 4) + '|'
    + FloatToStrF(0, ffExponent, 3, 0));
  // Large and small magnitudes in fixed notation.
  Print(Format('%.2f|%.3f|%.1f', [1e20, 5e-324, 123456789012345678.0]));
  Print(FloatToStrF(0.5, ffNumber, 4, 0) + '|' + FloatToStrF(-2.5, ffNumber, 4, 0) + '|'
    + FloatToStrF(999.995, ffNumber, 15, 2) + '|' + FloatToStrF(-1234.5, ffCurrency, 15, 2));
end.
