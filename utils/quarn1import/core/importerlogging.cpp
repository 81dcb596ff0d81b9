#include "importerlogging.h"

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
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

void LogWhereSettingsFileWasLookedFor(const char* fileName, const char* pathID)
{
	if (!g_pFullFileSystem)
		return;
	CBufferString full;
	if (g_pFullFileSystem->RelativePathToFullPath(fileName, pathID, full))
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, "\t%s is there, but does not read as KeyValues text (see above)\n",
		                  CDisplayPath(full.Get()).Get());
		return;
	}
	CBufferString folders;
	g_pFullFileSystem->GetSearchPath(pathID, false, &folders, -1);
	std::string list(folders.Get());
	for (size_t at = list.find(';'); at != std::string::npos; at = list.find(';', at))
		list.replace(at, 1, ", ");
	LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING,
	                  "\tlooked for %s in the %s search path of the new mod's gameinfo.gi: %s\n\tput it in the new mod's "
	                  "folder, or point the program at another one with -game (and PLINTH0_GAME_DIR, the folder that "
	                  "holds the mods)\n",
	                  fileName, pathID, list.empty() ? "(no folder)" : CDisplayText(list.c_str()).Get());
}

namespace
{
constexpr size_t kLogBlockBytes = 64 * 1024;
} // namespace

CLogLineBlocks::CLogLineBlocks(LoggingChannelID_t channel, LoggingSeverity_t severity, Color color)
	: m_Channel(channel), m_Severity(severity), m_Color(color)
{
}

void CLogLineBlocks::AddLine(std::initializer_list<std::string_view> pieces)
{
	size_t length = 0;
	for (std::string_view piece : pieces)
		length += piece.size();
	if (!m_Text.empty() && m_Text.size() + length > kLogBlockBytes)
		Flush();
	if (m_Text.capacity() < kLogBlockBytes)
		m_Text.reserve(kLogBlockBytes);
	for (std::string_view piece : pieces)
		m_Text.append(piece);
}

void CLogLineBlocks::Flush()
{
	if (m_Text.empty())
		return;
	if (m_Color.IsUnset())
		LoggingSystem_LogDirect(m_Channel, m_Severity, m_Text.c_str());
	else
		LoggingSystem_LogDirect(m_Channel, m_Severity, m_Color, m_Text.c_str());
	m_Text.clear();
}
