/*
 * Creates one FBX manager on first request and keeps it until Shutdown or destruction, calling the
 * SDK through the function table in m_Sdk. The table from GetAbsentFbxSdk has the same shape but
 * creates nothing, so with it GetFbxManager logs an error and returns null.
 */
#include <plinth2/fbxsystem.h>

#include <appframework/interfaces.h>
#include <plinth0/logging.h>

namespace
{
LoggingChannelID_t FbxChannel()
{
	static const LoggingChannelID_t s_Channel = LoggingSystem_RegisterLoggingChannel("FbxSystem");
	return s_Channel;
}

// Null here sends GetFbxManager down its first failure path, before it asks for settings.
FbxManager* AbsentCreateManager()
{
	return nullptr;
}
FbxIOSettings* AbsentCreateIOSettings(FbxManager* /*manager*/, const char* /*name*/)
{
	return nullptr;
}
void AbsentSetIOSettings(FbxManager* /*manager*/, FbxIOSettings* /*settings*/) {}
void AbsentDestroyManager(FbxManager* /*manager*/) {}

// Static instances register themselves before main; this one must exist from the first call on.
const FbxSdkEntryPoints_t kAbsentSdk = {AbsentCreateManager, AbsentCreateIOSettings, AbsentSetIOSettings,
                                        AbsentDestroyManager};
} // namespace

const FbxSdkEntryPoints_t& GetAbsentFbxSdk()
{
	return kAbsentSdk;
}

CFbxSystem::~CFbxSystem()
{
	Shutdown();
}

void CFbxSystem::Shutdown()
{
	// Clearing the pointer lets the destructor run after an explicit Shutdown without destroying
	// twice, and lets a later GetFbxManager start afresh.
	if (m_pManager)
	{
		m_Sdk.m_pfnDestroyManager(m_pManager);
		m_pManager = nullptr;
	}
}

void CFbxSystem::Reconnect(CreateInterfaceFn factory, const char* interfaceName)
{
	ReconnectInterface(factory, interfaceName);
}

FbxManager* CFbxSystem::GetFbxManager()
{
	if (m_pManager)
		return m_pManager;
	// Held in a local until the settings are attached, so m_pManager is either null or fully set
	// up. A failed call stores nothing and the next one tries again.
	FbxManager* manager = m_Sdk.m_pfnCreateManager();
	if (!manager)
	{
		LoggingSystem_LogEx(FbxChannel(), LS_ERROR, "public/fbxsystem/fbxsystem", 102, "CFbxSystem::GetFbxManager",
		                    nullptr, Color(), "Error! Cannot create FbxManager\n");
		return nullptr;
	}
	FbxIOSettings* settings = m_Sdk.m_pfnCreateIOSettings(manager, "IOSRoot");
	if (!settings)
	{
		// Shutdown could not free this manager, as m_pManager does not hold it yet.
		m_Sdk.m_pfnDestroyManager(manager);
		LoggingSystem_LogEx(FbxChannel(), LS_ERROR, "public/fbxsystem/fbxsystem", 88, "CFbxSystem::GetFbxManager",
		                    nullptr, Color(), "Error! Cannot create FbxIOSettings\n");
		return nullptr;
	}
	m_Sdk.m_pfnSetIOSettings(manager, settings);
	m_pManager = manager;
	return m_pManager;
}

CFbxSystem& GetFbxSystem()
{
	static CFbxSystem s_FbxSystem;
	return s_FbxSystem;
}
