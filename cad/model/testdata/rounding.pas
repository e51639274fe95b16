{ Prints the rounding of the stored head (x * 10000, ties to even), of the scale codes
  (f * 100 or -100 / f) and of Single fields, one line per input: input, head, scale, Single bits. }
program rounding;
{$mode delphi}
uses SysUtils;
const
  Inputs: array[0..15] of Double = (0.00005, 0.00015, 0.00025, -0.00005, -0.00015, -0.00025,
    1.23456789, -98765.43215, 0.5, 1.5, 2.5, 0.125, 0.333333333333, 123.455, 0.015, 214748.36465);
var
  i: Integer;
  s: Single;
  f: Double;
  sc: Int64;
begin
  DecimalSeparator := '.';
  for i := Low(Inputs) to High(Inputs) do
  begin
    f := Inputs[i];
    s := f;
    if f < 1 then sc := Round(-100 / f) else sc := Round(f * 100);
    WriteLn(IntToStr(i), ' ', Round(f * 10000), ' ', sc, ' ', IntToHex(PLongWord(@s)^, 8));
  end;
end.
