// The map converter: one object serves a whole map import. For each old map it builds a map document from the map's
// text (and its compiled map when one is used), saves it, and hands the maps and files the map referenced back to the
// caller. It also splits a converted top map into its gameplay and prefab maps.
#pragma once

#include <plinth0/logging.h>
#include <plinth0/platform.h>
#include <plinth0/utlmap.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>
#include <quarn1_bsplib/compiledmaprecords.h>
#include <zmftozmap/referencedfileindex.h>
#include <zmftozmap/targetnames.h>

class CMapDoc;
class CMapGroup;
class CMapMesh;
class CMapNode;
class CMapPrefab;
class CMapSelectionSet;
class CMapStaticOverlay;
class CSchemaRegistrationNode;
class CZMFtoZMAP;
class GameData;
class IMapFileReference;
class KeyValues;

// The map conversion's logging channel.
extern LoggingChannelID_t LOG_ZMFTOZMAP;

// Base name of the map being converted (set by ConvertZMFtoZMAP for the length of one map).
extern CUtlString g_CurrentMapName;

// Told the node walk's progress over the top-level blocks.
class IZmfProgressListener
{
public:
	virtual void OnProgress(float fraction) = 0;

protected:
	~IZmfProgressListener() = default;
};

// Every node the node walk made, with the old block it came from.
struct ZmfCreatedNode_t
{
	CMapNode* m_pNode;
	KeyValues* m_pBlock;
};

// The keys of one entity class that name a resource of one kind.
// One map import list as read for the map being converted.
struct ZmfImportList_t
{
	CUtlString m_File;
	CUtlVector<CUtlString> m_Entries;
};

struct ZmfClassKeyEntry_t
{
	CUtlString m_ClassName;
	CUtlVector<CUtlString> m_KeyNames;
};

// The entries of one per-class key list by their class text (exact), so that each converted entity finds its class's
// entry without reading the whole list. Entries appended to the list some other way are taken in first and a list
// that was shortened is indexed afresh; a list emptied and refilled must be forgotten with Clear.
class CClassKeyEntryIndex
{
public:
	// The first entry of the class, or null.
	const ZmfClassKeyEntry_t* Find(const CUtlVector<ZmfClassKeyEntry_t>& list, const char* className);
	// The index of the first entry of the class, appended when missing.
	int FindOrAdd(CUtlVector<ZmfClassKeyEntry_t>& list, const char* className);
	// Forgets every entry; for a list that is being emptied.
	void Clear();

private:
	int FindIndex(const CUtlVector<ZmfClassKeyEntry_t>& list, const char* className, uint32 hash) const;
	void CatchUp(const CUtlVector<ZmfClassKeyEntry_t>& list);
	void Place(int entry, uint32 hash);

	// Open addressing over the entry indices (-1: empty), at most half full.
	CUtlVector<int32> m_Slots;
	int m_nIndexed = 0;
};

// The carried state of the old-map walk that the entity conversion reads and writes.
struct ZmfEntityWalkState_t
{
	int32 m_nBrushModelCount = 0;
	bool m_bLightEnvironmentSeen = false;
	float m_SkyColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// A "pitch" key replaces the first component of "angles" (read "%f %f %f", written "%g %g %g") and goes; a block
// without "pitch" is left alone.
void FoldPitchIntoAngles(KeyValues* entity);

// One registered entity that a connection's target name reaches: its class name and the registry's copy of its block.
struct ZmfConnectionTarget_t
{
	const char* m_pClassName;
	KeyValues* m_pBlock;
};
// Appends the registered entities of a target name to out, in order ('*' at the end: every name with that prefix,
// letter case ignored).
using ZmfConnectionTargetLookup_t = void (*)(const CZMFtoZMAP& conv, const char* name,
	CUtlVector<ZmfConnectionTarget_t>& out);

// The node of the schema module "zmf_to_zmap" in the process-wide registration list, and how often its declaration
// step ran.
CSchemaRegistrationNode* GetZmfToZmapSchemaRegistration();
int32 GetZmfToZmapSchemaDeclarationCount();

// Saves a referrer's map file to path (encoding 1 keyvalues2, else binary); a failed write is warned and false.
bool SaveMapDocumentFile(IMapFileReference* referrer, const char* path, int encoding);

// Each old visibility group (nested ones too) becomes a stored selection set at the top of the document's tree.
void ConvertVisGroups(CZMFtoZMAP* converter, KeyValues* visGroups);

class CZMFtoZMAP
{
public:
	CZMFtoZMAP();
	~CZMFtoZMAP();
	CZMFtoZMAP(const CZMFtoZMAP&) = delete;
	CZMFtoZMAP& operator=(const CZMFtoZMAP&) = delete;

	// Converter core: entry, per-map state, document walk, node walk, instances, world sky ----------------------------

	// Converts one old map and writes it to newPath. referencedMaps, when given, receives the old maps this map's
	// instances and skybox references name.
	bool ConvertZMFtoZMAP(const char* oldPath, const char* newPath, bool isReferencedMap,
		CUtlVector<CUtlString>* referencedMaps = nullptr);
	// Back to the empty per-map state; the settings, the saved light_environment, the water brushes, the progress
	// listeners and the class-key tables stay.
	void Reset();
	// The entries of a map import list, read once per map (the lists the walk asks for every block).
	const CUtlVector<CUtlString>& GetMapImportList(const char* listFile);
	// IsExcludedMapFile on the map's cached exclusion list: the instance checks ask it once per instance.
	bool IsExcludedMap(const char* mapPath);
	// Reads the old map at oldPath into doc. False when the file cannot be read or parsed or its blocks are wrong.
	bool ConstructDocument(const char* oldPath, CMapDoc* doc, bool isReferencedMap,
		CUtlVector<CUtlString>* referencedMaps);
	bool ConstructDocumentFromKeyValues(KeyValues* tree);
	void ConvertCameras(KeyValues* cameras);
	// The world's "group" blocks become group nodes under the world, recorded by id.
	void ConvertWorldGroups(KeyValues* world);
	void BuildNodesForBlock(KeyValues* block, CMapNode* parent, int32 depth, int32& progress, int32 total,
		bool hidden, bool inDetail, bool inEntity);
	CMapPrefab* ConstructInstance(KeyValues* block, CMapNode* parent);
	CMapNode* ConstructSkyboxReference(KeyValues* block, CMapNode* parent);
	// The 3D skybox fix-up applies to the map (brix, the fix-up switch, the skybox list and a sky_camera).
	bool Is3DSkyboxMap(const char* mapPath, KeyValues* tree);
	// The entity conversion's hand-over of a func_instance block and the walk over the instance map it opens.
	void ConvertInstance(KeyValues* block, ZmfEntityWalkState_t& state);
	// Walks the parsed instance map without changing it: the blocks a stage rewrites are handed over as copies.
	void WalkInstanceMap(KeyValues* block, const char* instanceName, int32 fixupStyle, ZmfEntityWalkState_t& state,
		bool hidden);
	// The instance maps this map's entity conversion has parsed, so that a map referenced many times is read and
	// parsed once; dropped after the map's entity conversion and by Reset.
	class CZmfInstanceMapCache* m_pInstanceMapCache = nullptr; // owned
	void ResetInstanceMapCache();
	// The world's sky name becomes an env_sky block appended to the map text.
	void ConvertWorld(KeyValues* world, bool isReferencedMap, bool isSkyboxMap);
	// Each appends the entries of the member list that list does not hold yet (exact text), in order.
	void AppendReferencedMaterials(CUtlVector<CUtlString>& list) const;
	void AppendReferencedModels(CUtlVector<CUtlString>& list) const;
	void AppendWrittenPostProcessFiles(CUtlVector<CUtlString>& list) const;
	// Adds an old path to a list of referenced files once (exact text).
	static void AddUniqueString(CUtlVector<CUtlString>& list, const char* text);

	// Settings of the new mod's "Quarn1Import" block.
	bool m_bCreateStaticOverlays = false;
	bool m_bCreatePathParticleRopes = false;
	bool m_bFixup3DSkybox = false;
	bool m_bRemoveHiddenNodes = false;

	// Per-map state.
	bool m_bReferencedMap = false;
	bool m_bIs3DSkyboxMap = false;
	// Handed unchanged to the compiled-face mesh builders.
	bool m_bFaceBuildFlag = false;
	KeyValues* m_pWorldBlock = nullptr;
	// Owned copy of the first converted light_environment block; kept across maps.
	KeyValues* m_pSavedLightEnvironment = nullptr;
	CMapDoc* m_pDoc = nullptr;
	// The old map tree of the running walk (owned by the walk).
	KeyValues* m_pMapTree = nullptr;
	CUtlVector<ZmfCreatedNode_t> m_CreatedNodes;
	CUtlVector<CMapMesh*> m_DisplacementMeshes;
	CUtlVector<CMapStaticOverlay*> m_StaticOverlays;
	CUtlVector<CMapNode*> m_LightProbeVolumes;
	CUtlVector<CUtlString> m_ReferencedMaps;
	CUtlVector<CUtlString> m_ReferencedMaterials;
	CUtlVector<CUtlString> m_ReferencedModels;
	// What the three lists above hold, for the adds made per instance, per face and per entity.
	CReferencedFileIndex m_ReferencedMapIndex;
	CReferencedFileIndex m_ReferencedMaterialIndex;
	CReferencedFileIndex m_ReferencedModelIndex;
	CUtlVector<CUtlString> m_WrittenPostProcessFiles;
	CUtlMap<int32, CMapSelectionSet*> m_VisGroupSetsById;
	CUtlMap<int32, CMapGroup*> m_GroupsById;
	CUtlVector<IZmfProgressListener*> m_ProgressListeners;
	// Compiled-map brush indices of water brushes; emptied by the stage that fills it.
	CUtlVector<int32> m_WaterBrushes;
	CUtlVector<CUtlVector<KeyValues*>> m_RopeChains;
	CUtlVector<KeyValues*> m_PendingKeyframeRopes;
	// Old map paths on the instance walk's stack: an instance map that includes itself is not opened again.
	CUtlVector<CUtlString> m_InstanceWalkStack;
	CUtlVector<ZmfImportList_t> m_ImportLists;

	// Compiled-map faces and geometry pass
	// Runs once per map with the world node, before the old map's solids become nodes: prepares the displacement
	// blend lists and builds the world's meshes from the compiled map's faces (map modes 1 and 3 only).
	void ConvertCompiledMapGeometry(CMapNode* world);
	// One mesh per kept triangle of the compiled map's faces, merged, under parent.
	void BuildMeshesFromCompiledFaces(CMapNode* parent);
	// The new material path of an old material name; records the old material file.
	CUtlString GetNewMaterialPath(const char* oldMaterial);
	// The old material loads from IMPORT_GAME and its root name is the shader, letters in any case.
	bool IsOldMaterialShader(const char* oldMaterial, const char* shader) const;
	// Per compiled displacement record, in record order: its per-vertex blend records (empty when it has none).
	CUtlVector<CUtlVector<CompiledDispBlendRecord_t>> m_CompiledDispBlendLists;

	// Solids and displacements

	// One solid block as a mesh node, not yet added to the document; null when every side is left out.
	CMapMesh* ConstructSolid(KeyValues* solid, bool inEntity);
	// Warns of each side of the solid left out for a fault of the file, naming the map, the side and the solid.
	void ReportSolidSidesLeftOut(KeyValues* solid, const CUtlVector<struct SolidSide_t>& sides) const;
	// One mesh from a solid's sides and their displacements (null entries for sides without one); only sides with
	// a displacement when displacementSidesOnly is set.
	CMapMesh* BuildMeshFromSolidSides(const CUtlVector<struct SolidSide_t>& sides, int sideCount,
		class CCoreDispInfo* const* displacements, bool displacementSidesOnly);
	// Completes a side's polygon from its displacement (none: the polygon stays as it is).
	void ApplySideDisplacement(const struct SolidSide_t& side, class CCoreDispInfo* displacement,
		struct TexturePlanePolygon_t& polygon, bool fourWayBlend);
	// Fills m_WaterBrushes from compiled faces whose old material is a water material.
	void CollectWaterBrushes(const struct CompiledFaceBrushes_t* faces, int faceCount, const int32* faceBrushList,
		int faceBrushListCount);
	// Wraps every world mesh outside an entity that has a water material in a func_water entity.
	void CreateFuncWaterEntities();
	// After every node exists: welds the displacement meshes into terrain, then the water, overlay and light-probe
	// passes, and drops the stored selection sets nobody joined.
	void PostProcessGeometry();
	// The lines of the brush exclusion list, read once per document.
	const CUtlVector<CUtlString>& GetBrushExclusionList();

	CUtlVector<CUtlString> m_BrushExclusionList;
	const CMapDoc* m_pBrushExclusionListDoc = nullptr;
	bool m_bBrushExclusionListRead = false;

	// Entities, keys, references and connections

	// Resource key lists: per entity class (exact text), the keys whose game-data type names a resource of the kind.
	CUtlVector<ZmfClassKeyEntry_t> m_MaterialKeys;
	CUtlVector<ZmfClassKeyEntry_t> m_TextureKeys;
	CUtlVector<ZmfClassKeyEntry_t> m_ParticleKeys;
	CUtlVector<ZmfClassKeyEntry_t> m_ModelKeys;
	// The four lists' entries by class, in the order above.
	CClassKeyEntryIndex m_MaterialKeyIndex;
	CClassKeyEntryIndex m_TextureKeyIndex;
	CClassKeyEntryIndex m_ParticleKeyIndex;
	CClassKeyEntryIndex m_ModelKeyIndex;
	// The target names of the map's entities and of the instances merged into it.
	CEntityNameRegistry m_EntityRecordsByName;

	// Empties the four lists and fills them from the new game's data; false when the game data does not load.
	bool BuildResourceKeyLists();
	// Appends the resource variables of every class of the game data to the list of their kind.
	void CollectResourceKeys(const GameData& gameData);
	// The entry of the class (exact, case-sensitive text), added when missing.
	static int FindOrAddClassKeyEntry(CUtlVector<ZmfClassKeyEntry_t>& list, const char* className);
	static void AddClassKey(const char* className, const char* keyName, CUtlVector<ZmfClassKeyEntry_t>& list);

	// Rewrites every entity block below block in place before any node exists; the document walk calls it for
	// each top-level block with no parent entity, a fresh state and hidden false.
	void ConvertEntityTree(KeyValues* block, KeyValues* parentEntity, ZmfEntityWalkState_t& state, bool hidden);
	void ConvertEntityBlock(KeyValues* block, ZmfEntityWalkState_t& state, bool hidden);
	// Key rewrites that record what they reference in the converter's lists.
	void ConvertResourceKey(KeyValues* block, const char* key, const char* newExtension);
	void ConvertModelReference(KeyValues* block, const char* key);

	// Per node, after the node is made from its block: name, class, keys and transform; group, visgroups and
	// hidden bits of the editor block; the keys the new engine no longer has.
	void ApplyEntityBasics(CMapNode* node, KeyValues* block);
	void ApplyEditorBlock(CMapNode* node, KeyValues* block);
	void RemoveObsoleteEntityKeys(CMapNode* node);
	// The group node made for an old group id; null for a negative or unknown id.
	CMapGroup* FindGroupNodeById(int32 id) const;

	// Target names: the block's "targetname" registered under the name the fixup style makes; the records of a
	// name ('*' at the end matches a prefix); the registry emptied for the next map.
	void RegisterEntityName(KeyValues* block, const char* instanceName, int32 fixupStyle);
	void FindEntityRecordsByName(const char* name, CUtlVector<const EntityNameRecord_t*>& out) const;
	void ResetEntityRecords();
	// The "connections" of a node's block become its connections; relay outputs of a referenced map's entities.
	void ConvertEntityConnections(CMapNode* node, KeyValues* block);
	void AddInstanceInputRelays();

	// Lights, fog and tonemap

	// The light node stage: with the brix mod, every created light_spot and light_omni node becomes a barn or omni
	// light of the new engine, shaped from its light description.
	void ConvertLightNodes();
	// The pass over the connections of the map's top-level entities (from the first top-level block on): connections
	// to tonemap and fog controllers get the new inputs (or, sent at map start, become static values of the target's
	// registry copy and are removed); every connection whose target is found is written back in the new form. False
	// when entities sharing a target name disagree on a conversion: the map fails.
	bool ConvertConnections(KeyValues* first);
	// One connection key of an entity's "connections" block; false when the targets' conversions disagree.
	bool ConvertConnection(KeyValues* entity, KeyValues* key, KeyValues* connections);
	// The same, leaving the key in place: consumed says that it became a static value and must leave the block.
	bool ConvertConnectionValue(KeyValues* entity, KeyValues* key, bool& consumed);
	// The registry copy of the first tonemap controller a connection targets; owned by the target-name registry.
	KeyValues* m_pMasterTonemapController = nullptr;
	// How the connection pass finds the registered entities of a target name (null: the library's own lookup).
	ZmfConnectionTargetLookup_t m_pFindConnectionTargets = nullptr;

	// Overlays, ropes, light probes and the post-processing file

	// Static overlays: the node an info_overlay or infodecal block becomes (added under parent, listed in
	// m_StaticOverlays); after every node exists each is snapped onto the surface it belongs to.
	CMapStaticOverlay* ConstructStaticOverlay(KeyValues* block, CMapNode* parent);
	void PlaceStaticOverlays();
	// Rope chains: a move_rope starts a chain, keyframe_ropes are linked in after the entity conversion and the
	// chain's node data goes into its first block; the node walk then makes one path_particle_rope of each chain.
	void StartRopeChain(KeyValues* block);
	bool AppendToRopeChains(KeyValues* block);
	void BuildRopePaths(KeyValues* tree);
	CMapNode* ConstructPathParticleRope(KeyValues* block, CMapNode* parent);
	// Light probe volumes grown from their origins to the world around them, overlapping pairs separated, then (brix)
	// one volume over the whole world.
	void FitLightProbeVolumes();
	void AddWorldLightProbeVolume();
	// Post-processing: color_correction and tonemap exposure gathered into one post_processing_volume and one
	// ".zpost" file per map. WritePostProcessingFile is false when the file could not be made (the map fails).
	bool HandleColorCorrectionEntity(KeyValues* block);
	bool ConvertColorCorrectionEntity(KeyValues* block);
	void CreatePostProcessingVolume(KeyValues* block);
	void ApplyTonemapControllerExposure(KeyValues* block);
	bool WritePostProcessingFile();
	// Drops the post-processing state of the map before (called by Reset).
	void ResetPostProcessing();

	class CPostProcessData* m_pPostProcessData = nullptr; // owned
	CMapNode* m_pPostProcessVolume = nullptr;
	// The first color_correction without the master flag (a block of the old map's tree).
	KeyValues* m_pSpareColorCorrectionKeys = nullptr;

	// Props and detail grass

	// With -forcegrasstile, the compiled map's detail sprites become terrain grass in the document (the main map
	// only, and only with merged instances). The compiled map beside the map file is loaded for it, and unloaded
	// again, when none is loaded and the Quarn1Import block's "loadBSPDetailData" is set.
	void ConvertDetailToGrassTerrain(const char* mapPath);
	// Makes the grass terrain's nodes; null: the library's builder of terrain nodes in the document.
	class IGrassTerrainBuilder* m_pGrassTerrainBuilder = nullptr;
	// What the physics props learnt from the old model files and the prop data file, so that each file is read once
	// a map; made by the first physics prop, dropped after the map's entity conversion and by Reset.
	class CZmfPhysicsPropCache* m_pPhysicsPropCache = nullptr; // owned
	void ResetPhysicsPropCache();
	// The sizes of the old textures the map's decals are sized from, read once a map.
	class CZmfDecalTextureSizes* m_pDecalTextureSizes = nullptr; // owned
	void ResetDecalTextureSizes();

	// Map launcher settings and per-run state
};
