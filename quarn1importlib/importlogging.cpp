#include <quarn1importlib/importlogging.h>

namespace
{
// A channel colour given as one 32-bit value: red in the low byte, alpha in the high one.
constexpr Color ColorFromRaw(uint32 raw)
{
	return Color(int(raw & 0xFF), int((raw >> 8) & 0xFF), int((raw >> 16) & 0xFF), int(raw >> 24));
}
} // namespace

// Registered before main so every unit of the importer can log from its first line on.
LoggingChannelID_t LOG_ZMTTOZMAT = LoggingSystem_RegisterLoggingChannel("ZmtToZmat", nullptr, 0, LS_MESSAGE, Color());
LoggingChannelID_t LOG_PARTICLEIMPORT =
    LoggingSystem_RegisterLoggingChannel("ParticleImport", nullptr, 0, LS_MESSAGE, Color());
LoggingChannelID_t LOG_QUARN1IMPORT =
    LoggingSystem_RegisterLoggingChannel("Quarn1Import", nullptr, 0, LS_MESSAGE, Color());
LoggingChannelID_t LOG_ZNOTIFY = LoggingSystem_RegisterLoggingChannel("ZNotify", nullptr, 0, LS_MESSAGE, Color());
LoggingChannelID_t LOG_ZSCRIPT =
    LoggingSystem_RegisterLoggingChannel("ZScript", nullptr, 0, LS_MESSAGE, ColorFromRaw(0xffeeaff5));
LoggingChannelID_t LOG_ZSCRIPTDBG =
    LoggingSystem_RegisterLoggingChannel("ZScriptDbg", nullptr, 0, LS_MESSAGE, ColorFromRaw(0xffc075ee));
LoggingChannelID_t LOG_TOOLEVENTS = LoggingSystem_RegisterLoggingChannel("ToolEvents", nullptr, 0, LS_MESSAGE, Color());
