// The physics system is an engine module the importer never loads: its interface pointer stays null here, and
// every caller (the document's cloth world, the document physics world) checks for that before using it. The
// interface below holds only the calls the document library makes; a host that loads the module adapts it.
#pragma once

#include <plinth0/platform.h>

inline constexpr const char kPhysicsInterfaceVersion[] = "ZPhysics2_Interface_001";
inline constexpr const char kPhysicsHandleInterfaceVersion[] = "ZPhysics2_Handle_Interface_001";
// The name and debug name of the document's cloth world.
inline constexpr const char kDocumentClothWorldName[] = "MapDoc Cloth World";
// Fixed step of the simulation, in seconds.
inline constexpr float kPhysicsStepLength = 1.0f / 60.0f;

template <typename T>
struct Vec3D;
using Vector = Vec3D<float>;
struct Quaternion;
struct matrix3x4_t;

// Opaque handles of the physics system's objects.
struct PhysicsWorldObject_t;
struct PhysicsBodyObject_t;
struct PhysicsShapeObject_t;
struct PhysicsHullObject_t;
struct PhysicsMeshObject_t;
struct PhysicsJointObject_t;
struct PhysicsAggregateObject_t;
struct PhysicsClothObject_t;
struct PhysicsModelData_t;
class IPhysicsWorld;
using HPhysicsWorld = PhysicsWorldObject_t*;
using HPhysicsBody = PhysicsBodyObject_t*;
using HPhysicsShape = PhysicsShapeObject_t*;
using HPhysicsHull = PhysicsHullObject_t*;
using HPhysicsMesh = PhysicsMeshObject_t*;
using HPhysicsJoint = PhysicsJointObject_t*;
using HPhysicsAggregate = PhysicsAggregateObject_t*;
using HPhysicsCloth = PhysicsClothObject_t*;

// Motion types of a body.
enum PhysicsMotionType_t : int32
{
	PHYSICS_MOTION_STATIC = 0,
	PHYSICS_MOTION_KEYFRAMED = 1,
	PHYSICS_MOTION_DYNAMIC = 2,
};

// Shape types as the physics system reports them.
enum PhysicsShapeType_t : int32
{
	PHYSICS_SHAPE_SPHERE = 0,
	PHYSICS_SHAPE_CAPSULE = 1,
	PHYSICS_SHAPE_HULL = 2,
	PHYSICS_SHAPE_MESH = 3,
};

// The collision record of one shape. The fields the document leaves at their defaults belong to the physics system.
struct PhysicsCollisionAttributes_t
{
	uint64 m_nInteractsAs = 0;
	uint64 m_nInteractsWith = 0;
	uint64 m_nInteractsExclude = 0;
	int32 m_nReservedA = 0;
	int32 m_nReservedB = -1;
	uint16 m_nReservedC = 0;
	uint8 m_nCollisionGroup = 0;
	uint8 m_nReservedD = 7;

	bool operator==(const PhysicsCollisionAttributes_t& other) const = default;
};

// A surface property of the physics system; its name comes first.
struct PhysicsSurfaceEntry_t
{
	const char* m_pName = nullptr;
};

// Size of the surface block a shape carries (filled by the physics system).
inline constexpr int kPhysicsSurfaceBlockWords = 12;

// The hull build parameters handed through as given.
struct PhysicsHullBuildParams_t
{
	float m_flValue = 5.0f;
	int32 m_nValues[5] = {0, 256, 256, 256, 0};
	int32 m_nLast = 0;
	uint8 m_nSwitches[3] = {1, 1, 0};
};

// The joint that holds a pinned body at its anchor.
struct PhysicsJointDesc_t
{
	int32 m_nKind = 6;
	HPhysicsBody m_hBodyA = nullptr;
	HPhysicsBody m_hBodyB = nullptr;
	// Joint frames: identity rotations; the attachment point on body A.
	float m_vAttachA[3] = {0.0f, 0.0f, 0.0f};
	uint8 m_nSwitches[3] = {1, 1, 1};
	float m_flSpringFrequency = 0.0f;
	float m_flSpringDamping = 0.0f;
};

// States of an aggregate: held while the entry is reset, running once it wakes.
enum PhysicsAggregateState_t : int32
{
	PHYSICS_AGGREGATE_RUNNING = 1,
	PHYSICS_AGGREGATE_HELD = 3,
};

// Read access to a convex hull: vertices, half-edges (each face is a loop of them), the first half-edge of each face
// and each face's plane.
struct PhysicsHullHalfEdge_t
{
	int32 m_nNext = 0;
	int32 m_nTwin = 0;
	int32 m_nOrigin = 0;
	int32 m_nFace = 0;
};
struct PhysicsHullPlane_t
{
	float m_Normal[3] = {0.0f, 0.0f, 1.0f};
	float m_flDistance = 0.0f;
};
struct PhysicsHullGeometry_t
{
	const Vector* m_pVertices = nullptr;
	int m_nVertexCount = 0;
	const PhysicsHullHalfEdge_t* m_pEdges = nullptr;
	int m_nEdgeCount = 0;
	const int32* m_pFaceFirstEdge = nullptr;
	const PhysicsHullPlane_t* m_pPlanes = nullptr;
	int m_nFaceCount = 0;
};
// Read access to a triangle mesh.
struct PhysicsMeshGeometry_t
{
	const Vector* m_pVertices = nullptr;
	int m_nVertexCount = 0;
	const int32* m_pIndices = nullptr;
	int m_nTriangleCount = 0;
};

class IPhysicsSystem
{
public:
	// Stepping: begin (worlds, step length, count, false, null), step (worlds, step length, count), finish. After the
	// finish every body of the worlds holds its new state.
	virtual void BeginStep(HPhysicsWorld* worlds, int worldCount, float stepLength, int steps, bool flag,
		void* extra) = 0;
	virtual void Step(HPhysicsWorld* worlds, int worldCount, float stepLength, int steps) = 0;
	virtual void FinishStep() = 0;
	// Per world: after each step (simulation follow-up, then flush), end of frame, closing, releasing contents.
	virtual void WorldPostSimulate(HPhysicsWorld world) = 0;
	virtual void WorldFlush(HPhysicsWorld world) = 0;
	virtual void WorldEndFrame(HPhysicsWorld world, int value) = 0;
	virtual void WorldClose(HPhysicsWorld world, int value) = 0;
	virtual void WorldReleaseContents(HPhysicsWorld world) = 0;
	virtual void DestroyWorld(HPhysicsWorld world) = 0;
	// Worlds made for a caller, named and debug-named; null when the system makes none.
	virtual HPhysicsWorld CreateWorld(const char* name, const char* debugName) = 0;
	// Whether anything still simulates in the world: softbodies, and objects that hold the world.
	virtual bool HasWorldSoftbodies(HPhysicsWorld world) = 0;
	virtual bool HasWorldReferences(HPhysicsWorld world) = 0;
	// The world as tool model instances make their softbodies in it.
	virtual IPhysicsWorld* GetSoftbodyWorld(HPhysicsWorld world) = 0;

	// Bodies (static at creation).
	virtual HPhysicsBody CreateBody(HPhysicsWorld world) = 0;
	virtual void DestroyBody(HPhysicsWorld world, HPhysicsBody body) = 0;
	virtual void SetBodyMotionType(HPhysicsBody body, int32 type) = 0;
	virtual void SetBodyTransform(HPhysicsBody body, const Vector& position, float uniformScale,
		const Quaternion& rotation) = 0;
	virtual bool GetBodyTransform(HPhysicsBody body, matrix3x4_t* out) = 0;
	virtual void SetBodyTuning(HPhysicsBody body, const float values[4]) = 0;
	virtual void SetBodyUserData(HPhysicsBody body, void* data) = 0;
	virtual void SetBodyDebugName(HPhysicsBody body, const char* name) = 0;
	virtual HPhysicsShape AddHullShape(HPhysicsBody body, HPhysicsHull hull, float scale) = 0;
	virtual HPhysicsShape AddMeshShape(HPhysicsBody body, HPhysicsMesh mesh, const Vector& scale) = 0;
	virtual HPhysicsShape AddSphereShape(HPhysicsBody body, const Vector& center, float radius) = 0;
	virtual HPhysicsShape AddCapsuleShape(HPhysicsBody body, const Vector& start, const Vector& end, float radius) = 0;
	virtual int GetShapeCount(HPhysicsBody body) = 0;
	virtual HPhysicsShape GetShape(HPhysicsBody body, int index) = 0;
	virtual void RemoveShape(HPhysicsBody body, HPhysicsShape shape) = 0;
	// Finishes a body after its shapes changed (through its companion object).
	virtual void FinishBody(HPhysicsBody body) = 0;

	// Shapes.
	virtual int32 GetShapeType(HPhysicsShape shape) = 0;
	virtual HPhysicsHull GetShapeHull(HPhysicsShape shape) = 0;
	virtual HPhysicsMesh GetShapeMesh(HPhysicsShape shape) = 0;
	virtual void SetShapeCollisionAttributes(HPhysicsShape shape, const PhysicsCollisionAttributes_t& attributes) = 0;
	virtual void SetShapeSurface(HPhysicsShape shape, const uint32 block[kPhysicsSurfaceBlockWords]) = 0;

	// Joints.
	virtual HPhysicsJoint CreateJoint(HPhysicsWorld world, const PhysicsJointDesc_t& desc) = 0;
	virtual void DestroyJoint(HPhysicsWorld world, HPhysicsJoint joint) = 0;
	virtual void DisableJointRotationConstraint(HPhysicsJoint joint) = 0;

	// Surfaces, collision groups and layers. A surface lookup answers an entry (null for none) and whether the
	// name itself was found.
	virtual const PhysicsSurfaceEntry_t* FindSurfaceProperty(uint32 nameToken, bool* found) = 0;
	virtual void CopySurface(const PhysicsSurfaceEntry_t* entry, uint32 block[kPhysicsSurfaceBlockWords]) = 0;
	// Negative for an unknown group.
	virtual int FindCollisionGroup(uint32 nameToken) = 0;
	virtual uint64 GetDefaultInteractsAs() = 0;
	virtual uint64 LayerListToMask(const char* commaSeparated) = 0;

	// Geometry (null when refused).
	virtual HPhysicsHull CreateHull(int pointCount, const Vector* points, const PhysicsHullBuildParams_t* params) = 0;
	virtual HPhysicsMesh CreateMesh(int triangleCount, const int32* indices, int vertexCount,
		const Vector* vertices) = 0;
	virtual void ReleaseHull(HPhysicsHull hull) = 0;
	virtual void ReleaseMesh(HPhysicsMesh mesh) = 0;
	// False when the handle is unknown.
	virtual bool GetHullGeometry(HPhysicsHull hull, PhysicsHullGeometry_t& out) = 0;
	virtual bool GetMeshGeometry(HPhysicsMesh mesh, PhysicsMeshGeometry_t& out) = 0;

	// Model physics data is counted by the physics system while a body record holds it.
	virtual void AddModelDataReference(const PhysicsModelData_t* data) = 0;
	virtual void ReleaseModelDataReference(const PhysicsModelData_t* data) = 0;

	// Aggregates: the bodies of a model's parts joined by its constraints, one body per part named after it.
	virtual HPhysicsAggregate CreateAggregate(HPhysicsWorld world, const PhysicsModelData_t* data,
		const matrix3x4_t& transform, int32 group, int32 flags) = 0;
	virtual void DestroyAggregate(HPhysicsWorld world, HPhysicsAggregate aggregate) = 0;
	virtual int GetAggregateBodyCount(HPhysicsAggregate aggregate) = 0;
	virtual HPhysicsBody GetAggregateBody(HPhysicsAggregate aggregate, int index) = 0;
	virtual const char* GetAggregateBodyName(HPhysicsAggregate aggregate, int index) = 0;
	// Null for an unknown name token.
	virtual HPhysicsBody FindAggregateBody(HPhysicsAggregate aggregate, uint32 nameToken) = 0;
	virtual void SetAggregateState(HPhysicsAggregate aggregate, int32 state) = 0;
	virtual float GetAggregateUniformScale(HPhysicsAggregate aggregate) = 0;
	virtual void SetAggregateUniformScale(HPhysicsAggregate aggregate, float scale) = 0;
	virtual void SetAggregateCollisionAttributes(HPhysicsAggregate aggregate,
		const PhysicsCollisionAttributes_t& attributes) = 0;
	virtual uint64 GetAggregateFirstPartInteractsAs(HPhysicsAggregate aggregate) = 0;

	// Cloth made from a model's cloth data. Some of its particles follow bones of the model.
	virtual HPhysicsCloth CreateCloth(HPhysicsWorld world, const PhysicsModelData_t* data) = 0;
	virtual void DestroyCloth(HPhysicsWorld world, HPhysicsCloth cloth) = 0;
	// Set through the cloth's companion object.
	virtual void SetClothOption(HPhysicsCloth cloth, int32 option) = 0;
	virtual void SetClothHold(HPhysicsCloth cloth, int32 hold) = 0;
	virtual void ResetCloth(HPhysicsCloth cloth, int32 mode, float blend) = 0;
	virtual void RestartCloth(HPhysicsCloth cloth) = 0;
	virtual void SetClothUniformScale(HPhysicsCloth cloth, float scale) = 0;
	virtual float GetClothUniformScale(HPhysicsCloth cloth) = 0;
	virtual int GetClothBoneParticleCount(HPhysicsCloth cloth) = 0;
	// The bone a particle follows, and its simulated placement.
	virtual const char* GetClothBoneParticleBone(HPhysicsCloth cloth, int index) = 0;
	virtual void GetClothBoneParticle(HPhysicsCloth cloth, int index, Vector& position, Quaternion& rotation) = 0;
	// Moves the particle's current and previous position.
	virtual void MoveClothBoneParticle(HPhysicsCloth cloth, int index, const Vector& position) = 0;
	virtual void SetClothBoneTransforms(HPhysicsCloth cloth, const char* const* names, const matrix3x4_t* transforms,
		int count) = 0;
	virtual void GetClothBounds(HPhysicsCloth cloth, Vector& mins, Vector& maxs) = 0;

protected:
	~IPhysicsSystem() = default;
};

// The connected physics system, or null (always null in the importer).
IPhysicsSystem* GetPhysicsSystem();
// Connects a physics system (an application that loads the module); null disconnects it.
void SetPhysicsSystem(IPhysicsSystem* system);
