// Operations that the window record and the window system call but that
// belong to units still to come. Each is given here in its least form,
// which the unit that owns it replaces.
#pragma once

#include "AP/Both/ap_records.h"
#include "AP/Both/ap_target.h"

struct OB_Window;

void API_DisconnectAll(void);
