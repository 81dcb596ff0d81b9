// The document physics world: which nodes take part, rebuilding the nodes marked dirty (one entry per instance path),
// stepping the simulation at a fixed rate and writing the result back into the active entries.
#include <mapdoclib/document/mapdocphysics.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/entities/modelhelper.h>
#include <mapdoclib/instances/mapinstancecontentmarks.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <gamedata/gamedataclass.h>

#include "../smartprop/mapsmartpropaccessors.h"

#include <algorithm>
#include <cmath>

// Keeps a list of physics entries for each accepted document node and owns those entries, the
// lists and the physics world handle it is given. Adding a node or flagging a change only queues
// the node; Update drains that queue and rebuilds the entries, so it has to run before Simulate
// for a change to reach the step. Simulate then lets the active entries apply their results.
// Lookups flush pending instance content marks first, because a flush can change which nodes are
// known. CPinWorld offers the same entries and their bodies to the pins as untyped pointers.
CMapDocPhysicsWorld::CMapDocPhysicsWorld(HPhysicsWorld world, int flags) : m_nFlags(flags), m_hWorld(world) {}

CMapDocPhysicsWorld::~CMapDocPhysicsWorld()
{
	// Entries were built on m_hWorld, so they are deleted while that world still exists; the world
	// itself goes afterwards.
	for (int i = m_Nodes.FirstIndex(); i >= 0; i = m_Nodes.NextIndex(i))
	{
		DestroyEntries(*m_Nodes.Element(i));
		delete m_Nodes.Element(i);
	}
	m_Nodes.Purge();
	if (IPhysicsSystem* physics = GetPhysicsSystem(); physics && m_hWorld)
	{
		physics->WorldClose(m_hWorld, 0);
		// The extra body belongs to this world and needs its handle, so it has to go before
		// DestroyWorld.
		if (m_hExtraBody)
			physics->DestroyBody(m_hWorld, m_hExtraBody);
		physics->WorldPostSimulate(m_hWorld);
		physics->WorldReleaseContents(m_hWorld);
		physics->DestroyWorld(m_hWorld);
	}
	m_ActiveEntries.Purge();
	m_DirtyNodes.Purge();
	m_DirtyQueued.Purge();
}

// Deletes the entries and empties the list, but leaves the list object itself to the caller. Each
// entry leaves m_ActiveEntries before its delete, otherwise the next Simulate would call
// ApplySimulation on freed memory.
void CMapDocPhysicsWorld::DestroyEntries(CUtlVector<CMapDocPhysicsNode*>& entries)
{
	for (CMapDocPhysicsNode* entry : entries)
	{
		m_ActiveEntries.FindAndFastRemove(entry);
		delete entry;
	}
	entries.RemoveAll();
}

// Decides by elimination first, then by the first thing that can supply collision: a mesh or path
// with a physics type, a smart prop, model physics data and finally cloth. The world flags only
// matter for nodes owned by a game data entity.
bool CMapDocPhysicsWorld::ShouldSimulate(CMapNode* node) const
{
	if (!node || node->IsKindOfMapClass("CMapPhysicsPin"))
		return false;
	// A smart prop set to build no collision stays out; any other one takes part once the entity keys allow it.
	auto* smartProp = node->IsKindOfMapClass("CMapSmartProp") ? static_cast<CMapSmartProp*>(node) : nullptr;
	if (smartProp && CMapSmartPropAccessors::GetCollisionMode(smartProp) == 0)
		return false;
	CMapNode* owner = node->GetOwningEntity();
	auto* entity = owner && owner->IsKindOfMapClass("CMapGameDataNode") ? static_cast<CMapGameDataNode*>(owner) : nullptr;
	const bool isMesh = node->AsMapMesh() != nullptr;
	if (entity)
	{
		if (m_nFlags & MAP_PHYSICS_WORLD_STATIC_SOLID_ONLY)
		{
			constexpr int32 kStaticallySolid = 2;
			if (isMesh)
			{
				// A missing key reads as 1, so under this flag a mesh is kept only if its entity
				// sets solidity to 2 explicitly.
				if (entity->GetKeyValueInt("solidity", 1) != kStaticallySolid)
					return false;
			}
			else if (!entity->GetClass() || !entity->GetClass()->HasStaticMesh())
				return false;
		}
		// The default of -1 keeps entities that have no such key; only an explicit 0 excludes the
		// node.
		if ((m_nFlags & MAP_PHYSICS_WORLD_SKIP_NOT_SOLID) && entity->GetKeyValueInt("solid", -1) == 0)
			return false;
	}
	// A mesh or path with physics type 0 is not rejected here; it can still qualify through its
	// helpers below.
	if ((isMesh || node->IsKindOfMapClass("CMapPath")) && node->GetPhysicsType() != 0)
		return true;
	if (smartProp)
		return true;
	// The first model helper decides through its model's physics data; one without a model instance passes the
	// decision on.
	for (CBaseHelper* helper : node->GetHelpers())
	{
		auto* modelHelper = dynamic_cast<CModelHelper*>(helper);
		if (!modelHelper)
			continue;
		const CDravikModelInstance* instance = modelHelper->GetInstance();
		if (!instance)
			break;
		if (modelHelper->HasSkinnedPhysicsMesh())
			return true;
		const CModelAccess* model = instance->GetModel();
		const PhysicsModelData_t* data = model ? model->m_pPhysicsData : nullptr;
		// No model or no physics data counts as zero parts, which fails both tests and leaves the
		// decision to the cloth check.
		const int parts = data ? data->GetPartCount() : 0;
		// One part simulates on its own; several need the instance's physics flag.
		if (parts == 1 || (parts > 1 && instance->HasPhysicsFlag()))
			return true;
		// Later model helpers are not consulted. With three parts and no physics flag, for
		// example, the loop ends here and the cloth check, which needs the same flag, answers
		// false.
		break;
	}
	// Last chance: cloth of the first model helper with a model instance, when its physics flag is set.
	for (CBaseHelper* helper : node->GetHelpers())
	{
		auto* modelHelper = dynamic_cast<CModelHelper*>(helper);
		const CDravikModelInstance* instance = modelHelper ? modelHelper->GetInstance() : nullptr;
		// Unlike the loop above, this one skips helpers without an instance and goes on to the
		// next.
		if (!instance)
			continue;
		const CModelAccess* model = instance->GetModel();
		const PhysicsModelData_t* data = model ? model->m_pPhysicsData : nullptr;
		return instance->HasPhysicsFlag() && data && data->HasCloth();
	}
	return false;
}

// A new node starts with an empty list; its entries are made when Update rebuilds it. Adding a
// known node again keeps its entries and only queues it.
void CMapDocPhysicsWorld::AddNode(CMapNode* node)
{
	if (!node || !ShouldSimulate(node))
		return;
	if (m_Nodes.Find(node) < 0)
		m_Nodes.Insert(node, new CUtlVector<CMapDocPhysicsNode*>());
	QueueDirty(node);
}

// m_DirtyQueued mirrors m_DirtyNodes as a set, so a node marked many times between two updates is
// listed and rebuilt once.
void CMapDocPhysicsWorld::QueueDirty(CMapNode* node)
{
	bool inserted = false;
	m_DirtyQueued.Insert(node, true, &inserted);
	if (inserted)
		m_DirtyNodes.AddToTail(node);
}

void CMapDocPhysicsWorld::RemoveNode(CMapNode* node)
{
	const int index = node ? m_Nodes.Find(node) : -1;
	if (index < 0)
		return;
	// The queue holds bare pointers, so the node is taken out of both the set and the list before
	// it is forgotten.
	if (m_DirtyQueued.Remove(node) >= 0)
	{
		const int queued = m_DirtyNodes.Find(node);
		if (queued >= 0)
			m_DirtyNodes.FastRemove(queued);
	}
	CUtlVector<CMapDocPhysicsNode*>* entries = m_Nodes.Element(index);
	DestroyEntries(*entries);
	delete entries;
	m_Nodes.RemoveAt(index);
}

void CMapDocPhysicsWorld::SetNodeFlags(CMapNode* node, int kinds)
{
	if (!node)
		return;
	// Membership is settled first, so that the flags below go to a node that still belongs here. A
	// node just added has no entries to flag yet; those it gets later start with transform and
	// geometry pending.
	if (kinds & MAP_PHYSICS_CHANGE_MEMBERSHIP)
	{
		const bool known = m_Nodes.Find(node) >= 0;
		const bool accepted = ShouldSimulate(node);
		if (!known && accepted)
			AddNode(node);
		else if (known && !accepted)
			RemoveNode(node);
	}
	const int index = m_Nodes.Find(node);
	if (index < 0)
		return;
	for (CMapDocPhysicsNode* entry : *m_Nodes.Element(index))
		entry->AddPendingFlags(kinds);
	QueueDirty(node);
}

void CMapDocPhysicsWorld::RebuildNode(CMapNode* node, CUtlVector<CMapDocPhysicsNode*>& entries)
{
	CUtlVector<CMapInstancePath> paths;
	CMapNode::GetInstancePaths(node, &paths, 2);

	// Entries are reused by instance path, so that a rebuild keeps the bodies of a placement.
	CUtlVector<CMapDocPhysicsNode*> old;
	old.AddVectorToTail(entries);
	CUtlVector<CMapDocPhysicsNode*> rebuilt;
	for (const CMapInstancePath& path : paths)
	{
		CMapDocPhysicsNode* reused = nullptr;
		for (int i = 0; i < old.Count(); ++i)
		{
			if (old[i]->GetInstancePath() == path)
			{
				reused = old[i];
				// A matched entry leaves the old list, so it cannot be claimed twice, and what
				// remains at the end belongs to placements that no longer exist. With old paths A
				// and B and new paths B and C, B is kept, C is created and A is destroyed.
				old.Remove(i);
				break;
			}
		}
		if (!reused)
		{
			reused = new CMapDocPhysicsNode(m_hWorld, m_nFlags, node, path);
			reused->AddPendingFlags(MAP_PHYSICS_CHANGE_TRANSFORM | MAP_PHYSICS_CHANGE_GEOMETRY);
		}
		rebuilt.AddToTail(reused);
	}
	DestroyEntries(old);
	entries.RemoveAll();
	entries.AddVectorToTail(rebuilt);
	// Updating waits until the node's list is complete and the stale entries are gone.
	for (CMapDocPhysicsNode* entry : entries)
		entry->Update();
}

void CMapDocPhysicsWorld::Update()
{
	// Flushed before the queue is taken, so that nodes marked by the flush are rebuilt in this
	// same update.
	FlushInstanceContentMarks();
	std::sort(m_DirtyNodes.begin(), m_DirtyNodes.end());
	// A rebuild may mark nodes again; those wait for the next update.
	CUtlVector<CMapNode*> dirty;
	dirty.Swap(m_DirtyNodes);
	// Cleared together with the list: a node left in the set would be refused by QueueDirty and
	// its new mark lost.
	m_DirtyQueued.RemoveAll();
	for (CMapNode* node : dirty)
	{
		// Looked up again for each node, since one removed during an earlier rebuild is no longer
		// in the map and must be skipped.
		const int index = m_Nodes.Find(node);
		if (index >= 0)
			RebuildNode(node, *m_Nodes.Element(index));
	}
}

void CMapDocPhysicsWorld::Simulate(float seconds)
{
	IPhysicsSystem* physics = GetPhysicsSystem();
	if (!physics || !m_hWorld)
		return;
	// Time beyond the cap is dropped, so a long pause is not caught up in one call.
	m_flStepRemainder = std::min(m_flStepRemainder + seconds, kPhysicsMaxFrameTime);
	// A NaN frame time simulates nothing and leaves no NaN behind.
	if (!(m_flStepRemainder >= 0.0f))
		m_flStepRemainder = 0.0f;
	// Truncates to whole steps. A remainder of 2.5 step lengths runs two steps, and the half step
	// is carried into the next call.
	const int steps = int(m_flStepRemainder / kPhysicsStepLength);
	HPhysicsWorld worlds[1] = {m_hWorld};
	physics->BeginStep(worlds, 1, kPhysicsStepLength, steps, false, nullptr);
	physics->Step(worlds, 1, kPhysicsStepLength, steps);
	physics->FinishStep();
	for (int i = 0; i < m_ActiveEntries.Count(); ++i)
		m_ActiveEntries[i]->ApplySimulation();
	physics->WorldPostSimulate(m_hWorld);
	physics->WorldFlush(m_hWorld);
	m_flStepRemainder -= float(steps) * kPhysicsStepLength;
	physics->WorldEndFrame(m_hWorld, 0);
}

// Refuses duplicates because DestroyEntries removes a single occurrence; a second one would be
// left pointing at a deleted entry.
void CMapDocPhysicsWorld::ActivateEntry(CMapDocPhysicsNode* entry)
{
	if (entry && m_ActiveEntries.Find(entry) < 0)
		m_ActiveEntries.AddToTail(entry);
}

bool CMapDocPhysicsWorld::HasNode(CMapNode* node) const
{
	FlushInstanceContentMarks();
	return m_Nodes.Find(node) >= 0;
}

int CMapDocPhysicsWorld::GetDirtyNodeCount() const
{
	FlushInstanceContentMarks();
	return m_DirtyNodes.Count();
}

const CUtlVector<CMapDocPhysicsNode*>* CMapDocPhysicsWorld::GetNodeEntries(CMapNode* node) const
{
	FlushInstanceContentMarks();
	const int index = m_Nodes.Find(node);
	return index >= 0 ? m_Nodes.Element(index) : nullptr;
}

// Builds each entry's node id path from its instance path and compares it whole, so the id path
// picks one placement of the node.
CMapDocPhysicsNode* CMapDocPhysicsWorld::FindNodeEntry(CMapNode* node, const CMapNodeIdPath& idPath) const
{
	const CUtlVector<CMapDocPhysicsNode*>* entries = node ? GetNodeEntries(node) : nullptr;
	if (!entries)
		return nullptr;
	for (CMapDocPhysicsNode* entry : *entries)
	{
		CMapNodeIdPath entryPath;
		entry->GetInstancePath().BuildNodeIdPath(node, entryPath);
		if (entryPath == idPath)
			return entry;
	}
	return nullptr;
}

// The world as the pins see it -------------------------------------------------------------------------------------

void* CMapDocPhysicsWorld::CPinWorld::FindObject(const CMapNodeIdPath& path)
{
	// Before the walk: a flush can add or drop nodes.
	FlushInstanceContentMarks();
	for (int i = m_pWorld->m_Nodes.FirstIndex(); i >= 0; i = m_pWorld->m_Nodes.NextIndex(i))
	{
		if (CMapDocPhysicsNode* entry = m_pWorld->FindNodeEntry(m_pWorld->m_Nodes.Key(i), path))
			return entry;
	}
	return nullptr;
}

// Expects an object returned by FindObject. The name is looked up only when the entry has exactly
// one body; with none or several the answer is null.
void* CMapDocPhysicsWorld::CPinWorld::FindBody(void* object, const char* bodyName)
{
	auto* entry = static_cast<CMapDocPhysicsNode*>(object);
	if (!entry || entry->GetBodies().Count() != 1)
		return nullptr;
	return entry->GetBodies()[0]->FindRigidBody(bodyName);
}

bool CMapDocPhysicsWorld::CPinWorld::GetBodyTransform(void* body, matrix3x4_t* out)
{
	IPhysicsSystem* physics = GetPhysicsSystem();
	return physics && body && out && physics->GetBodyTransform(static_cast<HPhysicsBody>(body), out);
}
