// The world: root of a map's node tree and the index of that tree.
#include <mapdoclib/nodes/mapworld.h>

#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/entities/mapentitybuild.h>

#include "childslotindex.h"
#include "mapdoclog.h"
#include "mapnodeattributetable.h"
#include "mapnodelookuptable.h"
#include "pointerslotindex.h"
#include "typecacheddowncast.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapnodereference.h>
#include <mapdoclib/selection/visibilitymgr.h>
#include <plinth0/murmurhash.h>
#include <plinth0/strtools_text.h>
#include <mapdoclib/nodes/takennumberrun.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapWorld, CMapWorld, CMapGameDataNode, 0)

namespace
{
constexpr uint32 kTargetNameSeed = 0x3501A674;

// The counter value that follows a number a loaded map holds. A map can hold the largest int32 (number text read
// from a file saturates to it); the counter then stays there instead of wrapping round to negative numbers.
int32 NumberAfter(int32 number)
{
	return number < std::numeric_limits<int32>::max() ? number + 1 : number;
}

// Node names are looked up case-blind. The key is the name's interned text, which lives as long as the data model,
// so an entry costs no copy of the name; its case-blind hash is kept beside it, so probing past other names compares
// no text. The hash folds exactly what the compare folds (ASCII letters).
struct NodeNameKey_t
{
	uint32 m_nHash = 0;
	const char* m_pText = nullptr;
};

uint32 CaseBlindHash(const char* text)
{
	uint64 h = 1469598103934665603ull;
	for (const char* p = text; *p; ++p)
	{
		h ^= static_cast<unsigned char>(Z_ToLowerAscii(*p));
		h *= 1099511628211ull;
	}
	// The table uses the low bits: mix the high ones down.
	h ^= h >> 33;
	h *= 0xff51afd7ed558ccdull;
	h ^= h >> 33;
	return static_cast<uint32>(h);
}

struct NodeNameLookupTraits_t
{
	static uint32 Hash(const NodeNameKey_t& key) { return key.m_nHash; }
	static bool Equal(const NodeNameKey_t& stored, const NodeNameKey_t& asked)
	{
		return stored.m_pText == asked.m_pText ||
			(stored.m_nHash == asked.m_nHash && Z_stricmp_fast(stored.m_pText, asked.m_pText) == 0);
	}
};

NodeNameKey_t NameKey(const char* text)
{
	return NodeNameKey_t{CaseBlindHash(text), text};
}

const char* NodeName(const CMapNode* node)
{
	const char* name = node->GetName();
	return name ? name : "";
}

CMapEntityIONode* AsIONode(CMapNode* node)
{
	return node && node->IsKindOfMapClass("CMapEntityIONode") ? CachedDowncast<CMapEntityIONode>(node) : nullptr;
}

// "digits + 1" as decimal text (leading zeros dropped, as reading the digits as a number would).
std::string IncrementDecimal(const std::string& digits)
{
	std::string number = digits;
	size_t firstNonZero = number.find_first_not_of('0');
	number = firstNonZero == std::string::npos ? std::string("0") : number.substr(firstNonZero);
	int i = static_cast<int>(number.size()) - 1;
	while (i >= 0 && number[i] == '9')
		number[i--] = '0';
	if (i < 0)
		number.insert(number.begin(), '1');
	else
		++number[i];
	return number;
}
} // namespace

struct CMapWorld::Registries_t
{
	// The target-name index: listed entities by the case-blind hash of their target name, in a power-of-two number of
	// buckets that doubles as the filed entities outgrow it, so a look-up reads a bucket of a few entries however large
	// the map. Beside the entity list, by entity-list index, where each entity is filed: its bucket and slot there (-1
	// when it has no name) and the hash it was filed by, so that growing the index rehashes no name.
	struct NameSlot_t
	{
		int m_nBucket = -1;
		int m_nSlot = -1;
		uint32 m_nHash = 0;
	};
	std::vector<std::vector<CMapEntityIONode*>> m_NameBuckets;
	std::vector<NameSlot_t> m_NameSlots;
	int m_nFiledNames = 0;

	// The "target" index: listed entities by the case-blind hash of their "target" key (none filed for an absent or
	// empty key), each with where it stands in its bucket, so that "which entity targets this name" reads a few
	// entries instead of walking the tree.
	struct TargetKeySlot_t
	{
		uint32 m_nHash = 0;
		int m_nSlot = -1;
	};
	std::unordered_map<uint32, std::vector<CMapEntity*>> m_TargetKeyBuckets;
	std::unordered_map<const CMapEntity*, TargetKeySlot_t> m_TargetKeySlots;
	// While a subtree registers, its nodes below the one being registered are in the tree but not yet indexed; while
	// one leaves, its nodes already unregistered are still in the tree. Look-ups that must give what a walk of the
	// tree gives take both into account.
	int m_nRegisteringDepth = 0;
	std::vector<CMapNode*> m_UnregisteringRoots;

	void UnfileTargetKey(const CMapEntity* entity)
	{
		auto found = m_TargetKeySlots.find(entity);
		if (found == m_TargetKeySlots.end())
			return;
		const TargetKeySlot_t slot = found->second;
		m_TargetKeySlots.erase(found);
		auto bucket = m_TargetKeyBuckets.find(slot.m_nHash);
		if (bucket == m_TargetKeyBuckets.end())
			return;
		std::vector<CMapEntity*>& entries = bucket->second;
		const int last = static_cast<int>(entries.size()) - 1;
		if (slot.m_nSlot != last)
		{
			entries[slot.m_nSlot] = entries[last];
			m_TargetKeySlots[entries[slot.m_nSlot]].m_nSlot = slot.m_nSlot;
		}
		entries.pop_back();
		if (entries.empty())
			m_TargetKeyBuckets.erase(bucket);
	}
	void FileTargetKey(CMapEntity* entity, uint32 hash)
	{
		std::vector<CMapEntity*>& entries = m_TargetKeyBuckets[hash];
		m_TargetKeySlots[entity] = TargetKeySlot_t{hash, static_cast<int>(entries.size())};
		entries.push_back(entity);
	}

	uint32 BucketMask() const { return static_cast<uint32>(m_NameBuckets.size() - 1); }
	// A slot for every listed entity (the registries may be made after entities were listed).
	void FitNameSlots(int listed)
	{
		if (m_NameSlots.size() < static_cast<size_t>(listed))
			m_NameSlots.resize(listed);
	}
	CMapNodeLookupTable<NodeNameKey_t, NodeNameLookupTraits_t> m_Names;
	// Numbered target names found taken, by lowered stem: every stem + number from first to last (the number printed
	// without leading zeros) names a listed entity. Names that join keep that true; one that leaves (an entity
	// renamed, unlisted or destroyed) forgets them all, as a number of a run may be free again.
	std::unordered_map<std::string, TakenNumberRun_t> m_TakenTargetNumbers;
	// Numbered node names found taken, by lowered stem: every stem + number from first to last (the number printed
	// without leading zeros) is in the name tree. Names that join keep that true; one that leaves forgets them all, as
	// a number of a run may be free again. The search for a free name starts past the run of its stem instead of
	// asking for every number again, so the copies of n nodes named alike cost the same for any n.
	std::unordered_map<std::string, TakenNumberRun_t> m_TakenNodeNumbers;
	CMapNodeLookupTable<int, NodeIdLookupTraits_t> m_NodeIds;
	CMapNodeLookupTable<uint64, ReferenceIdLookupTraits_t> m_ReferenceIds;
	// The references registered under each target reference id, with where each stands in its list once the list
	// is long: registering and letting go of one of many references to one id costs no search.
	struct PendingList_t
	{
		CUtlVector<CMapNodeReference*> m_References;
		PointerSlotIndex_t* m_pSlots = nullptr;
		PendingList_t() = default;
		PendingList_t(const PendingList_t&) = delete;
		PendingList_t& operator=(const PendingList_t&) = delete;
		~PendingList_t() { FreePointerSlots(m_pSlots); }
	};
	std::unordered_map<uint64, std::unique_ptr<PendingList_t>> m_PendingReferences;
	// Every node that names this world as the one indexing it: the world lets go of them all when it is destroyed.
	// Each member keeps its slot here, so joining and leaving cost a store and a swap with the last member.
	CUtlVector<CMapNode*> m_Members;

	void AddMember(CMapNode* node)
	{
		node->m_nIndexSlot = m_Members.AddToTail(node);
	}

	void RemoveMember(CMapNode* node)
	{
		const int slot = node->m_nIndexSlot;
		node->m_nIndexSlot = -1;
		if (slot < 0 || slot >= m_Members.Count() || m_Members[slot] != node)
			return;
		const int last = m_Members.Count() - 1;
		if (slot != last)
		{
			m_Members[slot] = m_Members[last];
			m_Members[slot]->m_nIndexSlot = slot;
		}
		m_Members.RemoveMultipleFromTail(1);
	}

	void RemoveName(const char* name, const CMapNode* node)
	{
		if (m_Names.Remove(NameKey(name), node))
			m_TakenNodeNumbers.clear();
	}

	Registries_t()
	{
		m_NodeIds.Reserve(64);
		m_ReferenceIds.Reserve(64);
		m_NameBuckets.resize(kInitialTargetNameBuckets);
	}
};

CMapWorld::Registries_t& CMapWorld::Reg() const
{
	// Made on first use, out of line, so that the common answer (already made) is a load the callers take in line.
	if (!m_pRegistries) [[unlikely]]
		m_pRegistries = []() __attribute__((noinline)) { return new Registries_t(); }();
	return *m_pRegistries;
}

CMapWorld::~CMapWorld()
{
	delete m_pRegistries;
	delete m_pProceduralRegistry;
}

CProceduralEntityRegistry* CMapWorld::GetProceduralEntityRegistry()
{
	if (!m_pProceduralRegistry)
		m_pProceduralRegistry = new CProceduralEntityRegistry(this);
	return m_pProceduralRegistry;
}

const CMapClassInfo& CMapWorld::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapWorld", "CMapGameDataNode", &CreateMapNodeOfType<CMapWorld>);
	static const bool s_bSetUp = [] {
		s_Info.SetDisplayName("World");
		return true;
	}();
	(void)s_bSetUp;
	return s_Info;
}

static CMapClassRegistration s_WorldRegistration(&CMapWorld::GetClassInfo);

const CMapClassInfo* CMapWorld::GetMapClassInfo() const
{
	return &GetClassInfo();
}

void CMapWorld::OnConstruction()
{
	BaseClass::OnConstruction();
	m_nNextNodeID = 2;
	m_pMapDoc = nullptr;
	m_nLoadingDepth = 0;
	m_bInitialized = false;
	m_nNextInfoNodeNumber = 1;
	m_nNextDecalID = 0;
	m_bFixupEntityNames = true;
	m_MapUsageType = g_pDataModel->GetSymbol("standard");
	AddExternalAttribute("nextDecalID", AT_INT, &m_nNextDecalID);
	AddExternalAttribute("fixupEntityNames", AT_BOOL, &m_bFixupEntityNames);
	AddExternalAttribute("mapUsageType", AT_STRING, &m_MapUsageType);
	m_bManaged = false;
	Reg();
}

void CMapWorld::OnDestruction()
{
	// The indexes go first and whole: the nodes are destroyed after this in any order (a file's unload takes them one by
	// one), and none of them may reach back into an index that names nodes already freed.
	if (m_pRegistries)
	{
		for (CMapNode* node : m_pRegistries->m_Members)
		{
			if (node->m_pIndexWorld == this)
			{
				node->m_pIndexWorld = nullptr;
				node->m_nIndexSlot = -1;
			}
		}
		delete m_pRegistries;
		m_pRegistries = nullptr;
	}
	m_EntityList.RemoveAll();
	BaseClass::OnDestruction();
}

void CMapWorld::OnAddedToWorld(CMapWorld* world)
{
	if (world && world != this)
		world->AddChildWorld(this);
}

void CMapWorld::OnRemovedFromWorld(CMapWorld* world)
{
	if (world && world != this)
		world->RemoveChildWorld(this);
}

void CMapWorld::AddChildWorld(CMapWorld* world)
{
	if (world && m_ChildWorlds.Find(world) < 0)
		m_ChildWorlds.AddToTail(world);
	if (world && world != this)
		AddChildWorldRaytraceOwner(world);
}

void CMapWorld::RemoveChildWorld(CMapWorld* world)
{
	const int index = m_ChildWorlds.Find(world);
	if (index >= 0)
		m_ChildWorlds.FastRemove(index);
	if (world && world != this)
		RemoveChildWorldRaytraceOwner(world);
}

// --- Registration --------------------------------------------------------------------------------------------------

namespace
{
uint32 TargetNameHash(const char* targetName)
{
	return MurmurHash2LowerCase(targetName, static_cast<int>(std::strlen(targetName)), kTargetNameSeed);
}

// The attributes a game-data node's target name and "target" key are read from tell their owner of every write, so a
// value stored straight on them reaches the indexes too.
void WatchTargetNameAttribute(CMapEntityIONode* entity)
{
	// Every entity registered asks: the cast is remembered by class instead of searching the class tree each time.
	if (CMapGameDataNode* node = CachedDowncast<CMapGameDataNode>(entity))
	{
		if (CDmAttribute* attribute = node->FindKeyAttribute("targetname"))
			attribute->AddFlag(FATTRIB_HAS_CALLBACK);
		if (CDmAttribute* attribute = node->FindKeyAttribute("target"))
			attribute->AddFlag(FATTRIB_HAS_CALLBACK);
	}
}

// The "target" text the tree walk compares, or null when the entity has no such key.
const char* TargetKeyText(const CMapEntity* entity)
{
	return entity->GetKeyValue("target");
}
} // namespace

void CMapWorld::FileEntityName(int listIndex, uint32 hash)
{
	Registries_t& reg = Reg();
	Registries_t::NameSlot_t& slot = reg.m_NameSlots[listIndex];
	slot.m_nHash = hash;
	slot.m_nBucket = static_cast<int>(hash & reg.BucketMask());
	std::vector<CMapEntityIONode*>& bucket = reg.m_NameBuckets[slot.m_nBucket];
	slot.m_nSlot = static_cast<int>(bucket.size());
	bucket.push_back(m_EntityList[listIndex]);
	if (++reg.m_nFiledNames > 2 * static_cast<int>(reg.m_NameBuckets.size()))
		GrowTargetNameIndex();
}

void CMapWorld::UnfileEntityName(int listIndex)
{
	Registries_t& reg = Reg();
	Registries_t::NameSlot_t& slot = reg.m_NameSlots[listIndex];
	if (slot.m_nBucket < 0)
		return;
	std::vector<CMapEntityIONode*>& bucket = reg.m_NameBuckets[slot.m_nBucket];
	const int last = static_cast<int>(bucket.size()) - 1;
	if (slot.m_nSlot != last)
	{
		CMapEntityIONode* moved = bucket[last];
		bucket[slot.m_nSlot] = moved;
		reg.m_NameSlots[moved->GetEntityListIndex()].m_nSlot = slot.m_nSlot;
	}
	bucket.pop_back();
	slot = Registries_t::NameSlot_t{};
	--reg.m_nFiledNames;
	reg.m_TakenTargetNumbers.clear();
}

void CMapWorld::GrowTargetNameIndex()
{
	Registries_t& reg = Reg();
	const size_t count = reg.m_NameBuckets.size() * 2;
	reg.m_NameBuckets.clear();
	reg.m_NameBuckets.resize(count);
	for (int i = 0; i < m_EntityList.Count(); ++i)
	{
		Registries_t::NameSlot_t& slot = reg.m_NameSlots[i];
		if (slot.m_nBucket < 0)
			continue;
		slot.m_nBucket = static_cast<int>(slot.m_nHash & reg.BucketMask());
		std::vector<CMapEntityIONode*>& bucket = reg.m_NameBuckets[slot.m_nBucket];
		slot.m_nSlot = static_cast<int>(bucket.size());
		bucket.push_back(m_EntityList[i]);
	}
}

int CMapWorld::GetTargetNameBucketCount() const
{
	return static_cast<int>(Reg().m_NameBuckets.size());
}

void CMapWorld::RegisterNode(CMapNode* node)
{
	if (!node)
		return;
	if (CMapEntityIONode* entity = AsIONode(node); entity && entity->GetEntityListIndex() < 0)
	{
		const int index = m_EntityList.AddToTail(entity);
		entity->SetEntityListIndex(index);
		Registries_t& reg = Reg();
		// The slots follow the list, so the new entity's slot is the next one: appended in line, not resized.
		if (reg.m_NameSlots.size() == static_cast<size_t>(index))
			reg.m_NameSlots.emplace_back();
		else
		{
			reg.FitNameSlots(m_EntityList.Count());
			reg.m_NameSlots[index] = Registries_t::NameSlot_t{};
		}
		WatchTargetNameAttribute(entity);
		if (*entity->GetTargetName())
			FileEntityName(index, TargetNameHash(entity->GetTargetName()));
		UpdateEntityTargetKey(entity);
	}
	AddNodeName(node);
	RegisterNodeIds(node);
	// A nested world is only listed among the child worlds; it is not a member of this world's indexes.
	if (!node->IsWorld() && node->m_pIndexWorld != this)
	{
		// A node is indexed by one world at a time.
		if (node->m_pIndexWorld)
			node->m_pIndexWorld->UnregisterNode(node);
		node->m_pIndexWorld = this;
		Reg().AddMember(node);
	}
}

void CMapWorld::RegisterNodeIds(CMapNode* node)
{
	if (node->IsWorld())
		return;
	Registries_t& reg = Reg();
	const int id = node->GetNodeID();
	if (id > 1)
		reg.m_NodeIds.Insert(id, node);
	const uint64 referenceId = node->GetReferenceID();
	// Most worlds wait for no reference: the empty map is not searched (its search still divides by the bucket count).
	if (referenceId == 0 || !reg.m_ReferenceIds.Insert(referenceId, node) || reg.m_PendingReferences.empty())
		return;
	BindPendingReferences(referenceId, node);
}

void CMapWorld::BindPendingReferences(uint64 referenceId, CMapNode* node)
{
	Registries_t& reg = Reg();
	auto pending = reg.m_PendingReferences.find(referenceId);
	if (pending == reg.m_PendingReferences.end())
		return;
	// Binding may tell owners, which may register more references: walk a copy.
	CUtlVector<CMapNodeReference*> references;
	for (CMapNodeReference* reference : pending->second->m_References)
		references.AddToTail(reference);
	for (CMapNodeReference* reference : references)
		reference->SetTargetNode(this, node);
}

void CMapWorld::MoveNodeReferenceID(CMapNode* node, uint64 oldId)
{
	// Only a node these indexes hold has an entry to move (a clipboard's world, say, indexes none).
	if (!node || node->m_pIndexWorld != this)
		return;
	const uint64 newId = node->GetReferenceID();
	if (newId == oldId)
		return;
	Registries_t& reg = Reg();
	if (oldId != 0 && reg.m_ReferenceIds.Remove(oldId, node))
		BindPendingReferences(oldId, nullptr);
	// An id another node holds stays with that node, as on registration.
	if (newId != 0 && reg.m_ReferenceIds.Insert(newId, node))
		BindPendingReferences(newId, node);
}

void CMapWorld::UnregisterNode(CMapNode* node)
{
	if (node)
		RemoveNodeEntries(node, true);
}

void CMapWorld::ForgetDestroyedNode(CMapNode* node)
{
	if (node && node->m_pIndexWorld == this)
		RemoveNodeEntries(node, false);
}

void CMapWorld::RemoveNodeEntries(CMapNode* node, bool bindReferences)
{
	Registries_t& reg = Reg();
	if (CMapEntityIONode* entity = AsIONode(node))
	{
		RemoveEntity(entity);
	}
	if (const char* name = NodeName(node); *name)
		reg.RemoveName(name, node);
	const int id = node->GetNodeID();
	if (id > 1)
		reg.m_NodeIds.Remove(id, node);
	const uint64 referenceId = node->GetReferenceID();
	if (referenceId != 0)
	{
		if (reg.m_ReferenceIds.Remove(referenceId, node) && bindReferences)
			BindPendingReferences(referenceId, nullptr);
	}
	if (node->m_pIndexWorld == this)
	{
		node->m_pIndexWorld = nullptr;
		reg.RemoveMember(node);
	}
}

void CMapWorld::RemoveEntity(CMapEntityIONode* entity)
{
	if (!entity)
		return;
	const int index = entity->GetEntityListIndex();
	if (index >= 0 && index < m_EntityList.Count() && m_EntityList[index] == entity)
	{
		// Filed by where it is listed, so it leaves its bucket whatever its target name has become since.
		Registries_t& reg = Reg();
		reg.FitNameSlots(m_EntityList.Count());
		UnfileEntityName(index);
		const int last = m_EntityList.Count() - 1;
		if (index != last)
		{
			m_EntityList[index] = m_EntityList[last];
			m_EntityList[index]->SetEntityListIndex(index);
			reg.m_NameSlots[index] = reg.m_NameSlots[last];
		}
		m_EntityList.RemoveMultipleFromTail(1);
		reg.m_NameSlots.pop_back();
		if (const CMapEntity* mapEntity = entity->AsMapEntity())
			reg.UnfileTargetKey(mapEntity);
	}
	entity->SetEntityListIndex(-1);
}

void CMapWorld::UpdateEntityNameBucket(CMapEntityIONode* entity)
{
	if (!entity)
		return;
	// Only an entity this world lists is filed here: a node of a clipboard or of another world is found by none of
	// this world's look-ups.
	const int index = entity->GetEntityListIndex();
	if (index < 0 || index >= m_EntityList.Count() || m_EntityList[index] != entity)
		return;
	WatchTargetNameAttribute(entity);
	Registries_t& reg = Reg();
	reg.FitNameSlots(m_EntityList.Count());
	const char* name = entity->GetTargetName();
	if (!*name)
	{
		UnfileEntityName(index);
		return;
	}
	const uint32 hash = TargetNameHash(name);
	const Registries_t::NameSlot_t& slot = reg.m_NameSlots[index];
	if (slot.m_nBucket >= 0 && slot.m_nHash == hash)
	{
		// Filed under the same hash, the entity may still have left a name (two names of one hash).
		reg.m_TakenTargetNumbers.clear();
		return;
	}
	UnfileEntityName(index);
	FileEntityName(index, hash);
}

void CMapWorld::NoteEntityTargetNameWritten(CMapEntityIONode* entity)
{
	if (!entity)
		return;
	// A world lists itself; any other node is listed by the world that indexes it.
	CMapWorld* world = entity->IsWorld() ? static_cast<CMapWorld*>(entity) : entity->m_pIndexWorld;
	if (world)
	{
		world->UpdateEntityNameBucket(entity);
		world->UpdateEntityTargetKey(entity);
	}
}

void CMapWorld::UpdateEntityTargetKey(CMapEntityIONode* entity)
{
	CMapEntity* mapEntity = entity ? entity->AsMapEntity() : nullptr;
	if (!mapEntity)
		return;
	const int index = entity->GetEntityListIndex();
	if (index < 0 || index >= m_EntityList.Count() || m_EntityList[index] != entity)
		return;
	Registries_t& reg = Reg();
	const char* text = TargetKeyText(mapEntity);
	auto filed = reg.m_TargetKeySlots.find(mapEntity);
	if (!text || !*text)
	{
		if (filed != reg.m_TargetKeySlots.end())
			reg.UnfileTargetKey(mapEntity);
		return;
	}
	const uint32 hash = CaseBlindHash(text);
	if (filed != reg.m_TargetKeySlots.end())
	{
		if (filed->second.m_nHash == hash)
			return;
		reg.UnfileTargetKey(mapEntity);
	}
	reg.FileTargetKey(mapEntity, hash);
}

void CMapWorld::AddNodeName(CMapNode* node)
{
	const char* name = node ? NodeName(node) : "";
	if (!*name)
		return;
	Registries_t& reg = Reg();
	// One look-up for a free name, the common case: the entry is made where the search ended.
	CMapNode* holder = nullptr;
	if (reg.m_Names.Insert(NameKey(name), node, &holder) || holder == node)
		return;
	const CUtlString unique = MakeUniqueNodeName(NodeName(node));
	node->SetElementName(unique.Get());
	reg.m_Names.Insert(NameKey(NodeName(node)), node);
}

void CMapWorld::RemoveNodeName(CMapNode* node)
{
	if (!node || !*NodeName(node))
		return;
	Registries_t& reg = Reg();
	reg.RemoveName(NodeName(node), node);
}

CUtlString CMapWorld::MakeUniqueNodeName(const char* name) const
{
	Registries_t& reg = Reg();
	const std::string start = name ? name : "";
	auto taken = [&reg](const std::string& candidate)
	{ return reg.m_Names.Find(NameKey(candidate.c_str())) != nullptr; };
	if (!taken(start))
		return CUtlString(start.c_str());
	size_t digitsStart = start.size();
	while (digitsStart > 0 && start[digitsStart - 1] >= '0' && start[digitsStart - 1] <= '9')
		--digitsStart;
	const std::string base = start.substr(0, digitsStart);
	// Past 18 digits the number steps as text, one look-up at a time.
	auto stepAsText = [&](std::string number) {
		std::string candidate;
		do
		{
			number = IncrementDecimal(number);
			candidate = base + number;
		} while (taken(candidate));
		return CUtlString(candidate.c_str());
	};
	const size_t significant = start.find_first_not_of('0', digitsStart);
	const size_t digitCount = significant == std::string::npos ? 0 : start.size() - significant;
	if (digitCount > 18)
		return stepAsText(start.substr(digitsStart));
	uint64 number = 0;
	for (size_t i = digitsStart; i < start.size(); ++i)
		number = number * 10 + uint64(start[i] - '0');

	std::string stemKey = base;
	for (char& c : stemKey)
		c = Z_ToLowerAscii(c);
	const auto found = reg.m_TakenNodeNumbers.find(stemKey);
	const TakenNumberRun_t known = found != reg.m_TakenNodeNumbers.end() ? found->second : TakenNumberRun_t{};
	// The name itself begins the run of taken numbers when its digits are its number printed plainly.
	const bool plain =
		digitsStart < start.size() && start.compare(digitsStart, std::string::npos, std::to_string(number)) == 0;
	TakenNumberRun_t seen;
	const uint64 free = FindUntakenNumber(number + 1, plain ? number : number + 1, known,
		[&](uint64 n) { return taken(base + std::to_string(n)); }, &seen);
	const std::string candidate = base + std::to_string(free);
	if (free >= kTakenNumberLimit)
		return taken(candidate) ? stepAsText(std::to_string(free)) : CUtlString(candidate.c_str());
	if (!seen.IsEmpty())
		reg.m_TakenNodeNumbers[stemKey] = seen;
	return CUtlString(candidate.c_str());
}

void CMapWorld::RegisterSubtree(CMapNode* root)
{
	if (!root || root->GetWorld() != this)
		return;
	// Explicit stack: trees from files may be deep. Children are pushed in reverse so they are met in order. The root
	// is taken first, outside the stack, so adding a leaf (the common case) allocates nothing.
	CUtlVector<CMapNode*> stack;
	CUtlVector<CMapNode*> children;
	Registries_t& reg = Reg();
	++reg.m_nRegisteringDepth;
	for (CMapNode* node = root;;)
	{
		if (node && node->IsWorld())
			node->OnAddedToWorld(this);
		else if (node)
		{
			CMapNode::AssignIdsInWorld(node, this);
			children.RemoveAll();
			if (node->GetChildCount() > 0)
				node->GetChildren(&children);
			RegisterNode(node);
			node->OnAddedToWorld(this);
			for (int i = children.Count() - 1; i >= 0; --i)
				stack.AddToTail(children[i]);
		}
		if (stack.Count() == 0)
			break;
		node = stack.Tail();
		stack.RemoveMultipleFromTail(1);
	}
	--reg.m_nRegisteringDepth;
}

void CMapWorld::UnregisterSubtree(CMapNode* root)
{
	if (!root || root->GetWorld() != this)
		return;
	// The map's hidden states name the nodes they hold: a node that leaves keeps no entry there, or the map would
	// be saved with it (the history that may bring it back records those states before the removal).
	CVisibilityMgr* visibility = CVisibilityMgr::GetForWorld(this);
	// Post-order with an explicit stack: children leave before their parent.
	struct Frame_t
	{
		CMapNode* m_pNode;
		int m_nNextChild;
	};
	CUtlVector<Frame_t> stack;
	stack.AddToTail(Frame_t{root, 0});
	Reg().m_UnregisteringRoots.push_back(root);
	while (stack.Count() > 0)
	{
		Frame_t& frame = stack.Tail();
		CMapNode* node = frame.m_pNode;
		if (!node->IsWorld() && frame.m_nNextChild < node->GetChildCount())
		{
			CMapNode* child = node->GetChild(frame.m_nNextChild++);
			if (child)
				stack.AddToTail(Frame_t{child, 0});
			continue;
		}
		stack.RemoveMultipleFromTail(1);
		if (!node->IsWorld())
			UnregisterNode(node);
		if (visibility)
			visibility->RemoveNode(node);
		node->OnRemovedFromWorld(this);
	}
	std::vector<CMapNode*>& leaving = Reg().m_UnregisteringRoots;
	if (auto at = std::find(leaving.begin(), leaving.end(), root); at != leaving.end())
		leaving.erase(at);
}

void CMapWorld::RegisterNodeReference(CMapNodeReference* reference)
{
	if (!reference)
		return;
	const uint64 id = reference->GetTargetReferenceID();
	if (id == 0)
	{
		reference->SetTargetNode(this, nullptr);
		return;
	}
	Registries_t& reg = Reg();
	std::unique_ptr<Registries_t::PendingList_t>& list = reg.m_PendingReferences[id];
	if (!list)
		list = std::make_unique<Registries_t::PendingList_t>();
	if (FindPointerSlot(list->m_References, list->m_pSlots, reference) < 0)
		AppendPointerSlot(list->m_References, list->m_pSlots, reference);
	reference->SetTargetNode(this, reg.m_ReferenceIds.Find(id));
}

void CMapWorld::UnregisterNodeReference(CMapNodeReference* reference)
{
	if (!reference)
		return;
	const uint64 id = reference->GetTargetReferenceID();
	if (id != 0)
	{
		Registries_t& reg = Reg();
		auto it = reg.m_PendingReferences.find(id);
		if (it != reg.m_PendingReferences.end())
		{
			Registries_t::PendingList_t& list = *it->second;
			const int slot = FindPointerSlot(list.m_References, list.m_pSlots, reference);
			if (slot >= 0)
				RemovePointerSlot(list.m_References, list.m_pSlots, slot);
			if (list.m_References.Count() == 0)
				reg.m_PendingReferences.erase(it);
		}
	}
	reference->SetTargetNode(this, nullptr);
}

int CMapWorld::GetPendingReferenceCount(uint64 referenceId) const
{
	const Registries_t& reg = Reg();
	auto it = reg.m_PendingReferences.find(referenceId);
	return it == reg.m_PendingReferences.end() ? 0 : it->second->m_References.Count();
}

// --- Lookups -------------------------------------------------------------------------------------------------------

CMapNode* CMapWorld::FindNodeByNodeID(int id) const
{
	if (id == 1)
		return const_cast<CMapWorld*>(this);
	const Registries_t& reg = Reg();
	return reg.m_NodeIds.Find(id);
}

CMapNode* CMapWorld::FindNodeByReferenceID(uint64 id) const
{
	const Registries_t& reg = Reg();
	return reg.m_ReferenceIds.Find(id);
}

CMapNode* CMapWorld::FindNodeByName(const char* name) const
{
	if (!name || !*name)
		return nullptr;
	const Registries_t& reg = Reg();
	return reg.m_Names.Find(NameKey(name));
}

CMapEntityIONode* const* CMapWorld::TargetNameCandidates(const char* name, int* count) const
{
	const Registries_t& reg = Reg();
	const std::vector<CMapEntityIONode*>& bucket = reg.m_NameBuckets[TargetNameHash(name) & reg.BucketMask()];
	*count = static_cast<int>(bucket.size());
	return bucket.data();
}

bool CMapWorld::FindTakenTargetNumberRun(const char* stemKey, uint64* first, uint64* last) const
{
	const Registries_t& reg = Reg();
	const auto found = reg.m_TakenTargetNumbers.find(stemKey ? stemKey : "");
	if (found == reg.m_TakenTargetNumbers.end())
		return false;
	*first = found->second.m_nFirst;
	*last = found->second.m_nLast;
	return true;
}

void CMapWorld::NoteTakenTargetNumberRun(const char* stemKey, uint64 first, uint64 last) const
{
	if (first <= last)
		Reg().m_TakenTargetNumbers[stemKey ? stemKey : ""] = TakenNumberRun_t{first, last};
}

CMapEntityIONode* CMapWorld::FindEntityByName(const char* name, bool visibleOnly) const
{
	if (!name || !*name)
		return nullptr;
	if (std::strchr(name, '*'))
	{
		for (CMapEntityIONode* entity : m_EntityList)
		{
			if (entity && (!visibleOnly || entity->IsVisible()) &&
				Z_CompareNameWithWildcards(name, entity->GetTargetName()) == 0)
				return entity;
		}
		return nullptr;
	}
	// A bucket keeps no list order (removals move its last entry into the gap): the earliest listed match answers.
	int count = 0;
	CMapEntityIONode* const* candidates = TargetNameCandidates(name, &count);
	CMapEntityIONode* first = nullptr;
	for (int i = 0; i < count; ++i)
	{
		CMapEntityIONode* entity = candidates[i];
		if ((visibleOnly && !entity->IsVisible()) ||
			(first && first->GetEntityListIndex() < entity->GetEntityListIndex()))
			continue;
		if (Z_CompareNameWithWildcards(name, entity->GetTargetName()) == 0)
			first = entity;
	}
	return first;
}

namespace
{
// Whether the walk of the tree from world reaches node: its parents lead up to the world.
bool IsBelow(const CMapNode* node, const CMapWorld* world)
{
	for (const CMapNode* at = node->GetParent(); at; at = at->GetParent())
	{
		if (at == world)
			return true;
	}
	return false;
}

// The nodes from below the world down to node, the world left out.
void PathFromWorld(CMapNode* node, const CMapWorld* world, std::vector<CMapNode*>* path)
{
	path->clear();
	for (CMapNode* at = node; at && at != world; at = at->GetParent())
		path->push_back(at);
	std::reverse(path->begin(), path->end());
}

// Whether a depth-first walk from the world, a node before its children, meets a before b (both below the world).
bool MetFirstInTreeWalk(CMapNode* a, CMapNode* b, const CMapWorld* world)
{
	std::vector<CMapNode*> pathA, pathB;
	PathFromWorld(a, world, &pathA);
	PathFromWorld(b, world, &pathB);
	size_t k = 0;
	while (k < pathA.size() && k < pathB.size() && pathA[k] == pathB[k])
		++k;
	if (k == pathA.size() || k == pathB.size())
		return pathA.size() < pathB.size();
	const CMapNode* parent = k == 0 ? world : pathA[k - 1];
	const uint32 stamp = parent->GetChildListStamp();
	const int slotA = FindChildSlot(parent, parent->GetChildHandles(), pathA[k]->GetHandle(), stamp);
	const int slotB = FindChildSlot(parent, parent->GetChildHandles(), pathB[k]->GetHandle(), stamp);
	return slotA < slotB;
}

// Nested worlds are walked into by the tree walk; deeper than this the walk answers alone.
constexpr int kMaxIndexedWorldNesting = 64;
} // namespace

bool CMapWorld::CollectTargetKeyCandidates(const char* value, uint32 hash, int depth, CUtlVector<CMapEntity*>* out)
{
	Registries_t& reg = Reg();
	if (depth > kMaxIndexedWorldNesting || IsLoading() || reg.m_nRegisteringDepth > 0)
		return false;
	auto bucket = reg.m_TargetKeyBuckets.find(hash);
	if (bucket != reg.m_TargetKeyBuckets.end())
	{
		for (CMapEntity* entity : bucket->second)
			out->AddToTail(entity);
	}
	// A leaving subtree is walked as the tree walk would: its unregistered nodes are in no index any more.
	const std::vector<CMapNode*> leaving = reg.m_UnregisteringRoots;
	for (CMapNode* root : leaving)
	{
		if (CMapEntity* found = root->FindEntityByKeyValue("target", value))
			out->AddToTail(found);
	}
	for (CMapWorld* child : m_ChildWorlds)
	{
		if (!child->IsInitialized() || !child->CollectTargetKeyCandidates(value, hash, depth + 1, out))
			return false;
	}
	return true;
}

CMapEntity* CMapWorld::FindEntityByKeyValue(const char* key, const char* value)
{
	if (key && value && *value && Z_stricmp_fast(key, "target") == 0)
	{
		// The first entity in tree order, as the walk gives it, among those the indexes list.
		CUtlVector<CMapEntity*> candidates;
		if (CollectTargetKeyCandidates(value, CaseBlindHash(value), 0, &candidates))
		{
			CMapEntity* first = nullptr;
			for (CMapEntity* entity : candidates)
			{
				const char* text = entity == first ? nullptr : TargetKeyText(entity);
				if (!text || Z_stricmp_fast(text, value) != 0 || !IsBelow(entity, this))
					continue;
				if (!first || MetFirstInTreeWalk(entity, first, this))
					first = entity;
			}
			return first;
		}
	}
	if (!key || Z_stricmp_fast(key, "targetname") != 0)
		return CMapNode::FindEntityByKeyValue(key, value);
	CMapEntityIONode* found = FindEntityByName(value, false);
	return found ? found->AsMapEntity() : nullptr;
}

void CMapWorld::AppendEntitiesNamed(const char* name, bool visibleOnly, CUtlVector<CMapNode*>* out) const
{
	if (!name || !*name || !out)
		return;
	if (std::strchr(name, '*'))
	{
		for (CMapEntityIONode* entity : m_EntityList)
		{
			if (entity && (!visibleOnly || entity->IsVisible()) &&
				Z_CompareNameWithWildcards(name, entity->GetTargetName()) == 0)
				out->AddToTail(entity);
		}
		return;
	}
	int count = 0;
	CMapEntityIONode* const* candidates = TargetNameCandidates(name, &count);
	const int first = out->Count();
	for (int i = 0; i < count; ++i)
	{
		CMapEntityIONode* entity = candidates[i];
		if ((!visibleOnly || entity->IsVisible()) && Z_CompareNameWithWildcards(name, entity->GetTargetName()) == 0)
			out->AddToTail(entity);
	}
	// Callers get the entity list's order, as a walk of the list would give it.
	if (out->Count() - first > 1)
	{
		std::sort(out->begin() + first, out->end(), [](CMapNode* a, CMapNode* b) {
			return static_cast<CMapEntityIONode*>(a)->GetEntityListIndex() <
				static_cast<CMapEntityIONode*>(b)->GetEntityListIndex();
		});
	}
}

// --- Loading -------------------------------------------------------------------------------------------------------

void CMapWorld::PostProgress(int kind, int index, int count)
{
	const int step = count / 100 > 1 ? count / 100 : 1;
	if (m_pMapDoc && index % step == 0)
		m_pMapDoc->PostLoadProgress(kind, count > 0 ? static_cast<float>(index) / static_cast<float>(count) : 0.0f);
}

void CMapWorld::SanitizeLoadedTree(CUtlVector<CMapNode*>& descendants)
{
	std::unordered_set<const CMapNode*> placed;
	placed.insert(this);
	CUtlVector<CMapNode*> stack;
	stack.AddToTail(this);
	CUtlVector<CMapNode*> kept;
	while (stack.Count() > 0)
	{
		CMapNode* node = stack.Tail();
		stack.RemoveMultipleFromTail(1);
		if (node != this)
			descendants.AddToTail(node);
		CDmArrayRef<DmElementHandle_t> children(node, "children");
		kept.RemoveAll();
		for (int i = 0; i < children.Count();)
		{
			CMapNode* child = g_pDataModel->GetElement<CMapNode>(children[i]);
			if (child && !placed.insert(child).second)
			{
				Log_Warning(GetMapDocLogChannel(),
					"Node %d lists node %d as a child, which would make it its own ancestor or place it twice; "
					"the entry is dropped.\n",
					node->GetNodeID(), child->GetNodeID());
				children.Remove(i);
				continue;
			}
			if (child)
				kept.AddToTail(child);
			++i;
		}
		for (int i = kept.Count() - 1; i >= 0; --i)
			stack.AddToTail(kept[i]);
	}
	// Linking the lists as they were read may have made the world the child of itself or of one of its own nodes; the
	// entries that said so are gone, and so goes that link (the nodes below get theirs again from their parents).
	if (m_pParent && placed.count(m_pParent))
		m_pParent = nullptr;
}

void CMapWorld::PostLoadFromFile()
{
	++m_nLoadingDepth;
	// The tree is repaired before anything links parents from the "children" lists.
	CUtlVector<CMapNode*> descendants;
	SanitizeLoadedTree(descendants);
	const CMapNodeHookWalk walk;
	BaseClass::PostLoadFromFile();
	const int count = descendants.Count();
	for (int i = 0; i < count; ++i)
	{
		descendants[i]->PostLoadFromFile();
		PostProgress(MAP_LOAD_PROGRESS_POST_LOAD, i, count);
	}
	--m_nLoadingDepth;
}

void CMapWorld::ValidateNodeIds(CMapNode* owner)
{
	PostProgress(MAP_LOAD_PROGRESS_VALIDATE_IDS, 0, 1);
	CUtlVector<CMapNode*> descendants;
	CollectDescendants(&descendants, nullptr, 0, MAPNODE_ORDER_PARENT_FIRST);
	std::unordered_set<int> seen;
	seen.reserve(static_cast<size_t>(descendants.Count()));
	for (CMapNode* node : descendants)
	{
		const int id = node->GetNodeID();
		if (!seen.insert(id).second)
		{
			node->SetNodeIDDirect(-1);
			continue;
		}
		m_nNextNodeID = std::max(m_nNextNodeID, NumberAfter(id));
	}
	// Navigation node numbers given out after the load must not repeat one the map holds already.
	for (CMapNode* node : descendants)
	{
		if (const CMapEntity* entity = node->AsMapEntity())
			m_nNextInfoNodeNumber = std::max(m_nNextInfoNodeNumber, NumberAfter(entity->GetNodeIdKey()));
	}
	Reg().m_NodeIds.Reserve(descendants.Count());
	Reg().m_ReferenceIds.Reserve(descendants.Count());
	Reg().m_Members.EnsureCapacityExact(descendants.Count());
	CMapNode::InitWorldIdentity(this, owner);
}

void CMapWorld::InitializeAfterLoad(CMapNode* owner)
{
	++m_nLoadingDepth;
	SetClassName("worldspawn", false);
	ValidateNodeIds(owner);
	RegisterNode(this);
	CUtlVector<CMapNode*> children;
	GetChildren(&children);
	for (int i = 0; i < children.Count(); ++i)
	{
		RegisterSubtree(children[i]);
		PostProgress(MAP_LOAD_PROGRESS_REGISTER, i, children.Count());
	}
	PostProgress(MAP_LOAD_PROGRESS_BOUNDS, 0, 1);
	UpdateBounds(0);
	--m_nLoadingDepth;
	PostProgress(MAP_LOAD_PROGRESS_DONE, 0, 1);
	UpdateRayTracingEnvironment();
	m_bInitialized = true;
	PostRayTracingEnvironmentUpdated();
}
