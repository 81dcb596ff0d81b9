// Per-placement data of nodes seen through instances, its store and its map-file elements.
#include <mapdoclib/document/nodeinstancedata.h>

#include "../nodes/mapdoclog.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/instances/mapprefabsubinstance.h>
#include <mapdoclib/nodes/elementkv3.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/murmurhash.h>

#include <utility>
#include <charconv>
#include <cstring>
#include <string>
#include <unordered_set>

IMPLEMENT_ELEMENT_FACTORY_LIST(CDmeNodeInstanceData, CDmeNodeInstanceData, void, 0)

CUtlSymbolLarge CDmeNodeInstanceData::s_TypeSymbol;

namespace
{
constexpr const char kColorsAttribute[] = "vertexLightingData";
constexpr const char kPositionsAttribute[] = "vertexLightingPositions";
constexpr const char kNormalsAttribute[] = "vertexLightingNormals";
constexpr const char kGenericAttribute[] = "genericData";

// An array written through its storage: marked as holding a value, so the file gets it.
template <typename T>
CUtlVector<T>* ArrayOf(CDmElement* element, const char* name, int type)
{
	CDmAttribute* attribute = element->FindAttribute(name);
	if (!attribute)
		attribute = element->CreateAttribute(name, type);
	if (!attribute || attribute->GetType() != type)
		return nullptr;
	attribute->RemoveFlag(FATTRIB_NOT_YET_CHANGED);
	attribute->MarkChanged();
	return &attribute->ArrayStorage<T>();
}

template <typename T>
const CUtlVector<T>* ArrayIfPresent(const CDmElement* element, const char* name, int type)
{
	const CDmAttribute* attribute = element->FindAttribute(name);
	return attribute && attribute->GetType() == type ? &attribute->ArrayStorage<T>() : nullptr;
}

// Truncated toward zero, kept inside the byte range.
int ChannelByte(float value)
{
	const float scaled = value * 255.0f;
	if (!(scaled > 0.0f))
		return 0;
	return scaled >= 255.0f ? 255 : static_cast<int>(scaled);
}

struct IdListSetHash
{
	size_t operator()(const MapNodeIdList_t& ids) const { return ids.Hash(); }
};
using IdListSet_t = std::unordered_set<MapNodeIdList_t, IdListSetHash>;

// The stored keys of every placement that exists in the world now: the world's own walk of id lists, the one its
// lookup by id list inverts, so it reaches what instances and tile-mesh faces show as well as the plain tree.
void CollectPlacementKeys(CMapWorld* world, IdListSet_t* out)
{
	CUtlVector<MapNodeIdList_t> keys;
	world->CollectIdPaths(MapNodeIdList_t(), &keys, nullptr);
	out->clear();
	out->reserve(static_cast<size_t>(keys.Count()));
	for (const MapNodeIdList_t& key : keys)
		out->insert(key);
}

// The node that placed an entry of path outside the document's tree, to show what it dresses itself with (a tile
// mesh places the instances of its faces' tiles in a private world): the outermost such entry, or -1.
int32 FindOwnerPlacedEntry(const CMapInstancePath& path, CMapNode** owner)
{
	for (int32 i = 0; i < path.Count(); ++i)
	{
		CMapNode* entry = path[i];
		if (entry && entry->IsKindOfMapClass("CMapPrefabSubInstance"))
		{
			if (CMapNode* placedBy = static_cast<CMapPrefabSubInstance*>(entry)->GetOwnerNode())
			{
				*owner = placedBy;
				return i;
			}
		}
	}
	return -1;
}

// The key the owner's walk gives for the node seen through path, whose entry placed is the owner's instance.
bool FindKeyInOwnerWalk(CMapWorld* world, const CMapNode* node, const CMapInstancePath& path, int32 placed,
	CMapNode* owner, MapNodeIdList_t* key)
{
	CMapInstancePath outer;
	for (int32 i = 0; i < placed; ++i)
		outer.AddToTail(path[i]);
	MapNodeIdList_t ownerKey;
	if (!CMapNode::BuildIdPathThroughInstances(owner, &outer, &ownerKey))
		return false;
	CUtlVector<MapNodeIdList_t> keys;
	CUtlVector<CMapNode*> nodes;
	owner->CollectIdPaths(ownerKey, &keys, &nodes);
	for (int32 i = 0; i < keys.Count() && i < nodes.Count(); ++i)
	{
		if (nodes[i] != node)
			continue;
		CMapInstancePath through;
		if (FindNodeByIdList(world, keys[i], &through) == node && through == path)
		{
			*key = keys[i];
			return true;
		}
	}
	return false;
}

// The stored key of a node seen through path: the id list the world's lookup resolves back to the node and path.
// The ids run up the tree and through the instances of the path, as the world's walk gives them; below a node that
// places instances for what it shows, only its own walk knows how the rest of the list reads, so the key is the
// list of that walk which names this node through this very path.
bool BuildPlacementKey(CMapWorld* world, const CMapNode* node, const CMapInstancePath& path, MapNodeIdList_t* key)
{
	CMapNode* owner = nullptr;
	const int32 placed = FindOwnerPlacedEntry(path, &owner);
	if (placed >= 0 && world && FindKeyInOwnerWalk(world, node, path, placed, owner, key))
		return true;
	// A node whose walk does not reach what it shows (a tile grid's cells): the record still serves the session
	// through its run-time path, though no save can keep it.
	return CMapNode::BuildIdPathThroughInstances(node, &path, key);
}
} // namespace

// --- Keys -------------------------------------------------------------------------------------------------------------

void FormatNodeIdList(const MapNodeIdList_t& ids, CUtlString* out, char separator)
{
	std::string text;
	char number[16];
	for (int32 i = 0; i < ids.Count(); ++i)
	{
		if (i > 0)
			text += separator;
		const auto r = std::to_chars(number, number + sizeof(number), ids[i]);
		text.append(number, r.ptr);
	}
	out->Set(text.c_str());
}

bool ParseNodeIdList(const char* text, char separator, MapNodeIdList_t* out, int32* skippedPieces)
{
	out->RemoveAll();
	int32 skipped = 0;
	if (text)
	{
		const char* const end = text + std::strlen(text);
		for (const char* piece = text; piece <= end;)
		{
			const char* pieceEnd = piece;
			while (pieceEnd < end && *pieceEnd != separator)
				++pieceEnd;
			int32 id = 0;
			const auto r = std::from_chars(piece, pieceEnd, id);
			if (r.ec == std::errc() && r.ptr == pieceEnd && pieceEnd != piece)
				out->AddToTail(id);
			else
				++skipped;
			piece = pieceEnd + 1;
		}
	}
	if (skippedPieces)
		*skippedPieces = skipped;
	return out->Count() > 0;
}

CMapNode* FindNodeByIdList(CMapWorld* world, const MapNodeIdList_t& ids, CMapInstancePath* pathOut)
{
	if (pathOut)
		pathOut->Clear();
	if (!world || ids.IsEmpty())
		return nullptr;
	// The world consumes the ids from the tail, one level at a time; each instance passed on the way adds itself to
	// the path.
	MapNodeIdList_t reversed;
	for (int32 i = ids.Count() - 1; i >= 0; --i)
		reversed.AddToTail(ids[i]);
	CMapNode* node = world->FindChildByIdPath(reversed, pathOut);
	if (!node && pathOut)
		pathOut->Clear();
	return node;
}

// --- The element --------------------------------------------------------------------------------------------------------

CDmeNodeInstanceData::~CDmeNodeInstanceData()
{
	RemoveAllAttributes();
}

bool CDmeNodeInstanceData::IsA(CUtlSymbolLarge type) const
{
	return type == s_TypeSymbol || type == CDmElement::GetStaticTypeSymbol();
}

int CDmeNodeInstanceData::GetInheritanceDepth(CUtlSymbolLarge type) const
{
	if (type == s_TypeSymbol)
		return 0;
	return type == CDmElement::GetStaticTypeSymbol() ? 1 : -1;
}

void CDmeNodeInstanceData::OnConstruction()
{
	CreateAttribute(kColorsAttribute, AT_COLOR_ARRAY);
	CreateAttribute(kPositionsAttribute, AT_VECTOR3_ARRAY);
	CreateAttribute(kNormalsAttribute, AT_VECTOR3_ARRAY);
}

// --- One record ---------------------------------------------------------------------------------------------------------

CNodeInstanceData::CNodeInstanceData(CMapDoc* doc, const CMapNodeIdPath& idPath) : m_pDoc(doc), m_IdPath(idPath) {}

CNodeInstanceData::~CNodeInstanceData()
{
	delete m_pGenericData;
}

void CNodeInstanceData::CopyFrom(const CNodeInstanceData& other)
{
	if (this == &other)
		return;
	m_VertexColors.RemoveAll();
	m_VertexColors.AddMultipleToTail(other.m_VertexColors.Count(), other.m_VertexColors.Base());
	m_VertexPositions.RemoveAll();
	m_VertexPositions.AddMultipleToTail(other.m_VertexPositions.Count(), other.m_VertexPositions.Base());
	m_VertexNormals.RemoveAll();
	m_VertexNormals.AddMultipleToTail(other.m_VertexNormals.Count(), other.m_VertexNormals.Base());
	delete m_pGenericData;
	m_pGenericData = other.m_pGenericData ? new KeyValues3(*other.m_pGenericData) : nullptr;
}

KeyValues3* CNodeInstanceData::GetGenericDataForModify(bool markModified)
{
	if (markModified && m_pDoc)
		m_pDoc->MarkModified();
	if (!m_pGenericData)
		m_pGenericData = new KeyValues3();
	return m_pGenericData;
}

void CNodeInstanceData::SaveToElement(CDmElement* element, bool genericOnly) const
{
	if (!element)
		return;
	if (!genericOnly)
	{
		if (CUtlVector<Color>* colors = ArrayOf<Color>(element, kColorsAttribute, AT_COLOR_ARRAY))
		{
			colors->RemoveAll();
			for (const Vector4D& c : m_VertexColors)
				colors->AddToTail(Color(ChannelByte(c.x), ChannelByte(c.y), ChannelByte(c.z), ChannelByte(c.w)));
		}
		if (CUtlVector<Vector>* positions = ArrayOf<Vector>(element, kPositionsAttribute, AT_VECTOR3_ARRAY))
		{
			positions->RemoveAll();
			positions->AddMultipleToTail(m_VertexPositions.Count(), m_VertexPositions.Base());
		}
		if (CUtlVector<Vector>* normals = ArrayOf<Vector>(element, kNormalsAttribute, AT_VECTOR3_ARRAY))
		{
			normals->RemoveAll();
			normals->AddMultipleToTail(m_VertexNormals.Count(), m_VertexNormals.Base());
		}
	}
	if (m_pGenericData)
		CopyKV3ToDmAttribute(m_pGenericData, kGenericAttribute, element);
}

void CNodeInstanceData::LoadFromElement(CDmElement* element)
{
	m_VertexColors.RemoveAll();
	m_VertexPositions.RemoveAll();
	m_VertexNormals.RemoveAll();
	if (!element)
		return;
	if (const CUtlVector<Color>* colors = ArrayIfPresent<Color>(element, kColorsAttribute, AT_COLOR_ARRAY))
	{
		for (const Color& c : *colors)
			m_VertexColors.AddToTail(Vector4D(c.r() / 255.0f, c.g() / 255.0f, c.b() / 255.0f, c.a() / 255.0f));
	}
	// Positions and normals count only when there is one per colour.
	const CUtlVector<Vector>* positions = ArrayIfPresent<Vector>(element, kPositionsAttribute, AT_VECTOR3_ARRAY);
	if (positions && positions->Count() == m_VertexColors.Count())
		m_VertexPositions.AddMultipleToTail(positions->Count(), positions->Base());
	const CUtlVector<Vector>* normals = ArrayIfPresent<Vector>(element, kNormalsAttribute, AT_VECTOR3_ARRAY);
	if (normals && normals->Count() == m_VertexColors.Count())
		m_VertexNormals.AddMultipleToTail(normals->Count(), normals->Base());
	if (element->FindAttribute(kGenericAttribute))
	{
		if (!m_pGenericData)
			m_pGenericData = new KeyValues3();
		CopyDmAttributeToKV3(element, kGenericAttribute, m_pGenericData);
	}
}

// --- The store ----------------------------------------------------------------------------------------------------------

size_t CNodeInstanceDataStore::IdPathHash::operator()(const CMapNodeIdPath& path) const
{
	int32 ids[64];
	uint32 h = MapNodeIdList_t::kHashSeed;
	int32 n = 0;
	for (int32 i = 0; i < path.Count(); ++i)
	{
		ids[n++] = path[i];
		if (n == 64 || i + 1 == path.Count())
		{
			h = MurmurHash2(ids, n * 4, h);
			n = 0;
		}
	}
	return h;
}

CNodeInstanceDataStore::~CNodeInstanceDataStore()
{
	Clear();
}

CMapWorld* CNodeInstanceDataStore::GetWorld() const
{
	return m_pDoc ? m_pDoc->GetWorld() : nullptr;
}

void CNodeInstanceDataStore::Clear()
{
	m_ByIdPath.clear();
	m_ByKey.clear();
	for (Entry_t* entry : m_Records)
		delete entry;
	m_Records.RemoveAll();
	m_Handed.clear();
}

CNodeInstanceData* CNodeInstanceDataStore::Find(const CMapNode* node, const CMapInstancePath& path) const
{
	if (!node)
		return nullptr;
	CMapNodeIdPath idPath;
	path.BuildNodeIdPath(node, idPath);
	auto it = m_ByIdPath.find(idPath);
	return it != m_ByIdPath.end() ? it->second : nullptr;
}

CNodeInstanceData* CNodeInstanceDataStore::GetOrCreate(const CMapNode* node, const CMapInstancePath& path)
{
	if (!node)
		return nullptr;
	CMapNodeIdPath idPath;
	path.BuildNodeIdPath(node, idPath);
	if (auto it = m_ByIdPath.find(idPath); it != m_ByIdPath.end())
		return it->second;
	MapNodeIdList_t key;
	if (!BuildPlacementKey(GetWorld(), node, path, &key))
		return nullptr;
	return GetOrCreateByKey(key, idPath);
}

CNodeInstanceData* CNodeInstanceDataStore::GetOrCreateByKey(const MapNodeIdList_t& key, const CMapNodeIdPath& idPath)
{
	if (auto it = m_ByKey.find(key); it != m_ByKey.end())
	{
		CNodeInstanceData* record = it->second->m_pRecord.get();
		if (record->GetIdPath() != idPath)
		{
			// The placement's run-time path changed since the record was made: re-key the index.
			auto old = m_ByIdPath.find(record->GetIdPath());
			if (old != m_ByIdPath.end() && old->second == record)
				m_ByIdPath.erase(old);
			record->SetIdPath(idPath);
			m_ByIdPath[idPath] = record;
		}
		return record;
	}
	Entry_t* entry = new Entry_t;
	entry->m_Key = key;
	entry->m_pRecord = std::make_unique<CNodeInstanceData>(m_pDoc, idPath);
	m_Records.AddToTail(entry);
	m_ByKey.emplace(key, entry);
	m_ByIdPath[idPath] = entry->m_pRecord.get();
	return entry->m_pRecord.get();
}

void CNodeInstanceDataStore::Save(CUtlVector<DmElementHandle_t>* out, bool genericOnly)
{
	if (!out)
		return;
	out->RemoveAll();
	CMapWorld* world = GetWorld();
	if (!world || m_ByIdPath.empty())
		return;
	out->EnsureCapacity(m_Records.Count());
	IdListSet_t existing;
	CollectPlacementKeys(world, &existing);
	CUtlString name;
	for (const Entry_t* entry : m_Records)
	{
		if (!existing.count(entry->m_Key))
			continue;
		FormatNodeIdList(entry->m_Key, &name, '.');
		CDmElement* element = g_pDataModel->GetElement(
			g_pDataModel->CreateElement("CDmeNodeInstanceData", name.Get(), world->GetFileId()));
		if (!element)
			continue;
		entry->m_pRecord->SaveToElement(element, genericOnly);
		out->AddToTail(element->GetHandle());
	}
}

void CNodeInstanceDataStore::Save(CDmAttribute* elementArray, bool genericOnly)
{
	if (!elementArray || elementArray->GetType() != AT_ELEMENT_ARRAY)
		return;
	Save(&elementArray->ArrayStorage<DmElementHandle_t>(), genericOnly);
	// Written through its storage: the array is marked as holding a value so the file gets it.
	if (elementArray->ArrayStorage<DmElementHandle_t>().Count() > 0)
	{
		elementArray->RemoveFlag(FATTRIB_NOT_YET_CHANGED);
		elementArray->MarkChanged();
	}
}

void CNodeInstanceDataStore::Load(const CUtlVector<DmElementHandle_t>& elements)
{
	Clear();
	CMapWorld* world = GetWorld();
	if (!world)
		return;
	for (DmElementHandle_t handle : elements)
	{
		CDmElement* element = g_pDataModel->GetElement(handle);
		if (!element || !element->IsA(CDmeNodeInstanceData::GetStaticTypeSymbol()))
			continue;
		MapNodeIdList_t key;
		int32 skipped = 0;
		if (!ParseNodeIdList(element->GetName(), '.', &key, &skipped))
			continue;
		if (skipped > 0)
		{
			// A name that is not all ids would name some other placement: leave its data out.
			Log_Warning(GetMapDocLogChannel(), "Node instance data '%s' has a name that is not a node id path; skipped.\n",
				element->GetName());
			continue;
		}
		CMapInstancePath path;
		CMapNode* node = FindNodeByIdList(world, key, &path);
		if (!node)
			continue;
		CMapNodeIdPath idPath;
		path.BuildNodeIdPath(node, idPath);
		CNodeInstanceData* record = GetOrCreateByKey(key, idPath);
		record->LoadFromElement(element);
		Apply(node, path, record);
	}
}

void CNodeInstanceDataStore::Load(const CDmAttribute* elementArray)
{
	if (!elementArray || elementArray->GetType() != AT_ELEMENT_ARRAY)
	{
		Clear();
		return;
	}
	Load(elementArray->ArrayStorage<DmElementHandle_t>());
}

void CNodeInstanceDataStore::Apply(CMapNode* node, const CMapInstancePath& path, CNodeInstanceData* record,
	bool ontoNode)
{
	if (!node || !record)
		return;
	if (!ontoNode)
	{
		CMapNodeIdPath idPath;
		path.BuildNodeIdPath(node, idPath);
		m_Handed[node].insert(std::move(idPath));
	}
	node->ApplyNodeInstanceData(path, record);
	if (record->GetVertexColors().Count() == 0 || !m_pLightingSink)
		return;
	if (ontoNode)
		m_pLightingSink->StoreVertexLightingOnNode(node, path, *record);
	else
		m_pLightingSink->ApplyVertexLighting(node, path, *record);
}

void CNodeInstanceDataStore::ApplyToNodePaths(CMapNode* node, const CUtlVector<CMapInstancePath>& paths)
{
	for (const CMapInstancePath& path : paths)
		Apply(node, path, Find(node, path));
}

void CNodeInstanceDataStore::ApplyToNode(CMapNode* node)
{
	if (!node)
		return;
	CUtlVector<CMapInstancePath> paths;
	CMapNode::GetInstancePaths(node, &paths, 0);
	ApplyToNodePaths(node, paths);
}

bool CNodeInstanceDataStore::WasHanded(const CMapNode* node, const CMapInstancePath& path) const
{
	auto it = m_Handed.find(node);
	if (it == m_Handed.end())
		return false;
	CMapNodeIdPath idPath;
	path.BuildNodeIdPath(node, idPath);
	return it->second.count(idPath) != 0;
}

void CNodeInstanceDataStore::ApplyOnRegistration(CMapNode* node, const CUtlVector<CMapInstancePath>& paths)
{
	if (!node)
		return;
	for (const CMapInstancePath& path : paths)
	{
		if (!WasHanded(node, path))
			Apply(node, path, Find(node, path));
	}
}

void CNodeInstanceDataStore::ForgetPlacements(const CMapNode* node, const CUtlVector<CMapInstancePath>& paths)
{
	auto it = m_Handed.find(node);
	if (it == m_Handed.end())
		return;
	for (const CMapInstancePath& path : paths)
	{
		CMapNodeIdPath idPath;
		path.BuildNodeIdPath(node, idPath);
		it->second.erase(idPath);
	}
	if (it->second.empty())
		m_Handed.erase(it);
}

void CNodeInstanceDataStore::ForgetNode(const CMapNode* node)
{
	m_Handed.erase(node);
}

void CNodeInstanceDataStore::ApplyByKeys(const CUtlVector<MapNodeIdList_t>& keys)
{
	CMapWorld* world = GetWorld();
	if (!world)
		return;
	for (const MapNodeIdList_t& key : keys)
	{
		auto it = m_ByKey.find(key);
		if (it == m_ByKey.end())
			continue;
		CMapInstancePath path;
		if (CMapNode* node = FindNodeByIdList(world, key, &path))
			Apply(node, path, it->second->m_pRecord.get());
	}
}

CNodeInstanceData* CNodeInstanceDataStore::FindReplacedPlacement(const CMapNode* node,
	const CMapInstancePath& path) const
{
	// A node collapsed out of an instance has an id of its own; its id path still names the instance it replaced and
	// the node it was copied from, which is the placement its record was kept for.
	CMapNodeIdPath idPath;
	node->GetNodeIDPath(path, &idPath);
	auto it = m_ByIdPath.find(idPath);
	return it == m_ByIdPath.end() ? nullptr : it->second;
}

void CNodeInstanceDataStore::ReapplyAll(int32 flags)
{
	if (CMapWorld* world = GetWorld())
		ReapplySubtree(world, flags);
}

void CNodeInstanceDataStore::ReapplySubtree(CMapNode* root, int32 flags)
{
	if (!root)
		return;
	CUtlVector<CMapNode*> nodes;
	nodes.AddToTail(root);
	root->CollectDescendants(&nodes, nullptr, 0, MAPNODE_ORDER_PARENT_FIRST);
	for (CMapNode* node : nodes)
	{
		if ((flags & REAPPLY_VISIBLE_ONLY) && !node->IsVisible())
			continue;
		CUtlVector<CMapInstancePath> paths;
		CMapNode::GetInstancePaths(node, &paths, 0);
		for (const CMapInstancePath& path : paths)
		{
			CNodeInstanceData* found = Find(node, path);
			if (!found && (flags & REAPPLY_ONTO_NODES))
				found = FindReplacedPlacement(node, path);
			if (!found)
				continue;
			if (flags & REAPPLY_OWN_RECORDS)
			{
				CNodeInstanceData* own = GetOrCreate(node, path);
				if (own && own != found)
					own->CopyFrom(*found);
				found = own ? own : found;
			}
			Apply(node, path, found, (flags & REAPPLY_ONTO_NODES) != 0);
		}
	}
}
