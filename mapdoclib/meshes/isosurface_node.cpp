// The iso-surface node: identity, saved attributes, property panel, the children it takes, the rebuilds every change
// triggers, and its drawing (the surface, its wireframe and the debug geometry of the last rebuild).
#include <mapdoclib/entities/helperdrawing.h>
#include <mapdoclib/meshes/isosurfacenode.h>
#include <mapdoclib/meshes/mapmeshbase.h>
#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapnodepropertyaccess.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/logging.h>
#include <plinth0/plat_time.h>
#include <plinth0/strtools_text.h>
#include <raytrace/raytrace.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <toolrenderutils/toolrendercontext.h>

// Keeps an extracted surface in step with the node's mesh children and settings. Changes to the
// children, resolution or display flags, and a copy from another iso-surface, lead to
// ConstructMeshRenderData, which rebuilds at once: it places the child environments in the node's
// own space, lets BuildIsoSurfaceMesh fill m_Buffers and m_Debug, logs the times and marks the
// node dirty. Render draws from those two members and rebuilds nothing. The setters reach the
// saved values by attribute name, so OnConstruction has to register them first.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapIsoSurface, CMapIsoSurface, CMapNode, 0)

namespace
{
constexpr const char* kDefaultMaterial = "materials/dev/gray_50.zmat";
constexpr int32 kMinResolution = 4;
constexpr int32 kMaxResolution = 1024;
// Render modes of the surface and of its wireframe, and the helper pass the debug geometry is drawn in.
constexpr int kSolidRenderMode = 11;
constexpr int kWireRenderMode = 5;
constexpr int32 kDebugPass = 5;
// Debug markers: the ends of the traced ray segments and the sampled grid points inside and outside the volume.
constexpr float kRayEndShapeSize = 3.0f;
constexpr int kRayEntryShape = 1;
constexpr int kRayExitShape = 2;
constexpr float kGridPointShapeSize = 4.0f;
constexpr int kInsidePointShape = 1;
constexpr int kOutsidePointShape = 4;

// "dravik_isosurface_subtract": the document library registers it; read by name so its handle stays private there.
bool ReadSubtractConVar()
{
	int count = 0;
	const MapDocConVar_t* vars = GetMapDocConVars(&count);
	for (int i = 0; i < count; ++i)
	{
		// A listed variable whose handle is not valid answers with its default; a name absent from
		// the table counts as off.
		if (std::strcmp(vars[i].m_pName, "dravik_isosurface_subtract") == 0)
			return vars[i].m_pHandle->IsValid() ? ReadMapDocConVarBool(*vars[i].m_pHandle) : vars[i].m_Default.m_bBool;
	}
	return false;
}

uint32 PackColor(uint8 r, uint8 g, uint8 b, uint8 a)
{
	// Red goes in the lowest byte: (192, 192, 144, 255) gives 0xFF90C0C0. Widening comes before
	// the shift because a uint8 would promote to int, where 255 << 24 does not fit.
	return uint32(r) | (uint32(g) << 8) | (uint32(b) << 16) | (uint32(a) << 24);
}

CMapIsoSurface* AsIsoSurface(CMapNode* node)
{
	return node && node->IsKindOfMapClass("CMapIsoSurface") ? static_cast<CMapIsoSurface*>(node) : nullptr;
}

// Property panel accessors of the display flags: each refuses another node class and a null value.
template <int32 Bit>
bool GetFlag(CMapNode* node, void* out)
{
	CMapIsoSurface* iso = AsIsoSurface(node);
	if (!iso || !out)
		return false;
	*static_cast<bool*>(out) = (iso->GetDisplayFlags() & Bit) != 0;
	return true;
}
template <int32 Bit>
bool SetFlag(CMapNode* node, const void* value)
{
	CMapIsoSurface* iso = AsIsoSurface(node);
	if (!iso || !value)
		return false;
	const bool bOn = *static_cast<const bool*>(value);
	iso->SetDisplayFlags(bOn ? (iso->GetDisplayFlags() | Bit) : (iso->GetDisplayFlags() & ~Bit));
	return true;
}

MapNodePropertyDescriptor_t Field(const char* label, int32 kind, const char* defaultText, const char* group,
	bool (*get)(CMapNode*, void*), bool (*set)(CMapNode*, const void*))
{
	MapNodePropertyDescriptor_t d;
	d.m_pszName = label;
	d.m_EditorInfo.m_nVariableType = kind;
	d.m_EditorInfo.m_DisplayName = label;
	d.m_EditorInfo.m_Group = group;
	d.m_EditorInfo.m_DefaultText = defaultText;
	if (kind == 31)
		d.m_EditorInfo.m_EditorParam = "zmat";
	d.m_pszDefault = defaultText;
	d.m_pfnGet = get;
	d.m_pfnSet = set;
	return d;
}

const MapNodeExtraAttributeList_t& PropertyPanel()
{
	// Built on the first call and kept for the life of the program. The list points into s_Fields,
	// so both are static and the address returned by GetExtraAttributeList stays valid.
	static const MapNodePropertyDescriptor_t s_Fields[] = {
		Field("Material", 31, "", "", &GetNodeProperty<&AsIsoSurface, &CMapIsoSurface::GetMaterialName>,
			&SetNodeProperty<&AsIsoSurface, &CMapIsoSurface::SetMaterialName>),
		Field("Resolution", 4, "32", "", &GetNodeProperty<&AsIsoSurface, &CMapIsoSurface::GetResolution>,
			&SetNodeProperty<&AsIsoSurface, &CMapIsoSurface::SetResolution>),
		Field("Hide surface", 29, "0", "Debug", &GetFlag<ISOSURFACE_HIDE_SURFACE>, &SetFlag<ISOSURFACE_HIDE_SURFACE>),
		Field("Draw wireframe", 29, "0", "Debug", &GetFlag<ISOSURFACE_DRAW_WIREFRAME>, &SetFlag<ISOSURFACE_DRAW_WIREFRAME>),
		Field("Display as voxels", 29, "0", "Debug", &GetFlag<ISOSURFACE_DISPLAY_VOXELS>,
			&SetFlag<ISOSURFACE_DISPLAY_VOXELS>),
		Field("Draw grid points", 29, "0", "Debug", &GetFlag<ISOSURFACE_DRAW_GRID_POINTS>,
			&SetFlag<ISOSURFACE_DRAW_GRID_POINTS>),
		Field("Draw cells", 29, "0", "Debug", &GetFlag<ISOSURFACE_DRAW_CELLS>, &SetFlag<ISOSURFACE_DRAW_CELLS>),
		Field("Draw ray segments X", 29, "0", "Debug", &GetFlag<ISOSURFACE_DRAW_RAYS_X>, &SetFlag<ISOSURFACE_DRAW_RAYS_X>),
		Field("Draw ray segments Y", 29, "0", "Debug", &GetFlag<ISOSURFACE_DRAW_RAYS_Y>, &SetFlag<ISOSURFACE_DRAW_RAYS_Y>),
		Field("Draw ray segments Z", 29, "0", "Debug", &GetFlag<ISOSURFACE_DRAW_RAYS_Z>, &SetFlag<ISOSURFACE_DRAW_RAYS_Z>),
	};
	static const MapNodeExtraAttributeList_t s_List{s_Fields, int32(sizeof(s_Fields) / sizeof(s_Fields[0])), nullptr};
	return s_List;
}

// Whole milliseconds between two ticks of the steady clock.
unsigned long long ElapsedMs(uint64 from, uint64 to)
{
	const uint64 frequency = Plat_CPUTickFrequency();
	// The difference is unsigned, so to must not lie before from.
	const uint64 ticks = to - from;
	if (frequency == 0)
		return 0;
	// Whole seconds and the remainder are converted apart, which keeps the full tick count from
	// being multiplied by 1000 and overflowing. At 10,000,000 ticks a second, 25,000,000 ticks
	// give 500 from the remainder and 2000 from the two whole seconds. Fractions are cut: 1.9 ms
	// counts as 1.
	return (unsigned long long)((ticks % frequency) * 1000 / frequency + (ticks / frequency) * 1000);
}
} // namespace

// Identity --------------------------------------------------------------------------------------------------------

const CMapClassInfo& CMapIsoSurface::GetClassInfo()
{
	static const CMapClassInfo s_Info("CMapIsoSurface", "CMapNode", &CreateMapNodeOfType<CMapIsoSurface>);
	return s_Info;
}

// Constructed during static initialization. It is handed the function and not the info object,
// which GetClassInfo creates on its first call, so the order of initialization between source
// files does not matter to it.
static CMapClassRegistration s_IsoSurfaceRegistration(&CMapIsoSurface::GetClassInfo);

CMapIsoSurface* CMapIsoSurface::CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line)
{
	return dynamic_cast<CMapIsoSurface*>(CreateMapNodeElement(GetStaticTypeSymbol(), name, file, fileName, line));
}

bool CMapIsoSurface::IsKindOfMapClass(const char* className) const
{
	return MapClassNameEquals(className, "CMapIsoSurface");
}

bool CMapIsoSurface::IsKindOfMapClassByName(const char* className) const
{
	return className && Z_stricmp_fast(className, "CMapIsoSurface") == 0;
}

// Looks at the direct parent alone: an iso-surface further up is not found. Null and a node
// without a parent give false.
bool CMapIsoSurface::IsUnderIsoSurface(const CMapNode* node)
{
	const CMapNode* parent = node ? node->GetParent() : nullptr;
	return parent && parent->IsKindOfMapClass("CMapIsoSurface");
}

const char* CMapIsoSurface::GetDescription() const
{
	// The text lives in a buffer of the node, so a later call overwrites what an earlier pointer
	// shows. The count takes in every child, also one the rebuild skips for want of an
	// environment.
	std::snprintf(m_szDescription, sizeof(m_szDescription), "Voxel volume (%i components)", GetChildCount());
	return m_szDescription;
}

const MapNodeExtraAttributeList_t* CMapIsoSurface::GetExtraAttributeList() const
{
	return &PropertyPanel();
}

// Lifetime --------------------------------------------------------------------------------------------------------

CMapIsoSurface::~CMapIsoSurface()
{
	m_hMaterial.Reset();
}

// Members get their start values and are then bound to named attributes by address. The setters
// write through SetValue with the same names while the rebuild reads the members, so a renamed
// attribute has to change in both places.
void CMapIsoSurface::OnConstruction()
{
	ConstructAtom();
	ConstructPoint();
	ConstructNodeAttributes();
	m_Material = g_pDataModel->GetSymbol(kDefaultMaterial);
	AddExternalAttribute("material", AT_STRING, &m_Material);
	m_nResolution = 32;
	AddExternalAttribute("resolution", AT_INT, &m_nResolution);
	m_flSmoothingAngle = 90.0f;
	AddExternalAttribute("smoothingAngle", AT_FLOAT, &m_flSmoothingAngle);
	// Display flags get no attribute, so they are not among the saved values, and CopyFrom does
	// not set them either.
	m_nDisplayFlags = ISOSURFACE_DRAW_WIREFRAME;
	m_Buffers = IsoSurfaceBuffers_t();
}

void CMapIsoSurface::OnDestruction()
{
	m_Buffers.m_Vertices.Purge();
	m_Buffers.m_TriangleIndices.Purge();
	m_Buffers.m_WireframeIndices.Purge();
	DestructNodeAttributes();
}

// Properties ------------------------------------------------------------------------------------------------------

const char* CMapIsoSurface::GetMaterialName() const
{
	const char* name = m_Material.String();
	return name ? name : "";
}

void CMapIsoSurface::SetMaterialName(const char* name)
{
	// Null and empty both mean no material: the handle is released and the saved name cleared.
	if (!name || !*name)
	{
		m_hMaterial.Reset();
		SetValue("material", "");
		return;
	}
	// The comparison ignores case, so a name that differs in case alone leaves both the attribute
	// and the handle as they are.
	if (Z_stricmp_fast(name, GetMaterialName()) == 0)
		return;
	SetValue("material", name);
	m_hMaterial.SetByName(name);
	MarkRenderDirty(1);
}

void CMapIsoSurface::SetResolution(int32 resolution)
{
	// Clamped before the comparison: 2000 becomes 1024, and asking for 5000 afterwards changes
	// nothing and rebuilds nothing. 0 becomes 4.
	const int32 clamped = std::clamp(resolution, kMinResolution, kMaxResolution);
	if (clamped == m_nResolution)
		return;
	SetValue<int>("resolution", clamped);
	ConstructMeshRenderData();
}

// A change needs a full rebuild and not just a redraw, because the voxel flag alters the
// extraction and the debug lists are gathered only for the flags set at that time.
void CMapIsoSurface::SetDisplayFlags(int32 flags)
{
	if (flags == m_nDisplayFlags)
		return;
	m_nDisplayFlags = flags;
	ConstructMeshRenderData();
}

// Children and changes --------------------------------------------------------------------------------------------

bool CMapIsoSurface::AddChild(CMapNode* child)
{
	if (!child || !child->IsKindOfMapClass("CMapMeshBase"))
		return false;
	return CMapNode::AddChild(child);
}

void CMapIsoSurface::RegisterRenderables(CMapDoc* doc)
{
	CMapNode::RegisterRenderables(doc);
	// The handle has to be resolved here because OnConstruction writes the name straight into
	// m_Material without going through SetMaterialName.
	m_hMaterial.SetByName(GetMaterialName());
	ConstructMeshRenderData();
}

void CMapIsoSurface::OnChildAdded(CMapNode* child)
{
	CMapNode::OnChildAdded(child);
	ConstructMeshRenderData();
}

void CMapIsoSurface::OnChildRemoved(CMapNode* child)
{
	CMapNode::OnChildRemoved(child);
	ConstructMeshRenderData();
}

// notifyType is passed to the base and otherwise ignored, so an update of any kind costs a full
// rebuild.
void CMapIsoSurface::OnChildUpdated(CMapNode* child, int32 notifyType)
{
	CMapNode::OnChildUpdated(child, notifyType);
	ConstructMeshRenderData();
}

void CMapIsoSurface::CopyFrom(CMapNode* other, int32 flags)
{
	CMapNode::CopyFrom(other, flags);
	CMapIsoSurface* source = AsIsoSurface(other);
	if (!source)
		return;
	SetMaterialName(source->GetMaterialName());
	// Written with SetValue and not through SetResolution, which would start a rebuild of its own;
	// the one at the end covers all the copied values. A source of another class gets the base
	// copy alone.
	SetValue<int>("resolution", source->m_nResolution);
	SetValue<float>("smoothingAngle", source->m_flSmoothingAngle);
	ConstructMeshRenderData();
}

// The surface -----------------------------------------------------------------------------------------------------

int CMapIsoSurface::ConstructMeshRenderData()
{
	// The bounds size the sample box, so they are refreshed before they are read. The clock starts
	// after that, which keeps the refresh out of the logged times.
	EnsureBoundsUpToDate(1);
	const uint64 tStart = Plat_GetTicks();
	Vector localMins, localMaxs;
	GetLocalBoundsMinsMaxs(localMins, localMaxs);
	Vector boxMins, boxMaxs;
	ComputeIsoSurfaceSampleBox(localMins, localMaxs, boxMins, boxMaxs);

	matrix3x4_t local, inverse;
	GetLocalMatrix(local);
	// Child matrices are in the same space as this node's matrix, so the inverse brings them into
	// the node's own space. With an unrotated, unscaled node at (100, 0, 0) and a child at (110,
	// 0, 0), the child is sampled at (10, 0, 0), and Render adds the 100 again.
	InvertAffineMatrix3x4(local, inverse);
	CUtlVector<IsoSurfaceInput_t> inputs;
	for (int i = 0; i < GetChildCount(); ++i)
	{
		CMapNode* child = GetChild(i);
		if (!child || !child->IsKindOfMapClass("CMapMeshBase"))
			continue;
		RayTracingEnvironment* pEnvironment = static_cast<CMapMeshBase*>(child)->GetMesh().GetRayTraceEnvironment(true);
		if (!pEnvironment)
			continue;
		IsoSurfaceInput_t& input = inputs[inputs.AddToTail()];
		input.m_pEnvironment = pEnvironment;
		matrix3x4_t childMatrix;
		child->GetLocalMatrix(childMatrix);
		ConcatMatrices3x4(inverse, childMatrix, input.m_Transform);
	}
	// The first child adds its volume; with the console switch every later one cuts.
	const bool bSubtract = ReadSubtractConVar();
	IsoSurfaceBuildTimes_t times;
	const int nQuads = BuildIsoSurfaceMesh(m_nResolution, boxMins, boxMaxs, inputs, bSubtract, m_nDisplayFlags,
		m_Buffers, m_Debug, &times);
	++m_nRebuildCount;

	// Each figure is cut to whole milliseconds by itself, so the parts may add up to less than the
	// total: three steps of 1.6 ms log 1, 1 and 1 under a total of 4.
	Msg("Took %llums to rebuild surface mesh\n", ElapsedMs(tStart, times.m_nWritten));
	Msg("  %llums to scan inputs\n", ElapsedMs(tStart, times.m_nScanned));
	Msg("  %llums to extract surface\n", ElapsedMs(times.m_nScanned, times.m_nExtracted));
	Msg("  %llums to construct mesh\n", ElapsedMs(times.m_nExtracted, times.m_nWritten));
	MarkRenderDirty(1);
	return nQuads;
}

// Drawing ---------------------------------------------------------------------------------------------------------

void CMapIsoSurface::Render(CToolRenderContext* context)
{
	CMapNode::Render(context);
	if (!context)
		return;
	// Picking draws the wireframe even when its flag is off and leaves the solid surface out, so
	// this method offers only the quad edges to a pick.
	const bool bPicking = context->IsPickingEnabled();
	matrix3x4_t local;
	GetLocalMatrix(local);
	const CUtlVector<IsoSurfaceVertex_t>& vertices = m_Buffers.m_Vertices;
	// The vertices are in the node's space and are moved here one by one; the debug geometry
	// further down is in the same space but goes through the pushed transform instead.
	auto placed = [&](uint32 index) { return Matrix3x4TransformPoint(local, vertices[int(index)].m_vPosition); };

	if (!bPicking && !(m_nDisplayFlags & ISOSURFACE_HIDE_SURFACE))
	{
		context->PushRenderMode(kSolidRenderMode);
		context->SetColor(0xFFFFFFFFu);
		const CUtlVector<uint32>& triangles = m_Buffers.m_TriangleIndices;
		for (int i = 0; i + 2 < triangles.Count(); i += 3)
		{
			const Vector corners[3] = {placed(triangles[i]), placed(triangles[i + 1]), placed(triangles[i + 2])};
			DrawHelperSolidTriangle(context, kSolidRenderMode, corners, Color(255, 255, 255, 255));
		}
		context->PopRenderMode();
	}
	if (bPicking || (m_nDisplayFlags & ISOSURFACE_DRAW_WIREFRAME))
	{
		context->PushRenderMode(kWireRenderMode);
		context->SetColor(0xFFFFFFFFu);
		const CUtlVector<uint32>& lines = m_Buffers.m_WireframeIndices;
		for (int i = 0; i + 1 < lines.Count(); i += 2)
		{
			const Vector ends[2] = {placed(lines[i]), placed(lines[i + 1])};
			DrawHelperPolyline(context, kWireRenderMode, ends, 2, Color(255, 255, 255, 255));
		}
		context->PopRenderMode();
	}
	if (context->GetSceneViewKind() != kDebugPass)
		return;

	// Paired with PopTransform at the end. The return for other passes comes before the push, so
	// the transform stack is balanced on both paths.
	context->PushTransformConcat(local);
	const Color axisColors[3] = {Color(255, 32, 32, 255), Color(32, 255, 32, 255), Color(32, 32, 255, 255)};
	for (int axis = 0; axis < 3; ++axis)
	{
		if (!(m_nDisplayFlags & (ISOSURFACE_DRAW_RAYS_X << axis)))
			continue;
		const CUtlVector<Vector>& segments = m_Debug.m_RaySegments[axis];
		for (int i = 0; i + 1 < segments.Count(); i += 2)
		{
			const Vector ends[2] = {segments[i], segments[i + 1]};
			// Where a ray enters the volume and where it leaves it are marked with different shapes.
			context->DrawShape(kRayEndShapeSize, kRayEntryShape, axisColors[axis], ends[0], 0, 0, 0);
			DrawHelperPolyline(context, kWireRenderMode, ends, 2, axisColors[axis]);
			context->DrawShape(kRayEndShapeSize, kRayExitShape, axisColors[axis], ends[1], 0, 0, 0);
		}
	}
	if (m_nDisplayFlags & ISOSURFACE_DRAW_GRID_POINTS)
	{
		// Points take whatever colour the context holds at this moment, unpacked lowest byte first
		// as PackColor packs it. This has to come before the cells set a colour of their own.
		const uint32 raw = context->GetColor();
		const Color current(int(raw & 0xFF), int((raw >> 8) & 0xFF), int((raw >> 16) & 0xFF), int(raw >> 24));
		for (const Vector& point : m_Debug.m_InsidePoints)
			context->DrawShape(kGridPointShapeSize, kInsidePointShape, current, point, 0, 0, 0);
		for (const Vector& point : m_Debug.m_OutsidePoints)
			context->DrawShape(kGridPointShapeSize, kOutsidePointShape, current, point, 0, 0, 0);
	}
	if (m_nDisplayFlags & ISOSURFACE_DRAW_CELLS)
	{
		// DrawBox is given no colour, so it is set on the context beforehand. Two consecutive
		// entries of m_Cells make up one box.
		context->SetColor(PackColor(192, 192, 144, 255));
		for (int i = 0; i + 1 < m_Debug.m_Cells.Count(); i += 2)
			context->DrawBox(m_Debug.m_Cells[i], m_Debug.m_Cells[i + 1]);
	}
	context->PopTransform();
}
