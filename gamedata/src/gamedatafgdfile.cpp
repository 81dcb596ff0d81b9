// Reading one game-data file: where it comes from, its sections, includes and the global groups.
#include <gamedata/gamedata.h>

#include "gamedatakv3util.h"
#include "gamedataparse.h"

#include <keyvalues3/kv3file.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/fioreadfile.h>
#include <plinth0/logging.h>
#include <plinth0/plat_files.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

using namespace gamedataparse;

namespace
{
// With g_pFullFileSystem present its search paths are used; without it ResolvePath and ReadFile
// fall back to plain disk calls, while MakeGameRootRelative fails.
class CFileSystemGameDataSource final : public IGameDataFileSource
{
public:
	bool ResolvePath(const char* path, const char* includingPath, CUtlString& fullPath) override
	{
		CBufferString out;
		if (g_pFullFileSystem)
		{
			// A null path ID reads as the current folder in our file system, so the mod's own paths come before it.
			if (g_pFullFileSystem->RelativePathToFullPath(path, "GAME", out) ||
				g_pFullFileSystem->RelativePathToFullPath(path, "MOD", out) ||
				g_pFullFileSystem->RelativePathToFullPath(path, nullptr, out))
			{
				fullPath.Set(out.Get());
				return true;
			}
		}
		// Reached when the file system is absent or did not find the path. The folder of the
		// including file is tried last, so a file on the search paths wins over one lying beside
		// the includer.
		CBufferString folder(includingPath ? includingPath : "");
		if (includingPath)
			folder.ExtractFilePath();
		out.MakeAbsolutePath(path, folder.Get());
		const bool exists = g_pFullFileSystem ? g_pFullFileSystem->FileExists(out.Get()) : Plat_FileExists(out.Get());
		if (!exists || Plat_IsDirectory(out.Get()))
			return false;
		fullPath.Set(out.Get());
		return true;
	}

	bool ReadFile(const char* fullPath, CUtlString& contents) override
	{
		CUtlBuffer buffer;
		const bool ok = g_pFullFileSystem ? g_pFullFileSystem->ReadFile(fullPath, nullptr, buffer)
										  : FioReadFileToBuffer(fullPath, buffer, 0x7FFFFFFE) == 0;
		if (!ok)
			return false;
		contents.Set(static_cast<const char*>(buffer.Base()), buffer.TellMaxPut());
		return true;
	}

	bool MakeGameRootRelative(const char* fullPath, CUtlString& relative) override
	{
		CBufferString out;
		if (!g_pFullFileSystem || !g_pFullFileSystem->FullPathToRelativePathEx(fullPath, "GAMEROOT", out))
			return false;
		relative.Set(out.Get());
		return true;
	}
};

// Paths on the include stack compare separator- and case-blind.
CUtlString IncludeKey(const char* fullPath)
{
	CBufferString key(fullPath);
	key.FixupPathName('/');
	key.ToLowerFast();
	return CUtlString(key.Get());
}

// Keeps the first slash and turns the later ones into '_': "game/core/base.fgd" first becomes
// "game/core/base_fgd" and then "game/core_base_fgd".
void MakeHelpContextName(const CUtlString& relative, CUtlString& out)
{
	CBufferString name(relative.Get());
	name.FixSlashes('/');
	name.Replace(".fgd", "_fgd");
	char* text = name.GetForModify(0);
	const char* firstSlash = std::strchr(text, '/');
	if (firstSlash)
		for (char* p = text + (firstSlash - text) + 1; *p; ++p)
			if (*p == '/')
				*p = '_';
	out.Set(name.Get());
}

struct GlobalGroupMemberHash
{
	size_t operator()(const std::pair<const GameDataGlobalGroup*, const CGameDataClass*>& member) const
	{
		const size_t group = std::hash<const void*>()(member.first);
		return group ^ (std::hash<const void*>()(member.second) + 0x9e3779b97f4a7c15ull + (group << 6) + (group >> 2));
	}
};
} // namespace

// Groups are gathered after every file, included ones too, over every class. Within one outermost load only the
// parser changes classes, so after the first gathering of that load each later one visits just the classes added
// or overridden since, in class-list order, which gives the same groups as a walk over all of them; a load of many
// included files then stays linear. The same state of the load keeps what its exclusions need (below).
struct GameData::GlobalGroupPass_t
{
	// Tells BuildGlobalGroups whether this load has done its full walk; until then it visits the
	// whole class list and not just m_Changed.
	bool m_bGathered = false;
	std::unordered_map<std::string, GameDataGlobalGroup*> m_GroupsByName;
	// Remembers each pair of group and class, so a class visited again after an override, or
	// naming a group twice, is not added a second time.
	std::unordered_set<std::pair<const GameDataGlobalGroup*, const CGameDataClass*>, GlobalGroupMemberHash> m_Members;
	// The place of each class in the class list; exclusions take classes out but never reorder the others.
	std::unordered_map<const CGameDataClass*, size_t> m_Order;
	size_t m_nNextOrder = 0;
	std::unordered_set<CGameDataClass*> m_Changed;

	// A class already known keeps its place, because emplace then fails and the counter stays.
	// With places 0 to 2 given out, a new class gets 3, while an override of the class at 1 leaves
	// it at 1.
	void NoteChanged(CGameDataClass* gameDataClass)
	{
		if (m_Order.emplace(gameDataClass, m_nNextOrder).second)
			++m_nNextOrder;
		m_Changed.insert(gameDataClass);
	}

	// Exclusions take out the first listed class of exactly their name. From a load's first exclusion on, the
	// classes of each name are kept in list order, and the classes taken out stay listed until the list is next
	// read whole (the first gathering, the end of the load), so that a run of exclusions costs one list pass.
	struct ListedName_t
	{
		std::vector<CGameDataClass*> m_Classes;
		size_t m_nFirst = 0; // the ones before it are taken out
	};
	bool m_bNamesListed = false;
	std::unordered_map<std::string, ListedName_t> m_ListedByName;
	std::unordered_set<const CGameDataClass*> m_TakenOut;

	// Does nothing before the first exclusion, since FirstListed will then read the whole class
	// list, this class included. Without the test the class would be listed twice.
	void NoteListed(CGameDataClass* gameDataClass)
	{
		if (m_bNamesListed)
			m_ListedByName[gameDataClass->GetName()].m_Classes.push_back(gameDataClass);
	}

	// Returns null when the name is unknown or all its classes are taken out. The lists are filled
	// from the class list once and then kept up by NoteListed; RemoveTakenOut need not touch them,
	// as m_nFirst already skips the classes it drops.
	CGameDataClass* FirstListed(const CUtlVector<CGameDataClass*>& classes, const char* name)
	{
		if (!m_bNamesListed)
		{
			for (CGameDataClass* listed : classes)
				m_ListedByName[listed->GetName()].m_Classes.push_back(listed);
			m_bNamesListed = true;
		}
		const auto found = m_ListedByName.find(name);
		if (found == m_ListedByName.end() || found->second.m_nFirst == found->second.m_Classes.size())
			return nullptr;
		return found->second.m_Classes[found->second.m_nFirst];
	}

	// Needs a FirstListed call that returned a class for the same name, which shows that the entry
	// exists and that m_nFirst is inside its list.
	void TakeOutFirstListed(const char* name)
	{
		ListedName_t& listed = m_ListedByName.at(name);
		m_TakenOut.insert(listed.m_Classes[listed.m_nFirst++]);
	}

	// Closes the gaps in place and keeps the order: with the second of four classes taken out, the
	// last two move down, kept ends at 3 and one slot falls off the tail. No class is deleted,
	// since ParseExclude has put them in m_ExcludedClasses.
	void RemoveTakenOut(CUtlVector<CGameDataClass*>& classes)
	{
		if (m_TakenOut.empty())
			return;
		int kept = 0;
		for (int i = 0; i < classes.Count(); ++i)
			if (!m_TakenOut.count(classes[i]))
				classes[kept++] = classes[i];
		classes.RemoveMultipleFromTail(classes.Count() - kept);
		m_TakenOut.clear();
	}

	// Puts the class into a group for each parameter of its "global" helpers, making the group at
	// its first use. It does not take a class out of a group.
	void Visit(CGameDataClass* gameDataClass, CUtlVector<GameDataGlobalGroup*>& groups)
	{
		for (const CGameDataHelper* helper : gameDataClass->m_Helpers)
		{
			if (helper->m_Name != "global")
				continue;
			for (const CUtlString& parameter : helper->m_Parameters)
			{
				char name[260];
				// Names are cut to 259 characters before the lookup, so the map key equals the
				// name stored in the group. m_szName must have room for the 260 bytes copied
				// below.
				std::snprintf(name, sizeof(name), "%s", parameter.Get());
				GameDataGlobalGroup*& group = m_GroupsByName[name];
				if (!group)
				{
					group = new GameDataGlobalGroup();
					std::memcpy(group->m_szName, name, sizeof(name));
					groups.AddToTail(group);
				}
				if (m_Members.emplace(group, gameDataClass).second)
					group->m_Classes.AddToTail(gameDataClass);
			}
		}
	}
};

IGameDataFileSource* GetFileSystemGameDataSource()
{
	static CFileSystemGameDataSource s_Source;
	return &s_Source;
}

// Loads one file and, through ParseSections, the files it includes. helpContextOut is set before
// parsing, so it may be filled even when the result is false. Sections read before an error stay
// loaded.
bool GameData::LoadFGDFile(const char* path, const char* includingPath, CUtlString* helpContextOut)
{
	// The outermost call owns the state of global groups and exclusions; includes share it.
	struct PassOwner_t
	{
		GameData& m_GameData;
		const bool m_bOwner;
		explicit PassOwner_t(GameData& gameData) : m_GameData(gameData), m_bOwner(!gameData.m_pGlobalGroupPass)
		{
			if (m_bOwner)
				m_GameData.m_pGlobalGroupPass = new GlobalGroupPass_t();
		}
		// Runs on every return path, so a failed load also drops its excluded classes from
		// m_Classes and leaves no pass behind. The removal comes first because the record of those
		// classes dies with the pass.
		~PassOwner_t()
		{
			if (m_bOwner)
			{
				m_GameData.m_pGlobalGroupPass->RemoveTakenOut(m_GameData.m_Classes);
				delete m_GameData.m_pGlobalGroupPass;
				m_GameData.m_pGlobalGroupPass = nullptr;
			}
		}
	} passOwner(*this);

	IGameDataFileSource* source = m_pFileSource ? m_pFileSource : GetFileSystemGameDataSource();
	CUtlString fullPath;
	if (!path || !source->ResolvePath(path, includingPath, fullPath))
	{
		Warning("Unable to find fgd file %s!\n", path ? path : "");
		return false;
	}
	// A file that is already being read (itself or through others) would include itself without end.
	const CUtlString key = IncludeKey(fullPath.Get());
	// Both guards fail without a warning of their own; for an include, ParseSections reports the
	// path. The stack holds files still being read, so a file included again after it was finished
	// gets past this check.
	if (m_IncludeStack.Count() >= MAX_INCLUDE_DEPTH)
		return false;
	for (const CUtlString& open : m_IncludeStack)
		if (open == key)
			return false;

	CUtlString contents;
	if (!source->ReadFile(fullPath.Get(), contents))
	{
		Warning("Unable to read fgd file %s!\n", path);
		return false;
	}

	CTextTokenizer tokenizer;
	SetupTokenizer(tokenizer, contents.Get(), contents.Length(), fullPath.Get());

	CUtlString relative;
	CUtlString helpContext;
	if (source->MakeGameRootRelative(fullPath.Get(), relative))
		MakeHelpContextName(relative, helpContext);
	else
		Warning("Unable to make fgd relative path %s! Helpsystem will not have a valid context.\n", fullPath.Get());
	const CUtlSymbolLarge helpHandle = InternHelpContext(helpContext.Get());
	if (helpContextOut)
		helpContextOut->Set(helpHandle.String());

	// The key is on the stack just while the sections are read, and comes off before the result is
	// tested, so a failed file leaves the stack as it was.
	m_IncludeStack.AddToTail(key);
	const bool parsed = ParseSections(tokenizer, helpHandle);
	m_IncludeStack.RemoveMultipleFromTail(1);
	if (!parsed)
		return false;
	BuildGlobalGroups();
	return true;
}

// Failures differ in reach. A bad gridnav or an unknown section is reported and passed over, as is
// a class with bad syntax when SkipToNextSection succeeds. An error in another section, or a
// duplicate class, ends this file and with it every file that was including it.
bool GameData::ParseSections(CTextTokenizer& tokenizer, CUtlSymbolLarge helpContext)
{
	TextToken token;
	while (tokenizer.HasMoreTokens())
	{
		if (!tokenizer.ConsumeToken("@", true))
		{
			ReportParseError(tokenizer, "Expected '@'");
			return false;
		}
		if (!tokenizer.NextIdentifier(&token))
		{
			ReportParseError(tokenizer, "Expected identifier after '@'");
			return false;
		}
		const TextToken section = token;
		const int32 classType = GameDataClassTypeFromName(token.m_pStart, token.Length());
		if (classType != 0)
		{
			if (!ParseClass(tokenizer, classType, helpContext))
				return false;
		}
		else if (section.Equals("exclude", false))
		{
			if (!ParseExclude(tokenizer))
				return false;
		}
		else if (section.Equals("include", false))
		{
			if (!PeekIsStringLiteral(tokenizer))
			{
				ReportParseError(tokenizer, "Expected string literal for include directive");
				return false;
			}
			tokenizer.NextToken(&token);
			CUtlString includePath;
			TokenValue(token, includePath);
			if (!LoadFGDFile(includePath.Get(), tokenizer.GetSourceName(), nullptr))
			{
				ReportParseError(tokenizer, "Error including file: %s", includePath.Get());
				return false;
			}
		}
		else if (section.Equals("gridnav", false))
		{
			if (!ParseGridNav(tokenizer))
				SkipToNextSection(tokenizer);
		}
		else if (section.Equals("visgroupfilter", false))
		{
			GameDataVisGroupFilter* filter = new GameDataVisGroupFilter();
			if (!ParseKV3Block(tokenizer, this, filter->m_Settings))
			{
				delete filter;
				return false;
			}
			const char* filterType = gamedatakv3::GetString(filter->m_Settings, "filter_type", "");
			const char* group = gamedatakv3::GetString(filter->m_Settings, "group", "");
			const char* failure = nullptr;
			CUtlString message;
			if (!*filterType)
				failure = "Error: missing 'filter_type' key in @VisGroupFilter specification";
			else if ((filter->m_nFilterType = GameDataVisGroupFilterTypeFromName(filterType)) < 0)
			{
				message.Format("Error: unknown vis group filter type: '%s' in @VisGroupFilter specification", filterType);
				failure = message.Get();
			}
			else if (!*group)
				failure = "Error: missing 'group' key in @VisGroupFilter specification";
			if (failure)
			{
				// The message can carry text from the file, so it is passed as an argument; used
				// as the format, a '%' in it would be read as a directive.
				ReportParseError(tokenizer, "%s", failure);
				delete filter;
				return false;
			}
			m_VisGroupFilters.AddToTail(filter);
		}
		else if (section.Equals("entitygroup", false))
		{
			if (!ParseEntityGroup(tokenizer))
				return false;
		}
		else
		{
			ReportParseError(tokenizer, "Unrecognized section name %s", CUtlString(section.m_pStart, section.Length()).Get());
			SkipToNextSection(tokenizer);
		}
	}
	return true;
}

// True means that reading can go on, not that a class was added: a class with bad syntax may be
// dropped with a warning, and an override is merged into another class. On each path parsed is
// either deleted or handed to AddClass.
bool GameData::ParseClass(CTextTokenizer& tokenizer, int32 classType, CUtlSymbolLarge helpContext)
{
	CGameDataClass* parsed = new CGameDataClass();
	parsed->SetName("<unnamed>");
	// Parse uses m_pGameData to report errors and find base classes, so it must be set first.
	parsed->SetGameData(this);
	parsed->m_HelpContextName = helpContext;
	if (!parsed->Parse(tokenizer))
	{
		if (SkipToNextSection(tokenizer))
		{
			Warning("WARNING: Failed to parse class '%s'.\n", parsed->GetName());
			delete parsed;
			return true;
		}
		ReportParseError(tokenizer, "Error parsing class '%s'", parsed->GetName());
		delete parsed;
		return false;
	}

	parsed->SetClassType(classType);
	const char* tags[2];
	GameDataClassTypeTags(classType, tags);
	for (const char* tag : tags)
		if (tag)
			parsed->AddTag(tag);

	CGameDataClass* existing = FindClass(parsed->GetName());
	if (existing)
	{
		if (classType == GDCT_OVERRIDECLASS)
		{
			// The merge comes before the note below, which makes the next gathering visit the
			// existing class again for "global" helpers it may have gained.
			existing->MergeOverride(parsed);
			delete parsed;
			if (m_pGlobalGroupPass)
				m_pGlobalGroupPass->NoteChanged(existing);
			return true;
		}
		ReportParseError(tokenizer,
			"Error, duplicate class '%s'. Use @OverrideClass to add keys to an existing class.\n", parsed->GetName());
		delete parsed;
		return false;
	}
	if (classType == GDCT_OVERRIDECLASS)
	{
		ReportParseError(tokenizer, "'OverrideClass' was specified but class '%s' has not been previously defined.\n",
			parsed->GetName());
		delete parsed;
		return false;
	}
	AddClass(parsed);
	if (m_pGlobalGroupPass)
	{
		// NoteChanged brings the class into the next gathering; NoteListed lets a later exclusion
		// in this load find it.
		m_pGlobalGroupPass->NoteChanged(parsed);
		m_pGlobalGroupPass->NoteListed(parsed);
	}
	return true;
}

bool GameData::ParseExclude(CTextTokenizer& tokenizer)
{
	TextToken token;
	if (!tokenizer.NextIdentifier(&token) || token.Length() == 0)
	{
		ReportParseError(tokenizer, "Expecting class name following @exclude");
		return false;
	}
	const CUtlString name(token.m_pStart, token.Length());
	// Within a load the pass finds and takes out the class; a call on its own walks the list.
	GlobalGroupPass_t* pass = m_pGlobalGroupPass;
	int listIndex = -1;
	CGameDataClass* candidate = nullptr;
	if (pass)
		candidate = pass->FirstListed(m_Classes, name.Get());
	else
	{
		for (listIndex = 0; listIndex < m_Classes.Count() && m_Classes[listIndex]->m_Name != name.Get(); ++listIndex)
			;
		candidate = listIndex < m_Classes.Count() ? m_Classes[listIndex] : nullptr;
	}
	if (!candidate)
	{
		ReportParseError(tokenizer, "Unknown class '%s' specified by @exclude", name.Get());
		return false;
	}
	if (candidate->GetClassType() == GDCT_BASECLASS)
	{
		ReportParseError(tokenizer, "Specified class '%s' is a base class, @exclude cannot be used for base classes",
			name.Get());
		return false;
	}
	if (pass)
	{
		// The class stays in m_Classes until RemoveTakenOut runs, but leaves m_Changed now so that
		// the next gathering does not visit it.
		pass->TakeOutFirstListed(name.Get());
		pass->m_Changed.erase(candidate);
	}
	else
		m_Classes.Remove(listIndex);
	// Another class may bear the same name, so the map entry goes only if it leads to the excluded
	// one.
	if (m_ClassMap.Find(name.Get()) == candidate)
		m_ClassMap.Remove(name.Get());
	// Derived classes may still name it as a base: it stays alive until Clear.
	m_ExcludedClasses.AddToTail(candidate);
	return true;
}

bool GameData::ParseGridNav(CTextTokenizer& tokenizer)
{
	// Reads the whole form before changing anything.
	int32 values[4] = {};
	bool ok = tokenizer.ConsumeToken("(", true);
	TextToken token;
	// Once ok is false the loop stops and no further token is taken. For (64, 32, 16, 100) the
	// edge size is 64, the offsets are 32 and 16 and the pick height is 100.
	for (int i = 0; ok && i < 4; ++i)
	{
		if (i > 0)
			ok = tokenizer.ConsumeToken(",", true);
		ok = ok && PeekIsInteger(tokenizer) && tokenizer.NextToken(&token);
		if (ok)
			values[i] = Z_atoi(CUtlString(token.m_pStart, token.Length()).Get());
	}
	ok = ok && tokenizer.ConsumeToken(")", true);
	if (!ok)
	{
		ReportParseError(tokenizer, "Expecting '(' <edgesize> ',' <offsetx> ',' <offsety> ',' <pickheight> ')'");
		return false;
	}
	m_bGridNav = true;
	m_nGridNavEdgeSize = values[0];
	m_nGridNavOffsetX = values[1];
	m_nGridNavOffsetY = values[2];
	m_nGridNavPickHeight = values[3];
	return true;
}

bool GameData::ParseEntityGroup(CTextTokenizer& tokenizer)
{
	TextToken token;
	CUtlString name;
	if (tokenizer.NextToken(&token))
		TokenValue(token, name);
	if (name.IsEmpty())
	{
		ReportParseError(tokenizer, "Expecting group name following @entitygroup");
		return false;
	}
	bool startExpanded = false;
	if (PeekEquals(tokenizer, "{"))
	{
		TextToken range;
		if (tokenizer.SkipBalanced("{", "}", &range) != 1 || !tokenizer.HasMoreTokens())
		{
			ReportParseError(tokenizer, "Expected matching '{' '}'");
			return false;
		}
		KeyValues3 table;
		CUtlString error;
		if (!LoadKV3Range(tokenizer, range.m_pStart, range.Length(), table, error))
		{
			ReportParseError(tokenizer, "KV3 syntax error: %s while parsing @entitygroup %s", error.Get(), name.Get());
			return false;
		}
		startExpanded = gamedatakv3::GetBool(table, "start_expanded", false);
	}
	// Allocated after the last check that can fail, so no error path has to free it.
	GameDataEntityGroup* group = new GameDataEntityGroup();
	group->m_Name = name;
	group->m_bStartExpanded = startExpanded;
	m_EntityGroups.AddToTail(group);
	return true;
}

void GameData::BuildGlobalGroups()
{
	GlobalGroupPass_t* pass = m_pGlobalGroupPass;
	if (!pass)
		return;
	if (!pass->m_bGathered)
	{
		// The first gathering of a load sees every class: code may have changed any of them since the last load.
		pass->RemoveTakenOut(m_Classes);
		// Groups left from earlier loads are entered first, so that their names are reused and
		// their members are not added twice.
		for (GameDataGlobalGroup* group : m_GlobalGroups)
		{
			pass->m_GroupsByName.emplace(group->m_szName, group);
			for (const CGameDataClass* member : group->m_Classes)
				pass->m_Members.emplace(group, member);
		}
		// Places given out during parsing are replaced by real list indexes, which now leave out
		// the excluded classes; the next new class gets the count as its place.
		pass->m_Order.clear();
		for (int i = 0; i < m_Classes.Count(); ++i)
			pass->m_Order[m_Classes[i]] = size_t(i);
		pass->m_nNextOrder = size_t(m_Classes.Count());
		pass->m_Changed.clear();
		pass->m_bGathered = true;
		for (CGameDataClass* gameDataClass : m_Classes)
			pass->Visit(gameDataClass, m_GlobalGroups);
		return;
	}
	std::vector<CGameDataClass*> changed(pass->m_Changed.begin(), pass->m_Changed.end());
	pass->m_Changed.clear();
	// The set has no fixed order, so the classes are sorted by place. at() finds each of them,
	// because NoteChanged gives a class its place before adding it to m_Changed.
	std::sort(changed.begin(), changed.end(), [pass](const CGameDataClass* left, const CGameDataClass* right) {
		return pass->m_Order.at(left) < pass->m_Order.at(right);
	});
	for (CGameDataClass* gameDataClass : changed)
		pass->Visit(gameDataClass, m_GlobalGroups);
}
