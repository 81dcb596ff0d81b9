/*
 * Gives tests a host, a view and a drawing context to render tool objects with, and turns the
 * resulting scene objects into plain values to compare. Drawing goes into a container list; the
 * readers then narrow it step by step, from vertex lists to vertices, from vertices to lines, and
 * from lines to boxes. The returned list pointers, also kept in each line and box, are borrowed
 * from the container lists, so they must not be used after a reset or release.
 */
#include <rendertestsupport/testtoolview.h>

#include <toolrenderutils/renderablebinding.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/scenesystem.h>
#include <toolrenderutils/textsceneobject.h>
#include <toolrenderutils/toolrenderable.h>
#include <toolrenderutils/toolrenderableworld.h>

#include <cstring>

namespace rendertest
{
CTestRenderHost::CTestRenderHost()
{
	SetPerspective(Vector(0.0f, 0.0f, 0.0f), QAngle(0.0f, 0.0f, 0.0f), 90.0f, 640, 480);
}

void* CTestRenderHost::FindExtension(const char* key)
{
	const auto it = m_Extensions.find(key ? key : "");
	return it == m_Extensions.end() ? nullptr : it->second;
}

void CTestRenderHost::SetOrthographic(const Vector& origin, float pixelScale, int viewportWidth, int viewportHeight)
{
	m_bHasCamera = true;
	// Starting from a default camera keeps values of an earlier perspective setup, such as its
	// aspect, from lingering.
	m_Camera = CViewCamera();
	m_Camera.m_vOrigin = origin;
	m_Camera.m_Angles = QAngle(0.0f, 0.0f, 0.0f);
	m_Camera.m_flFOV = CViewCamera::kOrthographicFOV;
	// The extent in world units is pixels times units per pixel: 640 pixels at a scale of 0.5 span
	// 320 units.
	m_Camera.m_flOrthoWidth = float(viewportWidth) * pixelScale;
	m_Camera.m_flOrthoHeight = float(viewportHeight) * pixelScale;
	m_Camera.m_flZNear = 1.0f;
	m_Camera.m_flZFar = 10000.0f;
	m_Camera.m_nViewportWidth = viewportWidth;
	m_Camera.m_nViewportHeight = viewportHeight;
	m_Camera.m_flPixelScale = pixelScale;
	m_Camera.UpdateFromAngles();
}

void CTestRenderHost::SetPerspective(const Vector& origin, const QAngle& angles, float fov, int viewportWidth,
	int viewportHeight)
{
	m_bHasCamera = true;
	m_Camera = CViewCamera();
	m_Camera.m_vOrigin = origin;
	m_Camera.m_Angles = angles;
	m_Camera.m_flFOV = fov;
	// 640 by 480 gives about 1.33; a height of zero or less falls back to 1 instead of dividing by
	// it.
	m_Camera.m_flAspect = viewportHeight > 0 ? float(viewportWidth) / float(viewportHeight) : 1.0f;
	m_Camera.m_flZNear = 1.0f;
	m_Camera.m_flZFar = 10000.0f;
	m_Camera.m_nViewportWidth = viewportWidth;
	m_Camera.m_nViewportHeight = viewportHeight;
	m_Camera.UpdateFromAngles();
}

CTestToolView::CTestToolView(CToolRenderableWorld* world) : m_View(&m_Host)
{
	m_Host.m_pToolView = &m_View;
	if (world)
		world->RegisterToolView(&m_View);
}

CTestToolView::~CTestToolView()
{
	// The view's scene worlds are released with it, while the scene system that made them is still installed.
	if (CToolRenderableWorld* world = m_View.GetWorld())
	{
		world->UnregisterToolView(&m_View);
		world->ReleaseDeferred();
	}
}

CTestDrawing::CTestDrawing(IToolRenderViewHost* host, int sceneViewKind) : m_pHost(host), m_nKind(sceneViewKind)
{
	if (ISceneSystem* scene = GetSceneSystem())
		m_pSceneWorld = scene->CreateSceneWorld("test drawing");
	Reset();
}

CTestDrawing::~CTestDrawing()
{
	// The context goes first because it was handed a pointer to the list, and the list's
	// containers go before the scene world is released.
	m_pContext.reset();
	m_List.ReleaseContainers();
	if (m_pSceneWorld)
		m_pSceneWorld->Release();
}

void CTestDrawing::Reset()
{
	// Everything drawn so far is dropped, while the scene world is kept and reused by the new
	// context.
	m_pContext.reset();
	m_List.ReleaseContainers();
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	m_pContext = std::make_unique<CToolRenderContext>(m_pHost, m_pSceneWorld, m_nKind, nullptr, identity);
	m_pContext->SetRenderItem(&m_List, nullptr);
}

namespace
{
void AppendListsOf(const CRenderableContainerList& list, int primitiveType, std::vector<CVertexListSceneObject*>& out)
{
	for (int i = 0; i < list.Count(); ++i)
	{
		auto* vertexList = dynamic_cast<CVertexListSceneObject*>(list.Get(i));
		// A negative primitive type accepts every vertex list; objects of other classes are passed
		// over.
		if (vertexList && (primitiveType < 0 || vertexList->GetPrimitiveType() == primitiveType))
			out.push_back(vertexList);
	}
}
} // namespace

std::vector<CVertexListSceneObject*> VertexListsOf(const CRenderableContainerList& list, int primitiveType)
{
	std::vector<CVertexListSceneObject*> out;
	AppendListsOf(list, primitiveType, out);
	return out;
}

std::vector<CVertexListSceneObject*> VertexListsOf(const CToolRenderable& renderable, const CToolSceneView* view,
	int primitiveType)
{
	std::vector<CVertexListSceneObject*> out;
	// A renderable with no binding for this view gives an empty result. Otherwise the base list's
	// objects come first, followed by those of each instance list in index order.
	const CRenderableBinding* binding = renderable.GetBinding(view);
	if (!binding)
		return out;
	AppendListsOf(binding->GetBaseList(), primitiveType, out);
	for (int i = 0; i < binding->GetInstanceListCount(); ++i)
		AppendListsOf(*binding->GetInstanceList(i), primitiveType, out);
	return out;
}

std::vector<ColoredVertex_t> VerticesOf(const CVertexListSceneObject* list)
{
	std::vector<ColoredVertex_t> out;
	// The bytes are copied as they are, so a list with another vertex size gives nothing rather
	// than misread vertices.
	if (!list || list->GetVertexStride() != int(sizeof(ColoredVertex_t)))
		return out;
	out.resize(size_t(list->GetVertexCount()));
	if (!out.empty())
		std::memcpy(out.data(), list->GetVertexBytes(), out.size() * sizeof(ColoredVertex_t));
	return out;
}

std::vector<ColoredVertex_t> VerticesOf(const std::vector<CVertexListSceneObject*>& lists)
{
	std::vector<ColoredVertex_t> out;
	for (const CVertexListSceneObject* list : lists)
	{
		const std::vector<ColoredVertex_t> vertices = VerticesOf(list);
		out.insert(out.end(), vertices.begin(), vertices.end());
	}
	return out;
}

std::vector<DrawnLine_t> LinesOf(const std::vector<CVertexListSceneObject*>& lists)
{
	std::vector<DrawnLine_t> out;
	for (const CVertexListSceneObject* list : lists)
	{
		// Entries must not be null here, unlike in VerticesOf.
		if (list->GetPrimitiveType() != RENDER_PRIM_LINES)
			continue;
		const std::vector<ColoredVertex_t> vertices = VerticesOf(list);
		// Vertices pair up as 0-1, 2-3 and so on; with five vertices the last is ignored and two
		// lines result. The line takes the colour of its start vertex.
		for (size_t i = 0; i + 1 < vertices.size(); i += 2)
			out.push_back(DrawnLine_t{vertices[i].m_vPosition, vertices[i + 1].m_vPosition, ColorOf(vertices[i]), list});
	}
	return out;
}

std::vector<CTextSceneObject*> TextsOf(const CRenderableContainerList& list)
{
	std::vector<CTextSceneObject*> out;
	for (int i = 0; i < list.Count(); ++i)
	{
		if (auto* text = dynamic_cast<CTextSceneObject*>(list.Get(i)))
			out.push_back(text);
	}
	return out;
}

std::vector<DrawnBox_t> BoxesOf(const std::vector<DrawnLine_t>& lines)
{
	// Corner numbers are bit sets: 4 picks the maximum x, 2 the maximum y, 1 the maximum z. Corner
	// 6 is thus (max x, max y, min z). The rows are the loop at minimum z, the loop at maximum z,
	// and the four edges joining them. Order and direction both count, so a box drawn in another
	// edge order is not recognised.
	static const int s_Edges[12][2] = {
		{0, 4}, {4, 6}, {6, 2}, {2, 0},
		{1, 5}, {5, 7}, {7, 3}, {3, 1},
		{0, 1}, {4, 5}, {6, 7}, {2, 3},
	};
	std::vector<DrawnBox_t> out;
	// Adding 12 on the left avoids the unsigned wrap that size minus 12 would give for short
	// inputs.
	for (size_t i = 0; i + 12 <= lines.size();)
	{
		const Vector mins = lines[i].m_vStart;
		// Edge 0 starts at corner 0, all minimums, and edge 5 ends at corner 7, all maximums, so
		// these two lines give the candidate's bounds.
		const Vector maxs = lines[i + 5].m_vEnd;
		bool box = true;
		for (int e = 0; e < 12 && box; ++e)
		{
			const DrawnLine_t& line = lines[i + e];
			auto corner = [&](int c) {
				return Vector((c & 4) ? maxs.x : mins.x, (c & 2) ? maxs.y : mins.y, (c & 1) ? maxs.z : mins.z);
			};
			box = line.m_pList == lines[i].m_pList && line.m_nColor == lines[i].m_nColor &&
				  line.m_vStart == corner(s_Edges[e][0]) && line.m_vEnd == corner(s_Edges[e][1]);
		}
		if (!box)
		{
			// Moving on by one line finds a box behind loose lines: with 13 lines of which the
			// first is stray, the box is found at index 1.
			++i;
			continue;
		}
		out.push_back(DrawnBox_t{mins, maxs, lines[i].m_nColor, lines[i].m_pList});
		i += 12;
	}
	return out;
}

// Works out the material choice the mode would get and compares the list's parameters, material
// and layer with it, so modes that resolve to the same choice cannot be told apart here.
bool IsListOfRenderMode(const CVertexListSceneObject* list, int mode, bool orthographic, bool thick)
{
	if (!list)
		return false;
	ToolMaterialChoice choice;
	if (mode == TOOL_RENDER_MODE_SELECTION_OVERLAY || mode == TOOL_RENDER_MODE_SELECTION_OVERLAY_2)
		GetSelectionOverlayMaterial(choice, false);
	else if (mode == TOOL_RENDER_MODE_SELECTION_OVERLAY_NOCULL)
		GetSelectionOverlayMaterial(choice, true);
	else
	{
		uint32 flags = CToolRenderContext::GetRenderModeFlags(mode);
		// Only wire modes take these two flags; for other modes the orthographic and thick
		// arguments change nothing.
		if (flags & TOOL_MATERIAL_WIRE)
			flags |= (orthographic ? TOOL_MATERIAL_SNAP_TO_PIXELS : 0u) | (thick ? TOOL_MATERIAL_THICK_LINES : 0u);
		GetVertexColorMaterial(choice, flags);
	}
	// Line lists drawn in the selection proxy mode are expected not to be marked as proxies.
	const bool proxy = mode == TOOL_RENDER_MODE_SELECTION_PROXY && list->GetPrimitiveType() != RENDER_PRIM_LINES;
	return list->GetSharedRenderParams() == choice.m_pRenderParams && list->GetMaterial() == choice.m_hMaterial &&
		   list->GetLayerIndex() == choice.m_nLayerIndex && list->IsSelectionProxy() == proxy;
}

std::vector<CVertexListSceneObject*> ListsOfRenderMode(const std::vector<CVertexListSceneObject*>& lists, int mode,
	bool orthographic, bool thick)
{
	std::vector<CVertexListSceneObject*> out;
	for (CVertexListSceneObject* list : lists)
	{
		if (IsListOfRenderMode(list, mode, orthographic, thick))
			out.push_back(list);
	}
	return out;
}

uint32 ColorOf(const ColoredVertex_t& vertex)
{
	// Copying the bytes avoids alignment and aliasing trouble; the number's byte order is that of
	// memory.
	uint32 color;
	std::memcpy(&color, vertex.m_Color, sizeof(color));
	return color;
}
} // namespace rendertest
