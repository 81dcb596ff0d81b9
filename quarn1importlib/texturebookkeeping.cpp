#include <quarn1importlib/texturebookkeeping.h>

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/p4funcs.h>
#include <quarn1importlib/pathmapping.h>

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlsymbollarge.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int kMaxBookkeepingPath = 260;
const char kRule[] = "-----------------------------------------------------------------\n";
const char kDestTexturesFile[] = "converteddesttexturestemp.txt";

// A set of paths in the order first added (exact comparison).
class CPathSet
{
public:
	void Add(const char* path)
	{
		if (path && !m_Table.Find(path).IsValid())
			m_Table.AddString(path);
	}
	bool Contains(const char* path) const { return path && m_Table.Find(path).IsValid(); }
	int Count() const { return m_Table.GetNumStrings(); }
	std::vector<std::string> Snapshot() const
	{
		std::vector<std::string> out;
		for (int i = 0; i < m_Table.GetNumStrings(); ++i)
			out.emplace_back(m_Table.String(i));
		return out;
	}
	void Purge() { m_Table.Purge(); }

private:
	CUtlSymbolTableLarge m_Table{16};
};

CPathSet& OriginalArt()
{
	static CPathSet s_Set;
	return s_Set;
}
CPathSet& CopiedArt()
{
	static CPathSet s_Set;
	return s_Set;
}
CPathSet& TexturesWithoutSource()
{
	static CPathSet s_Set;
	return s_Set;
}
CPathSet& MissingZTFs()
{
	static CPathSet s_Set;
	return s_Set;
}

KeyValues*& DestTextures()
{
	static KeyValues* s_pTree = nullptr;
	return s_pTree;
}

// The record's blocks by their names in lower case, the first block of a name only. A mod of many thousand
// textures looks every one of them up and records it: walking the whole record each time would make every texture
// cost more than the one before.
std::unordered_map<std::string, KeyValues*>& DestTextureIndex()
{
	static std::unordered_map<std::string, KeyValues*> s_Index;
	return s_Index;
}

std::string LowerCase(const std::string& text)
{
	std::string lower(text);
	for (char& c : lower)
		c = Z_ToLowerAscii(c);
	return lower;
}

// After the record was created or loaded: its blocks in file order, so the first of a name stays the one found.
void RebuildDestTextureIndex()
{
	std::unordered_map<std::string, KeyValues*>& index = DestTextureIndex();
	index.clear();
	if (KeyValues* tree = DestTextures())
		for (KeyValues* block = tree->GetFirstSubKey(); block; block = block->GetNextKey())
			index.emplace(LowerCase(block->GetName()), block);
}

// Sets are created before main, as the converters may record from the first file on.
const bool s_bSetsCreated = (OriginalArt(), CopiedArt(), TexturesWithoutSource(), MissingZTFs(), true);

// The block name of a texture: cut to 259 characters, backslash separators.
std::string DestTextureKey(const char* path)
{
	std::string key(path ? path : "");
	if (key.size() >= kMaxBookkeepingPath)
		key.resize(kMaxBookkeepingPath - 1);
	for (char& c : key)
		c = c == '/' ? '\\' : c;
	return key;
}

// The first direct block of the record of that name, letter case ignored. FindKey would split the name at '/';
// names compare as written here.
KeyValues* FindDestTexture(const std::string& key)
{
	const std::unordered_map<std::string, KeyValues*>& index = DestTextureIndex();
	const auto found = index.find(LowerCase(key));
	return found == index.end() ? nullptr : found->second;
}

// The rule line, the heading, one " path" line each, and the rule line with a blank line.
void ReportList(const CBufferString& heading, const std::vector<std::string>& paths)
{
	LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, "%s", kRule);
	LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, "%s", heading.Get());
	for (const std::string& path : paths)
		LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, " %s\n", CDisplayPath(path.c_str()).Get());
	LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, "%s\n", kRule);
}
} // namespace

void RecordOriginalArt(const char* path) { OriginalArt().Add(path); }
void RecordCopiedArt(const char* path) { CopiedArt().Add(path); }
void RecordTextureWithoutSource(const char* path) { TexturesWithoutSource().Add(path); }
void RecordMissingZTF(const char* path) { MissingZTFs().Add(path); }

bool ProcessTextureFindsZTF(const char* ztfPath)
{
	if (g_pFullFileSystem && g_pFullFileSystem->FileExists(ztfPath, "IMPORT_GAME"))
		return true;
	constexpr Color kRed(255, 0, 0, 255);
	LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed, "\tProcessTexture: missing ztf %s\n",
	                  CDisplayPath(ztfPath).Get());
	RecordMissingZTF(ztfPath);
	return false;
}

bool AddMissingSourceArt()
{
	const std::vector<std::string> original = OriginalArt().Snapshot();
	bool result = true;
	if (!original.empty())
	{
		LoggingSystem_Log(LOG_ZMTTOZMAT, LS_MESSAGE, "Copying original art:\n");
		const bool leafiestOnly = OnlyImportLeafiestMod();
		const char* modName = GetQuarn2ModName();
		for (const std::string& path : original)
		{
			char extension[32];
			if (!_Z_ExtractFileExtension(path.c_str(), extension, sizeof(extension)) ||
			    Z_stricmp_fast(extension, "psd") != 0 || CopiedArt().Contains(path.c_str()))
				continue;
			// A parent mod's originals stay where they are when only the leafiest mod is imported.
			if (leafiestOnly && !(modName && modName[0] && Z_stristr_fast(path.c_str(), modName)))
				continue;
			char target[kMaxBookkeepingPath];
			if (!GenerateDestFileNameAndMakeDir(path.c_str(), "IMPORT_CONTENT", "EXPORT_CONTENT", nullptr, target,
			                                    sizeof(target)))
			{
				result = false;
				continue;
			}
			if (!P4CopyFile(target, path.c_str(), true))
				result = false;
		}
		LoggingSystem_Log(LOG_ZMTTOZMAT, LS_MESSAGE, "\n");
	}
	const std::vector<std::string> withoutSource = TexturesWithoutSource().Snapshot();
	if (!withoutSource.empty())
	{
		CBufferString heading;
		heading.Format("Missing content for %d textures:\n", static_cast<int>(withoutSource.size()));
		ReportList(heading, withoutSource);
	}
	OriginalArt().Purge();
	CopiedArt().Purge();
	return result;
}

void ReportMissingZTFs()
{
	const std::vector<std::string> missing = MissingZTFs().Snapshot();
	if (missing.empty())
		return;
	CBufferString heading;
	heading.Format("Missing %d ZTFs:\n", static_cast<int>(missing.size()));
	ReportList(heading, missing);
}

void RecordConvertedDestTexture(const char* path, bool wroteSolidColor, const float color[4])
{
	KeyValues* tree = DestTextures();
	if (!tree || !path || !color)
		return;
	const std::string key = DestTextureKey(path);
	if (FindDestTexture(key))
		return;
	KeyValues* block = tree->AddKey(key.c_str());
	DestTextureIndex().emplace(LowerCase(key), block);
	block->SetInt("bWroteSolidColor", wroteSolidColor ? 1 : 0);
	char text[160];
	std::snprintf(text, sizeof(text), "%f %f %f %f", double(color[0]), double(color[1]), double(color[2]),
	              double(color[3]));
	block->SetString("color", text);
}

bool LookupConvertedDestTexture(const char* path, bool& wroteSolidColor, float color[4])
{
	KeyValues* tree = DestTextures();
	if (!tree || !path || !color)
		return false;
	KeyValues* block = FindDestTexture(DestTextureKey(path));
	if (!block)
		return false;
	wroteSolidColor = block->GetInt("bWroteSolidColor") != 0;
	color[0] = color[1] = color[2] = color[3] = 0.0f;
	std::sscanf(block->GetString("color", "0 0 0 0"), "%f %f %f %f", &color[0], &color[1], &color[2], &color[3]);
	return true;
}

namespace
{
// The record only gains blocks, and a block never changes: a save appends those recorded since the last one.
ListFileSaveState_t& DestTexturesSaved()
{
	static ListFileSaveState_t s_Saved;
	return s_Saved;
}
} // namespace

void LoadConvertedDestTextures()
{
	DestTexturesSaved() = ListFileSaveState_t();
	if (!DestTextures())
		DestTextures() = new KeyValues("converteddesttextures");
	LoadListFile(DestTextures(), kDestTexturesFile);
	RebuildDestTextureIndex();
}

void SaveConvertedDestTextures()
{
	if (DestTextures())
		SaveListFileAppending(DestTextures(), kDestTexturesFile, DestTexturesSaved());
}

void FreeConvertedDestTextures()
{
	if (DestTextures())
		DestTextures()->deleteThis();
	DestTextures() = nullptr;
	DestTextureIndex().clear();
	DestTexturesSaved() = ListFileSaveState_t();
}

void ResetTextureBookkeeping()
{
	OriginalArt().Purge();
	CopiedArt().Purge();
	TexturesWithoutSource().Purge();
	MissingZTFs().Purge();
}
