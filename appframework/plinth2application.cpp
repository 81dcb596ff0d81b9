#include <appframework/plinth2application.h>

#include <appframework/resourcemanifests.h>
#include <plinth0/bufferstring.h>

#include <cstdio>

bool CPlinth2Application::Connect(CreateInterfaceFn factory)
{
	CPlinth1Application::Connect(factory);
	ConnectResourceManifests();
	++m_nConnectionCount;
	return true;
}

void CPlinth2Application::Disconnect()
{
	for (; m_nConnectionCount > 0; --m_nConnectionCount)
		DisconnectResourceManifests();
	CPlinth1Application::Disconnect();
}

void CPlinth2Application::Reconnect(CreateInterfaceFn factory, const char* interfaceName)
{
	CPlinth1Application::Reconnect(factory, interfaceName);
	ConnectResourceManifests();
	++m_nConnectionCount;
}

bool CPlinth2Application::MountAddon(const char* name)
{
	return m_pServices ? m_pServices->MountAddon(name) : false;
}

bool CPlinth2Application::UnmountAddon(const char* name)
{
	return m_pServices ? m_pServices->UnmountAddon(name) : false;
}

int CPlinth2Application::GetMountedAddons(const char** out, int capacity)
{
	return m_pServices ? m_pServices->GetMountedAddons(out, capacity) : 0;
}

void CPlinth2Application::GetMountedAddonList(CUtlVector<CUtlString>* out)
{
	if (m_pServices)
		m_pServices->GetMountedAddonList(out);
}

bool CPlinth2Application::GetAddonsDirectory(CBufferString* out)
{
	if (m_pServices)
		return m_pServices->GetAddonsDirectory(out);
	return CPlinth1Application::GetAddonsDirectory(out);
}

bool CPlinth2Application::GetAddonsContentDirectory(CBufferString* out)
{
	if (m_pServices)
		return m_pServices->GetAddonsContentDirectory(out);
	return CPlinth1Application::GetAddonsContentDirectory(out);
}

bool CPlinth2Application::IsFileInAddon(const char* relativeFileName)
{
	return m_pServices ? m_pServices->IsFileInAddon(relativeFileName) : false;
}

void CPlinth2Application::GetAddonList(CUtlVector<CUtlString>* out, int flags)
{
	if (m_pServices)
		m_pServices->GetAddonList(out, flags);
}

bool CPlinth2Application::GetAddonInfo(KeyValues3* out, const char* name)
{
	return m_pServices ? m_pServices->GetAddonInfo(out, name) : false;
}

const char* CPlinth2Application::GetCurrentAddon()
{
	return m_pServices ? m_pServices->GetCurrentAddon() : nullptr;
}

void CPlinth2Application::SetAllowAddonChanges(bool allow)
{
	if (m_pServices)
		m_pServices->SetAllowAddonChanges(allow);
}

void CPlinth2Application::SetAddonPathResolver(IAddonPathResolver* resolver)
{
	if (m_pServices)
		m_pServices->SetAddonPathResolver(resolver);
}

CUtlString* CPlinth2Application::GetAddonPathForId(CUtlString* out, uint64 id)
{
	if (!out)
		return out;
	out->Set("");
	if (id == 0)
		return out;
	char name[32];
	std::snprintf(name, sizeof(name), "%llu", static_cast<unsigned long long>(id));
	return GetAddonPath(out, name);
}

int64 CPlinth2Application::ParseAddonId(const char* text)
{
	long long id = 0;
	if (!text || std::sscanf(text, "%lld", &id) != 1)
		return 0;
	return id;
}

CUtlString* CPlinth2Application::GetAddonPath(CUtlString* out, const char* name)
{
	if (!out)
		return out;
	out->Set("");
	if (m_pServices)
		m_pServices->GetAddonPath(out, name);
	return out;
}

void CPlinth2Application::GetAddonMaps(CUtlVector<CUtlString>* out, const char* name, int flags)
{
	if (m_pServices)
		m_pServices->GetAddonMaps(out, name, flags);
}

void CPlinth2Application::LoadStartupManifestGroup(const char* groupName)
{
	if (m_pServices)
		m_pServices->LoadStartupManifestGroup(groupName);
}

CUtlString* CPlinth2Application::GetAddonSourceFolder(CUtlString* out, const char* name)
{
	if (!out)
		return out;
	out->Set("");
	if (m_pServices)
		m_pServices->GetAddonSourceFolder(out, name);
	return out;
}
