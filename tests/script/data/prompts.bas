' Boxes and prompt texts. In batch mode a question has no answer.
Sub Main
  Print "question="; ZX_PromptQuestion("Go on?")
  ZX_PromptStatement "Done", "Title", ZX_DIALOG_WARNING
  ZX_PromptStatement "Plain", "Title", 7
  Print "prompt="; ZX_PutPrompt("Pick a point", ZX_PROMPT_AREA)
  Print "status="; ZX_PutPrompt("Counting")
End Sub
