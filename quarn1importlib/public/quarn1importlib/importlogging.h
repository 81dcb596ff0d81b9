// Logging channels of the importer library, registered before main.
#pragma once

#include <plinth0/logging.h>

// The importer driver and library.
extern LoggingChannelID_t LOG_QUARN1IMPORT;
// Material conversion and the depot copy of old files.
extern LoggingChannelID_t LOG_ZMTTOZMAT;
// Particle conversion and its table generator.
extern LoggingChannelID_t LOG_PARTICLEIMPORT;
// The notify channel client.
extern LoggingChannelID_t LOG_ZNOTIFY;
// Script messages and the script debugger's messages, each in a colour of its own.
extern LoggingChannelID_t LOG_ZSCRIPT;
extern LoggingChannelID_t LOG_ZSCRIPTDBG;
// The tool-event dispatcher.
extern LoggingChannelID_t LOG_TOOLEVENTS;
