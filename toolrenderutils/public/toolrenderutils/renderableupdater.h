// The update of one scene view's dirty bindings: for each binding the renderable gathers its render items, the
// binding's lists are matched to them, and the renderable draws each enabled item into a fresh render context.
// Bindings left empty and bindings that must update on the calling thread are collected on lock-free stacks while
// the parallel pass runs, and handled after it.
#pragma once

#include <atomic>

class CRenderableBinding;
class CToolSceneView;

class CRenderableUpdater
{
public:
	explicit CRenderableUpdater(CToolSceneView* view) : m_pSceneView(view) {}
	CRenderableUpdater(const CRenderableUpdater&) = delete;
	CRenderableUpdater& operator=(const CRenderableUpdater&) = delete;

	void Update(CRenderableBinding* binding);
	// The parallel pass: a binding whose owner updates serially is deferred, any other updated here.
	void ProcessInParallelPass(CRenderableBinding* binding);

	CRenderableBinding* GetEmptyStack() const { return m_pEmpty.load(std::memory_order_acquire); }
	CRenderableBinding* GetSerialStack() const { return m_pSerial.load(std::memory_order_acquire); }
	CToolSceneView* GetSceneView() const { return m_pSceneView; }

private:
	static void Push(std::atomic<CRenderableBinding*>& head, CRenderableBinding* binding);

	CToolSceneView* m_pSceneView;
	std::atomic<CRenderableBinding*> m_pEmpty{nullptr};
	std::atomic<CRenderableBinding*> m_pSerial{nullptr};
};
