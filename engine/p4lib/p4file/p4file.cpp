#include <p4lib/ip4.h>
#include <p4lib/p4file.h>

#include <plinth0/pathcase.h>

namespace
{
// The client to forward to, or null when there is none worth asking.
IP4* ActiveClient()
{
	return (g_pP4 && g_pP4->IsActive()) ? g_pP4 : nullptr;
}
} // namespace

CP4File::CP4File(const char* path, int fileType, int changelist) : m_nFileType(fileType), m_nChangelist(changelist)
{
	// The stored case of every existing element; a path that does not exist (or does not fit) stays as given.
	char resolved[MAX_PATH];
	if (path && Plat_ResolvePathCase(path, resolved, sizeof(resolved)))
		m_Path.Set(resolved);
	else
		m_Path.Set(path);
}

CP4File::~CP4File() = default;

bool CP4File::OpenForEdit()
{
	IP4* client = ActiveClient();
	return client ? client->OpenForEdit(m_Path.Get(), m_nFileType, m_nChangelist) : true;
}

int CP4File::GetStatus()
{
	IP4* client = ActiveClient();
	return client ? client->GetFileState(m_Path.Get(), m_nFileType, m_nChangelist) : -1;
}

bool CP4File::OpenForAdd()
{
	IP4* client = ActiveClient();
	return client ? client->OpenForAdd(m_Path.Get(), m_nFileType, m_nChangelist) : true;
}

bool CP4File::SetCopyOrigin(const char* originPath)
{
	IP4* client = ActiveClient();
	return client ? client->SetCopyOrigin(originPath, m_Path.Get()) : true;
}

bool CP4File::OpenForDelete()
{
	IP4* client = ActiveClient();
	return client ? client->OpenForDelete(m_Path.Get()) : true;
}

bool CP4File::Reopen()
{
	IP4* client = ActiveClient();
	return client ? client->SetFileType(m_Path.Get(), 0, m_nFileType, m_nChangelist) : true;
}

bool CP4File::IsInDepot()
{
	IP4* client = ActiveClient();
	return client ? client->IsInDepot(m_Path.Get()) : true;
}

bool CP4File::Revert()
{
	IP4* client = ActiveClient();
	return client ? client->Revert(m_Path.Get()) : true;
}

int CP4File::GetOpenedAction()
{
	IP4* client = ActiveClient();
	return client ? client->GetOpenedAction(m_Path.Get()) : P4_ACTION_NONE;
}

bool CP4File::IsDeleted()
{
	IP4* client = ActiveClient();
	return client ? client->IsDeleted(m_Path.Get()) : false;
}
