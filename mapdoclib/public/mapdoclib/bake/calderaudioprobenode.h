// CCalderAudioProbeNode: one acoustic probe, a point with an influence radius at which the acoustic bake samples the
// scene. It shows a sphere helper of its radius while it is selected on its own and a small marker otherwise; probes
// sit under probe generation volumes, whose selection refreshes their markers.
#pragma once

#include <mapdoclib/bake/bakenodeeventregistration.h>
#include <mapdoclib/nodes/mapnode.h>

class CDmAttribute;
struct EventMapNodeAttributeValueChanged_t;

class CCalderAudioProbeNode : public CMapNode
{
	DECLARE_MAP_CLASS(CCalderAudioProbeNode, CMapNode)

	static constexpr float kDefaultRadius = 32.0f;

	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;
	const char* GetDescription() const override { return "Calder Audio Probe"; }

	void OnConstruction() override;
	void OnDestruction() override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	void OnSelectionStateChanged(int32 state) override;
	const MapNodeExtraAttributeList_t* GetExtraAttributeList() const override;
	void RebuildHelpers(bool flags) override;

	float GetRadius() const { return m_flRadius; }
	// Through the data model: recorded for undo and notified.
	void SetRadius(float radius);
	// Sets every helper's "Radius" key to the radius the probe shows now, and redraws.
	void RefreshHelperRadius();
	const CBakeNodeEventRegistration& GetEventRegistration() const { return m_Registration; }
	CBakeNodeEventRegistration& GetEventRegistration() { return m_Registration; }

	static void OnAttributeValueChanged(void* self, const EventMapNodeAttributeValueChanged_t* event);

private:
	CBakeNodeEventRegistration m_Registration;
	float m_flRadius = kDefaultRadius;
	CDmAttribute* m_pRadiusAttribute = nullptr;
};
