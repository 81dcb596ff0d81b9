// The volumes that say where acoustic probes are generated: CCalderAudioProbeGenerationVolume, an oriented box with
// the probe spacing and height and the uses of its probes, and CCalderAudioProbeExclusionVolume, a box in which no
// probes are wanted. Their settings are element attributes, so the map file, copies and undo keep them; the generation
// itself belongs to the acoustic bake tooling.
#pragma once

#include <mapdoclib/bake/bakenodeeventregistration.h>
#include <mapdoclib/nodes/mapnode.h>

class CDmAttribute;
struct EventMapNodeAttributeValueChanged_t;

class CCalderAudioProbeGenerationVolume : public CMapNode
{
	DECLARE_MAP_CLASS(CCalderAudioProbeGenerationVolume, CMapNode)

	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;

	void OnConstruction() override;
	void OnDestruction() override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	void RebuildHelpers(bool flags) override;
	const MapNodeExtraAttributeList_t* GetExtraAttributeList() const override;
	// Selecting the volume refreshes the markers of its probes.
	void OnSelectionStateChanged(int32 state) override;

	// The settings; the setters go through the data model.
	Vector GetSize() const { return m_vSize; }
	float GetSpacing() const { return m_flSpacing; }
	float GetHeight() const { return m_flHeight; }
	bool GetUseForReverb() const { return m_bUseForReverb; }
	bool GetUseForPathing() const { return m_bUseForPathing; }
	bool GetUseForCustomBake() const { return m_bUseForCustomBake; }
	bool GetFilterUsingExclusionVolumes() const { return m_bFilterUsingExclusionVolumes; }
	bool GetFilterUsingNavMesh() const { return m_bFilterUsingNavMesh; }
	void SetSize(const Vector& size);
	void SetSpacing(float spacing);
	void SetHeight(float height);
	void SetUseForReverb(bool use);
	void SetUseForPathing(bool use);
	void SetUseForCustomBake(bool use);
	void SetFilterUsingExclusionVolumes(bool filter);
	void SetFilterUsingNavMesh(bool filter);

	const CBakeNodeEventRegistration& GetEventRegistration() const { return m_Registration; }
	static void OnAttributeValueChanged(void* self, const EventMapNodeAttributeValueChanged_t* event);

private:
	Vector m_vSize{0.0f, 0.0f, 0.0f};
	CDmAttribute* m_pSizeAttribute = nullptr;
	float m_flSpacing = 0.0f;
	CDmAttribute* m_pSpacingAttribute = nullptr;
	float m_flHeight = 0.0f;
	CDmAttribute* m_pHeightAttribute = nullptr;
	bool m_bUseForReverb = false;
	CDmAttribute* m_pUseForReverbAttribute = nullptr;
	bool m_bUseForPathing = false;
	CDmAttribute* m_pUseForPathingAttribute = nullptr;
	bool m_bUseForCustomBake = false;
	CDmAttribute* m_pUseForCustomBakeAttribute = nullptr;
	bool m_bFilterUsingExclusionVolumes = false;
	CDmAttribute* m_pFilterUsingExclusionVolumesAttribute = nullptr;
	bool m_bFilterUsingNavMesh = false;
	CDmAttribute* m_pFilterUsingNavMeshAttribute = nullptr;
	CBakeNodeEventRegistration m_Registration;
};

class CCalderAudioProbeExclusionVolume : public CMapNode
{
	DECLARE_MAP_CLASS(CCalderAudioProbeExclusionVolume, CMapNode)

	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;

	void OnConstruction() override;
	void OnDestruction() override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	void RebuildHelpers(bool flags) override;
	const MapNodeExtraAttributeList_t* GetExtraAttributeList() const override;

	Vector GetSize() const { return m_vSize; }
	void SetSize(const Vector& size);

	const CBakeNodeEventRegistration& GetEventRegistration() const { return m_Registration; }
	static void OnAttributeValueChanged(void* self, const EventMapNodeAttributeValueChanged_t* event);

private:
	Vector m_vSize{0.0f, 0.0f, 0.0f};
	CDmAttribute* m_pSizeAttribute = nullptr;
	CBakeNodeEventRegistration m_Registration;
};
