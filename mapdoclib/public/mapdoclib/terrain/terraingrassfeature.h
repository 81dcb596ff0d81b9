// CMapTerrainGrass: a terrain feature that covers the terrain with grass cards of one material. It holds no geometry:
// its height, density and tint inputs are sampled per 256-unit tile, either for the editor's grass tiles or for the
// map build's grass export (CMapTerrain::BuildGrassData).
#pragma once

#include <keyvalues3/resourcehandle.h>
#include <mapdoclib/terrain/terrainelement.h>
#include <mapdoclib/terrain/terraininput.h>
#include <mathlib/matrix3x4.h>

class CMapTerrain;
struct TerrainGrassGroup_t;

// What the grass export writes for one non-empty tile of one group. The record and its four arrays are allocated
// with the global allocator and belong to whoever received them (FreeGrassTileBuildData frees all five).
struct GrassTileBuildData_t
{
	matrix3x4_t m_Transform;
	char m_MaterialNames[4][260];
	int32 m_nSampleCount;
	uint16* m_pHeights;
	uint8* m_pDensity;
	uint8* m_pNormals;
	uint8* m_pTint;
};

GrassTileBuildData_t* AllocGrassTileBuildData();
void FreeGrassTileBuildData(GrassTileBuildData_t* data);

class CMapTerrainGrass : public CMapTerrainFeature
{
	DECLARE_MAP_CLASS(CMapTerrainGrass, CMapTerrainFeature)

	static const CMapClassInfo& GetClassInfo();
	static CMapNode* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	static void GetAttributeTable_CMapTerrainGrass(CUtlVector<IBaseToolAttr*>* out);
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;

	void OnConstruction() override;
	void OnDestruction() override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	void PostLoadFromFile() override;
	const char* GetDescription() const override { return "Grass"; }

	void GetInputs(CUtlVector<CTerrainInput*>* out) override;
	void OnInputChanged(CTerrainInput* input) override;
	void PerformUpdate(const CUtlVector<ITerrainElementUpdateJob*>* finishedJobs,
		const CUtlVector<TerrainUpdateRecord*>* sourceRecords, CUtlVector<TerrainRegion_t>* outRegions) override;
	bool CollapseFeature() override { return false; }

	const char* GetMaterialName() const { return m_MaterialName.Get() ? m_MaterialName.Get() : ""; }
	// Empty releases the material; a name equal ignoring case changes nothing; another is loaded and redrawn.
	void SetMaterialName(const char* name);
	ResourceHandle_t GetMaterial() const { return m_hMaterial; }

	CTerrainInput m_HeightInput;
	CTerrainInput m_DensityInput;
	CTerrainInput m_TintInput;

private:
	CUtlString m_MaterialName;
	ResourceHandle_t m_hMaterial = nullptr;
};

// Every grass feature below the terrain at any depth (groups included), depth first in child order.
void CollectTerrainGrassFeatures(CMapTerrain* terrain, CUtlVector<CMapNode*>* out);
// One grouping step: the feature joins the first group with room and the same height and tint sources, else starts
// a new group.
void AddGrassFeatureToGroups(CMapTerrainGrass* feature, CUtlVector<TerrainGrassGroup_t>* groups);
