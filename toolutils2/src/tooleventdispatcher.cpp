// The tool-event dispatcher's storage: entries by event token, listeners, child dispatchers and lifetime listeners.
#include <toolutils2/tooleventdispatcher.h>

void MakeStringTokenPair(StringTokenPair_t* out, const char* text)
{
	out->m_Token = CUtlStringToken(text);
	out->m_pszText = text;
}

void MakeTextTokenPair(TextTokenPair_t* out, const char* text)
{
	out->m_pszText = text;
	out->m_Token = CUtlStringToken(text);
}

CToolEventDispatcher::~CToolEventDispatcher()
{
	// A listener may take itself off the list when told.
	CUtlVector<IToolEventDispatcherLifetimeListener*> lifetime;
	lifetime.AddVectorToTail(m_LifetimeListeners);
	for (IToolEventDispatcherLifetimeListener* listener : lifetime)
		listener->OnToolEventDispatcherDestroyed(this);
	for (ToolEventEntry_t* entry : m_Entries)
		delete entry;
}

ToolEventEntry_t* CToolEventDispatcher::FindOrCreateEntry(const ToolEventIdentity_t& key)
{
	for (ToolEventEntry_t* entry : m_Entries)
	{
		if (entry->m_Key.m_Token == key.m_Token)
			return entry;
	}
	ToolEventEntry_t* entry = new ToolEventEntry_t;
	entry->m_Key = key;
	m_Entries.AddToTail(entry);
	return entry;
}

void CToolEventDispatcher::GetListeners(const ToolEventIdentity_t& key, const ToolEventListener_t** listeners,
	int* count)
{
	ToolEventEntry_t* entry = FindOrCreateEntry(key);
	*listeners = entry->m_Listeners.Base();
	*count = entry->m_Listeners.Count();
}

void CToolEventDispatcher::GetChildDispatchers(CToolEventDispatcher* const** children, int* count) const
{
	*children = m_Children.Base();
	*count = m_Children.Count();
}

void CToolEventDispatcher::AddListener(const ToolEventIdentity_t& key, const ToolEventListener_t& listener)
{
	FindOrCreateEntry(key)->m_Listeners.AddToTail(listener);
}

void CToolEventDispatcher::RemoveListener(const ToolEventIdentity_t& key, const ToolEventListener_t& listener)
{
	ToolEventEntry_t* entry = FindOrCreateEntry(key);
	CUtlVector<ToolEventListener_t>& listeners = entry->m_Listeners;
	for (int i = 0; i < listeners.Count(); ++i)
	{
		if (!listeners[i].m_pfnCallback || !(listeners[i] == listener))
			continue;
		// A walk under way reads by index: the slot stays, emptied, until the walk ends.
		if (entry->m_bDispatching)
			listeners[i] = ToolEventListener_t();
		else
			listeners.Remove(i);
		return;
	}
}

void CToolEventDispatcher::AddLifetimeListener(IToolEventDispatcherLifetimeListener* listener)
{
	if (listener && m_LifetimeListeners.Find(listener) < 0)
		m_LifetimeListeners.AddToTail(listener);
}

void CToolEventDispatcher::RemoveLifetimeListener(IToolEventDispatcherLifetimeListener* listener)
{
	const int index = m_LifetimeListeners.Find(listener);
	if (index >= 0)
		m_LifetimeListeners.FastRemove(index);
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

void CToolEventDispatcher::Dispatch(const ToolEventIdentity_t& key, const void* payload)
{
	ToolEventEntry_t* entry = FindOrCreateEntry(key);
	const uint8 outerDispatch = entry->m_bDispatching;
	entry->m_bDispatching = 1;
	// Listeners added by a callback wait for the next event; the vector may grow, so each one is read by index.
	const int count = entry->m_Listeners.Count();
	for (int i = 0; i < count; ++i)
	{
		const ToolEventListener_t listener = entry->m_Listeners[i];
		if (listener.m_pfnCallback)
			listener.m_pfnCallback(listener.m_pObject, payload);
	}
	entry->m_bDispatching = outerDispatch;
	// The outermost walk drops the slots emptied under it.
	if (!outerDispatch)
	{
		CUtlVector<ToolEventListener_t>& listeners = entry->m_Listeners;
		for (int i = listeners.Count() - 1; i >= 0; --i)
		{
			if (!listeners[i].m_pfnCallback)
				listeners.Remove(i);
		}
	}

	CUtlVector<CToolEventDispatcher*> children;
	children.AddVectorToTail(m_Children);
	for (CToolEventDispatcher* child : children)
		child->Dispatch(key, payload);
}
