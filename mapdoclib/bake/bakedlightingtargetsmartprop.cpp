// Baked lighting of smart props: the parts one evaluation placed for a placement take the lighting in part order,
// as a preview of the placement or stored with it.
#include <mapdoclib/bake/bakedlightingtargetkinds.h>

#include "../smartprop/mapsmartpropaccessors.h"

#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/smartprop/mapsmartpropinstance.h>

namespace
{
// The flag words of the parts' bake geometry: positions with an index list, or positions with normals.
constexpr int32 kGatherIndexedPositions = 6;
constexpr int32 kGatherPositionsAndNormals = 7;
// "bakedLigthtingMode" of a prop that is lit by light probes only.
constexpr int32 kLightprobedMode = 0;

CMapSmartProp* SmartPropOf(const IBakedLightingOperations& kind, const CBakedLightingTarget& target)
{
	CMapNode* node = target.GetNode();
	return node && kind.IsTargetNode(node) ? dynamic_cast<CMapSmartProp*>(node) : nullptr;
}

CMapSmartPropInstance* GeneratedDataOf(const IBakedLightingOperations& kind, const CBakedLightingTarget& target)
{
	CMapSmartProp* prop = SmartPropOf(kind, target);
	return prop ? prop->InstanceFor(target.GetInstancePath()) : nullptr;
}
} // namespace

bool CBakedLightingTargetSmartProp::IsTargetNode(CMapNode* node) const
{
	return node && node->IsKindOfMapClass("CMapSmartProp");
}

void CBakedLightingTargetSmartProp::GetDescription(const CBakedLightingTarget& target, CUtlString* out) const
{
	if (!out || !SmartPropOf(*this, target))
		return;
	CUtlString ids;
	FormatBakedLightingIdPath(target.GetIdPath(), &ids);
	out->Format("Smart Prop %s", ids.Get());
}

int32 CBakedLightingTargetSmartProp::GetBakeType(const CBakedLightingTarget& target) const
{
	CMapSmartProp* prop = SmartPropOf(*this, target);
	if (!prop || !GameUsesBakedLightingPerVertex())
		return BAKED_LIGHTING_NO_BAKE;
	return CMapSmartPropAccessors::GetBakedLightingMode(prop) != kLightprobedMode ? BAKED_LIGHTING_PER_VERTEX
																				  : BAKED_LIGHTING_NO_BAKE;
}

// The parts are placed by the evaluation for the placement already: no instance transform is added.
void CBakedLightingTargetSmartProp::GetVertexPositions(const CBakedLightingTarget& target,
	CUtlVector<Vector>* positions) const
{
	const CMapSmartPropInstance* data = GeneratedDataOf(*this, target);
	if (!data || !positions)
		return;
	CUtlVector<Vector> points;
	CUtlVector<int32> indices;
	data->GatherBakeGeometry(kGatherIndexedPositions, &points, nullptr, &indices);
	positions->EnsureCapacity(indices.Count());
	for (int32 index : indices)
	{
		if (index >= 0 && index < points.Count())
			positions->AddToTail(points[index]);
	}
}

void CBakedLightingTargetSmartProp::GetVertexPositionsAndNormals(const CBakedLightingTarget& target,
	CUtlVector<Vector>* positions, CUtlVector<Vector>* normals) const
{
	const CMapSmartPropInstance* data = GeneratedDataOf(*this, target);
	if (!data || !positions || !normals)
		return;
	positions->RemoveAll();
	normals->RemoveAll();
	data->GatherBakeGeometry(kGatherPositionsAndNormals, positions, normals, nullptr);
}

bool CBakedLightingTargetSmartProp::SetBakedLighting(const CBakedLightingTarget& target, int32 count,
	const Vector4D* lighting, const Vector* /*vectors*/) const
{
	CMapSmartPropInstance* data = GeneratedDataOf(*this, target);
	return data && lighting && data->SetPerVertexData(SMARTPROP_PER_VERTEX_STORE, lighting, count);
}

bool CBakedLightingTargetSmartProp::SetInstanceBakedLighting(const CBakedLightingTarget& target, int32 count,
	const Vector4D* lighting, const Vector* /*vectors*/, const Vector* /*secondVectors*/) const
{
	CMapSmartPropInstance* data = GeneratedDataOf(*this, target);
	if (!data || !lighting || !data->SetPerVertexData(SMARTPROP_PER_VERTEX_PREVIEW, lighting, count))
		return false;
	target.GetNode()->MarkRenderDirty(1);
	return true;
}

void CBakedLightingTargetSmartProp::ClearBakedLighting(const CBakedLightingTarget& target) const
{
	CMapSmartPropInstance* data = GeneratedDataOf(*this, target);
	if (!data)
		return;
	data->ClearPerVertexData();
	target.GetNode()->MarkRenderDirty(1);
}
