// The overlay's records for the world builder: one per material group of its single projection, with the overlay's
// settings, the instance tint, the group's material, the target ids (target mode) and the base polygons.
#include <mapdoclib/overlays/mapstaticoverlay.h>

#include <mapdoclib/nodes/mapworld.h>

Color CMapStaticOverlay::ComputeInstanceTint(const CMapInstancePath& path) const
{
	Color node;
	GetRenderColor(&node);
	const Color product = path.GetCombinedRenderColor();
	const auto channel = [](int a, int b) { return int(float(a) * float(b) / 255.0f + 0.5f); };
	return Color(channel(node.r(), product.r()), channel(node.g(), product.g()), channel(node.b(), product.b()),
		GetMeshRenderAlpha());
}

void CollectTargetNodeIds(CMapNode* node, CUtlVector<int32>* ids)
{
	if (!node)
		return;
	ids->AddToTail(node->GetNodeID());
	// The same children a geometry gather visits: instance targets are reached through their instances.
	for (int i = 0; i < node->GetChildCount(); ++i)
	{
		CMapNode* child = node->GetChild(i);
		if (child && !CMapNode::HasTargetReferences(child, 0))
			CollectTargetNodeIds(child, ids);
	}
}

void CMapStaticOverlay::FillOverlayBuildData(const CStaticOverlayInstanceData& data,
	CUtlVector<StaticOverlayLayer_t>* records)
{
	const int groupCount = data.GetGroupCount();
	if (records->Count() > groupCount)
		records->RemoveMultiple(groupCount, records->Count() - groupCount);
	while (records->Count() < groupCount)
		records->AddToTail();

	Vector lightingOrigin;
	GetLightingOriginPosition(&lightingOrigin, false);
	const char* lightingOriginName = GetLightingOriginName();
	const Color tint = ComputeInstanceTint(data.GetInstancePath());
	const uint32 adjustWord = PackMaterialAdjustParams(this);

	CUtlVector<int32> targetIds;
	CMapWorld* world = GetWorld();
	if (m_ProjectionMode == STATIC_OVERLAY_PROJECT_TARGETS && world)
	{
		for (int32 id : m_ProjectionTargets)
			CollectTargetNodeIds(world->FindNodeByNodeID(id), &targetIds);
	}

	for (int g = 0; g < groupCount; ++g)
	{
		const StaticOverlayPolygonGroup_t* group = data.GetGroup(g);
		StaticOverlayLayer_t& record = (*records)[g];
		record.m_nKind = m_ProjectionMode;
		record.m_flValue = m_flProjectionFar;
		record.m_nValue = m_nRenderOrder;
		record.m_nByte = m_bProjectOnBackFaces ? 1 : 0;
		record.m_flAngle = m_flBackFacingAngle;
		record.m_nByte2 = m_bUseBaseNormals ? 1 : 0;
		record.m_nByte3 = m_bDisabledInLowQuality ? 1 : 0;
		record.m_Color[0] = tint.r();
		record.m_Color[1] = tint.g();
		record.m_Color[2] = tint.b();
		record.m_Color[3] = tint.a();
		record.m_MaterialName = GetResourceHandleName(group->m_hMaterial.Get());
		record.m_nFlags = int32(adjustWord);
		record.m_vExtent = lightingOrigin;
		record.m_Name = lightingOriginName ? lightingOriginName : "";
		SetOverlayNodeIds(record, targetIds.Base(), targetIds.Count());

		const int polygonCount = group->m_Polygons.Count();
		// Records are reused: polygons of an earlier fill must not survive into this one.
		record.m_Parts.RemoveAll();
		SetOverlayPartCount(record, polygonCount);
		for (int p = 0; p < polygonCount; ++p)
		{
			const CTriangulatedPolygon& polygon = group->m_Polygons[p];
			const int n = polygon.m_Points.Count();
			SetOverlayPartVertices(record, p, n, polygon.m_Points.Base(),
				polygon.m_UVs.Count() == n ? polygon.m_UVs.Base() : nullptr,
				polygon.m_TintColors.Count() == n ? polygon.m_TintColors.Base() : nullptr,
				polygon.m_BlendParams.Count() == n ? polygon.m_BlendParams.Base() : nullptr);
		}
	}
}
