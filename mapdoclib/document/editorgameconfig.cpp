// The game configuration: the "Dravik" block of gameinfo.gi (with scripts/dravikinfo.txt merged in) read key by key,
// the game data of the mod, and the process-wide active configuration with the world extents.
#include <mapdoclib/document/editorgameconfig.h>

#include "../nodes/mapdoclog.h"

#include <appframework/iapplication.h>
#include <appframework/interfaces.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/gameinfo.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_math.h>
#include <plinth0/strtools_text.h>

#include <cctype>
#include <cstring>
#include <strings.h>

namespace
{
// Reads the game's editor configuration and publishes the process-wide values that go with it.
// Load takes the gameinfo tree from the application, and LoadFromGameInfoTree reads its keys with
// defaults before loading the game data. SetActiveGameConfig chooses the active configuration and
// refreshes the extents and grid navigation settings in one shared state, which the free getters
// read. Until it is called they give that state's built-in values. A name's position in this table
// is the feature set number used by IsFeatureSetEnabled.
const char* const s_FeatureSetNames[CEditorGameConfig::kFeatureSetCount] = {
	"Generic", "Generic Internal", "Arena", "Campaign", "Tactics", "Survival", "Racing", "Puzzle", "Sandbox",
};

struct MapBuilderRow_t
{
	const char* m_pName;
	bool m_bDefault;
};
// The row index is also the index into m_DefaultMapBuilders, so the order matters to whoever reads
// that array. The flag is the value used when gameinfo does not mention the builder.
const MapBuilderRow_t s_MapBuilders[EDITOR_MAP_BUILDER_COUNT] = {
	{"world", true}, {"phys", true}, {"vis", true}, {"lod", false}, {"gridnav", false}, {"nav", false},
	{"bakedlighting", false}, {"careverb", false}, {"capaths", false}, {"cacustomdata", false},
};

void CopyFixed(char (&out)[CEditorGameConfig::kPathLength], const char* text)
{
	_Z_strncpy(out, text ? text : "", CEditorGameConfig::kPathLength);
}

// Backslashes become slashes, leading slashes become blanks, leading white space goes: a relative path remains.
void NormalisePath(char (&path)[CEditorGameConfig::kPathLength])
{
	for (char& c : path)
	{
		if (c == '\\')
			c = '/';
	}
	// Only the leading run is blanked, for the white space step to remove: "\tiles\set" becomes
	// "/tiles/set", then " tiles/set", then "tiles/set".
	for (char* p = path; *p == '/'; ++p)
		*p = ' ';
	const char* start = path;
	while (*start && std::isspace(static_cast<unsigned char>(*start)))
		++start;
	// The two ranges overlap, hence memmove; the extra byte carries the terminator along.
	if (start != path)
		std::memmove(path, start, std::strlen(start) + 1);
}

bool ReadTruth(KeyValues* block, const char* key, bool def)
{
	// A missing block gives the default, so callers may pass the result of a failed FindKey. Any
	// integer other than 0 is true.
	return block ? block->GetInt(key, def ? 1 : 0) != 0 : def;
}

struct ActiveConfigState_t
{
	// Not owned. Null until the first SetActiveGameConfig; GetActiveGameConfig then falls back to
	// the default configuration.
	CEditorGameConfig* m_pActive = nullptr;
	float m_flMaxCoord = 4096.0f;
	float m_flMinCoord = -4096.0f;
	float m_flMaxTraceLength = (4096.0f - -4096.0f) * 1.7321f;
	float m_flGridExtentPositive = 0.0f;
	float m_flGridExtentNegative = 0.0f;
	EditorGridNavSettings_t m_GridNav;
};
ActiveConfigState_t& ActiveState()
{
	static ActiveConfigState_t s_State;
	return s_State;
}

void SetError(CUtlString* errorText, const char* text)
{
	if (errorText)
		errorText->Set(text);
}
} // namespace

CEditorGameConfig::CEditorGameConfig() = default;
CEditorGameConfig::~CEditorGameConfig() = default;

const char* CEditorGameConfig::GetFeatureSetName(int index)
{
	return index >= 0 && index < kFeatureSetCount ? s_FeatureSetNames[index] : nullptr;
}

// Without an application the result is fatal and the error text is left alone.
int CEditorGameConfig::Load(CUtlString* errorText)
{
	if (!g_pApplication)
		return EDITOR_CONFIG_FATAL;
	return LoadFromGameInfoTree(g_pApplication->GetGameInfo(), errorText);
}

// Fatal means no tree at all. A missing "Dravik" block or failed game data gives a warning, with
// which the editor can still run.
int CEditorGameConfig::LoadFromGameInfoTree(KeyValues* gameInfo, CUtlString* errorText)
{
	if (!gameInfo)
	{
		SetError(errorText, "The gameinfo.gi file is missing or incomplete.");
		return EDITOR_CONFIG_FATAL;
	}
	CopyFixed(m_szGameName, gameInfo->GetString("game", ""));

	KeyValues* block = gameInfo->FindKey("Dravik");
	if (!block)
	{
		SetError(errorText, "The 'Dravik' settings section of gameinfo.gi was not found. No game entities will be "
							"available for creation.");
		// Leaves before any key of the block is read, so apart from the game name the members keep
		// the values they had.
		return EDITOR_CONFIG_WARNING;
	}

	// A file that is there but does not read is worth a word: its keys would silently be missing otherwise.
	static const char* const kInfoFile = "scripts/dravikinfo.txt";
	// The merge has to come before the reads below for the file's keys to count. It changes the
	// block inside the gameinfo tree itself, so later readers of that tree see the merged keys
	// too.
	if (g_pFullFileSystem && g_pFullFileSystem->FileExists(kInfoFile, "GAME"))
	{
		KeyValues* info = new KeyValues("DravikInfo");
		if (info->LoadFromFile(g_pFullFileSystem, kInfoFile, "GAME"))
			block->MergeFrom(info, 1);
		else
			Log_Warning(GetMapDocLogChannel(), "Could not parse %s; its settings are ignored.\n", kInfoFile);
		info->deleteThis();
	}

	m_flDefaultTextureScale = block->GetFloat("DefaultTextureScale", 0.25f);
	// An explicit 0 is treated like a missing key.
	if (m_flDefaultTextureScale == 0.0f)
		m_flDefaultTextureScale = 0.25f;
	CopyFixed(m_szDefaultSolidEntity, block->GetString("DefaultSolidEntity", ""));
	CopyFixed(m_szDefaultPointEntity, block->GetString("DefaultPointEntity", ""));
	CopyFixed(m_szDefaultPathEntity, block->GetString("DefaultPathEntity", "path_generic"));
	CopyFixed(m_szNavMarkupEntity, block->GetString("NavMarkupEntity", ""));
	CopyFixed(m_szDefaultGridTileSet, block->GetString("DefaultGridTileSet", ""));
	NormalisePath(m_szDefaultGridTileSet);
	CopyFixed(m_szDefaultGridTileSet2, block->GetString("DefaultGridTileSet2", ""));
	NormalisePath(m_szDefaultGridTileSet2);
	CopyFixed(m_szAddonMapCommand, block->GetString("AddonMapCommand", ""));
	m_bAddonMapCommandIsAddonImplied = ReadTruth(block, "AddonMapCommandIsAddonImplied", false);
	m_nMaxTreeCount = block->GetInt("OrraMaxTrees", 8000);
	m_flOverlayBoxSize = block->GetFloat("OverlayBoxSize", 16.0f);
	m_bTileMeshesEnabled = ReadTruth(block, "TileMeshesEnabled", false);
	m_bUsesBakedLighting = ReadTruth(block, "UsesBakedLighting", false);
	// Defaults to the flag read just before, so the order of these two lines matters: with only
	// "UsesBakedLighting" set to 1, both become true.
	m_bUsesBakedLightingPerVertex = ReadTruth(block, "UsesBakedLightingPerVertex", m_bUsesBakedLighting);
	m_bBakeOnlyCubemaps = ReadTruth(block, "BakeOnlyCubemaps", false);
	m_bTerrainTools = ReadTruth(block, "TerrainTools", false);
	m_DefaultGrassMaterial.Set(block->GetString("DefaultGrassMaterial", ""));
	m_PostMapLoadCommands.Set(block->GetString("PostMapLoadCommands", ""));
	m_RequiredGameEntities.Set(block->GetString("RequiredGameEntities", ""));
	m_Required3dSkyboxEntities.Set(block->GetString("Required3dSkyboxEntities", ""));
	m_bSkybox3dInMainView = ReadTruth(block, "Skybox3dInMainView", false);
	m_bTileGridSupportsBlendHeight = ReadTruth(block, "TileGridSupportsBlendHeight", false);
	m_bTileGridBlendOrderBGRA = ReadTruth(block, "TileGridBlendOrderBGRA", false);
	m_TileGridBlendDefaultColor = block->GetColor("TileGridBlendDefaultColor", Color(0, 0, 0, 255));
	m_bBuildWorldSurfaceEffects = ReadTruth(block, "BuildWorldSurfaceEffects", false);
	m_bSpatialAudioEnabled = ReadTruth(block, "CalderAudioEnabled", false);

	const char* featureSet = block->GetString("GameFeatureSet", "Generic");
	// Stays 0, "Generic", for a name that is not in the table; case does not matter.
	m_nGameFeatureSet = 0;
	for (int row = 0; row < kFeatureSetCount; ++row)
	{
		if (strcasecmp(featureSet, s_FeatureSetNames[row]) == 0)
		{
			m_nGameFeatureSet = row;
			break;
		}
	}

	m_nShadowAtlasWidth = block->GetInt("ShadowAtlasWidth", -1);
	m_nShadowAtlasHeight = block->GetInt("ShadowAtlasHeight", -1);
	m_nShadowMapMaxSize = block->GetInt("ShadowMapMaxSize", 2147483647);
	m_bTimeSlicedShadowMapRendering = ReadTruth(block, "TimeSlicedShadowMapRendering", false);
	m_bVertexNormalPaintEnabled = ReadTruth(block, "VertexNormalPaintEnabled", false);
	m_bSupportsDisplacementMapping = ReadTruth(block, "SupportsDisplacementMapping", false);
	m_flDisplacementMappingSelectionDepthBias = block->GetFloat("DisplacementMappingSelectionDepthBias", 0.0f);
	m_bUseFirstAnimationAsDefault = ReadTruth(block, "UseFirstAnimationAsDefault", false);
	m_nGameDefaultFarZ = block->GetInt("GameDefaultFarZ", -1);

	// A sibling of the "Dravik" block, not part of it. It may be null, and then every flag read
	// from it takes its default.
	KeyValues* sceneSystem = gameInfo->FindKey("SceneSystem");
	m_bVolumetricFog = ReadTruth(sceneSystem, "VolumetricFog", false);
	m_bWindController = ReadTruth(sceneSystem, "WindController", false);
	m_bGradientFog = ReadTruth(sceneSystem, "GradientFog", false);
	m_bSparseShadowTrees = ReadTruth(sceneSystem, "SparseShadowTrees", false);
	m_flDefaultMeshSimplification =
		gameInfo->GetFloat("ResourceCompiler/PhysicsBuilder/DefaultDravikMeshSimplification", 0.0f);
	// Needs both the editor's own switch and compute shader skinning in the scene system.
	m_bLatticeDeformerEnabled =
		ReadTruth(block, "LatticeDeformerEnabled", false) && ReadTruth(sceneSystem, "ComputeShaderSkinning", false);
	m_bSmartPropInstanceRendering = ReadTruth(block, "SmartPropInstanceRendering", false);

	KeyValues* resourceCompiler = gameInfo->FindKey("ResourceCompiler");
	KeyValues* builders = resourceCompiler ? resourceCompiler->FindKey("DefaultMapBuilders") : nullptr;
	for (int i = 0; i < EDITOR_MAP_BUILDER_COUNT; ++i)
		m_DefaultMapBuilders[i] = ReadTruth(builders, s_MapBuilders[i].m_pName, s_MapBuilders[i].m_bDefault);

	CBufferString loadErrors;
	if (!LoadFromGameInfo(&loadErrors, true))
	{
		// The warning is appended to what the caller's text already held, and the loaded callback
		// is not run.
		Clear();
		CUtlString text(errorText ? errorText->Get() : "");
		text.Append(loadErrors.Get());
		text.Append("\nNo game entities will be available for creation.\n");
		SetError(errorText, text.Get());
		return EDITOR_CONFIG_WARNING;
	}
	// Runs last, so the callback sees every setting and the loaded game data.
	if (m_pfnOnGameDataLoaded)
		m_pfnOnGameDataLoaded(this);
	return EDITOR_CONFIG_OK;
}

// Bits 0 to 8 name the sets that are allowed, and bit set + 9 shuts a set out. For "Arena", set 2,
// bit 2 (value 4) allows it and bit 11 (value 2048) excludes it. Bit 0 is tested first and so
// beats an exclusion; sets 0 and 1 cannot be excluded.
bool CEditorGameConfig::IsFeatureSetEnabled(uint32 mask) const
{
	const int set = m_nGameFeatureSet;
	if (mask & 1u)
		return true;
	if (set > 1 && (mask & (1u << (set + 9))))
		return false;
	// A mask that names no set allows all those it does not exclude: 0x800 refuses set 2 but lets
	// set 3 through.
	if ((mask & 0x1ffu) == 0)
		return true;
	return (mask & (1u << set)) != 0;
}

CEditorGameConfig* GetDefaultGameConfig()
{
	// Built on first use and kept for the rest of the process, so the active configuration is
	// never null.
	static CEditorGameConfig s_Default;
	return &s_Default;
}

CEditorGameConfig* GetActiveGameConfig()
{
	ActiveConfigState_t& state = ActiveState();
	return state.m_pActive ? state.m_pActive : GetDefaultGameConfig();
}

// Null selects the default configuration. The pointer is kept, not copied, so the configuration
// must live as long as it is active.
void SetActiveGameConfig(CEditorGameConfig* config)
{
	ActiveConfigState_t& state = ActiveState();
	state.m_pActive = config ? config : GetDefaultGameConfig();
	// Read at this moment; a later change of the global reaches the getters only through another
	// call.
	state.m_flMaxCoord = g_flConfigMaxCoord;
	state.m_flMinCoord = -state.m_flMaxCoord;
	// The longest line in a cube is its side times the square root of 3: a maximum of 4096 gives a
	// side of 8192 and a length of about 14189.
	state.m_flMaxTraceLength = state.m_flMaxCoord * 2.0f * 1.7320508f;
	// Without the key the grid is shown out to the world limit. One value serves both directions,
	// so the extents are symmetric.
	const float extent = GetGameInfoFloat("Dravik/GridDisplayExtent", state.m_flMaxCoord);
	state.m_flGridExtentPositive = extent;
	state.m_flGridExtentNegative = -extent;
	const CEditorGameConfig* active = state.m_pActive;
	// The values are copied, so a configuration edited afterwards has to be published again to
	// take effect.
	PublishGridNavSettings(active->m_bGridNav, float(active->m_nGridNavEdgeSize), float(active->m_nGridNavOffsetX),
		float(active->m_nGridNavOffsetY), float(active->m_nGridNavPickHeight));
}

void PublishGridNavSettings(bool present, float edgeSize, float offsetX, float offsetY, float pickHeight)
{
	ActiveState().m_GridNav = EditorGridNavSettings_t{present, edgeSize, offsetX, offsetY, pickHeight};
}

const EditorGridNavSettings_t& GetGridNavSettings()
{
	// Refers to the shared state itself, so a held reference shows new values after the next
	// publish.
	return ActiveState().m_GridNav;
}
float GetWorldMaxCoord()
{
	return ActiveState().m_flMaxCoord;
}
float GetWorldMinCoord()
{
	return ActiveState().m_flMinCoord;
}
float GetMaxTraceLength()
{
	return ActiveState().m_flMaxTraceLength;
}
float GetGridDisplayExtentPositive()
{
	return ActiveState().m_flGridExtentPositive;
}
float GetGridDisplayExtentNegative()
{
	return ActiveState().m_flGridExtentNegative;
}
