// The application object of the level-2 dictionary: reference-counted connection of the module's resource
// manifests, and the addon and startup-manifest operations, which it forwards to its dictionary's services.
#pragma once

#include <appframework/plinth1application.h>

// What the level-2 dictionary provides to its application object (addons and startup manifests).
class IPlinth2AppSystemDictServices
{
public:
	virtual bool MountAddon(const char* name) = 0;
	virtual bool UnmountAddon(const char* name) = 0;
	virtual int GetMountedAddons(const char** out, int capacity) = 0;
	virtual void GetMountedAddonList(CUtlVector<CUtlString>* out) = 0;
	virtual bool GetAddonsDirectory(CBufferString* out) = 0;
	virtual bool GetAddonsContentDirectory(CBufferString* out) = 0;
	virtual bool IsFileInAddon(const char* relativeFileName) = 0;
	virtual void GetAddonList(CUtlVector<CUtlString>* out, int flags) = 0;
	virtual bool GetAddonInfo(KeyValues3* out, const char* name) = 0;
	// Null when no addon is current; "" when its name is unset.
	virtual const char* GetCurrentAddon() = 0;
	virtual void SetAllowAddonChanges(bool allow) = 0;
	virtual void SetAddonPathResolver(IAddonPathResolver* resolver) = 0;
	virtual void GetAddonPath(CUtlString* out, const char* name) = 0;
	virtual void GetAddonMaps(CUtlVector<CUtlString>* out, const char* name, int flags) = 0;
	virtual void LoadStartupManifestGroup(const char* groupName) = 0;
	virtual void GetAddonSourceFolder(CUtlString* out, const char* name) = 0;

protected:
	~IPlinth2AppSystemDictServices() = default;
};

class CPlinth2Application : public CPlinth1Application
{
public:
	// services may be null: the addon operations then keep the empty defaults.
	CPlinth2Application(CAppSystemDict* dict, IPlinth2AppSystemDictServices* services)
	    : CPlinth1Application(dict), m_pServices(services)
	{
	}

	bool Connect(CreateInterfaceFn factory) override;
	void Disconnect() override;
	void Reconnect(CreateInterfaceFn factory, const char* interfaceName) override;

	bool MountAddon(const char* name) override;
	bool UnmountAddon(const char* name) override;
	int GetMountedAddons(const char** out, int capacity) override;
	void GetMountedAddonList(CUtlVector<CUtlString>* out) override;
	bool GetAddonsDirectory(CBufferString* out) override;
	bool GetAddonsContentDirectory(CBufferString* out) override;
	bool IsFileInAddon(const char* relativeFileName) override;
	void GetAddonList(CUtlVector<CUtlString>* out, int flags) override;
	bool GetAddonInfo(KeyValues3* out, const char* name) override;
	const char* GetCurrentAddon() override;
	void SetAllowAddonChanges(bool allow) override;
	void SetAddonPathResolver(IAddonPathResolver* resolver) override;
	CUtlString* GetAddonPathForId(CUtlString* out, uint64 id) override;
	// A signed 64-bit decimal from the start of the text; 0 when there is none.
	int64 ParseAddonId(const char* text) override;
	CUtlString* GetAddonPath(CUtlString* out, const char* name) override;
	void GetAddonMaps(CUtlVector<CUtlString>* out, const char* name, int flags) override;
	void LoadStartupManifestGroup(const char* groupName) override;
	CUtlString* GetAddonSourceFolder(CUtlString* out, const char* name) override;

	int32 GetConnectionCount() const { return m_nConnectionCount; }

protected:
	IPlinth2AppSystemDictServices* m_pServices;
	int32 m_nConnectionCount = 0;
};
