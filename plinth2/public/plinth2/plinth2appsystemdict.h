// The level-2 application-system dictionary: the base dictionary plus the new mod's game info, the start-up
// switches, the file system and its search paths, the console log, console communication, the startup resource
// manifests and the addon bookkeeping.
#pragma once

#include <appframework/appsystemdict.h>
#include <appframework/iapplication.h>
#include <appframework/plinth2application.h>
#include <plinth0/filelogginglistener.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlsymbol.h>
#include <plinth0/utlvector.h>
#include <plinth2/resourcesystem.h>

#include <atomic>

class CBufferString;
class KeyValues;
class KeyValues3;

using AfterSearchPathsHook_t = void (*)();

// Addon name list flags of GetAddonList.
enum AddonListFlags_t
{
	ADDON_LIST_FOLDERS = 1,
	ADDON_LIST_PACKS = 2,
};

class CPlinth2AppSystemDict : public CPlinth1AppSystemDict, public IPlinth2AppSystemDictServices
{
public:
	CPlinth2AppSystemDict();
	~CPlinth2AppSystemDict() override;

	bool Init() override;
	int GetLogFileFlags() override { return m_nLogFileFlags; }
	CUtlString* GetConsoleLogFileName(CUtlString* out) override;
	void SetConsoleLogFileSuffix(const char* suffix) override;
	IApplication* CreateApplicationObject() override;
	void OnPostInit() override;

	// mod: a folder name below the game directory, or an absolute path (which may move the game directory).
	// A gameinfo that cannot be loaded ends the process.
	void LoadGameInfo(const char* mod);
	bool InitLevel1();
	bool SetUpFileSystem();
	void SetUpConsoleLog();
	void LoadStartupManifests();

	// Holds back startup-manifest loading while the render device is being set up; releasing the last hold loads
	// them when OnPostInit had to postpone it.
	void HoldStartupManifests();
	void ReleaseStartupManifests();
	bool AreStartupManifestsPending() const { return m_bStartupManifestsPending; }
	const CUtlVector<ResourceManifestHandle_t>& GetStartupManifests() const { return m_StartupManifests; }

	void SetAfterSearchPathsHook(AfterSearchPathsHook_t hook) { m_pfnAfterSearchPaths = hook; }
	void SetUseGameBinFolder(bool on) { m_bUseGameBinFolder = on; }
	void SetToolsMode(bool on) { m_bToolsMode = on; }
	void SetToolsAddon(bool active, const char* name);
	bool IsConsoleLogActive() const { return m_bConsoleLogActive; }
	const CFileLoggingListener& GetConsoleLogListener() const { return m_ConsoleLogListener; }

	// Addons (the application object forwards to these).
	bool MountAddon(const char* name) override { return MountAddon(name, true); }
	bool UnmountAddon(const char* name) override { return UnmountAddon(name, true); }
	bool MountAddon(const char* name, bool withDependencies);
	bool UnmountAddon(const char* name, bool withDependencies);
	int GetMountedAddons(const char** out, int capacity) override;
	void GetMountedAddonList(CUtlVector<CUtlString>* out) override;
	bool GetAddonsDirectory(CBufferString* out) override;
	bool GetAddonsContentDirectory(CBufferString* out) override;
	bool IsFileInAddon(const char* relativeFileName) override;
	void GetAddonList(CUtlVector<CUtlString>* out, int flags) override;
	bool GetAddonInfo(KeyValues3* out, const char* name) override;
	const char* GetCurrentAddon() override;
	void SetAllowAddonChanges(bool allow) override;
	void SetAddonPathResolver(IAddonPathResolver* resolver) override { m_pAddonPathResolver = resolver; }
	void GetAddonPath(CUtlString* out, const char* name) override;
	void GetAddonMaps(CUtlVector<CUtlString>* out, const char* name, int withFallback) override;
	void LoadStartupManifestGroup(const char* groupName) override;
	void GetAddonSourceFolder(CUtlString* out, const char* name) override;

	// Mount count of an addon; 0 when it was never mounted.
	int32 GetAddonMountCount(const char* name) const;
	// The stored addon info of a mounted addon, or null.
	const KeyValues3* FindAddonInfo(const char* name) const;
	int32 GetAllowAddonChangesCount() const { return m_nAllowAddonChanges.load(); }

protected:
	// Search-path set-up helpers (the roots table: folder and secondary flag per row).
	struct SearchRoot_t
	{
		CUtlString m_Folder;
		bool m_bSecondary = false;
	};
	void AddSearchPathForRoots(const char* pathID, const char* relativePath, const CUtlVector<SearchRoot_t>& roots);
	void AddSearchPathForRootsAndContent(const char* pathID, const char* contentPathID, const char* contentRoot,
	                                     const char* relativePath, const CUtlVector<SearchRoot_t>& roots);
	bool ResolveLanguagePath(const char* entryName, const char* path, CBufferString& out);

	// Addon helpers.
	int FindAddonIndex(const char* name) const;
	int RegisterAddonName(const char* name);
	void NameAddon(const char* text, CUtlString& name, CUtlString& location);
	void ReadAddonDependencies(const char* folder, CUtlVector<CUtlString>& out);
	void MountDependencies(const CUtlVector<CUtlString>& dependencies);
	void UnmountDependencies(const CUtlVector<CUtlString>& dependencies, const char* pathID);
	void AddAddonFolder(const char* folder, bool withDependencies);
	bool AddAddonPack(const char* pack, bool withDependencies);
	void RemoveAddonFolder(const char* folder, const char* pathID, bool withDependencies);
	void RemoveAddonPack(const char* pack, const char* pathID, bool withDependencies);
	void ReadAddonInfo(int index, const char* folder, bool packMounted);
	void UnmountAddonFromPath(const char* pathID, const char* rootsID, const char* name, bool withDependencies);
	bool IsFlatFileRestricted();
	bool AddonsChangeDefaultWritePath();

	class CLogPathResolver final : public ILogFilePathResolver
	{
	public:
		bool ResolveLogFilePath(const char* fileName, const char* pathID, char* out, int outSize) override;
	};

	int32 m_nReserved0 = 0;
	CUtlSymbolTable m_AddonNames;
	CUtlVector<int32> m_AddonMountCounts;
	CUtlVector<KeyValues3*> m_AddonInfos;
	CUtlVector<bool> m_AddonInfoFromFile; // the info was read from the addon's own file and parsed
	int32 m_nReserved1 = 0;
	CUtlVector<ResourceManifestHandle_t> m_StartupManifests;
	int32 m_nStartupManifestHolds = 0;
	bool m_bStartupManifestsPending = false;
	bool m_bUseGameBinFolder = false;
	bool m_bResourceManifestsConnected = false;
	bool m_bToolsAddonActive = false;
	std::atomic<int32> m_nAllowAddonChanges{0};
	CUtlString m_ToolsAddonName;
	IAddonPathResolver* m_pAddonPathResolver = nullptr;
	CUtlString m_ConsoleLogBaseName;
	CUtlString m_ConsoleLogSuffix;
	bool m_bConsoleLogActive = false;
	int32 m_nLogFileFlags = 0;
	CLogPathResolver m_LogPathResolver;
	CFileLoggingListener m_ConsoleLogListener;
	AfterSearchPathsHook_t m_pfnAfterSearchPaths = nullptr;
};

// Addon info text (KeyValues3 text, or KeyValues text translated) into out; false when it does not parse.
bool ParseAddonInfoText(KeyValues3* out, const char* text, const char* fileName);
