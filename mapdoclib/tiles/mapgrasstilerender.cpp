// Showing a grass tile: render registration resolves its materials, and every render pass after a change hands the
// world renderer a fresh grass scene object fed with the four per-sample images. A stand-alone tile also draws its
// box and a picking box. No model service exists here, so a tile has no helper model (the picking box has no
// extent).
#include <mapdoclib/tiles/grasstilemgr.h>
#include <mapdoclib/tiles/grasstilescene.h>
#include <mapdoclib/tiles/mapgrasstile.h>

#include <mapdoclib/tiles/maptilegrid.h>
#include <mathlib/halffloat.h>
#include <toolrenderutils/toolrendercontext.h>
#include <toolrenderutils/toolrenderitem.h>

namespace
{
IGrassSceneRenderer* s_pGrassSceneRenderer = nullptr;

// RGBA bytes packed as 0xAABBGGRR.
uint32 GrassTexel(const Vector4D& v)
{
	return uint32(GrassUnitByte(v.x)) | (uint32(GrassUnitByte(v.y)) << 8) | (uint32(GrassUnitByte(v.z)) << 16) |
		   (uint32(GrassUnitByte(v.w)) << 24);
}

Vector4D GrassImageValue(const CUtlVector<Vector4D>& values, int i)
{
	return i < values.Count() ? values[i] : Vector4D(0.0f, 0.0f, 0.0f, 0.0f);
}
} // namespace

IGrassSceneRenderer* GetGrassSceneRenderer()
{
	return s_pGrassSceneRenderer;
}

IGrassSceneRenderer* SetGrassSceneRenderer(IGrassSceneRenderer* renderer)
{
	IGrassSceneRenderer* previous = s_pGrassSceneRenderer;
	s_pGrassSceneRenderer = renderer;
	return previous;
}

void CMapGrassTile::RegisterRenderables(CMapDoc* doc)
{
	CMapNode::RegisterRenderables(doc);
	if (!m_bValidGrassTile)
		return;
	ResolveMaterials();
	for (const CMaterialHandle& material : m_Materials)
	{
		if (!material.IsEmpty())
		{
			m_nGrassRenderFlags = 1;
			MarkRenderDirty(1);
			return;
		}
	}
}

void CMapGrassTile::UnregisterRenderables(CMapDoc* doc)
{
	CMapNode::UnregisterRenderables(doc);
}

void CMapGrassTile::GatherRenderItems(CUtlVector<ToolRenderItem_t>& items, CToolSceneView* view, int updateKind)
{
	// A managed tile is drawn with its grid's document, and not at all while that grid has none.
	if (m_pManager)
	{
		CMapTileGrid* grid = m_pManager->GetOwner();
		if (!grid || !grid->GetMapDoc())
			return;
	}
	CMapNode::GatherRenderItems(items, view, updateKind);
}

void CMapGrassTile::Render(CToolRenderContext* context)
{
	if (!context)
		return;
	matrix3x4_t local, view;
	GetLocalMatrix(local);
	if (const matrix3x4_t* top = &context->GetTopTransform())
		view = *top;
	else
		SetIdentityMatrix3x4(view);
	matrix3x4_t placed;
	ConcatMatrices3x4(view, local, placed);
	const Vector maxs = GetScales() * 0.5f;
	const Vector mins = -maxs;
	Vector worldMins, worldMaxs;
	TransformAABB(placed, mins, maxs, worldMins, worldMaxs);
	matrix3x4_t bottom = placed;
	bottom.SetColumn(3, placed.GetOrigin() - placed.GetColumn(2) * (GetScales().z * 0.5f));

	IGrassSceneRenderer* renderer = GetGrassSceneRenderer();
	if (m_nGrassRenderFlags != 0 && renderer)
	{
		const ResourceHandle_t materials[kGrassTileMaterialCount] = {m_Materials[0].Get(), m_Materials[1].Get(),
			m_Materials[2].Get(), m_Materials[3].Get()};
		if (IGrassSceneObject* object = renderer->CreateGrassSceneObject(materials, bottom, 0, 0, true))
		{
			// Each pass builds a fresh one; the binding released the previous pass's with its rebuild.
			context->AddSceneObjectContainer(new CGrassTileSceneObjectContainer(object, bottom, 1));
			object->SetBounds(worldMins, worldMaxs);
			IRenderContext* upload = renderer->CreateUploadContext("CMapGrassTile::Render(720): ");

			// Arrays shorter than 256 (a file that lacks them) read as zero, or as no ground, past their end.
			float heights[kGrassTileSampleCount];
			for (int i = 0; i < kGrassTileSampleCount; ++i)
				heights[i] = i < m_Heights.Count() ? m_Heights[i] : kGrassTileNoHeight;
			uint32 texels[kGrassTileSampleCount];
			if (m_Densities.Count() && m_Heights.Count())
			{
				for (int i = 0; i < kGrassTileSampleCount; ++i)
					texels[i] = heights[i] < kGrassTileNoHeight ? GrassTexel(GrassImageValue(m_Densities, i)) : 0u;
				object->SetDensityImage(upload, texels, kGrassTileSampleCount);
			}
			if (m_Heights.Count())
			{
				uint16 halves[kGrassTileSampleCount];
				for (int i = 0; i < kGrassTileSampleCount; ++i)
				{
					const float h = heights[i] < kGrassTileNoHeight ? heights[i] : GetNeighbourHeightAverage(heights, i);
					halves[i] = FloatToHalf(h);
				}
				object->SetHeightImage(upload, halves, kGrassTileSampleCount);
			}
			if (m_Skews.Count())
			{
				for (int i = 0; i < kGrassTileSampleCount; ++i)
					texels[i] = GrassTexel(GrassImageValue(m_Skews, i));
				object->SetSkewImage(upload, texels, kGrassTileSampleCount);
			}
			if (m_Tints.Count())
			{
				for (int i = 0; i < kGrassTileSampleCount; ++i)
					texels[i] = GrassTexel(GrassImageValue(m_Tints, i));
				object->SetTintImage(upload, texels, kGrassTileSampleCount);
			}
			if (upload)
				renderer->SubmitUploadContext(upload);
		}
	}

	if (m_pManager)
		return;
	context->PushRenderMode(3);
	context->PushTransformConcat(local);
	context->SetColor(IsSelected() ? 0xFF0000FFu : 0xFF00FF00u);
	context->DrawBox(mins, maxs);
	context->PopTransform();
	context->PopRenderMode();
	context->BeginPicking(static_cast<IHitTestable*>(this), 0, nullptr);
	context->PushRenderMode(31);
	context->DrawBox(GetOrigin(), GetOrigin());
	context->PopRenderMode();
	context->EndPicking();
}
