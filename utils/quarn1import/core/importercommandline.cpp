#include "importercommandline.h"

#include <plinth0/strtools_text.h>

#include <cstring>

namespace
{
enum OptionId_t
{
	OPT_WORKSHOP,
	OPT_GAMEINFODIR,
	OPT_CONTENTDIR,
	OPT_RECURSE,
	OPT_QUIET,
	OPT_SHADERLIST,
	OPT_VERBOSE,
	OPT_GAME,
	OPT_ADDON,
	OPT_Q2ADDON,
	OPT_LOGWARNINGS,
	OPT_SHOWMATCHESONLY,
	OPT_SHOWUNKNOWNONLY,
	OPT_ONLYIFNEW,
	OPT_AFTERCURRENTCL,
	OPT_AFTERPREVCL,
	OPT_IGNOREOVERRIDES,
	OPT_CLEAN,
	OPT_MDLCONTENT,
	OPT_UNIQUEMESH,
	OPT_ONLYBMDLS,
	OPT_PCFCODE,
	OPT_NOPHONEMES,
	OPT_REUSECACHE,
	OPT_USEDMXCACHE,
	OPT_PRESSKEY,
	OPT_REMOVEOLDMODELS,
	OPT_NOP4SYNC,
	OPT_USEBSP,
	OPT_FORCEGRASSTILE,
	OPT_USEBSP_ONLYZMF,
	OPT_USEBSP_ONLYBSP,
	OPT_USEBSP_NOMERGE,
	OPT_REBUILDPARTICLEREMAP,
	OPT_USEFILELIST,
	OPT_FILELISTFILTER,
	OPT_FULLIMPORT,
};

struct OptionDesc_t
{
	const char* m_pName;
	OptionId_t m_Id;
	bool m_bTakesValue;
};

constexpr OptionDesc_t s_Options[] = {
	{"-workshop", OPT_WORKSHOP, true},
	{"-qrn1gameinfodir", OPT_GAMEINFODIR, true},
	{"-qrn1contentdir", OPT_CONTENTDIR, true},
	{"-r", OPT_RECURSE, false},
	{"-quiet", OPT_QUIET, false},
	{"-shaderlist", OPT_SHADERLIST, false},
	{"-verbose", OPT_VERBOSE, false},
	{"-game", OPT_GAME, true},
	{"-addon", OPT_ADDON, true},
	{"-q2addon", OPT_Q2ADDON, true},
	{"-logwarnings", OPT_LOGWARNINGS, false},
	{"-showmatchesonly", OPT_SHOWMATCHESONLY, false},
	{"-show_unknown_only", OPT_SHOWUNKNOWNONLY, false},
	{"-onlyifnew", OPT_ONLYIFNEW, true},
	{"-bOnlyIfAfterCurrentChangelist", OPT_AFTERCURRENTCL, false},
	{"-bOnlyIfAfterPrevChangelist", OPT_AFTERPREVCL, false},
	{"-ignoreQuarn2Overrides", OPT_IGNOREOVERRIDES, false},
	{"-clean", OPT_CLEAN, false},
	{"-mdlcontent", OPT_MDLCONTENT, false},
	{"-checkforuniquemeshneeds", OPT_UNIQUEMESH, false},
	{"-onlybmdls", OPT_ONLYBMDLS, false},
	{"-regenerate_pcf_import_code", OPT_PCFCODE, false},
	{"-no_phonemes", OPT_NOPHONEMES, false},
	{"-reuse_cache", OPT_REUSECACHE, false},
	{"-usedmxcache", OPT_USEDMXCACHE, false},
	{"-presskeytoexit", OPT_PRESSKEY, false},
	{"-removeoldmodelfiles", OPT_REMOVEOLDMODELS, false},
	{"-nop4sync", OPT_NOP4SYNC, false},
	{"-usebsp", OPT_USEBSP, false},
	{"-forcegrasstile", OPT_FORCEGRASSTILE, false},
	{"-usebsp_onlyzmf", OPT_USEBSP_ONLYZMF, false},
	{"-usebsp_onlybsp", OPT_USEBSP_ONLYBSP, false},
	{"-usebsp_nomergeinstances", OPT_USEBSP_NOMERGE, false},
	{"-rebuildparticleremaptable", OPT_REBUILDPARTICLEREMAP, false},
	{"-usefilelist", OPT_USEFILELIST, true},
	{"-filelist_filter", OPT_FILELISTFILTER, true},
	{"-fullimport", OPT_FULLIMPORT, false},
};

const OptionDesc_t* FindOption(const char* arg)
{
	for (const OptionDesc_t& option : s_Options)
	{
		if (Z_stricmp_fast(option.m_pName, arg) == 0)
			return &option;
	}
	return nullptr;
}

// Values are stored in 260-character fields by the system's design; keep the same bound.
void SetBounded(CUtlString& field, const char* value)
{
	const int length = static_cast<int>(strnlen(value, MAX_PATH - 1));
	field.Set(value, length);
}

void ApplyOption(OptionId_t id, const char* value, CUtlVector<CUtlString>& args, ImporterCommandLine_t& out)
{
	ImportOptions_t& options = out.m_Options;
	switch (id)
	{
	case OPT_WORKSHOP:
		SetBounded(out.m_WorkshopZip, value);
		out.m_bWorkshop = true;
		out.m_bLogWarnings = true;
		break;
	case OPT_GAMEINFODIR: SetBounded(out.m_OldGameInfoDir, value); break;
	case OPT_CONTENTDIR: SetBounded(out.m_OldContentDir, value); break;
	case OPT_RECURSE: options.m_bRecurse = true; break;
	case OPT_QUIET:
	case OPT_SHADERLIST: out.m_bVerbose = false; break;
	case OPT_VERBOSE: out.m_bVerbose = true; break;
	case OPT_GAME: SetBounded(out.m_NewModName, value); break;
	case OPT_ADDON: break; // the application frame reads it itself
	case OPT_Q2ADDON:
		SetBounded(out.m_AddonDir, value);
		out.m_bImportIntoAddon = true;
		break;
	case OPT_LOGWARNINGS: out.m_bLogWarnings = true; break;
	case OPT_SHOWMATCHESONLY: options.m_bShowMatchesOnly = true; break;
	case OPT_SHOWUNKNOWNONLY: options.m_bShowUnknownOnly = true; break;
	case OPT_ONLYIFNEW:
		options.m_bOnlyIfNew = true;
		if (value)
			_Z_strncpy(options.m_szOnlyIfNewSpec, value, sizeof(options.m_szOnlyIfNewSpec));
		break;
	case OPT_AFTERCURRENTCL: options.m_bOnlyIfAfterCurrentChangelist = true; break;
	case OPT_AFTERPREVCL: options.m_bOnlyIfAfterPrevChangelist = true; break;
	case OPT_IGNOREOVERRIDES: break;
	case OPT_CLEAN: out.m_bClean = true; break;
	case OPT_MDLCONTENT: out.m_bModelContent = true; break;
	case OPT_UNIQUEMESH: options.m_bCheckForUniqueMeshNeeds = true; break;
	case OPT_ONLYBMDLS:
		if (out.m_bModelContent)
			options.m_bOnlyBinaryModels = true;
		break;
	case OPT_PCFCODE: out.m_bRegenerateParticleCode = true; break;
	case OPT_NOPHONEMES: out.m_bNoPhonemes = true; break;
	case OPT_REUSECACHE: out.m_bReuseCache = true; break;
	case OPT_USEDMXCACHE: options.m_bUseDmxCache = true; break;
	case OPT_PRESSKEY: out.m_bPressKeyToExit = true; break;
	case OPT_REMOVEOLDMODELS:
		out.m_bReuseCache = true;
		options.m_bRemoveOldModelFiles = true;
		break;
	case OPT_NOP4SYNC: out.m_bPerforceSync = false; break;
	case OPT_USEBSP: out.m_nMapMode = IMPORT_MAP_USE_COMPILED; break;
	case OPT_FORCEGRASSTILE: out.m_bForceGrassTile = true; break;
	case OPT_USEBSP_ONLYZMF: out.m_nMapMode = IMPORT_MAP_TEXT_ONLY; break;
	case OPT_USEBSP_ONLYBSP: out.m_nMapMode = IMPORT_MAP_COMPILED_ONLY; break;
	case OPT_USEBSP_NOMERGE:
		out.m_nMapMode = IMPORT_MAP_USE_COMPILED;
		out.m_bMergeInstances = false;
		break;
	case OPT_REBUILDPARTICLEREMAP: options.m_bRebuildParticleRemapTable = true; break;
	case OPT_USEFILELIST:
		out.m_bUseFileList = true;
		if (value)
			SetBounded(out.m_FileListName, value);
		break;
	case OPT_FILELISTFILTER: SetBounded(out.m_FileListFilter, value); break;
	case OPT_FULLIMPORT:
		out.m_bVerbose = false;
		out.m_bLogWarnings = true;
		options.m_bCheckForUniqueMeshNeeds = true;
		options.m_bFullImport = true;
		options.m_bRecurse = true;
		options.m_bRebuildParticleRemapTable = true;
		args.AddToTail(CUtlString("*.*"));
		break;
	}
}
} // namespace

void WalkImporterOptions(CUtlVector<CUtlString>& args, ImporterCommandLine_t& out, bool customerMachine)
{
	out = ImporterCommandLine_t();
	for (int i = 0; i < args.Count(); ++i)
	{
		if (Z_stricmp_fast(args[i].Get(), "-shaderlist") == 0)
			out.m_bVerbose = false;
	}

	// The walk covers the arguments given; what -fullimport appends is only seen as a file argument.
	const int argCount = args.Count();
	int index = 1;
	while (index < argCount)
	{
		const char* arg = args[index].Get();
		if (arg[0] != '-')
			break;
		const OptionDesc_t* option = FindOption(arg);
		if (!option)
		{
			++index;
			continue;
		}
		if (option->m_bTakesValue && index + 1 >= argCount)
		{
			// A value option at the end: the flag-only options still take effect, nothing follows.
			if (option->m_Id == OPT_ONLYIFNEW || option->m_Id == OPT_USEFILELIST)
				ApplyOption(option->m_Id, nullptr, args, out);
			index = argCount;
			break;
		}
		const char* value = option->m_bTakesValue ? args[index + 1].Get() : nullptr;
		ApplyOption(option->m_Id, value, args, out);
		index += option->m_bTakesValue ? 2 : 1;
	}
	out.m_nFirstFileArg = index;

	if (customerMachine)
	{
		out.m_Options.m_bOnlyIfNew = false;
		out.m_bPerforceSync = false;
	}
}

void CollectFileArguments(const CUtlVector<CUtlString>& args, int first, CUtlVector<CUtlString>& fileArgs)
{
	const char* previous = "";
	for (int i = first; i < args.Count(); ++i)
	{
		const char* arg = args[i].Get();
		if (Z_stricmp_fast(arg, previous) != 0)
			fileArgs.AddToTail(args[i]);
		previous = arg;
	}
}

bool HasWorkToDo(const ImporterCommandLine_t& cmd, int specCount, bool customerMachine)
{
	const bool workshopRuns = cmd.m_bWorkshop && !customerMachine;
	if (!cmd.m_NewModName.IsEmpty() && !cmd.m_OldGameInfoDir.IsEmpty() && (specCount > 0 || workshopRuns))
		return true;
	return cmd.m_bClean || cmd.m_bRegenerateParticleCode || cmd.m_bUseFileList;
}
