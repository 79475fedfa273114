' Start-up of the test install folder: its script folder joins the
' catalogues, and "zoom" is replaced by a routine of that folder.
Sub Main
  Dim r As Integer
  r = ZX_AddScriptDirectory("$PICTORA/basicscript")
  r = ZX_OverrideCommand("zoom", "ZoomInstead")
End Sub
