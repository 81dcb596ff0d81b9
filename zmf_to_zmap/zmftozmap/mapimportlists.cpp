// The map import lists and the 3D skybox test.
#include <zmftozmap/mapimportlists.h>
#include <zmftozmap/zmftozmap.h>

#include "instancemapcache.h"

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstringtoken.h>
#include <quarn1importlib/importsettings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

namespace
{
// Yellow, for skipped maps and found 3D skybox maps.
const Color kZmfNoticeColor(255, 255, 0, 255);

bool IsListSpace(char c)
{
	// The set is spelled out, so the answer depends on no locale and a negative char is simply no
	// match.
	return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
} // namespace

// Fills entries with one string per line of the list. The vector is emptied first, so a null name,
// another mod or an unreadable file all leave an empty list, which matches no map.
void ReadMapImportList(const char* listFile, CUtlVector<CUtlString>& entries)
{
	entries.RemoveAll();
	if (!listFile || !IsImportModBrix() || !g_pFullFileSystem)
		return;
	CUtlBuffer file;
	if (!g_pFullFileSystem->ReadFile(listFile, "GAME", file))
		return;
	const char* cursor = static_cast<const char*>(file.Base());
	// The text is walked by pointer up to the put position and needs no terminator, so each read
	// below is bounded by end.
	const char* end = cursor + file.TellPut();
	while (cursor && cursor < end)
	{
		while (cursor < end && IsListSpace(*cursor))
			++cursor;
		// One comment line is skipped before each entry.
		if (end - cursor >= 2 && cursor[0] == '/' && cursor[1] == '/')
		{
			while (cursor < end && *cursor != '\n')
				++cursor;
			while (cursor < end && IsListSpace(*cursor))
				++cursor;
		}
		if (cursor >= end)
			break;
		const char* lineEnd = cursor;
		while (lineEnd < end && *lineEnd != '\n')
			++lineEnd;
		// At most 1023 characters of a line are kept; the rest is dropped, because the cursor then
		// moves to the line's end. For "maps/a.zmf\r\n" the length is 11 with the carriage return
		// and 10 once it is trimmed.
		int length = int(std::min<std::ptrdiff_t>(lineEnd - cursor, 1023));
		if (length > 0 && cursor[length - 1] == '\r')
			--length;
		if (length > 0)
			entries.AddToTail(CUtlString(cursor, length));
		cursor = lineEnd;
	}
}

// The entry is searched for inside the text, not the other way round: an entry "e1m1" also lists
// "maps/e1m1_b.zmf".
bool IsListedInEntries(const char* text, const CUtlVector<CUtlString>& entries)
{
	if (!text)
		return false;
	for (const CUtlString& entry : entries)
	{
		if (Z_stristr_fast(text, entry.Get()))
			return true;
	}
	return false;
}

// Reads the file anew on each call; a converter goes through GetMapImportList instead.
bool IsListedInMapImportList(const char* text, const char* listFile)
{
	if (!text)
		return false;
	CUtlVector<CUtlString> entries;
	ReadMapImportList(listFile, entries);
	return IsListedInEntries(text, entries);
}

// Each list is read on its first request and kept under its file name. A list that came out empty
// is kept as well, so a missing file is not looked for again.
const CUtlVector<CUtlString>& CZMFtoZMAP::GetMapImportList(const char* listFile)
{
	for (const ZmfImportList_t& list : m_ImportLists)
	{
		if (list.m_File == listFile)
			return list.m_Entries;
	}
	ZmfImportList_t& list = m_ImportLists[m_ImportLists.AddToTail()];
	list.m_File = listFile;
	ReadMapImportList(listFile, list.m_Entries);
	return list.m_Entries;
}

// Hands the flag back unchanged, so both exclusion tests log and answer in one expression.
static bool NoteExcludedMap(const char* mapPath, bool listed)
{
	if (listed)
		LoggingSystem_Log(LOG_ZMFTOZMAP, LS_MESSAGE, kZmfNoticeColor, "Skipping disallowed ZMF: %s\n", mapPath);
	return listed;
}

bool IsExcludedMapFile(const char* mapPath)
{
	return NoteExcludedMap(mapPath, IsListedInMapImportList(mapPath, kZmfExclusionList));
}

bool CZMFtoZMAP::IsExcludedMap(const char* mapPath)
{
	return NoteExcludedMap(mapPath, IsListedInEntries(mapPath, GetMapImportList(kZmfExclusionList)));
}

// Takes the first block itself, not its parent, and follows only its siblings; nested blocks are
// not searched.
static bool TreeHasSkyCamera(KeyValues* tree)
{
	static const CUtlStringToken s_Entity("entity");
	static const CUtlStringToken s_SkyCamera("sky_camera");
	for (KeyValues* key = tree; key; key = key->GetNextKey())
	{
		if (CUtlStringToken(key->GetName()) == s_Entity &&
			CUtlStringToken(key->GetString("classname", "")) == s_SkyCamera)
			return true;
	}
	return false;
}

bool MapHasSkyCamera(CZMFtoZMAP* converter, const char* mapPath, KeyValues* tree)
{
	if (tree)
	{
		// A walk's tree holds the old map's top-level blocks as its sub-keys.
		return TreeHasSkyCamera(tree->GetFirstSubKey());
	}
	CUtlString oldPath, newPath;
	if (!mapPath || !GetConvertedMapPath(mapPath, &oldPath, &newPath) || !g_pFullFileSystem)
		return false;
	// Every instance of a listed map asks; the map is read once a map (a converter keeps the answers).
	if (converter && !converter->m_pInstanceMapCache)
		converter->m_pInstanceMapCache = new CZmfInstanceMapCache();
	// Without a converter this stays null, and the map is read and parsed on every call.
	std::unordered_map<std::string, bool>* answers =
		converter ? &converter->m_pInstanceMapCache->m_SkyCameraAnswers : nullptr;
	if (answers)
	{
		const auto found = answers->find(oldPath.Get());
		if (found != answers->end())
			return found->second;
	}
	CBufferString fullPath;
	if (!g_pFullFileSystem->RelativePathToFullPath(oldPath.Get(), "IMPORT_CONTENT", fullPath))
	{
		Warning("RelativePathToFullPath failed for %s\n", oldPath.Get());
		return false;
	}
	CUtlBuffer text;
	if (!g_pFullFileSystem->ReadFile(fullPath.Get(), nullptr, text))
	{
		// An unreadable file is remembered as having no camera, unlike the failed path lookup
		// above, which warns each time.
		if (answers)
			answers->emplace(oldPath.Get(), false);
		return false;
	}
	// The parser is given only a pointer, so the text must end in a zero.
	text.PutChar('\0');
	KeyValues* parsed = new KeyValues(oldPath.Get());
	const bool loaded = parsed->LoadFromBuffer(oldPath.Get(), static_cast<const char*>(text.Base()));
	// The parsed root is itself the first top-level block and the others are its siblings, so it
	// is passed directly, not its first sub-key.
	const bool result = loaded && TreeHasSkyCamera(parsed);
	parsed->deleteThis();
	// A map that does not parse is not kept: every instance of it reports it again.
	if (loaded && answers)
		answers->emplace(oldPath.Get(), result);
	return result;
}

bool CZMFtoZMAP::Is3DSkyboxMap(const char* mapPath, KeyValues* tree)
{
	if (!IsImportModBrix() || !m_bFixup3DSkybox || !mapPath)
		return false;
	// The list is tested first, so an unlisted map is never opened to look for a camera.
	if (!IsListedInEntries(mapPath, GetMapImportList(kZmfSkyboxList)) || !MapHasSkyCamera(this, mapPath, tree))
		return false;
	LoggingSystem_Log(LOG_ZMFTOZMAP, LS_MESSAGE, kZmfNoticeColor,
		"Found 3D Skybox reference ZMF: %s, adding skybox_reference to main map and fixing up.\n", mapPath);
	return true;
}
