// The registry of the run's application systems: loads modules by name (reference counted), creates interfaces by
// version name, pulls in dependencies, orders them so dependencies come first, connects and initialises them, and
// shuts down and unloads in reverse.
#pragma once

#include <plinth0/appsystem.h>
#include <plinth0/consolelogginglistener.h>
#include <plinth0/plat_module.h>
#include <plinth0/platform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlsymbol.h>
#include <plinth0/utlvector.h>

#include <functional>

class IApplication;
class KeyValues;

// What an add operation does on failure.
enum AppSystemFailurePolicy_t
{
	APPSYSTEM_FAIL_FATAL = 0,  // ends the process with the failure's message
	APPSYSTEM_FAIL_WARN = 1,   // warns and returns none
	APPSYSTEM_FAIL_SILENT = 2, // returns none; modules load quietly
};

// One entry of the request list LoadSystemAndDependencies walks.
struct AppSystemRequest_t
{
	const char* m_pRequestingModule = nullptr;    // null: the application itself
	const char* m_pRequestingInterface = nullptr;
	const char* m_pModuleName = nullptr;
	const char* m_pInterfaceName = nullptr;
	IAppSystem* m_pSystem = nullptr;               // filled when resolved, or given by the caller
	PlatModule_t m_hModule = nullptr;              // given by the caller
	CreateInterfaceFn m_pFactory = nullptr;        // given by the caller
};

struct LoadedModule_t
{
	CUtlString m_BaseName; // file name without folder and extension
	PlatModule_t m_hModule = nullptr;
	int32 m_nRefCount = 0;
};

struct AppSystemRecord_t
{
	CUtlString m_ModuleName; // null when the system did not come from a module loaded by name
	CUtlString m_InterfaceName;
	IAppSystem* m_pSystem = nullptr; // not owned
	PlatModule_t m_hModule = nullptr;
	int32 m_nStage = 0;
};

using AppSystemDictCallback_t = std::function<void()>;

// Looks the name up in the current dictionary; status 1 when nothing answers, 0 otherwise.
void* AppSystemDictFactory(const char* interfaceName, int* status);

class CAppSystemDict
{
public:
	CAppSystemDict(bool consoleApp, void* hostData, bool isGame, bool noWindow);
	virtual ~CAppSystemDict();
	CAppSystemDict(const CAppSystemDict&) = delete;
	CAppSystemDict& operator=(const CAppSystemDict&) = delete;

	// Creates and registers the application object; run once after the game info is set.
	virtual bool Init();
	virtual int GetLogFileFlags() { return 0; }
	virtual CUtlString* GetConsoleLogFileName(CUtlString* out);
	virtual void SetConsoleLogFileSuffix(const char* /*suffix*/) {}
	virtual IApplication* CreateApplicationObject();
	// Called after every successful LoadSystemAndDependencies.
	virtual void OnPostInit() {}

	// A module the caller loaded itself: never counted, never unloaded here.
	IAppSystem* AddSystemFromModule(PlatModule_t module, const char* interfaceName, int policy);
	IAppSystem* AddSystem(const char* moduleName, const char* interfaceName, int policy);
	// An object the caller made; failures end the process.
	IAppSystem* AddSystemObject(IAppSystem* system, const char* interfaceName);
	// Several systems, one ordering, one connect and init pass; failures end the process. Needs Init first.
	bool AddSystems(int count, const AppSystemInfo_t* list);
	bool LoadSystemAndDependencies(CUtlVector<AppSystemRequest_t>& requests, int policy);
	PlatModule_t LoadModuleInPath(const char* moduleName, int* error, bool quiet);

	// By name, then each system's QueryInterface, then each extra factory; null when nothing answers.
	void* FindSystem(const char* interfaceName);
	void RemoveSystem(IAppSystem* system);
	void ShutdownSystems(int lowestStage);
	void ReconnectSystems(const char* interfaceName);

	void AddFactory(CreateInterfaceFn factory);
	void RemoveFactory(CreateInterfaceFn factory);
	static CreateInterfaceFn GetFactory() { return AppSystemDictFactory; }

	// -1 without systems; the common build type when all agree; else 5 when any reports 0, 4 when none does.
	int GetSystemsBuildType();

	// Takes ownership of the tree; derives the content folder and hands the "ConVars" block over.
	void SetGameInfo(KeyValues* tree, const char* modName);
	void SetDeveloperLevel(uint8 level);
	// true: the existing block or a new one holding 640 and 480; false: frees it and returns null.
	int* SetWindowSizeOverride(bool create);
	void LoadNoticeFlags(const char* fileName);

	// The process-wide current dictionary (the one constructed last and not yet destroyed).
	static CAppSystemDict* GetCurrent();

	// State read by the application object and the derived dictionaries.
	KeyValues* GetGameInfo() const { return m_pGameInfo; }
	KeyValues* GetApplicationInfo() const { return m_pApplicationInfo; }
	IApplication* GetApplication() const { return m_pApplication; }
	void* GetHostData() const { return m_pHostData; }
	int* GetWindowSizeOverride() const { return m_pWindowSize; }
	bool IsConsoleApp() const { return m_bConsoleApp; }
	bool IsGame() const { return m_bIsGame; }
	bool IsNoWindow() const { return m_bNoWindow; }
	bool IsInToolsMode() const { return m_bToolsMode; }
	uint8 GetDeveloperLevel() const { return m_nDeveloperLevel; }
	const char* GetExecutableDirectory() const { return m_ExecutableDirectory.Get(); }
	const CUtlString& GetModName() const { return m_ModName; }
	const CUtlString& GetContentDirectory() const { return m_ContentDirectory; }
	const CUtlString& GetLanguage(int pair, bool overrideText) const;
	void SetLanguage(int pair, const char* defaultLanguage, const char* overrideLanguage);
	bool IsInitialized() const { return m_bInitialized; }
	bool IsRunningOnCustomerMachine() const { return m_bCustomerMachine; }
	bool IsLowViolence() const { return m_bLowViolence; }
	void SetLowViolence(bool on) { m_bLowViolence = on; }
	int32 GetCurrentStage() const { return m_nCurrentStage; }
	void SetCurrentStage(int32 stage) { m_nCurrentStage = stage; }
	int32 GetDeferralCount() const { return m_nDeferralCount; }
	void AdjustDeferralCount(int32 delta) { m_nDeferralCount += delta; }
	uint64 GetNoticeFlags() const { return m_nNoticeFlags; }
	void AddDictionaryCallback(AppSystemDictCallback_t callback);
	const CUtlVector<AppSystemDictCallback_t>& GetDictionaryCallbacks() const { return m_Callbacks; }
	ILoggingListener* GetConsoleListener() { return &m_ConsoleListener; }

	// Inspection (tests, diagnostics).
	const CUtlVector<AppSystemRecord_t>& GetSystems() const { return m_Systems; }
	const CUtlVector<LoadedModule_t>& GetLoadedModules() const { return m_Modules; }
	// Use count of a module by base name (case-blind); -1 when it is not in the list.
	int32 GetModuleRefCount(const char* baseName) const;
	CUtlVector<CUtlString>& GetModuleFolders() { return m_ModuleFolders; }

protected:
	// Fails by policy with the formatted message: fatal, warning or silence. Always false.
	static bool ReportFailure(int policy, const char* fmt, ...) PLINTH0_PRINTF(2, 3);
	void ReleaseRecord(AppSystemRecord_t& record);
	void RebuildNameMap();
	void EnterNameMap(const char* interfaceName, int index);
	int FindInNameMap(const char* interfaceName) const;

	CUtlVector<LoadedModule_t> m_Modules;
	CUtlVector<AppSystemRecord_t> m_Systems;
	CUtlVector<CreateInterfaceFn> m_Factories;
	CUtlVector<CUtlString> m_ModuleFolders;
	CUtlSymbolTable m_NameMapSymbols;
	CUtlVector<uint16> m_NameMapIndices; // system index per symbol

	int m_nLoggingStateDepth = 0;
	CColorizedLoggingListener m_ConsoleListener;

	KeyValues* m_pGameInfo = nullptr;
	KeyValues* m_pApplicationInfo = nullptr;
	void* m_pHostData = nullptr;
	int* m_pWindowSize = nullptr;

	bool m_bConsoleApp = false;
	bool m_bIsGame = false;
	bool m_bNoWindow = false;
	bool m_bToolsMode = false;
	bool m_bLowViolence = false;
	uint8 m_nDeveloperLevel = 0;

	CUtlString m_ExecutableDirectory;
	CUtlString m_ModName;
	CUtlString m_ContentDirectory;
	CUtlString m_Languages[2][2]; // [pair][0 default, 1 override]

	IApplication* m_pApplication = nullptr;

	bool m_bInitialized = false;
	int32 m_nCurrentStage = 0;
	bool m_bCustomerMachine = false;
	bool m_bShutdownStarted = false;
	int32 m_nDeferralCount = 0;

	uint64 m_nNoticeFlags = 0;
	CUtlString m_NoticeFlagsFile;

	CUtlVector<AppSystemDictCallback_t> m_Callbacks;
};

// The plain dictionary: nothing of its own.
class CPlinth1AppSystemDict : public CAppSystemDict
{
public:
	CPlinth1AppSystemDict(bool consoleApp, void* hostData, bool isGame, bool noWindow)
	    : CAppSystemDict(consoleApp, hostData, isGame, noWindow)
	{
	}
};
