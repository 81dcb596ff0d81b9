// The tool-event map and dispatcher.
#include <toolutils2/tooleventdispatcher.h>

#include <cstring>

ToolEventIdentity_t MakeTextTokenPair(const char* name)
{
	ToolEventIdentity_t identity;
	identity.m_Token = CUtlStringToken(name ? name : "");
	identity.m_pszName = name;
	return identity;
}

CToolEventMap::~CToolEventMap()
{
	for (Entry_t* entry : m_Entries)
		delete entry;
}

CToolEventMap::Entry_t* CToolEventMap::FindEntry(const ToolEventIdentity_t& identity)
{
	for (Entry_t* entry : m_Entries)
	{
		if (entry->m_Identity.m_Token == identity.m_Token && entry->m_Identity.m_pszName && identity.m_pszName &&
			std::strcmp(entry->m_Identity.m_pszName, identity.m_pszName) == 0)
			return entry;
	}
	return nullptr;
}

void CToolEventMap::AddListener(const ToolEventIdentity_t& identity, ToolEventCallback_t callback, void* context)
{
	Entry_t* entry = FindEntry(identity);
	if (!entry)
	{
		entry = new Entry_t;
		entry->m_Identity = identity;
		m_Entries.AddToTail(entry);
	}
	entry->m_Listeners.AddToTail(Listener_t{callback, context});
}

bool CToolEventMap::RemoveListener(const ToolEventIdentity_t& identity, ToolEventCallback_t callback, void* context)
{
	Entry_t* entry = FindEntry(identity);
	if (!entry)
		return false;
	for (int i = 0; i < entry->m_Listeners.Count(); ++i)
	{
		if (entry->m_Listeners[i].m_pfnCallback == callback && entry->m_Listeners[i].m_pContext == context)
		{
			entry->m_Listeners.Remove(i);
			return true;
		}
	}
	return false;
}

void CToolEventDispatcher::AddChildDispatcher(CToolEventDispatcher* child)
{
	if (child && child != this && m_Children.Find(child) < 0)
		m_Children.AddToTail(child);
}

void CToolEventDispatcher::RemoveChildDispatcher(CToolEventDispatcher* child)
{
	const int index = m_Children.Find(child);
	if (index >= 0)
		m_Children.Remove(index);
}

void CToolEventDispatcher::Dispatch(const ToolEventIdentity_t& identity, const void* payload)
{
	if (CToolEventMap::Entry_t* entry = m_Map.FindEntry(identity))
	{
		entry->m_bDispatching = true;
		CUtlVector<CToolEventMap::Listener_t> listeners;
		listeners.AddVectorToTail(entry->m_Listeners);
		for (const CToolEventMap::Listener_t& listener : listeners)
			listener.m_pfnCallback(listener.m_pContext, payload);
		// A callback may have removed the entry's last listener, but entries themselves are never freed early.
		entry->m_bDispatching = false;
	}
	CUtlVector<CToolEventDispatcher*> children;
	children.AddVectorToTail(m_Children);
	for (CToolEventDispatcher* child : children)
		child->Dispatch(identity, payload);
}
