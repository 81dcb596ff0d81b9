// The converter object: its settings, its per-map state and the lists it hands back after each map.
#include <zmftozmap/zmftozmap.h>


#include <plinth0/keyvalues.h>
#include <quarn1importlib/importsettings.h>

LoggingChannelID_t LOG_ZMFTOZMAP = LoggingSystem_RegisterLoggingChannel("ZmfToZmap", nullptr, 0, LS_MESSAGE, Color());

CUtlString g_CurrentMapName;

CZMFtoZMAP::CZMFtoZMAP()
{
	Reset();
	// A non-zero integer means on; without the block every setting stays off.
	if (KeyValues* block = GetQuarn1ImportBlock())
	{
		m_bCreateStaticOverlays = block->GetInt("createStaticOverlays", 0) != 0;
		m_bCreatePathParticleRopes = block->GetInt("createPathParticleRopes", 0) != 0;
		m_bFixup3DSkybox = block->GetInt("fixup3DSkybox", 0) != 0;
		m_bRemoveHiddenNodes = block->GetInt("removeHiddenNodes", 0) != 0;
	}
}

CZMFtoZMAP::~CZMFtoZMAP()
{
	Reset();
	if (m_pSavedLightEnvironment)
		m_pSavedLightEnvironment->deleteThis();
	m_pSavedLightEnvironment = nullptr;
}

void CZMFtoZMAP::Reset()
{
	m_bReferencedMap = false;
	m_bIs3DSkyboxMap = false;
	m_pWorldBlock = nullptr;
	m_pDoc = nullptr;
	m_CreatedNodes.RemoveAll();
	m_DisplacementMeshes.RemoveAll();
	m_StaticOverlays.RemoveAll();
	m_LightProbeVolumes.RemoveAll();
	m_ReferencedMaps.Purge();
	m_ReferencedMaterials.Purge();
	m_ReferencedModels.Purge();
	m_ReferencedMapIndex.Clear();
	m_ReferencedMaterialIndex.Clear();
	m_ReferencedModelIndex.Clear();
	m_WrittenPostProcessFiles.Purge();
	m_VisGroupSetsById.RemoveAll();
	m_GroupsById.RemoveAll();
	// The rope blocks belong to the map tree; only the lists go.
	m_RopeChains.Purge();
	m_PendingKeyframeRopes.RemoveAll();
	m_InstanceWalkStack.Purge();
	m_ImportLists.Purge();
	ResetEntityRecords();
	ResetPostProcessing();
	ResetPhysicsPropCache();
	ResetDecalTextureSizes();
	ResetInstanceMapCache();
}

void CZMFtoZMAP::AddUniqueString(CUtlVector<CUtlString>& list, const char* text)
{
	for (const CUtlString& entry : list)
	{
		if (entry == text)
			return;
	}
	list.AddToTail(CUtlString(text));
}

// The run's list grows with every map, so it is indexed once per call rather than read for every entry.
static void AppendMissing(const CUtlVector<CUtlString>& from, CUtlVector<CUtlString>& list)
{
	CReferencedFileIndex index;
	for (const CUtlString& entry : from)
		index.AddUnique(list, entry.Get());
}

void CZMFtoZMAP::AppendReferencedMaterials(CUtlVector<CUtlString>& list) const
{
	AppendMissing(m_ReferencedMaterials, list);
}

void CZMFtoZMAP::AppendReferencedModels(CUtlVector<CUtlString>& list) const
{
	AppendMissing(m_ReferencedModels, list);
}

void CZMFtoZMAP::AppendWrittenPostProcessFiles(CUtlVector<CUtlString>& list) const
{
	AppendMissing(m_WrittenPostProcessFiles, list);
}
