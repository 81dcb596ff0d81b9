// "ZApplication001": the running application, as engine modules see it. The object reads or forwards to its
// dictionary's state; it is also an application system.
#pragma once

#include <plinth0/appsystem.h>
#include <plinth0/plat_module.h>
#include <plinth0/platform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

#include <functional>

// Lets modules add and find application systems, read launch settings and work with addons through
// one abstract type, without the dictionary's full definition. CPlinth1Application answers from
// its dictionary, and CPlinth2Application derives from it to send addon calls to a services
// object. Callers reach the virtual functions by slot, so their order belongs to the version name:
// inserting, removing or moving one breaks modules built against the old layout.
#define APPLICATION_INTERFACE_VERSION "ZApplication001"

class CAppSystemDict;
class CBufferString;
class KeyValues;
class KeyValues3;

// Finds the folder of an addon before the addon roots are searched.
class IAddonPathResolver
{
public:
	virtual bool ResolveAddonPath(const char* addonName, CUtlString* outPath) = 0;

protected:
	// Protected and not virtual, so nobody can delete a resolver through this interface; its
	// lifetime stays with whoever created the concrete object.
	~IAddonPathResolver() = default;
};

class IApplication : public IAppSystem
{
public:
	// The deleting destructor takes the application-system destructor's slot.
	~IApplication() override = default;

	virtual IAppSystem* AddSystemFromModule(PlatModule_t module, const char* interfaceName, int policy) = 0;
	virtual IAppSystem* AddSystem(const char* moduleName, const char* interfaceName, int policy) = 0;
	virtual IAppSystem* AddSystemObject(IAppSystem* system, const char* interfaceName) = 0;
	virtual void RemoveSystem(IAppSystem* system) = 0;
	virtual bool AddSystems(int count, const AppSystemInfo_t* list) = 0;
	// The result is untyped: the caller casts it to the class that belongs to the version name it
	// passed, and the compiler cannot check that match.
	virtual void* FindSystem(const char* interfaceName) = 0;
	virtual KeyValues* GetGameInfo() = 0;
	virtual int GetSystemsBuildType() = 0;
	// kind 1: the override language when it is set, else the default; null when empty.
	virtual const char* GetLanguage(int kind) = 0;
	virtual const char* GetSecondLanguage(int kind) = 0;
	virtual bool IsInToolsMode() = 0;
	virtual bool IsConsoleApp() = 0;
	virtual int* GetWindowSizeOverride() = 0;
	virtual int GetDeveloperLevel() = 0;
	virtual const char* GetExecutableDirectory() = 0;
	virtual const char* GetModName() = 0;
	virtual KeyValues* GetApplicationInfo() = 0;
	virtual void* GetHostData() = 0;
	virtual const char* GetContentDirectory() = 0;
	virtual int GetLogFileFlags() = 0;
	virtual CUtlString* GetConsoleLogFileName(CUtlString* out) = 0;
	virtual void SetConsoleLogFileSuffix(const char* suffix) = 0;
	virtual IAppSystem* AddSystemDeferred(const char* moduleName, const char* interfaceName) = 0;
	// 0 not a game, 1 a game, 2 a game without a window.
	virtual int GetGameMode() = 0;
	virtual bool MountAddon(const char* name) = 0;
	virtual bool UnmountAddon(const char* name) = 0;
	// Hands out bare name pointers that the caller does not own, at most capacity of them;
	// GetMountedAddonList fills strings the caller owns instead.
	virtual int GetMountedAddons(const char** out, int capacity) = 0;
	virtual void GetMountedAddonList(CUtlVector<CUtlString>* out) = 0;
	virtual bool GetAddonsDirectory(CBufferString* out) = 0;
	virtual bool GetAddonsContentDirectory(CBufferString* out) = 0;
	virtual bool IsFileInAddon(const char* relativeFileName) = 0;
	virtual void GetAddonList(CUtlVector<CUtlString>* out, int flags) = 0;
	virtual bool GetAddonInfo(KeyValues3* out, const char* name) = 0;
	virtual bool IsRunningOnCustomerMachine() = 0;
	virtual bool IsLowViolence() = 0;
	virtual void SetLowViolence(bool on) = 0;
	virtual void SetCurrentStage(int stage) = 0;
	virtual int GetCurrentStage() = 0;
	virtual const char* GetCurrentAddon() = 0;
	virtual void SetAllowAddonChanges(bool allow) = 0;
	virtual void SetAddonPathResolver(IAddonPathResolver* resolver) = 0;
	virtual CUtlString* GetAddonPathForId(CUtlString* out, uint64 id) = 0;
	// The result is signed while GetAddonPathForId takes an unsigned id, so a parsed -1 would
	// arrive there as 18446744073709551615.
	virtual int64 ParseAddonId(const char* text) = 0;
	virtual CUtlString* GetAddonPath(CUtlString* out, const char* name) = 0;
	virtual void GetAddonMaps(CUtlVector<CUtlString>* out, const char* name, int flags) = 0;
	virtual void LoadStartupManifestGroup(const char* groupName) = 0;
	virtual CUtlString* GetAddonSourceFolder(CUtlString* out, const char* name) = 0;
	// Holds a place in the slot order; removing it would shift the two functions below.
	virtual void ApplicationHook59() = 0;
	// Passes a std::function by value, so caller and application must agree on the standard
	// library's layout of that type.
	virtual void AddDictionaryCallback(std::function<void()> callback) = 0;
	virtual CAppSystemDict* GetAppSystemDict() = 0;
};
