// The tool render context: the drawing state through which a renderable draws itself into one scene view during
// one binding update: render mode, transform and deformer stacks, colour, line thickness, layer, render flags,
// handle style and picking scope. Its primitives append vertices to cached vertex lists, one per distinct set of
// creation parameters, which it hands to the binding's container list; it owns nothing that outlives it.
// The primitives (lines, boxes, polylines, arcs, cones, spheres, tubes, quads, triangles, handles, points and text)
// build their vertices in place and append them to the vertex list of the current material choice.
#pragma once

#include <toolrenderutils/coloredvertex.h>
#include <toolrenderutils/toolmatsysutils.h>
#include <toolrenderutils/toolsceneview.h>
#include <toolrenderutils/vertexlistsceneobject.h>

#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <plinth0/platform.h>
#include <plinth0/utlmap.h>
#include <plinth0/utlvector.h>

class CLatticeDeformer;
class CMeshSceneObjectContainer;
struct MeshBounds_t;
struct MeshBufferDescription_t;
class CRenderableContainerList;
class CToolTagColorTable;
class CToolTextureCache;
class CViewCamera;
class IHitTestable;
class ISceneWorld;
class IToolSceneObjectContainer;
struct ToolRenderItem_t;
struct ToolRenderOverride_t;

// Bits of a view's flag word (IToolRenderViewHost::GetViewFlags).
enum ToolViewFlags_t : uint32
{
	// Only editable meshes and instances are drawn.
	TOOL_VIEW_FLAG_EDITABLE_ONLY = 0x40,
	// Invisible nodes are drawn too.
	TOOL_VIEW_FLAG_DRAW_INVISIBLE = 0x80,
};

// The tool view a context draws for (its render host), as far as the context and the drawing code ask it.
class IToolRenderViewHost
{
public:
	virtual int GetDefaultRenderMode() = 0;
	virtual bool IsPickingEnabled() = 0;
	// Null for none; an orthographic camera has field of view -1.
	virtual const CViewCamera* GetViewCamera() = 0;
	virtual int32 GetTextStyleValue() = 0;
	// ToolViewFlags_t bits.
	virtual uint32 GetViewFlags() { return 0; }
	// The node the view looks through (an editor model of that node is not drawn), or null.
	virtual const void* GetViewNode() { return nullptr; }
	// False for a view that draws every line one pixel wide.
	virtual bool AllowsLineThickness() { return true; }
	// An extension of the view by key (the tag colour table is "tagvis"), null for none.
	virtual void* FindExtension(const char* /*key*/) { return nullptr; }

protected:
	~IToolRenderViewHost() = default;
};

// What DrawHandleRecord draws: a screen-sized handle point (and, outside the screen-space view, its pickable square).
struct ToolHandleRecord_t
{
	float m_flSize = 4.0f; // pixels
	int32 m_nShape = 1; // 1 to 8
	uint8 m_Color[4] = {255, 255, 255, 255};
	Vector m_vPosition{0.0f, 0.0f, 0.0f};
	Vector m_vDirection{0.0f, 0.0f, 0.0f};
	float m_flDirectionW = 0.0f;
	uint8 m_bNoDepthTest = 0;
	uint8 m_bBorder = 0;
	uint8 m_bTranslucent = 0;
	Vector2D m_vScreenOffset{0.0f, 0.0f}; // pixels
	ResourceHandle_t m_hMaterial = nullptr; // a texture of its own, or the shape's material when null
};

// Which windings a filled shape emits: front as listed, back reversed; 3 or more emits nothing.
enum ToolFaceMode_t : int32
{
	TOOL_FACE_FRONT = 0,
	TOOL_FACE_BOTH = 1,
	TOOL_FACE_BACK = 2,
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
	// the old list, which owns them). The item is kept only when its id path has more than one element (it is seen
	// through an instance); its transform is read by GetActiveDeformerInItemSpace.
	void SetRenderItem(CRenderableContainerList* list, const ToolRenderItem_t* item = nullptr);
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

	void PushDeformer(const CLatticeDeformer* deformer) { m_Deformers.AddToTail(deformer); }
	void PopDeformer();
	// The top deformer when it is valid, else null.
	const CLatticeDeformer* GetActiveDeformer() const;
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
	// A colour byte times a shade, truncated. A normal that is not a unit vector (an infinite one, or no number) can
	// take the product beyond the byte range, where it holds at the ends; a product of no number gives 0.
	static int ShadeByte(uint8 byte, float shade);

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
	// Null while the renderable is drawn directly (not through an instance).
	const ToolRenderItem_t* GetCurrentRenderItem() const { return m_pRenderItem; }
	// The display override of the instance the current item is seen through, or null.
	const ToolRenderOverride_t* GetRenderOverride() const;
	// The host's view flags (ToolViewFlags_t), 0 without a host.
	uint32 GetViewFlags() const;
	// The host's view node, null without a host.
	const void* GetViewNode() const;
	// Whether lines may be drawn thick in this view (true without a host).
	bool AllowsLineThickness() const;
	// The host's extension "tagvis", null without a host or without one.
	CToolTagColorTable* GetTagColorTable() const;
	CToolTextureCache* GetTextureCache() const { return m_pTextureCache; }
	int GetCachedVertexListCount() const { return m_CachedVertexLists.Count(); }

	// --- Primitives (toolrenderprimitives.cpp) ---------------------------------------------------------------------
	// Colour arguments are the bytes red, green, blue, alpha. Lines never mark their list as a selection proxy;
	// triangles and points do in render mode 31.

	void DrawLine(const Vector& start, const Vector& end);
	void DrawLineColored(const Vector& start, const Vector& end, const Color& color);
	void DrawLineTwoColors(const Vector& start, const Vector& end, const Color& startColor, const Color& endColor);
	// count - 1 segments, count when closed (the first from the last point to the first); a normal replaces the
	// normal of every vertex.
	void DrawPolyline(int count, const Vector* points, const Vector* normal, bool closed);
	// The 12 edges; with a line thickness the texture coordinate of every vertex carries it.
	void DrawBox(const Vector& mins, const Vector& maxs);
	void DrawQuadOutline(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3, const Color& color);
	// Angles in degrees, in max(segments, 1) steps; the outline adds the two radii, the filled arc is a fan.
	void DrawArc(const Vector& center, const Vector& axisU, const Vector& axisV, float radius, int segments,
		float startAngle, float endAngle, const Color& color, bool outline, int faceMode);
	// A camera-facing ribbon with a round cap at each end.
	void DrawThickLine(const Vector& start, const Vector& end, float width, bool widthInPixels, const Color& color,
		int faceMode);
	void DrawThickBox(const Vector& mins, const Vector& maxs, float width, bool widthInPixels, int faceMode);
	void DrawRect2D(const Vector2D& cornerA, const Vector2D& cornerB, const Color& color);
	void DrawQuad(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3, const Color& color,
		bool bothSides);
	void DrawQuadVertices(const ColoredVertex_t* vertices);
	void DrawTriangle(const Vector& p0, const Vector& p1, const Vector& p2, const Color& color);
	void DrawTriangleSided(const ColoredVertex_t* vertices, int faceMode);
	void DrawTriangleVertices(const ColoredVertex_t* vertices, int count);
	void DrawFilledBox(const Vector& mins, const Vector& maxs, bool bothSides);
	// Faces shaded by their normals in render modes 11 and 12; leaves the colour of the last face set.
	void DrawShadedBox(const Vector& mins, const Vector& maxs, const Color& color);
	void DrawCone(const Vector& baseCenter, const Vector& apex, float radius, int segments, const Color& sideColor,
		const Color& apexColor, int cap, int faceMode);
	void DrawSphere(const Vector& center, float radius, int slices, int stacks, const Color& color);
	void DrawWireSphere(const Vector& center, float radius, int slices, int stacks, const Color& color);
	// Latitudes in radians; a null colour is the current colour.
	void DrawWireSphereBand(const Vector& center, float radius, int slices, int stacks, float startLatitude,
		float endLatitude, const Color* color);
	void DrawTube(int pathCount, const Vector* path, float startRadius, float endRadius, int sides,
		const Color* color);
	// Width and height in pixels.
	void DrawScreenAlignedQuad(const Vector& center, float width, float height, const Color& color, bool bothSides);
	void DrawPoint(const Vector& position, const Color& color);
	void DrawShape(float size, int shape, const Color& color, const Vector& position, uint8 noDepthTest, uint8 border,
		uint8 translucent);
	// With the context's handle size, shape and colour.
	void DrawHandle(const Vector& position, const Vector& direction, float directionW, uint8 noDepthTest,
		uint8 border, uint8 translucent);
	// Shapes outside 1 to 8 draw nothing.
	void DrawHandleRecord(const ToolHandleRecord_t& record);
	// Text needs a view host; it is kept as a text object of the binding.
	void DrawScreenText(const char* text, const Vector2D& screenPosition, const Color& color);
	void DrawWorldText(const char* text, const Vector& position, float value0, float value1, const Color& color,
		float size);

	// --- Prebuilt buffers (toolrendermeshbuffers.cpp) ---------------------------------------------------------------
	// The buffers stay the caller's; the container that draws them goes to the target list and is answered (null for
	// empty buffers or without a scene system). The matrix places them, whatever the transform stack holds.

	// Triangles with the material (null: the current material choice), tinted with the colour (scalar 1, alpha 255).
	CMeshSceneObjectContainer* DrawMeshBuffers(const MeshBufferDescription_t& buffers, ResourceHandle_t material,
		uint32 color, const MeshBounds_t& bounds, const matrix3x4_t& matrix, uint64 renderFlags);
	// A line list with the current material choice, in the colour.
	CMeshSceneObjectContainer* DrawLineBuffers(const MeshBufferDescription_t& buffers, uint32 color,
		const MeshBounds_t& bounds, const matrix3x4_t& matrix);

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
	// The vertex list of the current choice for the primitive type (selection proxy in mode 31 except for lines).
	IVertexListObject* CurrentList(int primitiveType);
	void AppendLine(IVertexListObject* list, const Vector& start, const Vector& end, const uint8* color);
	void AppendTriangles(const ColoredVertex_t* vertices, int count, int faceMode);

	// What decides the create parameters of a list, apart from services that do not change while a context draws:
	// the list of the last lookup is taken again while these stay equal, without building the parameters.
	struct ListLookupKey_t
	{
		ResourceHandle_t m_hMaterial = nullptr;
		const CRenderAttributeBlock* m_pRenderParams = nullptr;
		int32 m_nLayerIndex = 0;
		int32 m_nPrimitiveType = -1;
		bool m_bSelectionProxy = false;
		float m_flLineThickness = 0.0f;
		uint32 m_nLayerToken = 0;
		int32 m_nLayer = 0;
		uint64 m_nFlagsToAdd = 0;
		uint64 m_nFlagsToRemove = 0;
		bool operator==(const ListLookupKey_t& other) const = default;
	};

	CUtlMap<VertexListCreateParams_t, IVertexListObject*, int, CacheLess_t> m_CachedVertexLists;
	ListLookupKey_t m_LastLookup;
	IVertexListObject* m_pLastList = nullptr;
	ISceneWorld* m_pSceneWorld;
	IToolRenderViewHost* m_pHost;
	const CViewCamera* m_pCamera;
	int32 m_nSceneViewKind;
	matrix3x4_t m_BaseTransform;
	CRenderableContainerList* m_pTargetList = nullptr;
	const ToolRenderItem_t* m_pRenderItem = nullptr;
	ToolMaterialChoice m_MaterialChoice;
	int32 m_nLayer = 0;
	uint64 m_nRenderFlagsToAdd = 0;
	uint64 m_nRenderFlagsToRemove = 0;
	uint32 m_nLayerToken = 0;
	float m_flLineThickness = 0.0f;
	uint8 m_Color[4] = {255, 255, 255, 255};
	int32 m_nTransformDepth = 1;
	matrix3x4_t m_Transforms[MAX_MATRIX_STACK_DEPTH];
	CUtlVector<const CLatticeDeformer*> m_Deformers;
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

// The 24 vertices of a box, 4 per face in the face's winding with its outward normal (faces -x, +x, -y, +y, -z, +z).
void BuildBoxVertices(const Vector& mins, const Vector& maxs, const uint8* color, ToolVertex_t out[24]);
// Ring of a tube: the profile points (sin, cos pairs) placed around the point in the plane perpendicular to the unit
// direction, with their normals, texture coordinates (j / (sides - 1), v) and tangents.
void BuildTubeRing(const Vector& point, const Vector& direction, float radius, const Vector2D* profile, int sides,
	float v, const uint8* color, ColoredVertex_t* out);
