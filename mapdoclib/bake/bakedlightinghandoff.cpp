// Stored per-vertex lighting handed from the document's records to the nodes through baked-lighting targets.
#include <mapdoclib/bake/bakedlightinghandoff.h>

#include <mapdoclib/bake/bakedlightingtarget.h>

namespace
{
// The record's positions (or normals) when it holds one for every colour; they are optional.
const Vector* PerColour(const CUtlVector<Vector>& values, int32 count)
{
	return values.Count() >= count && count > 0 ? values.Base() : nullptr;
}

// A target for the placement, with the placement's ids for its description.
bool InitTarget(CBakedLightingTarget* target, CMapNode* node, const CMapInstancePath& path)
{
	const bool found = target->Init(node, path);
	CMapNodeIdPath ids;
	target->BuildNodeIdPath(&ids);
	for (int32 i = 0; i < ids.Count(); ++i)
		target->GetIdPath().AddToTail(ids[i]);
	return found;
}
} // namespace

bool CBakedLightingHandOff::ApplyVertexLighting(CMapNode* node, const CMapInstancePath& path,
	const CNodeInstanceData& data)
{
	CBakedLightingTarget target;
	if (!InitTarget(&target, node, path))
		return false;
	const int32 count = data.GetVertexColors().Count();
	return target.SetInstanceBakedLighting(count, data.GetVertexColors().Base(),
		PerColour(data.GetVertexPositions(), count), PerColour(data.GetVertexNormals(), count));
}

bool CBakedLightingHandOff::StoreVertexLightingOnNode(CMapNode* node, const CMapInstancePath& path,
	const CNodeInstanceData& data)
{
	CBakedLightingTarget target;
	InitTarget(&target, node, path);
	const int32 count = data.GetVertexColors().Count();
	return target.SetBakedLighting(count, data.GetVertexColors().Base(), PerColour(data.GetVertexPositions(), count));
}

CBakedLightingHandOff& GetBakedLightingHandOff()
{
	static CBakedLightingHandOff s_HandOff;
	return s_HandOff;
}
