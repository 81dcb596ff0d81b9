#include <appframework/plinth1application.h>

#include <appframework/appsystemdict.h>
#include <appframework/convar.h>
#include <plinth0/bufferstring.h>
#include <plinth0/icvar.h>

namespace
{
const AppSystemInfo_t s_ApplicationDependencies[] = {
    {"plinth0", CVAR_INTERFACE_VERSION},
    {nullptr, nullptr},
};

const char* NullIfEmpty(const CUtlString& text)
{
	return text.IsEmpty() ? nullptr : text.Get();
}
} // namespace

bool CPlinth1Application::Connect(CreateInterfaceFn factory)
{
	ConnectInterfaces(&factory, 1);
	return true;
}

void CPlinth1Application::Disconnect()
{
	DisconnectInterfaces();
}

void CPlinth1Application::Reconnect(CreateInterfaceFn factory, const char* interfaceName)
{
	ReconnectInterface(factory, interfaceName);
}

int CPlinth1Application::Init()
{
	if (g_pCVar)
		ConVar_Register(0);
	return INIT_OK;
}

void CPlinth1Application::Shutdown()
{
	if (g_pCVar)
		ConVar_ResetRegistered();
}

const AppSystemInfo_t* CPlinth1Application::GetDependencies()
{
	return s_ApplicationDependencies;
}

IAppSystem* CPlinth1Application::AddSystemFromModule(PlatModule_t module, const char* interfaceName, int policy)
{
	return m_pDict->AddSystemFromModule(module, interfaceName, policy);
}

IAppSystem* CPlinth1Application::AddSystem(const char* moduleName, const char* interfaceName, int policy)
{
	return m_pDict->AddSystem(moduleName, interfaceName, policy);
}

IAppSystem* CPlinth1Application::AddSystemObject(IAppSystem* system, const char* interfaceName)
{
	return m_pDict->AddSystemObject(system, interfaceName);
}

void CPlinth1Application::RemoveSystem(IAppSystem* system)
{
	m_pDict->RemoveSystem(system);
}

bool CPlinth1Application::AddSystems(int count, const AppSystemInfo_t* list)
{
	return m_pDict->AddSystems(count, list);
}

void* CPlinth1Application::FindSystem(const char* interfaceName)
{
	return m_pDict->FindSystem(interfaceName);
}

KeyValues* CPlinth1Application::GetGameInfo()
{
	return m_pDict->GetGameInfo();
}

int CPlinth1Application::GetSystemsBuildType()
{
	return m_pDict->GetSystemsBuildType();
}

const char* CPlinth1Application::GetLanguage(int kind)
{
	if (kind == 1 && !m_pDict->GetLanguage(0, true).IsEmpty())
		return m_pDict->GetLanguage(0, true).Get();
	return NullIfEmpty(m_pDict->GetLanguage(0, false));
}

const char* CPlinth1Application::GetSecondLanguage(int kind)
{
	if (kind == 1 && !m_pDict->GetLanguage(1, true).IsEmpty())
		return m_pDict->GetLanguage(1, true).Get();
	return NullIfEmpty(m_pDict->GetLanguage(1, false));
}

bool CPlinth1Application::IsInToolsMode()
{
	return m_pDict->IsInToolsMode();
}

bool CPlinth1Application::IsConsoleApp()
{
	return m_pDict->IsConsoleApp();
}

int* CPlinth1Application::GetWindowSizeOverride()
{
	return m_pDict->GetWindowSizeOverride();
}

int CPlinth1Application::GetDeveloperLevel()
{
	return m_pDict->GetDeveloperLevel();
}

const char* CPlinth1Application::GetExecutableDirectory()
{
	return m_pDict->GetExecutableDirectory();
}

const char* CPlinth1Application::GetModName()
{
	return NullIfEmpty(m_pDict->GetModName());
}

KeyValues* CPlinth1Application::GetApplicationInfo()
{
	return m_pDict->GetApplicationInfo();
}

void* CPlinth1Application::GetHostData()
{
	return m_pDict->GetHostData();
}

const char* CPlinth1Application::GetContentDirectory()
{
	return NullIfEmpty(m_pDict->GetContentDirectory());
}

int CPlinth1Application::GetLogFileFlags()
{
	return m_pDict->GetLogFileFlags();
}

CUtlString* CPlinth1Application::GetConsoleLogFileName(CUtlString* out)
{
	return m_pDict->GetConsoleLogFileName(out);
}

void CPlinth1Application::SetConsoleLogFileSuffix(const char* suffix)
{
	m_pDict->SetConsoleLogFileSuffix(suffix);
}

IAppSystem* CPlinth1Application::AddSystemDeferred(const char* moduleName, const char* interfaceName)
{
	m_pDict->AdjustDeferralCount(1);
	IAppSystem* system = m_pDict->AddSystem(moduleName, interfaceName, APPSYSTEM_FAIL_FATAL);
	m_pDict->AdjustDeferralCount(-1);
	return system;
}

int CPlinth1Application::GetGameMode()
{
	if (!m_pDict->IsGame())
		return 0;
	return m_pDict->IsNoWindow() ? 2 : 1;
}

bool CPlinth1Application::IsRunningOnCustomerMachine()
{
	return m_pDict->IsRunningOnCustomerMachine();
}

bool CPlinth1Application::IsLowViolence()
{
	return m_pDict->IsLowViolence();
}

void CPlinth1Application::SetLowViolence(bool on)
{
	m_pDict->SetLowViolence(on);
}

void CPlinth1Application::SetCurrentStage(int stage)
{
	m_pDict->SetCurrentStage(stage);
}

int CPlinth1Application::GetCurrentStage()
{
	return m_pDict->GetCurrentStage();
}

void CPlinth1Application::AddDictionaryCallback(std::function<void()> callback)
{
	m_pDict->AddDictionaryCallback(std::move(callback));
}

bool CPlinth1Application::GetAddonsDirectory(CBufferString* out)
{
	if (out)
		out->Clear();
	return false;
}

bool CPlinth1Application::GetAddonsContentDirectory(CBufferString* out)
{
	if (out)
		out->Clear();
	return false;
}

CUtlString* CPlinth1Application::GetAddonPathForId(CUtlString* out, uint64 /*id*/)
{
	if (out)
		out->Set("");
	return out;
}

CUtlString* CPlinth1Application::GetAddonPath(CUtlString* out, const char* /*name*/)
{
	if (out)
		out->Set("");
	return out;
}

CUtlString* CPlinth1Application::GetAddonSourceFolder(CUtlString* out, const char* /*name*/)
{
	if (out)
		out->Set("");
	return out;
}
