Sub Main
  Dim i As Long, s As String, d As Double, v, p As FPoint2d, a() As Integer
  For i = 1 To 200
    s = s & Chr(65 + i Mod 26)
    d = d + Sqr(i) / 3
    v = v & Mid(s, i Mod 7 + 1, 2)
  Next
  Print Len(s); d; Left(v, 5); InStr(s, "XYZ"); UCase(LCase("Ab")); Replace(s, "A", "--")
  v = ZX_Get(i)
  ZX_Point p
  ZX_Grow a
  Print p.x; UBound(a); Hex(255); Val("12e1"); CInt("7"); Str(3)
  On Error Resume Next
  ZX_Fail
  Print Err; 1 / 0; Err
End Sub
