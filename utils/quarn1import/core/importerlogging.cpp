#include "importerlogging.h"

#include "bytewords.h"

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/strtools_path.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/warninglogging.h>

#include <bit>
#include <cstring>
#include <optional>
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

namespace
{
using namespace bytewords;

// Appends path as a path spelt as stored is shown: '/' for every separator, doubled ones collapsed, escapes where
// it needs them. Listings append thousands of these, so the text goes straight into out and is turned in place
// eight bytes at a time, noting on the way whether it holds a doubled separator or a byte a control could start with;
// the paths of a scan hold neither, so collapsing and the look for controls are the rare passes.
void AppendStoredSpelling(std::string& out, const char* path)
{
	static_assert(std::endian::native == std::endian::little, "a word's first byte is its lowest");
	const size_t start = out.size();
	const size_t pathLength = strlen(path);
	out.append(path, pathLength);
	char* text = out.data() + start;
	uint64 doubled = 0;
	uint64 controlStart = 0;
	uint64 separatorBefore = 0; // the high bit of byte 0 set when the byte before the word is a separator
	size_t i = 0;
	for (; i + sizeof(uint64) <= pathLength; i += sizeof(uint64))
	{
		uint64 word;
		memcpy(&word, text + i, sizeof(word));
		const uint64 backslashes = BytesEqual(word, '\\');
		const uint64 separators = backslashes | BytesEqual(word, '/');
		doubled |= separators & ((separators << 8) | separatorBefore);
		separatorBefore = separators >> 56;
		controlStart |= MayStartControl(word);
		// A marked byte's 0x80 moved down to 0x01 picks it out; '\\' ^ '/' turns it into '/'.
		word ^= (backslashes >> 7) * uint64('\\' ^ '/');
		memcpy(text + i, &word, sizeof(word));
	}
	bool afterSeparator = separatorBefore != 0;
	bool anyDoubled = doubled != 0;
	bool anyControlStart = controlStart != 0;
	for (; i < pathLength; ++i)
	{
		const unsigned char c = static_cast<unsigned char>(text[i]);
		const bool separator = Z_IsPathSeparator(text[i]);
		anyDoubled |= separator && afterSeparator;
		anyControlStart |= c < 0x20 || c == 0x7F || c == 0xC2;
		afterSeparator = separator;
		text[i] = separator ? '/' : text[i];
	}
	if (anyDoubled)
	{
		// A run of separators is one '/'.
		size_t write = 0;
		for (size_t read = 0; read < pathLength; ++read)
		{
			if (text[read] == '/' && write > 0 && text[write - 1] == '/')
				continue;
			text[write++] = text[read];
		}
		out.resize(start + write);
	}
	// Collapsing only drops separators, so a text without a byte a control could start with needs no escapes.
	const size_t length = out.size() - start;
	if (!anyControlStart || !NeedsDisplayEscapes(out.data() + start, length))
		return;
	CBufferStringN<260> escaped;
	AppendDisplayEscaped(escaped, out.data() + start, length);
	out.resize(start);
	out.append(escaped.Get(), size_t(escaped.Length()));
}
} // namespace

bool NeedsDisplayEscapes(const char* text, size_t length)
{
	// Every control starts with a byte below 0x20, 0x7F or 0xC2.
	size_t i = 0;
	for (; i + sizeof(uint64) <= length; i += sizeof(uint64))
	{
		uint64 word;
		memcpy(&word, text + i, sizeof(word));
		if (MayStartControl(word))
			return HasDisplayControlCharacters(text, length);
	}
	if (i == length)
		return false;
	// The bytes after the last whole word as one more word: the last eight bytes of the text (looking at some twice
	// does not change the answer), or in a text shorter than a word, the text padded with a letter.
	uint64 word = kEveryByte * 'a';
	if (length >= sizeof(uint64))
		memcpy(&word, text + length - sizeof(uint64), sizeof(word));
	else
		memcpy(&word, text, length);
	if (MayStartControl(word))
		return HasDisplayControlCharacters(text, length);
	return false;
}

void AppendPathMessage(std::string& out, const char* prefix, const char* path, const char* suffix, bool bStoredSpelling)
{
	out.append(prefix);
	if (path && bStoredSpelling)
		AppendStoredSpelling(out, path);
	else
		out.append((bStoredSpelling ? CDisplayPath(path, CDisplayPath::StoredSpelling_t()) : CDisplayPath(path)).Get());
	out.append(suffix);
}

void CStoredPathMessages::Append(std::string& out, const char* prefix, const char* path, const char* suffix)
{
	const size_t length = strlen(path);
	// A folder part ending at a separator shows as its own shown form followed by the rest, when the rest holds no
	// separator (no run of them can span the two) and neither holds a control (no escapes over the whole).
	if (!m_Folder.empty() && length >= m_Folder.size() && memcmp(path, m_Folder.data(), m_Folder.size()) == 0)
	{
		const char* name = path + m_Folder.size();
		const size_t nameLength = length - m_Folder.size();
		const ShownNameScan_t scan = ScanShownName(name, nameLength);
		if (!scan.m_bSeparator && !scan.m_bMayNeedEscapes)
		{
			out.append(prefix);
			out.append(m_Shown);
			out.append(name, nameLength);
			out.append(suffix);
			return;
		}
	}
	AppendPathMessage(out, prefix, path, suffix, true);
	// The folder part kept for the paths after it, unless it needs escapes itself.
	m_Folder.clear();
	m_Shown.clear();
	size_t folderLength = length;
	while (folderLength > 0 && !Z_IsPathSeparator(path[folderLength - 1]))
		--folderLength;
	if (folderLength == 0 || NeedsDisplayEscapes(path, folderLength))
		return;
	m_Folder.assign(path, folderLength);
	AppendStoredSpelling(m_Shown, m_Folder.c_str());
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

CLogLineBlocks::CLogLineBlocks(LoggingChannelID_t channel, LoggingSeverity_t severity, Color color,
                               bool bLinesAreMessages)
	: m_Channel(channel), m_Severity(severity), m_Color(color), m_bLinesAreMessages(bLinesAreMessages)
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

void CLogLineBlocks::AddJoinedLines(std::string& text, const uint32* ends, size_t count)
{
	// The lines from pending on are not appended yet; a block ends where AddLine would end it. A block that lies
	// wholly in text is sent from there, ended for the moment by a terminator in place of the byte after it.
	size_t pending = 0;
	size_t lineStart = 0;
	auto sendPending = [&](size_t blockEnd) {
		if (m_Text.empty() && blockEnd < text.size())
		{
			const char after = text[blockEnd];
			text[blockEnd] = '\0';
			Send(text.data() + pending);
			text[blockEnd] = after;
		}
		else
		{
			m_Text.append(text, pending, blockEnd - pending);
			Flush();
		}
		pending = blockEnd;
	};
	for (size_t k = 0; k < count; ++k)
	{
		const size_t lineEnd = ends[k];
		const size_t held = m_Text.size() + (lineStart - pending);
		if (held != 0 && held + (lineEnd - lineStart) > kLogBlockBytes)
			sendPending(lineStart);
		lineStart = lineEnd;
	}
	if (lineStart > pending)
	{
		if (m_Text.capacity() < kLogBlockBytes)
			m_Text.reserve(kLogBlockBytes);
		m_Text.append(text, pending, lineStart - pending);
	}
}

void CLogLineBlocks::Send(const char* text)
{
	std::optional<CWarningLoggingListener::CLinesAsMessages> linesAsMessages;
	if (m_bLinesAreMessages)
		linesAsMessages.emplace();
	if (m_Color.IsUnset())
		LoggingSystem_LogDirect(m_Channel, m_Severity, text);
	else
		LoggingSystem_LogDirect(m_Channel, m_Severity, m_Color, text);
}

void CLogLineBlocks::Flush()
{
	if (m_Text.empty())
		return;
	Send(m_Text.c_str());
	m_Text.clear();
}
