// The editor's game configuration: its game data and the settings of the gameinfo's editor block.
#pragma once

#include <gamedata/gamedata.h>

class IEditorGameConfigLoadListener;

class CEditorGameConfig
{
public:
	CEditorGameConfig();
	CEditorGameConfig(const CEditorGameConfig&) = delete;
	CEditorGameConfig& operator=(const CEditorGameConfig&) = delete;

	GameData& GetGameData() { return m_GameData; }
	bool IsSkybox3dInMainView() const { return m_bSkybox3dInMainView; }
	float GetDefaultMeshSimplification() const { return m_flDefaultMeshSimplification; }

	GameData m_GameData;
	float m_flDefaultTextureScale = 0.25f;
	char m_szGameName[260] = {};
	char m_szDefaultPointEntity[260] = {};
	char m_szDefaultSolidEntity[260] = {};
	char m_szDefaultPathEntity[260] = {};
	char m_szNavMarkupEntity[260] = {};
	char m_szDefaultGridTileSet[260] = {};
	char m_szDefaultGridTileSet2[260] = {};
	char m_szAddonMapCommand[260] = {};
	bool m_bAddonMapCommandIsAddonImplied = false;
	CUtlString m_PostMapLoadCommands;
	CUtlString m_RequiredGameEntities;
	CUtlString m_Required3dSkyboxEntities;
	bool m_bSkybox3dInMainView = false;
	int32 m_nGameFeatureSet = 0;
	// world, phys, vis, lod, gridnav, nav, bakedlighting, careverb, capaths, cacustomdata
	bool m_bMapBuilders[10] = {};
	int32 m_nMaxTrees = -1;
	float m_flOverlayBoxSize = 0.0f;
	bool m_bTileMeshesEnabled = false;
	bool m_bUsesBakedLighting = false;
	bool m_bUsesBakedLightingPerVertex = false;
	bool m_bVolumetricFog = false;
	bool m_bWindController = false;
	bool m_bGradientFog = false;
	bool m_bTileGridSupportsBlendHeight = false;
	bool m_bTileGridBlendOrderBGRA = false;
	Color m_TileGridBlendDefaultColor{0, 0, 0, 255};
	// Set by the loader only; zero until it runs.
	int32 m_nShadowAtlasWidth = 0;
	int32 m_nShadowAtlasHeight = 0;
	int32 m_nShadowMapMaxSize = 0;
	bool m_bTimeSlicedShadowMapRendering = false;
	bool m_bBuildWorldSurfaceEffects = false;
	bool m_bAudioSimulationEnabled = false;
	float m_flDefaultMeshSimplification = 0.0f;
	bool m_bBakeOnlyCubemaps = false;
	bool m_bTerrainTools = false;
	CUtlString m_DefaultGrassMaterial;
	bool m_bVertexNormalPaintEnabled = false;
	bool m_bSupportsDisplacementMapping = false;
	float m_flDisplacementMappingSelectionDepthBias = 0.0f;
	bool m_bLatticeDeformerEnabled = false;
	bool m_bUseFirstAnimationAsDefault = false;
	int32 m_nGameDefaultFarZ = -1;
	bool m_bSparseShadowTrees = false;
	IEditorGameConfigLoadListener* m_pLoadListener = nullptr;
	bool m_bSmartPropInstanceRendering = false;
};

// The process-wide active configuration; a default one until a document makes its own active. Never null.
CEditorGameConfig* GetActiveGameConfig();
// Makes a configuration active (null: back to the default one).
void SetActiveGameConfig(CEditorGameConfig* config);
