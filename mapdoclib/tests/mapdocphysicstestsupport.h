// A physics system that records what the document asks of it: bodies with their motion, placement and shapes, hulls
// and meshes with their points, joints, surfaces, collision groups and layers, and the order of the stepping calls.
#pragma once

#include "mapmeshtestsupport.h"

#include <mapdoclib/document/mapdocphysics.h>
#include <mapdoclib/document/mapdocphysicsshapes.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/quaternion.h>
#include <plinth0/utlstringtoken.h>
#include <testsupport/materialmod.h>

#include <memory>
#include <string>
#include <vector>

class CPhysRecorder : public IPhysicsSystem
{
public:
	struct Hull_t
	{
		std::vector<Vector> m_Points;
		bool m_bParams = false;
		bool m_bReleased = false;
	};
	struct Mesh_t
	{
		int m_nTriangles = 0;
		std::vector<Vector> m_Vertices;
		bool m_bReleased = false;
	};
	struct Shape_t
	{
		Hull_t* m_pHull = nullptr;
		Mesh_t* m_pMesh = nullptr;
		PhysicsCollisionAttributes_t m_Attributes;
		uint32 m_Surface[kPhysicsSurfaceBlockWords] = {};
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
		int m_nFinished = 0;
		bool m_bDestroyed = false;
	};
	struct Joint_t
	{
		PhysicsJointDesc_t m_Desc;
		bool m_bRotationFree = false;
		bool m_bDestroyed = false;
	};

	CPhysRecorder()
	{
		m_pPrevious = GetPhysicsSystem();
		SetPhysicsSystem(this);
	}
	~CPhysRecorder() { SetPhysicsSystem(m_pPrevious); }

	HPhysicsWorld World() { return reinterpret_cast<HPhysicsWorld>(&m_nWorldTag); }
	static Body_t* B(HPhysicsBody body) { return reinterpret_cast<Body_t*>(body); }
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
	int LiveHulls() const
	{
		int n = 0;
		for (const auto& hull : m_Hulls)
			n += hull->m_bReleased ? 0 : 1;
		return n;
	}

	void BeginStep(HPhysicsWorld* worlds, int count, float stepLength, int steps, bool flag, void* extra) override
	{
		Log("begin " + std::to_string(count) + " " + std::to_string(steps) + (flag ? " true" : " false") +
			(extra ? " extra" : " null") + (worlds && worlds[0] == World() ? " world" : " other") +
			(stepLength == kPhysicsStepLength ? "" : " badstep"));
	}
	void Step(HPhysicsWorld*, int count, float stepLength, int steps) override
	{
		Log("step " + std::to_string(count) + " " + std::to_string(steps) +
			(stepLength == kPhysicsStepLength ? "" : " badstep"));
		for (const auto& body : m_Bodies)
		{
			if (!body->m_bDestroyed && body->m_nMotion == PHYSICS_MOTION_DYNAMIC)
				body->m_vPosition += m_vFall * float(steps);
		}
	}
	void FinishStep() override { Log("finish"); }
	void WorldPostSimulate(HPhysicsWorld) override { Log("post"); }
	void WorldFlush(HPhysicsWorld) override { Log("flush"); }
	void WorldEndFrame(HPhysicsWorld, int value) override { Log("endframe " + std::to_string(value)); }
	void WorldClose(HPhysicsWorld, int value) override { Log("close " + std::to_string(value)); }
	void WorldReleaseContents(HPhysicsWorld) override { Log("release"); }
	void DestroyWorld(HPhysicsWorld world) override { Log(world == World() ? "destroyworld" : "destroyother"); }

	HPhysicsBody CreateBody(HPhysicsWorld) override
	{
		m_Bodies.push_back(std::make_unique<Body_t>());
		return reinterpret_cast<HPhysicsBody>(m_Bodies.back().get());
	}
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
		QuaternionOriginToMatrix(B(body)->m_qRotation, B(body)->m_vPosition, *out);
		return true;
	}
	void SetBodyTuning(HPhysicsBody, const float*) override {}
	void SetBodyUserData(HPhysicsBody body, void* data) override { B(body)->m_pUser = data; }
	void SetBodyDebugName(HPhysicsBody body, const char* name) override { B(body)->m_Name = name ? name : ""; }
	HPhysicsShape AddHullShape(HPhysicsBody body, HPhysicsHull hull, float) override
	{
		return AddShape(body, reinterpret_cast<Hull_t*>(hull), nullptr);
	}
	HPhysicsShape AddMeshShape(HPhysicsBody body, HPhysicsMesh mesh, const Vector&) override
	{
		return AddShape(body, nullptr, reinterpret_cast<Mesh_t*>(mesh));
	}
	int GetShapeCount(HPhysicsBody body) override { return int(B(body)->m_Shapes.size()); }
	HPhysicsShape GetShape(HPhysicsBody body, int index) override
	{
		return reinterpret_cast<HPhysicsShape>(B(body)->m_Shapes[size_t(index)]);
	}
	void RemoveShape(HPhysicsBody body, HPhysicsShape shape) override
	{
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

	int32 GetShapeType(HPhysicsShape shape) override
	{
		return reinterpret_cast<Shape_t*>(shape)->m_pHull ? PHYSICS_SHAPE_HULL : PHYSICS_SHAPE_MESH;
	}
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
	}
	void SetShapeSurface(HPhysicsShape shape, const uint32 block[kPhysicsSurfaceBlockWords]) override
	{
		std::copy(block, block + kPhysicsSurfaceBlockWords, reinterpret_cast<Shape_t*>(shape)->m_Surface);
	}

	HPhysicsJoint CreateJoint(HPhysicsWorld, const PhysicsJointDesc_t& desc) override
	{
		m_Joints.push_back(std::make_unique<Joint_t>());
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
		block[2] = entry == &m_Metal ? 2u : 1u;
	}
	int FindCollisionGroup(uint32 token) override
	{
		static const char* const kGroups[] = {"default", "notcolliding", "debris", "interactive", "solid",
			"conditionallysolid"};
		for (int i = 0; i < int(std::size(kGroups)); ++i)
		{
			if (CUtlStringToken(kGroups[i]).GetHashCode() == token)
				return i;
		}
		return -1;
	}
	uint64 GetDefaultInteractsAs() override { return 1ull << 40; }
	// Layers by a fixed table; names are trimmed of blanks, unknown ones ignored.
	uint64 LayerListToMask(const char* text) override
	{
		static const char* const kLayers[] = {"ladder", "playerclip", "water", "window", "npcclip", "sky"};
		uint64 mask = 0;
		std::string list(text ? text : "");
		size_t at = 0;
		while (at <= list.size())
		{
			size_t end = list.find(',', at);
			if (end == std::string::npos)
				end = list.size();
			std::string name = list.substr(at, end - at);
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
		if (m_bRefuseGeometry)
			return nullptr;
		m_Hulls.push_back(std::make_unique<Hull_t>());
		m_Hulls.back()->m_Points.assign(points, points + count);
		m_Hulls.back()->m_bParams = params != nullptr;
		return reinterpret_cast<HPhysicsHull>(m_Hulls.back().get());
	}
	HPhysicsMesh CreateMesh(int triangles, const int32*, int vertexCount, const Vector* vertices) override
	{
		if (m_bRefuseGeometry)
			return nullptr;
		m_Meshes.push_back(std::make_unique<Mesh_t>());
		m_Meshes.back()->m_nTriangles = triangles;
		m_Meshes.back()->m_Vertices.assign(vertices, vertices + vertexCount);
		return reinterpret_cast<HPhysicsMesh>(m_Meshes.back().get());
	}
	void ReleaseHull(HPhysicsHull hull) override { reinterpret_cast<Hull_t*>(hull)->m_bReleased = true; }
	void ReleaseMesh(HPhysicsMesh mesh) override { reinterpret_cast<Mesh_t*>(mesh)->m_bReleased = true; }

	std::vector<std::string> m_Log;
	std::vector<std::unique_ptr<Body_t>> m_Bodies;
	std::vector<std::unique_ptr<Hull_t>> m_Hulls;
	std::vector<std::unique_ptr<Mesh_t>> m_Meshes;
	std::vector<std::unique_ptr<Joint_t>> m_Joints;
	std::vector<std::unique_ptr<Shape_t>> m_Shapes;
	// How far a dynamic body falls per step.
	Vector m_vFall{0.0f, 0.0f, -1.0f};
	bool m_bRefuseGeometry = false;

private:
	void Log(const std::string& line) { m_Log.push_back(line); }
	HPhysicsShape AddShape(HPhysicsBody body, Hull_t* hull, Mesh_t* mesh)
	{
		m_Shapes.push_back(std::make_unique<Shape_t>());
		m_Shapes.back()->m_pHull = hull;
		m_Shapes.back()->m_pMesh = mesh;
		B(body)->m_Shapes.push_back(m_Shapes.back().get());
		return reinterpret_cast<HPhysicsShape>(m_Shapes.back().get());
	}

	int m_nWorldTag = 0;
	IPhysicsSystem* m_pPrevious = nullptr;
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
		CMapMesh* mesh = NewMesh(name);
		MapMeshTest::FillBox(mesh, mins, maxs);
		DocPhysicsSetMaterial(mesh, m_Solid);
		mesh->SetPhysicsTypeSetting(DravikMeshPhysicsType_t(type));
		m_pDoc->AddObject(mesh, parent);
		return mesh;
	}

	testsupport::CMaterialTestMod m_Mod;
	std::string m_Solid;
	CPhysRecorder m_Physics;
};
