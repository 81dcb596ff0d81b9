/*
 * Builds one KeyValues tree for a mod out of its gameinfo.gi, an optional branch file beside it
 * and the mods it is layered on. LoadGameInfoFile starts a chain of mod names, and LoadChained
 * recurses along it towards the base mod, then merges on the way back so that the more derived
 * mod's values win. The chain is shared by all levels and stops loops and overlong layering. On
 * failure the trees built so far are deleted, the result is null and the reason goes to error when
 * one is given.
 */
#include <plinth2/gameinfoloader.h>

#include <plinth0/bufferstring.h>
#include <plinth0/fioreadfile.h>
#include <plinth0/keyvalues.h>
#include <plinth0/plat_system.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

#include <strings.h>

namespace
{
constexpr int kMaxGameInfoBytes = 100000000;

// A mod name as a chain entry: separators unified, dot segments gone, compared case-blind.
CUtlString ChainKey(const char* modName)
{
	CBufferString key(modName);
	key.FixupPathName('/');
	// Without this, "mymod/" and "mymod" would count as two different mods in the loop check.
	key.TrimTail("/");
	return CUtlString(key.Get());
}

bool ChainContains(const CUtlVector<CUtlString>& chain, const CUtlString& key)
{
	for (int i = 0; i < chain.Count(); ++i)
		if (chain[i].IsEqual_FastCaseInsensitive(key.Get()))
			return true;
	return false;
}

KeyValues* LoadChained(const char* modName, CUtlString* error, CUtlVector<CUtlString>& chain)
{
	CBufferString relativeName;
	relativeName.ComposeFileName(modName, "gameinfo.gi", '\\');

	CUtlBuffer buffer;
	const char* gameFolder = nullptr;
	CUtlString gameInfoFile; // the file read, for the message when it does not parse
	CUtlString lookedIn; // the files tried, for the message when none holds the mod
	// Folders are tried by rising index until the platform returns null, and the first one with a
	// usable file wins.
	for (int index = 0; const char* folder = Plat_GetGameDirectory(index); ++index)
	{
		CBufferString fullName;
		fullName.ComposeFileName(folder, relativeName.Get(), '\\');
		buffer.Purge();
		// An empty file counts as not found, so the search moves on to the next folder.
		const bool found =
		    FioReadFileToBuffer(fullName.Get(), buffer, kMaxGameInfoBytes) == 0 && buffer.TellMaxPut() > 0;
		fullName.FixSlashes('/'); // messages show '/' separators
		if (found)
		{
			gameFolder = folder;
			gameInfoFile.Set(fullName.Get());
			break;
		}
		lookedIn.Append(lookedIn.IsEmpty() ? "" : ", ");
		lookedIn.Append(fullName.Get());
	}
	if (!gameFolder)
	{
		if (error)
		{
			CBufferString shownName(relativeName.Get());
			shownName.FixSlashes('/');
			error->Format("Can't find '%s'\n\tlooked for %s\n\tset PLINTH0_GAME_DIR to the folder that holds the mod's "
			              "folder, or give -game the mod's absolute folder\n",
			              shownName.Get(), lookedIn.IsEmpty() ? "it in no game folder" : lookedIn.Get());
		}
		return nullptr;
	}
	CUtlString gameFolderCopy(gameFolder); // the platform's list may change while we recurse

	KeyValues* mainTree = new KeyValues("gameinfo");
	if (!mainTree->LoadFromBuffer("gameinfo", buffer, nullptr, nullptr, EvaluateGameInfoCondition))
	{
		mainTree->deleteThis();
		if (error)
			error->Format("Failed to parse KeyValues '%s'", gameInfoFile.Get());
		return nullptr;
	}

	// Looked for just in the folder that supplied gameinfo.gi. A missing or empty branch file is
	// no error, but one that does not parse fails the whole load.
	CBufferString branchName;
	branchName.ComposeFileName(gameFolderCopy.Get(), modName, '\\');
	branchName.ExtendPath("gameinfo_branchspecific.gi", '\\');
	CUtlBuffer branchBuffer;
	if (FioReadFileToBuffer(branchName.Get(), branchBuffer, kMaxGameInfoBytes) == 0 && branchBuffer.TellMaxPut() > 0)
	{
		KeyValues* branchTree = new KeyValues("branch gameinfo");
		if (!branchTree->LoadFromBuffer("branch gameinfo", branchBuffer, nullptr, nullptr,
		                                EvaluateGameInfoCondition))
		{
			branchTree->deleteThis();
			mainTree->deleteThis();
			if (error)
			{
				branchName.FixSlashes('/');
				error->Format("Failed to load branch info '%s'", branchName.Get());
			}
			return nullptr;
		}
		// Search paths are replaced whole, never merged.
		if (branchTree->FindKey("FileSystem/SearchPaths"))
			mainTree->FindAndDeleteSubKey("FileSystem/SearchPaths");
		mainTree->MergeFrom(branchTree, KeyValues::MERGE_KV_UPDATE);
		branchTree->deleteThis();
	}

	// Read after the branch merge, so the branch file can also set or change the base mod. With no
	// such key, or one that holds subkeys, the chain ends here and this tree is the result.
	KeyValues* layeredKey = mainTree->FindKey("LayeredOnMod");
	if (!layeredKey || layeredKey->GetFirstSubKey())
		return mainTree;
	const char* layeredOn = layeredKey->GetString();

	// Beside this mod: a name given with a trailing separator ("-game mymod/") still has the mod as its last element.
	CBufferString baseModName(modName);
	// Take "mods/mymod/" layered on "base": trimmed to "mods/mymod", its path part is "mods", so
	// the base is looked for as "base" inside "mods". Untrimmed, the last element would be empty
	// and the base would be sought inside "mymod".
	baseModName.TrimTail("/\\");
	baseModName.ExtractFilePath();
	baseModName.ExtendPath(layeredOn, '\\');

	// Messages show the mod's name with '/' separators.
	CBufferString shownBase(baseModName.Get());
	shownBase.FixSlashes('/');
	CUtlString innerError;
	KeyValues* baseTree = nullptr;
	const CUtlString baseKey = ChainKey(baseModName.Get());
	// Tested before recursing. If a is layered on b and b on a, the chain holds a, then a and b,
	// and the second a is refused. The requested mod is itself in the chain, so it counts towards
	// the depth limit.
	if (ChainContains(chain, baseKey))
		innerError.Format("The \"LayeredOnMod\" chain loops back to '%s'", shownBase.Get());
	else if (chain.Count() >= kMaxLayeredModDepth)
		innerError.Format("The \"LayeredOnMod\" chain is deeper than %d mods", kMaxLayeredModDepth);
	else
	{
		chain.AddToTail(baseKey);
		baseTree = LoadChained(baseModName.Get(), &innerError, chain);
	}

	if (!baseTree)
	{
		// Each level wraps the message of the level below, so the final text names the failing
		// mods from the outermost inwards.
		if (error)
			error->Format("Failed to load layered mod '%s'.  %s", shownBase.Get(), innerError.Get());
		mainTree->deleteThis();
		return nullptr;
	}
	// Here the base is the target and this mod is laid over it. A mod with its own search paths
	// drops the base's first; a mod without them inherits the base's.
	if (mainTree->FindKey("FileSystem/SearchPaths"))
		baseTree->FindAndDeleteSubKey("FileSystem/SearchPaths");
	baseTree->MergeFrom(mainTree, KeyValues::MERGE_KV_UPDATE);
	mainTree->deleteThis();
	return baseTree;
}
} // namespace

// A null modName is handled as an empty name. The caller owns the returned tree.
KeyValues* LoadGameInfoFile(const char* modName, CUtlString* error)
{
	CUtlVector<CUtlString> chain;
	chain.AddToTail(ChainKey(modName ? modName : ""));
	return LoadChained(modName ? modName : "", error, chain);
}

// Decides which conditional entries the parser keeps in both gameinfo files. Names are compared
// case-blind after the '$', so "$win32" matches "WIN32". Null, text without a leading '$' and
// unknown names give false.
bool EvaluateGameInfoCondition(const char* condition)
{
	if (!condition || condition[0] != '$')
		return false;
	const char* name = condition + 1;
	static const char* const kTrueNames[] = {"WINDOWS", "WIN", "WIN32", "PC"};
	for (const char* candidate : kTrueNames)
		if (strcasecmp(name, candidate) == 0)
			return true;
	if (strcasecmp(name, "CPU_EMULATED") == 0)
		return Plat_IsCPUEmulated();
	return false;
}
