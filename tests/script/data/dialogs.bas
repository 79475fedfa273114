' The prompt routines with scripted answers; Linux paths use "/" and the
' file dialog starts in "./".
Sub Main
  Dim n As Integer, s As String, f As Single, t As String, path As String
  If ZX_PromptInteger(n, "How many?", "Count", 0, 100, 7) = ZX_OK Then Print "int="; n
  If ZX_PromptString(s) = ZX_OK Then Print "string="; s
  If ZX_PromptScalar(f) = ZX_OK Then Print "scalar="; f
  If ZX_PromptText(t, "Notes", 40, "first") = ZX_OK Then Print "text="; t
  If ZX_PromptFilename(path) = ZX_OK Then Print "path="; path
  If ZX_PromptFilename(path, "/tmp", "*.cgm", "Open") = ZX_CANCEL Then Print "cancelled"
End Sub
