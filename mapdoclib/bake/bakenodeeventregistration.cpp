// Registration of a bake node's attribute-change handler with tool-event dispatchers.
#include <mapdoclib/bake/bakenodeeventregistration.h>

#include <mapdoclib/nodes/mapnodeevents.h>

void CBakeNodeEventRegistration::Register(void* owner, Handler_t handler, CToolEventDispatcher* dispatcher, int slot)
{
	if (!dispatcher || slot < 0 || slot >= kSlots)
		return;
	if (!m_pOwner)
		m_pOwner = owner;
	if (m_pOwner != owner)
		return;
	Unregister(slot);
	m_pfnHandler = handler;
	m_pSlots[slot] = dispatcher;
	dispatcher->AddListener<EventMapNodeAttributeValueChanged_t>(m_pfnHandler, m_pOwner);
}

void CBakeNodeEventRegistration::Unregister(int slot)
{
	if (slot < 0 || slot >= kSlots || !m_pSlots[slot])
		return;
	CToolEventDispatcher* dispatcher = m_pSlots[slot];
	m_pSlots[slot] = nullptr;
	if (m_pfnHandler)
		dispatcher->RemoveListener<EventMapNodeAttributeValueChanged_t>(m_pfnHandler, m_pOwner);
}

void CBakeNodeEventRegistration::UnregisterAll()
{
	for (int slot = 0; slot < kSlots; ++slot)
		Unregister(slot);
}

int CBakeNodeEventRegistration::OnDispatcherDestroyed(const CToolEventDispatcher* dispatcher)
{
	for (int slot = 0; slot < kSlots; ++slot)
	{
		if (dispatcher && m_pSlots[slot] == dispatcher)
		{
			m_pSlots[slot] = nullptr;
			return slot;
		}
	}
	return -1;
}
