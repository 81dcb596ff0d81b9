// Registration of a bake node's attribute-change handler with tool-event dispatchers.
#include <mapdoclib/bake/bakenodeeventregistration.h>

#include <mapdoclib/nodes/mapnodeevents.h>

// Keeps one owner's handler listening for attribute changes on up to kSlots dispatchers, one per
// slot. The first owner to register is kept, and calls with another owner change nothing.
// Registering into a taken slot lets go of its old dispatcher first.
void CBakeNodeEventRegistration::Register(void* owner, Handler_t handler, CToolEventDispatcher* dispatcher, int slot)
{
	if (!dispatcher || slot < 0 || slot >= kSlots)
		return;
	if (!m_pOwner)
		m_pOwner = owner;
	if (m_pOwner != owner)
		return;
	// Has to run before the stored handler is overwritten, because Unregister removes the listener
	// by that handler.
	Unregister(slot);
	m_pfnHandler = handler;
	m_pSlots[slot] = dispatcher;
	// Kept once per dispatcher, however many slots hold it.
	dispatcher->AddLifetimeListener(this);
	dispatcher->AddListener<EventMapNodeAttributeValueChanged_t>(m_pfnHandler, m_pOwner);
}

bool CBakeNodeEventRegistration::HoldsElsewhere(const CToolEventDispatcher* dispatcher, int slot) const
{
	for (int other = 0; other < kSlots; ++other)
	{
		if (other != slot && m_pSlots[other] == dispatcher)
			return true;
	}
	return false;
}

void CBakeNodeEventRegistration::Unregister(int slot)
{
	if (slot < 0 || slot >= kSlots || !m_pSlots[slot])
		return;
	CToolEventDispatcher* dispatcher = m_pSlots[slot];
	m_pSlots[slot] = nullptr;
	if (m_pfnHandler)
		dispatcher->RemoveListener<EventMapNodeAttributeValueChanged_t>(m_pfnHandler, m_pOwner);
	// With one dispatcher in slots 0 and 1, releasing slot 0 keeps the lifetime notice, so its
	// destruction still empties slot 1.
	if (!HoldsElsewhere(dispatcher, slot))
		dispatcher->RemoveLifetimeListener(this);
}

void CBakeNodeEventRegistration::UnregisterAll()
{
	for (int slot = 0; slot < kSlots; ++slot)
		Unregister(slot);
}

void CBakeNodeEventRegistration::OnToolEventDispatcherDestroyed(CToolEventDispatcher* dispatcher)
{
	for (CToolEventDispatcher*& held : m_pSlots)
	{
		// No listener is removed here; emptying the slot keeps a later Unregister from calling a
		// destroyed dispatcher.
		if (dispatcher && held == dispatcher)
			held = nullptr;
	}
}
