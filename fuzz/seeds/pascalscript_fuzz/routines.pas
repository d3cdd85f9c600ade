type TRec = record name: String; v: array[1..3] of Integer; end;
var r: TRec; a: array of TRec; i: Integer;
function Fib(n: Integer): Integer; begin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2) end;
procedure Fill(var x: TRec; n: Integer); begin x.name := IntToStr(n); x.v[n mod 3 + 1] := n end;
begin
  SetLength(a, 3);
  for i := 0 to High(a) do Fill(a[i], i);
  r := a[1];
  try
    case r.name of '1': Print('one'); else raise Exception.Create('no') end;
  except on E: Exception do Print(E.Message) end;
  Print(IntToStr(Fib(10)));
end.
