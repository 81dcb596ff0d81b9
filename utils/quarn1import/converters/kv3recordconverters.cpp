// Game-sound and surface-property scripts become KeyValues3 records; the game-sound manifest is carried over
// without the entries that name blacklisted files.
#include "scriptconverters.h"

#include "blacklist.h"
#include "importerlogging.h"
#include "scriptconvertersteps.h"
#include "textconvertercopy.h"

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importedfilecache.h>

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace
{
// Both script kinds hold a list of top-level entries ("Weapon_Hammer.Swing" { ... } "Other.Sound" { ... }). The
// translation folds the first top-level block into the root and puts the later ones beside its keys, which would
// mix the first entry's keys with the other entries; read inside a block of our own, every entry becomes one member
// of the root, named as in the file.
constexpr const char* kEntryListName = "quarn1entries";

ImportResult_t ConvertToKeyValues3Record(const char* converter, CImportedFileCache& cache, const char* extension,
                                         const char* oldPath, char* outPath, int outSize)
{
	if (scriptconv::IsAlreadyConverted(cache, converter, oldPath, outPath, outSize))
		return IMPORT_RESULT_SKIPPED;
	CUtlBuffer contents;
	if (!textconv::ReadOldFile(converter, oldPath, contents))
		return IMPORT_RESULT_FAILED;
	std::string text(static_cast<const char*>(contents.Base()) ? static_cast<const char*>(contents.Base()) : "",
	                 std::size_t(contents.TellMaxPut()));
	// The text is read once more inside a block of our own, where it no longer starts the file and ends at its first
	// zero byte. The reader skips a byte-order mark only at the start of a file and takes zero bytes for blanks, so
	// a mark and the zero bytes that pad the end go; a zero byte within the text would cut it short, so such a file
	// is refused by name once it reads.
	constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
	if (std::string_view(text).substr(0, kByteOrderMark.size()) == kByteOrderMark)
		text.erase(0, kByteOrderMark.size());
	while (!text.empty() && text.back() == '\0')
		text.pop_back();

	// The file on its own must read: a stray brace would otherwise close our block and lose what follows.
	KeyValues* check = new KeyValues(kEntryListName);
	const bool readable = check->LoadFromText(oldPath, text.c_str(), int(text.size()));
	check->deleteThis();
	if (!readable)
		return scriptconv::ReportFailure(converter, "not readable as KeyValues text:", oldPath);
	if (const std::size_t zero = text.find('\0'); zero != std::string::npos)
	{
		const long line = 1 + std::count(text.begin(), text.begin() + std::ptrdiff_t(zero), '\n');
		textconv::ReportConversionFailure(converter, "\"%s\" holds a zero byte in its text (line %ld)\n",
		                                  CDisplayPath(oldPath).Get(), line);
		return IMPORT_RESULT_FAILED;
	}

	const std::string wrapped = std::string("\"") + kEntryListName + "\"\n{\n" + text + "\n}\n";
	KeyValues3 record(KV3_TYPE_TABLE);
	CUtlString error;
	if (!LoadKV3FromKV1Text_Translated(&record, &error, wrapped.c_str(), oldPath))
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, ImportColors::Red, "\t%s: cannot translate \"%s\": %s\n",
		                  converter, CDisplayPath(oldPath).Get(), error.Get());
		return IMPORT_RESULT_FAILED;
	}
	record.RemoveMemberByName(KV3MemberName_t("_root_keyname"));

	CUtlBuffer output;
	if (!SaveKV3(g_KV3Encoding_Text, g_KV3Format_Generic, &record, &error, &output))
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, ImportColors::Red, "\t%s: cannot save \"%s\": %s\n", converter,
		                  CDisplayPath(oldPath).Get(), error.Get());
		return IMPORT_RESULT_FAILED;
	}
	CBufferString target;
	if (!scriptconv::NameNewFile(converter, oldPath, "EXPORT_CONTENT", extension, outSize, target))
		return IMPORT_RESULT_FAILED;
	if (!scriptconv::WriteNewFile(converter, oldPath, target.Get(), "EXPORT_CONTENT", output))
		return IMPORT_RESULT_FAILED;
	return scriptconv::FinishImport(cache, oldPath, target.Get(), outPath, outSize);
}

// The listed file as the blacklist sees files: its full path in the old game tree when it exists there (entries
// name folders of that tree), else the name as written, with backslashes.
CBufferString ListedFilePath(const char* listed)
{
	CBufferString path;
	if (!g_pFullFileSystem || !g_pFullFileSystem->RelativePathToFullPath(listed, "IMPORT_GAME", path))
		path.Set(listed);
	path.FixSlashes('\\');
	return path;
}
} // namespace

ImportResult_t ImportGameSound(const char* oldPath, char* outPath, int outSize)
{
	return ConvertToKeyValues3Record("ImportGameSound", GetGameSoundCache(), "zsndevts", oldPath, outPath, outSize);
}

ImportResult_t ImportSurfaceProperties(const char* oldPath, char* outPath, int outSize)
{
	return ConvertToKeyValues3Record("ImportSurfaceProperties", GetScriptCache(), "zsurfprop", oldPath, outPath,
	                                 outSize);
}

ImportResult_t ImportGameSoundManifest(const char* oldPath, char* outPath, int outSize)
{
	constexpr const char* converter = "ImportGameSoundManifest";
	CImportedFileCache& cache = GetGameSoundCache();
	if (scriptconv::IsAlreadyConverted(cache, converter, oldPath, outPath, outSize))
		return IMPORT_RESULT_SKIPPED;
	CUtlBuffer contents;
	if (!textconv::ReadOldFile(converter, oldPath, contents))
		return IMPORT_RESULT_FAILED;

	KeyValues* manifest = new KeyValues("game_sounds_manifest");
	if (!manifest->LoadFromBuffer(oldPath, contents))
	{
		manifest->deleteThis();
		return scriptconv::ReportFailure(converter, "not readable as KeyValues text:", oldPath);
	}
	for (KeyValues* entry = manifest->GetFirstSubKey(); entry;)
	{
		KeyValues* next = entry->GetNextKey();
		if (!entry->GetFirstSubKey() && entry->GetDataType() != KeyValues::TYPE_NONE)
		{
			const CBufferString listed = ListedFilePath(entry->GetString());
			if (IsFileBlacklisted(listed.Get()))
			{
				Log_Warning(LOG_QUARN1IMPORT, "%s: leaving blacklisted file %s out of %s\n", converter,
				            CDisplayPath(entry->GetString()).Get(), CDisplayPath(oldPath).Get());
				manifest->RemoveSubKey(entry);
				entry->deleteThis();
			}
		}
		entry = next;
	}

	CUtlBuffer output;
	manifest->WriteAsText([](void* context, const char* data, int length)
	                      { static_cast<CUtlBuffer*>(context)->Put(data, length); },
	                      &output, 0, true);
	manifest->deleteThis();

	CBufferString target;
	if (!scriptconv::NameNewFile(converter, oldPath, "EXPORT_GAME", nullptr, outSize, target))
		return IMPORT_RESULT_FAILED;
	if (!scriptconv::WriteNewFile(converter, oldPath, target.Get(), "EXPORT_GAME", output))
		return IMPORT_RESULT_FAILED;
	return scriptconv::FinishImport(cache, oldPath, target.Get(), outPath, outSize);
}
