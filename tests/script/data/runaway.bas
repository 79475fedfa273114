' Never ends on its own: the step budget stops it.
Sub Main
  Do: Loop
End Sub
