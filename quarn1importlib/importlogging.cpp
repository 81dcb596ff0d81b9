#include <quarn1importlib/importlogging.h>

// Registered before main so every unit of the importer can log from its first line on.
LoggingChannelID_t LOG_ZMTTOZMAT = LoggingSystem_RegisterLoggingChannel("ZmtToZmat", nullptr, 0, LS_MESSAGE, Color());
LoggingChannelID_t LOG_PARTICLEIMPORT =
    LoggingSystem_RegisterLoggingChannel("ParticleImport", nullptr, 0, LS_MESSAGE, Color());
LoggingChannelID_t LOG_QUARN1IMPORT =
    LoggingSystem_RegisterLoggingChannel("Quarn1Import", nullptr, 0, LS_MESSAGE, Color());
