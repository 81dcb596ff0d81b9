/*
 * Turns the program's arguments into an ImporterCommandLine_t and decides whether that describes
 * any work. WalkImporterOptions looks switches up in the table, checks and picks their values and
 * hands them to ApplyOption, which writes the settings. It leaves the index where it stopped in
 * m_nFirstFileArg, and CollectFileArguments reads on from such an index. HasWorkToDo and
 * DescribeMissingWork then judge the settings together with the number of file specifications. The
 * argument list can grow during the walk, so file arguments are to be collected after it.
 */
#include "importercommandline.h"

#include "importerswitches.h"

#include <plinth0/strtools_text.h>
#include <quarn1importlib/displaypath.h>

#include <cstring>

namespace
{
// Values are stored in 260-character fields by the system's design; keep the same bound.
void SetBounded(CUtlString& field, const char* value)
{
	// At most 259 characters are kept. The walk refuses longer values beforehand for the switches
	// KeepsValueInPathField lists, so for those nothing is cut here.
	const int length = static_cast<int>(strnlen(value, MAX_PATH - 1));
	field.Set(value, length);
}

// Switches are applied left to right, so for a shared field the last one wins: quiet then verbose
// ends verbose. args is passed only so that SWITCH_FULLIMPORT can append to it.
void ApplyOption(ImporterSwitchId_t id, const char* value, CUtlVector<CUtlString>& args, ImporterCommandLine_t& out)
{
	ImportOptions_t& options = out.m_Options;
	switch (id)
	{
	case SWITCH_WORKSHOP:
		SetBounded(out.m_WorkshopZip, value);
		out.m_bWorkshop = true;
		out.m_bLogWarnings = true;
		break;
	case SWITCH_GAMEINFODIR: SetBounded(out.m_OldGameInfoDir, value); break;
	case SWITCH_CONTENTDIR: SetBounded(out.m_OldContentDir, value); break;
	case SWITCH_RECURSE: options.m_bRecurse = true; break;
	case SWITCH_QUIET:
	case SWITCH_SHADERLIST: out.m_bVerbose = false; break;
	case SWITCH_VERBOSE: out.m_bVerbose = true; break;
	case SWITCH_GAME: SetBounded(out.m_NewModName, value); break;
		case SWITCH_Q2ADDON:
		SetBounded(out.m_AddonDir, value);
		out.m_bImportIntoAddon = true;
		break;
	case SWITCH_LOGWARNINGS: out.m_bLogWarnings = true; break;
	case SWITCH_SHOWMATCHESONLY: options.m_bShowMatchesOnly = true; break;
	case SWITCH_SHOWUNKNOWNONLY: options.m_bShowUnknownOnly = true; break;
	case SWITCH_ONLYIFNEW:
		options.m_bOnlyIfNew = true;
		_Z_strncpy(options.m_szOnlyIfNewSpec, value, sizeof(options.m_szOnlyIfNewSpec));
		break;
	case SWITCH_AFTERCURRENTCL: options.m_bOnlyIfAfterCurrentChangelist = true; break;
	case SWITCH_AFTERPREVCL: options.m_bOnlyIfAfterPrevChangelist = true; break;
		case SWITCH_CLEAN: out.m_bClean = true; break;
	case SWITCH_MDLCONTENT: out.m_bModelContent = true; break;
	case SWITCH_UNIQUEMESH: options.m_bCheckForUniqueMeshNeeds = true; break;
	case SWITCH_ONLYBMDLS:
		// Counts only when SWITCH_MDLCONTENT stood earlier on the line; otherwise the switch is
		// accepted and changes nothing.
		if (out.m_bModelContent)
			options.m_bOnlyBinaryModels = true;
		break;
	case SWITCH_PCFCODE: out.m_bRegenerateParticleCode = true; break;
	case SWITCH_NOPHONEMES: out.m_bNoPhonemes = true; break;
	case SWITCH_REUSECACHE: out.m_bReuseCache = true; break;
	case SWITCH_USEDMXCACHE: options.m_bUseDmxCache = true; break;
	case SWITCH_PRESSKEY: out.m_bPressKeyToExit = true; break;
	case SWITCH_REMOVEOLDMODELS:
		out.m_bReuseCache = true;
		options.m_bRemoveOldModelFiles = true;
		break;
	case SWITCH_NOP4SYNC: out.m_bPerforceSync = false; break;
	case SWITCH_USEBSP: out.m_nMapMode = IMPORT_MAP_USE_COMPILED; break;
	case SWITCH_FORCEGRASSTILE: out.m_bForceGrassTile = true; break;
	case SWITCH_USEBSP_ONLYZMF: out.m_nMapMode = IMPORT_MAP_TEXT_ONLY; break;
	case SWITCH_USEBSP_ONLYBSP: out.m_nMapMode = IMPORT_MAP_COMPILED_ONLY; break;
	// m_bMergeInstances stays false even if a later switch picks another map mode, as no case sets
	// it back to true.
	case SWITCH_USEBSP_NOMERGE:
		out.m_nMapMode = IMPORT_MAP_USE_COMPILED;
		out.m_bMergeInstances = false;
		break;
	case SWITCH_REBUILDPARTICLEREMAP: options.m_bRebuildParticleRemapTable = true; break;
	case SWITCH_USEFILELIST:
		out.m_bUseFileList = true;
		SetBounded(out.m_FileListName, value);
		break;
	case SWITCH_FILELISTFILTER: SetBounded(out.m_FileListFilter, value); break;
	case SWITCH_HELP:
	case SWITCH_READ_ELSEWHERE: break;
	case SWITCH_FULLIMPORT:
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

// Whether a value suits its switch.
bool IsValueOfSwitch(ImporterSwitchId_t id, const char* value)
{
	// The only-if-new cull puts this extension on each new name: a path or a pattern here is a file specification
	// taken for the value.
	if (id == SWITCH_ONLYIFNEW)
		return value[0] && strcmp(value, ".") != 0 && !strpbrk(value, "\\/*?");
	return true;
}

// Whether the switch keeps its value in one of the 260-character fields of the settings and options.
bool KeepsValueInPathField(ImporterSwitchId_t id)
{
	// Keep in step with ApplyOption: a switch stored through SetBounded but absent here would have
	// a long value cut without a message.
	switch (id)
	{
	case SWITCH_WORKSHOP:
	case SWITCH_GAMEINFODIR:
	case SWITCH_CONTENTDIR:
	case SWITCH_GAME:
	case SWITCH_Q2ADDON:
	case SWITCH_ONLYIFNEW:
	case SWITCH_USEFILELIST:
	case SWITCH_FILELISTFILTER: return true;
	default: return false;
	}
}

// The application frame's rule for the value of a switch whose value may be left out.
bool IsOptionalValue(const char* next)
{
	// A leading sign marks the next argument as a switch unless a digit follows: "-5" and "+7" are
	// values, "-r" and a lone "-" are not. An empty argument counts as a value.
	if (next[0] != '-' && next[0] != '+')
		return true;
	return next[1] >= '0' && next[1] <= '9';
}
} // namespace

void WalkImporterOptions(CUtlVector<CUtlString>& args, ImporterCommandLine_t& out, bool customerMachine)
{
	out = ImporterCommandLine_t();
	// Looks at the whole line, file arguments included, where the walk below never gets. A verbose
	// switch met in the walk still turns the output back on.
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
		const ImporterSwitch_t* option = FindImporterSwitch(arg);
		if (!option)
		{
			out.m_Problem.Format("unknown switch '%s'", CDisplayText(arg).Get());
			break;
		}
		const char* value = nullptr;
		if (option->m_Value == SWITCH_VALUE_REQUIRED)
		{
			if (index + 1 >= argCount)
			{
				out.m_Problem.Format("%s needs a value (%s) and is the last argument", option->m_pName,
				                     option->m_pValueName);
				break;
			}
			value = args[index + 1].Get();
			// Only names the table holds are refused here; another value starting with '-' goes on
			// to the checks below.
			if (const ImporterSwitch_t* other = FindImporterSwitch(value))
			{
				out.m_Problem.Format("%s needs a value (%s), but the switch %s follows it", option->m_pName,
				                     option->m_pValueName, other->m_pName);
				break;
			}
			if (!IsValueOfSwitch(option->m_Id, value))
			{
				out.m_Problem.Format("%s needs a value (%s), not '%s'", option->m_pName, option->m_pValueName,
				                     CDisplayText(value).Get());
				break;
			}
			// Cut to its field, a folder or file name would name another one, and a filter would match other files.
			if (KeepsValueInPathField(option->m_Id) && strlen(value) >= MAX_PATH)
			{
				out.m_Problem.Format("%s value is too long (over %d characters): '%s'", option->m_pName, MAX_PATH - 1,
				                     CDisplayText(value).Get());
				break;
			}
		}
		else if (option->m_Value == SWITCH_VALUE_OPTIONAL && index + 1 < argCount &&
		         IsOptionalValue(args[index + 1].Get()))
		{
			value = args[index + 1].Get();
		}
		if (option->m_Id == SWITCH_HELP)
			out.m_bHelp = true;
		ApplyOption(option->m_Id, value, args, out);
		// Tests the pointer, not the text, so an empty value is stepped over too. Neither arg nor
		// value may be read after ApplyOption, since appending to args can move its strings.
		index += value ? 2 : 1;
	}
	// With "prog -fullimport", argCount is 2 and index ends at 2, which is where the appended
	// "*.*" now stands. After a problem, the index is that of the offending switch, so m_Problem
	// has to be looked at first.
	out.m_nFirstFileArg = index;

	if (customerMachine)
	{
		// Done after the loop so that it overrides the switches wherever they stood.
		out.m_Options.m_bOnlyIfNew = false;
		out.m_bPerforceSync = false;
	}
}

void CollectFileArguments(const CUtlVector<CUtlString>& args, int first, CUtlVector<CUtlString>& fileArgs)
{
	const char* previous = "";
	// Only neighbours are compared: "a", "A", "b", "a" gives "a", "b", "a". fileArgs is appended
	// to, not cleared.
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
	// A workshop run stands in for file specifications, but not on a customer machine.
	const bool workshopRuns = cmd.m_bWorkshop && !customerMachine;
	if (!cmd.m_NewModName.IsEmpty() && !cmd.m_OldGameInfoDir.IsEmpty() && (specCount > 0 || workshopRuns))
		return true;
	// These three need neither a mod name nor a game info folder.
	return cmd.m_bClean || cmd.m_bRegenerateParticleCode || cmd.m_bUseFileList;
}

// Mirrors the first test of HasWorkToDo: when that returned false, at least one item below is
// added, so the list is not empty. A condition changed there has to be changed here too.
CUtlString DescribeMissingWork(const ImporterCommandLine_t& cmd, int specCount, bool customerMachine)
{
	CUtlString missing;
	auto add = [&missing](const char* what) {
		if (!missing.IsEmpty())
			missing.Append(", ");
		missing.Append(what);
	};
	if (cmd.m_NewModName.IsEmpty())
		add("-game <q2 mod>");
	if (cmd.m_OldGameInfoDir.IsEmpty())
		add("-qrn1gameinfodir <q1gameinfodir>");
	if (specCount == 0)
	{
		if (cmd.m_bWorkshop && customerMachine)
			add("a file specification (-workshop does not run on this machine)");
		else if (!cmd.m_bWorkshop)
			add("a file specification after the switches (for example -r \"*.*\")");
	}
	CUtlString text;
	text.Format("nothing to do: missing %s", missing.Get());
	return text;
}
