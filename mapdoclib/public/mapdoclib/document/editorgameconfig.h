// The game configuration of the editor library: the game data of the current mod plus the "Dravik" block of its
// gameinfo.gi (merged with scripts/dravikinfo.txt), and the process-wide active configuration with the world extents
// derived from it.
#pragma once

#include <gamedata/gamedata.h>
#include <plinth0/color.h>
#include <plinth0/utlstring.h>

class CBufferString;
class KeyValues;

// The builders a map build runs when the mod names none, in gameinfo order.
enum EditorMapBuilder_t : int32
{
	EDITOR_MAP_BUILDER_WORLD = 0,
	EDITOR_MAP_BUILDER_PHYS,
	EDITOR_MAP_BUILDER_VIS,
	EDITOR_MAP_BUILDER_LOD,
	EDITOR_MAP_BUILDER_GRIDNAV,
	EDITOR_MAP_BUILDER_NAV,
	EDITOR_MAP_BUILDER_BAKEDLIGHTING,
	EDITOR_MAP_BUILDER_CAREVERB,
	EDITOR_MAP_BUILDER_CAPATHS,
	EDITOR_MAP_BUILDER_CACUSTOMDATA,
	EDITOR_MAP_BUILDER_COUNT
};

// Loader results: 0 success, 1 fatal, 2 success with a warning.
enum EditorConfigResult_t : int32
{
	EDITOR_CONFIG_OK = 0,
	EDITOR_CONFIG_FATAL = 1,
	EDITOR_CONFIG_WARNING = 2,
};

class CEditorGameConfig : public GameData
{
public:
	static constexpr int kPathLength = 260;
	static constexpr int kFeatureSetCount = 9;

	CEditorGameConfig();
	~CEditorGameConfig();
	CEditorGameConfig(const CEditorGameConfig&) = delete;
	CEditorGameConfig& operator=(const CEditorGameConfig&) = delete;

	// Reads the parsed gameinfo.gi of the application object; errorText (may be null) gets the message of 1 or 2.
	int Load(CUtlString* errorText);
	// The same on a given gameinfo tree (null: no tree); Load hands it the application's tree. The game data itself
	// is always read as the application's gameinfo names it.
	int LoadFromGameInfoTree(KeyValues* gameInfo, CUtlString* errorText);

	bool IsFeatureSetEnabled(uint32 mask) const;
	// The feature-set names in row order (row = stored index).
	static const char* GetFeatureSetName(int index);

	float GetDefaultTextureScale() const { return m_flDefaultTextureScale; }
	// The size mesh texturing assumes for a texture whose real size it cannot get.
	float GetDefaultTextureWorldSize() const { return 128.0f / m_flDefaultTextureScale; }
	bool IsLatticeDeformerEnabled() const { return m_bLatticeDeformerEnabled; }
	float GetOverlayBoxSize() const { return m_flOverlayBoxSize; }
	bool IsSmartPropInstanceRenderingEnabled() const { return m_bSmartPropInstanceRendering; }
	Color GetTileGridBlendDefaultColor() const { return m_TileGridBlendDefaultColor; }
	bool GetTileGridBlendOrderBGRA() const { return m_bTileGridBlendOrderBGRA; }
	bool UseFirstAnimationAsDefault() const { return m_bUseFirstAnimationAsDefault; }
	bool UsesBakedLightingPerVertex() const { return m_bUsesBakedLightingPerVertex; }

	float m_flDefaultTextureScale = 0.25f;
	char m_szGameName[kPathLength] = {};
	char m_szDefaultPointEntity[kPathLength] = {};
	char m_szDefaultSolidEntity[kPathLength] = {};
	char m_szDefaultPathEntity[kPathLength] = {};
	char m_szNavMarkupEntity[kPathLength] = {};
	char m_szDefaultGridTileSet[kPathLength] = {};
	char m_szDefaultGridTileSet2[kPathLength] = {};
	char m_szAddonMapCommand[kPathLength] = {};
	bool m_bAddonMapCommandIsAddonImplied = false;
	CUtlString m_PostMapLoadCommands;
	CUtlString m_RequiredGameEntities;
	CUtlString m_Required3dSkyboxEntities;
	bool m_bSkybox3dInMainView = false;
	int32 m_nGameFeatureSet = 0;
	bool m_DefaultMapBuilders[EDITOR_MAP_BUILDER_COUNT] = {};
	int32 m_nMaxTreeCount = -1;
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
	int32 m_nShadowAtlasWidth = 0;
	int32 m_nShadowAtlasHeight = 0;
	int32 m_nShadowMapMaxSize = 0;
	bool m_bTimeSlicedShadowMapRendering = false;
	bool m_bBuildWorldSurfaceEffects = false;
	bool m_bSpatialAudioEnabled = false;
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
	// Called with the configuration after its game data loaded; may be empty.
	void (*m_pfnOnGameDataLoaded)(CEditorGameConfig* config) = nullptr;
	bool m_bSmartPropInstanceRendering = false;
};

// The grid-navigation values the active configuration publishes.
struct EditorGridNavSettings_t
{
	bool m_bPresent = false;
	float m_flEdgeSize = 0.0f;
	float m_flOffsetX = 0.0f;
	float m_flOffsetY = 0.0f;
	float m_flPickHeight = 0.0f;
};

// The process-wide values owned by the configuration.
void SetActiveGameConfig(CEditorGameConfig* config);
CEditorGameConfig* GetActiveGameConfig();
// The configuration in its built state, active until another is set.
CEditorGameConfig* GetDefaultGameConfig();
void PublishGridNavSettings(bool present, float edgeSize, float offsetX, float offsetY, float pickHeight);
const EditorGridNavSettings_t& GetGridNavSettings();
float GetWorldMaxCoord();
float GetWorldMinCoord();
float GetMaxTraceLength();
float GetGridDisplayExtentPositive();
float GetGridDisplayExtentNegative();
