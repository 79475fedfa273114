' The window, sheet and view queries, each answer handed back through
' "rec" as its name, its result and its values.
Sub Main
  Dim s As String, t As String, n As Integer, x As Single, y As Single
  Dim x2 As Single, y2 As Single, id As Long
  rec "sheets", CStr(ZX_QuerySheets(s, n)), s, CStr(n)
  rec "active", CStr(ZX_QueryActiveSheet(s)), s
  rec "object", ZX_ActiveObjectName()
  rec "count", CStr(ZX_QueryCount(ZX_COUNT_WINDOWS)), CStr(ZX_QueryCount(ZX_COUNT_SHEETS)), CStr(ZX_QueryCount(ZX_COUNT_OBJECTS)), CStr(ZX_QueryCount(7))
  rec "pixels", CStr(ZX_QueryPixelWidth(n)), CStr(n), CStr(ZX_QueryPixelHeight(n)), CStr(n)
  rec "center", CStr(ZX_QueryDisplayCenter(x, y)), CStr(x), CStr(y)
  rec "width", CStr(ZX_QueryDisplayWidth(x)), CStr(x)
  rec "zoombox", CStr(ZX_QueryZoomBox(x, y, x2, y2)), CStr(x), CStr(y), CStr(x2), CStr(y2)
  rec "limited", CStr(ZX_QueryZoomBox(x, y, x2, y2, 1)), CStr(x), CStr(y), CStr(x2), CStr(y2)
  rec "factor", CStr(ZX_QueryZoomFactor(x)), CStr(x)
  rec "increment", CStr(ZX_QueryZoomIncrement(x)), CStr(x)
  rec "id", CStr(ZX_QueryWindowID(id))
  rec "hotspots", CStr(ZX_QueryHotspots("no such sheet", s, n))
  rec "links", CStr(ZX_QueryLinks("no such sheet", "g", t))
  rec "action", CStr(ZX_QueryAction("no such sheet", "g", "l", t))
  rec "hotspot", CStr(ZX_QueryActiveHotspot("no such sheet", t))
End Sub
