// CCalderAudioImportedProbeBoxNode: the parent of the probes an acoustic bake produced, brought back for inspection.
// It chooses which kind of baked data its probes show, whether they draw their radius, whether only clustered probes
// are shown and which probe is the source of source-dependent data, and it asks its probe-data provider for the data
// of the probe the user selects. Baked data takes no part in undo and cannot be copied, deleted or moved.
#pragma once

#include <mapdoclib/bake/calderaudiorecords.h>
#include <mapdoclib/nodes/mapnode.h>

class IAudioProbeDataProvider;
class CCalderAudioImportedProbeNode;

class CCalderAudioImportedProbeBoxNode : public CMapNode
{
	DECLARE_MAP_CLASS(CCalderAudioImportedProbeBoxNode, CMapNode)

	static const CMapClassInfo& GetClassInfo();
	static const char* ToolAttrClassName() { return "CCalderAudioImportedProbeBoxNode"; }
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;
	const char* GetDescription() const override { return "Calder Audio Imported Probe Box"; }

	// Node operations -----------------------------------------------------------------------------------------------
	void OnConstruction() override;
	// Baked data stays where the bake put it: a file's lock switch does not unlock the node.
	void PostLoadFromFile() override;
	void OnDestruction() override;
	IToolAttr_Table* GetClassToolAttrTable() override { return CMapNode::GetClassToolAttrTable(); }
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;
	static void GetAttributeTable_CCalderAudioImportedProbeBoxNode(CUtlVector<IBaseToolAttr*>* out);
	bool CanBeCopied() const override { return false; }
	bool SupportsCloning() const override { return false; }
	bool CanBeDeleted() const override { return false; }
	bool IsSelectableInViewport() const override { return false; }
	bool IsEditable() const override { return false; }
	bool CanRecordUndo() override { return false; }
	void RegisterRenderables(CMapDoc* doc) override;
	// Loads the selected probe's data when asked to; never asks for a redraw and stays registered.
	int32 FrameUpdateNode() override;
	void OnSelectionStateChanged(int32 state) override;
	void OnDescendantSelectionChanged() override { m_bDirty = true; }

	// Settings ------------------------------------------------------------------------------------------------------
	CalderAudioImportedProbeType_t GetSelectedProbeType() const { return m_nSelectedProbeType; }
	void SetSelectedProbeType(CalderAudioImportedProbeType_t type);
	bool GetRenderProbeRadius() const { return m_bRenderProbeRadius; }
	void SetRenderProbeRadius(bool render);
	bool GetRenderClusteredProbesOnly() const { return m_bRenderClusteredProbesOnly; }
	// Stored in every case; handed to the probes only while the clustered-data check holds.
	void SetRenderClusteredProbesOnly(bool clusteredOnly);
	int32 GetProbeIndexSource() const { return m_nProbeIndexSource; }
	// Ignored unless pathing or occlusion data is shown.
	void SetProbeIndexSource(int32 probeIndex);
	bool GetLiveAudition() const { return m_bLiveAudition; }
	void SetLiveAudition(bool live);
	float GetReverbScale() const { return m_flReverbScale; }
	void SetReverbScale(float scale);
	// Reverb data shown and the provider holds clustered data.
	bool HasClusteredData() const;

	IAudioProbeDataProvider* GetProvider() const { return m_pProvider; }
	void SetProvider(IAudioProbeDataProvider* provider) { m_pProvider = provider; }
	bool IsDirty() const { return m_bDirty; }
	// Loads the data of the first selected child probe once after each change that asks for it.
	void UpdateSelectedProbe();

	// Sends the attribute-list event for one node through its document (the property editor rebuilds its panel).
	static void NotifyAttributeListChanged(CMapNode* node);

private:
	// The imported probes among the children, in child order.
	void CollectProbes(CUtlVector<CCalderAudioImportedProbeNode*>* out) const;

	CalderAudioImportedProbeType_t m_nSelectedProbeType = CALDERAUDIO_PROBE_REVERB;
	bool m_bDirty = true;
	int32 m_nProbeIndexSource = 0;
	IAudioProbeDataProvider* m_pProvider = nullptr;
	bool m_bRenderProbeRadius = false;
	bool m_bRenderClusteredProbesOnly = false;
	bool m_bLiveAudition = false;
	float m_flReverbScale = 1.0f;
};
