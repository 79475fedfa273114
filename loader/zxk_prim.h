// The primitive builder: one decoded primitive element into graphic objects.
#pragma once

struct ZXK_LoadContext;

// 1 to go on, 0 on failure (the reader then stops the load).
int ZXK_BuildPrimitive(ZXK_LoadContext* context, int code, void* element);
