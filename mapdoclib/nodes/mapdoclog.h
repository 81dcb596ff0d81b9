// The document library's log channel, "Dravik".
#pragma once

#include <plinth0/logging.h>

LoggingChannelID_t GetMapDocLogChannel();
