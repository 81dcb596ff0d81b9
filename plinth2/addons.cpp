// Addons: named bundles of game files mounted in front of the mod on "GAME" (and "DEFAULT_WRITE_PATH",
// "CONTENT"), counted per name. Pack files cannot be read here: a pack addon is reported and left unmounted.
#include <plinth2/plinth2appsystemdict.h>

#include <keyvalues3/kv3file.h>
#include <keyvalues3/keyvalues3.h>
#include <plinth0/bufferstring.h>
#include <plinth0/commandline.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/modpath.h>
#include <plinth0/plat_system.h>
#include <plinth0/searchpathutils.h>
#include <plinth0/utlbuffer.h>
#include <plinth2/plinth2switches.h>

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <unordered_set>
#include <vector>

// The file system matches '.' literally, so "every entry" is "*" here where it was "*.*".
namespace
{
// Name token of the one kind of top-level table that ParseAddonInfoText leaves in place instead of
// moving it into "map_options".
constexpr uint32 kKeptTableToken = 0xE639531Cu;

CUtlVector<CUtlString> SearchPathList(const char* pathID, bool withPacks = false)
{
	CUtlVector<CUtlString> list;
	GetSearchPathList(list, withPacks, pathID);
	return list;
}

// Only a leading integer is read, and zero does not count: "123" and "123abc" are numeric, "0" and
// "abc" are not. Numeric names are located through GetAddonPath, the others by joining them to a
// root.
bool IsNumericAddonName(const char* name)
{
	long long value = 0;
	return std::sscanf(name, "%lld", &value) == 1 && value != 0;
}

bool EndsWithCaseBlind(const char* text, const char* suffix)
{
	const size_t length = std::strlen(text);
	const size_t suffixLength = std::strlen(suffix);
	// The length is compared first, or a text shorter than the suffix would be read from before
	// its start.
	return length >= suffixLength && strcasecmp(text + length - suffixLength, suffix) == 0;
}

bool ReadTextFile(const char* fileName, const char* pathID, CUtlBuffer& buffer)
{
	if (!g_pFullFileSystem || !g_pFullFileSystem->ReadFile(fileName, pathID, buffer))
		return false;
	// The parsers take a plain C string through BufferText, so the file's bytes need a closing
	// zero.
	buffer.PutChar('\0');
	return true;
}

// A dependency names a folder under the first addon root. The addon's own file lists them, so a name that is
// empty, absolute or climbs out of the root with ".." would put any folder of the disk in front of "GAME".
bool NamesFolderUnderRoot(const char* name)
{
	// name[1] can be read here because name[0] is known not to be the terminator.
	if (!name[0] || name[0] == '/' || name[0] == '\\' || name[1] == ':')
		return false;
	// Counts the folders below the root after each component: "a/../b" goes 1, 0, 1 and passes,
	// "a/../../b" reaches -1 and is refused at once, and "a/.." ends at 0, which is the root
	// itself, and is refused too.
	int depth = 0;
	for (const char* p = name; *p;)
	{
		const char* end = p;
		while (*end && *end != '/' && *end != '\\')
			++end;
		const size_t length = size_t(end - p);
		if (length == 2 && p[0] == '.' && p[1] == '.')
		{
			if (--depth < 0)
				return false;
		}
		else if (length > 0 && !(length == 1 && p[0] == '.'))
		{
			++depth;
		}
		// Skips one separator. A doubled one leaves an empty component for the next round, which
		// does not change the depth.
		p = *end ? end + 1 : end;
	}
	return depth > 0;
}

// A published dependency's source folder is named by the publish data beside its pack, which comes with the addon as
// its dependency list does: it is mounted only when it names a folder under the addon root. Without publish data
// there is no source folder, and the root itself is not one.
bool IsMountableSourceFolder(const char* dependency, const char* sourceFolder)
{
	if (!sourceFolder[0])
		return false;
	if (NamesFolderUnderRoot(sourceFolder))
		return true;
	Warning("Source folder '%s' of addon dependency '%s' does not name a folder under the addon root; it is ignored\n",
	        sourceFolder, dependency);
	return false;
}

void AddDependency(const char* name, CUtlVector<CUtlString>& out)
{
	if (!NamesFolderUnderRoot(name))
	{
		Warning("Addon dependency '%s' does not name a folder under the addon root; it is ignored\n", name);
		return;
	}
	out.AddToTail(CUtlString(name));
}

// The string elements of a "Dependencies" member: an array, or one string.
void CollectDependencies(KeyValues3* info, CUtlVector<CUtlString>& out)
{
	// A null info, a missing member or one of another type leaves out as it was. Elements that are
	// not strings are skipped, and each name still has to pass AddDependency.
	KeyValues3* dependencies = info ? info->FindMemberNoHint("Dependencies") : nullptr;
	if (!dependencies)
		return;
	if (dependencies->IsString())
	{
		AddDependency(dependencies->GetString(), out);
		return;
	}
	if (!dependencies->IsArray())
		return;
	for (int i = 0; i < dependencies->GetArrayElementCount(); ++i)
		if (KeyValues3* element = dependencies->GetArrayElement(i); element && element->IsString())
			AddDependency(element->GetString(), out);
}

// The "addoninfo.txt" of one addon folder.
CBufferString AddonInfoPath(const char* folder)
{
	CBufferString path(folder);
	path.ExtendPath("addoninfo.txt", '/');
	return path;
}

// The result is terminated only if the buffer was filled by ReadTextFile.
const char* BufferText(CUtlBuffer& buffer)
{
	return static_cast<const char*>(buffer.Base());
}
} // namespace

// KV3 text is loaded as it stands. KV1 text is reshaped after loading: a "maps" string such as "a
// b" becomes the array "a", "b", and the top-level tables become entries of a "map_options" array,
// each with its old key stored as "map". Returns false only when the text does not load.
bool ParseAddonInfoText(KeyValues3* out, const char* text, const char* fileName)
{
	CUtlString error;
	if (LooksLikeKV3TextData(text))
		return LoadKV3FromKV3OrKV1(out, &error, text, fileName);
	if (!LoadKV3FromKV1Text_Translated(out, &error, text, fileName))
		return false;

	KeyValues3* maps = out->FindMemberNoHint("maps");
	if (maps && (maps->GetType() == KV3_TYPE_INT || maps->GetType() == KV3_TYPE_UINT ||
	             maps->GetType() == KV3_TYPE_DOUBLE))
	{
		// One map name that reads as a number was made one by the translation; the untranslated text gives the name
		// as the file spells it.
		KeyValues3 untranslated(KV3_TYPE_TABLE);
		KeyValues3* spelt = LoadKV3FromKV1Text(&untranslated, &error, text, fileName)
		                        ? untranslated.FindMemberNoHint("maps")
		                        : nullptr;
		if (spelt && spelt->IsString())
			maps->SetString(spelt->GetString());
	}
	if (maps && maps->IsString())
	{
		// The names are copied out before the member is made an array, because p walks the string
		// that the member itself holds. Runs of blanks count as one separator, and a string of
		// blanks gives an empty array.
		CUtlVector<CUtlString> names;
		const char* p = maps->GetString();
		while (*p)
		{
			while (*p == ' ' || *p == '\t')
				++p;
			const char* start = p;
			while (*p && *p != ' ' && *p != '\t')
				++p;
			if (p > start)
				names.AddToTail(CUtlString(start, int(p - start)));
		}
		maps->SetToEmptyArray();
		for (int i = 0; i < names.Count(); ++i)
			maps->ArrayAddToTail()->SetString(names[i].Get());
	}

	// Copy the tables into "map_options" last to first, then drop them from the top level in one pass: removing
	// them one at a time would shift the members above each, a cost of the square of their count.
	KeyValues3* mapOptions = nullptr;
	// Flags are kept by position as counted before "map_options" can be appended. Appending does
	// not shift earlier positions, and the second pass takes any position beyond this size as not
	// moved.
	std::vector<bool> moved(size_t(out->GetMemberCount()), false);
	for (int position = int(moved.size()) - 1; position >= 0; --position)
	{
		KeyValues3* member = out->GetMember(position);
		if (!member || !member->IsTable() || out->GetMemberName(position).m_nToken == kKeptTableToken)
			continue;
		const char* name = out->GetMemberNameText(position);
		// The collecting member must not be moved into itself.
		if (CUtlString(name).IsEqual_FastCaseInsensitive("map_options"))
			continue;
		if (!mapOptions)
		{
			// The text's own "map_options" (one table, or a repeated key read as an array) keeps its entries first;
			// one made here goes last, after every member that stays.
			mapOptions = out->FindOrCreateMember("map_options");
			if (mapOptions->IsTable())
			{
				// The single table is copied aside first, since making the member an array drops
				// its contents; the copy then becomes element 0.
				KeyValues3 own(*mapOptions);
				mapOptions->SetToEmptyArray();
				mapOptions->ArrayAddToTail()->CopyFrom(own);
			}
			else if (!mapOptions->IsArray())
			{
				mapOptions->SetToEmptyArray();
			}
		}
		// The walk runs backwards, so tables "a" and "b" in that order in the text give the
		// entries "b" and then "a".
		KeyValues3* option = mapOptions->ArrayAddToTail();
		option->CopyFrom(*member);
		option->SetMemberString("map", name);
		moved[size_t(position)] = true;
	}
	if (mapOptions)
	{
		// The members that stay are moved over in their old order under the same token and text,
		// and then replace the whole table at once.
		KeyValues3 kept(KV3_TYPE_TABLE);
		for (int position = 0; position < out->GetMemberCount(); ++position)
		{
			if (position < int(moved.size()) && moved[size_t(position)])
				continue;
			const KV3MemberName_t name(out->GetMemberName(position).m_nToken, -1, out->GetMemberNameText(position));
			kept.FindOrCreateMember(name)->MoveFrom(*out->GetMember(position));
		}
		out->MoveFrom(kept);
	}
	out->RemoveMemberByName("_root_keyname");
	return true;
}

// The symbol id of a name doubles as its index into m_AddonMountCounts, m_AddonInfos and
// m_AddonInfoFromFile. A valid index means only that the name was registered once; whether the
// addon is mounted is told by its count.
int CPlinth2AppSystemDict::FindAddonIndex(const char* name) const
{
	const CUtlSymbol symbol = m_AddonNames.Find(name);
	return symbol.IsValid() ? int(symbol) : -1;
}

// Ids are given out one after another, so a new name lengthens the three parallel vectors by one
// entry and a known name adds nothing. The vectors must grow together, as one index serves them
// all. Unmounting keeps the entry, so an addon mounted again gets the same index.
int CPlinth2AppSystemDict::RegisterAddonName(const char* name)
{
	const int index = int(m_AddonNames.AddString(name));
	while (m_AddonMountCounts.Count() <= index)
	{
		m_AddonMountCounts.AddToTail(0);
		m_AddonInfos.AddToTail(nullptr);
		m_AddonInfoFromFile.AddToTail(false);
	}
	return index;
}

int32 CPlinth2AppSystemDict::GetAddonMountCount(const char* name) const
{
	const int index = FindAddonIndex(name);
	return index >= 0 ? m_AddonMountCounts[index] : 0;
}

// The dictionary keeps ownership. The pointer ends with the last UnmountAddon of that name or when
// ReadAddonInfo replaces the info, so it must not be held across mount changes.
const KeyValues3* CPlinth2AppSystemDict::FindAddonInfo(const char* name) const
{
	const int index = FindAddonIndex(name);
	return index >= 0 ? m_AddonInfos[index] : nullptr;
}

// Splits what the caller passed into the name used for counting and an optional place on disk.
// "/x/foo" gives the name "foo" and the location "/x/foo"; "123" keeps its name and gets whatever
// GetAddonPath finds; "foo" gets an empty location, which tells MountAddon and UnmountAddon to go
// through the addon roots.
void CPlinth2AppSystemDict::NameAddon(const char* text, CUtlString& name, CUtlString& location)
{
	location.Set("");
	if (text[0] == '/' || text[0] == '\\' || (text[0] && text[1] == ':'))
	{
		CUtlString path(text);
		name = path.GetBaseFilename();
		location.Set(text);
		return;
	}
	name.Set(text);
	if (IsNumericAddonName(text))
		GetAddonPath(&location, text);
}

// Permission is a counter, so pairs of calls can nest: true, true, false leaves 1 and changes are
// still allowed. A false without an earlier true takes it to -1, which is fatal. The value tested
// is the result of the atomic update itself, so a change from another thread cannot come between
// the two.
void CPlinth2AppSystemDict::SetAllowAddonChanges(bool allow)
{
	const int32 count = (m_nAllowAddonChanges += allow ? 1 : -1);
	if (count < 0)
		Plat_FatalError("Mismatched CPlinth2AppSystemDict::SetAllowAddonChanges!!!\n");
}

// With the setting on, addon folders are refused in a game or windowless run outside tools mode.
// Without gameinfo nothing is restricted.
bool CPlinth2AppSystemDict::IsFlatFileRestricted()
{
	KeyValues* gameInfo = GetGameInfo();
	const bool restrict = gameInfo && gameInfo->GetInt("AddonConfig/RestrictFlatFileAddonsToTools", 0) != 0;
	return restrict && !IsInToolsMode() && (IsGame() || IsNoWindow());
}

// Defaults to yes, both when gameinfo is absent and when it lacks the key.
bool CPlinth2AppSystemDict::AddonsChangeDefaultWritePath()
{
	KeyValues* gameInfo = GetGameInfo();
	return !gameInfo || gameInfo->GetInt("FileSystem/AddonsChangeDefaultWritePath", 1) != 0;
}

// Sources are tried in order: the command line switch, the resolver, then each "ADDONS" root. A
// switch value is returned for whatever name is asked and is not checked on disk. An empty out
// means that nothing was found.
void CPlinth2AppSystemDict::GetAddonPath(CUtlString* out, const char* name)
{
	if (!out)
		return;
	out->Set("");
	if (!name)
		return;
	const char* switchValue = CommandLine()->ParmValue(Plinth2Switch::kAddonPath, nullptr);
	if (switchValue && switchValue[0])
	{
		out->Set(switchValue);
		return;
	}
	if (m_pAddonPathResolver && m_pAddonPathResolver->ResolveAddonPath(name, out))
		return;
	// A resolver that returned false may still have written to out.
	out->Set("");
	const CUtlVector<CUtlString> roots = SearchPathList("ADDONS");
	for (int i = 0; i < roots.Count(); ++i)
	{
		// The name is joined without a separator, so a root has to end with one. The same holds
		// wherever a root and a name are appended in this file.
		CBufferString candidate(roots[i].Get());
		candidate.Append(name);
		if (g_pFullFileSystem && g_pFullFileSystem->FileExists(candidate.Get()))
		{
			out->Set(candidate.Get());
			return;
		}
	}
}

// Gives the "source_folder" value from the publish_data.txt that lies in the same folder as the
// addon's pack. Only numeric names have one; for others, or when the file does not load, out stays
// empty. The value is raw text from that file, so callers check it before they build a path from
// it.
void CPlinth2AppSystemDict::GetAddonSourceFolder(CUtlString* out, const char* name)
{
	if (!out)
		return;
	out->Set("");
	if (!name || !IsNumericAddonName(name) || !g_pFullFileSystem)
		return;
	CUtlString addonPath;
	GetAddonPath(&addonPath, name);
	CBufferString publishData(addonPath.Get());
	publishData.ExtractFilePath();
	publishData.Append("publish_data.txt");
	KeyValues* data = new KeyValues("publish_data");
	if (data->LoadFromFile(g_pFullFileSystem, publishData.Get()))
		out->Set(data->GetString("source_folder"));
	// The string read above belongs to data, so it has to be in out before this.
	data->deleteThis();
}

bool CPlinth2AppSystemDict::GetAddonsDirectory(CBufferString* out)
{
	const CUtlVector<CUtlString> roots = SearchPathList("ADDONS");
	if (roots.Count() == 0)
	{
		Warning("GetAddonsDirectory: Failed to find ADDONS search path.\n");
		return false;
	}
	// A null out is allowed and only asks whether a root exists. When there are several, the first
	// is the answer.
	if (out)
		out->Set(roots[0].Get());
	return true;
}

bool CPlinth2AppSystemDict::GetAddonsContentDirectory(CBufferString* out)
{
	const CUtlVector<CUtlString> roots = SearchPathList("CONTENTADDONS");
	if (roots.Count() == 0)
	{
		Warning("GetAddonsContentDirectory: Failed to find CONTENTADDONS search path.\n");
		return false;
	}
	if (out)
		out->Set(roots[0].Get());
	return true;
}

void CPlinth2AppSystemDict::ReadAddonDependencies(const char* folder, CUtlVector<CUtlString>& out)
{
	// Dependencies are off unless gameinfo turns them on, so without gameinfo none are read.
	KeyValues* gameInfo = GetGameInfo();
	if (!gameInfo || gameInfo->GetInt("FileSystem/AllowAddonDependencies", 0) == 0)
		return;
	CUtlBuffer buffer;
	// The full path is read with no path ID, so that only this folder's own file can answer.
	if (!ReadTextFile(AddonInfoPath(folder).Get(), nullptr, buffer))
		return;
	KeyValues3 info;
	if (ParseAddonInfoText(&info, BufferText(buffer), "addoninfo.txt"))
		CollectDependencies(&info, out);
}

// Dependencies go on "GAME" as bare search paths: they get no registered name, no mount count and
// no info, and their own dependencies are not followed. A plain name is a folder under the first
// root; a numeric one is a pack. Each folder is added at the head, so of two folders "a" and "b"
// the later one, "b", is searched first. The names must have come through AddDependency, since
// they are joined to the root unchecked.
void CPlinth2AppSystemDict::MountDependencies(const CUtlVector<CUtlString>& dependencies)
{
	const CUtlVector<CUtlString> roots = SearchPathList("ADDONS");
	const char* firstRoot = roots.Count() ? roots[0].Get() : "";
	for (int i = 0; i < dependencies.Count(); ++i)
	{
		const char* name = dependencies[i].Get();
		if (!IsNumericAddonName(name))
		{
			CBufferString folder(firstRoot);
			folder.Append(name);
			g_pFullFileSystem->AddSearchPath(folder.Get(), "GAME", PATH_ADD_TO_HEAD, 2);
			continue;
		}
		CUtlString resolved;
		GetAddonPath(&resolved, name);
		// The source folder of a published dependency is used only in tools mode with an addon
		// named on the command line. It is added besides the pack, not in its place.
		const char* addonSwitch = CommandLine()->ParmValue(Plinth2Switch::kAddon, nullptr);
		if (addonSwitch && addonSwitch[0] && IsInToolsMode())
		{
			CUtlString source;
			GetAddonSourceFolder(&source, name);
			if (IsMountableSourceFolder(name, source.Get()))
			{
				CBufferString folder(firstRoot);
				folder.Append(source.Get());
				g_pFullFileSystem->AddSearchPath(folder.Get(), "GAME", PATH_ADD_TO_HEAD, 2);
			}
		}
		if (!g_pFullFileSystem->AddPackFile(resolved.Get(), "GAME"))
			Warning("Addon pack '%s' cannot be read: pack files are not supported\n", resolved.Get());
	}
}

// Works out the folder and pack names again the way MountDependencies did, as nothing records what
// was mounted. The first root, the switches and the publish data therefore have to be the same at
// both times, or a path would stay behind.
void CPlinth2AppSystemDict::UnmountDependencies(const CUtlVector<CUtlString>& dependencies, const char* pathID)
{
	const CUtlVector<CUtlString> roots = SearchPathList("ADDONS");
	const char* firstRoot = roots.Count() ? roots[0].Get() : "";
	for (int i = 0; i < dependencies.Count(); ++i)
	{
		const char* name = dependencies[i].Get();
		if (!IsNumericAddonName(name))
		{
			CBufferString folder(firstRoot);
			folder.Append(name);
			g_pFullFileSystem->RemoveSearchPath(folder.Get(), pathID);
			continue;
		}
		CUtlString resolved;
		GetAddonPath(&resolved, name);
		if (IsInToolsMode())
		{
			// Tests the folder with NamesFolderUnderRoot directly, as IsMountableSourceFolder
			// would repeat the warning already given on mounting.
			CUtlString source;
			GetAddonSourceFolder(&source, name);
			// Only a source folder that mounting accepted is on the path; the root itself never is.
			if (source.Get()[0] && NamesFolderUnderRoot(source.Get()))
			{
				CBufferString folder(firstRoot);
				folder.Append(source.Get());
				g_pFullFileSystem->RemoveSearchPath(folder.Get(), pathID);
			}
		}
		g_pFullFileSystem->RemovePackFile(resolved.Get(), pathID);
	}
}

void CPlinth2AppSystemDict::AddAddonFolder(const char* folder, bool withDependencies)
{
	g_pFullFileSystem->AddSearchPath(folder, "GAME", PATH_ADD_TO_HEAD, 2);
	if (!withDependencies)
		return;
	CUtlVector<CUtlString> dependencies;
	ReadAddonDependencies(folder, dependencies);
	if (dependencies.Count() == 0)
		return;
	// Re-added after its dependencies so that it is searched before them.
	g_pFullFileSystem->RemoveSearchPath(folder, "GAME");
	// With the dependency folders "a" and "b", "GAME" is then searched in the order folder, "b",
	// "a", and after them the paths that were there before.
	MountDependencies(dependencies);
	g_pFullFileSystem->AddSearchPath(folder, "GAME", PATH_ADD_TO_HEAD, 2);
}

bool CPlinth2AppSystemDict::AddAddonPack(const char* pack, bool /*withDependencies*/)
{
	// No pack reader exists, so neither the pack nor its dependencies (listed inside it) can be mounted.
	if (g_pFullFileSystem->AddPackFile(pack, "GAME"))
		return true;
	Warning("Addon pack '%s' cannot be read: pack files are not supported\n", pack);
	return false;
}

void CPlinth2AppSystemDict::RemoveAddonFolder(const char* folder, const char* pathID, bool withDependencies)
{
	CUtlVector<CUtlString> dependencies;
	// Dependencies are mounted on "GAME" alone, so there is nothing to collect for another path
	// ID.
	if (withDependencies && pathID && strcasecmp(pathID, "GAME") == 0)
	{
		// The addon's own info names them: it is the first "addoninfo.txt" while the addon is in front.
		CUtlBuffer buffer;
		KeyValues* gameInfo = GetGameInfo();
		if (gameInfo && gameInfo->GetInt("FileSystem/AllowAddonDependencies", 0) != 0 &&
		    ReadTextFile(AddonInfoPath(folder).Get(), nullptr, buffer))
		{
			KeyValues3 info;
			if (ParseAddonInfoText(&info, BufferText(buffer), "addoninfo.txt"))
				CollectDependencies(&info, dependencies);
		}
	}
	// UnmountAddonFromPath calls this for each root, whether or not the addon was mounted from it.
	// The dependencies are taken off only if this folder really was on the path.
	if (g_pFullFileSystem->RemoveSearchPath(folder, pathID) && dependencies.Count())
		UnmountDependencies(dependencies, pathID);
}

void CPlinth2AppSystemDict::RemoveAddonPack(const char* pack, const char* pathID, bool /*withDependencies*/)
{
	g_pFullFileSystem->RemovePackFile(pack, pathID);
}

// The addon's own file: that of the folder just mounted in front of "GAME", or, for a pack the file system took, the
// first on "GAME". A folder is read directly: through "GAME", a folder without the file would take that of whatever
// lies behind it (an addon mounted earlier, the mod itself), with its dependencies and maps.
void CPlinth2AppSystemDict::ReadAddonInfo(int index, const char* folder, bool packMounted)
{
	// Frees the info of an earlier mount; a null entry is fine here. From here on the entry is
	// never null, even if no file is found.
	delete m_AddonInfos[index];
	KeyValues3* info = new KeyValues3(KV3_TYPE_TABLE);
	m_AddonInfos[index] = info;
	// Tells an empty table that stands for "no file" from one that was read, which GetAddonInfo
	// needs to know.
	m_AddonInfoFromFile[index] = false;
	CUtlBuffer buffer;
	const bool read = folder ? ReadTextFile(AddonInfoPath(folder).Get(), nullptr, buffer)
	                         : packMounted && ReadTextFile("addoninfo.txt", "GAME", buffer);
	if (!read)
		return;
	if (ParseAddonInfoText(info, BufferText(buffer), "addoninfo.txt"))
		m_AddonInfoFromFile[index] = true;
	else
		Warning("Addon '%s': addoninfo.txt does not parse\n", m_AddonNames.String(CUtlSymbol(UtlSymId_t(index))));
}

// Only the first mount of a name touches the search paths; later ones just raise the count. The
// first one tries the official packs where they are enabled, then a location given by NameAddon,
// then a folder or pack of that name under each addon root, followed by the content folders. Text
// that is null or empty, or a missing file system, returns false before anything is counted.
bool CPlinth2AppSystemDict::MountAddon(const char* text, bool withDependencies)
{
	if (!text || !text[0] || !g_pFullFileSystem)
		return false;
	CUtlString name, location;
	NameAddon(text, name, location);

	// Callers must hold permission through SetAllowAddonChanges(true). The test comes after
	// NameAddon so that the message can give the name.
	if (m_nAllowAddonChanges.load() == 0)
		Plat_FatalError("You are trying to mount addon '%s' but SetAllowAddonChanges is false which probably means you "
		                "shouldn't be calling this directly.\n",
		                name.Get());
	// In tools mode only the addon it was launched with may be mounted, compared without regard to
	// case. This has to come before the name is registered and counted.
	if (m_bToolsAddonActive && !name.IsEqual_FastCaseInsensitive(m_ToolsAddonName))
	{
		Warning("WARNING: You are trying to mount an addon (%s) in tools mode that is different from the addon tools "
		        "mode was launched with (%s).\n",
		        name.Get(), m_ToolsAddonName.Get());
		return false;
	}

	const int index = RegisterAddonName(name.Get());
	// The test sees the count before the increment: the first mount sees 0 and goes on, the second
	// sees 1, leaves 2 behind and returns.
	if (m_AddonMountCounts[index]++ >= 1)
		return true;

	KeyValues* gameInfo = GetGameInfo();
	const bool useOfficial = gameInfo && gameInfo->GetInt("AddonConfig/UseOfficialAddons", 0) != 0;
	if ((IsGame() || IsNoWindow()) && useOfficial && !(IsRunningOnCustomerMachine() && IsInToolsMode()))
	{
		// For "foo" this looks for "foo/foo.zpk" in each official root, starting at the last one.
		// The first hit ends the mount, so the ordinary roots are not searched.
		const CUtlVector<CUtlString> officialRoots = SearchPathList("OFFICIAL_ADDONS", true);
		for (int i = officialRoots.Count() - 1; i >= 0; --i)
		{
			CBufferString pack;
			pack.Format("%s%s/%s.zpk", officialRoots[i].Get(), name.Get(), name.Get());
			if (g_pFullFileSystem->FileExists(pack.Get()) || PackFileExists(pack.Get()))
			{
				AddAddonPack(pack.Get(), withDependencies);
				return true;
			}
		}
	}

	const CUtlVector<CUtlString> roots = SearchPathList("ADDONS");
	if (roots.Count() == 0)
	{
		Warning("MountAddon: Failed to find ADDONS search path.\n");
		return false;
	}
	const bool writePath = AddonsChangeDefaultWritePath();
	const bool flatRestricted = IsFlatFileRestricted();

	if (!location.IsEmpty())
	{
		// Both the ending and an existing file are needed. A folder whose name ends in "zpk" is
		// still taken as a folder unless one of the existence tests accepts it.
		const bool isPack = EndsWithCaseBlind(location.Get(), "zpk") &&
		                    (g_pFullFileSystem->FileExists(location.Get()) || PackFileExists(location.Get()));
		const char* mountedFolder = nullptr;
		bool packMounted = false;
		if (!isPack)
		{
			if (g_pFullFileSystem->IsDirectory(location.Get(), "GAME") && !flatRestricted)
			{
				AddAddonFolder(location.Get(), withDependencies);
				mountedFolder = location.Get();
				if (writePath)
					g_pFullFileSystem->AddSearchPath(location.Get(), "DEFAULT_WRITE_PATH", PATH_ADD_TO_HEAD, 2);
			}
		}
		else
		{
			packMounted = AddAddonPack(location.Get(), withDependencies);
		}
		// With nothing mounted, both arguments say so and the info becomes an empty table instead
		// of whichever file "GAME" happens to find.
		ReadAddonInfo(index, mountedFolder, packMounted);
		return true;
	}

	// Roots are taken last to first, each in front of "GAME": what is mounted last is what "GAME" finds first.
	CUtlString frontFolder;
	// Together with frontFolder this describes the last successful mount, which is the one "GAME"
	// searches first. A pack clears the folder and a folder clears the flag, so at most one of
	// them is set when the info is read.
	bool frontIsPack = false;
	for (int i = roots.Count() - 1; i >= 0; --i)
	{
		CBufferString folder(roots[i].Get());
		folder.Append(name.Get());
		CBufferString pack;
		pack.Format("%szpks/%s.zpk", roots[i].Get(), name.Get());
		// Under one root the folder wins over the pack. The pack is tried only where the folder is
		// missing or folders are restricted.
		if (!g_pFullFileSystem->FileExists(folder.Get()) || flatRestricted)
		{
			if (g_pFullFileSystem->FileExists(pack.Get()) && AddAddonPack(pack.Get(), withDependencies))
			{
				frontFolder.Purge();
				frontIsPack = true;
			}
		}
		else
		{
			AddAddonFolder(folder.Get(), withDependencies);
			frontFolder.Set(folder.Get());
			frontIsPack = false;
			if (writePath)
				g_pFullFileSystem->AddSearchPath(folder.Get(), "DEFAULT_WRITE_PATH", PATH_ADD_TO_HEAD, 2);
		}
	}
	ReadAddonInfo(index, frontFolder.IsEmpty() ? nullptr : frontFolder.Get(), frontIsPack);

	// Content folders are optional: without a content root there is a warning and the mount still
	// succeeds. They too are added last to first, so the first root ends up in front.
	const CUtlVector<CUtlString> contentRoots = SearchPathList("CONTENTADDONS");
	if (contentRoots.Count() == 0)
		Warning("MountAddonSearchPaths: Failed to find CONTENTADDONS search path.\n");
	for (int i = contentRoots.Count() - 1; i >= 0; --i)
	{
		CBufferString folder(contentRoots[i].Get());
		folder.Append(name.Get());
		if (g_pFullFileSystem->FileExists(folder.Get()))
			g_pFullFileSystem->AddSearchPath(folder.Get(), "CONTENT", PATH_ADD_TO_HEAD, 0);
	}
	return true;
}

// Tries the folder and the pack of this name under every root of rootsID, since it is not recorded
// which of them was mounted. The names must be built as MountAddon builds them: for "foo", the
// root followed by "foo" and by "zpks/foo.zpk".
void CPlinth2AppSystemDict::UnmountAddonFromPath(const char* pathID, const char* rootsID, const char* name,
                                                 bool withDependencies)
{
	const CUtlVector<CUtlString> roots = SearchPathList(rootsID);
	if (roots.Count() == 0)
	{
		Warning("UnmountAddon: Failed to find %s search path.\n", rootsID);
		return;
	}
	for (int i = 0; i < roots.Count(); ++i)
	{
		CBufferString folder(roots[i].Get());
		folder.Append(name);
		RemoveAddonFolder(folder.Get(), pathID, withDependencies);
		CBufferString pack;
		pack.Format("%szpks/%s.zpk", roots[i].Get(), name);
		RemoveAddonPack(pack.Get(), pathID, withDependencies);
	}
}

// Undoes one MountAddon call. It has to be given the same text and dependency flag as the mount,
// because the name, the location and the paths to remove are all worked out again from them.
// Returns false if the addon is not mounted.
bool CPlinth2AppSystemDict::UnmountAddon(const char* text, bool withDependencies)
{
	if (!text || !text[0] || !g_pFullFileSystem)
		return false;
	CUtlString name, location;
	NameAddon(text, name, location);

	if (m_nAllowAddonChanges.load() == 0)
		Plat_FatalError("You are trying to unmount addon '%s', but SetAllowAddonChanges is false which probably means "
		                "you should be using calling this directly.\n",
		                name.Get());
	const int index = FindAddonIndex(name.Get());
	// A count of 0 is refused here, so it cannot go negative.
	if (index < 0 || m_AddonMountCounts[index] == 0)
		return false;
	// With a count of 2 this leaves 1, and the paths stay for the other user.
	if (--m_AddonMountCounts[index] >= 1)
		return true;

	// Pointers obtained from FindAddonInfo end here. The entry is set to null because the name
	// keeps its index, and a later mount deletes whatever the entry holds.
	delete m_AddonInfos[index];
	m_AddonInfos[index] = nullptr;
	const bool writePath = AddonsChangeDefaultWritePath();

	if (!location.IsEmpty())
	{
		if (!EndsWithCaseBlind(location.Get(), "zpk") && g_pFullFileSystem->IsDirectory(location.Get(), "GAME"))
		{
			RemoveAddonFolder(location.Get(), "GAME", withDependencies);
			if (writePath)
				g_pFullFileSystem->RemoveSearchPath(location.Get(), "DEFAULT_WRITE_PATH");
		}
		else
		{
			RemoveAddonPack(location.Get(), "GAME", withDependencies);
		}
		return true;
	}

	UnmountAddonFromPath("GAME", "ADDONS", name.Get(), withDependencies);
	// No dependencies here or for "CONTENT", since they were mounted only on "GAME".
	if (writePath)
		UnmountAddonFromPath("DEFAULT_WRITE_PATH", "ADDONS", name.Get(), false);
	UnmountAddonFromPath("CONTENT", "CONTENTADDONS", name.Get(), false);
	// Mounting stops at one official root, but which one is not recorded, so each root that has
	// the pack is gone through.
	const CUtlVector<CUtlString> officialRoots = SearchPathList("OFFICIAL_ADDONS", true);
	for (int i = officialRoots.Count() - 1; i >= 0; --i)
	{
		CBufferString pack;
		pack.Format("%s%s/%s.zpk", officialRoots[i].Get(), name.Get(), name.Get());
		if (g_pFullFileSystem->FileExists(pack.Get()) || PackFileExists(pack.Get()))
			RemoveAddonPack(pack.Get(), "GAME", withDependencies);
	}
	return true;
}

// Without a buffer this returns the number of mounted addons, with one the number of entries
// written: for 5 addons and a capacity of 3 it gives 5 and 3. The pointers refer to text held by
// m_AddonNames and are not for the caller to free.
int CPlinth2AppSystemDict::GetMountedAddons(const char** out, int capacity)
{
	int count = 0;
	for (int i = 0; i < m_AddonMountCounts.Count(); ++i)
	{
		if (m_AddonMountCounts[i] <= 0)
			continue;
		if (out && count < capacity)
			out[count] = m_AddonNames.String(CUtlSymbol(UtlSymId_t(i)));
		++count;
	}
	return out ? (count < capacity ? count : capacity) : count;
}

void CPlinth2AppSystemDict::GetMountedAddonList(CUtlVector<CUtlString>* out)
{
	if (!out)
		return;
	out->Purge();
	for (int i = 0; i < m_AddonMountCounts.Count(); ++i)
		if (m_AddonMountCounts[i] > 0)
			out->AddToTail(CUtlString(m_AddonNames.String(CUtlSymbol(UtlSymId_t(i)))));
}

// Lists what is on disk under the addon roots, mounted or not; flags choose packs, folders or
// both. Names come root by root, packs before folders, and one that exists as both appears once.
// The comparison is by exact spelling, so "Foo" and "foo" are two names.
void CPlinth2AppSystemDict::GetAddonList(CUtlVector<CUtlString>* out, int flags)
{
	if (!out || !g_pFullFileSystem)
		return;
	out->Purge();
	// The names seen so far, so that a name met under several roots is listed once without searching the list.
	std::unordered_set<std::string> seen;
	auto addUnique = [out, &seen](const char* name) {
		if (seen.insert(name).second)
			out->AddToTail(CUtlString(name));
	};
	const CUtlVector<CUtlString> roots = SearchPathList("ADDONS");
	for (int r = 0; r < roots.Count(); ++r)
	{
		FileFindHandle_t handle = FILESYSTEM_INVALID_FIND_HANDLE;
		if (flags & ADDON_LIST_PACKS)
		{
			CBufferString pattern(roots[r].Get());
			pattern.Append("zpks/*");
			for (const char* found = g_pFullFileSystem->FindFirst(pattern.Get(), &handle); found;
			     found = g_pFullFileSystem->FindNext(handle))
			{
				if (found[0] == '.' || !EndsWithCaseBlind(found, ".zpk"))
					continue;
				// Drops the four characters of ".zpk", so "foo.zpk" is listed as "foo" and matches
				// a folder of that name.
				addUnique(CUtlString(found, int(std::strlen(found)) - 4).Get());
			}
			if (handle != FILESYSTEM_INVALID_FIND_HANDLE)
				g_pFullFileSystem->FindClose(handle);
			// The folder search reuses the handle; a closed one left in it would be closed again
			// if that search found nothing and did not set it.
			handle = FILESYSTEM_INVALID_FIND_HANDLE;
		}
		if (flags & ADDON_LIST_FOLDERS)
		{
			CBufferString pattern(roots[r].Get());
			pattern.Append("*");
			for (const char* found = g_pFullFileSystem->FindFirst(pattern.Get(), &handle); found;
			     found = g_pFullFileSystem->FindNext(handle))
			{
				// "zpks" holds the packs and is not an addon itself. Entries starting with a dot,
				// among them "." and "..", are left out.
				if (found[0] == '.' || strcasecmp(found, "zpks") == 0 || !g_pFullFileSystem->FindIsDirectory(handle))
					continue;
				addUnique(found);
			}
			if (handle != FILESYSTEM_INVALID_FIND_HANDLE)
				g_pFullFileSystem->FindClose(handle);
		}
	}
}

bool CPlinth2AppSystemDict::IsFileInAddon(const char* relativeFileName)
{
	if (!relativeFileName || !g_pFullFileSystem)
		return false;
	CBufferString fullPath;
	if (!g_pFullFileSystem->RelativePathToFullPath(relativeFileName, "GAME", fullPath))
		return false;
	// The prefixes below get the same slashes, as the comparison goes character by character and
	// ignores only case.
	fullPath.FixSlashes('/');
	const CUtlVector<CUtlString> roots = SearchPathList("ADDONS");
	// Goes through the registered names, not the mounted ones: a name stays in the table after its
	// addon is unmounted.
	for (int n = 0; n < m_AddonNames.GetNumStrings(); ++n)
	{
		for (int r = 0; r < roots.Count(); ++r)
		{
			CBufferString prefix(roots[r].Get());
			prefix.Append(m_AddonNames.String(CUtlSymbol(UtlSymId_t(n))));
			prefix.FixSlashes('/');
			if (strncasecmp(fullPath.Get(), prefix.Get(), size_t(prefix.Length())) == 0)
				return true;
		}
	}
	return false;
}

bool CPlinth2AppSystemDict::GetAddonInfo(KeyValues3* out, const char* name)
{
	if (!out || !name)
		return false;
	const int index = FindAddonIndex(name);
	// A mounted addon is answered from the kept info, which may be an empty table if it had no
	// file.
	if (index >= 0 && m_AddonMountCounts[index] > 0 && m_AddonInfos[index])
	{
		out->CopyFrom(*m_AddonInfos[index]);
		return true;
	}
	// An addon that is not mounted is mounted for the length of the call, without dependencies. A
	// path such as "/x/foo" also gets here when "foo" is already mounted, because names are
	// registered without their path; the mount then only raises the count and the unmount below
	// lowers it again.
	SetAllowAddonChanges(true);
	MountAddon(name, false);
	// What the mount read from the addon's own file; an addon without one has no info.
	CUtlString addonName, location;
	NameAddon(name, addonName, location);
	const int mounted = FindAddonIndex(addonName.Get());
	const bool ok = mounted >= 0 && m_AddonInfos[mounted] && m_AddonInfoFromFile[mounted];
	// The copy has to be made before UnmountAddon, which deletes the info when the count reaches
	// 0.
	if (ok)
		out->CopyFrom(*m_AddonInfos[mounted]);
	UnmountAddon(name, false);
	SetAllowAddonChanges(false);
	return ok;
}

void CPlinth2AppSystemDict::GetAddonMaps(CUtlVector<CUtlString>* out, const char* name, int withFallback)
{
	if (!out || !name || !g_pFullFileSystem)
		return;
	out->Purge();
	// Every return from here on has to pass the matching unmount and SetAllowAddonChanges(false)
	// at the end, so the early exits are all above this line.
	SetAllowAddonChanges(true);
	MountAddon(name, true);

	// The info is kept under the addon's name, which for a path is its last component.
	CUtlString addonName, location;
	NameAddon(name, addonName, location);
	const int index = FindAddonIndex(addonName.Get());
	// Belongs to the dictionary and is usable only until the UnmountAddon call below.
	KeyValues3* info = index >= 0 ? m_AddonInfos[index] : nullptr;
	KeyValues3* maps = info ? info->FindMemberNoHint("maps") : nullptr;
	if (maps && maps->IsArray())
	{
		// Only text elements name a map; anything else in a damaged list names none.
		for (int i = 0; i < maps->GetArrayElementCount(); ++i)
			if (KeyValues3* element = maps->GetArrayElement(i); element && element->IsString())
				out->AddToTail(CUtlString(element->GetString()));
	}
	else
	{
		// Without a "maps" array the map packs visible on "GAME" are searched. These can come from
		// the mod or other addons too, so each is sorted by its full path: the addon's maps go to
		// out, the rest are kept aside as a fallback if the caller wants one.
		CUtlVector<CUtlString> fallback;
		CUtlString baseName = CUtlString(name).GetBaseFilename();
		FileFindHandle_t handle = FILESYSTEM_INVALID_FIND_HANDLE;
		for (const char* found = g_pFullFileSystem->FindFirstEx("maps/*", "GAME", &handle); found;
		     found = g_pFullFileSystem->FindNext(handle))
		{
			if (!EndsWithCaseBlind(found, ".zpk"))
				continue;
			CBufferString relative("maps/");
			relative.Append(found);
			CBufferString fullPath;
			if (!g_pFullFileSystem->RelativePathToFullPath(relative.Get(), "GAME", fullPath))
				continue;
			CBufferString addonPart;
			const bool inAddonFolder = FindSearchPathContaining(fullPath.Get(), "GAMEROOT", nullptr, &addonPart, nullptr) &&
			                           [&] {
				                           CBufferString base, addon;
				                           SplitAddonPath(&base, &addon, addonPart.Get());
				                           return !addon.IsEmpty();
			                           }();
			const CUtlString mapName(found, int(std::strlen(found)) - 4);
			// A pack counts if it lies in an addon folder under "GAMEROOT", or if the addon's base
			// name occurs anywhere in its full path, in any case.
			if (inAddonFolder || strcasestr(fullPath.Get(), baseName.Get()))
				out->AddToTail(mapName);
			else if (withFallback)
				fallback.AddToTail(mapName);
		}
		if (handle != FILESYSTEM_INVALID_FIND_HANDLE)
			g_pFullFileSystem->FindClose(handle);
		// The fallback is used only when no map matched. It is added from the back, so packs found
		// as "m1", "m2" are returned, and named in the message, as "m2", "m1".
		if (out->Count() == 0 && fallback.Count() > 0)
		{
			CBufferString message;
			message.Format("GetAvailableAddonMaps failed to find any maps in the '%s' addon - trying fallback maps:",
			               name);
			for (int i = fallback.Count() - 1; i >= 0; --i)
			{
				message.Append(" ");
				message.Append(fallback[i].Get());
				out->AddToTail(fallback[i]);
			}
			message.Append("\n");
			Msg("%s", message.Get());
		}
	}
	// Passes true as the mount did; with false the dependencies mounted for this call would stay
	// on "GAME".
	UnmountAddon(name, true);
	SetAllowAddonChanges(false);
}
