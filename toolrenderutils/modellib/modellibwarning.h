// Warnings of the model library on the "modellib" channel: at warning severity when the channel takes them, after
// breaking into an attached debugger.
#pragma once

#include <plinth0/platform.h>

void ModelLibWarning(const char* fmt, ...) PLINTH0_PRINTF(1, 2);
