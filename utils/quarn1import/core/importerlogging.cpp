#include "importerlogging.h"

#include <quarn1importlib/displaypath.h>

#include <cstring>
#include <string>

void LogPathMessage(LoggingSeverity_t severity, Color color, const char* prefix, const char* path, const char* suffix,
                    bool bStoredSpelling)
{
	if (!LoggingSystem_IsChannelEnabled(LOG_QUARN1IMPORT, severity))
		return;
	const CDisplayPath shown = bStoredSpelling ? CDisplayPath(path, CDisplayPath::StoredSpelling_t()) : CDisplayPath(path);
	path = shown.Get();
	const size_t prefixLength = strlen(prefix);
	const size_t pathLength = strlen(path);
	const size_t suffixLength = strlen(suffix);
	const size_t total = prefixLength + pathLength + suffixLength;
	char stackText[512];
	std::string heapText;
	char* text = stackText;
	if (total >= sizeof(stackText))
	{
		heapText.resize(total);
		text = heapText.data();
	}
	memcpy(text, prefix, prefixLength);
	memcpy(text + prefixLength, path, pathLength);
	memcpy(text + prefixLength + pathLength, suffix, suffixLength);
	text[total] = '\0';
	LoggingSystem_LogDirect(LOG_QUARN1IMPORT, severity, color, text);
}
