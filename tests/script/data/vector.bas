' Point entry from a script. The test calls Vector with the type, the form
' of the call and the minimum and maximum; every entered point is handed
' back through "rec" in user units, the array enlarged to hold them.
Sub Vector(kind As Integer, form As String, lo As Integer, hi As Integer)
  Dim pts(0) As FPoint2d
  Dim count As Integer, result As Integer, i As Integer
  Dim prompts(1) As String
  pts(0).x = 12.5
  pts(0).y = -3
  prompts(0) = "From where?"
  prompts(1) = "To where?"
  If form = "prompts" Then
    result = ZX_PromptVector(pts, count, kind, prompts)
  ElseIf form = "limits" Then
    result = ZX_PromptVector(pts, count, kind, prompts, lo, hi)
  Else
    result = ZX_PromptVector(pts, count, kind)
  End If
  rec "result", CStr(result), CStr(count), CStr(UBound(pts))
  For i = 0 To count - 1
    rec "point", CStr(pts(i).x), CStr(pts(i).y)
  Next i
End Sub
