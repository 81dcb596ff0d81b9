// The document physics world: the nodes of a document that take part in a live simulation, one entry per instance
// path through which a node is seen, each with its body records and pins; rebuilt from change marks and stepped at a
// fixed rate. The importer creates none; a host that simulates attaches one to its document.
#pragma once

#include <mapdoclib/document/physicsmodeldata.h>
#include <mapdoclib/document/physicssystem.h>
#include <mapdoclib/instances/mapphysicspin.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mathlib/quaternion.h>
#include <mathlib/vector.h>
#include <plinth0/utlhashmap.h>
#include <toolrenderutils/bonepose.h>
#include <plinth0/utlvector.h>

class CMapNode;
class CMapNodeIdPath;
class CBaseToolsModelInstance;
class CModel;
class CGameDataClass;
class CLatticeDeformer;

// Change kinds of a node as the physics world collects them.
enum MapPhysicsChange_t : int
{
	MAP_PHYSICS_CHANGE_TRANSFORM = 1,
	MAP_PHYSICS_CHANGE_GEOMETRY = 2,
	MAP_PHYSICS_CHANGE_PINS = 4,
	MAP_PHYSICS_CHANGE_RESET = 8,
	MAP_PHYSICS_CHANGE_MEMBERSHIP = 16,
};

// Configuration bits of a physics world.
enum MapPhysicsWorldFlags_t : int
{
	MAP_PHYSICS_WORLD_STATIC_SOLID_ONLY = 2,
	MAP_PHYSICS_WORLD_SKIP_NOT_SOLID = 4,
	MAP_PHYSICS_WORLD_SIMULATED_COLLISION = 8,
};

// The most time simulated in one frame, so that a slow frame never bursts into many steps.
inline constexpr float kPhysicsMaxFrameTime = 1.0f / 30.0f;

// Splits a transform into translation, rotation and the largest absolute axis scale.
void DecomposeTransform(const matrix3x4_t& m, Vector& position, Quaternion& rotation, float& uniformScale);
// Builds it back; the axes are scaled unless the scale is exactly 1.
void ComposeScaledTransform(const Vector& position, const Quaternion& rotation, float uniformScale, matrix3x4_t& out);

// One physics input of a model node: the model instance, the entity's class, where the node stands and how it is
// scaled, and the lattice that bends it (or none).
struct MapDocPhysicsInput_t
{
	CBaseToolsModelInstance* m_pInstance = nullptr;
	const CGameDataClass* m_pClass = nullptr;
	Vector m_vPosition{0.0f, 0.0f, 0.0f};
	Quaternion m_qRotation{0.0f, 0.0f, 0.0f, 1.0f};
	Vector m_vScale{1.0f, 1.0f, 1.0f};
	const CLatticeDeformer* m_pDeformer = nullptr;
	// The lattice's frame: the node's world transform.
	matrix3x4_t m_LatticeFrame{};
	// The instance's not-solid answer: its entity's "solid" key is 0.
	bool m_bNotSolid = false;
	// The render mesh the node's model helper designates as collision, or -1.
	int32 m_nRenderMeshIndex = -1;
};

// The physics inputs of a model node seen through an instance path: one per model helper with a model instance.
void CollectModelPhysicsInputs(CMapNode* node, const CMapInstancePath& path, CUtlVector<MapDocPhysicsInput_t>& out);

// A bone pose as the simulation hands it back: names and transforms side by side.
struct MapDocBonePose_t
{
	CUtlVector<CUtlString> m_Names;
	CUtlVector<BoneTransform_t> m_Transforms;
};

// One physics input of a node turned into objects of the physics system: a static body with collision shapes for a
// mesh or path node; for a model a single body, an aggregate or a body built from a render mesh, and its cloth.
class CMapDocPhysicsBody
{
public:
	explicit CMapDocPhysicsBody(HPhysicsWorld world) : m_hWorld(world) {}
	~CMapDocPhysicsBody();
	CMapDocPhysicsBody(const CMapDocPhysicsBody&) = delete;
	CMapDocPhysicsBody& operator=(const CMapDocPhysicsBody&) = delete;

	void UpdateFromNodeGeometry(CMapNode* node, const CMapInstancePath& path, int kinds, int worldFlags,
		const char* debugName);
	void UpdateFromModel(const MapDocPhysicsInput_t& input, CMapNode* node, int kinds, int worldFlags,
		const char* debugName);
	void UpdateFromRenderMesh(int32 renderMesh, const MapDocPhysicsInput_t& input, CMapNode* node, int kinds,
		const char* debugName);
	void RemoveCreatedShapes(HPhysicsBody body);
	void ReleasePhysicsObjects();
	// With a name, the aggregate's body of that name; without, the aggregate's first body or else the single body.
	HPhysicsBody FindRigidBody(const char* name) const;
	// The simulated root transform (from the node's origin and rotation when nothing drives it) and the bones the
	// aggregate and the cloth move. False when the record has nothing simulated.
	bool GetSimulatedPose(const Vector& origin, const Quaternion& rotation, matrix3x4_t& root,
		MapDocBonePose_t& bones) const;
	// Sets the pose on the node (matched by name against the model's bones when there is a model) and redraws it.
	void ApplyPoseToNode(CMapNode* node, const MapDocBonePose_t& bones) const;
	// what: 1 moves the bone-following particles to the bones, 2 hands the cloth every bone transform.
	void UpdateCloth(CMapNode* node, int what);

	HPhysicsBody GetBody() const { return m_hBody; }
	HPhysicsAggregate GetAggregate() const { return m_hAggregate; }
	HPhysicsCloth GetCloth() const { return m_hCloth; }
	const PhysicsModelData_t* GetModelPhysicsData() const { return m_pModelPhysics; }
	const Vector& GetPosition() const { return m_vPosition; }
	const Quaternion& GetRotation() const { return m_qRotation; }
	const Vector& GetScale() const { return m_vScale; }
	float GetUniformScale() const { return m_flUniformScale; }
	int GetCreatedHullCount() const { return m_CreatedHulls.Count(); }
	int GetCreatedMeshCount() const { return m_CreatedMeshes.Count(); }

private:
	void CreateStaticBody(IPhysicsSystem* physics, const char* debugName, bool geometryTuning);
	void ApplyModelTransform(IPhysicsSystem* physics, const MapDocPhysicsInput_t& input, const CMapNode* node);
	void RebuildModelShapes(IPhysicsSystem* physics, const MapDocPhysicsInput_t& input, int worldFlags);
	void SetModelShapeCollision(IPhysicsSystem* physics, HPhysicsShape shape, const PhysicsModelShapeInfo_t& info,
		int worldFlags);

	HPhysicsWorld m_hWorld = nullptr;
	CUtlVector<HPhysicsHull> m_CreatedHulls;
	CUtlVector<HPhysicsMesh> m_CreatedMeshes;
	HPhysicsBody m_hBody = nullptr;
	Vector m_vPosition{0.0f, 0.0f, 0.0f};
	float m_flUniformScale = 1.0f;
	Quaternion m_qRotation{0.0f, 0.0f, 0.0f, 1.0f};
	Vector m_vScale{1.0f, 1.0f, 1.0f};
	const CModel* m_pModel = nullptr;
	bool m_bNotSolid = false;
	CUtlString m_ClassName;
	const CGameDataClass* m_pClass = nullptr;
	const PhysicsModelData_t* m_pModelPhysics = nullptr;
	HPhysicsAggregate m_hAggregate = nullptr;
	HPhysicsCloth m_hCloth = nullptr;
};

// Appends one vertex of six floats: the position, then the normal.
void AppendPositionNormalVertex(CUtlVector<float>& vertices, const Vector& position, const Vector& normal);
// Triangle meshes of spheres and capsules; each vertex is a position followed by its normal (six floats).
void TessellateSphere(const Vector& center, float radius, CUtlVector<float>& vertices, CUtlVector<int32>& indices,
	int around, int rings);
void TessellateCapsule(const Vector& start, const Vector& end, float radius, CUtlVector<float>& vertices,
	CUtlVector<int32>& indices, int around, int rings);
// A triangle-mesh shape of positions taken through the lattice transform and, when given, bent by the deformation in
// the frame of the model pose. Null when the physics system refuses it.
HPhysicsMesh BuildMeshShape(const CUtlVector<Vector>& vertices, const CUtlVector<int32>& indices,
	const matrix3x4_t& latticeTransform, const matrix3x4_t& modelPose, const CLatticeDeformer* deformation);

// Keeps exactly count records: records from count on are destroyed, new empty ones appended.
void ResizeBodyRecords(HPhysicsWorld world, int count, CUtlVector<CMapDocPhysicsBody*>& records);

// A pin constraint: the pinned body, the anchor body placed at the pin and the joint between them.
struct MapDocPhysicsPin_t
{
	HPhysicsBody m_hTarget = nullptr;
	HPhysicsBody m_hAnchor = nullptr;
	HPhysicsJoint m_hJoint = nullptr;
};

// One node as seen through one instance path.
class CMapDocPhysicsNode
{
public:
	CMapDocPhysicsNode(HPhysicsWorld world, int worldFlags, CMapNode* node, const CMapInstancePath& path);
	~CMapDocPhysicsNode();
	CMapDocPhysicsNode(const CMapDocPhysicsNode&) = delete;
	CMapDocPhysicsNode& operator=(const CMapDocPhysicsNode&) = delete;

	void Update();
	void UpdatePins();
	// Copies the simulated state back into the node.
	void ApplySimulation();
	void AddPendingFlags(int kinds) { m_nPendingFlags |= kinds; }

	int GetPendingFlags() const { return m_nPendingFlags; }
	bool IsSimulating() const { return m_bSimulating; }
	// A host that runs the simulation starts an entry; the reset cycle keeps it going.
	void SetSimulating(bool simulating) { m_bSimulating = simulating; }
	CMapNode* GetNode() const { return m_pNode; }
	const CMapInstancePath& GetInstancePath() const { return m_InstancePath; }
	const CUtlVector<CMapDocPhysicsBody*>& GetBodies() const { return m_Bodies; }
	const CUtlVector<MapDocPhysicsPin_t>& GetPins() const { return m_Pins; }

private:
	void ReleaseBodies();

	int m_nWorldFlags = 0;
	HPhysicsWorld m_hWorld = nullptr;
	CUtlVector<CMapDocPhysicsBody*> m_Bodies;
	CUtlVector<MapDocPhysicsPin_t> m_Pins;
	CMapNode* m_pNode = nullptr;
	CMapInstancePath m_InstancePath;
	int m_nPendingFlags = 0;
	bool m_bSimulating = false;
};

class CMapDocPhysicsWorld
{
public:
	// The world comes from the physics system of its creator; the world object owns it from here on.
	CMapDocPhysicsWorld(HPhysicsWorld world, int flags);
	~CMapDocPhysicsWorld();
	CMapDocPhysicsWorld(const CMapDocPhysicsWorld&) = delete;
	CMapDocPhysicsWorld& operator=(const CMapDocPhysicsWorld&) = delete;

	void AddNode(CMapNode* node);
	void RemoveNode(CMapNode* node);
	void SetNodeFlags(CMapNode* node, int kinds);
	void Update();
	void Simulate(float seconds);
	CMapDocPhysicsNode* FindNodeEntry(CMapNode* node, const CMapNodeIdPath& idPath) const;
	bool ShouldSimulate(CMapNode* node) const;
	// Puts an entry among those whose simulated state is written back after each step.
	void ActivateEntry(CMapDocPhysicsNode* entry);

	int GetFlags() const { return m_nFlags; }
	float GetStepRemainder() const { return m_flStepRemainder; }
	HPhysicsWorld GetWorld() const { return m_hWorld; }
	bool HasNode(CMapNode* node) const;
	const CUtlVector<CMapDocPhysicsNode*>* GetNodeEntries(CMapNode* node) const;
	int GetDirtyNodeCount() const;
	int GetActiveEntryCount() const { return m_ActiveEntries.Count(); }
	// The world as physics pins see it.
	IMapPhysicsPinWorld* GetPinWorld() { return &m_PinWorld; }

private:
	class CPinWorld : public IMapPhysicsPinWorld
	{
	public:
		explicit CPinWorld(CMapDocPhysicsWorld* world) : m_pWorld(world) {}
		void* FindObject(const CMapNodeIdPath& path) override;
		void* FindBody(void* object, const char* bodyName) override;
		bool GetBodyTransform(void* body, matrix3x4_t* out) override;

	private:
		CMapDocPhysicsWorld* m_pWorld;
	};

	void DestroyEntries(CUtlVector<CMapDocPhysicsNode*>& entries);
	void RebuildNode(CMapNode* node, CUtlVector<CMapDocPhysicsNode*>& entries);

	int m_nFlags = 0;
	float m_flStepRemainder = 0.0f;
	HPhysicsWorld m_hWorld = nullptr;
	HPhysicsBody m_hExtraBody = nullptr;
	CUtlHashMap<CMapNode*, CUtlVector<CMapDocPhysicsNode*>*> m_Nodes;
	void QueueDirty(CMapNode* node);

	CUtlVector<CMapNode*> m_DirtyNodes;
	// The nodes in m_DirtyNodes, each queued once however often it is marked before the next update.
	CUtlHashMap<CMapNode*, bool> m_DirtyQueued;
	CUtlVector<CMapDocPhysicsNode*> m_ActiveEntries;
	CPinWorld m_PinWorld{this};
};
