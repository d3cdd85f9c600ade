-- CPU-bound work for the script-language comparison; bench/scripts/cpu.pas is the same program in our
-- script language and prints the same lines.
local function fib(n)
  if n < 2 then
    return n
  else
    return fib(n - 1) + fib(n - 2)
  end
end

-- Nested loops with integer arithmetic.
local sum = 0
for i = 1, 10000 do
  for j = 1, 1000 do
    sum = (sum + i * j + (i ~ j)) % 1000003
  end
end
print('loops ' .. sum)

-- String building.
local count = 0
for i = 1, 1000 do
  local s = ''
  for j = 1, 1000 do
    s = s .. tostring(j % 10)
  end
  if string.sub(s, i, i) == '0' then
    count = count + 1
  end
  count = count + #s
end
print('strings ' .. count)

-- A recursive function.
print('fib ' .. fib(30))
