// Least form of what the prompt loop asks of the socket API: whether
// external input waits for the window. The API unit replaces it.
#pragma once

// External input waiting for the window (API requests): none without
// connections.
int AP_InputPending(void);
