// The tool render context: state, stacks, picking scopes and the vertex-list cache. Primitives live in a file of
// their own and reach the vertex lists through FindOrCreateVertexList.
#include <toolrenderutils/toolrendercontext.h>

#include <toolrenderutils/meshsystem.h>
#include <toolrenderutils/renderablecontainerlist.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/toolrenderitem.h>

#include <mathlib/latticedeformer.h>
#include <mathlib/quaternion.h>
#include <mathlib/vectorbasis.h>
#include <mathlib/viewcamera.h>
#include <plinth0/logging.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The flag word of each render mode; 28 to 30 take the selection overlay instead, 31 draws as mode 12.
constexpr uint32 s_RenderModeFlags[TOOL_RENDER_MODE_COUNT] = {
	0x00, 0x00, 0x00, 0x01, 0x11, 0x21, 0x03, 0x13, // 0-7
	0x23, 0x81, 0x91, 0x00, 0x10, 0x08, 0x20, 0x04, // 8-15
	0x14, 0x0C, 0x24, 0x02, 0x12, 0x0A, 0x22, 0x06, // 16-23
	0x16, 0x0E, 0x26, 0x00, 0x00, 0x00, 0x00, 0x10, // 24-31
};

// The shading light, normalised once before any use.
const Vector& ShadeLight()
{
	// (1, 2, 3) has length 3.742, so the unit light is about (0.267, 0.535, 0.802).
	static const Vector s_Light = [] {
		Vector light(1.0f, 2.0f, 3.0f);
		NormalizeVectorInPlace(light);
		return light;
	}();
	return s_Light;
}

// The value is always passed on; a message without a placeholder ignores it.
void LogGeneralWarning(const char* fmt, int value = 0)
{
	if (LoggingSystem_IsChannelEnabled(LOG_GENERAL, LS_WARNING))
		LoggingSystem_Log(LOG_GENERAL, LS_WARNING, fmt, value);
}
} // namespace

// A mode outside the table gives 0, the same as a plain mode without flags.
uint32 CToolRenderContext::GetRenderModeFlags(int mode)
{
	return mode >= 0 && mode < TOOL_RENDER_MODE_COUNT ? s_RenderModeFlags[mode] : 0;
}

// Orders the cache so that two requests share a vertex list exactly when all nine fields compared
// here are equal. Pointers are ordered by address, so the order of a walk through the cache
// differs between runs and nothing may depend on it. m_nLayerIndex is not compared: it counts only
// through the layer token and the object flags derived from it.
bool CToolRenderContext::LessFunc_CachedVertexLists(const VertexListCreateParams_t& a, const VertexListCreateParams_t& b)
{
	if (a.m_hMaterial != b.m_hMaterial)
		return reinterpret_cast<uintptr_t>(a.m_hMaterial) < reinterpret_cast<uintptr_t>(b.m_hMaterial);
	if (a.m_pRenderParams != b.m_pRenderParams)
		return reinterpret_cast<uintptr_t>(a.m_pRenderParams) < reinterpret_cast<uintptr_t>(b.m_pRenderParams);
	if (a.m_nSceneObjectFlags != b.m_nSceneObjectFlags)
		return a.m_nSceneObjectFlags < b.m_nSceneObjectFlags;
	if (a.m_nMaterialSortKey != b.m_nMaterialSortKey)
		return a.m_nMaterialSortKey < b.m_nMaterialSortKey;
	if (a.m_nLayerToken != b.m_nLayerToken)
		return a.m_nLayerToken < b.m_nLayerToken;
	if (a.m_hInputLayout != b.m_hInputLayout)
		return a.m_hInputLayout < b.m_hInputLayout;
	if (a.m_nPrimitiveType != b.m_nPrimitiveType)
		return a.m_nPrimitiveType < b.m_nPrimitiveType;
	if (a.m_flLineThickness != b.m_flLineThickness)
		return a.m_flLineThickness < b.m_flLineThickness;
	return a.m_bSelectionProxy < b.m_bSelectionProxy;
}

CToolRenderContext::CToolRenderContext(IToolRenderViewHost* host, ISceneWorld* sceneWorld, int sceneViewKind,
	CToolTextureCache* textureCache, const matrix3x4_t& baseTransform)
	: m_pSceneWorld(sceneWorld),
	  m_pHost(host),
	  m_pCamera(host ? host->GetViewCamera() : nullptr),
	  m_nSceneViewKind(sceneViewKind),
	  m_BaseTransform(baseTransform),
	  m_pTextureCache(textureCache)
{
	for (matrix3x4_t& m : m_Transforms)
		SetIdentityMatrix3x4(m);
	// The bottom entry is the base transform, which PopTransform never removes.
	m_Transforms[0] = baseTransform;
	// The bottom mode comes from the host, and the material is chosen at once so that
	// m_MaterialChoice is set before any push.
	m_RenderModes[0] = GetDefaultRenderMode();
	ApplyRenderMode();
}

CToolRenderContext::~CToolRenderContext()
{
	m_Deformers.Purge();
	m_CachedVertexLists.Purge();
}

// --- Target list and containers ----------------------------------------------------------------------------------

void CToolRenderContext::SetRenderItem(CRenderableContainerList* list, const ToolRenderItem_t* item)
{
	if (list != m_pTargetList)
	{
		// The lists belong to the old target; a list is never shared between two targets.
		m_CachedVertexLists.Purge();
		// Points into the cache just emptied, so the shortcut in FindOrCreateVertexList must not
		// find it again.
		m_pLastList = nullptr;
		m_pTargetList = list;
	}
	// Only an item whose path has more than one entry is kept; for others the context acts as if
	// there were none, and GetRenderOverride gives null. The pointer is stored, so the item has to
	// live as long as it is set here.
	m_pRenderItem = item && item->m_Path.Count() > 1 ? item : nullptr;
}

const ToolRenderOverride_t* CToolRenderContext::GetRenderOverride() const
{
	return m_pRenderItem ? m_pRenderItem->m_pOverride : nullptr;
}

uint32 CToolRenderContext::GetViewFlags() const
{
	return m_pHost ? m_pHost->GetViewFlags() : 0;
}

const void* CToolRenderContext::GetViewNode() const
{
	return m_pHost ? m_pHost->GetViewNode() : nullptr;
}

// Without a host thick lines are allowed.
bool CToolRenderContext::AllowsLineThickness() const
{
	return !m_pHost || m_pHost->AllowsLineThickness();
}

// The cast is unchecked and relies on the host keeping a tag colour table under this name.
CToolTagColorTable* CToolRenderContext::GetTagColorTable() const
{
	return m_pHost ? static_cast<CToolTagColorTable*>(m_pHost->FindExtension("tagvis")) : nullptr;
}

// Without a target list the container is not added anywhere.
void CToolRenderContext::AddSceneObjectContainer(IToolSceneObjectContainer* container)
{
	if (m_pTargetList)
		m_pTargetList->AddSceneObjectContainer(container);
}

// --- Render modes ------------------------------------------------------------------------------------------------

int CToolRenderContext::GetDefaultRenderMode() const
{
	return m_pHost ? m_pHost->GetDefaultRenderMode() : TOOL_RENDER_MODE_DEFAULT;
}

// Derives m_MaterialChoice from the mode on top of the stack, the camera and the line thickness.
// It has to run again after a change to any of these, as the push, the pop and SetLineThickness
// do.
void CToolRenderContext::ApplyRenderMode()
{
	const int mode = m_RenderModes[m_nRenderModeTop];
	uint32 flags = GetRenderModeFlags(mode);
	// Pixel snapping and thick lines are added to wire materials only; other modes keep the flags
	// of the table.
	if (flags & TOOL_MATERIAL_WIRE)
	{
		if (IsOrthographicView())
			flags |= TOOL_MATERIAL_SNAP_TO_PIXELS;
		if (m_flLineThickness != 0.0f)
			flags |= TOOL_MATERIAL_THICK_LINES;
	}
	// The overlay modes pick their own material, so the flags worked out above do not reach them.
	if (mode == TOOL_RENDER_MODE_SELECTION_OVERLAY || mode == TOOL_RENDER_MODE_SELECTION_OVERLAY_2)
		GetSelectionOverlayMaterial(m_MaterialChoice, false);
	else if (mode == TOOL_RENDER_MODE_SELECTION_OVERLAY_NOCULL)
		GetSelectionOverlayMaterial(m_MaterialChoice, true);
	else
		GetVertexColorMaterial(m_MaterialChoice, flags);
}

// Returns false and leaves the stack as it was if it is full or the mode is unknown. Only a push
// that returned true should be matched by a pop.
bool CToolRenderContext::PushRenderMode(int mode)
{
	if (m_nRenderModeTop + 1 >= MAX_RENDER_MODE_STACK_DEPTH)
	{
		Warning("CToolRenderContext::PushRenderMode - exceeded stack depth\n");
		return false;
	}
	// Only modes of the table: any other number would select nothing sensible.
	if (mode < 0 || mode >= TOOL_RENDER_MODE_COUNT)
	{
		Warning("CToolRenderContext::PushRenderMode - render mode %d is not one of 0 to 31\n", mode);
		return false;
	}
	// Repeating pushes a copy of the current mode, so the caller can pop as usual. With mode 5 on
	// top the stack holds 5 twice.
	if (mode == TOOL_RENDER_MODE_REPEAT)
		mode = m_RenderModes[m_nRenderModeTop];
	m_RenderModes[++m_nRenderModeTop] = mode;
	ApplyRenderMode();
	return true;
}

// The bottom mode stays: a pop too many warns and changes nothing.
void CToolRenderContext::PopRenderMode()
{
	if (m_nRenderModeTop <= 0)
	{
		LogGeneralWarning("CToolRenderContext::PopRenderMode - stack underflow");
		return;
	}
	--m_nRenderModeTop;
	ApplyRenderMode();
}

// --- Transforms --------------------------------------------------------------------------------------------------

void CToolRenderContext::FlushPendingVertices()
{
	// Vertices wait in their lists untransformed and are converted with the transform on top. This
	// has to happen before the depth changes, or they would be placed by a transform they were not
	// drawn under.
	const matrix3x4_t& top = m_Transforms[m_nTransformDepth - 1];
	for (int i = m_CachedVertexLists.FirstInorder(); i != m_CachedVertexLists.InvalidIndex();
		 i = m_CachedVertexLists.NextInorder(i))
		m_CachedVertexLists.Element(i)->TransformPendingVertices(top);
}

// With concatenate the new entry is the current top combined with transform, so transform is
// relative to what is already pushed. Otherwise it replaces the whole chain, base transform
// included. On a full stack it only warns and the depth stays.
void CToolRenderContext::PushTransform(const matrix3x4_t& transform, bool concatenate)
{
	FlushPendingVertices();
	if (m_nTransformDepth >= MAX_MATRIX_STACK_DEPTH)
	{
		LogGeneralWarning("CToolRenderContext::PushTransform - busted through MAX_MATRIX_STACK_DEPTH (%d)",
			MAX_MATRIX_STACK_DEPTH);
		return;
	}
	if (m_nTransformDepth <= 0)
	{
		LogGeneralWarning("CToolRenderContext::PushTransform - matrix stack underflow");
		return;
	}
	if (concatenate)
		ConcatMatrices3x4(m_Transforms[m_nTransformDepth - 1], transform, m_Transforms[m_nTransformDepth]);
	else
		m_Transforms[m_nTransformDepth] = transform;
	++m_nTransformDepth;
}

// Pending vertices are converted under the transform that is about to go. The base transform at
// depth 1 cannot be popped.
void CToolRenderContext::PopTransform()
{
	FlushPendingVertices();
	if (m_nTransformDepth <= 1)
	{
		LogGeneralWarning("CToolRenderContext::PopTransform - matrix stack underflow");
		return;
	}
	--m_nTransformDepth;
}

// --- Plain state -------------------------------------------------------------------------------------------------

void CToolRenderContext::SetColor(uint32 color)
{
	// Copied byte by byte in memory order: on a little-endian machine 0xFF332211 puts 0x11 in
	// m_Color[0] and 0xFF in m_Color[3]. GetColor reverses it exactly.
	std::memcpy(m_Color, &color, sizeof(m_Color));
}

uint32 CToolRenderContext::GetColor() const
{
	uint32 color;
	std::memcpy(&color, m_Color, sizeof(color));
	return color;
}

void CToolRenderContext::SetLineThickness(float thickness)
{
	if (thickness == m_flLineThickness)
		return;
	// The thickness decides whether a wire material is the thick-line one, so the material is
	// chosen again. It is also part of the vertex list key, so lines of different thickness land
	// in different lists.
	m_flLineThickness = thickness;
	ApplyRenderMode();
}

void CToolRenderContext::SetHandleColor(uint8 red, uint8 green, uint8 blue)
{
	m_HandleColor[0] = red;
	m_HandleColor[1] = green;
	m_HandleColor[2] = blue;
	m_HandleColor[3] = 255;
}

void CToolRenderContext::SetHandleStyle(int size, int shape)
{
	m_nHandleSize = size;
	m_nHandleShape = shape;
}

// --- Deformers ---------------------------------------------------------------------------------------------------

void CToolRenderContext::PopDeformer()
{
	if (m_Deformers.Count() > 0)
		m_Deformers.RemoveMultiple(m_Deformers.Count() - 1, 1);
}

// Only the top entry counts. A null or invalid one there hides the deformers below it instead of
// falling back to them.
const CLatticeDeformer* CToolRenderContext::GetActiveDeformer() const
{
	if (m_Deformers.Count() == 0)
		return nullptr;
	const CLatticeDeformer* top = m_Deformers.Tail();
	return top && top->IsValid() ? top : nullptr;
}

// Gives a copy, so the deformer on the stack stays unchanged. On false, out is left untouched;
// without a render item the copy is returned as it is.
bool CToolRenderContext::GetActiveDeformerInItemSpace(CLatticeDeformer& out) const
{
	const CLatticeDeformer* active = GetActiveDeformer();
	if (!active)
		return false;
	out = *active;
	if (m_pRenderItem)
	{
		matrix3x4_t unscaled;
		const matrix3x4_t& itemTransform = m_pRenderItem->m_Transform;
		const Vector scale = SplitMatrixScale(itemTransform, unscaled);
		CTransform parent;
		parent.m_orientation = Matrix3x4ToQuaternion(unscaled);
		parent.m_vPosition = itemTransform.GetOrigin();
		// The parent transform has a single scale, so the largest magnitude of the three stands
		// for all: (1, -2, 0.5) gives 2.
		parent.m_flScale = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
		ApplyParentTransform(out.m_LocalToWorld, parent);
	}
	return true;
}

// --- Picking -----------------------------------------------------------------------------------------------------

void CToolRenderContext::TagTriangleLists(IHitTestable* object, uint64 value, void* data)
{
	// Reaches only the lists already cached; those created inside a picking scope are tagged by
	// FindOrCreateVertexList. Line lists get no tag.
	for (int i = m_CachedVertexLists.FirstInorder(); i != m_CachedVertexLists.InvalidIndex();
		 i = m_CachedVertexLists.NextInorder(i))
	{
		if (m_CachedVertexLists.Key(i).m_nPrimitiveType == RENDER_PRIM_TRIANGLES)
			m_CachedVertexLists.Element(i)->SetPickTag(object, value, data);
	}
}

// Scopes nest by counting, and the outermost decides: an inner call only raises the depth, and its
// object, value and data are ignored.
void CToolRenderContext::BeginPicking(IHitTestable* object, uint64 value, void* data)
{
	if (m_nPickingDepth == 0)
	{
		m_pPickingObject = object;
		m_nPickingValue = value;
		m_pPickingData = data;
		TagTriangleLists(object, value, data);
	}
	++m_nPickingDepth;
}

void CToolRenderContext::EndPicking()
{
	// Compares the depth before the decrement: going from 2 to 1 keeps the outer tag, and only
	// going from 1 to 0 clears it from the triangle lists.
	if (m_nPickingDepth-- == 1)
	{
		m_pPickingObject = nullptr;
		m_nPickingValue = 0;
		m_pPickingData = nullptr;
		TagTriangleLists(nullptr, 0, nullptr);
	}
}

bool CToolRenderContext::IsPickingEnabled() const
{
	return m_pHost && m_pHost->IsPickingEnabled();
}

bool CToolRenderContext::IsOrthographicView() const
{
	// An exact comparison, because orthographic is a special FOV value and not a range. Without a
	// camera the view counts as perspective.
	return m_pCamera && m_pCamera->m_flFOV == CViewCamera::kOrthographicFOV;
}

// --- Vertex lists ------------------------------------------------------------------------------------------------

void CToolRenderContext::FillCreateParams(const ToolMaterialChoice& choice, bool selectionProxy, int primitiveType,
	VertexListCreateParams_t& params) const
{
	// Resolves a material choice and the context's current state into the full description of a
	// vertex list. The members read here that can change between calls must also be in the key of
	// FindOrCreateVertexList, or its shortcut would return a list made for other state.
	IMeshSystem* meshSystem = GetMeshSystem();
	params.m_nPrimitiveType = primitiveType;
	params.m_pSceneWorld = m_pSceneWorld;
	params.m_hMaterial = choice.m_hMaterial;
	params.m_nLayerIndex = choice.m_nLayerIndex;
	params.m_pRenderParams = choice.m_pRenderParams;
	params.m_nMaterialSortKey = meshSystem ? meshSystem->GetMaterialSortKey(choice.m_hMaterial) : 0;
	// Lines are never selection proxies, whatever the caller asks.
	params.m_bSelectionProxy = primitiveType != RENDER_PRIM_LINES && selectionProxy;
	params.m_flLineThickness = m_flLineThickness;
	params.m_hInputLayout = GetColoredVertexLayout();
	// Stride and offsets describe the vertex of the coloured layout set just above and have to
	// change together with it.
	params.m_nVertexStride = kColoredVertexStride;
	params.m_nPositionOffset = 0;
	params.m_nNormalOffset = 12;
	params.m_nTangentOffset = 36;

	// An explicit token wins, then an explicit layer, then layer 14 in screen space, then the
	// layer of the material choice. In a screen-space view m_nLayer 5 gives 5, and m_nLayer 0
	// gives 14.
	if (m_nLayerToken != 0)
		params.m_nLayerToken = m_nLayerToken;
	else
	{
		const int layer =
			m_nLayer != 0 ? m_nLayer : (m_nSceneViewKind == TOOL_SCENE_VIEW_SCREEN_SPACE ? 14 : choice.m_nLayerIndex);
		GetToolLayerToken(params.m_nLayerToken, layer);
	}

	// The mesh system's defaults are asked for only when the choice names no layer of its own.
	// They depend on the sort key, which therefore has to be filled in before this.
	uint64 flags = 0;
	if (choice.m_nLayerIndex == 0 && meshSystem)
		flags = meshSystem->GetDefaultObjectFlags(params.m_nMaterialSortKey, 0, MESH_SYSTEM_DEFAULT_FLAGS_QUERY);
	// Removal comes last, so a bit in both masks ends up clear: adding 0x6 and removing 0x2 to no
	// defaults leaves 0x4.
	flags |= m_nRenderFlagsToAdd;
	flags &= ~m_nRenderFlagsToRemove;
	params.m_nSceneObjectFlags = flags;
}

// Gives the flags, token and sort key that a vertex list of the same choice would have. Primitive
// type and proxy flag are arbitrary here, as none of the three results depends on them.
void CToolRenderContext::GetSceneObjectRenderState(const ToolMaterialChoice& choice, uint64& flags, uint32& layerToken,
	int32& sortKey) const
{
	VertexListCreateParams_t params;
	FillCreateParams(choice, false, RENDER_PRIM_TRIANGLES, params);
	flags = params.m_nSceneObjectFlags;
	layerToken = params.m_nLayerToken;
	sortKey = params.m_nMaterialSortKey;
}

// Finds the list in two steps: a comparison with the last request, then the ordered cache. Only if
// both fail is a list created, added to the target and cached. Null means that creation failed;
// that is not remembered, so the next call tries again.
IVertexListObject* CToolRenderContext::FindOrCreateVertexList(const ToolMaterialChoice& choice, bool selectionProxy,
	int primitiveType)
{
	// Built from the raw inputs, so that a repeated request needs neither the sort key and layer
	// lookups nor a search of the cache. Selection proxy is reduced as in FillCreateParams, so
	// line requests match whatever flag they pass.
	const ListLookupKey_t key{choice.m_hMaterial, choice.m_pRenderParams, choice.m_nLayerIndex, primitiveType,
		primitiveType != RENDER_PRIM_LINES && selectionProxy, m_flLineThickness, m_nLayerToken, m_nLayer,
		m_nRenderFlagsToAdd, m_nRenderFlagsToRemove};
	if (m_pLastList && key == m_LastLookup)
		return m_pLastList;
	VertexListCreateParams_t params;
	FillCreateParams(choice, selectionProxy, primitiveType, params);
	IVertexListObject* list = nullptr;
	const int found = m_CachedVertexLists.Find(params);
	if (found != m_CachedVertexLists.InvalidIndex())
		list = m_CachedVertexLists.Element(found);
	else
	{
		list = CreateVertexList(params);
		if (!list)
			return nullptr;
		AddSceneObjectContainer(list);
		// BeginPicking could tag only the lists that existed then, so one created within the scope
		// takes the tag here.
		if (m_nPickingDepth > 0 && primitiveType == RENDER_PRIM_TRIANGLES)
			list->SetPickTag(m_pPickingObject, m_nPickingValue, m_pPickingData);
		m_CachedVertexLists.Insert(params, list);
	}
	m_LastLookup = key;
	m_pLastList = list;
	return list;
}

// For a unit normal the result runs from 0.30 facing away from the light to 1.00 facing it. A
// normal of (0, 0, 1) gives 0.35 * 0.802 + 0.65, about 0.93.
float CToolRenderContext::ComputeToolShade(const Vector& normal)
{
	const Vector& light = ShadeLight();
	return 0.35f * (normal.x * light.x + normal.y * light.y + normal.z * light.z) + 0.65f;
}

// Scales one colour byte, cutting off the fraction and holding the result within 0 to 255: 255 at
// shade 0.93 gives 237, and 200 at 1.5 gives 255.
int CToolRenderContext::ShadeByte(uint8 byte, float shade)
{
	const float product = float(byte) * shade;
	// Written as a negation so that NaN gives 0 as well and never reaches the conversion to int.
	if (!(product > 0.0f))
		return 0;
	return product >= 255.0f ? 255 : int(product);
}
