// CPU-bound work for the script-language comparison; bench/scripts/cpu.lua is the same program in Lua
// and prints the same lines.
function Fib(n: Integer): Integer;
begin
  if n < 2 then
    Result := n
  else
    Result := Fib(n - 1) + Fib(n - 2);
end;

var
  i, j, sum, count: Integer;
  s: String;
begin
  // Nested loops with integer arithmetic.
  sum := 0;
  for i := 1 to 10000 do
    for j := 1 to 1000 do
      sum := (sum + i * j + (i xor j)) mod 1000003;
  Print('loops ' + IntToStr(sum));

  // String building.
  count := 0;
  for i := 1 to 1000 do
  begin
    s := '';
    for j := 1 to 1000 do
      s := s + IntToStr(j mod 10);
    if s[i] = '0' then
      count := count + 1;
    count := count + Length(s);
  end;
  Print('strings ' + IntToStr(count));

  // A recursive function.
  Print('fib ' + IntToStr(Fib(30)));
end.
