// The workshop item import. Everything that could refuse the item (the archive, its manifest, every entry name and
// every file it would add) is checked before the first byte is written to the old trees; the run then adds files
// there, never replacing one, and edits and removes only what it created itself.
#include "workshopimport.h"

#include "importdriver.h"
#include "importerlogging.h"
#include "scriptconverters.h"
#include "workshopentries.h"
#include "workshoprunrecord.h"

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/quarn1treeguard.h>
#include "filelist.h"

#include <zip/zip_utils.h>

#include <plinth0/bufferstring.h>
#include <plinth0/commandline.h>
#include <plinth0/crossprocessmutex.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/pathcase.h>
#include <plinth0/plat_files.h>
#include <plinth0/plat_module.h>
#include <plinth0/processutils.h>
#include <plinth0/searchpathutils.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstringtoken.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
constexpr const char* kRule = "-----------------------------------------------------------------\n";

CUtlString s_CompilerOverride;

struct ArchiveDeleter_t
{
	void operator()(IZip* zip) const { ReleaseZipArchive(zip); }
};

// What the item's archive holds and where its parts go.
struct WorkshopItem_t
{
	CUtlString m_Class;
	CUtlString m_Name;
	bool m_bCursorPack = false;
	// The class and the name come from the manifest, not from the item's own model folder.
	bool m_bNamedByManifest = false;
};

struct WorkshopLists_t
{
	CUtlVector<CUtlString> m_Import;
	CUtlVector<CUtlString> m_CleanupFolders;
	CUtlVector<CUtlString> m_PassThroughEntries;
	CUtlVector<CUtlString> m_PassThroughPaths;
	CUtlVector<CUtlString> m_Compile;
	// Import-list files whose entry names a particle file: told by the archive's own name, as the folders above the
	// item (the user's, the old mod's) may hold any text.
	CUtlVector<CUtlString> m_Particles;
	CUtlVector<CUtlString> m_ExportEntries;
	CUtlVector<CUtlString> m_ExportPaths;
	// Names of the fixed archive (lower case, as it stores them) whose files are already in the trees, byte for byte.
	std::unordered_set<std::string> m_AlreadyThere;
};

// The problems the last load of the submitted archive met, each with the archive's name.
void ReportDamagedArchive(IZip& archive, const char* shownZip)
{
	for (int32 i = 0; i < archive.GetLoadProblemCount(); ++i)
		Log_Error(LOG_QUARN1IMPORT, "ERROR: The zip file %s is damaged: %s\n", shownZip, archive.GetLoadProblem(i));
}

void LogRed(const char* fmt, const char* text)
{
	LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, ImportColors::Red, fmt, text);
}

bool FirstFolderOf(const char* pathID, std::string& out)
{
	CUtlVector<CUtlString> folders;
	GetSearchPathList(folders, false, pathID);
	if (folders.Count() == 0 || folders[0].IsEmpty())
		return false;
	out = folders[0].Get();
	return true;
}

// The folder two levels above the first folder of pathID, with '/' separators and no trailing one.
bool RootAbove(const char* pathID, std::string& out)
{
	std::string folder;
	if (!FirstFolderOf(pathID, folder))
		return false;
	char fixed[MAX_PATH];
	if (!_Z_FixupPathName(fixed, sizeof(fixed), (folder + "/../..").c_str(), '/'))
		return false;
	out = fixed;
	while (out.size() > 1 && out.back() == '/')
		out.pop_back();
	return !out.empty();
}

bool SameFile(const std::string& a, const std::string& b)
{
	CBufferString ra, rb;
	Plat_ResolvePathCase(a.c_str(), ra);
	Plat_ResolvePathCase(b.c_str(), rb);
	struct stat sa, sb;
	return ::stat(ra.Get(), &sa) == 0 && ::stat(rb.Get(), &sb) == 0 && sa.st_dev == sb.st_dev &&
	       sa.st_ino == sb.st_ino;
}

bool ExistsOnDisk(const std::string& path)
{
	CBufferString resolved;
	return Plat_ResolvePathCase(path.c_str(), resolved);
}

// The spelling on disk of a path that exists, else the path as given; also for a path relative to the working
// folder, as the user's zip argument may be (the shown form resolves absolute paths only).
std::string StoredSpelling(const std::string& path)
{
	CBufferString resolved;
	return Plat_ResolvePathCase(path.c_str(), resolved) ? std::string(resolved.Get()) : path;
}

std::string ReadDiskBytes(const std::string& path, bool* isFile)
{
	CBufferString resolved;
	Plat_ResolvePathCase(path.c_str(), resolved);
	struct stat info;
	*isFile = ::stat(resolved.Get(), &info) == 0 && S_ISREG(info.st_mode);
	std::string bytes;
	if (!*isFile)
		return bytes;
	FILE* file = std::fopen(resolved.Get(), "rb");
	if (!file)
	{
		*isFile = false;
		return bytes;
	}
	char chunk[65536];
	size_t n;
	while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
		bytes.append(chunk, n);
	std::fclose(file);
	return bytes;
}

std::string EntryExtension(const char* name)
{
	const char* extension = Z_GetFileExtension(name);
	return extension ? extension : "";
}

// The item's description: from "manifest.txt", or from the first compiled model without one. Returns 1 to go on,
// otherwise the run's result.
int DescribeItem(IZip& input, WorkshopItem_t& item)
{
	CUtlBuffer manifestText;
	if (!input.ReadEntry("manifest.txt", true, manifestText))
	{
		Msg("No manifest found.\n");
		std::vector<char> name(ZIP_MAX_ENTRY_NAME_LENGTH + 1);
		int32 length = 0;
		const char* firstModel = nullptr;
		std::string model;
		for (int32 id = input.NextEntry(-1, name.data(), int32(name.size()), length); id != -1;
		     id = input.NextEntry(id, name.data(), int32(name.size()), length))
		{
			if (Z_stricmp_fast(EntryExtension(name.data()).c_str(), "mdl") == 0)
			{
				model = name.data();
				firstModel = model.c_str();
				break;
			}
		}
		if (!firstModel)
		{
			LogRed("%s", "Exiting with no conversion: No quarn 1 compiled assets found in zip!\nMay not need "
			             "conversion or may need work by hand to import.\n");
			return 0;
		}
		Msg("Found quarn 1 assets, attempting conversion.\n");
		char itemClass[MAX_PATH];
		char itemName[MAX_PATH];
		if (ItemFromModelPath(firstModel, itemClass, sizeof(itemClass), itemName, sizeof(itemName)))
		{
			item.m_Class.Set(itemClass);
			item.m_Name.Set(itemName);
		}
		else
		{
			Log_Warning(LOG_QUARN1IMPORT,
			            "The model %s is not below models/items/<class>/<name>/; the item is imported without a "
			            "class and a name\n",
			            firstModel);
		}
		return 1;
	}

	KeyValues* manifest = new KeyValues("manifest.txt");
	const bool parsed = manifest->LoadFromBuffer("manifest.txt", manifestText);
	int result = 1;
	if (!parsed)
	{
		Warning("Submission ZIP load Failed: Failed to open manifest.txt\n");
		result = -1;
	}
	else
	{
		const char* type = manifest->GetString("import_type", "");
		if (!type[0])
		{
			Warning("Failed to find calder id!\n");
			result = -1;
		}
		else if (Z_stricmp_fast(type, "LoadingScreen") == 0 || Z_stricmp_fast(type, "HudSkin") == 0)
		{
			Msg("This zip is usable as a quarn 2 zip. TODO: fix manifest?\n");
			result = 0;
		}
		else if (Z_stricmp_fast(type, "Wearable") == 0)
		{
			const char* itemClass = manifest->GetString("class", "");
			const char* itemName = manifest->GetString("name", "");
			if (!itemClass[0])
			{
				Warning("Failed to find class!\n");
				result = -1;
			}
			else if (!itemName[0])
			{
				Warning("Failed to find item name!\n");
				result = -1;
			}
			else
			{
				item.m_Class.Set(itemClass);
				item.m_Name.Set(itemName);
				item.m_bNamedByManifest = true;
			}
		}
		else if (Z_stricmp_fast(type, "Cursor Pack") == 0)
		{
			item.m_bCursorPack = true;
		}
	}
	manifest->deleteThis();
	return result;
}

// The tree folder of a placement, relative to the import root and ending in '/'; false when the tree does not lie
// below the root.
bool TreeFolderBelowRoot(const char* pathID, const std::string& root, std::string& out)
{
	std::string folder;
	if (!FirstFolderOf(pathID, folder))
		return false;
	std::replace(folder.begin(), folder.end(), '\\', '/');
	if (folder.size() <= root.size() + 1 || Z_strnicmp_fast(folder.c_str(), root.c_str(), int(root.size())) != 0 ||
	    folder[root.size()] != '/')
		return false;
	out = folder.substr(root.size() + 1);
	if (!out.empty() && out.back() != '/')
		out += '/';
	return true;
}

// The folder of fullPath relative to pathId, with backslashes and ending in "\\"; false when the file does not lie
// in that search path.
bool CleanupFolderOf(const char* fullPath, const char* pathId, CBufferString& folder)
{
	if (!g_pFullFileSystem || !g_pFullFileSystem->FullPathToRelativePathEx(fullPath, pathId, folder))
		return false;
	folder.FixSlashes('\\');
	folder.ShortenPath();
	folder.Append("\\");
	return true;
}

std::string FolderKey(const char* folder)
{
	std::string key(folder);
	for (char& c : key)
		c = Z_ToLowerAscii(c);
	return key;
}

// The cleanup folders with an index of the ones already listed: every file of the item adds its folder, and an
// archive of tens of thousands of files must not compare each with every folder so far.
class CCleanupFolderSet
{
public:
	explicit CCleanupFolderSet(CUtlVector<CUtlString>& folders) : m_Folders(folders)
	{
		for (int i = 0; i < folders.Count(); ++i)
			m_Known.insert(FolderKey(folders[i].Get()));
	}
	void Add(const char* fullPath, const char* pathId)
	{
		CBufferString folder;
		if (!CleanupFolderOf(fullPath, pathId, folder) || !m_Known.insert(FolderKey(folder.Get())).second)
			return;
		Msg("Adding cleanup path %s\n", CDisplayPath(folder.Get()).Get());
		m_Folders.AddToTail(CUtlString(folder.Get()));
	}

private:
	CUtlVector<CUtlString>& m_Folders;
	std::unordered_set<std::string> m_Known;
};

bool IsFolderEntry(const char* name)
{
	const size_t length = std::strlen(name);
	return length > 0 && (name[length - 1] == '/' || name[length - 1] == '\\');
}

// Whether the item's name appears in the entry's name. The entry's name alone is asked: the folders above it (the
// user's own, the old mod's) may hold any text, the item's name included.
bool EntryNamesItem(const char* entry, const WorkshopItem_t& item)
{
	return !item.m_Name.IsEmpty() && Z_stristr_fast(entry, item.m_Name.Get());
}

// A manifest's class and name must be those of the item's folders: with a typo nothing of the item would be
// converted, and the new archive would carry its quarn 1 files instead. Checked before anything is written.
bool ManifestMatchesItemFolders(IZip& input, const WorkshopItem_t& item, const char* shownZip)
{
	if (!item.m_bNamedByManifest)
		return true;
	std::vector<char> name(ZIP_MAX_ENTRY_NAME_LENGTH + 1);
	int32 length = 0;
	bool named = false;
	for (int32 id = input.NextEntry(-1, name.data(), int32(name.size()), length); id != -1;
	     id = input.NextEntry(id, name.data(), int32(name.size()), length))
	{
		const char* entry = name.data();
		if (IsFolderEntry(entry) || PlaceWorkshopEntry(entry) == WORKSHOP_PLACE_ROOT || !EntryNamesItem(entry, item))
			continue;
		named = true;
		// The scripts folder of the item's animations is found from its model folder by the class.
		const char* models = Z_stristr_fast(entry, "models/items/");
		if (!models)
			models = Z_stristr_fast(entry, "models\\items\\");
		if (models && !Z_stristr_fast(models, item.m_Class.Get()))
		{
			Log_Error(LOG_QUARN1IMPORT,
			          "ERROR: The manifest of %s names the item \"%s\" of class \"%s\", but its file %s does not lie "
			          "below a folder of that class; check the manifest's \"class\"\n",
			          shownZip, item.m_Name.Get(), item.m_Class.Get(), entry);
			return false;
		}
	}
	if (!named)
	{
		Log_Error(LOG_QUARN1IMPORT,
		          "ERROR: The manifest of %s names the item \"%s\" of class \"%s\", but no file of the archive lies in "
		          "a folder of that name, so nothing of the item would be converted; check the manifest's \"name\"\n",
		          shownZip, item.m_Name.Get(), item.m_Class.Get());
		return false;
	}
	return true;
}

// Builds the fixed archive in memory and the run's lists, checking every entry before anything is written; shownZip
// is the submitted archive's path as messages show it. Returns 1 to go on, else -1.
int BuildFixedArchive(IZip& input, IZip& fixed, const char* shownZip, const std::string& importRoot,
                      const WorkshopItem_t& item, WorkshopLists_t& lists)
{
	std::string gameFolder, contentFolder;
	if (!TreeFolderBelowRoot("IMPORT_GAME", importRoot, gameFolder) ||
	    !TreeFolderBelowRoot("IMPORT_CONTENT", importRoot, contentFolder))
	{
		Log_Error(LOG_QUARN1IMPORT, "ERROR: The quarn 1 game and content folders must both lie below %s\n",
		          CDisplayPath(importRoot.c_str()).Get());
		return -1;
	}

	// Entry names first: one unsafe name refuses the whole archive.
	std::vector<char> name(ZIP_MAX_ENTRY_NAME_LENGTH + 1);
	int32 length = 0;
	for (int32 id = input.NextEntry(-1, name.data(), int32(name.size()), length); id != -1;
	     id = input.NextEntry(id, name.data(), int32(name.size()), length))
	{
		if (const char* reason = UnsafeWorkshopEntryReason(name.data(), input.GetEntryNameLength(id)))
		{
			Log_Error(LOG_QUARN1IMPORT, "ERROR: Entry \"%s\" of %s %s; nothing was unpacked\n", name.data(), shownZip,
			          reason);
			return -1;
		}
	}
	if (!ManifestMatchesItemFolders(input, item, shownZip))
		return -1;

	Msg("Adding files to quarn 1 fixed zip: \n");
	CWorkshopRunRecord& record = WorkshopRunRecord();
	CCleanupFolderSet cleanup(lists.m_CleanupFolders);
	// Each entry's bytes leave the input as they go into the fixed archive, so that the item is held twice at most
	// (the entry being moved) and not three times; the names are taken first, as removing changes the iteration.
	std::vector<std::pair<std::string, int32>> entries;
	std::unordered_map<std::string, std::string> unpackedFrom; // fixed name, lower case -> the entry unpacked there
	for (int32 id = input.NextEntry(-1, name.data(), int32(name.size()), length); id != -1;
	     id = input.NextEntry(id, name.data(), int32(name.size()), length))
		entries.emplace_back(name.data(), length);
	for (const auto& [entryName, entryLength] : entries)
	{
		const char* entry = entryName.c_str();
		length = entryLength;
		if (item.m_bCursorPack && Z_stricmp_fast(EntryExtension(entry).c_str(), "ani") == 0)
			continue;
		// A folder entry (the zip tool writes one for every folder) names no file: the folders of the files inside
		// are made for them.
		if (IsFolderEntry(entry))
		{
			if (length > 0)
				Log_Warning(LOG_QUARN1IMPORT, "Skipping the folder entry %s of %s: it holds %d bytes but names no file\n",
				            entry, shownZip, int(length));
			continue;
		}
		const bool text = IsWorkshopTextEntry(entry);
		CUtlBuffer bytes(0, 0, text ? CUtlBuffer::TEXT_BUFFER : 0);
		if (!input.ReadEntry(entry, text, bytes))
			continue;
		input.RemoveEntry(entry);
		// A text read ends in a terminating zero that is not part of the file.
		const int32 size = text && bytes.TellPut() > 0 ? bytes.TellPut() - 1 : bytes.TellPut();
		if (size == 0)
		{
			Log_Warning(LOG_QUARN1IMPORT,
			            "Skipping the empty file %s of %s: a zip archive written here cannot hold it\n", entry,
			            shownZip);
			continue;
		}

		const WorkshopPlacement_t placement = PlaceWorkshopEntry(entry);
		std::string composed = placement == WORKSHOP_PLACE_GAME      ? gameFolder + entry
		                       : placement == WORKSHOP_PLACE_CONTENT ? contentFolder + entry
		                                                             : std::string(entry);
		char fixedName[MAX_PATH];
		if (!_Z_FixupPathName(fixedName, sizeof(fixedName), composed.c_str(), '/'))
		{
			Log_Error(LOG_QUARN1IMPORT, "ERROR: The path of entry %s of %s is longer than %d characters\n", entry,
			          shownZip, MAX_PATH - 1);
			return -1;
		}
		// A last component "." names the folder itself: there is no file to unpack to.
		if (!fixedName[0] || IsFolderEntry(fixedName))
		{
			Log_Error(LOG_QUARN1IMPORT, "ERROR: Entry \"%s\" of %s names a folder, not a file; nothing was unpacked\n",
			          entry, shownZip);
			return -1;
		}
		Msg("\t%s\n", fixedName);
		const std::string target = importRoot + "/" + fixedName;
		if (target.size() >= MAX_PATH || !Z_PathContainsPath(importRoot.c_str(), target.c_str()))
		{
			Log_Error(LOG_QUARN1IMPORT, "ERROR: Entry %s of %s would be unpacked to %s, which is %s\n", entry, shownZip,
			          CDisplayPath(target.c_str()).Get(),
			          target.size() >= MAX_PATH ? "too long a path" : "outside the import root");
			return -1;
		}
		// Spellings of one path ("a/b", "a\\b", "a/./b", letter case aside) are one file: the later would silently
		// take the place of the earlier.
		const auto [claim, fresh] = unpackedFrom.try_emplace(FolderKey(fixedName), entryName);
		if (!fresh)
		{
			Log_Error(LOG_QUARN1IMPORT,
			          "ERROR: Entries %s and %s of %s would both be unpacked to %s; nothing was unpacked\n",
			          claim->second.c_str(), entry, shownZip, CDisplayPath(target.c_str()).Get());
			return -1;
		}
		fixed.AddEntryFromBuffer(fixedName, bytes.Base(), size, text);
		// Adds, never replaces: a file already there must hold exactly these bytes.
		if (!record.IsFolderOfPathMissing(target) && ExistsOnDisk(target))
		{
			CUtlBuffer stored;
			fixed.ReadEntry(fixedName, false, stored);
			bool isFile = false;
			const std::string present = ReadDiskBytes(target, &isFile);
			if (!isFile || present.size() != size_t(stored.TellPut()) ||
			    std::memcmp(present.data(), stored.Base(), present.size()) != 0)
			{
				Log_Error(LOG_QUARN1IMPORT,
				          "ERROR: %s already exists with other contents; the workshop import adds files to the "
				          "quarn 1 trees and never replaces one\n",
				          CDisplayPath(target.c_str()).Get());
				return -1;
			}
			lists.m_AlreadyThere.insert(FolderKey(fixedName));
		}
		else
		{
			record.AddMissingFolders(target, importRoot);
			record.AddCreated(target);
		}

		if (placement == WORKSHOP_PLACE_ROOT)
		{
			lists.m_PassThroughEntries.AddToTail(CUtlString(entry));
			lists.m_PassThroughPaths.AddToTail(CUtlString((importRoot + "/" + entry).c_str()));
			continue;
		}
		lists.m_Import.AddToTail(CUtlString(target.c_str()));
		if (Z_stristr_fast(entry, ".pcf"))
			lists.m_Particles.AddToTail(CUtlString(target.c_str()));
		if (EntryNamesItem(entry, item))
		{
			cleanup.Add(target.c_str(), "IMPORT_CONTENT");
			cleanup.Add(target.c_str(), "IMPORT_GAME");
		}
		else
		{
			lists.m_PassThroughEntries.AddToTail(CUtlString(entry));
			lists.m_PassThroughPaths.AddToTail(CUtlString(target.c_str()));
		}
	}
	return 1;
}

// Creates path anew, refusing to replace anything there; -1 as the handle when it cannot.
int CreateNewFile(const std::string& path)
{
	CBufferString resolved;
	Plat_ResolvePathCase(path.c_str(), resolved);
	return ::open(resolved.Get(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

// Writes the archive into a new file at path; a failed write leaves no file behind.
bool WriteArchiveFile(IZip& archive, const std::string& path, int fd)
{
	const bool written = archive.WriteToFileHandle(fd);
	const bool closed = ::close(fd) == 0;
	if (written && closed)
		return true;
	Log_Error(LOG_QUARN1IMPORT, "ERROR: Writing the zip file %s failed; the partial file is removed\n",
	          CDisplayPath(path.c_str()).Get());
	CBufferString resolved;
	Plat_ResolvePathCase(path.c_str(), resolved);
	::unlink(resolved.Get());
	return false;
}

// Writes a file that must not exist yet; false, with errno set, when it cannot.
bool WriteFreshFile(const std::string& path, const void* data, size_t size)
{
	const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
	if (fd < 0)
		return false;
	const char* bytes = static_cast<const char*>(data);
	int error = 0;
	while (size > 0 && !error)
	{
		const ssize_t n = ::write(fd, bytes, size);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			error = n < 0 ? errno : EIO;
		else
		{
			bytes += n;
			size -= size_t(n);
		}
	}
	if (::close(fd) != 0 && !error)
		error = errno;
	Plat_PathCaseEntryChanged(path.c_str(), false);
	errno = error;
	return error == 0;
}

// Unpacks the fixed archive into the import root. Every file was found missing (letter case aside) or present with
// the same bytes before anything was written, so a missing one is made anew and a present one is left as it is; a
// folder is found, case aside, or made once for all the files in it, never looked up again for each file.
bool UnpackFixedArchive(IZip& fixed, const std::string& importRoot, const WorkshopLists_t& lists)
{
	std::unordered_map<std::string, std::string> folders; // folder as the archive names it -> its place on disk
	std::vector<char> name(ZIP_MAX_ENTRY_NAME_LENGTH + 1);
	int32 length = 0;
	CUtlBuffer bytes;
	for (int32 id = fixed.NextEntry(-1, name.data(), int32(name.size()), length); id != -1;
	     id = fixed.NextEntry(id, name.data(), int32(name.size()), length))
	{
		const std::string entry = name.data();
		if (lists.m_AlreadyThere.count(entry))
			continue;
		const size_t slash = entry.rfind('/');
		const std::string folder = slash == std::string::npos ? std::string() : entry.substr(0, slash);
		const auto [place, added] = folders.try_emplace(folder);
		if (added)
		{
			const std::string wanted = folder.empty() ? importRoot : importRoot + "/" + folder;
			CBufferString resolved;
			if (!Plat_ResolvePathCase(wanted.c_str(), resolved) &&
			    (!g_pFullFileSystem->CreateDirHierarchy(wanted.c_str(), nullptr) ||
			     !Plat_ResolvePathCase(wanted.c_str(), resolved)))
			{
				Log_Error(LOG_QUARN1IMPORT, "ERROR: Unable to make the folder %s\n", CDisplayPath(wanted.c_str()).Get());
				return false;
			}
			place->second = resolved.Get();
		}
		bytes.Clear();
		fixed.ReadEntry(entry.c_str(), false, bytes);
		const std::string path = place->second + "/" + entry.substr(slash == std::string::npos ? 0 : slash + 1);
		if (!WriteFreshFile(path, bytes.Base(), size_t(bytes.TellPut())))
		{
			Log_Error(LOG_QUARN1IMPORT, "ERROR: Unable to unpack %s: %s\n", CDisplayPath(path.c_str()).Get(),
			          std::strerror(errno));
			return false;
		}
	}
	return true;
}

void RollBackExtraction(const WorkshopLists_t& lists, const std::string& importRoot)
{
	CWorkshopRunRecord& record = WorkshopRunRecord();
	for (int i = 0; i < lists.m_Import.Count(); ++i)
	{
		if (record.WasCreated(lists.m_Import[i].Get()))
			Plat_RemoveFile(lists.m_Import[i].Get());
	}
	for (int i = 0; i < lists.m_PassThroughPaths.Count(); ++i)
	{
		if (record.WasCreated(lists.m_PassThroughPaths[i].Get()))
			Plat_RemoveFile(lists.m_PassThroughPaths[i].Get());
	}
	record.RemoveCreatedBelow(importRoot);
}

void LogCompilerOutput(const CUtlBuffer& output)
{
	const CUtlString text(static_cast<const char*>(output.Base()), output.TellPut());
	const int length = text.Length();
	if (length <= 2048)
	{
		Log_Msg(LOG_QUARN1IMPORT, "%s\n", text.Get());
		return;
	}
	for (int start = 0; start < length; start += 2048)
		Log_Msg(LOG_QUARN1IMPORT, "%s\n", text.Slice(start, std::min(start + 2048, length)).Get());
}

// What the compiler is handed for a compile-list entry. Converters name their outputs absolute or relative to the
// new trees, with either separator; the program gets the absolute path with '/' and the letter case on disk, the
// text the log shows.
CDisplayPath CompilerInput(const char* entry)
{
	if (Z_IsAbsolutePath(entry))
		return CDisplayPath(entry);
	CBufferString full;
	for (const char* pathID : {"EXPORT_CONTENT", "EXPORT_GAME"})
	{
		if (g_pFullFileSystem->RelativePathToFullPath(entry, pathID, full, 0, 0))
			return CDisplayPath(full.Get());
	}
	// Not written where a converter writes: named below the new content tree, where the compiler reports it missing.
	std::string folder;
	FirstFolderOf("EXPORT_CONTENT", folder);
	return CDisplayPath((folder + "/" + entry).c_str());
}

// One run of the resource compiler per entry; -1 at the first that does not start, is killed or exits non-zero.
int RunResourceCompiler(const CUtlString& compiler, const CUtlVector<CUtlString>& compileList)
{
	for (int i = 0; i < compileList.Count(); ++i)
	{
		const CDisplayPath input = CompilerInput(compileList[i].Get());
		const char* argv[] = {compiler.Get(), "-nop4", "-f", "-r", input.Get(), nullptr};
		Log_Msg(LOG_QUARN1IMPORT, "\n%s -nop4 -f -r \"%s\"\n", CDisplayPath(compiler.Get()).Get(), input.Get());
		CUtlBuffer output;
		int exitCode = -1;
		const bool started = ProcessUtils()->RunProcess(argv, nullptr, &output, &exitCode);
		LogCompilerOutput(output);
		if (!started || exitCode != 0)
		{
			LoggingSystem_Log(LOG_QUARN1IMPORT, LS_MESSAGE, ImportColors::Red,
			                  "quarn1import - error running resourcecompiler on file \"%s\"!\n", input.Get());
			if (!started)
				Log_Warning(LOG_QUARN1IMPORT, "The resource compiler %s could not be started\n",
				            CDisplayPath(compiler.Get()).Get());
			else if (exitCode >= 128)
				Log_Warning(LOG_QUARN1IMPORT, "The resource compiler was ended by signal %d\n", exitCode - 128);
			else
				Log_Warning(LOG_QUARN1IMPORT, "The resource compiler exited with code %d\n", exitCode);
			return -1;
		}
	}
	return 0;
}

// The portrait edits of pass-through files; only files this run created are edited. Which files they are is told by
// the archive's own names, not by the folders above the trees.
int EditPassThroughFiles(const WorkshopLists_t& lists)
{
	for (int i = 0; i < lists.m_PassThroughPaths.Count(); ++i)
	{
		const char* path = lists.m_PassThroughPaths[i].Get();
		const char* entry = lists.m_PassThroughEntries[i].Get();
		if (Z_stristr_fast(entry, "portraits.txt"))
		{
			const std::string backup = std::string(path) + ".bak";
			if (!WorkshopRunRecord().WasCreated(path) || ExistsOnDisk(backup))
			{
				Log_Error(LOG_QUARN1IMPORT,
				          "ERROR: %s was not created by this run; the workshop import does not edit quarn 1 files\n",
				          CDisplayPath((WorkshopRunRecord().WasCreated(path) ? backup : path).c_str()).Get());
				return -1;
			}
			WorkshopRunRecord().AddCreated(backup);
			PermitQuarn1Modification(backup.c_str());
			FixupPortraitBackgroundTextures(path);
			if (!UpdatePortraitFile(path))
				return -1;
			g_pFullFileSystem->RemoveFile(backup.c_str(), nullptr);
		}
		else if (Z_stristr_fast(entry, "manifest.txt"))
		{
			Log_Msg(LOG_QUARN1IMPORT, "TODO: make a quarn 2 zip manifest.\n");
		}
	}
	return 0;
}

// The scripts folder of the item's animations, from its model folder. Returns 0, or -1 when the model folder does
// not name the item's class.
int AddAnimationScriptsFolder(const WorkshopItem_t& item, CUtlVector<CUtlString>& folders)
{
	if (item.m_Class.IsEmpty())
		return 0;
	for (int i = folders.Count() - 1; i >= 0; --i)
	{
		const char* folder = folders[i].Get();
		if (!Z_stristr_fast(folder, "models\\items\\"))
			continue;
		const char* fromClass = Z_stristr_fast(folder, item.m_Class.Get());
		if (!fromClass)
		{
			LogRed("%s", "Could not find model under item class dir!\n");
			return -1;
		}
		CUtlString scripts("scripts\\zscripts\\animation\\items\\");
		scripts.Append(fromClass);
		folders.AddToTail(scripts);
		return 0;
	}
	return 0;
}

// The cleanup folders whose files a recursive scan lists: each once, and none that lies below another (the scan of
// that one lists its files), so that every new file is packed and shown once however the folders nest.
std::vector<int> OutermostFolders(const CUtlVector<CUtlString>& folders)
{
	std::unordered_set<std::string> keys;
	for (int i = 0; i < folders.Count(); ++i)
		keys.insert(FolderKey(folders[i].Get()));
	std::vector<int> outermost;
	std::unordered_set<std::string> taken;
	for (int i = 0; i < folders.Count(); ++i)
	{
		const std::string key = FolderKey(folders[i].Get());
		bool inner = false;
		for (size_t at = key.find('\\'); !inner && at != std::string::npos && at + 1 < key.size();
		     at = key.find('\\', at + 1))
			inner = keys.count(key.substr(0, at + 1)) != 0;
		if (!inner && taken.insert(key).second)
			outermost.push_back(i);
	}
	return outermost;
}

void CollectExportPairs(WorkshopLists_t& lists)
{
	const std::vector<int> folders = OutermostFolders(lists.m_CleanupFolders);
	for (const char* pathID : {"EXPORT_CONTENT", "EXPORT_GAME"})
	{
		for (const int i : folders)
		{
			CUtlVector<CUtlString> files;
			BuildFileList(lists.m_CleanupFolders[i].Get(), "*.*", pathID, true, files);
			for (int f = 0; f < files.Count(); ++f)
			{
				CBufferString full;
				if (!g_pFullFileSystem->RelativePathToFullPath(files[f].Get(), pathID, full, 0, 0))
					continue;
				CUtlString entry(files[f].Get());
				entry.FixSlashes('/');
				char fullPath[4096];
				_Z_strncpy(fullPath, full.Get(), sizeof(fullPath));
				Z_FixDoubleSlashes(fullPath);
				lists.m_ExportEntries.AddToTail(entry);
				lists.m_ExportPaths.AddToTail(CUtlString(fullPath));
			}
		}
	}
}

// Each folder in both trees of a side (content, then game) before the next folder.
void RemoveCleanupFolders(const CUtlVector<CUtlString>& folders, const char* contentID, const char* gameID)
{
	for (int i = 0; i < folders.Count(); ++i)
	{
		for (const char* pathID : {contentID, gameID})
		{
			CBufferString full;
			if (!g_pFullFileSystem->RelativePathToFullPath(folders[i].Get(), pathID, full, 0, 0))
				continue;
			Msg("\t-Removing dir: %s %s\n", CDisplayPath(folders[i].Get()).Get(), pathID);
			WorkshopRunRecord().RemoveCreatedBelow(full.Get());
		}
	}
}
} // namespace

CUtlString GetWorkshopResourceCompilerPath()
{
	if (!s_CompilerOverride.IsEmpty())
		return s_CompilerOverride;
	char executable[4096];
	if (!Plat_GetExecutablePathUTF8(executable, sizeof(executable)))
		return CUtlString("resourcecompiler");
	Z_StripFilename(executable);
	std::string path = std::string(executable) + "/resourcecompiler";
	return CUtlString(path.c_str());
}

void SetWorkshopResourceCompilerPath(const char* path)
{
	s_CompilerOverride.Set(path);
}

void AddCleanupPath(const char* fullPath, const char* pathId, CUtlVector<CUtlString>& folders)
{
	CCleanupFolderSet(folders).Add(fullPath, pathId);
}

int CleanupWorkshopImport(const CUtlVector<CUtlString>& folders, const CUtlVector<CUtlString>& passThroughFiles)
{
	Msg("\nCleaning up quarn 1 files...\n");
	RemoveCleanupFolders(folders, "IMPORT_CONTENT", "IMPORT_GAME");
	for (int i = 0; i < passThroughFiles.Count(); ++i)
	{
		const char* path = passThroughFiles[i].Get();
		if (!g_pFullFileSystem->FileExists(path, nullptr) || !WorkshopRunRecord().WasCreated(path))
			continue;
		Msg("\t-Removing file: %s\n", CDisplayPath(path).Get());
		g_pFullFileSystem->RemoveFile(path, nullptr);
		// Folders the run made for the file go with it.
		for (std::string folder = path; !folder.empty();)
		{
			const size_t slash = folder.find_last_of("/\\");
			if (slash == std::string::npos || slash == 0)
				break;
			folder.resize(slash);
			if (!WorkshopRunRecord().RemoveCreatedEmptyFolder(folder))
				break;
		}
	}

	CThreadCrossProcessMutex mutex("/AssetSystemSuspendFileChanges", true);
	if (mutex.Lock())
	{
		Msg("\nCleaning up quarn 2 files...\n");
		RemoveCleanupFolders(folders, "EXPORT_CONTENT", "EXPORT_GAME");
		mutex.Unlock();
	}

	// Parents of the item's folders, while the run left them empty.
	CUtlVector<CUtlString> parents;
	for (int i = 0; i < folders.Count(); ++i)
		parents.AddToTail(folders[i]);
	for (bool removed = true; removed;)
	{
		removed = false;
		for (int i = parents.Count() - 1; i >= 0; --i)
		{
			char parent[MAX_PATH];
			const std::string up = std::string(parents[i].Get()) + "..\\";
			if (!_Z_FixupPathName(parent, sizeof(parent), up.c_str(), '\\') || !parent[0] ||
			    std::strcmp(parent, "\\") == 0)
			{
				parents.Remove(i);
				continue;
			}
			parents[i].Set(parent);
		}
		for (int i = parents.Count() - 1; i >= 0; --i)
		{
			for (const char* pathID : {"IMPORT_CONTENT", "IMPORT_GAME", "EXPORT_CONTENT", "EXPORT_GAME"})
			{
				CBufferString full;
				if (!g_pFullFileSystem->RelativePathToFullPath(parents[i].Get(), pathID, full, 0, 0))
					continue;
				if (WorkshopRunRecord().RemoveCreatedEmptyFolder(full.Get()))
				{
					Msg("\t-Removing dir: %s\n", CDisplayPath(parents[i].Get()).Get());
					removed = true;
				}
			}
		}
	}
	return 0;
}

int ImportWorkshopItem(const char* zipPath, ImportOptions_t& options)
{
	options.m_bFlushPeriodically = false;
	// The import list names the item's files: recursing from each would also import every file of the same name
	// below its folder.
	options.m_bRecurse = false;
	SetVerbose(true);
	WorkshopRunRecord().Clear();
	ClearQuarn1ModificationPermits();

	if (!zipPath || !g_pFullFileSystem || !g_pFullFileSystem->FileExists(zipPath, nullptr))
	{
		Log_Error(LOG_QUARN1IMPORT, "ERROR: Unable to find zip file %s\n", CDisplayPath(zipPath ? zipPath : "").Get());
		return -1;
	}
	const CDisplayPath shownZip(StoredSpelling(zipPath).c_str());
	const CUtlString compiler = GetWorkshopResourceCompilerPath();
	if (::access(compiler.Get(), X_OK) != 0)
	{
		Log_Error(LOG_QUARN1IMPORT, "ERROR: The resource compiler %s is missing; a workshop item cannot be compiled\n",
		          CDisplayPath(compiler.Get()).Get());
		return -1;
	}

	std::string importRoot, exportRoot;
	if (!RootAbove("IMPORT_CONTENT", importRoot) || !RootAbove("EXPORT_CONTENT", exportRoot))
	{
		Log_Error(LOG_QUARN1IMPORT, "ERROR: The import and export content search paths are needed for %s\n",
		          shownZip.Get());
		return -1;
	}
	const char* fileName = Z_UnqualifiedFileName(zipPath);
	const std::string fixedPath = importRoot + "/" + fileName;
	const std::string newPath = exportRoot + "/" + fileName;
	if (fixedPath.size() >= MAX_PATH || newPath.size() >= MAX_PATH)
	{
		Log_Error(LOG_QUARN1IMPORT, "ERROR: The zip path %s is longer than %d characters\n",
		          CDisplayPath((fixedPath.size() >= MAX_PATH ? fixedPath : newPath).c_str()).Get(), MAX_PATH - 1);
		return -1;
	}
	// The new archive is written straight to disk, past the guard of the old trees: an export folder set up inside
	// an old tree would put it there.
	if (IsPathInQuarn1Tree(newPath.c_str()))
	{
		Log_Error(LOG_QUARN1IMPORT, "ERROR: The new zip file %s would lie in a quarn 1 tree, which is never written\n",
		          CDisplayPath(newPath.c_str()).Get());
		return -1;
	}
	// The temporary and the new archive never take the place of the submitted one.
	for (const std::string* path : {&fixedPath, &newPath})
	{
		if (SameFile(zipPath, *path))
		{
			Log_Error(LOG_QUARN1IMPORT, "ERROR: The zip file %s lies where the import writes %s; move it first\n",
			          shownZip.Get(), CDisplayPath(path->c_str()).Get());
			return -1;
		}
	}
	if (ExistsOnDisk(fixedPath))
	{
		Log_Warning(LOG_QUARN1IMPORT, "%s already exists; the workshop import never replaces a quarn 1 file\n",
		            CDisplayPath(fixedPath.c_str()).Get());
		Log_Warning(LOG_QUARN1IMPORT, "CreateFile Failed - Unable to create ZIP file %s.\n",
		            CDisplayPath(fixedPath.c_str()).Get());
		return -1;
	}

	std::unique_ptr<IZip, ArchiveDeleter_t> fixed(CreateZipArchive(nullptr, false));
	std::unique_ptr<IZip, ArchiveDeleter_t> input(fixed ? CreateZipArchive(nullptr, false) : nullptr);
	if (!fixed || !input)
	{
		Log_Warning(LOG_QUARN1IMPORT, "CreateZip Failed - %s\n", CDisplayPath(fixedPath.c_str()).Get());
		return -1;
	}

	CUtlBuffer submitted;
	if (!g_pFullFileSystem->ReadFile(zipPath, nullptr, submitted))
	{
		Log_Warning(LOG_QUARN1IMPORT, "Quarn 1 ZIP read Failed: Bad or missing zip file, failed to read '%s'\n",
		            shownZip.Get());
		return -1;
	}
	uint16 compression = 0;
	if (!input->ProbeBuffer(submitted.Base(), submitted.TellPut(), compression))
	{
		Log_Warning(LOG_QUARN1IMPORT, "Quarn 1 ZIP read Failed: No files found in zip '%s'\n", shownZip.Get());
		// An archive cut short (a broken download) has lost its end record: say so rather than leave the user
		// believing it holds nothing. An archive that really is empty loads without a problem.
		if (!input->LoadFromBuffer(submitted.Base(), submitted.TellPut()))
			ReportDamagedArchive(*input, shownZip.Get());
		return -1;
	}
	if (compression != 0)
	{
		Log_Warning(LOG_QUARN1IMPORT, "%s",
		            "Quarn 1 ZIP file has incorrect compression, needs to be saved with no compression.\nOpen zip in "
		            "winrar\n\tTools->Convert archive then press Compression button.\n\tArchive format: "
		            "zip\n\tCompression method: store\n\tUpdate mode: update and replace files.\n\tHit save then "
		            "ok.\n");
		return -1;
	}
	// A damaged archive would lose the entries that cannot be read, or read them as empty files.
	if (!input->LoadFromBuffer(submitted.Base(), submitted.TellPut()))
	{
		ReportDamagedArchive(*input, shownZip.Get());
		Log_Error(LOG_QUARN1IMPORT, "ERROR: Nothing of %s was unpacked; save it again with the zip tool\n",
		          shownZip.Get());
		return -1;
	}
	submitted.Purge();

	WorkshopItem_t item;
	const int described = DescribeItem(*input, item);
	if (described != 1)
		return described;

	WorkshopLists_t lists;
	if (BuildFixedArchive(*input, *fixed, shownZip.Get(), importRoot, item, lists) != 1)
		return -1;
	input.reset();

	// From here on files are written.
	const int fixedFile = CreateNewFile(fixedPath);
	if (fixedFile < 0)
	{
		Log_Warning(LOG_QUARN1IMPORT, "CreateFile Failed - Unable to create ZIP file %s.\n",
		            CDisplayPath(fixedPath.c_str()).Get());
		return -1;
	}
	if (!WriteArchiveFile(*fixed, fixedPath, fixedFile))
		return -1;
	const bool unpacked = UnpackFixedArchive(*fixed, importRoot, lists);
	fixed.reset();
	g_pFullFileSystem->RemoveFile(fixedPath.c_str(), nullptr);
	if (!unpacked)
	{
		Log_Error(LOG_QUARN1IMPORT, "ERROR: Unable to unpack %s into %s\n", shownZip.Get(),
		          CDisplayPath(importRoot.c_str()).Get());
		RollBackExtraction(lists, importRoot);
		return -1;
	}
	for (int i = 0; i < lists.m_Import.Count(); ++i)
		PermitQuarn1Modification(lists.m_Import[i].Get());
	for (int i = 0; i < lists.m_PassThroughPaths.Count(); ++i)
	{
		if (WorkshopRunRecord().WasCreated(lists.m_PassThroughPaths[i].Get()))
			PermitQuarn1Modification(lists.m_PassThroughPaths[i].Get());
	}

	for (int i = 0; i < lists.m_Import.Count(); ++i)
	{
		if (!g_pFullFileSystem->FileExists(lists.m_Import[i].Get(), nullptr))
		{
			LogRed("ERROR: File does not exist! Fix workshop importer! %s\n",
			       CDisplayPath(lists.m_Import[i].Get()).Get());
			return -1;
		}
	}

	// Only the clean-up needs to tell the run's new files from older ones in the new trees, and walking those trees
	// costs as much as the mod is large.
	const bool cleanup = CommandLine()->HasParm(CUtlStringToken("-cleanup"));
	if (cleanup)
		WorkshopRunRecord().SnapshotExportTrees();
	if (ImportFiles(lists.m_Import, &options, &lists.m_Compile) == -1)
		return -1;

	std::string exportContent;
	FirstFolderOf("EXPORT_CONTENT", exportContent);
	for (int i = 0; i < lists.m_Particles.Count(); ++i)
	{
		const char* path = lists.m_Particles[i].Get();
		CBufferString relative;
		if (!g_pFullFileSystem->FullPathToRelativePathEx(path, "IMPORT_GAME", relative))
		{
			Log_Error(LOG_QUARN1IMPORT, "ERROR: The particle file %s is not in the quarn 1 game folder\n",
			          CDisplayPath(path).Get());
			return -1;
		}
		relative.FixSlashes('\\');
		CUtlString folder(relative.Get());
		folder = folder.StripExtension();
		folder.Append("\\");
		lists.m_CleanupFolders.AddToTail(folder);
		CUtlString particles((exportContent + folder.Get() + "*.zpcf").c_str());
		particles.FixSlashes('/');
		lists.m_Compile.AddToTail(particles);
	}

	const int compiled = RunResourceCompiler(compiler, lists.m_Compile);
	if (cleanup)
		WorkshopRunRecord().RecordNewExportFiles();
	if (compiled != 0)
		return -1;
	if (EditPassThroughFiles(lists) != 0)
		return -1;

	Msg("Adding files to quarn 2 zip: \n");
	if (AddAnimationScriptsFolder(item, lists.m_CleanupFolders) != 0)
		return -1;
	CollectExportPairs(lists);

	// Every new file is packed before the archive file is made: one that cannot be read fails the import, and an
	// archive of the same name from an earlier run is not replaced by one that lacks it.
	std::unique_ptr<IZip, ArchiveDeleter_t> packed(CreateZipArchive(nullptr, false));
	if (!packed)
	{
		Log_Warning(LOG_QUARN1IMPORT, "CreateZip Failed - %s\n", CDisplayPath(newPath.c_str()).Get());
		return -1;
	}
	const auto pack = [&](const CUtlString& entry, const CUtlString& path)
	{
		Msg("\t%s  %s\n", entry.Get(), CDisplayPath(path.Get()).Get());
		if (packed->AddFileFromDisk(entry.Get(), path.Get()))
			return true;
		Log_Error(LOG_QUARN1IMPORT, "ERROR: Unable to read %s for the quarn 2 zip %s; the zip is not written\n",
		          CDisplayPath(path.Get()).Get(), CDisplayPath(newPath.c_str()).Get());
		return false;
	};
	for (int i = 0; i < lists.m_ExportEntries.Count(); ++i)
	{
		if (!pack(lists.m_ExportEntries[i], lists.m_ExportPaths[i]))
			return -1;
	}
	for (int i = 0; i < lists.m_PassThroughEntries.Count(); ++i)
	{
		if (!pack(lists.m_PassThroughEntries[i], lists.m_PassThroughPaths[i]))
			return -1;
	}
	int newFile = -1;
	{
		CBufferString resolved;
		Plat_ResolvePathCase(newPath.c_str(), resolved);
		newFile = ::open(resolved.Get(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	}
	if (newFile < 0)
	{
		Log_Warning(LOG_QUARN1IMPORT, "CreateFile Failed - Unable to create quarn 2 ZIP file %s.\n",
		            CDisplayPath(newPath.c_str()).Get());
		return -1;
	}
	if (!WriteArchiveFile(*packed, newPath, newFile))
		return -1;
	packed.reset();

	if (cleanup)
	{
		CleanupWorkshopImport(lists.m_CleanupFolders, lists.m_PassThroughPaths);
		return 0;
	}
	LoggingSystem_Log(LOG_QUARN1IMPORT, LS_MESSAGE, ImportColors::Green, "%s", kRule);
	LoggingSystem_Log(LOG_QUARN1IMPORT, LS_MESSAGE, ImportColors::Green, "Success! Wrote quarn 2 workshop zip to: %s\n",
	                  CDisplayPath(newPath.c_str()).Get());
	LoggingSystem_Log(LOG_QUARN1IMPORT, LS_MESSAGE, ImportColors::Green, "%s", kRule);
	return 0;
}
