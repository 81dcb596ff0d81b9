// Spawn groups and world layers: groups whose entities compile into an entity lump of their own, so that the game can
// spawn them apart from the rest of the map. A world layer names its lump after its layer name and starts suppressed
// unless an entity of the document enables it.
#pragma once

#include <mapdoclib/instances/mapgroup.h>

class CMapSpawnGroup : public CMapGroup
{
	DECLARE_MAP_CLASS(CMapSpawnGroup, CMapGroup)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;

	// "map_sg_" followed by the group's element name.
	bool GetEntityLumpName(CUtlString* out) override;
	const char* GetDescription() const override;

private:
	mutable char m_szSpawnGroupDescription[48] = {};
};

class CMapWorldLayer : public CMapSpawnGroup
{
	DECLARE_MAP_CLASS(CMapWorldLayer, CMapSpawnGroup)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;

	void OnConstruction() override;
	// "world_layer_" followed by the layer name, for both.
	bool GetEntityLumpName(CUtlString* out) override;
	bool GetWorldLayerName(CUtlString* out) override;
	bool IsSuppressedByLayer() const override { return m_bSuppressed; }
	// Suppressed unless a visible entity of the document names this layer (ignoring case) and has spawnflags bit 0.
	void RegisterRenderables(CMapDoc* doc) override;
	const char* GetDescription() const override;
	const MapNodeExtraAttributeList_t* GetExtraAttributeList() const override;

	const char* GetWorldLayerNameText() const;
	// A different text (compared with case) is stored and announced as a description change.
	void SetWorldLayerName(const char* name);

private:
	CUtlSymbolLarge m_WorldLayerName;
	bool m_bSuppressed = false;
	mutable CUtlString m_LayerDescription;
};

CMapSpawnGroup* CreateMapSpawnGroup(DmFileHandle_t file, const char* name, const char* sourceFile, int line);
CMapWorldLayer* CreateMapWorldLayer(DmFileHandle_t file, const char* name, const char* sourceFile, int line);
