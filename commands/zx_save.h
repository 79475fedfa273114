// The aspect test of savewindow, shared with its tests.
#pragma once

struct OB_Window;

// 1 when a picture of height x width keeps the box's aspect: with the
// original-size flag always; otherwise the width may differ by at most one
// pixel from height / ratio rounded (halves up), ratio being the box's
// height divided by its width.
int ZXCMD_CheckSaveAspect(OB_Window* window, int height, int width, int originalSize, double ratio);
