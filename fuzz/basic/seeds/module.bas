Option Explicit
Type Pt
  x As Single
  y As Single
End Type
Const N = 10, T As String = "a" & "b"
Private count As Integer
Dim grid(1 To 3, 0 To 2) As Long

Public Function Sq(ByVal v As Double) As Double
  Sq = v * v
End Function

Sub Main()
  Dim i As Integer, s As String, p As Pt, a() As Pt
  On Error GoTo fail
  ReDim a(N)
  For i = 1 To N Step 2
    s = s & i & ","
    a(i).x = Sq(i)
  Next i
  Select Case Len(s)
    Case 0: Print "none"
    Case 1 To 5, Is > 100: Print "odd"
    Case Else: Print s; Tab
  End Select
  Do While i > 0
    i = i - 1
    If i = 3 Then Exit Do Else i = i - 0
  Loop
  While False
  Wend
  zoom "-in", s
  If zoom("-out") Then Print UBound(a); LBound(grid, 2)
  Exit Sub
fail:
  Print Err.Number; Err.Description; Erl
  Resume Next
End Sub
