' The page wizard the setpage dialog runs: a landscape A3 page.
Sub PageWizard
  Dim r As Integer
  r = ZX_Execute("setpage -size A3 -landscape -fit")
End Sub
