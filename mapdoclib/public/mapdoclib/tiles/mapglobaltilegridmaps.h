// The document-wide fog opacity, water flow and fog flow maps of all Orra tile grids: each grid's export merges its
// samples in so that the strongest contribution survives, the node saves them as attributes and hands them to map
// builders through its build-data slot.
#pragma once

#include <mapdoclib/nodes/mapnode.h>

// Filled by BuildGlobalTileGridMaps; the receiver owns the three blocks afterwards (FreeGlobalTileGridMapsData).
struct GlobalTileGridMapsData_t
{
	int32 m_nWidth = 0;
	int32 m_nHeight = 0;
	uint8* m_pOpacity = nullptr; // width x height bytes
	uint8* m_pFlow = nullptr; // width x height x 4 bytes: the three stored bytes, then 0
	uint8* m_pFogFlow = nullptr; // laid out like m_pFlow
};

// Frees the three blocks of a filled record and nulls them.
void FreeGlobalTileGridMapsData(GlobalTileGridMapsData_t* data);

class CMapGlobalTileGridMaps : public CMapNode
{
	// Not DECLARE_MAP_CLASS: by map class the node is only its own class, not a kind of "CMapNode".
	DECLARE_MAP_ELEMENT_CLASS(CMapGlobalTileGridMaps, CMapNode)
	static const char* StaticMapClassName() { return "CMapGlobalTileGridMaps"; }
	const char* GetMapClassName() const override { return "CMapGlobalTileGridMaps"; }
	bool IsMapClass(const char* name) const override { return MapClassNameEquals(name, "CMapGlobalTileGridMaps"); }
	bool IsKindOfMapClass(const char* name) const override { return IsMapClass(name); }
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	// The class name only, without regard to case.
	bool IsKindOfMapClassByName(const char* className) const override;

	// A new node in the file of the parent's document, added to it under parent; null when parent is in no document.
	static CMapGlobalTileGridMaps* Create(CMapNode* parent);

	~CMapGlobalTileGridMaps() override;
	void OnConstruction() override;
	// Takes the size and the opacity of another node of this class; its flow maps stay as they are.
	void CopyFrom(CMapNode* other, int32 flags) override;
	// Fills a GlobalTileGridMapsData_t; false for an empty or unusable size or a game without the feature.
	bool BuildGlobalTileGridMaps(void* out) override;

	// Each merge sets the size; a stored map of another sample count is replaced by the new one. Opacity keeps the
	// smaller byte; the flow maps keep the component farther from 128 and the larger amount.
	void MergeOpacity(int width, int height, const uint8* values);
	void MergeFlowMap(int width, int height, const uint8* values);
	void MergeFogFlowMap(int width, int height, const uint8* values);

	int32 GetWidth() const { return m_nWidth; }
	int32 GetHeight() const { return m_nHeight; }
	const CUtlVector<uint8>& GetOpacityValues() const { return m_OpacityValues; }
	const CUtlVector<uint8>& GetFlowMapValues() const { return m_FlowMapValues; }
	const CUtlVector<uint8>& GetFogFlowMapValues() const { return m_FogFlowMapValues; }

private:
	void SetSize(int width, int height);
	void MergeFlowValues(const char* attribute, int width, int height, const uint8* values);

	int32 m_nWidth = 0;
	int32 m_nHeight = 0;
	CUtlVector<uint8> m_OpacityValues;
	CUtlVector<uint8> m_FlowMapValues;
	CUtlVector<uint8> m_FogFlowMapValues;
};
