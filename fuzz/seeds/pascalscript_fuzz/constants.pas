const
  Months: array[1..3] of String = ('jan', 'feb', 'mar');
  Limit = 10 * 2 - 1;
  Rate: Double = 0.25;
var total: Int64; i: Integer; b: Byte; c: Char;
begin
  for i := 1 to Limit do total := total + i shl 2;
  b := 250; Inc(b, 10);
  for c := 'a' to 'c' do Print(c + Months[Ord(c) - 96]);
  Print(Format('%d %x %.3f %s', [total, b, Rate * total, StringReplace('a.b.c', '.', '/', [rfReplaceAll])]));
end.
