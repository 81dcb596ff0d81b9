// CCalderAudioImportedProbeNode: one acoustic probe brought back from a bake. It holds the probe's baked data
// (reverberation, pathing, occlusion, dimensions, materials), which the probe-data provider of its parent box writes,
// shows it read-only in its property table, and is visible and pickable only while its box shows its kind of data.
#pragma once

#include <mapdoclib/bake/calderaudiorecords.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mathlib/vector.h>

class CCalderAudioImportedProbeBoxNode;
struct CalderAudioProbeDrawInput_t;

class CCalderAudioImportedProbeNode : public CMapNode
{
	DECLARE_MAP_CLASS(CCalderAudioImportedProbeNode, CMapNode)

	static const CMapClassInfo& GetClassInfo();
	static const char* ToolAttrClassName() { return "CCalderAudioImportedProbeNode"; }
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;
	const char* GetDescription() const override { return "Calder Audio Imported Probe"; }

	// Node operations -----------------------------------------------------------------------------------------------
	void OnConstruction() override;
	// Baked data stays where the bake put it: a file's lock switch does not unlock the node.
	void PostLoadFromFile() override;
	IToolAttr_Table* GetClassToolAttrTable() override { return CMapNode::GetClassToolAttrTable(); }
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;
	static void GetAttributeTable_CCalderAudioImportedProbeNode(CUtlVector<IBaseToolAttr*>* out);
	bool IsLassoSelectable() const override { return m_nProbeType == m_nDisplayedProbeType; }
	bool CanBeCopied() const override { return false; }
	bool SupportsCloning() const override { return false; }
	bool CanBeDeleted() const override { return false; }
	bool IsSelectableInViewport() const override { return false; }
	bool IsEditable() const override { return false; }
	bool CanRecordUndo() override { return false; }
	// The probe's sphere, coloured and sized by its kind of data, with the lines and texts of a probe selected alone.
	void Render(CToolRenderContext* context) override;
	// Only while the box shows this probe's kind: a screen pick of the marker in an orthographic view, else the
	// query segment against the marker sphere.
	void HitTest(CHitTestContext* context) override;
	// Shown only while the box shows this probe's kind of data, and then only clustered probes when the box asks
	// for them (and only the others when it does not); the node's own filter decides the rest.
	bool PassesVisibilityFilter(uint32 flags) const override;
	// Clustered: no probe index of its own, but a cluster.
	bool IsClustered() const { return m_nProbeIndex < 0 && m_nClusterIndex >= 0; }

	// Set by the parent box -----------------------------------------------------------------------------------------
	void SetIsSource(bool isSource);
	void SetDisplayedProbeType(int32 type);
	void SetRenderClusteredProbesOnly(bool clusteredOnly);
	void SetRenderProbeRadius(bool render);
	bool IsSource() const { return m_bIsSource; }
	int32 GetDisplayedProbeType() const { return m_nDisplayedProbeType; }
	bool GetRenderClusteredProbesOnly() const { return m_bRenderClusteredProbesOnly; }
	bool GetRenderProbeRadius() const { return m_bRenderProbeRadius; }

	// The parent when it is an imported probe box, else null.
	CCalderAudioImportedProbeBoxNode* GetParentBox() const;
	// Selected, with a parent that is not.
	bool IsSelectedAlone() const;
	// What the drawing of the probe is computed from.
	void GetDrawInput(CalderAudioProbeDrawInput_t* out) const;

	// The baked data, written by the probe-data provider --------------------------------------------------------------
	CalderAudioImportedProbeType_t m_nProbeType = CALDERAUDIO_PROBE_REVERB;
	int32 m_nProbeIndex = -1;
	int32 m_nClusterIndex = -1;
	int32 m_nMovableReverbIndex = -1;
	float m_flProbeRadius = 3.0f;
	CCalderAudioBandValues m_reverbTimes;
	CCalderAudioSignal m_IR;
	CCalderAudioAmbisonicValues m_pathingCoeffs;
	CCalderAudioBandValues m_pathingEQ;
	float m_flPathingDistanceRatio = 1.0f;
	Vector m_vPathingDirection{1.0f, 0.0f, 0.0f};
	float m_flOcclusionValue = 0.0f;
	float m_flOcclusionDeviation = 0.0f;
	float m_flOcclusionDistanceRatio = 0.0f;
	float m_flOcclusionReflectionRatio = 0.0f;
	// Compared with m_flDimensionsInOutValue when drawing: above it the space counts as inside.
	float m_flInOutThreshold = 0.0f;
	float m_flDimensionsInOutValue = 0.0f;
	float m_flDimensionsSizeValue = 0.0f;
	CUtlVector<float> m_vDimensionsOutsideField;
	CUtlVector<float> m_vDimensionsInsideSizeField;
	// Entry i of a distance list belongs to entry i of its direction list.
	CUtlVector<float> m_OutsideDistances;
	CUtlVector<Vector> m_OutsideDirections;
	CUtlVector<float> m_InsideDistances;
	CUtlVector<Vector> m_InsideDirections;
	CCalderAudioMaterialValues m_materialsValues;
	// The radius of the unselected marker and of the picking sphere.
	float m_flDisplayRadius = 12.0f;

private:
	int32 m_nDisplayedProbeType = CALDERAUDIO_PROBE_REVERB;
	bool m_bRenderProbeRadius = false;
	bool m_bRenderClusteredProbesOnly = false;
	bool m_bIsSource = false;
};
