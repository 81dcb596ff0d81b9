// Body records of the document physics world: the static body of a mesh or path node with its collision shapes,
// releasing what a record made, the body a pin or lookup means, and the transform helpers placements are split and
// rebuilt with. Model bodies live in mapdocphysicsbodymodel.cpp, poses and cloth in mapdocphysicsbodypose.cpp.
#include <mapdoclib/document/mapdocphysics.h>

#include <mapdoclib/document/mapdocphysicsshapes.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/transform/mapdeformer.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/utlstringtoken.h>

#include <cmath>

// Keeps one record's physics objects in step with a map node: a static body is made on first need,
// then moved or given new shapes according to the change bits passed in. The transform helpers
// reduce a matrix to position, rotation and a single scale, and build a matrix back from those.
// Hulls and meshes made for shapes are noted in the record's lists, which decide what it releases
// when shapes are replaced or the record is destroyed. The record list owns its entries, so
// shrinking it frees their physics objects.
void DecomposeTransform(const matrix3x4_t& m, Vector& position, Quaternion& rotation, float& uniformScale)
{
	Vector scale;
	MatrixDecompose(m, rotation, position, scale);
	// One number stands for all three axes, the largest magnitude: a scale of (1, -3, 2) becomes
	// 3, so uneven scale and mirroring don't survive a split and rebuild.
	uniformScale = std::fmax(std::fabs(scale.x), std::fmax(std::fabs(scale.y), std::fabs(scale.z)));
}

void ComposeScaledTransform(const Vector& position, const Quaternion& rotation, float uniformScale, matrix3x4_t& out)
{
	if (uniformScale == 1.0f)
		QuaternionOriginToMatrix(rotation, position, out);
	else
		QuaternionOriginScaleToMatrix(rotation, position, uniformScale, out);
}

CMapDocPhysicsBody::~CMapDocPhysicsBody()
{
	ReleasePhysicsObjects();
}

// The body is kept between calls, and the two change bits are handled independently: a pure move
// leaves the shapes alone, and a geometry change replaces them all without touching the stored
// transform.
void CMapDocPhysicsBody::UpdateFromNodeGeometry(CMapNode* node, const CMapInstancePath& path, int kinds,
	int worldFlags, const char* debugName)
{
	IPhysicsSystem* physics = GetPhysicsSystem();
	if (!physics || !node || node->GetPhysicsType() == 0)
		return;
	if (!m_hBody)
		CreateStaticBody(physics, debugName, true);
	if (!m_hBody)
		return;
	if (kinds & MAP_PHYSICS_CHANGE_TRANSFORM)
	{
		matrix3x4_t nodeToWorld;
		SetIdentityMatrix3x4(nodeToWorld);
		path.GetNodeWorldTransform(node, nodeToWorld);
		DecomposeTransform(nodeToWorld, m_vPosition, m_qRotation, m_flUniformScale);
		m_vScale = Vector(1.0f, 1.0f, 1.0f);
		physics->SetBodyTransform(m_hBody, m_vPosition, m_flUniformScale, m_qRotation);
	}
	if (kinds & MAP_PHYSICS_CHANGE_GEOMETRY)
	{
		RemoveCreatedShapes(m_hBody);
		CUtlVector<PhysicsShape_t> shapes;
		GatherCollisionShapes(node, worldFlags, path, GetActiveDeformerForNode(node), nullptr, shapes, nullptr);
		for (const PhysicsShape_t& shape : shapes)
		{
			HPhysicsShape added = nullptr;
			if (shape.m_hHull)
			{
				added = physics->AddHullShape(m_hBody, shape.m_hHull, 1.0f);
				// Listed even if adding the shape failed, so the hull is still released with the
				// record.
				m_CreatedHulls.AddToTail(shape.m_hHull);
			}
			else if (shape.m_hMesh)
			{
				added = physics->AddMeshShape(m_hBody, shape.m_hMesh, Vector(1.0f, 1.0f, 1.0f));
				m_CreatedMeshes.AddToTail(shape.m_hMesh);
			}
			if (added)
			{
				physics->SetShapeCollisionAttributes(added, shape.m_Material.m_Attributes);
				physics->SetShapeSurface(added, shape.m_Material.m_Surface);
			}
		}
		physics->FinishBody(m_hBody);
	}
}

void CMapDocPhysicsBody::CreateStaticBody(IPhysicsSystem* physics, const char* debugName, bool geometryTuning)
{
	m_hBody = physics->CreateBody(m_hWorld);
	if (!m_hBody)
		return;
	physics->SetBodyMotionType(m_hBody, PHYSICS_MOTION_STATIC);
	if (geometryTuning)
	{
		const float tuning[4] = {0.0f, 0.0f, 0.0f, 0.0f};
		physics->SetBodyTuning(m_hBody, tuning);
	}
	physics->SetBodyDebugName(m_hBody, debugName);
	// The body points back at this record, so the record has to stay at its address while the body
	// exists; lists therefore hold records by pointer.
	physics->SetBodyUserData(m_hBody, this);
}

void CMapDocPhysicsBody::RemoveCreatedShapes(HPhysicsBody body)
{
	IPhysicsSystem* physics = GetPhysicsSystem();
	if (!physics || !body)
		return;
	// Runs from the last shape down, so a removal doesn't shift the indexes still to be visited.
	for (int i = physics->GetShapeCount(body) - 1; i >= 0; --i)
	{
		HPhysicsShape shape = physics->GetShape(body, i);
		const int32 type = physics->GetShapeType(shape);
		if (type == PHYSICS_SHAPE_HULL)
		{
			HPhysicsHull hull = physics->GetShapeHull(shape);
			// Only a hull this record listed is released, and one list entry goes with each
			// release, so the final cleanup can't release it again.
			if (m_CreatedHulls.FindAndRemove(hull))
				physics->ReleaseHull(hull);
		}
		else if (type == PHYSICS_SHAPE_MESH)
		{
			HPhysicsMesh mesh = physics->GetShapeMesh(shape);
			if (m_CreatedMeshes.FindAndRemove(mesh))
				physics->ReleaseMesh(mesh);
		}
		physics->RemoveShape(body, shape);
	}
}

// Bodies, aggregate and cloth go before the hulls and meshes their shapes may use. Handles are
// cleared and lists emptied, so a repeated call finds nothing left to release.
void CMapDocPhysicsBody::ReleasePhysicsObjects()
{
	IPhysicsSystem* physics = GetPhysicsSystem();
	if (!physics)
		return;
	if (m_hBody)
	{
		physics->DestroyBody(m_hWorld, m_hBody);
		m_hBody = nullptr;
	}
	if (m_hAggregate)
	{
		physics->DestroyAggregate(m_hWorld, m_hAggregate);
		m_hAggregate = nullptr;
	}
	if (m_hCloth)
	{
		physics->DestroyCloth(m_hWorld, m_hCloth);
		m_hCloth = nullptr;
	}
	for (HPhysicsHull hull : m_CreatedHulls)
		physics->ReleaseHull(hull);
	for (HPhysicsMesh mesh : m_CreatedMeshes)
		physics->ReleaseMesh(mesh);
	m_CreatedHulls.RemoveAll();
	m_CreatedMeshes.RemoveAll();
	if (m_pModelPhysics)
	{
		physics->ReleaseModelDataReference(m_pModelPhysics);
		m_pModelPhysics = nullptr;
	}
}

// Without a name, an aggregate takes precedence over the single body and answers with its first
// body, or null if it has none.
HPhysicsBody CMapDocPhysicsBody::FindRigidBody(const char* name) const
{
	IPhysicsSystem* physics = GetPhysicsSystem();
	// Named bodies live only in an aggregate.
	if (name && name[0])
		return physics && m_hAggregate ? physics->FindAggregateBody(m_hAggregate, CUtlStringToken(name).GetHashCode())
									   : nullptr;
	if (m_hAggregate)
		return physics && physics->GetAggregateBodyCount(m_hAggregate) > 0 ? physics->GetAggregateBody(m_hAggregate, 0)
																		   : nullptr;
	return m_hBody;
}

// Changes happen only at the tail, so records below the new count keep their index and physics
// objects. Going from 5 to 3 deletes records 4 and 3; a negative count empties the list.
void ResizeBodyRecords(HPhysicsWorld world, int count, CUtlVector<CMapDocPhysicsBody*>& records)
{
	if (count < 0)
		count = 0;
	while (records.Count() > count)
	{
		delete records.Tail();
		records.RemoveMultipleFromTail(1);
	}
	while (records.Count() < count)
		records.AddToTail(new CMapDocPhysicsBody(world));
}
