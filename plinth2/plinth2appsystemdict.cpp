/*
 * Brings a level-2 program up to the point where its resources can load, and takes that state down
 * again. Init runs in a fixed order: InitLevel1 settles the gameinfo, assertion prompts and string
 * tokens, then come the file system, the resource manifests, the search paths and last the console
 * log, which writes through those paths. A false result from one of the earlier steps ends the
 * start-up there. OnPostInit later loads the startup manifests, or leaves them to
 * ReleaseStartupManifests while a hold is active. The handles collected on the way are given back
 * by the destructor.
 */
#include <plinth2/plinth2appsystemdict.h>

#include <appframework/interfaces.h>
#include <appframework/resourcemanifests.h>
#include <appframework/simdlevel.h>
#include <keyvalues3/keyvalues3.h>
#include <plinth0/bufferstring.h>
#include <plinth0/commandline.h>
#include <plinth0/filesystem.h>
#include <plinth0/gameinfo.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>
#include <plinth0/plat_system.h>
#include <plinth0/stringtokensystem.h>
#include <plinth2/gameinfoloader.h>
#include <plinth2/plinth2switches.h>
#include <plinth2/rendersystem.h>
#include <schemasystem/schemasystem.h>

#include <cfenv>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
// Accepts a leading separator of either kind or a drive letter with a colon, so "C:mods" counts as
// absolute while "mods/demo" does not. Null and empty text are not absolute.
bool IsAbsoluteModPath(const char* path)
{
	if (!path || !path[0])
		return false;
	if (path[0] == '/' || path[0] == '\\')
		return true;
	return ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z')) && path[1] == ':';
}

bool IsSeparator(char c)
{
	return c == '/' || c == '\\';
}

// The folder a path lies in, compared case-blind with separators unified.
CUtlString ParentFolder(const char* path)
{
	CBufferString folder(path);
	folder.FixSlashes('/');
	// A trailing separator goes first, so that ShortenPath drops the last folder itself: both
	// "/w/game" and "/w/game/" lead to the folder that holds "game".
	folder.TrimTail("/");
	folder.ShortenPath();
	return CUtlString(folder.Get());
}

// The result points into out, so it is good only as long as that buffer lives unchanged. Null
// means there is no file system or no path under this ID.
const char* FirstSearchPath(const char* pathID, CBufferString& out)
{
	out.Set("");
	if (!g_pFullFileSystem || !g_pFullFileSystem->GetSearchPath(pathID, false, &out, 1))
		return nullptr;
	const char* text = out.Get();
	// Just the part before the first semicolon is kept: "/w/game;/w/core" is cut to "/w/game".
	if (const char* semicolon = std::strchr(text, ';'))
		out.SetLength(int(semicolon - text));
	return out.Get();
}
} // namespace

CPlinth2AppSystemDict::CPlinth2AppSystemDict()
    : CPlinth1AppSystemDict(true, nullptr, false, false), m_AddonNames(0, 32, true), m_ConsoleLogBaseName("console.log"),
      m_ConsoleLogSuffix("")
{
	m_AddonMountCounts.EnsureCapacity(32);
	m_AddonInfos.EnsureCapacity(32);

	const int isGame = GetApplicationInfo()->GetInt("isgame", 0);
	ICommandLine* commandLine = CommandLine();
	// A game asks for the console link by itself, other programs need one of the two switches. The
	// -no forms are tested afterwards and so win over both.
	bool wantConsoleComm = commandLine->HasParm(Plinth2Switch::kConsoleComm) ||
	                       commandLine->HasParm(Plinth2Switch::kConsoleCommListen) || isGame != 0;
	if (commandLine->HasParm(Plinth2Switch::kNoConsoleComm) || commandLine->HasParm(Plinth2Switch::kNoConsoleCommListen))
		wantConsoleComm = false;
	// Outside tools mode the link is not set up, whatever was asked for above.
	if (!commandLine->HasParm(Plinth2Switch::kTools) && !commandLine->HasParm(Plinth2Switch::kToolsAlternate))
		return;
	if (!wantConsoleComm)
		return;
	if (isGame == 0)
		commandLine->AppendParm("-consoleapp", "");
	// A missing console-communication module only costs the console link, so it must not end the process.
	if (!AddSystem("zconcomm", "ZConComm001", APPSYSTEM_FAIL_SILENT))
		Warning("Failed To Load '%s'! ZConsole Communication Disabled!\n", "ZConComm001");
}

CPlinth2AppSystemDict::~CPlinth2AppSystemDict()
{
	// The resource system may be gone already, in which case the handles are just dropped.
	if (g_pResourceSystem)
	{
		for (int i = 0; i < m_StartupManifests.Count(); ++i)
			g_pResourceSystem->ReleaseResourceManifest(m_StartupManifests[i]);
		g_pResourceSystem->UpdateSimple();
	}
	m_StartupManifests.Purge();

	// The logging system was given a pointer to the listener, which is a member, so the logging
	// state is reset before that member is destroyed.
	if (m_bConsoleLogActive)
	{
		m_ConsoleLogListener.CloseLogFile();
		m_bConsoleLogActive = false;
		LoggingSystem_ResetBackdoorLoggingState();
	}
	if (m_bResourceManifestsConnected)
	{
		DisconnectResourceManifests();
		m_bResourceManifestsConnected = false;
	}
	// The infos are raw pointers owned through this vector; Purge alone would free the array and
	// leak what it points to.
	for (int i = 0; i < m_AddonInfos.Count(); ++i)
		delete m_AddonInfos[i];
	m_AddonInfos.Purge();
	m_AddonMountCounts.Purge();
	m_AddonNames.RemoveAll();

	// The global pointer is cleared only if it still names this dictionary's tree, so a tree
	// published by someone else stays in place.
	if (Plat_GetGameInfoKeyValues() && Plat_GetGameInfoKeyValues() == GetGameInfo())
		Plat_SetGameInfoKeyValues(nullptr);
}

IApplication* CPlinth2AppSystemDict::CreateApplicationObject()
{
	return new CPlinth2Application(this, this);
}

void CPlinth2AppSystemDict::LoadGameInfo(const char* mod)
{
	CUtlString modName(mod ? mod : "");
	// Two outcomes, with the game directory at "/srv/game": "/srv/game/demo" lies below it and
	// gives the mod "demo" (9 characters and the separator are skipped); "/opt/mods/demo/" does
	// not, so the game directory moves to "/opt/mods" and the mod is again "demo".
	if (IsAbsoluteModPath(mod))
	{
		// The game directory is an operating-system path, so it keeps the platform's separator.
		CBufferString path(mod);
		path.RemoveDotSlashes('/');
		// The comparison uses a copy with unified slashes. They are replaced one for one, so an
		// offset found here also fits path.
		CBufferString unified(path.Get());
		unified.FixSlashes('/');
		CBufferString gameDir(Plat_GetGameDirectory(0));
		gameDir.FixSlashes('/');
		gameDir.TrimTail("/");
		const int length = gameDir.Length();
		// The separator test after the prefix keeps "/srv/game2/demo" from passing as a folder
		// below "/srv/game".
		const bool below = length > 0 && unified.Length() > length && strncasecmp(unified.Get(), gameDir.Get(), length) == 0 &&
		                   IsSeparator(unified.Get()[length]);
		if (!below)
		{
			CBufferString parent(path.Get());
			parent.TrimTail("/\\");
			// Copied before ShortenPath cuts the last folder off parent, since the mod's name is
			// taken from this copy.
			CBufferString last(parent.Get());
			parent.ShortenPath();
			parent.TrimTail("/\\");
			const char* folders[] = {parent.Get()};
			Plat_SetGameDirectories(folders, 1);
			const char* text = last.Get();
			const char* name = text;
			for (const char* p = text; *p; ++p)
				if (IsSeparator(*p))
					name = p + 1;
			modName.Set(name);
		}
		else
		{
			modName.Set(path.Get() + length + 1);
		}
	}
	// The mod is a folder: a name given with a trailing separator (a shell completes folders so) still names it,
	// and every name built from the mod's ("<mod>.piw", "<mod>_addons") must not end up inside it.
	CBufferString trimmed(modName.Get());
	trimmed.TrimTail("/\\");
	modName.Set(trimmed.Get());

	CUtlString error;
	KeyValues* tree = LoadGameInfoFile(modName.Get(), &error);
	if (!tree)
		Plat_FatalError("Application unable to load gameinfo.gi file from directory \"%s\"\n%s", modName.Get(),
		                error.Get());
	// The same tree goes to the dictionary and to the platform's global; the destructor compares
	// the two later.
	SetGameInfo(tree, modName.Get());
	Plat_SetGameInfoKeyValues(tree);
}

bool CPlinth2AppSystemDict::InitLevel1()
{
	if (!CPlinth1AppSystemDict::Init())
		return false;

	ICommandLine* commandLine = CommandLine();
	// Without the application-info entry a game may fall back on ZMOD and any other program may
	// not; such a program goes on without a gameinfo if -game is missing too.
	const bool defaultModAllowed = GetApplicationInfo()->GetInt("NoDefaultModPath", IsGame() ? 0 : 1) == 0;
	// A gameinfo set beforehand is kept, and neither -game nor ZMOD is read.
	if (!GetGameInfo())
	{
		const char* game = commandLine->ParmValue(Plinth2Switch::kGame, nullptr);
		if (game && game[0])
		{
			LoadGameInfo(game);
		}
		else if (defaultModAllowed)
		{
			const char* mod = Plat_GetEnv("ZMOD");
			if (!mod || !mod[0])
			{
				CBufferString text("Application \"");
				text.Append(Plat_GetModuleFilename());
				text.Append("\"\nis running without a known mod!\n\nSet the ZMOD environment variable or run with -game "
				            "to set the mod name.\n");
				Plat_MessageBox("No know mod!", text.Get());
				return false;
			}
			LoadGameInfo(mod);
		}
	}

	// Assertion prompts.
	const bool notDebugging = !Plat_IsInDebugSession();
	const bool ignore = Plat_IgnoreContentAsserts();
	const bool storeLaunch = commandLine->HasParm(Plinth2Switch::kStoreLaunch);
	const bool assertMode = commandLine->HasParm(Plinth2Switch::kAssertMode);
	// A store launch outside a debugger ignores the prompt settings of the developer switches
	// unless -assert_mode is given; -dev still raises the developer level.
	const bool storeRun = storeLaunch && notDebugging && !assertMode;
	bool handled = false;
	if (IsRunningOnCustomerMachine() || storeLaunch)
	{
		SetAssertionPrompt(1, 0);
		SetAssertionPrompt(0, notDebugging ? 0 : 2);
		handled = true;
	}
	if (commandLine->HasParm(Plinth2Switch::kDeveloperStrict) && !storeRun)
	{
		SetAssertionPrompt(1, ignore ? 0 : 2);
		SetAssertionPrompt(0, notDebugging ? 3 : 2);
		SetDeveloperLevel(1);
		handled = true;
	}
	if (commandLine->HasParm(Plinth2Switch::kDeveloper))
	{
		if (!storeRun)
		{
			SetAssertionPrompt(0, 2);
			handled = true;
		}
		SetDeveloperLevel(1);
	}
	// Comes last, so it overrides whatever the blocks above chose.
	if (assertMode)
	{
		SetAssertionPrompt(0, 2);
		SetAssertionPrompt(1, 2);
	}
	else if (!handled)
	{
		if (Plat_IsInTestMode())
		{
			SetAssertionPrompt(1, ignore ? 0 : 2);
			SetAssertionPrompt(0, 2);
		}
		else if (notDebugging)
		{
			SetAssertionPrompt(1, ignore ? 0 : 2);
			SetAssertionPrompt(0, 3);
		}
		else
		{
			SetAssertionPrompt(1, 0);
			SetAssertionPrompt(0, 2);
		}
	}

	SelectSimdLevel();

	if (commandLine->HasParm(Plinth2Switch::kFloatingPointExceptions))
	{
		// Flags left from earlier arithmetic are cleared first, since one already raised could
		// trap as soon as its exception is unmasked. Underflow and inexact results stay untrapped
		// because ordinary arithmetic produces them.
		std::feclearexcept(FE_ALL_EXCEPT);
		feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
	}
	if (commandLine->HasParm(Plinth2Switch::kNoIOBuffering))
		Plat_DisableIOBuffering();

	AddSystem("plinth0", "ZStringTokenSystem001", APPSYSTEM_FAIL_FATAL);
	return true;
}

bool CPlinth2AppSystemDict::Init()
{
	if (!InitLevel1())
		return false;
	if (!AddSystem("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION, APPSYSTEM_FAIL_FATAL) || !g_pFullFileSystem)
		return false;

	ConnectResourceManifests();
	// Remembered so that the destructor disconnects just what was connected, also when a later
	// step fails.
	m_bResourceManifestsConnected = true;

	if (!SetUpFileSystem())
		return false;

	CBufferString gameRoot, contentRoot;
	const char* gameRootPath = FirstSearchPath("GAMEROOT", gameRoot);
	const char* contentRootPath = FirstSearchPath("CONTENTROOT", contentRoot);
	// The check needs both roots and is skipped when either has no path. "/w/game" and
	// "/w/content" pass, both lying in "/w"; "/w/game" and "/x/content" stop the start-up.
	if (gameRootPath && contentRootPath)
	{
		const CUtlString gameParent = ParentFolder(gameRootPath);
		const CUtlString contentParent = ParentFolder(contentRootPath);
		if (!gameParent.IsEqual_FastCaseInsensitive(contentParent))
		{
			LoggingSystem_LogEx(LOG_GENERAL, LS_ERROR, "public/appframework/plinth2app", __LINE__,
			                    "CPlinth2AppSystemDict::Init", nullptr, Color(),
			                    "Search paths for GAMEROOT and CONTENTROOT are expected to be sibling directories\n"
			                    "\tGAMEROOT: \"%s\"\n\tCONTENTROOT: \"%s\"\n",
			                    gameRootPath, contentRootPath);
			return false;
		}
	}

	if (g_pStringTokenSystem)
		g_pStringTokenSystem->InitStringTokens();

	SetUpConsoleLog();
	return true;
}

CUtlString* CPlinth2AppSystemDict::GetConsoleLogFileName(CUtlString* out)
{
	if (!out)
		return out;
	const char* base = m_ConsoleLogBaseName.Get();
	if (m_ConsoleLogSuffix.IsEmpty())
	{
		out->Set(base);
		return out;
	}
	// The suffix goes before the extension: "console.log" with "_2" becomes "console_2.log".
	const char* dot = std::strrchr(base, '.');
	// A dot with a separator after it belongs to a folder, not to an extension, so
	// "logs.d/console" becomes "logs.d/console_2".
	for (const char* p = dot; p && *p; ++p)
		if (IsSeparator(*p))
			dot = nullptr;
	if (!dot)
	{
		out->Format("%s%s", base, m_ConsoleLogSuffix.Get());
		return out;
	}
	out->Format("%.*s%s%s", int(dot - base), base, m_ConsoleLogSuffix.Get(), dot);
	return out;
}

void CPlinth2AppSystemDict::SetConsoleLogFileSuffix(const char* suffix)
{
	// Stored even while no log is active, since SetUpConsoleLog builds its file name from it
	// later.
	m_ConsoleLogSuffix.Set(suffix ? suffix : "");
	if (!m_bConsoleLogActive)
		return;
	CUtlString name;
	GetConsoleLogFileName(&name);
	m_ConsoleLogListener.SetPathResolver(&m_LogPathResolver);
	// Append is added for this call alone, so that returning to a name used before keeps its
	// contents; the stored flags stay as they were.
	m_ConsoleLogListener.SetLogFile(name.Get(), m_nLogFileFlags | FILELOG_APPEND, "DEFAULT_WRITE_PATH");
}

bool CPlinth2AppSystemDict::CLogPathResolver::ResolveLogFilePath(const char* fileName, const char* pathID, char* out,
                                                                 int outSize)
{
	if (!g_pFullFileSystem || !out || outSize <= 0)
		return false;
	CBufferString path;
	if (!g_pFullFileSystem->ResolveWritePath(fileName, pathID, path))
		return false;
	// Equal length is refused too because the terminator needs a byte: a buffer of 16 takes at
	// most 15 characters.
	if (path.Length() >= outSize)
		return false;
	std::memcpy(out, path.Get(), size_t(path.Length()) + 1);
	return true;
}

void CPlinth2AppSystemDict::SetUpConsoleLog()
{
	ICommandLine* commandLine = CommandLine();
	const bool consoleLog = commandLine->HasParm(Plinth2Switch::kConsoleLog);
	if (!consoleLog && !commandLine->HasParm(Plinth2Switch::kConLogFile) &&
	    !commandLine->HasParm(Plinth2Switch::kConsoleLogDefault))
		return;

	m_bConsoleLogActive = true;
	// -consolelog decides the name even if -con_logfile is there as well; -condebug by itself ends
	// in the default name.
	const char* base = consoleLog ? commandLine->ParmValue(Plinth2Switch::kConsoleLog, "console.log")
	                              : commandLine->ParmValue(Plinth2Switch::kConLogFile, "console.log");
	m_ConsoleLogBaseName.Set(base && base[0] ? base : "console.log");

	int flags = commandLine->HasParm(Plinth2Switch::kNoLogTimestamps) ? FILELOG_CHANNEL_NAME
	                                                                   : (FILELOG_TIMESTAMP | FILELOG_CHANNEL_NAME);
	// -consolelog_count is preferred and -con_logcount supplies its default; with neither the
	// count is 0 and nothing is rotated.
	const int count = commandLine->ParmValueInt(Plinth2Switch::kLogCount,
	                                            commandLine->ParmValueInt(Plinth2Switch::kLogCountOld, 0));

	CUtlString name;
	GetConsoleLogFileName(&name);
	if (count <= 0)
	{
		if (commandLine->HasParm(Plinth2Switch::kLogAppend))
			flags |= FILELOG_APPEND;
		else if (g_pFullFileSystem)
			g_pFullFileSystem->RemoveFile(name.Get(), "DEFAULT_WRITE_PATH");
	}
	else if (g_pFullFileSystem)
	{
		CBufferString oldest;
		oldest.Format("%s.%u", name.Get(), unsigned(count));
		g_pFullFileSystem->RemoveFile(oldest.Get(), "DEFAULT_WRITE_PATH");
		// Works from the oldest file down so that a target name is free before the rename. With a
		// count of 3, ".3" is removed above, then ".2" becomes ".3", ".1" becomes ".2" and the log
		// itself becomes ".1".
		for (int i = count - 1; i >= 0; --i)
		{
			CBufferString from, to;
			if (i == 0)
				from.Set(name.Get());
			else
				from.Format("%s.%u", name.Get(), unsigned(i));
			to.Format("%s.%u", name.Get(), unsigned(i + 1));
			if (g_pFullFileSystem->FileExists(from.Get(), "DEFAULT_WRITE_PATH"))
				g_pFullFileSystem->RenameFile(from.Get(), to.Get(), "DEFAULT_WRITE_PATH");
		}
	}

	// Cleared before it is set, so -consolelog_redirect wins when both switches are given.
	if (commandLine->HasParm(Plinth2Switch::kLogNoRedirect))
		flags &= ~FILELOG_REDIRECT_STDIO;
	if (commandLine->HasParm(Plinth2Switch::kLogRedirect))
		flags |= FILELOG_REDIRECT_STDIO;
	if (flags & FILELOG_REDIRECT_STDIO)
		LoggingSystem_UnregisterLoggingListener(GetConsoleListener());
	m_nLogFileFlags = flags;

	m_ConsoleLogListener.SetPathResolver(&m_LogPathResolver);
	// A file that cannot be opened costs just a warning. The log still counts as active, so a
	// later suffix change tries to open a file again.
	if (!m_ConsoleLogListener.SetLogFile(name.Get(), flags, "DEFAULT_WRITE_PATH"))
		Warning("Unable to open console log file '%s'\n", name.Get());
	LoggingSystem_RegisterBackdoorLoggingListener(&m_ConsoleLogListener);
}

void CPlinth2AppSystemDict::OnPostInit()
{
	if (g_pSchemaSystem)
		g_pSchemaSystem->PostInit(IsConsoleApp());
	// Returning here does not set the pending flag, so this call leaves nothing for a later
	// release of a hold to load.
	if (!g_pResourceSystem || GetDeferralCount() > 0)
		return;
	if (m_nStartupManifestHolds > 0)
		m_bStartupManifestsPending = true;
	else
		LoadStartupManifests();
}

void CPlinth2AppSystemDict::HoldStartupManifests()
{
	++m_nStartupManifestHolds;
}

void CPlinth2AppSystemDict::ReleaseStartupManifests()
{
	// The first test keeps a surplus release from taking the count below zero.
	if (m_nStartupManifestHolds > 0 && --m_nStartupManifestHolds == 0 && m_bStartupManifestsPending)
		LoadStartupManifests();
}

void CPlinth2AppSystemDict::LoadStartupManifestGroup(const char* groupName)
{
	if (!g_pResourceSystem || !groupName)
		return;
	ResourceManifestHandle_t handle =
	    g_pResourceSystem->LoadResourceManifestGroup(groupName, "CPlinth2AppSystemDict::LoadStartupManifestGroup", -1);
	if (!handle)
		return;
	// Waits for the group, so calls made in sequence load in that order. The handle is kept until
	// the destructor releases it.
	g_pResourceSystem->WaitForManifest(handle);
	g_pResourceSystem->FinishPendingLoads();
	g_pResourceSystem->UpdateSimple();
	m_StartupManifests.AddToTail(handle);
}

void CPlinth2AppSystemDict::LoadStartupManifests()
{
	// Cleared first, so that a later release of a hold does not load everything a second time.
	m_bStartupManifestsPending = false;
	const bool tools = IsInToolsMode();
	// False only for a console program outside tools mode, which gets ConsoleStartup without the
	// game and tools groups.
	const bool game = (!IsConsoleApp() && !tools) || tools;
	const bool console = IsConsoleApp() || game;

	auto* device = static_cast<IRenderDevice*>(*FindInterfaceGlobal(RENDER_DEVICE_INTERFACE_VERSION));
	int shaderModel = 0;
	// Takes the digit after "ps_", so "ps_5_0" gives 5. No device or no such text leaves 0, which
	// rules out both shader-model variants.
	if (device)
		if (const char* text = std::strstr(device->GetShaderModelText(), "ps_"))
			if (text[3] >= '0' && text[3] <= '9')
				shaderModel = text[3] - '0';
	auto* hardware = static_cast<IRenderHardwareConfig*>(*FindInterfaceGlobal(RENDER_HARDWARE_CONFIG_INTERFACE_VERSION));
	const bool sm50 = shaderModel > 4 && hardware && hardware->HasCapability(50);
	const bool rayTracing = device && device->QueryCapability(0x665A99FCu) != 0;
	IApplication* application = GetApplication();
	// Variants go through the application object when there is one, which gives it a say in how
	// they load; the plain groups are loaded here directly.
	auto loadVariant = [&](const char* group) {
		if (application)
			application->LoadStartupManifestGroup(group);
		else
			LoadStartupManifestGroup(group);
	};

	if (console)
		LoadStartupManifestGroup("ConsoleStartup");
	if (tools && IsGame())
		LoadStartupManifestGroup("ToolsStartupPreGame");
	if (game)
	{
		LoadStartupManifestGroup("GameStartup");
		if (shaderModel > 3)
			loadVariant("GameStartup_SM40");
		if (sm50)
			loadVariant("GameStartup_SM50");
		if (rayTracing)
			loadVariant("GameStartup_RayTracing");
	}
	if (tools)
	{
		LoadStartupManifestGroup("ToolsStartup");
		if (sm50)
			loadVariant("ToolsStartup_SM50");
		if (rayTracing)
			loadVariant("ToolsStartup_RayTracing");
	}
	if (*FindInterfaceGlobal("LumiraUIEngine001") || *FindInterfaceGlobal("LumiraUIClient001"))
		LoadStartupManifestGroup("LumiraCoreStartup");
}

void CPlinth2AppSystemDict::SetToolsAddon(bool active, const char* name)
{
	m_bToolsAddonActive = active;
	m_ToolsAddonName.Set(name ? name : "");
}

const char* CPlinth2AppSystemDict::GetCurrentAddon()
{
	// The pointer refers to the stored name and holds until SetToolsAddon changes it; null means
	// no tools addon is active.
	return m_bToolsAddonActive ? m_ToolsAddonName.Get() : nullptr;
}
