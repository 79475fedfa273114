// State and helpers shared by the text layout and text drawing units.
#pragma once

#include <cstddef>
#include <cstdint>

struct FONT_Entry;
struct HV_TextObject;
struct OB_TextAttributes;

struct DID_TextModule {
  double interline = 1.0;
  double matrix[4] = {0, 1, 1, 0};
  bool busy = false;  // a split or a drawing is running
};

DID_TextModule& DID_Text();

// Sets the busy flag for its lifetime; `ok` is false when it was set already.
class DID_TextBusy {
 public:
  DID_TextBusy() : ok(!DID_Text().busy) {
    if (ok) DID_Text().busy = true;
  }
  ~DID_TextBusy() {
    if (ok) DID_Text().busy = false;
  }
  DID_TextBusy(const DID_TextBusy&) = delete;
  DID_TextBusy& operator=(const DID_TextBusy&) = delete;
  const bool ok;
};

size_t DID_TextChars(const uint16_t* text);
// The text's font entry (its own, the one of its font name, else the
// default) activated in the kit; null when none can be made ready.
FONT_Entry* DID_ReadyTextFont(const OB_TextAttributes* attributes);
// The character code the kit gets for a text character.
uint16_t DID_KitCode(uint16_t c);
