// The tool renderer as document objects see it: the faces they implement, the render context they are bound to and
// the binding that holds their registration. Nothing is drawn: the context keeps its state so callers can be
// checked, and the binding keeps what it was told.
#pragma once

#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>
#include <plinth0/utlvector.h>

class CToolRenderContext;
class CHitTestContext;
class CToolViewContext;

// Render-item collection and drawing of one document object.
class IToolRenderCallbacks
{
public:
	virtual void GatherRenderItems(void* renderList, const CToolViewContext* view, int pass) = 0;
	virtual void RenderCallbackSlot1() {}
	virtual void Render(void* callbackContext, CToolRenderContext* context) = 0;
	virtual void RenderCallbackSlot3() {}
	virtual void RenderCallbackSlot4() {}
	virtual void RenderCallbackSlot5() {}

protected:
	~IToolRenderCallbacks() = default;
};

// Picking of one document object.
class IHitTestable
{
public:
	virtual void HitTest(CHitTestContext* context) = 0;
	virtual bool IsHitTestEnabled() { return true; }
	virtual bool HitTestQueryB() { return false; }
	virtual bool IsSelectedForHitTest() = 0;
	virtual void* GetHitTestProxy() { return nullptr; }
	virtual void HitTestSlot5() {}
	virtual bool HitTestQueryC() { return false; }
	// The part index a hit on this object is recorded with.
	virtual int32 GetHitTestPart() { return 0; }

protected:
	~IHitTestable() = default;
};

// What the renderer substitutes for a node's own display state (forced looks, visibility, colours).
struct ToolRenderOverride_t
{
	bool m_bForceSelected = false;
	bool m_bForceHighlight = false;
	bool m_bVisible = true;
	uint8 m_ModulateColor[4] = {255, 255, 255, 255};
	uint8 m_ReplaceColor[4] = {255, 255, 255, 255};
};

class CToolRenderContext
{
public:
	static constexpr uint32 FLAG_EDITABLE_ONLY = 0x40;
	static constexpr uint32 FLAG_DRAW_INVISIBLE = 0x80;

	void SetColor(uint32 color) { m_nColor = color; }
	void PushRenderMode(int mode) { m_RenderModes.AddToTail(mode); }
	void PopRenderMode()
	{
		if (m_RenderModes.Count())
			m_RenderModes.RemoveMultiple(m_RenderModes.Count() - 1, 1);
	}
	void PushTransformConcat(const matrix3x4_t& m) { m_Transforms.AddToTail(m); }
	void PopTransform()
	{
		if (m_Transforms.Count())
			m_Transforms.RemoveMultiple(m_Transforms.Count() - 1, 1);
	}
	// Recorded, not drawn.
	void DrawBox(const Vector& mins, const Vector& maxs) { m_DrawnBoxes.AddToTail(DrawnBox_t{mins, maxs, m_nColor}); }

	uint32 GetFlags() const { return m_nFlags; }
	void SetFlags(uint32 flags) { m_nFlags = flags; }
	// The kind of pass being drawn (1 builds scene lights; 5 draws helpers and models).
	int32 GetRenderPass() const { return m_nRenderPass; }
	void SetRenderPass(int32 pass) { m_nRenderPass = pass; }
	void SetLineThickness(float thickness) { m_flLineThickness = thickness; }
	float GetLineThickness() const { return m_flLineThickness; }
	// Picking scopes: the hit-test face of the object being drawn while one is open.
	void BeginPicking(void* hitTestable) { m_PickingStack.AddToTail(hitTestable); }
	void EndPicking()
	{
		if (m_PickingStack.Count())
			m_PickingStack.RemoveMultiple(m_PickingStack.Count() - 1, 1);
	}
	bool IsPickingEnabled() const { return m_PickingStack.Count() > 0; }
	// True in a selection pass (the view's marker is -1).
	bool IsSelectionPass() const { return m_bSelectionPass; }
	void SetSelectionPass(bool selectionPass) { m_bSelectionPass = selectionPass; }
	// The material override on top of the context's stack, or null.
	const char* GetTopMaterialOverride() const { return m_MaterialOverrides.Count() ? m_MaterialOverrides.Tail() : nullptr; }
	void PushMaterialOverride(const char* material) { m_MaterialOverrides.AddToTail(material); }
	void PopMaterialOverride()
	{
		if (m_MaterialOverrides.Count())
			m_MaterialOverrides.RemoveMultiple(m_MaterialOverrides.Count() - 1, 1);
	}
	// The node the view looks through (an editor model of that node is not drawn), or null.
	const void* GetViewNode() const { return m_pViewNode; }
	void SetViewNode(const void* node) { m_pViewNode = node; }
	// Recorded, not drawn.
	void DrawLine(const Vector& start, const Vector& end) { m_DrawnLines.AddToTail(DrawnLine_t{start, end, m_nColor}); }
	// Recorded, not drawn.
	void DrawSphere(const Vector& center, float radius, int /*thetaSegments*/, int /*phiSegments*/)
	{
		m_DrawnSpheres.AddToTail(DrawnSphere_t{center, radius, m_nColor});
	}
	// The render flag word the next drawing is tagged with (a node's ComputeRenderFlags); 0 when none.
	void SetRenderFlags(uint64 flags) { m_nRenderFlags = flags; }
	uint64 GetRenderFlags() const { return m_nRenderFlags; }
	// Overlay shapes are queued with the style and colour current when they are added.
	void SetOverlayStyle(int32 a, int32 b)
	{
		m_nOverlayStyle[0] = a;
		m_nOverlayStyle[1] = b;
	}
	void SetOverlayColor(uint8 r, uint8 g, uint8 b)
	{
		m_OverlayColor[0] = r;
		m_OverlayColor[1] = g;
		m_OverlayColor[2] = b;
		m_OverlayColor[3] = 255;
	}
	enum OverlayShapeKind_t : int32
	{
		OVERLAY_SHAPE_BOX = 0,
	};
	void AddOverlayShape(int32 kind, const Vector& center, const Vector& extent, float thickness, int32 segments,
		bool flag0, bool flag1, bool flag2)
	{
		OverlayShape_t& shape = m_OverlayShapes[m_OverlayShapes.AddToTail()];
		shape.m_nKind = kind;
		shape.m_vCenter = center;
		shape.m_vExtent = extent;
		shape.m_flThickness = thickness;
		shape.m_nSegments = segments;
		shape.m_bFlags[0] = flag0;
		shape.m_bFlags[1] = flag1;
		shape.m_bFlags[2] = flag2;
		shape.m_nStyle[0] = m_nOverlayStyle[0];
		shape.m_nStyle[1] = m_nOverlayStyle[1];
		for (int i = 0; i < 4; ++i)
			shape.m_Color[i] = m_OverlayColor[i];
	}
	// Scene objects handed over for drawing in this frame (scene lights of light previews).
	void AddSceneObjectContainer(void* container) { m_SceneObjectContainers.AddToTail(container); }
	const CUtlVector<void*>& GetSceneObjectContainers() const { return m_SceneObjectContainers; }
	// The key of the instance path whose copy of the document is being drawn (the hash of its node-id path); false
	// while the document's own nodes are drawn.
	void SetDrawnInstancePathKey(uint32 key)
	{
		m_nDrawnPathKey = key;
		m_bHasDrawnPathKey = true;
	}
	void ClearDrawnInstancePathKey() { m_bHasDrawnPathKey = false; }
	bool GetDrawnInstancePathKey(uint32* key) const
	{
		if (m_bHasDrawnPathKey)
			*key = m_nDrawnPathKey;
		return m_bHasDrawnPathKey;
	}
	const ToolRenderOverride_t* GetOverride() const { return m_bHasOverride ? &m_Override : nullptr; }
	void SetOverride(const ToolRenderOverride_t* o)
	{
		m_bHasOverride = o != nullptr;
		if (o)
			m_Override = *o;
	}

	struct DrawnBox_t
	{
		Vector m_vMins;
		Vector m_vMaxs;
		uint32 m_nColor;
	};
	const CUtlVector<DrawnBox_t>& GetDrawnBoxes() const { return m_DrawnBoxes; }
	struct DrawnSphere_t
	{
		Vector m_vCenter;
		float m_flRadius;
		uint32 m_nColor;
	};
	const CUtlVector<DrawnSphere_t>& GetDrawnSpheres() const { return m_DrawnSpheres; }
	struct DrawnLine_t
	{
		Vector m_vStart;
		Vector m_vEnd;
		uint32 m_nColor;
	};
	const CUtlVector<DrawnLine_t>& GetDrawnLines() const { return m_DrawnLines; }
	struct OverlayShape_t
	{
		int32 m_nKind;
		Vector m_vCenter;
		Vector m_vExtent;
		float m_flThickness;
		int32 m_nSegments;
		bool m_bFlags[3];
		int32 m_nStyle[2];
		uint8 m_Color[4];
	};
	const CUtlVector<OverlayShape_t>& GetOverlayShapes() const { return m_OverlayShapes; }
	const matrix3x4_t* GetTopTransform() const { return m_Transforms.Count() ? &m_Transforms.Tail() : nullptr; }
	int GetTopRenderMode() const { return m_RenderModes.Count() ? m_RenderModes.Tail() : -1; }
	int GetRenderModeDepth() const { return m_RenderModes.Count(); }
	int GetTransformDepth() const { return m_Transforms.Count(); }

private:
	uint32 m_nFlags = 0;
	uint32 m_nColor = 0xFFFFFFFF;
	bool m_bHasOverride = false;
	ToolRenderOverride_t m_Override;
	CUtlVector<int> m_RenderModes;
	CUtlVector<matrix3x4_t> m_Transforms;
	CUtlVector<DrawnBox_t> m_DrawnBoxes;
	CUtlVector<DrawnSphere_t> m_DrawnSpheres;
	CUtlVector<DrawnLine_t> m_DrawnLines;
	int32 m_nRenderPass = 0;
	float m_flLineThickness = 0.0f;
	CUtlVector<void*> m_PickingStack;
	bool m_bSelectionPass = false;
	CUtlVector<const char*> m_MaterialOverrides;
	const void* m_pViewNode = nullptr;
	uint64 m_nRenderFlags = 0;
	int32 m_nOverlayStyle[2] = {0, 0};
	uint8 m_OverlayColor[4] = {255, 255, 255, 255};
	CUtlVector<OverlayShape_t> m_OverlayShapes;
	CUtlVector<void*> m_SceneObjectContainers;
	uint32 m_nDrawnPathKey = 0;
	bool m_bHasDrawnPathKey = false;
};

// A document object's registration with a render context. Without a GPU renderer it only keeps its state.
class CRenderableBinding
{
public:
	CRenderableBinding() = default;
	~CRenderableBinding() { Unbind(); }
	CRenderableBinding(const CRenderableBinding&) = delete;
	CRenderableBinding& operator=(const CRenderableBinding&) = delete;

	void Bind(IToolRenderCallbacks* callbacks, CToolRenderContext* context);
	void Unbind();
	void SetVisible(bool visible);
	void MarkDirty(uint32 flags) { m_nDirtyFlags |= flags; }
	// The passes the binding draws in (0x20 when made).
	uint32 GetPassMask() const { return m_nPassMask; }
	void AddPassMask(uint32 mask) { m_nPassMask |= mask; }
	// Drops the scene objects cached per view; they are built again at the next draw.
	void ReleaseRenderObjects() { ++m_nReleaseCount; }
	int32 GetReleaseCount() const { return m_nReleaseCount; }
	// No scene objects to test: nothing is hit.
	void HitTest(CHitTestContext*) {}
	void ResolveViewSlot(const CToolViewContext*) {}

	bool IsBound() const { return m_pContext != nullptr; }
	bool IsVisible() const { return m_bVisible; }
	uint32 GetDirtyFlags() const { return m_nDirtyFlags; }
	void ClearDirtyFlags() { m_nDirtyFlags = 0; }
	CToolRenderContext* GetContext() const { return m_pContext; }

private:
	IToolRenderCallbacks* m_pCallbacks = nullptr;
	CToolRenderContext* m_pContext = nullptr;
	uint32 m_nDirtyFlags = 0;
	uint32 m_nPassMask = 0x20;
	int32 m_nReleaseCount = 0;
	bool m_bVisible = false;
};
