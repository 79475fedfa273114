' Values handed to scripts by the event handlers.
Sub Main
  Print ZX_HotspotName(); "|"; ZX_LinkName(); "|"; ZX_XCoordinate(); "|"; ZX_YCoordinate()
  Print "["; ZX_Buffer(); "]"
  Dim p As FPoint2d
  p.x = 1.5
  p.y = -2
  Print p.x + p.y
End Sub
