var album, piste: String;
begin
  album := GetString('album');
  piste := GetString('piste');
  if (album <> '') and (Pos('TOTAL', UpperCase(album)) = 0) then
    Print(Trim(album) + '/' + Format('%.2d', [StrToIntDef(piste, 0)]));
end.
