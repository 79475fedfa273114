' The target window's name and the names and number of the windows.
Sub Main
  Dim name As String, names As String, count As Integer
  If ZX_QueryTargetWindow(name) = ZX_OK Then Print "target="; name
  If ZX_QueryWindows(names, count) = ZX_OK Then Print "windows="; names; "#"; count
  Print "dirs=["; ZX_QueryScriptDirectory(); "]"
End Sub
