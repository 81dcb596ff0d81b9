// The tool-event dispatcher's storage: entries by event token, listeners, child dispatchers and lifetime listeners.
#include <toolutils2/tooleventdispatcher.h>

#include <functional>
#include <unordered_map>
#include <vector>

namespace
{
struct ToolEventListenerHash_t
{
	size_t operator()(const ToolEventListener_t& listener) const
	{
		return std::hash<const void*>()(listener.m_pObject) ^
			(std::hash<const void*>()(reinterpret_cast<const void*>(listener.m_pfnCallback)) * 0x9E3779B97F4A7C15ull);
	}
};
} // namespace

// The live slots of one pair in list order: the first, and any further ones of a pair registered more than once
// (kept apart so that the usual single registration allocates nothing of its own).
struct ToolEventPairSlots_t
{
	int m_nFirst = -1;
	std::vector<int> m_More;
};

struct ToolEventListenerSlots_t
{
	std::unordered_map<ToolEventListener_t, ToolEventPairSlots_t, ToolEventListenerHash_t> m_Slots;

	void Add(const ToolEventListener_t& listener, int slot)
	{
		const auto [it, added] = m_Slots.try_emplace(listener);
		if (added)
			it->second.m_nFirst = slot;
		else
			it->second.m_More.push_back(slot);
	}
	// The pair's first live slot, taken off its list; -1 when the pair has none.
	int TakeFirst(const ToolEventListener_t& listener)
	{
		const auto found = m_Slots.find(listener);
		if (found == m_Slots.end())
			return -1;
		ToolEventPairSlots_t& slots = found->second;
		const int slot = slots.m_nFirst;
		if (slots.m_More.empty())
			m_Slots.erase(found);
		else
		{
			slots.m_nFirst = slots.m_More.front();
			slots.m_More.erase(slots.m_More.begin());
		}
		return slot;
	}
};

struct ToolEventLifetimeSlots_t
{
	std::unordered_map<IToolEventDispatcherLifetimeListener*, int> m_Slots;
};

ToolEventEntry_t::~ToolEventEntry_t()
{
	delete m_pSlots;
}

namespace
{
ToolEventListenerSlots_t& SlotsOf(ToolEventEntry_t* entry)
{
	if (!entry->m_pSlots)
		entry->m_pSlots = new ToolEventListenerSlots_t;
	return *entry->m_pSlots;
}

// Drops the emptied slots, keeping the order of the others, and renumbers the pairs' slots.
void DropEmptySlots(ToolEventEntry_t* entry)
{
	CUtlVector<ToolEventListener_t>& listeners = entry->m_Listeners;
	ToolEventListenerSlots_t& slots = SlotsOf(entry);
	slots.m_Slots.clear();
	int kept = 0;
	for (int i = 0; i < listeners.Count(); ++i)
	{
		if (!listeners[i].m_pfnCallback)
			continue;
		listeners[kept] = listeners[i];
		slots.Add(listeners[kept], kept);
		++kept;
	}
	listeners.RemoveMultipleFromTail(listeners.Count() - kept);
	entry->m_nEmptySlots = 0;
}

// Outside a dispatch, once the emptied slots are as many as the live ones (or when asked for all of them).
void DropEmptySlotsWhenMany(ToolEventEntry_t* entry, bool all)
{
	if (entry->m_bDispatching || entry->m_nEmptySlots == 0)
		return;
	if (all || 2 * entry->m_nEmptySlots >= entry->m_Listeners.Count())
		DropEmptySlots(entry);
}
} // namespace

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
	delete m_pLifetimeSlots;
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
	DropEmptySlotsWhenMany(entry, true);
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
	ToolEventEntry_t* entry = FindOrCreateEntry(key);
	const int slot = entry->m_Listeners.AddToTail(listener);
	// A pair without a callback is an empty slot from the start: never called, dropped with the others.
	if (listener.m_pfnCallback)
		SlotsOf(entry).Add(listener, slot);
	else
		++entry->m_nEmptySlots;
}

void CToolEventDispatcher::RemoveListener(const ToolEventIdentity_t& key, const ToolEventListener_t& listener)
{
	if (!listener.m_pfnCallback)
		return;
	ToolEventEntry_t* entry = FindOrCreateEntry(key);
	const int slot = SlotsOf(entry).TakeFirst(listener);
	if (slot < 0)
		return;
	// A walk under way reads by index: the slot stays, emptied, at least until the walk ends.
	entry->m_Listeners[slot] = ToolEventListener_t();
	++entry->m_nEmptySlots;
	DropEmptySlotsWhenMany(entry, false);
}

void CToolEventDispatcher::AddLifetimeListener(IToolEventDispatcherLifetimeListener* listener)
{
	if (!listener)
		return;
	if (!m_pLifetimeSlots)
		m_pLifetimeSlots = new ToolEventLifetimeSlots_t;
	if (m_pLifetimeSlots->m_Slots.count(listener))
		return;
	m_pLifetimeSlots->m_Slots[listener] = m_LifetimeListeners.AddToTail(listener);
}

void CToolEventDispatcher::RemoveLifetimeListener(IToolEventDispatcherLifetimeListener* listener)
{
	if (!m_pLifetimeSlots)
		return;
	const auto found = m_pLifetimeSlots->m_Slots.find(listener);
	if (found == m_pLifetimeSlots->m_Slots.end())
		return;
	const int index = found->second;
	m_pLifetimeSlots->m_Slots.erase(found);
	const int last = m_LifetimeListeners.Count() - 1;
	if (index != last)
		m_pLifetimeSlots->m_Slots[m_LifetimeListeners[last]] = index;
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
	// The outermost walk drops the slots emptied under it once they are many.
	DropEmptySlotsWhenMany(entry, false);

	CUtlVector<CToolEventDispatcher*> children;
	children.AddVectorToTail(m_Children);
	for (CToolEventDispatcher* child : children)
		child->Dispatch(key, payload);
}
