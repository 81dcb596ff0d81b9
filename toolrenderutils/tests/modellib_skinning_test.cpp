// CPU skinning of triangle-data vertices: bones posed through the model's table for the mesh and the mesh's stored
// matrices, four or eight influences, the world transform, and influences that name bones the tables lack.
#include <toolrenderutils/modellib/meshskinning.h>

#include <toolrenderutils/modellib/meshtriangledata.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/modelbuilder.h>
#include <toolrenderutils/modellib/rendermesh.h>

#include <modeltestsupport/testmodels.h>
#include <modeltestsupport/testtriangles.h>
#include <modeltestsupport/transformchecks.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace modellib_skinning_test
{
using modeltest::At;
using modeltest::MakeTestVertex;
using modeltest::VectorsNear;

// A mesh whose skeleton is "root" at the origin and "arm" at (10, 0, 0) (mesh bones 0 and 1), as a model.
struct ArmModel_t
{
	// The record is filled first and the model built from it, so the mesh the tests change through
	// m_pMesh is the one the model was made from. m_pMesh is a plain pointer and does not own the
	// mesh.
	ArmModel_t()
	{
		modeltest::RenderMeshRef_t mesh("arm");
		modeltest::SetMeshSkeleton(*mesh, {{"root", nullptr, At(0, 0, 0)}, {"arm", "root", At(10, 0, 0)}});
		m_pMesh = mesh.Get();
		CModelBuilder record;
		record.AddRenderMesh(mesh.Get(), ~0ull, 255);
		m_pModel = modeltest::BuildTestModel("models/arm.zmdl", record);
		// The pose starts as the bind pose and is ordered by the model's bone index, not by the
		// mesh's. Vertices name mesh bones, and skinning gets from those to this array through the
		// model's remap table.
		for (int32 i = 0; i < m_pModel->GetBoneCount(); ++i)
			m_Pose.push_back(*m_pModel->GetBoneModelSpaceBindPose(i));
	}
	// Returns a reference into m_Pose, so assigning to it poses the bone for later Skin calls. The
	// lookup result is used as an index without a check, so the name must be one of the model's
	// bones.
	PoseTransform_t& Bone(const char* name) { return m_Pose[size_t(m_pModel->LookupBone(name))]; }

	std::unique_ptr<CModel> m_pModel;
	CRenderMesh* m_pMesh = nullptr;
	std::vector<PoseTransform_t> m_Pose;
};

matrix3x4_t Identity()
{
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	return m;
}

struct Skinned_t
{
	Vector m_vPosition;
	Vector m_vNormal;
};

// Skins a single vertex and returns both outputs. The skinning info is read from the mesh on each
// call, so a test can change m_nBonesPerVertex between two calls and the second call sees it.
Skinned_t Skin(ArmModel_t& arm, const MeshTriangleVertex_t& vertex, const matrix3x4_t& world = Identity())
{
	Skinned_t out;
	SkinMeshPositions(*arm.m_pModel, world, 0, &vertex, 1, GetMeshSkinningInfo(*arm.m_pMesh), arm.m_Pose.data(),
		&out.m_vPosition, &out.m_vNormal);
	return out;
}

TEST(MeshSkinning, InfluencesFollowTheirBones)
{
	struct Case_t
	{
		const char* m_pWhat;
		PoseTransform_t m_Arm;
		// The array behind each list lives as long as the cases array, because the list is
		// initialised in place inside the aggregate. A Case_t copied out of it would point at the
		// same array without extending its life.
		std::initializer_list<modeltest::TestInfluence_t> m_Influences;
		Vector m_vPosition;
		Vector m_vNormal;
	};
	// The vertex lies 2 along +x from the arm's bind position, its normal +x.
	const Case_t cases[] = {
		{"bind pose", At(10, 0, 0), {{1, 1.0f}}, {12, 0, 0}, {1, 0, 0}},
		{"arm turned 90", At(10, 0, 0, 90), {{1, 1.0f}}, {10, 2, 0}, {0, 1, 0}},
		{"weights 1, 0, 0, 0 follow the first bone exactly", At(10, 0, 0, 90), {{1, 1.0f}, {0, 0.0f}, {0, 0.0f}, {0, 0.0f}},
			{10, 2, 0}, {0, 1, 0}},
		{"scale 2 doubles the offset from the bone", At(10, 0, 0, 0, 2.0f), {{1, 1.0f}}, {14, 0, 0}, {2, 0, 0}},
		{"half the root, half the raised arm", At(10, 0, 4), {{0, 0.5f}, {1, 0.5f}}, {12, 0, 2}, {1, 0, 0}},
	};
	// The lane width is a global setting, so each case runs under both widths against the same
	// expected numbers. For the last case the root leaves the vertex at (12, 0, 0), the raised arm
	// puts it at (12, 0, 4), and half of each gives (12, 0, 2).
	for (const SkinningLanes_t lanes : {SKINNING_LANES_FOUR, SKINNING_LANES_EIGHT})
	{
		SetSkinningLanes(lanes);
		for (const Case_t& c : cases)
		{
			// A new model for each case keeps one case's arm pose from leaking into the next.
			ArmModel_t arm;
			arm.Bone("arm") = c.m_Arm;
			const Skinned_t out = Skin(arm, MakeTestVertex(Vector(12, 0, 0), c.m_Influences, Vector(1, 0, 0)));
			EXPECT_TRUE(VectorsNear(out.m_vPosition, c.m_vPosition)) << c.m_pWhat << ", lanes " << lanes;
			EXPECT_TRUE(VectorsNear(out.m_vNormal, c.m_vNormal)) << c.m_pWhat << ", lanes " << lanes;
		}
	}
	// The setting outlasts the test, so eight lanes are selected again for whatever runs after it.
	SetSkinningLanes(SKINNING_LANES_EIGHT);
}

TEST(MeshSkinning, BothLaneWidthsAgreeToTheBit)
{
	// Pseudo-random influences over both bones and outside them, weights of any size, a turned and scaled pose.
	ArmModel_t arm;
	arm.Bone("arm") = At(10, 3, -2, 37, 1.5f);
	arm.Bone("root") = At(-1, 0.5f, 2, -20, 0.75f);
	matrix3x4_t world;
	// The squares of x, y and z sum to 0.14, and w is the root of the remaining 0.86, so the
	// quaternion has unit length and the world matrix rotates without scaling.
	QuaternionOriginToMatrix(Quaternion(0.1f, 0.2f, 0.3f, 0.9273618f), Vector(5, -6, 7), world);
	uint32 seed = 12345;
	// A linear congruential generator with a fixed seed, so each run builds the same vertices. The
	// multiplication wraps modulo 2^32, and the low 8 bits are dropped because they repeat with
	// short periods and the callers take small remainders.
	auto next = [&seed] {
		seed = seed * 1664525u + 1013904223u;
		return seed >> 8;
	};
	// 257 is 64 * 4 + 1 and 32 * 8 + 1, so the count is a multiple of neither lane width.
	std::vector<MeshTriangleVertex_t> vertices(257);
	for (MeshTriangleVertex_t& vertex : vertices)
	{
		// The order in which the three arguments draw their numbers is unspecified. That does not
		// matter here, because both lane widths skin the same finished vertices and are compared
		// with each other, not with stored results.
		vertex.m_vPosition = Vector(float(next() % 2000) / 100.0f, float(next() % 2000) / 100.0f, float(next() % 50));
		vertex.m_vNormal = Vector(0.6f, 0.0f, 0.8f);
		for (int k = 0; k < 8; ++k)
		{
			// Gives -1, 0, 1 or 2. Only 0 and 1 are bones of the mesh, so about half the
			// influences fall outside it on either side.
			vertex.m_nBoneIndices[k] = int32(next() % 4) - 1;
			vertex.m_flBoneWeights[k] = float(next() % 1000) / 997.0f;
		}
	}
	for (const int32 influences : {4, 8})
	{
		// Set before GetMeshSkinningInfo is called below, which is how the new influence count
		// reaches the skinning. All eight slots of the vertices are filled in both passes.
		arm.m_pMesh->m_nBonesPerVertex = influences;
		std::vector<Vector> positions[2], normals[2];
		const SkinningLanes_t lanes[2] = {SKINNING_LANES_FOUR, SKINNING_LANES_EIGHT};
		for (int l = 0; l < 2; ++l)
		{
			positions[l].resize(vertices.size());
			normals[l].resize(vertices.size());
			SetSkinningLanes(lanes[l]);
			SkinMeshPositions(*arm.m_pModel, world, 0, vertices.data(), int32(vertices.size()),
				GetMeshSkinningInfo(*arm.m_pMesh), arm.m_Pose.data(), positions[l].data(), normals[l].data());
		}
		for (size_t i = 0; i < vertices.size(); ++i)
		{
			// Exact equality instead of VectorsNear: the two widths must round alike, so a change
			// in the order of additions in one of them can fail here.
			ASSERT_EQ(positions[0][i], positions[1][i]) << influences << " influences, vertex " << i;
			ASSERT_EQ(normals[0][i], normals[1][i]) << influences << " influences, vertex " << i;
		}
	}
	SetSkinningLanes(SKINNING_LANES_EIGHT);
}

TEST(MeshSkinning, TheWorldTransformPlacesTheBlend)
{
	ArmModel_t arm;
	arm.Bone("arm") = At(10, 0, 0, 90);
	// World: turned 90 about z, then 100 up.
	matrix3x4_t world;
	QuaternionOriginToMatrix(modeltest::RotationAboutZ(90), Vector(0, 0, 100), world);
	// The arm's turn takes the vertex to (10, 2, 0). The world's turn maps (x, y) to (-y, x),
	// giving (-2, 10, 0), and the lift gives z = 100. The normal goes from +x to +y to -x and
	// takes no translation.
	const Skinned_t out = Skin(arm, MakeTestVertex(Vector(12, 0, 0), {{1, 1.0f}}, Vector(1, 0, 0)), world);
	EXPECT_TRUE(VectorsNear(out.m_vPosition, Vector(-2, 10, 100)));
	EXPECT_TRUE(VectorsNear(out.m_vNormal, Vector(-1, 0, 0))) << "rotated only";

	// Weights that do not sum to 1 still get the whole world translation once.
	const Skinned_t half = Skin(arm, MakeTestVertex(Vector(12, 0, 0), {{1, 0.5f}}), world);
	// Half of (10, 2, 0) is (5, 1, 0), which the world turns to (-1, 5, 0) and lifts to z = 100. A
	// translation scaled by the weight would give z = 50.
	EXPECT_TRUE(VectorsNear(half.m_vPosition, Vector(-1, 5, 100)));
}

TEST(MeshSkinning, FourOrEightInfluences)
{
	ArmModel_t arm;
	arm.Bone("arm") = At(10, 0, 4);
	MeshTriangleVertex_t vertex = MakeTestVertex(Vector(12, 0, 0));
	vertex.m_nBoneIndices[5] = 1;
	vertex.m_flBoneWeights[5] = 1.0f;
	arm.m_pMesh->m_nBonesPerVertex = 4;
	// With four influences no weighted slot is left, so the blend is the zero vector and not the
	// vertex's own position.
	EXPECT_TRUE(VectorsNear(Skin(arm, vertex).m_vPosition, Vector(0, 0, 0))) << "slot 5 is not read";
	arm.m_pMesh->m_nBonesPerVertex = 8;
	EXPECT_TRUE(VectorsNear(Skin(arm, vertex).m_vPosition, Vector(12, 0, 4)));
}

TEST(MeshSkinning, WithoutBonesVerticesAreOnlyPlaced)
{
	ArmModel_t arm;
	matrix3x4_t world;
	QuaternionOriginToMatrix(Quaternion(), Vector(1, 2, 3), world);
	const MeshTriangleVertex_t vertex = MakeTestVertex(Vector(12, 0, 0), {{1, 1.0f}});
	// A local copy is changed, so the mesh keeps its bone count and the second call below can test
	// missing bone transforms on their own.
	MeshSkinningInfo_t noBones = GetMeshSkinningInfo(*arm.m_pMesh);
	noBones.m_nBoneCount = 0;
	Vector position;
	SkinMeshPositions(*arm.m_pModel, world, 0, &vertex, 1, noBones, arm.m_Pose.data(), &position);
	EXPECT_TRUE(VectorsNear(position, Vector(13, 2, 3)));
	SkinMeshPositions(*arm.m_pModel, world, 0, &vertex, 1, GetMeshSkinningInfo(*arm.m_pMesh), nullptr, &position);
	EXPECT_TRUE(VectorsNear(position, Vector(13, 2, 3))) << "no bone transforms";
}

TEST(MeshSkinning, InfluencesOfBonesOutsideTheTablesAddNothing)
{
	ArmModel_t arm;
	// Far outside the mesh's two bones, and negative: each adds nothing; the arm's half stays.
	MeshTriangleVertex_t vertex = MakeTestVertex(Vector(12, 0, 0), {{1000000, 1.0f}, {-1, 1.0f}, {0x7FFFFFFF, 1.0f}, {1, 0.5f}});
	// Just the arm's half counts, 0.5 * 12 = 6. The weights that were dropped are not shared out
	// among the remaining ones.
	EXPECT_TRUE(VectorsNear(Skin(arm, vertex).m_vPosition, Vector(6, 0, 0)));

	// The model's table for the mesh maps the arm to no bone, then to one past the model's bones.
	ModelSkeleton_t& skeleton = arm.m_pModel->m_Skeleton;
	// One entry for each of the mesh's two bones, so entry 1 is the arm. The check also guards the
	// indexing below.
	ASSERT_EQ(skeleton.m_MeshRemapTables.Count(), 2);
	const int16 armSlot = skeleton.m_MeshRemapTables[1];
	// The root's quarter contributes 0.25 * 12 = 3 and the arm would add 12. A result of 3
	// therefore shows that the arm was dropped and the root kept, where 15 would mean the arm
	// still counted.
	const MeshTriangleVertex_t onArm = MakeTestVertex(Vector(12, 0, 0), {{1, 1.0f}, {0, 0.25f}});
	skeleton.m_MeshRemapTables[1] = -1;
	EXPECT_TRUE(VectorsNear(Skin(arm, onArm).m_vPosition, Vector(3, 0, 0)));
	skeleton.m_MeshRemapTables[1] = int16(arm.m_pModel->GetBoneCount());
	EXPECT_TRUE(VectorsNear(Skin(arm, onArm).m_vPosition, Vector(3, 0, 0)));
	// A table shorter than the mesh's bones.
	skeleton.m_MeshRemapTables[1] = armSlot;
	// The arm's entry is made valid again first, so the missing entry and not a bad value is what
	// drops the arm.
	skeleton.m_MeshRemapTables.RemoveMultipleFromTail(1);
	EXPECT_TRUE(VectorsNear(Skin(arm, onArm).m_vPosition, Vector(3, 0, 0)));
}

TEST(MeshSkinning, MoreBonesThanTheStackHolds)
{
	std::vector<std::string> names;
	std::vector<modeltest::TestBone_t> bones;
	for (int i = 0; i < 70; ++i)
		names.push_back("bone" + std::to_string(i));
	// A second loop, because the bones keep c_str() pointers into names. Growing the vector can
	// move its strings and leave such pointers dangling, so all names must be in place before the
	// first pointer is taken.
	for (int i = 0; i < 70; ++i)
		bones.push_back({names[size_t(i)].c_str(), nullptr, At(float(i), 0, 0)});
	modeltest::RenderMeshRef_t mesh("many");
	modeltest::SetMeshSkeleton(*mesh, bones);
	CModelBuilder record;
	record.AddRenderMesh(mesh.Get(), ~0ull, 255);
	const std::unique_ptr<CModel> model = modeltest::BuildTestModel("models/many.zmdl", record);
	std::vector<PoseTransform_t> pose;
	for (int32 i = 0; i < model->GetBoneCount(); ++i)
		pose.push_back(*model->GetBoneModelSpaceBindPose(i));
	pose[size_t(model->LookupBone("bone69"))] = At(69, 0, 5);
	const MeshTriangleVertex_t vertices[2] = {MakeTestVertex(Vector(69, 0, 1), {{69, 1.0f}}),
		MakeTestVertex(Vector(3, 0, 1), {{3, 1.0f}})};
	Vector positions[2];
	SkinMeshPositions(*model, Identity(), 0, vertices, 2, GetMeshSkinningInfo(*mesh), pose.data(), positions);
	// Bone 69 is raised by 5, which carries its vertex from z = 1 to 6. Bone 3 keeps its bind
	// pose, so the second vertex stays where it was.
	EXPECT_TRUE(VectorsNear(positions[0], Vector(69, 0, 6)));
	EXPECT_TRUE(VectorsNear(positions[1], Vector(3, 0, 1)));
}
} // namespace modellib_skinning_test
