// The debug drawing of a document world's ray-trace environment, switched by the console variable
// dravik_raytrace_debug_draw (0 nothing, non-zero the bounds, 2 also every triangle). Every document owns one; the
// variable's change reaches all of them.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <toolrenderutils/toolrender.h>
#include <toolutils2/tooleventdispatcher.h>

class CMapDoc;
struct EventRayTracingEnvironmentUpdated_t;
class RayTracingEnvironment;
struct CacheOptimizedTriangle_t;


// Registers its owner with up to four tool-event maps; slot 1 also carries the ray-trace update listener. The helper
// watches the lifetime of every map it holds, so a map that goes first leaves no slot pointing at it.
template <typename Owner_t>
class CToolEventMapRegistrationHelper final : public IToolEventDispatcherLifetimeListener
{
public:
	static constexpr int kSlots = 4;

	explicit CToolEventMapRegistrationHelper(Owner_t* owner) : m_pOwner(owner) {}
	~CToolEventMapRegistrationHelper()
	{
		for (int slot = 0; slot < kSlots; ++slot)
			SetEventMapSlot(nullptr, slot, true);
	}
	CToolEventMapRegistrationHelper(const CToolEventMapRegistrationHelper&) = delete;
	CToolEventMapRegistrationHelper& operator=(const CToolEventMapRegistrationHelper&) = delete;

	// With remove set the slot is cleared; otherwise the map replaces the slot's former map.
	void SetEventMapSlot(CToolEventDispatcher* map, int slot, bool remove)
	{
		if (slot < 0 || slot >= kSlots)
			return;
		if (CToolEventDispatcher* former = m_pSlots[slot])
		{
			if (slot == 1)
				former->RemoveListener(&Owner_t::OnRayTracingEnvironmentUpdated, m_pOwner);
			m_pSlots[slot] = nullptr;
			if (!HoldsMap(former))
				former->RemoveLifetimeListener(this);
		}
		if (remove || !map)
			return;
		m_pSlots[slot] = map;
		map->AddLifetimeListener(this);
		if (slot == 1)
			map->AddListener(&Owner_t::OnRayTracingEnvironmentUpdated, m_pOwner);
	}
	// A map being destroyed: its slots are cleared (no listener removal on a dying map); the first slot index or -1.
	int OnEventMapDestroyed(CToolEventDispatcher* map)
	{
		int first = -1;
		for (int slot = 0; slot < kSlots; ++slot)
		{
			if (m_pSlots[slot] == map)
			{
				m_pSlots[slot] = nullptr;
				if (first < 0)
					first = slot;
			}
		}
		return first;
	}
	void OnToolEventDispatcherDestroyed(CToolEventDispatcher* dispatcher) override { OnEventMapDestroyed(dispatcher); }
	CToolEventDispatcher* GetSlot(int slot) const { return (slot >= 0 && slot < kSlots) ? m_pSlots[slot] : nullptr; }

private:
	bool HoldsMap(const CToolEventDispatcher* map) const
	{
		for (const CToolEventDispatcher* held : m_pSlots)
		{
			if (held == map)
				return true;
		}
		return false;
	}

	Owner_t* m_pOwner;
	CToolEventDispatcher* m_pSlots[kSlots] = {};
};

class CDebugDrawRayTracingEnvironment final : public IToolRenderCallbacks
{
public:
	CDebugDrawRayTracingEnvironment(CMapDoc* doc, CToolRenderContext* context);
	~CDebugDrawRayTracingEnvironment();
	CDebugDrawRayTracingEnvironment(const CDebugDrawRayTracingEnvironment&) = delete;
	CDebugDrawRayTracingEnvironment& operator=(const CDebugDrawRayTracingEnvironment&) = delete;

	void GatherRenderItems(void* /*renderList*/, const CToolViewContext* /*view*/, int /*pass*/) override {}
	void Render(void* callbackContext, CToolRenderContext* context) override;

	// The redraw listener of EventRayTracingEnvironmentUpdated_t.
	static void OnRayTracingEnvironmentUpdated(void* self, const EventRayTracingEnvironmentUpdated_t* event);
	// The console variable's change: every object of the process follows the new value.
	static void OnConVarChanged(int32 value);

	CRenderableBinding& GetRenderBinding() { return m_RenderBinding; }
	CMapDoc* GetDocument() const { return m_pDoc; }
	static const CUtlVector<CDebugDrawRayTracingEnvironment*>& GetAll();

	// The drawing steps, public for the tests of what they draw.
	static void DrawEnvironmentBounds(CToolRenderContext* context, const RayTracingEnvironment* environment,
		Color color);
	static void DrawEnvironmentTriangles(CToolRenderContext* context, const RayTracingEnvironment* environment,
		Color color);
	// The three corners of a built triangle from its plane and edge equations.
	static void RecoverTriangleCorners(const CacheOptimizedTriangle_t& triangle, Vector corners[3]);

private:
	CRenderableBinding m_RenderBinding;
	CToolEventMapRegistrationHelper<CDebugDrawRayTracingEnvironment> m_Registration;
	CMapDoc* m_pDoc;
};
