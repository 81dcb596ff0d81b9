// The navigation data node: identity, the holder's lifetime, the settings' round trip through the "navData" element,
// visibility, copies, bounds, the render pass's rebuild and the hit test against one debug stage.
#include <mapdoclib/bake/mapnavdata.h>
#include <mapdoclib/bake/navdebugmeshcontainer.h>
#include <mapdoclib/document/editoroptions.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmattribute.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <navlib/dmenavdata.h>
#include <navlib/navmeshholder.h>
#include <plinth0/strtools_text.h>
#include <raytrace/raytrace.h>
#include <toolrenderutils/hittestcontext.h>
#include <toolrenderutils/toolrendercontext.h>

// Keeps navigation data in a holder owned by the map node and turns it into render meshes and a
// ray tracing environment on demand. Changes set dirty flags; the main view's render pass rebuilds
// the meshes and a hit test rebuilds the environment. The environment and its dirty flag are
// shared by all nodes of this class, while meshes and holder belong to one node. The settings live
// in a member and are put into a "navData" element just before a save, which is removed again
// afterwards; loading reads such an element back and then drops it.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapNavData, CMapNavData, CMapNode, 0)

namespace
{
constexpr const char* kNavDataClass = "CMapNavData";
// Triangle colours are not kept; leaves are large: the environment is only picked against.
constexpr uint32 kNavDataRayTraceFlags = 0x70000;
// The scene view kind whose pass builds and draws the meshes.
constexpr int kNavDataDrawPass = TOOL_SCENE_VIEW_MAIN;

// Owned by the static functions below. Null means that nothing has been built since the last
// destroy, which HitTest treats like the dirty flag.
RayTracingEnvironment* g_pSharedEnvironment = nullptr;
bool g_bSharedEnvironmentDirty = true;
} // namespace

const CMapClassInfo& CMapNavData::GetClassInfo()
{
	static CMapClassInfo s_Info(kNavDataClass, "CMapNode", &CMapNavData::CreateNode);
	return s_Info;
}

static CMapClassRegistration s_MapNavDataRegistration(&CMapNavData::GetClassInfo);

CMapNode* CMapNavData::CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line)
{
	return CreateMapNodeOfType<CMapNavData>(file, name, fileName, line);
}

bool CMapNavData::IsKindOfMapClass(const char* className) const
{
	return MapClassNameEquals(className, kNavDataClass);
}

bool CMapNavData::IsKindOfMapClassByName(const char* className) const
{
	return className && Z_stricmp_fast(className, kNavDataClass) == 0;
}

// The shared environment -------------------------------------------------------------------------------------------------

RayTracingEnvironment* CMapNavData::GetSharedRayTraceEnvironment()
{
	return g_pSharedEnvironment;
}

bool CMapNavData::IsSharedRayTraceEnvironmentDirty()
{
	return g_bSharedEnvironmentDirty;
}

void CMapNavData::MarkSharedRayTraceEnvironmentDirty()
{
	g_bSharedEnvironmentDirty = true;
}

// Leaves the dirty flag alone; the null pointer is enough to make the next hit test rebuild, and
// calling this twice does no harm.
void CMapNavData::DestroySharedRayTraceEnvironment()
{
	delete g_pSharedEnvironment;
	g_pSharedEnvironment = nullptr;
}

void CMapNavData::RebuildSharedRayTraceEnvironment(const NavMeshHolder* holder)
{
	if (!g_pSharedEnvironment)
	{
		g_pSharedEnvironment = new RayTracingEnvironment;
		g_pSharedEnvironment->m_nFlags = kNavDataRayTraceFlags;
	}
	if (NavDebugDrawMode != NAV_DEBUG_DRAW_STAGE)
		return;
	RayTracingEnvironment& environment = *g_pSharedEnvironment;
	environment.Reset();
	const int stage = NavDebugStageIndex;
	// The unsigned comparison rejects both ends at once: stage -1 becomes 4294967295, and a count
	// of 0 admits no stage. The environment has just been reset, so it stays empty on this return.
	if (uint32(stage) >= uint32(GetDebugStageCount(holder)))
		return;
	const int polygons = GetDebugStagePolygonCount(holder, stage);
	if (polygons == 0)
		return;
	// Two triangles per polygon is exact for quads: 10 polygons of 4 corners give 20.
	environment.ReserveTriangleData(2 * polygons);
	const Vector black(0.0f, 0.0f, 0.0f);
	for (int p = 0; p < polygons; ++p)
	{
		const int corners = GetDebugPolygonVertexCount(holder, stage, p);
		const Vector first = GetDebugPolygonVertex(holder, stage, p, 0);
		// Splits the polygon into a fan around its first corner: 5 corners give (0,1,2), (0,2,3)
		// and (0,3,4). Fewer than 3 corners add nothing. Each triangle carries the polygon index p
		// as its id.
		for (int j = 2; j < corners; ++j)
		{
			environment.AddTriangle(p, first, GetDebugPolygonVertex(holder, stage, p, j - 1),
				GetDebugPolygonVertex(holder, stage, p, j), black);
		}
	}
	// Has to come after the last triangle, since the structure is built over the triangles added
	// so far.
	environment.SetupAccelerationStructure();
}

// Lifetime ---------------------------------------------------------------------------------------------------------------

void CMapNavData::OnConstruction()
{
	ConstructAtom();
	ConstructPoint();
	ConstructNodeAttributes();
	// A new node may bring a new stage to pick against: the next hit test builds the environment afresh.
	DestroySharedRayTraceEnvironment();
	m_hNavData = DMELEMENT_HANDLE_INVALID;
	m_pNavDataAttribute = AddExternalAttribute("navData", AT_ELEMENT, &m_hNavData);
	// Ties the attribute to the navigation data element type, the kind PreSaveToFile stores in it.
	if (m_pNavDataAttribute)
		m_pNavDataAttribute->SetElementTypeSymbol(CDmeNavData::GetStaticTypeSymbol());
	if (!m_pNavData)
		m_pNavData = new NavMeshHolder(&CreateEmptyNavMesh);
}

void CMapNavData::OnDestruction()
{
	DestroySharedRayTraceEnvironment();
	for (NavDebugRenderMesh& mesh : m_RenderMeshes)
		mesh.Release();
	// Cleared after the delete because the destructor deletes the same pointer again; deleting
	// null does nothing.
	delete m_pNavData;
	m_pNavData = nullptr;
	DestructNodeAttributes();
}

CMapNavData::~CMapNavData()
{
	// Repeats the release for a node that is destroyed without OnDestruction having run.
	for (NavDebugRenderMesh& mesh : m_RenderMeshes)
		mesh.Release();
	delete m_pNavData;
}

// Node answers -----------------------------------------------------------------------------------------------------------

bool CMapNavData::PassesVisibilityFilter(uint32 flags) const
{
	if (flags & 0x100)
		return false;
	const CMapNode* parent = GetParent();
	// A node whose parent belongs to a world is filtered out whatever the flags say.
	if (parent && parent->GetWorld())
		return false;
	return CMapNode::PassesVisibilityFilter(flags);
}

void CMapNavData::CopyFrom(CMapNode* other, int32 flags)
{
	CMapNode::CopyFrom(other, flags);
	// A copy the history holds is not drawn or picked; one outside a world is nowhere to be drawn.
	if (IsRenderSuspended() || !GetWorld())
		return;
	MarkNavDataChanged();
}

// Only marks; nothing is built here. Both mesh flags wait for the next main view render and the
// shared environment for the next hit test, so several changes in a row cost one rebuild.
void CMapNavData::MarkNavDataChanged()
{
	MarkBoundsDirty();
	m_bMeshesDirty = true;
	m_bDebugMeshesDirty = true;
	MarkRenderDirty(1);
	MarkSharedRayTraceEnvironmentDirty();
}

void CMapNavData::ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local)
{
	// Without a holder the bounds are a cube of edge 0.001 around the origin, small but not empty.
	// World and local bounds receive the same box.
	const NavBounds_t bounds = m_pNavData ? m_pNavData->GetBounds()
										  : NavBounds_t{Vector(-0.0005f, -0.0005f, -0.0005f), Vector(0.0005f, 0.0005f, 0.0005f)};
	world.Init(bounds.m_vMin, bounds.m_vMax);
	local.Init(bounds.m_vMin, bounds.m_vMax);
}

// The map file -----------------------------------------------------------------------------------------------------------

void CMapNavData::PreSaveToFile()
{
	CMapNode::PreSaveToFile();
	if (!m_pNavDataAttribute)
		return;
	// Null when the handle is invalid or names an element of another type; a new element is then
	// created in the node's own file.
	CDmeNavData* element = g_pDataModel->GetElement<CDmeNavData>(m_hNavData);
	if (!element)
	{
		const DmElementHandle_t handle =
			g_pDataModel->CreateElement(CDmeNavData::GetStaticTypeSymbol(), "navData", GetFileId());
		element = g_pDataModel->GetElement<CDmeNavData>(handle);
		// The element was created but cannot be used as navigation data, so it is destroyed rather
		// than left behind, and the attribute is set to the invalid handle.
		if (!element && handle != DMELEMENT_HANDLE_INVALID)
			g_pDataModel->DestroyElement(handle);
		m_pNavDataAttribute->SetValue(element ? handle : DMELEMENT_HANDLE_INVALID);
	}
	if (element)
		CopyNavGenParamsToElement(m_Settings, *element);
}

// Undoes PreSaveToFile: the element exists for the file only, and m_Settings remains the live
// copy.
void CMapNavData::PostSaveToFile()
{
	CMapNode::PostSaveToFile();
	if (!m_pNavDataAttribute)
		return;
	if (g_pDataModel->GetElement<CDmeNavData>(m_hNavData))
		g_pDataModel->DestroyElement(m_hNavData);
	// Cleared even if no element was found, so the attribute never keeps a handle to something
	// destroyed.
	m_pNavDataAttribute->SetValue(DMELEMENT_HANDLE_INVALID);
}

void CMapNavData::PostLoadFromFile()
{
	CMapNode::PostLoadFromFile();
	if (!m_pNavDataAttribute)
		return;
	if (const CDmeNavData* element = g_pDataModel->GetElement<CDmeNavData>(m_hNavData))
	{
		// The settings are copied out before the element is destroyed. A file without the element
		// leaves m_Settings as it was.
		CopyNavGenParamsFromElement(*element, m_Settings);
		g_pDataModel->DestroyElement(m_hNavData);
	}
	// An element of another kind is not the node's to destroy; it is only let go.
	if (m_hNavData != DMELEMENT_HANDLE_INVALID)
		m_pNavDataAttribute->SetValue(DMELEMENT_HANDLE_INVALID);
}

// Drawing and picking ----------------------------------------------------------------------------------------------------

void CMapNavData::RebuildDirtyMeshes()
{
	if (m_bMeshesDirty)
	{
		ReleaseNavMeshes();
		BuildAreaMesh();
		BuildEdgeMeshes();
		BuildConnectionMeshes();
		m_bMeshesDirty = false;
	}
	// A separate flag, so the debug meshes can be rebuilt without touching the area, edge and
	// connection meshes. In a draw mode that is neither stage nor triangles they are released and
	// stay empty.
	if (m_bDebugMeshesDirty)
	{
		ReleaseDebugMeshes();
		// Unsigned comparisons: the initial index -1 selects nothing.
		if (NavDebugDrawMode == NAV_DEBUG_DRAW_STAGE &&
			uint32(NavDebugStageIndex) < uint32(GetDebugStageCount(m_pNavData)))
		{
			const int polygons = GetDebugStagePolygonCount(m_pNavData, NavDebugStageIndex);
			BuildDebugStageAreaMesh(polygons);
			BuildDebugStageEdgeMesh(polygons);
		}
		else if (NavDebugDrawMode == NAV_DEBUG_DRAW_TRIANGLES && m_pNavData && m_pNavData->m_pDebugTriangleMeshes &&
				 uint32(NavDebugTriangleMeshIndex) < uint32(m_pNavData->m_pDebugTriangleMeshes->Count()))
			BuildDebugTriangleMesh();
		m_bDebugMeshesDirty = false;
	}
}

void CMapNavData::ReleaseNavMeshes()
{
	// Relies on the enum order: the inclusive range here and the one in ReleaseDebugMeshes must
	// each cover their own kinds, so a new kind has to be placed inside the right range.
	for (int mesh = NAV_DEBUG_MESH_AREAS; mesh <= NAV_DEBUG_MESH_EXTERNAL_CONNECTIONS; ++mesh)
		m_RenderMeshes[mesh].Release();
}

void CMapNavData::ReleaseDebugMeshes()
{
	for (int mesh = NAV_DEBUG_MESH_STAGE_AREAS; mesh <= NAV_DEBUG_MESH_TRIANGLES; ++mesh)
		m_RenderMeshes[mesh].Release();
}

void CMapNavData::Render(CToolRenderContext* context)
{
	CMapNode::Render(context);
	if (!context || context->GetSceneViewKind() != kNavDataDrawPass)
		return;
	// Comes before the draw loop, which reads m_RenderMeshes and would otherwise show stale data.
	RebuildDirtyMeshes();
	const Color& wire = GetEditorOptions().GetActiveColorScheme().m_Colors[EDITOR_COLOR_NAVMESH_WIREFRAME];
	// Takes the scheme's colour but forces it opaque: (10, 20, 30, 128) becomes (10, 20, 30, 255).
	const Color wireframe(wire.r(), wire.g(), wire.b(), 255);
	// Room for five entries, so GetNavDebugMeshDraws must not report more.
	NavDebugMeshDraw_t draws[5];
	const int count = GetNavDebugMeshDraws(draws);
	for (int i = 0; i < count; ++i)
	{
		const NavDebugMeshDraw_t& draw = draws[i];
		DrawNavDebugMesh(m_RenderMeshes[draw.m_nMesh], context, draw.m_nRenderMode,
			draw.m_bWireframeTint ? &wireframe : nullptr, draw.m_flLineThickness, NavDebugMeshParameter,
			draw.m_nContainerFlags);
	}
}

void CMapNavData::HitTest(CHitTestContext* context)
{
	if (!context)
		return;
	// While the node is being edited the environment is taken as it is.
	if (GetEditOverrideFlag() == 0 && (!g_pSharedEnvironment || g_bSharedEnvironmentDirty))
	{
		RebuildSharedRayTraceEnvironment(m_pNavData);
		g_bSharedEnvironmentDirty = false;
	}
	// Still null if the node is being edited and nothing was built before; there is then nothing
	// to pick.
	if (!g_pSharedEnvironment)
		return;
	matrix3x4_t toNode, toWorld;
	GetInverseLocalMatrix(toNode);
	GetLocalMatrix(toWorld);
	// The triangles are stored in node space, so the query is moved there for the test and moved
	// back afterwards; the context is the caller's and has to leave in the space it came in.
	context->TransformQuery(toNode);
	context->AddRayEnvironmentHits(g_pSharedEnvironment, this);
	context->TransformQuery(toWorld);
}
