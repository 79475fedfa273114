/*
 * Holds process-wide flags and a dialog name in one file-local record, so each read and write goes
 * through the functions here.
 */
#include "AP/Both/ap_state.h"

#include <cstring>

namespace {

constexpr size_t kDialogNameMax = 256;

struct AP_AppState {
  int Batch = 0;
  int DisplayModifications = 1;
  int Quiet = 0;
  char ModalDialogName[kDialogNameMax + 1] = "";
};

AP_AppState g_state;

}  // namespace

int AP_GetBatch(void) {
  return g_state.Batch;
}

void AP_SetBatch(int batch) {
  g_state.Batch = batch;
}

int AP_GetDisplayModifications(void) {
  // Only a Quiet of exactly 1 masks the preference; the stored value stays.
  if (g_state.Quiet == 1) return 0;
  return g_state.DisplayModifications;
}

void AP_SetDisplayModifications(int display) {
  g_state.DisplayModifications = display;
}

int AP_GetQuiet(void) {
  return g_state.Quiet;
}

const char* AP_GetModalDialogName(void) {
  return g_state.ModalDialogName;
}

void AP_SetModalDialogName(const char* name) {
  // A 256-character name gets no terminator from strncpy; the zeroed last byte ends it.
  std::memset(g_state.ModalDialogName, 0, sizeof g_state.ModalDialogName);
  if (name) std::strncpy(g_state.ModalDialogName, name, kDialogNameMax);
}
