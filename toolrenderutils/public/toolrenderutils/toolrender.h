// The tool renderer as document objects see it: the faces they implement, the render context they are bound to and
// the binding that holds their registration. Nothing is drawn: the context keeps its state so callers can be
// checked, and the binding keeps what it was told.
#pragma once

#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>
#include <plinth0/utlvector.h>

class CToolRenderContext;
class CToolHitTestContext;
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
	virtual void HitTest(CToolHitTestContext* context) = 0;
	virtual bool IsHitTestEnabled() { return true; }
	virtual bool HitTestQueryB() { return false; }
	virtual bool IsSelectedForHitTest() = 0;
	virtual void* GetHitTestProxy() { return nullptr; }
	virtual void HitTestSlot5() {}
	virtual bool HitTestQueryC() { return false; }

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
	// No scene objects to test: nothing is hit.
	void HitTest(CToolHitTestContext*) {}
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
	bool m_bVisible = false;
};
