// A resource item for smart-prop tests: it has a tool model instance of a given model handle (or none) and counts
// the geometry requests it receives.
#pragma once

#include <mapdoclib/smartprop/smartpropresourceitem.h>
#include <toolrenderutils/toolmodel.h>

class CSmartPropTestItem final : public CSmartPropResourceItem
{
public:
	// The model of the handle (none for null) through the installed resource system.
	explicit CSmartPropTestItem(ToolResourceHandle_t model)
	{
		m_Instance.Init(0, "");
		m_Instance.SetModel(model);
	}
	void GetBounds(Vector& mins, Vector& maxs) const override { m_Instance.GetBounds(mins, maxs); }
	void HitTest(CHitTestContext*, CMapNode*, const CMapSmartPropInstance*, int32, const matrix3x4_t&,
		const CLatticeDeformer*) const override
	{
	}
	void GatherGeometry(MapGeometryQuery_t*, int32, const matrix3x4_t&, const CLatticeDeformer*, void*, void*, void*,
		void*) const override
	{
		++m_nGatherCalls;
	}
	void GatherBakeGeometry(int32, const matrix3x4_t&, const CLatticeDeformer*, CUtlVector<Vector>*,
		CUtlVector<Vector>*, CUtlVector<int32>*) const override
	{
	}
	uint32 GetVertexCount() const override { return 0; }
	int32 ApplyVertexData(CMapSmartPropInstance*, const SmartPropPart_t&, int32, const Vector4D*, int32) const override
	{
		return 0;
	}
	void CollectAssetReferences(MapAssetReferenceList_t*) const override {}
	bool UsesResource(ToolResourceHandle_t) const override { return false; }
	CBaseToolsModelInstance* GetModelInstance() const override { return &m_Instance; }

	mutable CBaseToolsModelInstance m_Instance;
	mutable int m_nGatherCalls = 0;
};
