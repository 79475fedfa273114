#include "foundation/ut_error.h"

int UT_LastError = -1;
