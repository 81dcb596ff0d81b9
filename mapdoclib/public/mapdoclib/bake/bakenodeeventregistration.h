// The tool-event dispatchers a bake node listens to for changes of its attributes: four slots, of which the nodes use
// the first, for the process-wide dispatcher. The registration is undone when the node goes, and a dispatcher that goes
// first tells the registration, which forgets it without touching it again.
#pragma once

#include <toolutils2/tooleventdispatcher.h>

struct EventMapNodeAttributeValueChanged_t;

class CBakeNodeEventRegistration final : public IToolEventDispatcherLifetimeListener
{
public:
	static constexpr int kSlots = 4;
	using Handler_t = void (*)(void* owner, const EventMapNodeAttributeValueChanged_t* event);

	CBakeNodeEventRegistration() = default;
	~CBakeNodeEventRegistration() { UnregisterAll(); }
	CBakeNodeEventRegistration(const CBakeNodeEventRegistration&) = delete;
	CBakeNodeEventRegistration& operator=(const CBakeNodeEventRegistration&) = delete;

	// Listens on the dispatcher through the slot with the owner's handler, and to the dispatcher's end; a dispatcher
	// the slot held before is left first. The owner is taken on the first registration and stays.
	void Register(void* owner, Handler_t handler, CToolEventDispatcher* dispatcher, int slot = 0);
	void Unregister(int slot);
	void UnregisterAll();
	// A dispatcher being destroyed: its slots are cleared without touching it.
	void OnToolEventDispatcherDestroyed(CToolEventDispatcher* dispatcher) override;

	CToolEventDispatcher* GetSlot(int slot) const { return slot >= 0 && slot < kSlots ? m_pSlots[slot] : nullptr; }
	void* GetOwner() const { return m_pOwner; }

private:
	bool HoldsElsewhere(const CToolEventDispatcher* dispatcher, int slot) const;

	void* m_pOwner = nullptr;
	Handler_t m_pfnHandler = nullptr;
	CToolEventDispatcher* m_pSlots[kSlots] = {};
};
