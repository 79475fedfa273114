// The text record (kind 9) for the drawing layer's text code: a 16-bit text
// with its reference point, the extent, the text attribute bundle and the
// group. The record is one of the kind records of the graphic objects.
#pragma once

#include "model/ob_kinds.h"
