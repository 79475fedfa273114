// The hit-region implementation on our GDI subset: regions of objects as GDI
// regions in window pixels, their combinations, point and rectangle tests and
// byte masks. The application start-up installs it into the process-wide
// hit-region table (foundation/hitrgn.h) once, before any window exists.
#pragma once

// Empties the hit-region table and fills all 25 slots with this backend.
void HITRGN_InstallGdiBackend(void);
