// The root node of a map's node tree and the index of that tree: nodes by node id, by reference id and by name,
// the entities by target name, the bindings of node references, and the worlds nested below it.
#pragma once

#include <mapdoclib/entities/baseentitystandins.h>
#include <mathlib/vector.h>

#include <memory>

class CMapDoc;
class CProceduralEntityRegistry;
class CMapNodeReference;
class CMapInstancePath;
class CMapNodeIdPath;
class CWorldTraceHitLists;
class IRaytraceEnvironmentOwner;
class RayTracingEnvironment;
struct WorldRay_t;
struct WorldTraceOptions_t;
struct RayTraceHit;
struct RayTracingInstance_t;

// The progress kinds a load posts (to the document, when there is one).
enum MapLoadProgressKind_t
{
	MAP_LOAD_PROGRESS_POST_LOAD = 4,
	MAP_LOAD_PROGRESS_VALIDATE_IDS = 5,
	MAP_LOAD_PROGRESS_REGISTER = 6,
	MAP_LOAD_PROGRESS_BOUNDS = 7,
	MAP_LOAD_PROGRESS_DONE = 8,
};

class CMapWorld : public CMapGameDataNode
{
public:
	// The target-name index starts with this many buckets and doubles them as its entities outgrow them.
	static constexpr int kInitialTargetNameBuckets = 256;

	DECLARE_MAP_CLASS(CMapWorld, CMapGameDataNode)
	~CMapWorld() override;

	void OnConstruction() override;
	void OnDestruction() override;

	const CMapClassInfo* GetMapClassInfo() const override;
	static const CMapClassInfo& GetClassInfo();
	bool IsWorld() const override { return true; }
	bool AcceptsChild(const CMapNode* /*child*/) const override { return true; }
	void OnAddedToWorld(CMapWorld* world) override;
	void OnRemovedFromWorld(CMapWorld* world) override;
	void PostLoadFromFile() override;
	const char* GetDescription() const override { return "World"; }
	// With a document: its detail props, every tracked node brought up to date first.
	void CollectWorldBuildData(MapBuildContext_t* context, MapBuildRecord_t* record) override;

	// Registry maintenance.
	void RegisterNode(CMapNode* node);
	void UnregisterNode(CMapNode* node);
	void RegisterSubtree(CMapNode* node);
	void UnregisterSubtree(CMapNode* node);
	void AddNodeName(CMapNode* node);
	void RemoveNodeName(CMapNode* node);
	// Files a listed entity under its current target name (nothing for one this world does not list).
	void UpdateEntityNameBucket(CMapEntityIONode* entity);
	// Every write of an entity's target name ends here, told or not: the world that lists the entity files it under
	// the name it now has, so the index never answers from a name the entity left.
	// The same for its "target" key, which the world indexes for the question "which entity targets this name".
	static void NoteEntityTargetNameWritten(CMapEntityIONode* entity);
	// Files a listed entity under its current "target" key (nothing for one this world does not list).
	void UpdateEntityTargetKey(CMapEntityIONode* entity);
	void RemoveEntity(CMapEntityIONode* entity);
	void RegisterNodeReference(CMapNodeReference* reference);
	void UnregisterNodeReference(CMapNodeReference* reference);
	// A registered node's reference id changed from oldId: its entry moves to the new id, and the references waiting
	// on either id are bound anew.
	void MoveNodeReferenceID(CMapNode* node, uint64 oldId);
	// A node this world indexes is being destroyed: it leaves every index, touching no other node (its own destruction
	// unbinds the references resolved to it).
	void ForgetDestroyedNode(CMapNode* node);
	// A free variant of the name: trailing decimal digits stepped as text, so any length works.
	CUtlString MakeUniqueNodeName(const char* name) const;

	// After a map load; owner is the node whose target map the world belongs to, or null.
	void InitializeAfterLoad(CMapNode* owner);
	void ValidateNodeIds(CMapNode* owner);

	// Lookups.
	CMapNode* FindNodeByNodeID(int id) const;
	CMapNode* FindNodeByReferenceID(uint64 id) const;
	CMapNode* FindNodeByName(const char* name) const;
	// The first listed entity, in entity-list order, whose target name matches the name (wildcards allowed).
	CMapEntityIONode* FindEntityByName(const char* name, bool visibleOnly) const;
	// "targetname" (any case) is answered from the target-name index as FindEntityByName finds it, every entity
	// counted, the value a pattern; the first match that is no CMapEntity gives null. "target" (any case) is answered
	// from the "target" indexes of this world and the nested ones, as the walk of the tree finds it: the first entity
	// in tree order whose key equals the value, letter case ignored. Other keys search the tree.
	CMapEntity* FindEntityByKeyValue(const char* key, const char* value) override;
	// Appends every listed entity of this world (not of nested worlds) whose target name matches the name (wildcards
	// allowed), in entity-list order; a name without '*' is answered from the target-name index.
	void AppendEntitiesNamed(const char* name, bool visibleOnly, CUtlVector<CMapNode*>* out) const;
	// A run of numbers, first to last, for each of which the stem (lowered ASCII, no '*') followed by the number
	// without leading zeros is the target name of a listed entity: kept by the search for free numbered names, which
	// starts past it instead of asking for every number again. Forgotten whenever a target name leaves the index.
	bool FindTakenTargetNumberRun(const char* stemKey, uint64* first, uint64* last) const;
	void NoteTakenTargetNumberRun(const char* stemKey, uint64 first, uint64 last) const;
	// The buckets of the target-name index: they grow with the entities filed, so a bucket stays short.
	int GetTargetNameBucketCount() const;
	const CUtlVector<CMapEntityIONode*>& GetEntityList() const { return m_EntityList; }
	int GetNextNodeID() const { return m_nNextNodeID; }
	// Hands out the next node id.
	int TakeNextNodeID() { return m_nNextNodeID++; }
	int GetNextInfoNodeNumber() const { return m_nNextInfoNodeNumber; }
	void SetNextInfoNodeNumber(int number) { m_nNextInfoNodeNumber = number; }
	int GetPendingReferenceCount(uint64 referenceId) const;
	const CUtlVector<CMapWorld*>& GetChildWorlds() const { return m_ChildWorlds; }
	void AddChildWorld(CMapWorld* world);
	void RemoveChildWorld(CMapWorld* world);

	int GetLoadingDepth() const { return m_nLoadingDepth; }
	void SetLoadingDepth(int depth) { m_nLoadingDepth = depth; }
	bool IsLoading() const { return m_nLoadingDepth > 0; }
	bool IsInitialized() const { return m_bInitialized; }
	void SetMapDoc(CMapDoc* doc) { m_pMapDoc = doc; }
	CMapDoc* GetStoredMapDoc() const { return m_pMapDoc; }
	bool IsManagedWorld() const { return m_bManaged; }
	void SetManagedWorld(bool managed) { m_bManaged = managed; }

	// Ray tracing: the world environment holds one instance of each owner's environment per instance path; records
	// of owners marked dirty are rebuilt by the next update, which every query runs first.
	RayTracingEnvironment* GetRayTracingEnvironment();
	void AddRaytraceEnvironmentOwner(IRaytraceEnvironmentOwner* owner);
	void RemoveRaytraceEnvironmentOwner(IRaytraceEnvironmentOwner* owner);
	void MarkRaytraceEnvironmentOwnerDirty(IRaytraceEnvironmentOwner* owner);
	void UpdateRayTracingEnvironment();
	bool IsRaytraceEnvironmentOwnerRegistered(IRaytraceEnvironmentOwner* owner) const;
	int GetRaytraceEnvironmentOwnerCount() const;
	// The owner whose geometry a hit's instance shows, looked up here and in the nested worlds registered here;
	// null for an instance of no owner.
	IRaytraceEnvironmentOwner* FindRaytraceOwnerOfInstance(const RayTracingInstance_t* instance) const;
	// A nested world is an owner in the world above it: its own environment is what it contributes.
	RayTracingEnvironment* GetRaytraceGeometry() override;
	// Placed by the instance paths through which it is seen only.
	bool UsesRaytraceTransform(float /*tolerance*/) override { return false; }
	// Completed acceleration-structure rebuilds; only grows.
	uint64 GetRayTracingUpdateSerial() const { return m_nRayTracingUpdateSerial; }
	bool IsRayTracingEnabled() const { return m_bRayTracingEnabled; }
	void SetRayTracingEnabled(bool enabled) { m_bRayTracingEnabled = enabled; }

	// The procedural placements of the world's entities, created on first use and owned by the world.
	CProceduralEntityRegistry* GetProceduralEntityRegistry();
	// fractions[i]: hit distance / |delta|, -1 on a miss; normals and values are copied for every ray.
	void TraceRays(const WorldRay_t* rays, int count, const WorldTraceOptions_t& options, float* fractions,
				   Vector* normals, uint64* values);
	// On a miss: false, hit position (0, 0, 0), normal (0, 0, 1), value 0.
	bool TraceLine(const Vector& start, const Vector& direction, float length, const WorldTraceOptions_t& options,
				   Vector& hitPosition, Vector& normal, uint64& value);
	// Every hit along direction from each point, sorted by distance per point in the multisample mode.
	void TraceHitLists(const Vector& direction, const Vector* points, int count, float sampleRadius, uint32 traceArgA,
					   uint32 traceArgB, CWorldTraceHitLists& hitLists);

	// The map a baked tile grid compiles as an override of; kept for the map compile only.
	void SetBaseMapPath(const char* path) { m_BaseMapPath = path ? path : ""; }
	const char* GetBaseMapPath() const { return m_BaseMapPath.Get() ? m_BaseMapPath.Get() : ""; }

private:
	CUtlString m_BaseMapPath;
	struct Registries_t;
	struct RayTraceState_t;
	struct RayTraceStateDeleter
	{
		void operator()(RayTraceState_t* state) const;
	};
	RayTraceState_t& RayTrace();
	// EventRayTracingEnvironmentUpdated_t on the document, when there is one and it dispatches.
	void PostRayTracingEnvironmentUpdated();
	void AddChildWorldRaytraceOwner(CMapWorld* child);
	void RemoveChildWorldRaytraceOwner(CMapWorld* child);
	// Target-name index upkeep, by entity-list index.
	void FileEntityName(int listIndex, uint32 hash);
	void UnfileEntityName(int listIndex);
	void GrowTargetNameIndex();
	// The listed entities a name without '*' can match: those filed in its bucket, *count of them.
	CMapEntityIONode* const* TargetNameCandidates(const char* name, int* count) const;
	// Appends the entities that may carry value as their "target": those filed under its hash here and in the nested
	// worlds, and the first match in each subtree leaving the tree. False when some index cannot answer for its tree
	// (a world loading or registering a subtree), so the caller walks the tree instead.
	bool CollectTargetKeyCandidates(const char* value, uint32 hash, int depth, CUtlVector<CMapEntity*>* out);
	void RegisterNodeIds(CMapNode* node);
	// The index entries of the node go; with bindReferences the references waiting on its reference id are unbound.
	void RemoveNodeEntries(CMapNode* node, bool bindReferences);
	// Binds every reference waiting on the reference id to the node (null unbinds them).
	void BindPendingReferences(uint64 referenceId, CMapNode* node);
	// Drops every "children" entry that would make a node its own ancestor or place it a second time; returns the
	// nodes below the world in depth-first order.
	void SanitizeLoadedTree(CUtlVector<CMapNode*>& descendants);
	void PostProgress(int kind, int index, int count);

	CUtlVector<CMapEntityIONode*> m_EntityList;
	// Created on first use; owned.
	mutable Registries_t* m_pRegistries = nullptr;
	Registries_t& Reg() const;
	int m_nNextNodeID = 2;
	int m_nNextInfoNodeNumber = 1;
	int m_nNextDecalID = 0;
	bool m_bFixupEntityNames = true;
	CUtlSymbolLarge m_MapUsageType;
	CUtlVector<CMapWorld*> m_ChildWorlds;
	CMapDoc* m_pMapDoc = nullptr;
	int m_nLoadingDepth = 0;
	bool m_bInitialized = false;
	bool m_bManaged = false;
	// Created on first use; the environment and the owner records.
	std::unique_ptr<RayTraceState_t, RayTraceStateDeleter> m_pRayTrace;
	uint64 m_nRayTracingUpdateSerial = 0;
	bool m_bRayTracingEnabled = true;
	CProceduralEntityRegistry* m_pProceduralRegistry = nullptr;
};
