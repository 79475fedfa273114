' A choice among the items of a one-dimensional array, by 0-based position;
' a two-dimensional array is refused.
Sub Main
  Dim items(1 To 3) As String, grid(2, 2) As String, index As Integer
  items(1) = "red": items(2) = "green": items(3) = "blue"
  If ZX_PromptList(index, items, "Pick a colour") = ZX_OK Then Print "index="; index
  If ZX_PromptList(index, grid) = ZX_ERROR Then Print "grid refused"
End Sub
