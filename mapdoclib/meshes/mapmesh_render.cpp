// Render batches and drawing of mesh nodes: one batch per drawn material group (decal materials swapped for the
// fallback material), the scene-object containers the node configures with its lighting and visibility properties,
// and the tool render pass: shaded mesh, outlines, the selection box and the faces that would not triangulate.
#include <mapdoclib/entities/helperdrawing.h>
#include <mapdoclib/meshes/isosurfacenode.h>
#include <mapdoclib/meshes/mapmeshbase.h>
#include <mapdoclib/meshes/mapmeshrenderdata.h>

#include <mathlib/matrix3x4.h>
#include <meshutils/polygonmeshtriangulate.h>

#include <cmath>
#include <toolrenderutils/toolrendercontext.h>
#include <toolrenderutils/toolrenderitem.h>

namespace
{
const CUtlStringToken s_Decal("decal");
constexpr int32 kPassHelpers = 5;
constexpr uint32 kDrawAlwaysHighlight = 0x1;
constexpr float kNoLightingOrigin = MAPMESH_NO_LIGHTING_ORIGIN;

struct ContextContainers_t
{
	const CToolRenderContext* m_pContext = nullptr;
	CUtlVector<CMeshDrawRecord*> m_Containers;
};

CUtlVector<ContextContainers_t*>& AllContainers()
{
	static CUtlVector<ContextContainers_t*> s_All;
	return s_All;
}

ContextContainers_t* FindContainers(const CToolRenderContext* context, bool create)
{
	for (ContextContainers_t* entry : AllContainers())
	{
		if (entry->m_pContext == context)
			return entry;
	}
	if (!create)
		return nullptr;
	auto* entry = new ContextContainers_t;
	entry->m_pContext = context;
	AllContainers().AddToTail(entry);
	return entry;
}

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

const CUtlVector<CMeshDrawRecord*>* GetMeshSceneObjects(const CToolRenderContext* context)
{
	ContextContainers_t* entry = FindContainers(context, false);
	return entry ? &entry->m_Containers : nullptr;
}

void ClearMeshSceneObjects(const CToolRenderContext* context)
{
	CUtlVector<ContextContainers_t*>& all = AllContainers();
	for (int i = 0; i < all.Count(); ++i)
	{
		if (all[i]->m_pContext != context)
			continue;
		for (CMeshDrawRecord* container : all[i]->m_Containers)
			delete container;
		delete all[i];
		all.Remove(i);
		return;
	}
}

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
	if (m_Mesh.GetFaceCount() == 0)
		return 0;
	if (m_nRenderBatchCount >= 0)
		return m_nRenderBatchCount;

	// One entry per material index: null for a material that is not drawn, the fallback for a decal.
	CUtlVector<CMaterialHandle> materials;
	const int nMaterials = m_Mesh.GetMaterialCount();
	for (int i = 0; i < nMaterials; ++i)
	{
		const int32 nFlags = m_Mesh.GetMaterialFlags(i);
		CMaterialHandle& hMaterial = materials[materials.AddToTail()];
		if (nFlags & 1)
			continue;
		hMaterial = m_Mesh.GetMaterial(i);
		if (IsMaterialUsable(hMaterial) && GetMaterialIntAttribute(hMaterial, s_Decal, 0) != 0)
			hMaterial.Set(FindFallbackMaterial());
	}
	// One more entry for a class's extra material group; no face of the mesh itself names it.
	CUtlString extra;
	GetExtraRenderMaterial(&extra);
	if (extra.Get() && *extra.Get())
		materials[materials.AddToTail()].SetByName(extra.Get());

	if (!m_pRenderData)
		m_pRenderData = new MapMeshRenderData_t;
	MapMeshRenderData_t& data = *m_pRenderData;
	data.m_Mutex.Lock();
	data.m_Batches.RemoveAll();
	m_UntriangulatedFaces.RemoveAll();

	CUtlVector<FaceHandle_t> faces;
	CollectBuildFaces(m_Mesh, BUILDFACES_DRAW, nullptr, faces);
	CUtlVector<int> batchOfMaterial;
	batchOfMaterial.SetCount(materials.Count());
	for (int& b : batchOfMaterial)
		b = -1;
	for (const FaceHandle_t& hFace : faces)
	{
		if (!CanTriangulateFace(m_Mesh, hFace))
		{
			m_UntriangulatedFaces.AddToTail(hFace);
			continue;
		}
		int nMaterial = m_Mesh.GetFaceMaterialIndex(hFace);
		if (nMaterial < 0 || nMaterial >= nMaterials)
			nMaterial = 0;
		if (nMaterial >= batchOfMaterial.Count())
			continue;
		CUtlVector<Vector> corners;
		if (TriangulateFacesWithAttributes(m_Mesh, &hFace, 1, &corners, nullptr, nullptr, nullptr) <= 0)
		{
			m_UntriangulatedFaces.AddToTail(hFace);
			continue;
		}
		if (batchOfMaterial[nMaterial] < 0)
		{
			batchOfMaterial[nMaterial] = data.m_Batches.AddToTail();
			data.m_Batches[batchOfMaterial[nMaterial]].m_nMaterialIndex = nMaterial;
			data.m_Batches[batchOfMaterial[nMaterial]].m_hMaterial = materials[nMaterial];
		}
		CUtlVector<Vector>& out = data.m_Batches[batchOfMaterial[nMaterial]].m_Corners;
		for (const Vector& corner : corners)
			out.AddToTail(corner);
	}
	const int32 nBatches = data.m_Batches.Count();
	data.m_Mutex.Unlock();
	return nBatches;
}

// Scene objects ---------------------------------------------------------------------------------------------------

CMeshDrawRecord* CMapMeshBase::CreateSceneObjects(const MapMeshRenderBatch_t* batches, int32 count,
	CToolRenderContext* context, int32 kind, const Color& color, uint64 renderFlags)
{
	if (!context)
		return nullptr;
	int32 nBatches = 0;
	if (batches)
	{
		if (count < 1)
			return nullptr;
		nBatches = count;
	}
	else
	{
		if (count != -1 || !m_pRenderData)
			return nullptr;
		nBatches = m_pRenderData->m_Batches.Count();
	}
	auto* container = new CMeshDrawRecord;
	FindContainers(context, true)->m_Containers.AddToTail(container);
	if (const matrix3x4_t* top = &context->GetTopTransform())
		container->m_Transform = *top;
	else
		SetIdentityMatrix3x4(container->m_Transform);
	container->m_nKind = kind;
	container->m_nBatchCount = nBatches;
	container->m_nRenderMode = context->GetTopRenderMode();
	container->m_Color = color;
	container->m_nRenderFlags = renderFlags;

	Vector origin;
	GetLightingOriginPosition(&origin, false);
	if (origin.x != kNoLightingOrigin || origin.y != kNoLightingOrigin || origin.z != kNoLightingOrigin)
	{
		container->SetLightingOrigin(origin);
		container->SetFlags(0, 0x10000000000ull, 0x10000000000ull);
	}
	container->SetTint(color, 1.0f, kind == 0 ? m_nMeshRenderAlpha : 255);
	container->SetFadeDistances(m_flFadeMinDist, m_flFadeMaxDist);

	container->SetFlags(1, 0x200000, 0x200000);
	if (m_bRenderToCubemaps)
		container->SetFlags(0, 0x400000, 0x400000);
	switch (m_nDisableShadows)
	{
	case DISABLE_SHADOWS_ENABLED: container->SetFlags(0, 0, 0x3000000); break;
	case DISABLE_SHADOWS_NO_SHADOWS: container->SetFlags(0, 0, 0x4000000000ull); break;
	case DISABLE_SHADOWS_ONLY_REALTIME: container->SetFlags(0, 0x2000000, 0x3000000); break;
	case DISABLE_SHADOWS_ONLY_BAKED: container->SetFlags(0, 0x1000000, 0x3000000); break;
	default: break;
	}
	container->SetFlags(0, HasModel(false, false, false) ? 0x1000000000ull : 0, 0x1000000000ull);
	if (m_bRenderWithDynamic)
		container->SetFlags(0, 0, 0x1000000000ull);
	if (m_bEmissiveLightingEnabled)
	{
		container->SetFlags(0, 0x4000000, 0xC000000);
		if (m_flEmissiveLightingBoost != 1.0f)
		{
			const float b = m_flEmissiveLightingBoost;
			container->SetShaderAttribute("emissiveLightingBoost", Vector4D(b, b, b, b));
			container->SetFlags(0, 0x8000000, 0x8000000);
		}
	}
	return container;
}

void CMapMeshBase::CreateInstanceSceneObjects(CToolRenderContext* context, int32 kind, const Color& color,
	uint64 renderFlags)
{
	if (BuildRenderBatches() >= 1)
		CreateSceneObjects(nullptr, -1, context, kind, color, renderFlags);
}

void CMapMeshBase::DrawOutline(MapMeshRenderData_t* /*renderData*/, CToolRenderContext* context, const Color& color,
	int32 mode, bool withCage)
{
	context->PushRenderMode(mode);
	matrix3x4_t local;
	GetLocalMatrix(local);
	context->PushTransformConcat(local);
	CreateSceneObjects(nullptr, -1, context, 2, color, 0);
	if (withCage && m_Mesh.HasSubdivisionData())
		CreateSceneObjects(nullptr, -1, context, 3, Color(color.r() / 2, color.g() / 2, color.b() / 2, color.a()), 0);
	context->PopTransform();
	context->PopRenderMode();
}

// The render pass -------------------------------------------------------------------------------------------------

void CMapMeshBase::Render(CToolRenderContext* context)
{
	CMapNode::Render(context);
	if (!context || context->GetSceneViewKind() != kPassHelpers)
		return;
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
			CreateSceneObjects(nullptr, -1, context, 0, Modulate(renderColor, tint), ComputeRenderFlags(context, false));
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
