// Baked lighting of static overlays: the projected surface of one placement, lit at its vertices and painted from
// the stored points nearest to them.
#include <mapdoclib/bake/bakedlightingtargetkinds.h>

#include <mapdoclib/overlays/mapstaticoverlay.h>
#include <mapdoclib/overlays/staticoverlayinstancedata.h>

namespace
{
CMapStaticOverlay* OverlayOf(const IBakedLightingOperations& kind, const CBakedLightingTarget& target)
{
	CMapNode* node = target.GetNode();
	return node && kind.IsTargetNode(node) ? dynamic_cast<CMapStaticOverlay*>(node) : nullptr;
}

CStaticOverlayInstanceData* BuildDataOf(const IBakedLightingOperations& kind, const CBakedLightingTarget& target)
{
	CMapStaticOverlay* overlay = OverlayOf(kind, target);
	return overlay ? overlay->FindOverlayInstanceData(target.GetInstancePath()) : nullptr;
}
} // namespace

bool CBakedLightingTargetStaticOverlay::IsTargetNode(CMapNode* node) const
{
	return node && node->IsKindOfMapClass("CMapStaticOverlay");
}

void CBakedLightingTargetStaticOverlay::GetDescription(const CBakedLightingTarget& target, CUtlString* out) const
{
	if (!out || !OverlayOf(*this, target))
		return;
	CUtlString ids;
	FormatBakedLightingIdPath(target.GetIdPath(), &ids);
	out->Format("Static Overlay %s", ids.Get());
}

int32 CBakedLightingTargetStaticOverlay::GetBakeType(const CBakedLightingTarget& target) const
{
	return OverlayOf(*this, target) && GameUsesBakedLightingPerVertex() ? BAKED_LIGHTING_PER_VERTEX
																		: BAKED_LIGHTING_NO_BAKE;
}

// The projected surface is built already placed by the node's matrix and the placement's instance path, so its
// corners are world positions as they are.
void CBakedLightingTargetStaticOverlay::GetVertexPositions(const CBakedLightingTarget& target,
	CUtlVector<Vector>* positions) const
{
	const CStaticOverlayInstanceData* data = BuildDataOf(*this, target);
	if (!data || !positions)
		return;
	CUtlVector<Vector> surface;
	data->CollectTriangles(&surface, nullptr);
	positions->AddMultipleToTail(surface.Count(), surface.Base());
}

void CBakedLightingTargetStaticOverlay::GetVertexPositionsAndNormals(const CBakedLightingTarget& target,
	CUtlVector<Vector>* positions, CUtlVector<Vector>* normals) const
{
	const CStaticOverlayInstanceData* data = BuildDataOf(*this, target);
	if (!data || !positions || !normals)
		return;
	data->CollectTriangles(positions, normals);
}

bool CBakedLightingTargetStaticOverlay::SetBakedLighting(const CBakedLightingTarget& target, int32 count,
	const Vector4D* lighting, const Vector* vectors) const
{
	CMapStaticOverlay* overlay = OverlayOf(*this, target);
	// Stored on the node only when it has a single placement to keep it for.
	if (!overlay || overlay->GetOverlayInstanceDataCount() != 1)
		return false;
	CStaticOverlayInstanceData* data = overlay->GetOverlayInstanceData(0);
	return data && data->ApplyVertexPaint(count, lighting, vectors);
}

bool CBakedLightingTargetStaticOverlay::SetInstanceBakedLighting(const CBakedLightingTarget& target, int32 count,
	const Vector4D* lighting, const Vector* vectors, const Vector* /*secondVectors*/) const
{
	CStaticOverlayInstanceData* data = BuildDataOf(*this, target);
	if (!data || !data->ApplyVertexPaint(count, lighting, vectors))
		return false;
	OverlayOf(*this, target)->InvalidateInstanceRender(target.GetInstancePath());
	return true;
}

void CBakedLightingTargetStaticOverlay::ClearBakedLighting(const CBakedLightingTarget& target) const
{
	CStaticOverlayInstanceData* data = BuildDataOf(*this, target);
	if (!data)
		return;
	data->ClearVertexPaint();
	OverlayOf(*this, target)->InvalidateInstanceRender(target.GetInstancePath());
}
