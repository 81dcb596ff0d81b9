// Render data and drawing of mesh nodes: the polygon-mesh render data built from the node's materials (decal
// materials swapped for the fallback material, the class's extra group for flagged faces), the scene-object
// containers the node configures with its lighting and visibility properties, and the tool render pass: shaded mesh,
// outlines, the collision shapes while collision models are shown and the faces that would not triangulate.
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/document/mapdocphysicsdisplay.h>
#include <mapdoclib/entities/helperdrawing.h>
#include <mapdoclib/meshes/isosurfacenode.h>
#include <mapdoclib/meshes/mapmeshbase.h>
#include <mapdoclib/render/meshsceneobjectcontainer.h>
#include <mapdoclib/render/polygonmeshinstancerenderdata.h>
#include <mapdoclib/render/polygonmeshrenderdata.h>

#include <mapdoclib/nodes/mapinstancepath.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vectorbasis.h>
#include <toolrenderutils/coloredvertex.h>
#include <toolrenderutils/mapnodeidpath.h>
#include <toolrenderutils/toolrendercontext.h>
#include <toolrenderutils/toolrenderitem.h>

#include <cmath>

namespace
{
const CUtlStringToken s_Decal("decal");
const CUtlStringToken s_EmissiveLightingBoost("emissiveLightingBoost");
constexpr int32 kPassHelpers = 5;
constexpr uint32 kDrawAlwaysHighlight = 0x1;
constexpr float kNoLightingOrigin = MAPMESH_NO_LIGHTING_ORIGIN;
// The editor's render-detail option (1 unless a host sets it) minus one: subdivided faces are shown.
constexpr int32 kRenderDetailSetting = 0;
// The collision preview: its triangles, the edges of triangle-mesh shapes, and the render modes it is drawn in.
const Color kCollisionColor(128, 192, 255, 128);
const Color kCollisionEdgeColor(64, 255, 255, 255);
constexpr int32 kCollisionPickMode = 3;
constexpr int32 kCollisionOutlineMode = 5;
constexpr int32 kCollisionTranslucentMode = 26;
constexpr int32 kPhysicsTypeMesh = 4;

uint32 Pack(const Color& c)
{
	return uint32(c.r()) | (uint32(c.g()) << 8) | (uint32(c.b()) << 16) | (uint32(c.a()) << 24);
}

// Per channel c * tint / 255, rounded.
Color Modulate(const Color& c, const Color& tint)
{
	auto channel = [](int a, int b) { return int(std::lround(double(a) * double(b) / 255.0)); };
	return Color(channel(c.r(), tint.r()), channel(c.g(), tint.g()), channel(c.b(), tint.b()), channel(c.a(), tint.a()));
}
} // namespace

// Render data -----------------------------------------------------------------------------------------------------

void CMapMeshBase::UpdateRenderData()
{
	const int32 nBatches = BuildRenderBatches();
	m_nRenderBatchCount = nBatches < 0 ? 0 : nBatches;
}

void CMapMeshBase::DestroyRenderData()
{
	delete m_pRenderData;
	m_pRenderData = nullptr;
	m_UntriangulatedFaces.RemoveAll();
}

int32 CMapMeshBase::BuildRenderBatches()
{
	m_Mesh.RunDeferredRefresh();
	if (m_Mesh.GetFaceCount() == 0)
		return 0;
	if (m_nRenderBatchCount >= 0)
		return m_nRenderBatchCount;

	// One entry per material index: null for a material that is not drawn, the fallback for a decal.
	CUtlVector<CMaterialHandle> materials;
	CUtlVector<int32> flags;
	const int nMaterials = m_Mesh.GetMaterialCount();
	for (int i = 0; i < nMaterials; ++i)
	{
		const int32 nFlags = m_Mesh.GetMaterialFlags(i);
		flags.AddToTail(nFlags);
		CMaterialHandle& hMaterial = materials[materials.AddToTail()];
		if (nFlags & 1)
			continue;
		hMaterial = m_Mesh.GetMaterial(i);
		if (IsMaterialUsable(hMaterial) && GetMaterialIntAttribute(hMaterial, s_Decal, 0) != 0)
			hMaterial.Set(FindFallbackMaterial());
	}
	// One more entry for a class's extra material group; no face of the mesh names it, faces flagged for it are
	// drawn with it.
	int32 nExtraGroup = -1;
	CUtlString extra;
	GetExtraRenderMaterial(&extra);
	if (extra.Get() && *extra.Get())
	{
		nExtraGroup = materials.AddToTail();
		materials[nExtraGroup].SetByName(extra.Get());
		flags.AddToTail(GetExtraRenderMaterialFlags());
	}

	CUtlVector<ResourceHandle_t> handles;
	for (const CMaterialHandle& hMaterial : materials)
		handles.AddToTail(hMaterial.Get());
	if (!m_pRenderData)
		m_pRenderData = new CPolygonMeshRenderData;
	const int32 nBuilt = m_pRenderData->Update(&m_Mesh, handles.Base(), flags.Base(), handles.Count(), nExtraGroup,
		kRenderDetailSetting, &m_UntriangulatedFaces);
	for (InstanceDataEntry_t* entry : m_InstanceData)
	{
		if (entry)
			entry->m_pRecord->UpdateRenderData(&m_Mesh, m_pRenderData);
	}
	return nBuilt;
}

// Scene objects ---------------------------------------------------------------------------------------------------

void CMapMeshBase::ApplySceneObjectSettings(CMeshSceneObjectContainer* container, int32 kind, const Color& color)
{
	Vector origin;
	GetLightingOriginPosition(&origin, false);
	if (origin.x != kNoLightingOrigin || origin.y != kNoLightingOrigin || origin.z != kNoLightingOrigin)
	{
		container->SetLightingOrigin(origin, false);
		container->SetObjectFlags(0x10000000000ull, 0x10000000000ull);
	}
	const uint8 tint[4] = {uint8(color.r()), uint8(color.g()), uint8(color.b()), uint8(color.a())};
	container->SetTint(tint, 1.0f, kind == 0 ? m_nMeshRenderAlpha : 255);
	container->SetDistanceLimits(m_flFadeMinDist, m_flFadeMaxDist);

	container->SetObjectRenderFlags(0x200000, 0x200000);
	if (m_bRenderToCubemaps)
		container->SetObjectFlags(0x400000, 0x400000);
	switch (m_nDisableShadows)
	{
	case DISABLE_SHADOWS_ENABLED: container->SetObjectFlags(0, 0x3000000); break;
	case DISABLE_SHADOWS_NO_SHADOWS: container->SetObjectFlags(0, 0x4000000000ull); break;
	case DISABLE_SHADOWS_ONLY_REALTIME: container->SetObjectFlags(0x2000000, 0x3000000); break;
	case DISABLE_SHADOWS_ONLY_BAKED: container->SetObjectFlags(0x1000000, 0x3000000); break;
	default: break;
	}
	container->SetObjectFlags(HasModel(false, false, false) ? 0x1000000000ull : 0, 0x1000000000ull);
	if (m_bRenderWithDynamic)
		container->SetObjectFlags(0, 0x1000000000ull);
	if (m_bEmissiveLightingEnabled)
	{
		container->SetObjectFlags(0x4000000, 0xC000000);
		if (m_flEmissiveLightingBoost != 1.0f)
		{
			const float b = m_flEmissiveLightingBoost;
			container->SetVectorAttribute(s_EmissiveLightingBoost.GetHashCode(), RenderVectorValue_t::FromFloats(b, b, b, b));
			container->SetObjectFlags(0x8000000, 0x8000000);
		}
	}
}

CMeshSceneObjectContainer* CMapMeshBase::CreateSceneObjects(CToolRenderContext* context, int32 kind,
	const Color& color, uint64 renderFlags)
{
	if (!context || !m_pRenderData)
		return nullptr;
	// The instance the context draws, else the record of the node seen on its own.
	CNodeInstanceRenderData* record = nullptr;
	if (const ToolRenderItem_t* item = context->GetCurrentRenderItem())
		record = FindInstanceDataById(item->m_Path);
	else
	{
		CMapNodeIdPath own;
		own.AddToTail(GetNodeID());
		record = FindInstanceDataById(own);
	}
	// Overrides may have changed since the last build (the build is kept while the mesh stays).
	if (record)
		record->UpdateRenderData(&m_Mesh, m_pRenderData);
	const CPolygonMeshInstanceRenderData* instance = record ? &record->GetRenderData() : nullptr;

	MeshSceneObjectMode_t mode;
	mode.m_nMode = kind == 0 ? MESH_OBJECTS_MATERIAL_GROUPS
		: kind == 3 ? MESH_OBJECTS_SUBDIVIDED_WIREFRAME
		: MESH_OBJECTS_WIREFRAME;
	mode.m_nObjectFlags = renderFlags;
	const matrix3x4_t& transform = context->GetTopTransform();
	CMeshSceneObjectContainer* container =
		CreateRenderDataSceneObjectContainer(context, &transform, m_pRenderData, instance, &mode);
	if (!container)
		return nullptr;
	ApplySceneObjectSettings(container, kind, color);
	return container;
}

CMeshSceneObjectContainer* CMapMeshBase::CreateSceneObjects(const MeshDrawDescription_t* draw,
	CToolRenderContext* context, int32 kind, const Color& color, uint64 renderFlags)
{
	if (!context || !draw)
		return nullptr;
	const matrix3x4_t& transform = context->GetTopTransform();
	CMeshSceneObjectContainer* container = CreateMeshSceneObjectContainer(context, &transform, draw, renderFlags, 0);
	if (!container)
		return nullptr;
	ApplySceneObjectSettings(container, kind, color);
	return container;
}

void CMapMeshBase::CreateInstanceSceneObjects(CToolRenderContext* context, int32 kind, const Color& color,
	uint64 renderFlags)
{
	if (BuildRenderBatches() >= 1)
		CreateSceneObjects(context, kind, color, renderFlags);
}

void CMapMeshBase::DrawOutline(CPolygonMeshRenderData* /*renderData*/, CToolRenderContext* context,
	const Color& color, int32 mode, bool withCage)
{
	context->PushRenderMode(mode);
	matrix3x4_t local;
	GetLocalMatrix(local);
	context->PushTransformConcat(local);
	CreateSceneObjects(context, 2, color, 0);
	if (withCage && m_Mesh.HasSubdivisionData())
		CreateSceneObjects(context, 3, Color(color.r() / 2, color.g() / 2, color.b() / 2, color.a()), 0);
	context->PopTransform();
	context->PopRenderMode();
}

// The render pass -------------------------------------------------------------------------------------------------

void CMapMeshBase::DrawCollisionPreview(CToolRenderContext* context)
{
	CUtlVector<float> vertices;
	CUtlVector<int32> indices;
	CUtlVector<Vector> edges;
	CollectCollisionDisplayGeometry(this, CMapInstancePath(), GetMeshActiveDeformer(),
		GetEditorOptions().GetCollisionPropertyTable(), vertices, indices, &edges, nullptr);
	matrix3x4_t local;
	GetLocalMatrix(local);

	// The shapes are in the node's space: every triangle corner goes through the local matrix.
	CUtlVector<ColoredVertex_t> corners;
	corners.EnsureCapacity(indices.Count());
	const int nVertices = vertices.Count() / kCollisionDisplayVertexFloats;
	for (int32 index : indices)
	{
		if (index < 0 || index >= nVertices)
			continue;
		const float* v = vertices.Base() + size_t(index) * kCollisionDisplayVertexFloats;
		ColoredVertex_t& corner = corners[corners.AddToTail()];
		corner.m_vPosition = Matrix3x4TransformPoint(local, Vector(v[0], v[1], v[2]));
		corner.m_vNormal = Matrix3x4RotateVector(local, Vector(v[3], v[4], v[5]));
		NormalizeVectorInPlace(corner.m_vNormal);
		corner.m_Color[0] = kCollisionColor.r();
		corner.m_Color[1] = kCollisionColor.g();
		corner.m_Color[2] = kCollisionColor.b();
		corner.m_Color[3] = kCollisionColor.a();
	}
	const auto drawTriangles = [&](int32 mode)
	{
		if (corners.Count() == 0)
			return;
		context->PushRenderMode(mode);
		context->SetColor(kCollisionColor.GetRawColor());
		context->DrawTriangleVertices(corners.Base(), corners.Count());
		context->PopRenderMode();
	};

	if (context->IsPickingEnabled())
	{
		// Only triangle-mesh shapes have edges: without any the preview is made of convex hulls, which pick as they
		// are. A node whose collision is its mesh picks through the mesh's own outline instead.
		const bool bConvex = edges.Count() == 0;
		if (!bConvex && GetPhysicsType() == kPhysicsTypeMesh)
		{
			if (BuildRenderBatches() > 0)
				DrawOutline(m_pRenderData, context, kCollisionColor, kCollisionPickMode, true);
		}
		else
		{
			drawTriangles(kCollisionPickMode);
		}
		return;
	}
	drawTriangles(kCollisionOutlineMode);
	drawTriangles(kCollisionTranslucentMode);
	if (edges.Count() < 2)
		return;
	context->PushRenderMode(kCollisionOutlineMode);
	context->SetLineThickness(2.0f);
	for (int i = 0; i + 1 < edges.Count(); i += 2)
	{
		context->DrawLineColored(Matrix3x4TransformPoint(local, edges[i]), Matrix3x4TransformPoint(local, edges[i + 1]),
			kCollisionEdgeColor);
	}
	context->SetLineThickness(0.0f);
	context->PopRenderMode();
}

void CMapMeshBase::Render(CToolRenderContext* context)
{
	m_Mesh.RunDeferredRefresh();
	CMapNode::Render(context);
	if (!context || context->GetSceneViewKind() != kPassHelpers)
		return;
	// With collision models shown the node's collision shapes are drawn first; in a picking pass they are all that
	// picks the node.
	if (GetEditorOptions().GetShowCollisionModels())
	{
		DrawCollisionPreview(context);
		if (context->IsPickingEnabled())
			return;
	}
	// A mesh under an iso-surface is drawn as part of the surface.
	if (CMapIsoSurface::IsUnderIsoSurface(this))
		return;

	matrix3x4_t local;
	GetLocalMatrix(local);
	if (BuildRenderBatches() > 0)
	{
		const Color outline = context->GetTopRenderMode() == TOOL_RENDER_MODE_OVERRIDE ? Color(192, 192, 192, 128) : Color(255, 255, 255, 255);
		if (context->IsPickingEnabled())
		{
			Color drawColor;
			CMapNode::GetDrawColor(this, &drawColor, context->GetRenderOverride());
			DrawOutline(m_pRenderData, context, drawColor, 3, true);
		}
		else
		{
			context->PushTransformConcat(local);
			Color renderColor;
			GetRenderColor(&renderColor);
			const Color tint = context->GetRenderOverride()
				? Color(context->GetRenderOverride()->m_ModulateColor[0], context->GetRenderOverride()->m_ModulateColor[1],
					  context->GetRenderOverride()->m_ModulateColor[2], context->GetRenderOverride()->m_ModulateColor[3])
				: Color(255, 255, 255, 255);
			CreateSceneObjects(context, 0, Modulate(renderColor, tint), ComputeRenderFlags(context, false));
			context->PopTransform();
			if ((m_nDrawOptions & kDrawAlwaysHighlight) || IsSelected())
			{
				if (m_bThickHighlight)
				{
					context->SetLineThickness(2.0f);
					DrawOutline(m_pRenderData, context, outline, 5, true);
					context->SetLineThickness(0.0f);
					DrawOutline(m_pRenderData, context, Color(outline.r(), outline.g(), outline.b(), 64), 7, true);
				}
				else
				{
					DrawOutline(m_pRenderData, context, outline, 8, true);
				}
			}
		}
	}

	// Faces whose triangulation failed in the last build: red closed outlines.
	if (m_UntriangulatedFaces.Count() == 0)
		return;
	context->PushRenderMode(4);
	context->SetColor(Pack(Color(255, 0, 0, 255)));
	context->SetLineThickness(3.0f);
	for (const FaceHandle_t& hFace : m_UntriangulatedFaces)
	{
		if (!m_Mesh.m_Topology.IsFaceHandleValid(hFace))
			continue;
		CUtlVector<Vector> points;
		m_Mesh.GetFaceVertexPositions(hFace, local, points);
		if (points.Count() == 0)
			continue;
		points.AddToTail(points[0]);
		DrawHelperPolyline(context, 4, points.Base(), points.Count(), Color(255, 0, 0, 255));
	}
	context->SetLineThickness(0.0f);
	context->PopRenderMode();
}
