// Body records of model nodes: the physics inputs a model node offers, a single body or an aggregate made from the
// model's physics data, its cloth, the part's shapes rebuilt for a scale, and bodies built from a render mesh that the
// model helper designates as collision.
#include <mapdoclib/document/mapdocphysics.h>

#include <mapdoclib/document/mapdocphysicsshapes.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/entities/modelhelper.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/transform/mapdeformer.h>
#include <gamedata/gamedataclass.h>
#include <mathlib/latticedeformer.h>
#include <mathlib/matrix3x4.h>
#include <toolrenderutils/bonepose.h>
#include <toolrenderutils/toolmodel.h>

#include <cmath>
#include <cstring>

namespace
{
// The tessellation a bent sphere or capsule is replaced by.
constexpr int kSphereAround = 5;
constexpr int kSphereRings = 12;
constexpr int kCapsuleAround = 12;
constexpr int kCapsuleRings = 2;
// An aggregate is made with these two values.
constexpr int32 kAggregateGroup = -1;
constexpr int32 kAggregateFlags = 3;
constexpr int32 kClothOption = 1;
constexpr uint8 kDefaultAggregateGroup = 4;

// The tolerance is relative to the largest component but never smaller than 1e-5. At (100, 100,
// 100.0005) it is 0.001, so the scale counts as uniform; at (0.5, 0.5, 0.50002) it is 1e-5, so it
// does not. Signs are compared as well, so (1, -1, 1) is not uniform.
bool ScaleIsUniform(const Vector& s)
{
	const float largest = std::fmax(1.0f, std::fmax(std::fabs(s.x), std::fmax(std::fabs(s.y), std::fabs(s.z))));
	const float tolerance = 1e-5f * largest;
	return std::fabs(s.x - s.y) <= tolerance && std::fabs(s.x - s.z) <= tolerance && std::fabs(s.y - s.z) <= tolerance;
}

// Turns a null class or a null name into an empty string, so the result can go straight into
// strcmp.
const char* ClassNameOf(const CGameDataClass* gameClass)
{
	const char* name = gameClass ? gameClass->GetName() : nullptr;
	return name ? name : "";
}

// The model pose's transform of a bone, from the node's pose; false when the pose does not know the bone.
bool FindPoseBone(const CMapNode* node, const char* name, matrix3x4_t& out)
{
	const CBonePose* pose = node ? node->GetBonePose() : nullptr;
	if (!pose || !name)
		return false;
	// Names are compared with case, and the first bone that matches wins.
	for (int i = 0; i < pose->GetBoneCount(); ++i)
	{
		const char* boneName = pose->GetBoneName(i);
		if (boneName && std::strcmp(boneName, name) == 0)
		{
			// Slots 0 to 2 hold the position and 4 to 7 the quaternion in x, y, z, w order. Slot 3
			// is not read here, so the matrix carries no scale.
			const float* v = pose->GetBoneTransform(i).m_Values;
			QuaternionOriginToMatrix(Quaternion(v[4], v[5], v[6], v[7]), Vector(v[0], v[1], v[2]), out);
			return true;
		}
	}
	return false;
}

// Missing data and data without rest transforms both give the identity, so callers can use the
// result without checking.
void FirstRestTransform(const PhysicsModelData_t* data, matrix3x4_t& out)
{
	if (data && data->m_RestTransforms.Count() > 0)
		out = data->m_RestTransforms[0];
	else
		SetIdentityMatrix3x4(out);
}

// Places a body at placement x local; the shapes carry any scale.
void PlaceBody(IPhysicsSystem* physics, HPhysicsBody body, const matrix3x4_t& placement, const matrix3x4_t& local)
{
	matrix3x4_t world;
	ConcatMatrices3x4(placement, local, world);
	Vector position;
	Quaternion rotation;
	// Whatever scale the decomposition finds is dropped, and the body is set with a scale of 1.
	float unused = 1.0f;
	DecomposeTransform(world, position, rotation, unused);
	physics->SetBodyTransform(body, position, 1.0f, rotation);
}

// Appends a hull's faces as triangles (fans from each face's first vertex).
void AppendHullTrianglePositions(IPhysicsSystem* physics, HPhysicsHull hull, CUtlVector<Vector>& positions,
	CUtlVector<int32>& indices)
{
	// A hull whose geometry cannot be read leaves both arrays as they were.
	PhysicsHullGeometry_t hullData;
	if (!physics->GetHullGeometry(hull, hullData))
		return;
	// Hull indices count from the hull's own first vertex, so they are shifted by what the array
	// already holds: after 8 earlier positions, hull vertex 3 becomes index 11.
	const int base = positions.Count();
	for (int v = 0; v < hullData.m_nVertexCount; ++v)
		positions.AddToTail(hullData.m_pVertices[v]);
	for (int f = 0; f < hullData.m_nFaceCount; ++f)
	{
		const int first = hullData.m_pFaceFirstEdge[f];
		if (first < 0 || first >= hullData.m_nEdgeCount)
			continue;
		// For a loop of four edges with origins 0, 1, 2, 3 the walk starts at the second edge and
		// emits (0, 1, 2) and (0, 2, 3). It then finds that the next edge is the first one and
		// stops.
		const int origin = hullData.m_pEdges[first].m_nOrigin;
		int edge = hullData.m_pEdges[first].m_nNext;
		// A broken loop never runs longer than the hull has edges.
		for (int guard = 0; guard < hullData.m_nEdgeCount && edge >= 0 && edge < hullData.m_nEdgeCount; ++guard)
		{
			const int next = hullData.m_pEdges[edge].m_nNext;
			// Tested before anything is appended, because a triangle closing on the first edge
			// would name the fan's origin twice.
			if (next == first || next < 0 || next >= hullData.m_nEdgeCount)
				break;
			indices.AddToTail(base + origin);
			indices.AddToTail(base + hullData.m_pEdges[edge].m_nOrigin);
			indices.AddToTail(base + hullData.m_pEdges[next].m_nOrigin);
			edge = next;
		}
	}
}

// Each vertex takes six floats, and the first three are its position. An incomplete vertex at the
// end is ignored: 13 floats give two positions.
void PositionsOfTessellation(const CUtlVector<float>& vertices, CUtlVector<Vector>& positions)
{
	for (int v = 0; v + 5 < vertices.Count(); v += 6)
		positions.AddToTail(Vector(vertices[v], vertices[v + 1], vertices[v + 2]));
}
} // namespace

// Yields one input per model helper that has an instance, in the order of the node's helpers.
// CMapDocPhysicsNode::Update pairs input i with body record i, so that order decides which record
// serves which model.
void CollectModelPhysicsInputs(CMapNode* node, const CMapInstancePath& path, CUtlVector<MapDocPhysicsInput_t>& out)
{
	// Cleared before the null check, so a null node gives an empty list and not the inputs of an
	// earlier call.
	out.RemoveAll();
	if (!node)
		return;
	CMapNode* owner = node->GetOwningEntity();
	// The static_cast relies on the class check before it; an owner of another class is treated as
	// no entity.
	auto* entity = owner && owner->IsKindOfMapClass("CMapGameDataNode") ? static_cast<CMapGameDataNode*>(owner) : nullptr;
	matrix3x4_t nodeToWorld;
	SetIdentityMatrix3x4(nodeToWorld);
	path.GetNodeWorldTransform(node, nodeToWorld);
	Vector position;
	Quaternion rotation;
	float uniform = 1.0f;
	// Position and rotation come from the world transform, but its scale is not used: each input
	// takes the node's own three scale values, which a single factor could not hold.
	DecomposeTransform(nodeToWorld, position, rotation, uniform);
	for (CBaseHelper* helper : node->GetHelpers())
	{
		auto* modelHelper = dynamic_cast<CModelHelper*>(helper);
		if (!modelHelper || !modelHelper->GetInstance())
			continue;
		MapDocPhysicsInput_t& input = out[out.AddToTail()];
		input.m_pInstance = modelHelper->GetInstance();
		input.m_pClass = entity ? entity->GetClass() : nullptr;
		input.m_vPosition = position;
		input.m_qRotation = rotation;
		input.m_vScale = node->GetScalesValue();
		input.m_pDeformer = GetActiveDeformerForNode(node);
		input.m_LatticeFrame = nodeToWorld;
		// A missing "solid" key reads as -1 and leaves the model solid. An explicit 0 on the
		// owning entity marks it not solid.
		input.m_bNotSolid = entity && entity->GetKeyValueInt("solid", -1) == 0;
		// A value of zero or more sends UpdateFromModel down the render mesh path; a negative one
		// leaves it with the model's physics data.
		input.m_nRenderMeshIndex = modelHelper->GetSkinnedPhysicsMesh();
	}
}

// Makes a mesh in the body's frame from source vertices. The points are transformed first and bent
// second, so the lattice works on geometry that is already scaled. The new mesh is left to the
// caller to keep track of, and null comes back when there is no physics system or not even one
// triangle.
HPhysicsMesh BuildMeshShape(const CUtlVector<Vector>& vertices, const CUtlVector<int32>& indices,
	const matrix3x4_t& latticeTransform, const matrix3x4_t& modelPose, const CLatticeDeformer* deformation)
{
	IPhysicsSystem* physics = GetPhysicsSystem();
	if (!physics || indices.Count() < 3)
		return nullptr;
	CUtlVector<Vector> points;
	points.EnsureCapacity(vertices.Count());
	for (const Vector& v : vertices)
		points.AddToTail(Matrix3x4TransformPoint(latticeTransform, v));
	if (deformation)
		deformation->DeformVertices(modelPose, &points, nullptr, nullptr);
	// The division drops an incomplete last triangle: 7 indices give 2 triangles.
	return physics->CreateMesh(indices.Count() / 3, indices.Base(), points.Count(), points.Base());
}

// Compares the input with what the record stored last time, turns the differences into change
// bits, creates the objects that do not exist yet and then applies the bits. kinds is a local
// copy, so bits added here do not reach the other records that the node updates with the same
// flags.
void CMapDocPhysicsBody::UpdateFromModel(const MapDocPhysicsInput_t& input, CMapNode* node, int kinds,
	int worldFlags, const char* debugName)
{
	IPhysicsSystem* physics = GetPhysicsSystem();
	if (!physics || !input.m_pInstance)
		return;
	// A designated render mesh takes over the whole record; the model's physics data and cloth are
	// not looked at in that case.
	if (input.m_nRenderMeshIndex >= 0)
	{
		UpdateFromRenderMesh(input.m_nRenderMeshIndex, input, node, kinds, debugName);
		return;
	}

	const CModelAccess* model = input.m_pInstance->GetModel();
	const char* className = ClassNameOf(input.m_pClass);
	// Model, solidity and class shape the objects and their collision attributes, so a change in
	// one of them discards the objects and they are built anew further down. The class is compared
	// by name, not by pointer.
	if (model != m_pModel || input.m_bNotSolid != m_bNotSolid || std::strcmp(className, m_ClassName.Get() ? m_ClassName.Get() : "") != 0)
	{
		ReleasePhysicsObjects();
		m_pModel = model;
		m_bNotSolid = input.m_bNotSolid;
		m_ClassName = className;
	}
	// Refreshed on each pass, since another class object with the same name does not trigger the
	// release above. SetModelShapeCollision and the static prop test read the class.
	m_pClass = input.m_pClass;

	bool moved = false;
	if (!(input.m_vPosition == m_vPosition) || !(input.m_qRotation == m_qRotation))
	{
		m_vPosition = input.m_vPosition;
		m_qRotation = input.m_qRotation;
		kinds |= MAP_PHYSICS_CHANGE_TRANSFORM;
		moved = true;
	}
	if (!(input.m_vScale == m_vScale))
	{
		m_vScale = input.m_vScale;
		kinds |= MAP_PHYSICS_CHANGE_GEOMETRY;
	}
	// Bent shapes depend on where the node stands in the lattice, so moving it changes their form
	// and not just their place. A transform bit that arrives in kinds without a real move does not
	// force this rebuild.
	if (moved && input.m_pDeformer)
		kinds |= MAP_PHYSICS_CHANGE_GEOMETRY;

	// Taken only while the record holds no data, so repeated updates do not pile up references.
	if (!m_pModelPhysics && model && model->m_pPhysicsData)
	{
		m_pModelPhysics = model->m_pPhysicsData;
		physics->AddModelDataReference(m_pModelPhysics);
	}
	if (!m_pModelPhysics)
		return;
	const PhysicsModelData_t& data = *m_pModelPhysics;

	if (!m_hBody && !m_hAggregate)
	{
		// Two or more parts, or one part with constraints, need an aggregate. One part without
		// constraints gets a plain body, and data without parts gets neither, though it may still
		// have cloth below.
		if (data.GetPartCount() >= 2 || (data.GetPartCount() >= 1 && data.m_nConstraintCount > 0))
		{
			matrix3x4_t identity;
			SetIdentityMatrix3x4(identity);
			m_hAggregate = physics->CreateAggregate(m_hWorld, m_pModelPhysics, identity, kAggregateGroup, kAggregateFlags);
			if (m_hAggregate)
			{
				PhysicsCollisionAttributes_t attributes;
				attributes.m_nCollisionGroup = kDefaultAggregateGroup;
				// The first part's bits are merged in before the class rules run, so those rules
				// work on the combined attributes.
				attributes.m_nInteractsAs |= physics->GetAggregateFirstPartInteractsAs(m_hAggregate);
				ApplyEntityClassCollision(input.m_pClass, worldFlags, input.m_bNotSolid, attributes);
				physics->SetAggregateCollisionAttributes(m_hAggregate, attributes);
			}
		}
		else if (data.GetPartCount() == 1)
			CreateStaticBody(physics, debugName, false);
		// New objects must be placed and shaped even if the caller passed no change bits.
		kinds |= MAP_PHYSICS_CHANGE_TRANSFORM | MAP_PHYSICS_CHANGE_GEOMETRY;
	}

	if (data.HasCloth() && !m_hCloth)
	{
		m_hCloth = physics->CreateCloth(m_hWorld, m_pModelPhysics);
		if (m_hCloth)
		{
			physics->SetClothOption(m_hCloth, kClothOption);
			// The cloth starts out held. CMapDocPhysicsNode::Update lifts the hold when it wakes
			// the simulation.
			physics->SetClothHold(m_hCloth, 1);
		}
	}

	// Everything below works with the effective scale: uniform (the largest component) unless a static prop keeps
	// its own.
	Vector scale = m_vScale;
	// A scale of (1, 2, -3) becomes (3, 3, 3), so the sign is lost here; a static prop would keep
	// (1, 2, -3).
	if (!input.m_pClass || !input.m_pClass->IsStaticProp())
	{
		const float largest = std::fmax(std::fabs(scale.x), std::fmax(std::fabs(scale.y), std::fabs(scale.z)));
		scale = Vector(largest, largest, largest);
	}
	// The input is const and m_vScale must keep the node's raw scale for the next comparison, so
	// the effective scale travels in a copy.
	MapDocPhysicsInput_t effective = input;
	effective.m_vScale = scale;
	if (kinds & MAP_PHYSICS_CHANGE_TRANSFORM)
		ApplyModelTransform(physics, effective, node);
	if (kinds & MAP_PHYSICS_CHANGE_GEOMETRY)
	{
		// An aggregate takes a single factor and is not rebuilt shape by shape; x speaks for all
		// three axes after the step above.
		if (m_hAggregate)
			physics->SetAggregateUniformScale(m_hAggregate, scale.x);
		else if (m_hBody)
			RebuildModelShapes(physics, effective, worldFlags);
	}
}

// Places the bodies without touching their shapes. For an aggregate, each body looks up its bone
// by name in the node's pose, then in the rest transform of the part with that name, and falls
// back to the identity.
void CMapDocPhysicsBody::ApplyModelTransform(IPhysicsSystem* physics, const MapDocPhysicsInput_t& input,
	const CMapNode* node)
{
	matrix3x4_t placement;
	QuaternionOriginToMatrix(input.m_qRotation, input.m_vPosition, placement);
	const PhysicsModelData_t* data = m_pModelPhysics;
	if (m_hAggregate)
	{
		for (int i = 0; i < physics->GetAggregateBodyCount(m_hAggregate); ++i)
		{
			HPhysicsBody body = physics->GetAggregateBody(m_hAggregate, i);
			const char* name = physics->GetAggregateBodyName(m_hAggregate, i);
			matrix3x4_t bone;
			if (!FindPoseBone(node, name, bone))
			{
				SetIdentityMatrix3x4(bone);
				for (int p = 0; data && p < data->m_Parts.Count(); ++p)
				{
					// The index is checked against the rest transforms too, because the data may
					// hold fewer of them than parts.
					if (name && p < data->m_RestTransforms.Count() && data->m_Parts[p].m_Name == name)
					{
						bone = data->m_RestTransforms[p];
						break;
					}
				}
			}
			const Vector origin = bone.GetOrigin();
			// The scale moves the bone's origin and leaves its rotation columns alone: at scale 2
			// an origin of (10, 0, 4) becomes (20, 0, 8). The shapes get their size from the
			// aggregate's own scale.
			bone.SetColumn(3, Vector(origin.x * input.m_vScale.x, origin.y * input.m_vScale.y, origin.z * input.m_vScale.z));
			PlaceBody(physics, body, placement, bone);
		}
		physics->SetAggregateUniformScale(m_hAggregate, input.m_vScale.x);
	}
	else if (m_hBody)
	{
		// A single body follows the first rest transform, not the node's pose. Its origin stays
		// unscaled because RebuildModelShapes works the scaling of that offset into the shapes.
		matrix3x4_t rest;
		FirstRestTransform(data, rest);
		PlaceBody(physics, m_hBody, placement, rest);
	}
}

// Accepts the result of an Add call directly, since a null shape is ignored. Attributes come from
// the shape's own table entry, else from the data's default entry, else they keep their
// constructed values. m_pModelPhysics must be set.
void CMapDocPhysicsBody::SetModelShapeCollision(IPhysicsSystem* physics, HPhysicsShape shape,
	const PhysicsModelShapeInfo_t& info, int worldFlags)
{
	if (!shape)
		return;
	const PhysicsModelData_t& data = *m_pModelPhysics;
	PhysicsCollisionAttributes_t attributes;
	const CUtlVector<PhysicsCollisionAttributes_t>& table = data.m_CollisionAttributes;
	if (info.m_nCollisionAttributeIndex >= 0 && info.m_nCollisionAttributeIndex < table.Count())
		attributes = table[info.m_nCollisionAttributeIndex];
	else if (data.m_nDefaultCollisionAttributes >= 0 && data.m_nDefaultCollisionAttributes < table.Count())
		attributes = table[data.m_nDefaultCollisionAttributes];
	// Applied after the table lookup, so the entity class has the last word over the model's
	// attributes.
	ApplyEntityClassCollision(m_pClass, worldFlags, m_bNotSolid, attributes);
	physics->SetShapeCollisionAttributes(shape, attributes);
	// An index outside the surface table leaves the shape with the surface it was created with.
	if (info.m_nSurfaceIndex >= 0 && info.m_nSurfaceIndex < data.m_Surfaces.Count())
		physics->SetShapeSurface(shape, data.m_Surfaces[info.m_nSurfaceIndex].m_Block);
}

// Replaces all shapes of the single body with copies that carry the scale and the bend. It reads
// part 0 alone, which suffices because UpdateFromModel makes a plain body just for data with one
// part.
void CMapDocPhysicsBody::RebuildModelShapes(IPhysicsSystem* physics, const MapDocPhysicsInput_t& input, int worldFlags)
{
	RemoveCreatedShapes(m_hBody);
	const PhysicsModelData_t& data = *m_pModelPhysics;
	if (data.m_Parts.Count() < 1)
		return;
	const PhysicsModelPart_t& part = data.m_Parts[0];
	const Vector& scale = input.m_vScale;
	const CLatticeDeformer* deformer = input.m_pDeformer;

	// The shape transform scales the part in model space and brings it into the body's frame.
	matrix3x4_t shapeTransform;
	// With a rest transform the result is inverse(rest) x scale x rest. Take a rest offset of 10
	// along z, scale 2 and a point at z = 1: rest gives 11, scaling 22, the inverse 12. The body
	// itself sits at 10, so the point ends up at 22, twice its model space height of 11.
	MatrixFromScale(scale.x, scale.y, scale.z, shapeTransform);
	bool transformed = true;
	// The rest transforms are trusted just when there is one for each part. Otherwise the plain
	// scale matrix stays, and with a uniform scale and no lattice the model's own hulls and meshes
	// can be shared instead of rebuilt.
	if (data.m_RestTransforms.Count() == data.m_Parts.Count())
	{
		matrix3x4_t inverseRest, scaled;
		InvertAffineMatrix3x4(data.m_RestTransforms[0], inverseRest);
		ConcatMatrices3x4(inverseRest, shapeTransform, scaled);
		ConcatMatrices3x4(scaled, data.m_RestTransforms[0], shapeTransform);
	}
	else if (ScaleIsUniform(scale) && !deformer)
		transformed = false;

	auto addMesh = [&](const CUtlVector<Vector>& positions, const CUtlVector<int32>& indices,
					   const PhysicsModelShapeInfo_t& info) {
		HPhysicsMesh mesh = BuildMeshShape(positions, indices, shapeTransform, input.m_LatticeFrame, deformer);
		if (!mesh)
			return;
		// Recorded before it is attached, so the mesh can be found again when the shapes are
		// removed. Its vertices already carry the scale, which is why the shape is added at (1, 1,
		// 1).
		m_CreatedMeshes.AddToTail(mesh);
		SetModelShapeCollision(physics, physics->AddMeshShape(m_hBody, mesh, Vector(1.0f, 1.0f, 1.0f)), info, worldFlags);
	};

	for (const PhysicsModelSphere_t& sphere : part.m_Spheres)
	{
		if (deformer)
		{
			CUtlVector<float> vertices;
			CUtlVector<int32> indices;
			TessellateSphere(sphere.m_vCenter, sphere.m_flRadius, vertices, indices, kSphereAround, kSphereRings);
			CUtlVector<Vector> positions;
			PositionsOfTessellation(vertices, positions);
			addMesh(positions, indices, sphere.m_Info);
			continue;
		}
		const Vector center = transformed ? Matrix3x4TransformPoint(shapeTransform, sphere.m_vCenter) : sphere.m_vCenter;
		SetModelShapeCollision(physics, physics->AddSphereShape(m_hBody, center, sphere.m_flRadius * scale.x),
			sphere.m_Info, worldFlags);
	}
	for (const PhysicsModelCapsule_t& capsule : part.m_Capsules)
	{
		if (deformer)
		{
			CUtlVector<float> vertices;
			CUtlVector<int32> indices;
			TessellateCapsule(capsule.m_vStart, capsule.m_vEnd, capsule.m_flRadius, vertices, indices, kCapsuleAround,
				kCapsuleRings);
			CUtlVector<Vector> positions;
			PositionsOfTessellation(vertices, positions);
			addMesh(positions, indices, capsule.m_Info);
			continue;
		}
		const Vector start = transformed ? Matrix3x4TransformPoint(shapeTransform, capsule.m_vStart) : capsule.m_vStart * scale.x;
		const Vector end = transformed ? Matrix3x4TransformPoint(shapeTransform, capsule.m_vEnd) : capsule.m_vEnd * scale.x;
		// A capsule has one radius, so x alone sizes it. For a static prop scaled by (2, 1, 1) a
		// radius of 3 becomes 6, while the end points go through the full transform.
		SetModelShapeCollision(physics, physics->AddCapsuleShape(m_hBody, start, end, capsule.m_flRadius * scale.x),
			capsule.m_Info, worldFlags);
	}
	for (const PhysicsModelHull_t& hull : part.m_Hulls)
	{
		// Bending can cost a hull its convexity, so its faces become a triangle mesh.
		// BodyCanBeDynamic then keeps the body static, because it holds a mesh.
		if (deformer)
		{
			CUtlVector<Vector> positions;
			CUtlVector<int32> indices;
			AppendHullTrianglePositions(physics, hull.m_hHull, positions, indices);
			addMesh(positions, indices, hull.m_Info);
		}
		else if (transformed)
		{
			PhysicsHullGeometry_t hullData;
			// Skips this hull alone; the remaining shapes are still added.
			if (!physics->GetHullGeometry(hull.m_hHull, hullData))
				continue;
			CUtlVector<Vector> points;
			for (int v = 0; v < hullData.m_nVertexCount; ++v)
				points.AddToTail(Matrix3x4TransformPoint(shapeTransform, hullData.m_pVertices[v]));
			HPhysicsHull rebuilt = physics->CreateHull(points.Count(), points.Base(), nullptr);
			if (!rebuilt)
				continue;
			// The rebuilt hull belongs to this record and not to the model, so it is listed for
			// later removal. Its points are already scaled, hence the factor of 1.
			m_CreatedHulls.AddToTail(rebuilt);
			SetModelShapeCollision(physics, physics->AddHullShape(m_hBody, rebuilt, 1.0f), hull.m_Info, worldFlags);
		}
		else
		{
			// The model's own hull, sized by the uniform scale.
			SetModelShapeCollision(physics, physics->AddHullShape(m_hBody, hull.m_hHull, scale.x), hull.m_Info,
				worldFlags);
		}
	}
	for (const PhysicsModelMesh_t& mesh : part.m_Meshes)
	{
		// A lattice always implies a transformed part, so this branch covers bent meshes as well.
		if (transformed)
		{
			PhysicsMeshGeometry_t meshData;
			if (!physics->GetMeshGeometry(mesh.m_hMesh, meshData))
				continue;
			CUtlVector<Vector> positions;
			positions.CopyArray(meshData.m_pVertices, meshData.m_nVertexCount);
			CUtlVector<int32> indices;
			indices.CopyArray(meshData.m_pIndices, meshData.m_nTriangleCount * 3);
			addMesh(positions, indices, mesh.m_Info);
		}
		else
			SetModelShapeCollision(physics, physics->AddMeshShape(m_hBody, mesh.m_hMesh, scale), mesh.m_Info, worldFlags);
	}
	// Comes after the last shape has been added.
	physics->FinishBody(m_hBody);
}

// Builds one mesh shape from the collision vertices of a render mesh. The vertices are skinned in
// the node's space, the body carries position and rotation, and the mesh shape carries the scale.
void CMapDocPhysicsBody::UpdateFromRenderMesh(int32 renderMesh, const MapDocPhysicsInput_t& input, CMapNode* node,
	int kinds, const char* debugName)
{
	IPhysicsSystem* physics = GetPhysicsSystem();
	const CModelAccess* model = input.m_pInstance ? input.m_pInstance->GetModel() : nullptr;
	const CRenderMesh* entry = model ? model->GetEntry(renderMesh) : nullptr;
	// Returning here leaves a body from an earlier update untouched.
	if (!physics || !entry || entry->m_CollisionPositions.Count() == 0 || entry->m_CollisionIndices.Count() < 3)
		return;
	m_pModel = model;
	if (!m_hBody)
	{
		CreateStaticBody(physics, debugName, true);
		if (!m_hBody)
			return;
		// A new body has neither place nor shape, so both steps must run whatever the caller asked
		// for.
		kinds |= MAP_PHYSICS_CHANGE_TRANSFORM | MAP_PHYSICS_CHANGE_GEOMETRY;
	}
	if (!(input.m_vPosition == m_vPosition) || !(input.m_qRotation == m_qRotation))
	{
		m_vPosition = input.m_vPosition;
		m_qRotation = input.m_qRotation;
		kinds |= MAP_PHYSICS_CHANGE_TRANSFORM;
	}
	if (kinds & MAP_PHYSICS_CHANGE_TRANSFORM)
		physics->SetBodyTransform(m_hBody, m_vPosition, 1.0f, m_qRotation);
	if (!(input.m_vScale == m_vScale))
	{
		m_vScale = input.m_vScale;
		kinds |= MAP_PHYSICS_CHANGE_GEOMETRY;
	}
	// A change of pose alone is not detected here; the mesh is skinned again when the geometry bit
	// is set or the scale changes.
	if (!(kinds & MAP_PHYSICS_CHANGE_GEOMETRY))
		return;

	RemoveCreatedShapes(m_hBody);
	// Skin the collision vertices with the current bones, each bone first carried through the lattice when one bends
	// the node.
	CUtlVector<Vector> skinned;
	skinned.EnsureCapacity(entry->m_CollisionPositions.Count());
	for (int v = 0; v < entry->m_CollisionPositions.Count(); ++v)
	{
		matrix3x4_t bone;
		// Each vertex follows a single bone. Without a bone name, or with one the pose does not
		// know, it stays where the mesh stores it, apart from any lattice.
		const char* boneName = v < entry->m_CollisionBones.Count() ? entry->m_CollisionBones[v].Get() : nullptr;
		if (!FindPoseBone(node, boneName, bone))
			SetIdentityMatrix3x4(bone);
		// The lattice bends the bone matrix and not the vertex, so vertices of the same bone keep
		// their positions relative to it.
		if (input.m_pDeformer)
			input.m_pDeformer->DeformMatrixInPlace(input.m_LatticeFrame, bone);
		skinned.AddToTail(Matrix3x4TransformPoint(bone, entry->m_CollisionPositions[v]));
	}
	const CUtlVector<int32>& indices = entry->m_CollisionIndices;
	// Triangles naming a vertex that does not exist are left out.
	CUtlVector<int32> valid;
	for (int i = 0; i + 2 < indices.Count(); i += 3)
	{
		if (indices[i] < 0 || indices[i + 1] < 0 || indices[i + 2] < 0 || indices[i] >= skinned.Count() ||
			indices[i + 1] >= skinned.Count() || indices[i + 2] >= skinned.Count())
			continue;
		valid.AddToTail(indices[i]);
		valid.AddToTail(indices[i + 1]);
		valid.AddToTail(indices[i + 2]);
	}
	// All skinned points are passed, including those that no remaining triangle uses, so the
	// indices keep their meaning.
	HPhysicsMesh mesh = valid.Count() >= 3 ? physics->CreateMesh(valid.Count() / 3, valid.Base(), skinned.Count(), skinned.Base())
										   : nullptr;
	// If no triangle remains or the mesh cannot be made, the body is left without shapes but is
	// still finished below.
	if (mesh)
	{
		m_CreatedMeshes.AddToTail(mesh);
		physics->AddMeshShape(m_hBody, mesh, m_vScale);
	}
	physics->FinishBody(m_hBody);
}
