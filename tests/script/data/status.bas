' The return status: ZX_ERROR makes the run give 0.
Sub Main
  ZX_SetReturnStatus ZX_ERROR
End Sub
