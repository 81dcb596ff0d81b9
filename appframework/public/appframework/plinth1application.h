// The application object of the plain dictionary: answers from its dictionary's state or forwards to it. Addon
// and startup-manifest operations are empty defaults that the level-2 application replaces.
#pragma once

#include <appframework/iapplication.h>
#include <appframework/plinth1appsystem.h>

// Pairs one dictionary pointer with a set of fixed answers. Calls about systems, settings and the
// stage go to that dictionary, while the addon calls report nothing and drop what they are given.
// CPlinth2Application derives from this class and keeps these addon answers when it has no
// services object, so changing one here can change both. Connecting and disconnecting replace the
// template base's versions, which fill and clear the module's interface table.
class CPlinth1Application : public CPlinth1AppSystem<IApplication, 0>
{
public:
	explicit CPlinth1Application(CAppSystemDict* dict) : m_pDict(dict) {}

	// Application-system part.
	bool Connect(CreateInterfaceFn factory) override;
	// An override does not run the template's version by itself; that version is what undoes the
	// interface table's connection, so each Connect that filled the table needs its matching call.
	void Disconnect() override;
	void* QueryInterface(const char* /*interfaceName*/) override { return nullptr; }
	int Init() override;
	void Shutdown() override;
	void PreShutdown() override {}
	const AppSystemInfo_t* GetDependencies() override;
	// CPlinth2Application does not override this, so it answers 1 as well.
	int GetLevel() override { return 1; }
	void Reconnect(CreateInterfaceFn factory, const char* interfaceName) override;
	bool IsSingleton() override { return true; }
	// A fixed answer about this object itself; GetSystemsBuildType is the separate question that
	// concerns the dictionary.
	int GetBuildType() override { return 2; }

	// Forwarded to the dictionary or read from it.
	IAppSystem* AddSystemFromModule(PlatModule_t module, const char* interfaceName, int policy) override;
	IAppSystem* AddSystem(const char* moduleName, const char* interfaceName, int policy) override;
	IAppSystem* AddSystemObject(IAppSystem* system, const char* interfaceName) override;
	void RemoveSystem(IAppSystem* system) override;
	bool AddSystems(int count, const AppSystemInfo_t* list) override;
	void* FindSystem(const char* interfaceName) override;
	KeyValues* GetGameInfo() override;
	int GetSystemsBuildType() override;
	const char* GetLanguage(int kind) override;
	const char* GetSecondLanguage(int kind) override;
	bool IsInToolsMode() override;
	bool IsConsoleApp() override;
	int* GetWindowSizeOverride() override;
	int GetDeveloperLevel() override;
	const char* GetExecutableDirectory() override;
	const char* GetModName() override;
	KeyValues* GetApplicationInfo() override;
	void* GetHostData() override;
	const char* GetContentDirectory() override;
	int GetLogFileFlags() override;
	CUtlString* GetConsoleLogFileName(CUtlString* out) override;
	void SetConsoleLogFileSuffix(const char* suffix) override;
	IAppSystem* AddSystemDeferred(const char* moduleName, const char* interfaceName) override;
	// A windowless game answers 2, so test for nonzero to recognise a game; comparing with 1 would
	// miss it.
	int GetGameMode() override;
	bool IsRunningOnCustomerMachine() override;
	bool IsLowViolence() override;
	void SetLowViolence(bool on) override;
	void SetCurrentStage(int stage) override;
	int GetCurrentStage() override;
	void AddDictionaryCallback(std::function<void()> callback) override;
	CAppSystemDict* GetAppSystemDict() override { return m_pDict; }

	// Empty defaults.
	bool MountAddon(const char* /*name*/) override { return false; }
	bool UnmountAddon(const char* /*name*/) override { return false; }
	// Leaves the array untouched, so callers must read no entries beyond the returned count.
	int GetMountedAddons(const char** /*out*/, int /*capacity*/) override { return 0; }
	// Does not clear the vector: entries it held before the call are still there afterwards.
	void GetMountedAddonList(CUtlVector<CUtlString>* /*out*/) override {}
	// CBufferString is only forward-declared here, so a body that uses the buffer cannot be
	// written inline.
	bool GetAddonsDirectory(CBufferString* out) override;
	bool GetAddonsContentDirectory(CBufferString* out) override;
	bool IsFileInAddon(const char* /*relativeFileName*/) override { return false; }
	void GetAddonList(CUtlVector<CUtlString>* /*out*/, int /*flags*/) override {}
	bool GetAddonInfo(KeyValues3* /*out*/, const char* /*name*/) override { return false; }
	const char* GetCurrentAddon() override { return nullptr; }
	void SetAllowAddonChanges(bool /*allow*/) override {}
	// The pointer is not kept, so a resolver set on the plain application is not consulted.
	void SetAddonPathResolver(IAddonPathResolver* /*resolver*/) override {}
	CUtlString* GetAddonPathForId(CUtlString* out, uint64 id) override;
	// Gives 0 even for text that holds a number: "42" yields 0 here, while CPlinth2Application is
	// declared to parse it as 42.
	int64 ParseAddonId(const char* /*text*/) override { return 0; }
	CUtlString* GetAddonPath(CUtlString* out, const char* name) override;
	void GetAddonMaps(CUtlVector<CUtlString>* /*out*/, const char* /*name*/, int /*flags*/) override {}
	void LoadStartupManifestGroup(const char* /*groupName*/) override {}
	CUtlString* GetAddonSourceFolder(CUtlString* out, const char* name) override;
	void ApplicationHook59() override {}

protected:
	// Set by the constructor without a null check and handed out by GetAppSystemDict; the
	// dictionary must outlive any call that uses it.
	CAppSystemDict* m_pDict; // owning dictionary, not owned
};
