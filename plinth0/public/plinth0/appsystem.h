// The interface every application system implements, and a base with the usual defaults.
#pragma once

#include <plinth0/interface.h>
#include <plinth0/platform.h>

// One dependency: module name, then interface version name. A list ends at the first entry whose interface name
// is null or empty.
struct AppSystemInfo_t
{
	const char* m_pModuleName;
	const char* m_pInterfaceName;
};
using AppSystemInfo = AppSystemInfo_t;

enum InitReturnVal_t
{
	INIT_FAILED = 0,
	INIT_OK = 1,
};

class IAppSystem
{
public:
	// false is a connection failure.
	virtual bool Connect(CreateInterfaceFn factory) = 0;
	virtual void Disconnect() = 0;
	// Null when the system does not provide that interface.
	virtual void* QueryInterface(const char* interfaceName) = 0;
	// INIT_OK (1) is success; every other value is a failure.
	virtual int Init() = 0;
	virtual void Shutdown() = 0;
	virtual void PreShutdown() = 0;
	virtual const AppSystemInfo_t* GetDependencies() = 0;
	virtual int GetLevel() = 0;
	// A null name asks the system to fetch every interface again.
	virtual void Reconnect(CreateInterfaceFn factory, const char* interfaceName) = 0;
	virtual bool IsSingleton() = 0;
	virtual int GetBuildType() = 0;

protected:
	virtual ~IAppSystem() = default;
};

// Defaults for every operation: connecting and initialising succeed, nothing depends on anything.
template <typename IInterface> class CBaseAppSystem : public IInterface
{
public:
	bool Connect(CreateInterfaceFn /*factory*/) override { return true; }
	void Disconnect() override {}
	void* QueryInterface(const char* /*interfaceName*/) override { return nullptr; }
	int Init() override { return INIT_OK; }
	void Shutdown() override {}
	void PreShutdown() override {}
	const AppSystemInfo_t* GetDependencies() override { return nullptr; }
	int GetLevel() override { return 6; }
	void Reconnect(CreateInterfaceFn /*factory*/, const char* /*interfaceName*/) override {}
	bool IsSingleton() override { return true; }
	int GetBuildType() override { return 2; }
};

// Systems of the platform layer sit at level 0, so systems of every higher level may depend on them.
template <typename IInterface, int Unused = 0> class CPlinth0AppSystem : public CBaseAppSystem<IInterface>
{
public:
	int GetLevel() override { return 0; }
};
