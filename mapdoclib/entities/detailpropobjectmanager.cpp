// The document's detail-prop objects: registration, dirty tracking and the per-instance updates.
#include <mapdoclib/entities/detailpropobjectmanager.h>

#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/pivottransforms.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnode.h>

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

namespace
{
IDetailPropGeometrySource* g_pGeometrySource = nullptr;
DetailPropEditOverrideQuery_t g_pfnEditOverride = nullptr;

int32 EditOverrideState(const CMapNode* node)
{
	return g_pfnEditOverride ? g_pfnEditOverride(node) : node->GetEditOverrideFlag();
}

DetailPropObjectKey_t KeyOf(const CMapNodeIdPath& path)
{
	DetailPropObjectKey_t key;
	for (int i = 0; i < path.Count(); ++i)
		key.AddToTail(path[i]);
	return key;
}
} // namespace

void SetDetailPropGeometrySource(IDetailPropGeometrySource* source)
{
	g_pGeometrySource = source;
}

void SetDetailPropEditOverrideQuery(DetailPropEditOverrideQuery_t query)
{
	g_pfnEditOverride = query;
}

CDetailPropObjectManager::CDetailPropObjectManager(CMapDoc* doc, CToolRenderableWorld* world)
	: m_pDoc(doc), m_bEnabled(GetEditorOptions().GetShowGrass()), m_Manager(world, this)
{
	m_Manager.SetEnabled(m_bEnabled);
}

CDetailPropObjectManager::~CDetailPropObjectManager()
{
	for (int i = m_Objects.FirstIndex(); m_Objects.IsValidIndex(i); i = m_Objects.NextIndex(i))
	{
		ObjectRecord_t* record = m_Objects[i];
		for (CMapNodeIdPath* path : record->m_IdPaths)
			delete path;
		delete record;
	}
	m_Objects.RemoveAll();
}

bool CDetailPropObjectManager::IsRegistered(const CMapNode* node) const
{
	return m_Objects.Find(const_cast<CMapNode*>(node)) >= 0;
}

bool CDetailPropObjectManager::IsDirty(const CMapNode* node) const
{
	return m_Dirty.Find(const_cast<CMapNode*>(node)) >= 0;
}

void CDetailPropObjectManager::RegisterObject(CMapNode* node)
{
	if (!node || IsRegistered(node))
		return;
	auto* record = new ObjectRecord_t;
	record->m_pNode = node;
	m_Objects.Insert(node, record);
	AddDirty(node);
}

void CDetailPropObjectManager::AddDirty(CMapNode* node)
{
	bool inserted = false;
	m_Dirty.Insert(node, m_nDirtySequence, &inserted);
	if (inserted)
		++m_nDirtySequence;
}

void CDetailPropObjectManager::MarkObjectDirty(CMapNode* node)
{
	if (m_bEnabled && IsRegistered(node))
		AddDirty(node);
}

void CDetailPropObjectManager::RemoveObjectsOf(ObjectRecord_t* record)
{
	for (CMapNodeIdPath* path : record->m_IdPaths)
	{
		m_Manager.RemoveObject(KeyOf(*path));
		delete path;
	}
	record->m_IdPaths.RemoveAll();
}

void CDetailPropObjectManager::RemoveObject(CMapNode* node)
{
	m_Dirty.Remove(node);
	const int index = m_Objects.Find(node);
	if (index < 0)
		return;
	ObjectRecord_t* record = m_Objects[index];
	RemoveObjectsOf(record);
	delete record;
	m_Objects.RemoveAt(index);
}

void CDetailPropObjectManager::MarkAllDirty()
{
	for (int i = m_Objects.FirstIndex(); m_Objects.IsValidIndex(i); i = m_Objects.NextIndex(i))
		AddDirty(m_Objects.Key(i));
}

void CDetailPropObjectManager::Update()
{
	const bool enabled = GetEditorOptions().GetShowGrass();
	if (enabled != m_bEnabled)
	{
		m_bEnabled = enabled;
		m_Manager.SetEnabled(enabled);
		if (enabled)
			MarkAllDirty();
		else
		{
			m_Dirty.RemoveAll();
			m_Manager.RemoveAllObjects();
			for (int i = m_Objects.FirstIndex(); m_Objects.IsValidIndex(i); i = m_Objects.NextIndex(i))
			{
				for (CMapNodeIdPath* path : m_Objects[i]->m_IdPaths)
					delete path;
				m_Objects[i]->m_IdPaths.RemoveAll();
			}
		}
	}
	if (m_bEnabled)
		UpdateDirtyObjects();
}

void CDetailPropObjectManager::UpdateObject(ObjectRecord_t* record)
{
	CMapNode* node = record->m_pNode;
	CUtlVector<CMapInstancePath> paths;
	CMapNode::GetInstancePaths(node, &paths, 2);

	// Keep the remembered paths still present; the others lose their props.
	CUtlVector<CMapNodeIdPath> current;
	for (const CMapInstancePath& path : paths)
	{
		CMapNodeIdPath idPath;
		path.BuildNodeIdPath(node, idPath);
		current.AddToTail(idPath);
	}
	// Paths match by their hash; each side is hashed once, so a node seen through many instances costs per path.
	std::unordered_set<uint32> currentHashes;
	currentHashes.reserve(size_t(current.Count()));
	for (const CMapNodeIdPath& idPath : current)
		currentHashes.insert(idPath.Hash());
	std::unordered_set<uint32> rememberedHashes;
	rememberedHashes.reserve(size_t(record->m_IdPaths.Count() + current.Count()));
	int32 kept = 0;
	for (int32 i = 0; i < record->m_IdPaths.Count(); ++i)
	{
		CMapNodeIdPath* remembered = record->m_IdPaths[i];
		const uint32 hash = remembered->Hash();
		if (currentHashes.count(hash))
		{
			record->m_IdPaths[kept++] = remembered;
			rememberedHashes.insert(hash);
			continue;
		}
		m_Manager.RemoveObject(KeyOf(*remembered));
		delete remembered;
	}
	record->m_IdPaths.RemoveMultipleFromTail(record->m_IdPaths.Count() - kept);
	for (const CMapNodeIdPath& idPath : current)
	{
		if (rememberedHashes.insert(idPath.Hash()).second)
			record->m_IdPaths.AddToTail(new CMapNodeIdPath(idPath));
	}

	int32 state = EditOverrideState(node);
	for (int p = 0; state == 0 && p < paths.Count(); ++p)
	{
		for (int i = 0; i < paths[p].Count(); ++i)
		{
			if (paths[p][i] && EditOverrideState(paths[p][i]) != 0)
			{
				state = 1;
				break;
			}
		}
	}
	DetailPropNodeGeometry_t geometry;
	if (state == 0)
	{
		if (g_pGeometrySource)
			g_pGeometrySource->GatherDetailPropGeometry(node, &geometry);
		else
			GatherNodeDetailPropGeometry(node, &geometry);
	}
	for (int p = 0; p < paths.Count(); ++p)
	{
		const DetailPropObjectKey_t key = KeyOf(current[p]);
		matrix3x4_t pathTransform, local, transform;
		ComputeInstancePathTransform(paths[p], pathTransform);
		node->GetLocalMatrixScaled(local);
		ConcatMatrices3x4(pathTransform, local, transform);
		if (state == 0)
			m_Manager.UpdateObject(key, node->GetRandomSeed(), transform, geometry.m_Materials, geometry.m_Corners,
				geometry.m_Attributes);
		else if (state == 1)
			m_Manager.UpdateObjectTransform(key, transform);
		else if (state == 2)
			m_Manager.RemoveObject(key);
	}
	if (state == 0)
		m_Dirty.Remove(node);
}

void CDetailPropObjectManager::UpdateDirtyObjects()
{
	// A copy in the order the nodes became dirty: updated nodes leave the set while it is walked.
	std::vector<std::pair<uint64, CMapNode*>> dirty;
	dirty.reserve(size_t(m_Dirty.Count()));
	for (int i = m_Dirty.FirstIndex(); m_Dirty.IsValidIndex(i); i = m_Dirty.NextIndex(i))
		dirty.emplace_back(m_Dirty[i], m_Dirty.Key(i));
	std::sort(dirty.begin(), dirty.end());
	for (const auto& entry : dirty)
	{
		const int index = m_Objects.Find(entry.second);
		if (index >= 0)
			UpdateObject(m_Objects[index]);
	}
}

void CDetailPropObjectManager::CollectDetailProps(CUtlVector<DetailPropModelPoints_t>* out)
{
	UpdateDirtyObjects();
	if (out)
		m_Manager.CollectDetailProps(*out);
}

void CDetailPropObjectManager::InvalidateAll()
{
	MarkAllDirty();
	CGlobalToolEventDispatcher* global = GetGlobalToolEventDispatcher();
	if (global && global->m_nSuppression <= 0)
	{
		EventForceRenderNextFrame_t event;
		global->m_Dispatcher.DispatchEvent(&event);
	}
}
