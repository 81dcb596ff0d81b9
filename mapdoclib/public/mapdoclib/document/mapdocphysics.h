// The document physics world: the nodes of a document that take part in a live simulation, one entry per instance
// path through which a node is seen, each with its body records and pins; rebuilt from change marks and stepped at a
// fixed rate. The importer creates none; a host that simulates attaches one to its document.
#pragma once

#include <mapdoclib/document/physicssystem.h>
#include <mapdoclib/instances/mapphysicspin.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mathlib/quaternion.h>
#include <mathlib/vector.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlvector.h>

class CMapNode;
class CMapNodeIdPath;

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

// One physics input of a node turned into objects of the physics system: a static body with collision shapes for a
// mesh node.
class CMapDocPhysicsBody
{
public:
	explicit CMapDocPhysicsBody(HPhysicsWorld world) : m_hWorld(world) {}
	~CMapDocPhysicsBody();
	CMapDocPhysicsBody(const CMapDocPhysicsBody&) = delete;
	CMapDocPhysicsBody& operator=(const CMapDocPhysicsBody&) = delete;

	void UpdateFromNodeGeometry(CMapNode* node, const CMapInstancePath& path, int kinds, int worldFlags,
		const char* debugName);
	void RemoveCreatedShapes(HPhysicsBody body);
	void ReleasePhysicsObjects();
	// The body a pin or a lookup means: only the single body here (no aggregates without model physics).
	HPhysicsBody FindRigidBody(const char* name) const;
	// The simulated root transform (the single body's), false without a body.
	bool GetSimulatedRoot(matrix3x4_t& out) const;

	HPhysicsBody GetBody() const { return m_hBody; }
	const Vector& GetPosition() const { return m_vPosition; }
	const Quaternion& GetRotation() const { return m_qRotation; }
	float GetUniformScale() const { return m_flUniformScale; }
	int GetCreatedHullCount() const { return m_CreatedHulls.Count(); }
	int GetCreatedMeshCount() const { return m_CreatedMeshes.Count(); }

private:
	HPhysicsWorld m_hWorld = nullptr;
	CUtlVector<HPhysicsHull> m_CreatedHulls;
	CUtlVector<HPhysicsMesh> m_CreatedMeshes;
	HPhysicsBody m_hBody = nullptr;
	Vector m_vPosition{0.0f, 0.0f, 0.0f};
	float m_flUniformScale = 1.0f;
	Quaternion m_qRotation{0.0f, 0.0f, 0.0f, 1.0f};
	Vector m_vScale{1.0f, 1.0f, 1.0f};
};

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
	bool HasNode(CMapNode* node) const { return m_Nodes.Find(node) >= 0; }
	const CUtlVector<CMapDocPhysicsNode*>* GetNodeEntries(CMapNode* node) const;
	int GetDirtyNodeCount() const { return m_DirtyNodes.Count(); }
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
	CUtlVector<CMapNode*> m_DirtyNodes;
	CUtlVector<CMapDocPhysicsNode*> m_ActiveEntries;
	CPinWorld m_PinWorld{this};
};
