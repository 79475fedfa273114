' Routines that run by name once the folder is catalogued. Each answers
' through a query command, whose reply reaches the page.
Sub Greet
  Dim r As Integer
  r = ZX_Execute("querysheets")
End Sub

Sub ZoomInstead
  Dim r As Integer
  r = ZX_Execute("querypixelwidth")
End Sub
