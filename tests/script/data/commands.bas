' Command functions and statements with 0 to 30 arguments, ZX_Execute and
' the constants. Print lines go to standard error; commands print through
' ZX_Execute because the Print statement shadows the command word.
Sub Main
  Dim ok As Boolean
  rec
  rec "a", "b c"
  rec "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", _
      "16", "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30"
  ok = rec("fn")
  If ok Then Print "rec gave True"
  ok = fail()
  If Not ok Then Print "fail gave False"
  If ZX_Execute("rec ""quoted one"" two") = ZX_OK Then Print "execute ok"
  If ZX_Execute("nosuchcommand") = ZX_ERROR Then Print "execute error"
  Print ZX_Box = ZX_Point, ZX_ANY_OBJECT_MASK, ZX_BAD_QUERY_COUNT
  If ZX_BDR(1, 2.5, "x") = ZX_ERROR Then Print "bdr error"
  If ZX_SendApi("hello") = ZX_ERROR Then Print "no connection"
  ZX_SetReturnStatus ZX_OK
End Sub
