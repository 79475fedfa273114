Function Fib(n As Integer) As Long
  If n < 2 Then Fib = n Else Fib = Fib(n - 1) + Fib(n - 2)
End Function
Sub Swap(a, b)
  Dim t
  t = a: a = b: b = t
End Sub
Sub Main
  Dim x, y, k(3) As Variant
  x = 1: y = "two"
  Swap x, y
  Swap k(1), k(2)
  Print Fib(12); x; y
  Do
    x = x & "."
  Loop Until Len(x) > 30
  GoTo done
  Print "skipped"
done:
  Helper 1
End Sub
