' A message of several lines, and mark-up lines that are too short.
Sub Main
  Dim lines(2) As String
  Dim pts(2) As FPoint2d
  lines(0) = "first"
  lines(1) = "second"
  lines(2) = "third"
  ZX_PromptStatement lines, "Lines", ZX_DIALOG_ERROR
  ZX_PromptStatement lines
  rec "multiline", CStr(ZX_AddMultiline(1, pts)), CStr(ZX_AddMultiline(0, pts))
End Sub
