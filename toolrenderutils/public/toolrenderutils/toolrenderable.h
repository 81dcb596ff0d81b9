// The renderable record every drawable object of a document carries beside its IToolRenderCallbacks face: its world,
// its visibility and list flags, the scene-view kinds it takes part in, its transform, and one binding per scene
// view holding what it drew there. It never draws on demand: it is marked dirty and the world's updater draws it.
#pragma once

#include <mathlib/matrix3x4.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class CHitTestContext;
class CMapNodeIdPath;
class CRenderableBinding;
class CToolRenderableWorld;
class CToolSceneView;
class CToolView;
class IToolRenderCallbacks;
class IToolSceneObjectContainer;

// Dirty bits of a mark.
enum ToolRenderDirtyBits_t : uint32
{
	TOOL_RENDER_DIRTY_REBUILD = 0x1,
	TOOL_RENDER_DIRTY_REDRAW = 0x2,
};

// The mark epoch: a count that moves on whenever marks made before it may no longer all be pending, because a scene
// view drew (and cleared its marks) or a tool view joined a world (which earlier marks never reached). Whoever marked
// a whole set of renderables at one epoch may take the set as still marked, and skip marking it again, while the
// epoch stays the same; a renderable bound, shown or added to the set later marks itself. Shared by every world.
uint64 GetToolRenderMarkEpoch();
void AdvanceToolRenderMarkEpoch();

class CToolRenderable
{
public:
	enum Flags_t : uint32
	{
		FLAG_VISIBLE = 0x1,
		// Updated on the updating thread after the parallel pass, never on a worker.
		FLAG_SERIAL_UPDATE = 0x2,
		FLAG_LISTED_4 = 0x4,
		FLAG_LISTED_8 = 0x8,
		FLAG_TIME_UPDATES = 0x10,
		// Passed to the containers' hit test.
		FLAG_HIT_TEST_OPTION = 0x20,
	};
	// The main view of each tool view only.
	static constexpr uint32 kDefaultViewMask = 0x20;

	CToolRenderable();
	~CToolRenderable();
	CToolRenderable(const CToolRenderable&) = delete;
	CToolRenderable& operator=(const CToolRenderable&) = delete;

	// Unbinds first, then registers with the world.
	void Bind(IToolRenderCallbacks* callbacks, CToolRenderableWorld* world);
	// Leaves the world's lists and destroys every binding; the callbacks are forgotten in every case.
	void Unbind();
	bool IsBound() const { return m_pWorld != nullptr; }
	CToolRenderableWorld* GetWorld() const { return m_pWorld; }
	IToolRenderCallbacks* GetCallbacks() const { return m_pCallbacks; }
	int GetListIndex() const { return m_nListIndex; }

	// Nothing when unbound. Both directions mark every view for a rebuild, so that hiding removes what was drawn.
	void SetVisible(bool visible);
	bool IsVisible() const { return (m_nFlags & FLAG_VISIBLE) != 0; }
	void SetListedFlag4(bool listed);
	void SetListedFlag8(bool listed);
	void SetTimeUpdates(bool enabled);
	void SetHitTestOption(bool enabled);
	void SetSerialUpdate(bool serial);
	uint32 GetFlags() const { return m_nFlags; }

	// Bit n: takes part in scene views of kind n. A change moves the mark epoch on: earlier marks missed the views
	// that the mask now takes in.
	uint32 GetViewMask() const { return m_nViewMask; }
	void SetViewMask(uint32 mask);
	void AddViewMask(uint32 mask) { SetViewMask(m_nViewMask | mask); }

	// Handed to every binding, existing and future.
	void SetTransform(const matrix3x4_t& transform);
	const matrix3x4_t& GetTransform() const { return m_Transform; }

	// Queues the renderable in the scene views of one tool view (every registered one for null) and of the world
	// whose kind bit is in mask AND the view mask. Nothing while hidden.
	void MarkDirty(CToolView* view, uint8 mask, uint32 bits);
	void MarkDirty(uint32 bits) { MarkDirty(nullptr, 255, bits); }

	CRenderableBinding* GetOrCreateBinding(CToolSceneView* view);
	// Null when there is none.
	CRenderableBinding* GetBinding(const CToolSceneView* view) const;
	bool IsDirtyInView(const CToolSceneView* view) const;
	int GetBindingSlotCount() const { return m_Bindings.Count(); }
	// Destroys the bindings of the four scene views of the tool view.
	void ReleaseViewBindings(CToolView* view);
	// Releases every container of every binding; the bindings stay.
	void ReleaseAllContainers();
	// Every container of every binding, base list first, then each instance list.
	void CollectContainers(CUtlVector<IToolSceneObjectContainer*>& out) const;

	// Hit-tests what was drawn in the main scene view of the context's tool view, seen directly.
	void HitTest(CHitTestContext* context);
	// The same for what was drawn through the instance of the path (one level down); nothing for an empty path.
	void HitTestInstance(CHitTestContext* context, const CMapNodeIdPath& path, void* extra);

	// Called by a binding that is destroyed.
	void ClearBindingSlot(int index);

private:
	void SetListFlag(uint32 flag, int list, bool on);

	CToolRenderableWorld* m_pWorld = nullptr;
	IToolRenderCallbacks* m_pCallbacks = nullptr;
	int32 m_nListIndex = -1;
	uint32 m_nViewMask = kDefaultViewMask;
	uint32 m_nFlags = FLAG_VISIBLE;
	matrix3x4_t m_Transform;
	CUtlVector<CRenderableBinding*> m_Bindings;
};
