// The walk over one old map: read and parse the text, let the entity conversion rewrite it, make the cameras,
// visibility groups and groups, build the nodes, and run the passes that need every node.
#include <zmftozmap/zmftozmap.h>
#include <zmftozmap/mapimportlists.h>

#include "compiledgeometry.h"

#include <datamodel/datamodel.h>
#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapworldsearches.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/instances/mapopaquedatablob.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>
#include <quarn1importlib/importsettings.h>

#include <cstdio>

namespace
{
// Numbering of the stored detail data: the map the user named restarts it, each referenced map continues it.
int32 s_nZmfDetailDataCounter = 0;

// Game lumps of the detail data hold at least this many bytes.
constexpr int32 kZmfMinDetailLumpBytes = 92;

KeyValues* FindTopLevelBlock(KeyValues* tree, const char* name)
{
	for (KeyValues* block = tree->GetFirstSubKey(); block; block = block->GetNextKey())
	{
		if (Z_stricmp_fast(block->GetName(), name) == 0)
			return block;
	}
	return nullptr;
}

// Keeps the data model's undo recording off for the length of a walk.
class CZmfUndoRecordingOff
{
public:
	CZmfUndoRecordingOff() : m_bWasEnabled(g_pDataModel && g_pDataModel->IsUndoEnabled())
	{
		if (g_pDataModel)
			g_pDataModel->SetUndoEnabled(false);
	}
	~CZmfUndoRecordingOff()
	{
		if (g_pDataModel)
			g_pDataModel->SetUndoEnabled(m_bWasEnabled);
	}

private:
	bool m_bWasEnabled;
};
} // namespace

static void StoreCompiledDetailData(CZMFtoZMAP& conv)
{
	const void* data = nullptr;
	int32 size = 0;
	if (!FindCompiledDetailLump(&data, &size) || !data || size < kZmfMinDetailLumpBytes)
		return;
	if (!conv.m_bReferencedMap)
		s_nZmfDetailDataCounter = 1;
	char path[260];
	std::snprintf(path, sizeof(path), "/detailsystem/detailgrass_%d.zdetail", s_nZmfDetailDataCounter);
	++s_nZmfDetailDataCounter;
	CMapDoc* doc = conv.m_pDoc;
	CMapGroup* group = CreateMapGroup(doc->GetFileId(), "", __FILE__, __LINE__);
	if (!group)
		return;
	doc->AddObject(group, nullptr);
	group->SetName("Q1 Detail Grass Data");
	CMapOpaqueDataBlob* blob = CMapOpaqueDataBlob::CreateNode(doc->GetFileId(), "", __FILE__, __LINE__);
	if (!blob)
		return;
	blob->SetData(data, size, path);
	doc->AddObject(blob, group);
}

bool CZMFtoZMAP::ConstructDocument(const char* oldPath, CMapDoc* doc, bool isReferencedMap,
	CUtlVector<CUtlString>* referencedMaps)
{
	if (!oldPath || !doc || !g_pFullFileSystem)
		return false;
	CUtlBuffer text;
	if (!g_pFullFileSystem->ReadFile(oldPath, nullptr, text))
	{
		Warning("CZMFtoZMAP: can't read map file %s\n", oldPath);
		return false;
	}
	text.PutChar('\0');
	KeyValues* parsed = new KeyValues(oldPath);
	if (!parsed->LoadFromBuffer(oldPath, static_cast<const char*>(text.Base())))
	{
		parsed->deleteThis();
		Warning("CZMFtoZMAP: can't parse map file %s\n", oldPath);
		return false;
	}
	// The old map's top-level blocks become the sub-keys of one tree, so that later blocks can be appended to it.
	KeyValues* tree = new KeyValues(oldPath);
	tree->AddSubKey(parsed);

	CZmfUndoRecordingOff undoOff;
	Reset();
	m_pDoc = doc;
	m_bReferencedMap = isReferencedMap;
	m_bIs3DSkyboxMap = Is3DSkyboxMap(oldPath, tree);

	bool result = ConstructDocumentFromKeyValues(tree);
	if (!result)
	{
		Warning("Failed to construct map document from provided zmf data.\n");
	}
	else if (ShouldForceGrassTile())
	{
		ConvertDetailToGrassTerrain(oldPath);
	}
	else if (!m_bReferencedMap || !ShouldMergeInstances())
	{
		StoreCompiledDetailData(*this);
	}
	// The caller's list becomes this map's list (the importer gathers the lists of the maps it converts itself).
	if (referencedMaps)
		referencedMaps->CopyArray(m_ReferencedMaps.Base(), m_ReferencedMaps.Count());
	m_pDoc = nullptr;
	// The blocks die with the tree: the records keep their nodes only.
	for (ZmfCreatedNode_t& created : m_CreatedNodes)
		created.m_pBlock = nullptr;
	tree->deleteThis();
	return result;
}

bool CZMFtoZMAP::ConstructDocumentFromKeyValues(KeyValues* tree)
{
	if (!tree || !m_pDoc)
		return false;
	KeyValues* versionInfo = FindTopLevelBlock(tree, "versioninfo");
	KeyValues* viewSettings = FindTopLevelBlock(tree, "viewsettings");
	KeyValues* cameras = FindTopLevelBlock(tree, "cameras");
	KeyValues* visGroups = FindTopLevelBlock(tree, "visgroups");
	m_pWorldBlock = FindTopLevelBlock(tree, "world");
	if (!versionInfo || !viewSettings || !m_pWorldBlock)
	{
		Warning("CZMFtoZMAP: Missing a required top-level key.\n");
		m_pWorldBlock = nullptr;
		return false;
	}
	m_pMapTree = tree;
	m_RopeChains.Purge();
	m_PendingKeyframeRopes.RemoveAll();

	ZmfEntityWalkState_t walkState;
	for (KeyValues* block = tree->GetFirstSubKey(); block; block = block->GetNextKey())
		ConvertEntityTree(block, nullptr, walkState, false);
	// The props' model answers and the parsed instance maps serve this map's entities only: the files may change
	// before the next map.
	ResetPhysicsPropCache();
	ResetInstanceMapCache();
	BuildRopePaths(tree);
	// Entities sharing a target name that disagree on a connection's conversion fail the map.
	if (!ConvertConnections(tree->GetFirstSubKey()))
	{
		m_pWorldBlock = nullptr;
		m_pMapTree = nullptr;
		return false;
	}

	CHistory* history = GetActiveHistory();
	const bool pausedHere = history && history->IsEnabled() && history->GetPauseFlag() == 0;
	if (pausedHere)
		history->SetPauseFlag(1);
	// The nodes are added one by one to build the whole tree.
	m_pDoc->SetWorldBulkBuild(true);

	ConvertCameras(cameras);
	ConvertVisGroups(this, visGroups);
	ConvertWorldGroups(m_pWorldBlock);

	CMapWorld* world = m_pDoc->GetWorld();
	if (m_bIs3DSkyboxMap && world)
	{
		SetMapUsageType(world, MAP_USAGE_SKYBOX);
		// The sun of the map that names the skybox lights the skybox too.
		if (m_pSavedLightEnvironment)
			tree->AddSubKey(m_pSavedLightEnvironment->MakeCopy());
	}

	m_pDoc->BeginInstanceTargetChangeBatch();
	int32 total = 0;
	for (KeyValues* block = tree->GetFirstSubKey(); block; block = block->GetNextKey())
	{
		for (KeyValues* sub = block->GetFirstTrueSubKey(); sub; sub = sub->GetNextTrueSubKey())
			++total;
	}
	ConvertCompiledMapGeometry(world);
	int32 progress = 0;
	for (KeyValues* block = tree->GetFirstSubKey(); block; block = block->GetNextKey())
		BuildNodesForBlock(block, world, 0, progress, total, false, false, false);
	m_pDoc->EndInstanceTargetChangeBatch();

	if (world)
	{
		m_pDoc->BeginInstanceTargetChangeBatch();
		for (auto i = m_GroupsById.FirstInorder(); m_GroupsById.IsValidIndex(i); i = m_GroupsById.NextInorder(i))
		{
			CMapGroup* group = m_GroupsById.Element(i);
			group->UpdateBounds(0);
			Vector mins, maxs;
			group->GetWorldBoundsMinsMaxs(mins, maxs);
			// Halves first: members near the end of a float's range would overflow the sum of the bounds.
			Vector centre = mins * 0.5f + maxs * 0.5f;
			group->ApplyHelperOrigin(centre);
		}
		m_pDoc->EndInstanceTargetChangeBatch();
	}

	for (const ZmfCreatedNode_t& created : m_CreatedNodes)
		ConvertEntityConnections(created.m_pNode, created.m_pBlock);
	AddInstanceInputRelays();
	ConvertLightNodes();
	PostProcessGeometry();
	const bool postProcessingWritten = WritePostProcessingFile();

	m_pDoc->SetWorldBulkBuild(false);
	if (pausedHere && history->GetPauseFlag() != 0)
		history->SetPauseFlag(0);
	m_pWorldBlock = nullptr;
	m_pMapTree = nullptr;
	return postProcessingWritten;
}

void CZMFtoZMAP::ConvertWorldGroups(KeyValues* world)
{
	for (KeyValues* block = world->GetFirstTrueSubKey(); block; block = block->GetNextTrueSubKey())
	{
		if (Z_stricmp_fast(block->GetName(), "group") != 0)
			continue;
		const int32 id = block->GetInt("id", -1);
		if (id <= 0)
		{
			Warning("Encounter group with no id, skipping\n");
			continue;
		}
		if (m_GroupsById.HasElement(id))
		{
			Warning("Multiple groups with the same id: %i\n", id);
			continue;
		}
		CMapGroup* group = CreateMapGroup(m_pDoc->GetFileId(), "", __FILE__, __LINE__);
		if (!group)
			continue;
		m_pDoc->AddObject(group, nullptr);
		m_GroupsById.Insert(id, group);
	}
}
