// A physics system that records what the document asks of it: bodies with their motion, placement and shapes, hulls
// and meshes with their points, joints, surfaces, collision groups and layers, and the order of the stepping calls.
#pragma once

#include "mapmeshtestsupport.h"

#include <mapdoclib/document/mapdocphysics.h>
#include <mapdoclib/document/mapdocphysicsshapes.h>
#include <mapdoclib/document/physicsmodeldata.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/quaternion.h>
#include <plinth0/utlstringtoken.h>
#include <testsupport/materialmod.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Stands in for the physics system from construction to destruction and hands out handles that are
// plain pointers to its own records. Create calls append a heap record and return its address,
// later calls cast the handle back and write into that record, and destroy or release calls only
// set a flag. Records therefore stay readable after the document has let go of them, and the Live
// functions filter by the flags. World, stepping and teardown calls append a line of text to m_Log
// instead, so their order can be compared. A few public fields, such as m_bRefuseGeometry and
// m_vFall, let a test choose the answers given.
class CPhysRecorder : public IPhysicsSystem
{
public:
	// A hull is the box around its points: eight corners (bit 0 x, bit 1 y, bit 2 z), six faces of four half-edges.
	struct Hull_t
	{
		std::vector<Vector> m_Points;
		// Only whether build parameters were passed is kept, not their values.
		bool m_bParams = false;
		bool m_bReleased = false;
		std::vector<Vector> m_Corners;
		std::vector<PhysicsHullHalfEdge_t> m_Edges;
		// Index into m_Edges of the first half-edge of each face; runs parallel to m_Planes.
		std::vector<int32> m_FaceFirst;
		std::vector<PhysicsHullPlane_t> m_Planes;
	};
	struct Mesh_t
	{
		int m_nTriangles = 0;
		std::vector<Vector> m_Vertices;
		std::vector<int32> m_Indices;
		bool m_bReleased = false;
	};
	// At most one of m_pHull and m_pMesh is set; spheres and capsules leave both null and use
	// m_vPoints and m_flRadius. The type defaults to hull, so every other kind must set m_nType
	// after AddShape.
	struct Shape_t
	{
		Hull_t* m_pHull = nullptr;
		Mesh_t* m_pMesh = nullptr;
		// Spheres (one point) and capsules (two points).
		int32 m_nType = PHYSICS_SHAPE_HULL;
		Vector m_vPoints[2];
		float m_flRadius = 0.0f;
		float m_flHullScale = 1.0f;
		Vector m_vMeshScale{1.0f, 1.0f, 1.0f};
		PhysicsCollisionAttributes_t m_Attributes;
		uint32 m_Surface[kPhysicsSurfaceBlockWords] = {};
		// Tells attributes that were set to default values apart from attributes that were never
		// set.
		bool m_bAttributesSet = false;
	};
	struct Body_t
	{
		int m_nMotion = PHYSICS_MOTION_STATIC;
		Vector m_vPosition{0.0f, 0.0f, 0.0f};
		float m_flScale = 1.0f;
		Quaternion m_qRotation;
		std::string m_Name;
		void* m_pUser = nullptr;
		std::vector<Shape_t*> m_Shapes;
		// Counts FinishBody calls, so a missing or repeated finish shows.
		int m_nFinished = 0;
		bool m_bDestroyed = false;
	};
	// m_Bodies and m_Names are parallel: entry i of both belongs to part i of the model data.
	struct Aggregate_t
	{
		const PhysicsModelData_t* m_pData = nullptr;
		std::vector<HPhysicsBody> m_Bodies;
		std::vector<std::string> m_Names;
		int32 m_nGroup = 0;
		int32 m_nFlags = 0;
		int32 m_nState = 0;
		float m_flScale = 1.0f;
		PhysicsCollisionAttributes_t m_Attributes;
		uint64 m_nFirstPartInteractsAs = 0;
		bool m_bDestroyed = false;
	};
	struct ClothParticle_t
	{
		std::string m_Bone;
		Vector m_vPosition{0.0f, 0.0f, 0.0f};
		Vector m_vPrevious{0.0f, 0.0f, 0.0f};
		Quaternion m_qRotation;
	};
	struct Cloth_t
	{
		const PhysicsModelData_t* m_pData = nullptr;
		int32 m_nOption = 0;
		int32 m_nHold = 0;
		// Counts only the resets with mode 0 and blend 1; see ResetCloth.
		int m_nResets = 0;
		int m_nRestarts = 0;
		float m_flScale = 1.0f;
		std::vector<ClothParticle_t> m_Particles;
		std::vector<std::string> m_BoneNames;
		Vector m_vMins{0.0f, 0.0f, 0.0f};
		Vector m_vMaxs{0.0f, 0.0f, 0.0f};
		bool m_bDestroyed = false;
	};
	struct Joint_t
	{
		PhysicsJointDesc_t m_Desc;
		bool m_bRotationFree = false;
		bool m_bDestroyed = false;
	};

	// Installs itself at once, so a document made afterwards finds this system. The one found here
	// is put back by the destructor, so nested recorders must be destroyed in reverse order.
	CPhysRecorder()
	{
		m_pPrevious = GetPhysicsSystem();
		SetPhysicsSystem(this);
	}
	~CPhysRecorder() { SetPhysicsSystem(m_pPrevious); }

	// The handle is the address of a member and serves only for comparison. It is unique to this
	// recorder and holds as long as the recorder is not moved.
	HPhysicsWorld World() { return reinterpret_cast<HPhysicsWorld>(&m_nWorldTag); }
	// The cast works because CreateBody returns the address of the Body_t itself; a handle from
	// elsewhere must not be passed in.
	static Body_t* B(HPhysicsBody body) { return reinterpret_cast<Body_t*>(body); }
	// In order of creation. Bodies of aggregates are included, since CreateAggregate makes them
	// through CreateBody.
	std::vector<Body_t*> LiveBodies() const
	{
		std::vector<Body_t*> out;
		for (const auto& body : m_Bodies)
		{
			if (!body->m_bDestroyed)
				out.push_back(body.get());
		}
		return out;
	}
	// Counts what CreateHull made and nobody released; hulls from MakeModelHull sit in another
	// list and do not count.
	int LiveHulls() const
	{
		int n = 0;
		for (const auto& hull : m_Hulls)
			n += hull->m_bReleased ? 0 : 1;
		return n;
	}

	void BeginStep(HPhysicsWorld* worlds, int count, float stepLength, int steps, bool flag, void* extra) override
	{
		// One world, four steps, a true flag and no extra data give "begin 1 4 true null world". A
		// null world list reads as "other", and " badstep" is added unless the step length equals
		// the constant exactly.
		Log("begin " + std::to_string(count) + " " + std::to_string(steps) + (flag ? " true" : " false") +
			(extra ? " extra" : " null") + (worlds && worlds[0] == World() ? " world" : " other") +
			(stepLength == kPhysicsStepLength ? "" : " badstep"));
	}
	void Step(HPhysicsWorld*, int count, float stepLength, int steps) override
	{
		Log("step " + std::to_string(count) + " " + std::to_string(steps) +
			(stepLength == kPhysicsStepLength ? "" : " badstep"));
		// A crude simulation: with the default m_vFall, four steps lower a dynamic body by 4 units
		// in z. The world list is ignored, so live dynamic bodies of every world move; static ones
		// stay.
		for (const auto& body : m_Bodies)
		{
			if (!body->m_bDestroyed && body->m_nMotion == PHYSICS_MOTION_DYNAMIC)
				body->m_vPosition += m_vFall * float(steps);
		}
	}
	void FinishStep() override { Log("finish"); }
	void WorldPostSimulate(HPhysicsWorld) override { Log("post"); }
	void WorldFlush(HPhysicsWorld) override { Log("flush"); }
	void WorldEndFrame(HPhysicsWorld world, int value) override
	{
		// The prefix separates the two worlds: value 1 logs "cloth endframe 1" for the created
		// world and "endframe 1" for any other.
		Log(std::string(world == CreatedWorld() ? "cloth " : "") + "endframe " + std::to_string(value));
	}
	void WorldClose(HPhysicsWorld world, int value) override
	{
		Log(std::string(world == CreatedWorld() ? "cloth " : "") + "close " + std::to_string(value));
	}
	void WorldReleaseContents(HPhysicsWorld) override { Log("release"); }
	void DestroyWorld(HPhysicsWorld world) override
	{
		Log(world == World() ? "destroyworld" : (world == CreatedWorld() ? "destroy cloth" : "destroyother"));
	}
	// Worlds made on request are told apart from the attached world by their tag.
	HPhysicsWorld CreateWorld(const char* name, const char* debugName) override
	{
		// Both names must be non-null, as they are appended to a std::string.
		Log(std::string("createworld ") + name + " / " + debugName);
		// Each call returns the same handle, so two created worlds cannot be told apart.
		return reinterpret_cast<HPhysicsWorld>(&m_nCreatedWorldTag);
	}
	bool HasWorldSoftbodies(HPhysicsWorld) override { return m_bWorldHasSoftbodies; }
	bool HasWorldReferences(HPhysicsWorld) override { return m_bWorldHasReferences; }
	IPhysicsWorld* GetSoftbodyWorld(HPhysicsWorld world) override
	{
		// The pointer is a tag cast to the interface type: compare it or test it for null, but
		// never call through it.
		return world == CreatedWorld() ? reinterpret_cast<IPhysicsWorld*>(&m_nSoftbodyWorldTag) : nullptr;
	}
	HPhysicsWorld CreatedWorld() { return reinterpret_cast<HPhysicsWorld>(&m_nCreatedWorldTag); }
	// Answers for HasWorldSoftbodies and HasWorldReferences, set by the test.
	bool m_bWorldHasSoftbodies = false;
	bool m_bWorldHasReferences = false;

	HPhysicsBody CreateBody(HPhysicsWorld) override
	{
		// The record is on the heap, so its address, which is the handle, survives growth of the
		// vector. The world it was made in is not recorded.
		m_Bodies.push_back(std::make_unique<Body_t>());
		return reinterpret_cast<HPhysicsBody>(m_Bodies.back().get());
	}
	// Marks the record and nothing else: its shapes and joints keep their state, and the handle
	// can still be read.
	void DestroyBody(HPhysicsWorld, HPhysicsBody body) override { B(body)->m_bDestroyed = true; }
	void SetBodyMotionType(HPhysicsBody body, int32 type) override { B(body)->m_nMotion = type; }
	void SetBodyTransform(HPhysicsBody body, const Vector& position, float scale, const Quaternion& rotation) override
	{
		B(body)->m_vPosition = position;
		B(body)->m_flScale = scale;
		B(body)->m_qRotation = rotation;
	}
	bool GetBodyTransform(HPhysicsBody body, matrix3x4_t* out) override
	{
		// The matrix holds rotation and position only; the body's scale is left out and must be
		// read from m_flScale.
		QuaternionOriginToMatrix(B(body)->m_qRotation, B(body)->m_vPosition, *out);
		return true;
	}
	void SetBodyTuning(HPhysicsBody, const float*) override {}
	void SetBodyUserData(HPhysicsBody body, void* data) override { B(body)->m_pUser = data; }
	void SetBodyDebugName(HPhysicsBody body, const char* name) override { B(body)->m_Name = name ? name : ""; }
	HPhysicsShape AddHullShape(HPhysicsBody body, HPhysicsHull hull, float scale) override
	{
		return AddHullShapeScaled(body, hull, scale);
	}
	HPhysicsShape AddHullShapeScaled(HPhysicsBody body, HPhysicsHull hull, float scale)
	{
		// AddShape leaves the type at its default, hull, so only the scale remains to be filled
		// in.
		HPhysicsShape shape = AddShape(body, reinterpret_cast<Hull_t*>(hull), nullptr);
		reinterpret_cast<Shape_t*>(shape)->m_flHullScale = scale;
		return shape;
	}
	HPhysicsShape AddMeshShape(HPhysicsBody body, HPhysicsMesh mesh, const Vector& scale) override
	{
		HPhysicsShape shape = AddShape(body, nullptr, reinterpret_cast<Mesh_t*>(mesh));
		// Without this the shape would report itself as a hull with a null hull pointer.
		reinterpret_cast<Shape_t*>(shape)->m_nType = PHYSICS_SHAPE_MESH;
		reinterpret_cast<Shape_t*>(shape)->m_vMeshScale = scale;
		return shape;
	}
	HPhysicsShape AddSphereShape(HPhysicsBody body, const Vector& center, float radius) override
	{
		// With neither hull nor mesh, GetShapeHull and GetShapeMesh return null for this shape.
		HPhysicsShape shape = AddShape(body, nullptr, nullptr);
		Shape_t* record = reinterpret_cast<Shape_t*>(shape);
		record->m_nType = PHYSICS_SHAPE_SPHERE;
		record->m_vPoints[0] = center;
		record->m_flRadius = radius;
		return shape;
	}
	HPhysicsShape AddCapsuleShape(HPhysicsBody body, const Vector& start, const Vector& end, float radius) override
	{
		HPhysicsShape shape = AddShape(body, nullptr, nullptr);
		Shape_t* record = reinterpret_cast<Shape_t*>(shape);
		record->m_nType = PHYSICS_SHAPE_CAPSULE;
		record->m_vPoints[0] = start;
		record->m_vPoints[1] = end;
		record->m_flRadius = radius;
		return shape;
	}
	int GetShapeCount(HPhysicsBody body) override { return int(B(body)->m_Shapes.size()); }
	HPhysicsShape GetShape(HPhysicsBody body, int index) override
	{
		// The index is not checked; it must lie from 0 to GetShapeCount - 1.
		return reinterpret_cast<HPhysicsShape>(B(body)->m_Shapes[size_t(index)]);
	}
	void RemoveShape(HPhysicsBody body, HPhysicsShape shape) override
	{
		// Only the body's list loses the shape; m_Shapes still owns the record, so the handle
		// stays valid. Later shapes move down one index, which matters to a caller that removes
		// while counting upwards. A shape not on this body is ignored.
		auto& shapes = B(body)->m_Shapes;
		for (size_t i = 0; i < shapes.size(); ++i)
		{
			if (shapes[i] == reinterpret_cast<Shape_t*>(shape))
			{
				shapes.erase(shapes.begin() + long(i));
				break;
			}
		}
	}
	void FinishBody(HPhysicsBody body) override { ++B(body)->m_nFinished; }

	int32 GetShapeType(HPhysicsShape shape) override { return reinterpret_cast<Shape_t*>(shape)->m_nType; }
	HPhysicsHull GetShapeHull(HPhysicsShape shape) override
	{
		return reinterpret_cast<HPhysicsHull>(reinterpret_cast<Shape_t*>(shape)->m_pHull);
	}
	HPhysicsMesh GetShapeMesh(HPhysicsShape shape) override
	{
		return reinterpret_cast<HPhysicsMesh>(reinterpret_cast<Shape_t*>(shape)->m_pMesh);
	}
	void SetShapeCollisionAttributes(HPhysicsShape shape, const PhysicsCollisionAttributes_t& attributes) override
	{
		reinterpret_cast<Shape_t*>(shape)->m_Attributes = attributes;
		reinterpret_cast<Shape_t*>(shape)->m_bAttributesSet = true;
	}
	void SetShapeSurface(HPhysicsShape shape, const uint32 block[kPhysicsSurfaceBlockWords]) override
	{
		// The block is copied whole, so the caller may reuse its buffer for the next shape.
		std::copy(block, block + kPhysicsSurfaceBlockWords, reinterpret_cast<Shape_t*>(shape)->m_Surface);
	}

	HPhysicsJoint CreateJoint(HPhysicsWorld, const PhysicsJointDesc_t& desc) override
	{
		m_Joints.push_back(std::make_unique<Joint_t>());
		// A copy, so the description can be a temporary of the caller.
		m_Joints.back()->m_Desc = desc;
		return reinterpret_cast<HPhysicsJoint>(m_Joints.back().get());
	}
	void DestroyJoint(HPhysicsWorld, HPhysicsJoint joint) override
	{
		reinterpret_cast<Joint_t*>(joint)->m_bDestroyed = true;
	}
	void DisableJointRotationConstraint(HPhysicsJoint joint) override
	{
		reinterpret_cast<Joint_t*>(joint)->m_bRotationFree = true;
	}

	// Surfaces "default" (answered for unknown names, not found) and "metal"; each copies its index into word 2.
	const PhysicsSurfaceEntry_t* FindSurfaceProperty(uint32 token, bool* found) override
	{
		*found = token == CUtlStringToken("metal").GetHashCode() || token == CUtlStringToken("default").GetHashCode();
		return token == CUtlStringToken("metal").GetHashCode() ? &m_Metal : &m_Default;
	}
	void CopySurface(const PhysicsSurfaceEntry_t* entry, uint32 block[kPhysicsSurfaceBlockWords]) override
	{
		// Entries are told apart by address, so the pointer must come from FindSurfaceProperty.
		// Only word 2 is written; the caller's other words stay as they were.
		block[2] = entry == &m_Metal ? 2u : 1u;
	}
	int FindCollisionGroup(uint32 token) override
	{
		// The position in the table is the group index: "debris" is 2 and "conditionallysolid" is
		// 5. Reordering the names changes the indices that tests see.
		static const char* const kGroups[] = {"default", "notcolliding", "debris", "interactive", "solid",
			"conditionallysolid"};
		for (int i = 0; i < int(std::size(kGroups)); ++i)
		{
			if (CUtlStringToken(kGroups[i]).GetHashCode() == token)
				return i;
		}
		// Unknown names give -1, which no real group uses, whereas index 0 is "default".
		return -1;
	}
	// Bit 40 lies well above the six layer bits, 0 to 5, so the default cannot be mistaken for a
	// mask from LayerListToMask.
	uint64 GetDefaultInteractsAs() override { return 1ull << 40; }
	// Layers by a fixed table; names are trimmed of blanks, unknown ones ignored.
	uint64 LayerListToMask(const char* text) override
	{
		// The position is the bit number: "ladder" gives 1, "water" 4 and "sky" 32.
		static const char* const kLayers[] = {"ladder", "playerclip", "water", "window", "npcclip", "sky"};
		uint64 mask = 0;
		std::string list(text ? text : "");
		size_t at = 0;
		// For "water, sky" the first pass takes "water" (bit 2) and moves to 6, the second takes "
		// sky", trims it (bit 5) and moves to 11, past the length of 10; the mask is 36. With <=
		// an empty text or a trailing comma gives one more empty name, which matches nothing.
		while (at <= list.size())
		{
			size_t end = list.find(',', at);
			if (end == std::string::npos)
				end = list.size();
			std::string name = list.substr(at, end - at);
			// A name of blanks only has no first non-blank, so this erases all of it; the next
			// line then finds npos, and npos + 1 wraps to 0, which is harmless on an empty string.
			name.erase(0, name.find_first_not_of(' '));
			name.erase(name.find_last_not_of(' ') + 1);
			for (int i = 0; i < int(std::size(kLayers)); ++i)
			{
				if (name == kLayers[i])
					mask |= 1ull << i;
			}
			at = end + 1;
		}
		return mask;
	}

	HPhysicsHull CreateHull(int count, const Vector* points, const PhysicsHullBuildParams_t* params) override
	{
		// Refusal comes before anything is recorded, so LiveHulls does not change.
		if (m_bRefuseGeometry)
			return nullptr;
		m_Hulls.push_back(std::make_unique<Hull_t>());
		m_Hulls.back()->m_Points.assign(points, points + count);
		m_Hulls.back()->m_bParams = params != nullptr;
		// Built here once, so GetHullGeometry only has to hand out pointers.
		BuildBoxTopology(*m_Hulls.back());
		return reinterpret_cast<HPhysicsHull>(m_Hulls.back().get());
	}
	HPhysicsMesh CreateMesh(int triangles, const int32* indices, int vertexCount, const Vector* vertices) override
	{
		if (m_bRefuseGeometry)
			return nullptr;
		m_Meshes.push_back(std::make_unique<Mesh_t>());
		m_Meshes.back()->m_nTriangles = triangles;
		m_Meshes.back()->m_Vertices.assign(vertices, vertices + vertexCount);
		// Three indices per triangle: 12 triangles copy 36 indices, and the caller must supply
		// that many.
		m_Meshes.back()->m_Indices.assign(indices, indices + triangles * 3);
		return reinterpret_cast<HPhysicsMesh>(m_Meshes.back().get());
	}
	// A hull or mesh made by the test (the model's own), outside the record of what the document built.
	HPhysicsHull MakeModelHull(const std::vector<Vector>& points)
	{
		// Kept apart from m_Hulls so LiveHulls ignores it. m_bRefuseGeometry does not apply here,
		// so a test can have model geometry while the document's own is refused.
		m_ModelHulls.push_back(std::make_unique<Hull_t>());
		m_ModelHulls.back()->m_Points = points;
		BuildBoxTopology(*m_ModelHulls.back());
		return reinterpret_cast<HPhysicsHull>(m_ModelHulls.back().get());
	}
	HPhysicsMesh MakeModelMesh(const std::vector<Vector>& vertices, const std::vector<int32>& indices)
	{
		m_ModelMeshes.push_back(std::make_unique<Mesh_t>());
		m_ModelMeshes.back()->m_Vertices = vertices;
		m_ModelMeshes.back()->m_Indices = indices;
		// Indices left over after the last full triple are not counted.
		m_ModelMeshes.back()->m_nTriangles = int(indices.size() / 3);
		return reinterpret_cast<HPhysicsMesh>(m_ModelMeshes.back().get());
	}
	bool GetHullGeometry(HPhysicsHull hull, PhysicsHullGeometry_t& out) override
	{
		const Hull_t* h = reinterpret_cast<const Hull_t*>(hull);
		// A hull made from no points has no corners; it answers false like a null handle, and the
		// output is left untouched.
		if (!h || h->m_Corners.empty())
			return false;
		// The output borrows the record's own arrays: 8 corners, 24 half-edges and 6 faces. They
		// last as long as the recorder, even after ReleaseHull, because records are neither
		// changed nor erased.
		out.m_pVertices = h->m_Corners.data();
		out.m_nVertexCount = int(h->m_Corners.size());
		out.m_pEdges = h->m_Edges.data();
		out.m_nEdgeCount = int(h->m_Edges.size());
		out.m_pFaceFirstEdge = h->m_FaceFirst.data();
		out.m_pPlanes = h->m_Planes.data();
		out.m_nFaceCount = int(h->m_FaceFirst.size());
		return true;
	}
	bool GetMeshGeometry(HPhysicsMesh mesh, PhysicsMeshGeometry_t& out) override
	{
		const Mesh_t* m = reinterpret_cast<const Mesh_t*>(mesh);
		if (!m)
			return false;
		out.m_pVertices = m->m_Vertices.data();
		out.m_nVertexCount = int(m->m_Vertices.size());
		out.m_pIndices = m->m_Indices.data();
		out.m_nTriangleCount = int(m->m_Indices.size() / 3);
		return true;
	}

	// A first use starts from 0, so the count is references minus releases. An entry of 0 means
	// balanced, a negative one means too many releases; entries are never removed.
	void AddModelDataReference(const PhysicsModelData_t* data) override { ++m_ModelRefs[data]; }
	void ReleaseModelDataReference(const PhysicsModelData_t* data) override { --m_ModelRefs[data]; }

	// An aggregate has one body per part, named after it, placed at the part's rest transform.
	HPhysicsAggregate CreateAggregate(HPhysicsWorld world, const PhysicsModelData_t* data, const matrix3x4_t&,
		int32 group, int32 flags) override
	{
		m_Aggregates.push_back(std::make_unique<Aggregate_t>());
		Aggregate_t& aggregate = *m_Aggregates.back();
		aggregate.m_pData = data;
		aggregate.m_nGroup = group;
		aggregate.m_nFlags = flags;
		// Taken at creation, so a later change of m_nAggregateInteractsAs affects only aggregates
		// made after it.
		aggregate.m_nFirstPartInteractsAs = m_nAggregateInteractsAs;
		// Null data still gives a valid aggregate, with no bodies.
		for (int p = 0; data && p < data->m_Parts.Count(); ++p)
		{
			HPhysicsBody body = CreateBody(world);
			// Being dynamic and listed in m_Bodies, these bodies fall in Step like any other.
			B(body)->m_nMotion = PHYSICS_MOTION_DYNAMIC;
			aggregate.m_Bodies.push_back(body);
			// A null name becomes an empty string, because std::string cannot be built from null.
			aggregate.m_Names.push_back(data->m_Parts[p].m_Name.Get() ? data->m_Parts[p].m_Name.Get() : "");
		}
		// The reference is to the heap record, not to the vector's slot, so the handle survives
		// later additions.
		return reinterpret_cast<HPhysicsAggregate>(&aggregate);
	}
	static Aggregate_t* A(HPhysicsAggregate aggregate) { return reinterpret_cast<Aggregate_t*>(aggregate); }
	void DestroyAggregate(HPhysicsWorld world, HPhysicsAggregate aggregate) override
	{
		A(aggregate)->m_bDestroyed = true;
		// The bodies are marked along with the aggregate, so they also drop out of LiveBodies.
		for (HPhysicsBody body : A(aggregate)->m_Bodies)
			DestroyBody(world, body);
	}
	int GetAggregateBodyCount(HPhysicsAggregate aggregate) override { return int(A(aggregate)->m_Bodies.size()); }
	HPhysicsBody GetAggregateBody(HPhysicsAggregate aggregate, int index) override
	{
		return A(aggregate)->m_Bodies[size_t(index)];
	}
	const char* GetAggregateBodyName(HPhysicsAggregate aggregate, int index) override
	{
		return A(aggregate)->m_Names[size_t(index)].c_str();
	}
	HPhysicsBody FindAggregateBody(HPhysicsAggregate aggregate, uint32 token) override
	{
		// Names are compared by hash; where two parts share a name, the first one is returned.
		for (size_t i = 0; i < A(aggregate)->m_Names.size(); ++i)
		{
			if (CUtlStringToken(A(aggregate)->m_Names[i].c_str()).GetHashCode() == token)
				return A(aggregate)->m_Bodies[i];
		}
		return nullptr;
	}
	void SetAggregateState(HPhysicsAggregate aggregate, int32 state) override { A(aggregate)->m_nState = state; }
	float GetAggregateUniformScale(HPhysicsAggregate aggregate) override { return A(aggregate)->m_flScale; }
	// Only the aggregate's record changes; the scale of each of its bodies stays as it was.
	void SetAggregateUniformScale(HPhysicsAggregate aggregate, float scale) override { A(aggregate)->m_flScale = scale; }
	void SetAggregateCollisionAttributes(HPhysicsAggregate aggregate, const PhysicsCollisionAttributes_t& attributes) override
	{
		A(aggregate)->m_Attributes = attributes;
	}
	uint64 GetAggregateFirstPartInteractsAs(HPhysicsAggregate aggregate) override
	{
		return A(aggregate)->m_nFirstPartInteractsAs;
	}

	// A cloth has one particle per bone its data names, at the origin until moved.
	HPhysicsCloth CreateCloth(HPhysicsWorld, const PhysicsModelData_t* data) override
	{
		m_Cloths.push_back(std::make_unique<Cloth_t>());
		Cloth_t& cloth = *m_Cloths.back();
		cloth.m_pData = data;
		// Particles follow the order of the data's bone names, so index b is bone b; null data
		// gives a cloth without particles.
		for (int b = 0; data && b < data->m_ClothBones.Count(); ++b)
		{
			ClothParticle_t particle;
			particle.m_Bone = data->m_ClothBones[b].Get() ? data->m_ClothBones[b].Get() : "";
			cloth.m_Particles.push_back(particle);
		}
		return reinterpret_cast<HPhysicsCloth>(&cloth);
	}
	static Cloth_t* C(HPhysicsCloth cloth) { return reinterpret_cast<Cloth_t*>(cloth); }
	void DestroyCloth(HPhysicsWorld, HPhysicsCloth cloth) override { C(cloth)->m_bDestroyed = true; }
	void SetClothOption(HPhysicsCloth cloth, int32 option) override { C(cloth)->m_nOption = option; }
	void SetClothHold(HPhysicsCloth cloth, int32 hold) override { C(cloth)->m_nHold = hold; }
	void ResetCloth(HPhysicsCloth cloth, int32 mode, float blend) override
	{
		// Just a full reset counts. Any other mode or blend leaves no trace, so a wrong call shows
		// up as a missing reset.
		if (mode == 0 && blend == 1.0f)
			++C(cloth)->m_nResets;
	}
	void RestartCloth(HPhysicsCloth cloth) override { ++C(cloth)->m_nRestarts; }
	void SetClothUniformScale(HPhysicsCloth cloth, float scale) override { C(cloth)->m_flScale = scale; }
	float GetClothUniformScale(HPhysicsCloth cloth) override { return C(cloth)->m_flScale; }
	int GetClothBoneParticleCount(HPhysicsCloth cloth) override { return int(C(cloth)->m_Particles.size()); }
	const char* GetClothBoneParticleBone(HPhysicsCloth cloth, int index) override
	{
		return C(cloth)->m_Particles[size_t(index)].m_Bone.c_str();
	}
	void GetClothBoneParticle(HPhysicsCloth cloth, int index, Vector& position, Quaternion& rotation) override
	{
		position = C(cloth)->m_Particles[size_t(index)].m_vPosition;
		rotation = C(cloth)->m_Particles[size_t(index)].m_qRotation;
	}
	void MoveClothBoneParticle(HPhysicsCloth cloth, int index, const Vector& position) override
	{
		C(cloth)->m_Particles[size_t(index)].m_vPosition = position;
		// The previous position is moved too, so no displacement remains between the two after a
		// move.
		C(cloth)->m_Particles[size_t(index)].m_vPrevious = position;
	}
	void SetClothBoneTransforms(HPhysicsCloth cloth, const char* const* names, const matrix3x4_t*, int count) override
	{
		// Only the names are kept, replacing those of the last call; the matrices are not
		// recorded.
		C(cloth)->m_BoneNames.assign(names, names + count);
	}
	void GetClothBounds(HPhysicsCloth cloth, Vector& mins, Vector& maxs) override
	{
		// The bounds are whatever the test put into the record; they are not worked out from the
		// particles.
		mins = C(cloth)->m_vMins;
		maxs = C(cloth)->m_vMaxs;
	}
	std::vector<Aggregate_t*> LiveAggregates() const
	{
		std::vector<Aggregate_t*> out;
		for (const auto& aggregate : m_Aggregates)
		{
			if (!aggregate->m_bDestroyed)
				out.push_back(aggregate.get());
		}
		return out;
	}
	std::vector<Cloth_t*> LiveCloths() const
	{
		std::vector<Cloth_t*> out;
		for (const auto& cloth : m_Cloths)
		{
			if (!cloth->m_bDestroyed)
				out.push_back(cloth.get());
		}
		return out;
	}
	int LiveMeshes() const
	{
		int n = 0;
		for (const auto& mesh : m_Meshes)
			n += mesh->m_bReleased ? 0 : 1;
		return n;
	}
	// Releasing twice looks the same as releasing once, since this is a flag and not a count.
	void ReleaseHull(HPhysicsHull hull) override { reinterpret_cast<Hull_t*>(hull)->m_bReleased = true; }
	void ReleaseMesh(HPhysicsMesh mesh) override { reinterpret_cast<Mesh_t*>(mesh)->m_bReleased = true; }

	std::vector<std::string> m_Log;
	// These lists own the records and only ever grow, which is what keeps every handle valid for
	// the recorder's lifetime. Raw pointers elsewhere, such as Body_t::m_Shapes, borrow from them.
	std::vector<std::unique_ptr<Body_t>> m_Bodies;
	std::vector<std::unique_ptr<Hull_t>> m_Hulls;
	std::vector<std::unique_ptr<Mesh_t>> m_Meshes;
	std::vector<std::unique_ptr<Joint_t>> m_Joints;
	std::vector<std::unique_ptr<Shape_t>> m_Shapes;
	std::vector<std::unique_ptr<Aggregate_t>> m_Aggregates;
	std::vector<std::unique_ptr<Cloth_t>> m_Cloths;
	std::vector<std::unique_ptr<Hull_t>> m_ModelHulls;
	std::vector<std::unique_ptr<Mesh_t>> m_ModelMeshes;
	std::map<const PhysicsModelData_t*, int> m_ModelRefs;
	// The interacts-as bits an aggregate reports for its first part.
	uint64 m_nAggregateInteractsAs = 0;
	// How far a dynamic body falls per step.
	Vector m_vFall{0.0f, 0.0f, -1.0f};
	// When set, CreateHull and CreateMesh return null, for testing how the document copes with
	// failed geometry.
	bool m_bRefuseGeometry = false;

private:
	void Log(const std::string& line) { m_Log.push_back(line); }
	// Replaces the points by their bounding box and lays it out as half-edges, in three steps:
	// corners, then faces with their loops, then twins. It appends to the lists, so it must run
	// once per hull.
	static void BuildBoxTopology(Hull_t& hull)
	{
		if (hull.m_Points.empty())
			return;
		Vector mins = hull.m_Points[0], maxs = hull.m_Points[0];
		for (const Vector& p : hull.m_Points)
		{
			mins = Vector(std::min(mins.x, p.x), std::min(mins.y, p.y), std::min(mins.z, p.z));
			maxs = Vector(std::max(maxs.x, p.x), std::max(maxs.y, p.y), std::max(maxs.z, p.z));
		}
		// For a box from (0, 0, 0) to (8, 8, 8), corner 5 has bits 0 and 2 set and lies at (8, 0,
		// 8).
		for (int i = 0; i < 8; ++i)
			hull.m_Corners.push_back(Vector(i & 1 ? maxs.x : mins.x, i & 2 ? maxs.y : mins.y, i & 4 ? maxs.z : mins.z));
		// Loops counter-clockwise seen from outside, with the outward normal of each face.
		static const int kLoops[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
		// Rows pair with kLoops: loop 1 uses corners 1, 3, 7 and 5, all with bit 0 set, so its
		// normal is +x. Reorder both tables together or not at all.
		static const float kNormals[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
		for (int f = 0; f < 6; ++f)
		{
			hull.m_FaceFirst.push_back(f * 4);
			PhysicsHullPlane_t plane;
			std::copy(kNormals[f], kNormals[f] + 3, plane.m_Normal);
			hull.m_Planes.push_back(plane);
			for (int k = 0; k < 4; ++k)
			{
				PhysicsHullHalfEdge_t edge;
				edge.m_nOrigin = kLoops[f][k];
				// The last edge of a face wraps to its first: in face 2 (edges 8 to 11), edge 11
				// leads to 2 * 4 + 4 % 4 = 8.
				edge.m_nNext = f * 4 + (k + 1) % 4;
				edge.m_nFace = f;
				hull.m_Edges.push_back(edge);
			}
		}
		// Needs a second pass, since a twin may belong to a face not yet built in the first. The
		// twin runs between the same corners the other way: edge 0 goes from corner 0 to 4, and
		// edge 11 in face 2 goes from 4 to 0. Corners are matched by number, not position, so a
		// flat box with coinciding corners still pairs up correctly.
		for (PhysicsHullHalfEdge_t& edge : hull.m_Edges)
		{
			const int32 to = hull.m_Edges[size_t(edge.m_nNext)].m_nOrigin;
			for (size_t t = 0; t < hull.m_Edges.size(); ++t)
			{
				if (hull.m_Edges[t].m_nOrigin == to && hull.m_Edges[size_t(hull.m_Edges[t].m_nNext)].m_nOrigin == edge.m_nOrigin)
					edge.m_nTwin = int32(t);
			}
		}
	}
	HPhysicsShape AddShape(HPhysicsBody body, Hull_t* hull, Mesh_t* mesh)
	{
		m_Shapes.push_back(std::make_unique<Shape_t>());
		m_Shapes.back()->m_pHull = hull;
		m_Shapes.back()->m_pMesh = mesh;
		// The body borrows the pointer that m_Shapes owns, which is why RemoveShape can erase it
		// here without freeing the record.
		B(body)->m_Shapes.push_back(m_Shapes.back().get());
		return reinterpret_cast<HPhysicsShape>(m_Shapes.back().get());
	}

	// Only the addresses of these three tags are used, as distinct handles; their values mean
	// nothing.
	int m_nWorldTag = 0;
	int m_nCreatedWorldTag = 0;
	int m_nSoftbodyWorldTag = 0;
	IPhysicsSystem* m_pPrevious = nullptr;
	// CopySurface recognises an entry by its address, so these must stay members and not be
	// returned as copies.
	PhysicsSurfaceEntry_t m_Default{"default"};
	PhysicsSurfaceEntry_t m_Metal{"metal"};
};

// A document with a recording physics system and a loadable material for its meshes.
class DocPhysicsTest : public MapMeshDocTest
{
protected:
	void SetUp() override
	{
		MapMeshDocTest::SetUp();
		// A fatal assertion: without the material mod the set-up stops here, before a document is
		// made.
		ASSERT_TRUE(m_Mod.IsReady());
		m_Solid = m_Mod.WriteMaterial("physsolid.zmat", "");
		NewDocument();
	}
	void TearDown() override
	{
		// The world goes before the document and the recorder disconnects itself.
		if (m_pDoc)
			m_pDoc->SetPhysicsWorld(nullptr);
		MapMeshDocTest::TearDown();
	}
	CMapDocPhysicsWorld* AttachWorld(int flags = 0)
	{
		// Uses the recorder's own world handle, so logged calls read as "world" and not "other". A
		// document must exist already; SetUp makes one.
		auto* world = new CMapDocPhysicsWorld(m_Physics.World(), flags);
		m_pDoc->SetPhysicsWorld(world);
		return world;
	}
	// Gives every face of the mesh the material and loads it.
	void DocPhysicsSetMaterial(CMapMesh* mesh, const std::string& material)
	{
		PolygonMeshHandleList_t faces;
		mesh->GetMesh().GetTopology().GetAllFaces(faces);
		mesh->AssignMaterialToFaces(faces, material.c_str());
		mesh->GetMesh().RefreshMaterials(true);
	}
	CMapMesh* DocPhysicsBox(const char* name, int32 type, const Vector& mins = Vector(0, 0, 0),
		const Vector& maxs = Vector(8, 8, 8), CMapNode* parent = nullptr)
	{
		// The mesh gets its faces, material and physics type before AddObject, so the document
		// receives it complete. Faces must come before the material, which is assigned to the
		// faces that exist at that moment.
		CMapMesh* mesh = NewMesh(name);
		MapMeshTest::FillBox(mesh, mins, maxs);
		DocPhysicsSetMaterial(mesh, m_Solid);
		mesh->SetPhysicsTypeSetting(DravikMeshPhysicsType_t(type));
		m_pDoc->AddObject(mesh, parent);
		return mesh;
	}

	testsupport::CMaterialTestMod m_Mod;
	std::string m_Solid;
	// Built with the fixture, so it is installed before SetUp makes the document, and it outlives
	// TearDown, which detaches the world while the recorder can still log the calls.
	CPhysRecorder m_Physics;
};
