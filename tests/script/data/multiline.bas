' A three-point mark-up line, then counts the points do not allow.
Sub Main
  Dim pts(2) As FPoint2d
  pts(0).x = 10: pts(0).y = 20
  pts(1).x = 110: pts(1).y = 20
  pts(2).x = 60: pts(2).y = 95
  rec "three", CStr(ZX_AddMultiline(3, pts))
  rec "short", CStr(ZX_AddMultiline(1, pts)), CStr(ZX_AddMultiline(0, pts)), CStr(ZX_AddMultiline(-2, pts))
End Sub
