' Replaces the command "pan" by a statement; a second identical pair is
' stored once, and a later pair for the same word loses to the first.
Sub Main
  If ZX_OverrideCommand("pan", "rec ""panned""") <> ZX_OK Then ZX_SetReturnStatus ZX_ERROR
  If ZX_OverrideCommand("pan", "rec ""panned""") <> ZX_OK Then ZX_SetReturnStatus ZX_ERROR
  If ZX_OverrideCommand("pan", "rec ""second""") <> ZX_OK Then ZX_SetReturnStatus ZX_ERROR
  If ZX_OverrideCommand("", "rec") <> ZX_ERROR Then ZX_SetReturnStatus ZX_ERROR
End Sub
