/*
 * Runs one importer process from raw arguments to exit code. RunImporterProcess sets up the
 * thread, command line and crash handling, then calls ImporterMain, which turns the arguments into
 * an ImporterCommandLine_t and either prints usage or applies the settings to process-wide state.
 * RunWithApplication then builds the application object, loads the systems, sets the search paths
 * and loads the name tables before it picks one job: clean, voice-over report, workshop item or
 * file import. The order matters, as each stage uses globals such as g_pFullFileSystem and g_pP4
 * that an earlier one filled.
 */
#include "importermain.h"

#include "blacklist.h"
#include "dmmaterial2app.h"
#include "elementframework.h"
#include "filelist.h"
#include "importfilelist.h"
#include "importdriver.h"
#include "importercommandline.h"
#include "importerlogging.h"
#include "inertsteps.h"
#include "removeobsolete.h"
#include "textfileimportmap.h"
#include "usagetext.h"
#include "workshopimport.h"

#include <p4lib/ip4.h>
#include <plinth0/bufferstring.h>
#include <plinth0/commandline.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/minidump.h>
#include <plinth0/plat_system.h>
#include <plinth0/searchpathutils.h>
#include <plinth0/strtools_text.h>
#include <plinth0/threadid.h>
#include <plinth0/utlstringtoken.h>
#include <plinth2/fbxsystem.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/importlookuptablegenerator.h>
#include <quarn1importlib/importsearchpaths.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/nameremaptable.h>
#include <quarn1importlib/p4funcs.h>
#include <quarn1importlib/quarn1sync.h>
#include <quarn1importlib/warninglogging.h>

#include <appframework/interfaces.h>
#include <schemasystem/schemasystem.h>

#include <exception>

namespace
{
// Switches tested only by token.
constexpr const char* SWITCH_ATTACH_DEBUGGER = "-attachdebugger";
constexpr const char* SWITCH_ATTACH_DEBUGGER_WAIT = "-attachdebuggerwait";
constexpr const char* SWITCH_VO_REPORT = "-voreport";

// Asks the process command line, not the walked ImporterCommandLine_t, so it works as soon as
// CreateCmdLine has run and before any option is parsed.
bool HasMainSwitch(const char* name) { return CommandLine()->HasParm(CUtlStringToken(name)); }

void FreeImporterTrees()
{
	FreeBlackList();
	FreeImportMap();
	FreeConvertedDestTextures();
}

void FinishWithKey(bool pressKey)
{
	if (pressKey)
		WaitForKeyToFinish();
}

void ApplyProcessSettings(const ImporterCommandLine_t& cmd)
{
	if (cmd.m_bImportIntoAddon)
		SetQuarn2Addon(cmd.m_AddonDir.Get());
	SetVerbose(cmd.m_bVerbose);
	SetReuseCache(cmd.m_bReuseCache);
	SetModelContentImport(cmd.m_bModelContent);
	SetNoPhonemes(cmd.m_bNoPhonemes);
	SetMapMode(cmd.m_nMapMode);
	SetMergeInstances(cmd.m_bMergeInstances);
	SetForceGrassTile(cmd.m_bForceGrassTile);
	SetRegenerateParticleCode(cmd.m_bRegenerateParticleCode);
	GetWarningLoggingListener().SetEnabled(cmd.m_bLogWarnings);
}

int RunVoiceOverReport()
{
	CUtlVector<CUtlString> files;
	BuildFileList("sounds\\vo\\", "*.*", "EXPORT_CONTENT", true, files);
	for (int i = 0; i < files.Count(); ++i)
	{
		CBufferString full;
		if (!g_pFullFileSystem->RelativePathToFullPath(files[i].Get(), "CONTENT", full))
			LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, "Found quarn 2 importd file not overridden. %s\n",
			                  CDisplayPath(files[i].Get()).Get());
	}
	return 0;
}

void LoadCachesForReuse(const ImporterCommandLine_t& cmd)
{
	// Two levels: the switch on the process command line loads the master results, and the library
	// and importer caches follow only if the option walk also left m_bReuseCache set.
	if (!HasMainSwitch("-reuse_cache"))
		return;
	LoadImportedResultsMaster();
	if (cmd.m_bReuseCache)
	{
		LoadLibraryCaches();
		LoadImporterCaches();
	}
}

int RunWithApplication(ImporterCommandLine_t& cmd, CUtlVector<CUtlString>& args, bool customerMachine)
{
	CDmMaterial2App app("quarn1import");
	app.LoadGameInfo(cmd.m_NewModName.Get());
	if (!app.Init())
		return 1;
	// A pointer that is already set is kept; the lookup only fills a gap. The particle branch
	// below and the search path set-up need the file system.
	if (!g_pFullFileSystem)
		g_pFullFileSystem = static_cast<IFileSystem*>(app.FindSystem(FILESYSTEM_INTERFACE_VERSION));
	app.AddSystemObject(&GetFbxSystem(), FBXSYSTEM_INTERFACE_VERSION);

	if (cmd.m_bRegenerateParticleCode)
	{
		// The generator ends the process through its fatal error before anything is written.
		app.AddSystem("particles", "ParticleSystemMgr003", APPSYSTEM_FAIL_FATAL);
		CBufferString folder;
		g_pFullFileSystem->GetCurrentDirectory(folder);
		CBufferString target;
		// This path is only for the message; GenerateImportLookups takes no argument.
		target.ComposeFileName(folder.Get(), QUARN1IMPORT_GENERATED_LOOKUP_FILE, '/');
		Msg("Generating %s\n", CDisplayPath(target.Get()).Get());
		// No module of this program serves the schema system: the generator reads the program's own registry, into
		// which the particle module installs its classes.
		if (!g_pSchemaSystem)
			g_pSchemaSystem = SchemaSystem();
		GenerateImportLookups();
	}

	ImporterElementFramework::ConfigureElementFrameworkForImport();
	const AppSystemInfo_t systems[] = {
		{"plinth0", "ZProcessUtils002"},
		{"filesystem_stdio", "ZAsyncFileSystem2_001"},
		{"meshsystem", "MeshSystem001"},
		{"p4lib", P4_INTERFACE_VERSION},
		{"resourcecompiler", "ResourceCompilerSystem001"},
		{"particles", "ParticleSystemMgr003"},
	};
	// The array size is computed, so a system added to the list above needs no second edit. A
	// failure here gives exit code 1, while a failure of the search paths further down gives -1.
	if (!app.AddSystems(static_cast<int>(sizeof(systems) / sizeof(systems[0])), systems))
	{
		FinishWithKey(cmd.m_bPressKeyToExit);
		FreeImporterTrees();
		return 1;
	}
	if (!g_pP4)
		g_pP4 = static_cast<IP4*>(app.FindSystem(P4_INTERFACE_VERSION));

	// On a customer machine -workshop does not start the workshop job, and control goes on to the
	// ordinary file import.
	const bool workshopRuns = cmd.m_bWorkshop && !customerMachine;
	if (g_pP4)
	{
		if (!g_pP4->IsActive() || workshopRuns)
			g_pP4->SetFirstModeOption(true);
		g_pP4->SetSecondModeOption(false);
		g_pP4->SetFileOpenedCallback(OnP4FileOpened);
	}

	// The application object knows the mod by its folder name, also when -game named an absolute folder.
	SetQuarn2ModName(app.GetModName().Get());
	SetQuarn2GameInfo(app.GetGameInfo());
	// Perforce syncing needs both the option and a machine that is not a customer's. The name
	// tables and every job below read through these paths, so a failure ends the run here.
	if (!SetupQuarn1ImportExportSearchPaths(cmd.m_OldGameInfoDir.Get(), cmd.m_OldContentDir.Get(),
	                                        cmd.m_bPerforceSync && !customerMachine))
	{
		FinishWithKey(cmd.m_bPressKeyToExit);
		FreeImporterTrees();
		return -1;
	}
	SetProcessDispatchContext(MakeImportRunDispatchContext());

	if (g_pP4)
		g_pP4->SetChangelistDescription(GetChangelistDescription());

	CUtlVector<CUtlString> fileArgs;
	CollectFileArguments(args, cmd.m_nFirstFileArg, fileArgs);
	// Cleaning takes at most one folder: the first file argument, or null when none was given. It
	// returns before any remap table or cache is loaded.
	if (cmd.m_bClean)
	{
		CleanExportDirs(fileArgs.Count() > 0 ? fileArgs[0].Get() : nullptr);
		FinishWithKey(cmd.m_bPressKeyToExit);
		return 0;
	}

	if (IsImportingIntoAddon())
	{
		// The base mod's export folders are on the search path only while its remap table is read.
		// Left in place, they would still be there for the lookups that follow.
		AddBaseModExportSearchPaths();
		LoadBaseModNameRemapTable("BASE_MOD_EXPORT_CONTENT");
		RemoveBaseModExportSearchPaths();
	}
	LoadNameRemapTables("EXPORT_CONTENT");
	LoadCachesForReuse(cmd);

	if (HasMainSwitch(SWITCH_VO_REPORT))
		return RunVoiceOverReport();

	if (workshopRuns)
	{
		const int workshopResult = ImportWorkshopItem(cmd.m_WorkshopZip.Get(), cmd.m_Options);
		// Only -1 means failure here; any other value is passed on as the exit code. The red block
		// below is therefore reached for -1 alone.
		if (workshopResult != -1)
		{
			FinishWithKey(cmd.m_bPressKeyToExit);
			return workshopResult;
		}
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, ImportColors::Red, "%s",
		                  "-----------------------------------------------------------------\n");
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, ImportColors::Red, "FAILED: %s\n",
		                  CDisplayPath(cmd.m_WorkshopZip.Get()).Get());
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, ImportColors::Red, "%s",
		                  "-----------------------------------------------------------------\n\n");
		FinishWithKey(cmd.m_bPressKeyToExit);
		return -1;
	}

	if (cmd.m_bUseFileList)
	{
		// The list replaces the file arguments of the command line instead of adding to them.
		// CollectFileListArguments appends and skips what is already present, so the vector has to
		// be emptied first. A list that does not exist returns 0 and leaves it empty.
		fileArgs.Purge();
		if (CollectFileListArguments(cmd.m_FileListName.Get(), cmd.m_FileListFilter.Get(), fileArgs) < 0)
			return -1;
	}
	const int result = ImportFiles(fileArgs, &cmd.m_Options, nullptr);
	FinishWithKey(cmd.m_bPressKeyToExit);
	FreeImporterTrees();
	return result;
}
} // namespace

int ImporterMain()
{
	const bool customerMachine = Plat_IsRunningOnCustomerMachine();
	CUtlVector<CUtlString> args;
	for (int i = 0; i < CommandLine()->ParmCount(); ++i)
		args.AddToTail(CUtlString(CommandLine()->GetParm(i)));

	ImporterCommandLine_t cmd;
	// Remembered because the walk may append to args. With 4 arguments given and one appended, the
	// loop below runs once, for index 4.
	const int givenCount = args.Count();
	WalkImporterOptions(args, cmd, customerMachine);
	// -fullimport appended "*.*"; the process command line must show it too.
	for (int i = givenCount; i < args.Count(); ++i)
		CommandLine()->AppendParm("", args[i].Get());

	// Help wins only on a line without a problem. Otherwise the problem is reported below and the
	// exit code is -1 instead of 0.
	if (cmd.m_bHelp && cmd.m_Problem.IsEmpty())
	{
		PrintUsage(cmd.m_bPressKeyToExit);
		return 0;
	}
	CUtlVector<CUtlString> fileArgs;
	CollectFileArguments(args, cmd.m_nFirstFileArg, fileArgs);
	const bool hasWork = cmd.m_Problem.IsEmpty() && HasWorkToDo(cmd, fileArgs.Count(), customerMachine);
	if (!hasWork)
	{
		// What was wrong is named before the usage text; a bare call gets the usage alone.
		const CUtlString problem =
		    !cmd.m_Problem.IsEmpty() ? cmd.m_Problem : DescribeMissingWork(cmd, fileArgs.Count(), customerMachine);
		// Argument 0 is the program itself, so a count of 1 is a bare call.
		if (args.Count() > 1)
			LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, ImportColors::Red, "quarn1import: %s\n", problem.Get());
		PrintUsage(cmd.m_bPressKeyToExit);
		FreeImporterTrees();
		return -1;
	}
	ApplyProcessSettings(cmd);

	return RunWithApplication(cmd, args, customerMachine);
}

int RunImporterProcess(int argc, char** argv)
{
	DeclareCurrentThreadIsMainThread();
	CommandLine()->CreateCmdLine(argc, argv);
	Plinth0GenericMiniDumpHandler_SetOptions(0, true, true);
	// Either switch attaches the debugger; only the second one passes true. This has to come after
	// CreateCmdLine, which supplies the switches, and before ImporterMain, so that the whole run
	// can be debugged.
	if (HasMainSwitch(SWITCH_ATTACH_DEBUGGER) || HasMainSwitch(SWITCH_ATTACH_DEBUGGER_WAIT))
		Plat_AttachDebuggerToProcess(HasMainSwitch(SWITCH_ATTACH_DEBUGGER_WAIT));
	MinidumpAgeLogs(0);

	int exitCode = 1;
	try
	{
		exitCode = ImporterMain();
	}
	catch (...)
	{
		MinidumpLog("MINIDUMP_WRAP_CODE: In __except block\n");
		exitCode = 1;
	}
	// Placed after the try block so that it runs for a normal return and for a caught exception
	// alike.
	Plat_OnExecutableExitingMain();
	return exitCode;
}
