' Values a query captures, read from index 0; a capture of more than ten
' integers keeps the first ten.
Sub Main
  Dim n As Integer, s As Single, t As String, p As FPoint2d
  capture
  If ZX_GetInteger(0, n) = ZX_OK Then Print "int0="; n
  If ZX_GetInteger(9, n) = ZX_OK Then Print "int9="; n
  If ZX_GetInteger(10, n) = ZX_ERROR Then Print "int10 error"
  If ZX_GetSingle(0, s) = ZX_OK Then Print "single="; s
  If ZX_GetPoint(0, p) = ZX_OK Then Print "point="; p.x; ","; p.y
  t = "old"
  If ZX_GetString(0, t) = ZX_OK Then Print "string="; t
  If ZX_GetString(1, t) = ZX_ERROR Then Print "string1 error"
End Sub
