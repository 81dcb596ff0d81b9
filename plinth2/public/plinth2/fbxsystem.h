// "FBXSystem001": the one FBX manager of the process, made on first request. No FBX SDK exists on this platform,
// so the default SDK entry points make nothing: GetFbxManager logs the failure and returns null, which every
// caller accepts.
#pragma once

#include <plinth0/appsystem.h>

#define FBXSYSTEM_INTERFACE_VERSION "FBXSystem001"

class FbxManager;
class FbxIOSettings;

// The SDK entry points the system calls; the defaults are those of an absent SDK.
struct FbxSdkEntryPoints_t
{
	FbxManager* (*m_pfnCreateManager)();
	FbxIOSettings* (*m_pfnCreateIOSettings)(FbxManager* manager, const char* name);
	void (*m_pfnSetIOSettings)(FbxManager* manager, FbxIOSettings* settings);
	void (*m_pfnDestroyManager)(FbxManager* manager);
};

// The entry points of the absent SDK: nothing is ever created.
const FbxSdkEntryPoints_t& GetAbsentFbxSdk();

class IFbxSystem : public IAppSystem
{
public:
	virtual FbxManager* GetFbxManager() = 0;
};

class CFbxSystem final : public IFbxSystem
{
public:
	explicit CFbxSystem(const FbxSdkEntryPoints_t& sdk = GetAbsentFbxSdk()) : m_Sdk(sdk) {}
	~CFbxSystem() override;
	CFbxSystem(const CFbxSystem&) = delete;
	CFbxSystem& operator=(const CFbxSystem&) = delete;

	bool Connect(CreateInterfaceFn /*factory*/) override { return true; }
	void Disconnect() override {}
	void* QueryInterface(const char* /*interfaceName*/) override { return nullptr; }
	int Init() override { return INIT_OK; }
	void Shutdown() override;
	void PreShutdown() override {}
	const AppSystemInfo_t* GetDependencies() override { return nullptr; }
	int GetLevel() override { return 2; }
	void Reconnect(CreateInterfaceFn factory, const char* interfaceName) override;
	// Never entered in the dictionary's name map.
	bool IsSingleton() override { return false; }
	int GetBuildType() override { return 2; }

	// The existing manager, or a new one with its I/O settings; null (logged) when the SDK makes none. A failed
	// creation is tried again on the next request.
	FbxManager* GetFbxManager() override;

private:
	FbxSdkEntryPoints_t m_Sdk;
	FbxManager* m_pManager = nullptr;
};

// The program's static instance, registered under "FBXSystem001" by the program entry.
CFbxSystem& GetFbxSystem();
