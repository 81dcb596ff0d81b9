// The tool render context: the drawing state through which a renderable draws itself into one scene view during
// one binding update: render mode, transform and deformer stacks, colour, line thickness, layer, render flags,
// handle style and picking scope. Its primitives append vertices to cached vertex lists, one per distinct set of
// creation parameters, which it hands to the binding's container list; it owns nothing that outlives it.
//
// The document still draws through the recording context of toolrender.h. Until it moves over, this context lives
// in a namespace of its own (ToolRenderRetained::CToolRenderContext), so that the two classes never share a symbol
// and a translation unit may see both.
#pragma once

#include <toolrenderutils/coloredvertex.h>
#include <toolrenderutils/toolmatsysutils.h>
#include <toolrenderutils/vertexlistsceneobject.h>

#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>
#include <plinth0/platform.h>
#include <plinth0/utlmap.h>
#include <plinth0/utlvector.h>

class CLatticeDeformer;
class CRenderableContainerList;
class CToolTextureCache;
class CViewCamera;
class IHitTestable;
class ISceneWorld;
class IToolSceneObjectContainer;
struct ToolRenderItem_t;

// The tool view a context draws for, as far as the context asks it.
class IToolRenderViewHost
{
public:
	virtual int GetDefaultRenderMode() = 0;
	virtual bool IsPickingEnabled() = 0;
	// Null for none; an orthographic camera has field of view -1.
	virtual const CViewCamera* GetViewCamera() = 0;
	virtual int32 GetTextStyleValue() = 0;

protected:
	~IToolRenderViewHost() = default;
};

// Scene view kinds (0 to 3 are the document's shared views).
enum ToolSceneViewKind_t : int32
{
	TOOL_SCENE_VIEW_SCREEN_SPACE = 4,
	TOOL_SCENE_VIEW_MAIN = 5,
};

// Render modes with a meaning of their own.
enum ToolRenderMode_t : int32
{
	TOOL_RENDER_MODE_DEFAULT = 1,
	TOOL_RENDER_MODE_REPEAT = 2, // pushing it repeats the current mode
	TOOL_RENDER_MODE_OVERRIDE = 27, // callers draw with a material of their own
	TOOL_RENDER_MODE_SELECTION_OVERLAY = 28,
	TOOL_RENDER_MODE_SELECTION_OVERLAY_NOCULL = 29,
	TOOL_RENDER_MODE_SELECTION_OVERLAY_2 = 30,
	TOOL_RENDER_MODE_SELECTION_PROXY = 31,
	TOOL_RENDER_MODE_COUNT = 32,
};

namespace ToolRenderRetained
{
class CToolRenderContext
{
public:
	static constexpr int MAX_MATRIX_STACK_DEPTH = 8;
	static constexpr int MAX_RENDER_MODE_STACK_DEPTH = 8;

	// The flag word of a render mode (0 for modes outside 0 to 31).
	static uint32 GetRenderModeFlags(int mode);
	static bool IsWireframeRenderMode(int mode) { return mode >= 3 && mode <= 10; }
	// The cache order: material, shared block, flags (unsigned), sort key, layer token, layout, primitive type,
	// line thickness, selection proxy.
	static bool LessFunc_CachedVertexLists(const VertexListCreateParams_t& a, const VertexListCreateParams_t& b);

	CToolRenderContext(IToolRenderViewHost* host, ISceneWorld* sceneWorld, int sceneViewKind,
		CToolTextureCache* textureCache, const matrix3x4_t& baseTransform);
	~CToolRenderContext();
	CToolRenderContext(const CToolRenderContext&) = delete;
	CToolRenderContext& operator=(const CToolRenderContext&) = delete;

	// Where created containers go from now on. A different list empties the vertex-list cache (the lists stay with
	// the old list, which owns them). The item is kept only when its instance path has more than one element
	// (pathLength: the sum of the path's two element counts); its transform is read by
	// GetActiveDeformerInItemSpace.
	void SetRenderItem(CRenderableContainerList* list, const ToolRenderItem_t* item = nullptr, int pathLength = 0,
		const matrix3x4_t* itemTransform = nullptr);
	// Hands a container the caller built to the target list.
	void AddSceneObjectContainer(IToolSceneObjectContainer* container);

	// Render modes 0 to 31; any other mode is refused with a warning (false), as is a push onto a full stack.
	bool PushRenderMode(int mode);
	void PopRenderMode();
	void ApplyRenderMode();
	int GetDefaultRenderMode() const;
	int GetTopRenderMode() const { return m_RenderModes[m_nRenderModeTop]; }
	int GetRenderModeDepth() const { return m_nRenderModeTop + 1; }

	void PushTransform(const matrix3x4_t& transform, bool concatenate);
	void PushTransformConcat(const matrix3x4_t& transform) { PushTransform(transform, true); }
	void PushBaseTransform() { PushTransform(m_BaseTransform, false); }
	void PopTransform();
	const matrix3x4_t& GetTopTransform() const { return m_Transforms[m_nTransformDepth - 1]; }
	int GetTransformDepth() const { return m_nTransformDepth; }

	// Colours are the bytes red, green, blue, alpha in memory order.
	void SetColor(uint32 color);
	uint32 GetColor() const;
	const uint8* GetColorBytes() const { return m_Color; }
	// Re-applies the render mode when the thickness changes.
	void SetLineThickness(float thickness);
	float GetLineThickness() const { return m_flLineThickness; }
	void SetLayer(int layer) { m_nLayer = layer; }
	int GetLayer() const { return m_nLayer; }
	void SetLayerToken(uint32 token) { m_nLayerToken = token; }
	void ClearLayerToken() { m_nLayerToken = 0; }
	uint32 GetLayerToken() const { return m_nLayerToken; }
	// OR-ed into, and cleared from, the flags of every scene object made from here on.
	void SetRenderFlags(uint64 flagsToAdd) { m_nRenderFlagsToAdd = flagsToAdd; }
	void SetRenderFlagsToRemove(uint64 flagsToRemove) { m_nRenderFlagsToRemove = flagsToRemove; }
	uint64 GetRenderFlags() const { return m_nRenderFlagsToAdd; }
	// Alpha is always 255.
	void SetHandleColor(uint8 red, uint8 green, uint8 blue);
	const uint8* GetHandleColor() const { return m_HandleColor; }
	void SetHandleStyle(int size, int shape);
	int GetHandleSize() const { return m_nHandleSize; }
	int GetHandleShape() const { return m_nHandleShape; }

	void PushDeformer(CLatticeDeformer* deformer) { m_Deformers.AddToTail(deformer); }
	void PopDeformer();
	// The top deformer when it is valid, else null.
	CLatticeDeformer* GetActiveDeformer() const;
	// A copy of the active deformer placed under the current render item's transform; false without one.
	bool GetActiveDeformerInItemSpace(CLatticeDeformer& out) const;

	// Picking scopes: the outermost scope's tag marks the triangle lists drawn inside it.
	void BeginPicking(IHitTestable* object, uint64 value, void* data);
	void EndPicking();
	bool IsPickingEnabled() const;
	int GetPickingDepth() const { return m_nPickingDepth; }
	IHitTestable* GetPickingObject() const { return m_pPickingObject; }

	bool IsOrthographicView() const;
	bool IsPerspectiveView() const { return !IsOrthographicView(); }

	// The entry point of every primitive: the cached vertex list for the choice, proxy state and primitive type
	// (0, 1 or 5), made and handed to the target list when new.
	IVertexListObject* FindOrCreateVertexList(const ToolMaterialChoice& choice, bool selectionProxy, int primitiveType);
	// The flags, layer token and sort key a scene object of the choice gets, as FindOrCreateVertexList derives them.
	void GetSceneObjectRenderState(const ToolMaterialChoice& choice, uint64& flags, uint32& layerToken,
		int32& sortKey) const;
	// 0.35 x dot(normal, L) + 0.65, L the unit vector of (1, 2, 3).
	static float ComputeToolShade(const Vector& normal);

	// The material choice of the top render mode; a caller may overwrite it until the next mode change.
	const ToolMaterialChoice& GetCurrentMaterialChoice() const { return m_MaterialChoice; }
	void SetCurrentMaterialChoice(const ToolMaterialChoice& choice) { m_MaterialChoice = choice; }
	// Triangle and point draws mark their lists as selection proxies in mode 31.
	bool IsSelectionProxyMode() const { return GetTopRenderMode() == TOOL_RENDER_MODE_SELECTION_PROXY; }

	IToolRenderViewHost* GetViewHost() const { return m_pHost; }
	const CViewCamera* GetViewCamera() const { return m_pCamera; }
	ISceneWorld* GetSceneWorld() const { return m_pSceneWorld; }
	int GetSceneViewKind() const { return m_nSceneViewKind; }
	const matrix3x4_t& GetBaseTransform() const { return m_BaseTransform; }
	CRenderableContainerList* GetTargetList() const { return m_pTargetList; }
	const ToolRenderItem_t* GetCurrentRenderItem() const { return m_pRenderItem; }
	CToolTextureCache* GetTextureCache() const { return m_pTextureCache; }
	int GetCachedVertexListCount() const { return m_CachedVertexLists.Count(); }

private:
	struct CacheLess_t
	{
		bool operator()(const VertexListCreateParams_t& a, const VertexListCreateParams_t& b) const
		{
			return LessFunc_CachedVertexLists(a, b);
		}
	};
	void FillCreateParams(const ToolMaterialChoice& choice, bool selectionProxy, int primitiveType,
		VertexListCreateParams_t& params) const;
	void FlushPendingVertices();
	void TagTriangleLists(IHitTestable* object, uint64 value, void* data);

	CUtlMap<VertexListCreateParams_t, IVertexListObject*, int, CacheLess_t> m_CachedVertexLists;
	ISceneWorld* m_pSceneWorld;
	IToolRenderViewHost* m_pHost;
	const CViewCamera* m_pCamera;
	int32 m_nSceneViewKind;
	matrix3x4_t m_BaseTransform;
	CRenderableContainerList* m_pTargetList = nullptr;
	const ToolRenderItem_t* m_pRenderItem = nullptr;
	matrix3x4_t m_RenderItemTransform;
	ToolMaterialChoice m_MaterialChoice;
	int32 m_nLayer = 0;
	uint64 m_nRenderFlagsToAdd = 0;
	uint64 m_nRenderFlagsToRemove = 0;
	uint32 m_nLayerToken = 0;
	float m_flLineThickness = 0.0f;
	uint8 m_Color[4] = {255, 255, 255, 255};
	int32 m_nTransformDepth = 1;
	matrix3x4_t m_Transforms[MAX_MATRIX_STACK_DEPTH];
	CUtlVector<CLatticeDeformer*> m_Deformers;
	int32 m_nRenderModeTop = 0;
	int32 m_RenderModes[MAX_RENDER_MODE_STACK_DEPTH] = {};
	int32 m_nPickingDepth = 0;
	IHitTestable* m_pPickingObject = nullptr;
	void* m_pPickingData = nullptr;
	uint64 m_nPickingValue = 0;
	uint8 m_HandleColor[4] = {0, 0, 0, 0};
	int32 m_nHandleSize = 4;
	int32 m_nHandleShape = 1;
	CToolTextureCache* m_pTextureCache;
};
} // namespace ToolRenderRetained
