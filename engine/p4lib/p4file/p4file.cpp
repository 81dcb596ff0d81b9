/*
 * Wraps one path, with a file type and changelist, and forwards source-control requests on it to
 * the global client. The client is looked up anew on each request, so one that becomes active
 * later is picked up. Without an active client, opens, reverts and depot checks answer true, while
 * status is -1 and deleted is false. The path's case is looked up at most once and then shared by
 * all requests.
 */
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

// A null path starts out as resolved, so the case lookup never runs on it. With no active client,
// the lookup waits for the first GetPath.
CP4File::CP4File(const char* path, int fileType, int changelist)
    : m_Path(path), m_bResolved(!path), m_nFileType(fileType), m_nChangelist(changelist)
{
	if (ActiveClient())
		ResolvePath();
}

void CP4File::ResolvePath() const
{
	if (m_bResolved)
		return;
	// Set before the lookup, so a failed one is not retried: a file created later keeps the case
	// the caller gave.
	m_bResolved = true;
	// The stored case of every existing element; a path that does not exist (or does not fit) stays as given.
	char resolved[MAX_PATH];
	if (Plat_ResolvePathCase(m_Path.Get(), resolved, sizeof(resolved)))
		m_Path.Set(resolved);
}

const char* CP4File::GetPath() const
{
	ResolvePath();
	return m_Path.Get();
}

CP4File::~CP4File() = default;

bool CP4File::OpenForEdit()
{
	IP4* client = ActiveClient();
	return client ? client->OpenForEdit(GetPath(), m_nFileType, m_nChangelist) : true;
}

int CP4File::GetStatus()
{
	IP4* client = ActiveClient();
	return client ? client->GetFileState(GetPath(), m_nFileType, m_nChangelist) : -1;
}

bool CP4File::OpenForAdd()
{
	IP4* client = ActiveClient();
	return client ? client->OpenForAdd(GetPath(), m_nFileType, m_nChangelist) : true;
}

bool CP4File::SetCopyOrigin(const char* originPath)
{
	IP4* client = ActiveClient();
	return client ? client->SetCopyOrigin(originPath, GetPath()) : true;
}

bool CP4File::OpenForDelete()
{
	IP4* client = ActiveClient();
	return client ? client->OpenForDelete(GetPath()) : true;
}

bool CP4File::Reopen()
{
	IP4* client = ActiveClient();
	return client ? client->SetFileType(GetPath(), 0, m_nFileType, m_nChangelist) : true;
}

bool CP4File::IsInDepot()
{
	IP4* client = ActiveClient();
	return client ? client->IsInDepot(GetPath()) : true;
}

bool CP4File::Revert()
{
	IP4* client = ActiveClient();
	return client ? client->Revert(GetPath()) : true;
}

int CP4File::GetOpenedAction()
{
	IP4* client = ActiveClient();
	return client ? client->GetOpenedAction(GetPath()) : P4_ACTION_NONE;
}

bool CP4File::IsDeleted()
{
	IP4* client = ActiveClient();
	return client ? client->IsDeleted(GetPath()) : false;
}
