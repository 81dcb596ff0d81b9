// Triangle gathering: the records CollectTriangleData lists under its flags, their geometry placed and offset after
// earlier output, and the triangles of one instance inside a box, static or skinned by the host's pose.
#include "toolmodelinstancetestsupport.h"

#include <toolrenderutils/modellib/boneposeset.h>
#include <toolrenderutils/modellib/modelbuilder.h>
#include <toolrenderutils/modellib/rendermesh.h>
#include <toolrenderutils/toolmodelinstance/triangledatagathering.h>

#include <keyvalues3/keyvalues3.h>
#include <mathlib/latticedeformer.h>

#include <functional>
#include <utility>
#include <vector>

using modeltest::At;
using modeltest::CTestModelInstance;
using modeltest::VectorsNear;

namespace
{
// SetUp gives this attribute to the body's material; the gather flag 0x2 picks records by it.
constexpr CUtlStringToken kPerVertexLighting = MakeStringToken("PerVertexLighting");

matrix3x4_t GatherTranslation(const Vector& v)
{
	// SetColumn writes just the translation column, so the rotation part has to be filled in
	// first.
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	m.SetColumn(3, v);
	return m;
}

// Reduces each reference to its render mesh and record number, so a whole listing, order included,
// can be compared with a literal.
std::vector<std::pair<int32, int32>> Listed(const CUtlVector<TriangleDataRef>& refs)
{
	std::vector<std::pair<int32, int32>> out;
	for (const TriangleDataRef& ref : refs)
		out.emplace_back(ref.m_nRenderMesh, ref.m_nRecord);
	return out;
}

::testing::AssertionResult PointsAre(const CUtlVector<Vector>& actual, const std::vector<Vector>& expected)
{
	// The count is checked before the loop because the loop indexes the actual points by the
	// expected size.
	if (actual.Count() != int(expected.size()))
		return ::testing::AssertionFailure() << actual.Count() << " points, not " << expected.size();
	for (size_t i = 0; i < expected.size(); ++i)
	{
		const ::testing::AssertionResult near = VectorsNear(actual[int(i)], expected[i]);
		if (!near)
			return ::testing::AssertionFailure() << "point " << i << ": " << near.message();
	}
	return ::testing::AssertionSuccess();
}
} // namespace

class ToolModelTrianglesTest : public ToolModelInstanceTest
{
protected:
	void SetUp() override
	{
		ToolModelInstanceTest::SetUp();
		// The body's material takes per-vertex lighting; the hat's and the second level's do not.
		m_Materials.SetIntAttribute("materials/body.zmat", kPerVertexLighting, 1);
	}
	// Replaces the model's key values with a table whose prop_data entry holds the one setting.
	// The model has them through a raw pointer, so the old ones are freed first; deleting a null
	// pointer does nothing.
	void SetBakeLighting(bool bake)
	{
		delete Model().m_pKeyValues;
		Model().m_pKeyValues = new KeyValues3();
		Model().m_pKeyValues->SetToEmptyTable();
		Model().m_pKeyValues->SetMemberEmptyTable("prop_data")->SetMemberBool("bakelighting", bake);
	}
};

TEST_F(ToolModelTrianglesTest, CollectTriangleDataFollowsItsFlags)
{
	using Listing = std::vector<std::pair<int32, int32>>;
	struct Case_t
	{
		const char* m_pName;
		std::function<void()> m_Setup;
		int32 m_nFlags;
		Listing m_Expected;
	};
	// Flag 0x1 adds the meshes outside the first level, 0x2 keeps records drawn with per-vertex
	// lighting, and 0x4 makes the model's bake setting count. A model without that setting passes
	// as if it were on; only an explicit false empties the list. A level mask of 0 puts a mesh
	// outside the first level, and the format of a draw call matters only under 0x2.
	const Case_t cases[] = {
		{"first level only", [] {}, 0x0, {{0, 0}, {1, 0}}},
		{"every level", [] {}, 0x1, {{0, 0}, {1, 0}, {2, 0}}},
		{"per-vertex lighting", [] {}, 0x2, {{0, 0}}},
		{"per-vertex lighting of a model that bakes", [] {}, 0x6, {{0, 0}}},
		{"bake lighting off", [this] { SetBakeLighting(false); }, 0x6, {}},
		{"bake lighting off without 0x4", [this] { SetBakeLighting(false); }, 0x2, {{0, 0}}},
		{"bake lighting on", [this] { SetBakeLighting(true); }, 0x6, {{0, 0}}},
		{"a mask of 0 without 0x1", [this] { Model().m_RenderMeshLodMasks[2] = 0; }, 0x0, {{0, 0}, {1, 0}}},
		{"a mask of 0 with 0x1", [this] { Model().m_RenderMeshLodMasks[2] = 0; }, 0x1, {{0, 0}, {1, 0}, {2, 0}}},
		{"a draw call of an unlit format",
			[this] { CModelBuilder::SetFormatFlags(modeltest::MutableDrawCall(Model(), 0, 0), 0x10); }, 0x2, {}},
		{"unlit formats without 0x2",
			[this] { CModelBuilder::SetFormatFlags(modeltest::MutableDrawCall(Model(), 0, 0), 0x8); }, 0x0,
			{{0, 0}, {1, 0}}},
	};
	for (const Case_t& c : cases)
	{
		c.m_Setup();
		CUtlVector<TriangleDataRef> refs;
		// An entry left from before must not survive, so the rows that expect an empty list also
		// show that the call clears its output.
		refs.AddToTail();
		CollectTriangleData(&Model(), c.m_nFlags, refs);
		EXPECT_EQ(Listed(refs), c.m_Expected) << c.m_pName;
		// Put the model back.
		delete Model().m_pKeyValues;
		// Cleared along with the delete, since the next SetBakeLighting deletes whatever this
		// pointer holds.
		Model().m_pKeyValues = nullptr;
		// The third mesh belongs to the second level alone, which is bit 1 of its mask.
		Model().m_RenderMeshLodMasks[2] = 0x2;
		CModelBuilder::SetFormatFlags(modeltest::MutableDrawCall(Model(), 0, 0), 0);
	}

	CUtlVector<TriangleDataRef> refs;
	CollectTriangleData(&Model(), 0x1, refs);
	ASSERT_EQ(refs.Count(), 3);
	EXPECT_EQ(refs[0].GetVertexCount(), 4) << "a draw is a record with its vertex count";
	EXPECT_EQ(refs[1].GetVertexCount(), 3);
	EXPECT_STREQ(refs[0].GetMaterial()->m_pMaterialName, "materials/body.zmat");
	// The list still holds three entries here, so a null model has to empty it and not merely
	// return.
	CollectTriangleData(nullptr, 0x1, refs);
	EXPECT_EQ(refs.Count(), 0);
}

TEST_F(ToolModelTrianglesTest, GeometryIsPlacedAndIndexedAfterEarlierOutput)
{
	// Scale 2 and a quarter turn about z, then 5 up: (x, y, z) goes to (-2y, 2x, 2z + 5).
	matrix3x4_t transform;
	// Worked out for two vertices: the body's (1, 0, 10) lands at (0, 2, 25) and the hat's (0, 1,
	// 26) at (-2, 0, 57).
	QuaternionOriginScaleToMatrix(modeltest::RotationAboutZ(90.0f), Vector(0, 0, 5), 2.0f, transform);
	CUtlVector<int32> indices;
	CUtlVector<Vector> positions, normals;
	// The 100 entries stand for earlier output. New points go after them, so the body's indices
	// start at 100 and the hat's at 104, past the body's four vertices. Both arrays get the same
	// length so that one index fits both.
	positions.SetCount(100);
	normals.SetCount(100);
	GatherTriangleDataGeometry(&Model(), 0x0, transform, nullptr, &indices, &positions, &normals);

	EXPECT_EQ(std::vector<int32>(indices.begin(), indices.end()),
		std::vector<int32>({100, 101, 102, 100, 102, 103, 104, 105, 106}));
	CUtlVector<Vector> added;
	// Copies only the part that was added, leaving out the 100 placeholders.
	added.AddMultipleToTail(positions.Count() - 100, positions.Base() + 100);
	EXPECT_TRUE(PointsAre(added, {Vector(0, -2, 5), Vector(0, 2, 5), Vector(0, 2, 25), Vector(0, -2, 25),
									 Vector(0, 0, 53), Vector(0, 2, 53), Vector(-2, 0, 57)}));
	// The normal (0, -1, 0) turned to (1, 0, 0) and normalised again.
	CUtlVector<Vector> turned;
	turned.AddMultipleToTail(normals.Count() - 100, normals.Base() + 100);
	EXPECT_TRUE(PointsAre(turned, std::vector<Vector>(7, Vector(1, 0, 0))));

	// Only indices asked: the offset starts at 0.
	CUtlVector<int32> alone;
	// With no position or normal array there is no earlier output to count, so nothing is added to
	// the indices. Flag 0x2 keeps the body's record alone, which gives two triangles.
	GatherTriangleDataGeometry(&Model(), 0x2, transform, nullptr, &alone, nullptr, nullptr);
	EXPECT_EQ(std::vector<int32>(alone.begin(), alone.end()), std::vector<int32>({0, 1, 2, 0, 2, 3}));
}

TEST_F(ToolModelTrianglesTest, TrianglesNamingMissingVerticesAreLeftOut)
{
	// The hat gets a second record: three vertices, a good triangle and one naming vertex 7.
	modeltest::AddTestTriangleData(*Model().m_RenderMeshes[1],
		{modeltest::MakeTestVertex(Vector(0, 0, 40)), modeltest::MakeTestVertex(Vector(1, 0, 40)),
			modeltest::MakeTestVertex(Vector(0, 1, 40))},
		{0, 1, 2, 0, 1, 7}, m_Materials.Get("materials/hat.zmat"));
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	CUtlVector<int32> indices;
	CUtlVector<Vector> positions;
	GatherTriangleDataGeometry(&Model(), 0x0, identity, nullptr, &indices, &positions, nullptr);
	// The vertices of the new record are all kept, 4 + 3 + 3, although one of its triangles is
	// dropped. Indices of later records would otherwise no longer match their points.
	EXPECT_EQ(positions.Count(), 10);
	EXPECT_EQ(std::vector<int32>(indices.begin(), indices.end()),
		std::vector<int32>({0, 1, 2, 0, 2, 3, 4, 5, 6, 7, 8, 9}));

	CTestModelInstance instance(TOOL_MODEL_INSTANCE_NO_ANIMATION_HELPER, m_hModel);
	CUtlVector<Vector> gathered;
	// The minimum lies above the maximum on every axis. Such a box counts as empty and switches
	// the box test off, so all triangles are taken.
	const Vector noBox(1, 1, 1), reversed(-1, -1, -1);
	instance.GatherInstanceTriangles(noBox, reversed, 0x4, identity, nullptr, &gathered, nullptr, nullptr, nullptr);
	// This gather writes three corners per triangle and shares no vertices, hence 12 points where
	// the indexed one above had 10.
	EXPECT_EQ(gathered.Count(), 3 * 4) << "body 2, hat 1, the good one of the new record";
}

TEST_F(ToolModelTrianglesTest, InstancesTakePartByTheirCreationFlags)
{
	struct Case_t
	{
		uint32 m_nInstanceFlags;
		int32 m_nGatherFlags;
		bool m_bTakesPart;
	};
	// An instance without flag 0x4 takes part under gather flag 0x2, and one with it under gather
	// flag 0x4. Asking for both takes either kind. The flag 0x40 chooses the space of the output
	// and selects no instance by itself.
	const Case_t cases[] = {
		{0x0, 0x2, true},
		{0x0, 0x4, false},
		{0x0, 0x6, true},
		{0x0, 0x0, false},
		{0x4, 0x2, false},
		{0x4, 0x4, true},
		{0x4, 0x40, false},
	};
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	const Vector noBox(1, 1, 1), reversed(-1, -1, -1);
	for (const Case_t& c : cases)
	{
		CTestModelInstance instance(c.m_nInstanceFlags, m_hModel);
		CUtlVector<Vector> positions;
		instance.GatherInstanceTriangles(noBox, reversed, c.m_nGatherFlags, identity, nullptr, &positions, nullptr,
			nullptr, nullptr);
		// Nine points are three triangles of three corners: two of the body and one of the hat.
		// The second level's mesh is not part of it.
		EXPECT_EQ(positions.Count(), c.m_bTakesPart ? 9 : 0) << c.m_nInstanceFlags << " " << c.m_nGatherFlags;
	}

	// An animated instance gathers nothing: one with a pose parent, one with an animation helper.
	CTestModelInstance parent(0, m_hModel);
	CTestModelInstance child(0, m_hModel);
	// The creation flags are 0 and the gather flag is 0x2, a pair that takes part in the table
	// above, so the pose parent is what keeps this instance out.
	child.m_pPoseParent = &parent;
	CUtlVector<Vector> positions;
	child.GatherInstanceTriangles(noBox, reversed, 0x2, identity, nullptr, &positions, nullptr, nullptr, nullptr);
	EXPECT_EQ(positions.Count(), 0);
	modeltest::CTestAnimationHelper helper;
	CTestModelInstance animated(0, m_hModel);
	animated.SetAnimationHelper(&helper);
	animated.GatherInstanceTriangles(noBox, reversed, 0x2, identity, nullptr, &positions, nullptr, nullptr, nullptr);
	EXPECT_EQ(positions.Count(), 0);
	// The helper is a local of this test, so the instance lets go of it before either is
	// destroyed.
	animated.SetAnimationHelper(nullptr);
}

TEST_F(ToolModelTrianglesTest, AStaticInstanceGathersTheTrianglesTouchingTheBox)
{
	CTestModelInstance instance(TOOL_MODEL_INSTANCE_NO_ANIMATION_HELPER, m_hModel);
	// Moves the model up by 5 without turning it, so the expected normals further down stay as
	// they are in the model.
	const matrix3x4_t up = GatherTranslation(Vector(0, 0, 5));
	struct Case_t
	{
		const char* m_pName;
		Vector m_vMins;
		Vector m_vMaxs;
		int32 m_nFlags;
		std::vector<Vector> m_Expected;
	};
	// Placed 5 up: the body's quad from z 5 to 15 (triangles v0 v1 v2 and v0 v2 v3), the hat at z 29 to 31.
	const std::vector<Vector> body = {Vector(-1, 0, 5), Vector(1, 0, 5), Vector(1, 0, 15), Vector(-1, 0, 5),
		Vector(1, 0, 15), Vector(-1, 0, 15)};
	const std::vector<Vector> hat = {Vector(0, 0, 29), Vector(1, 0, 29), Vector(0, 1, 31)};
	std::vector<Vector> all = body;
	all.insert(all.end(), hat.begin(), hat.end());
	// A triangle that touches the box is given whole, not clipped. The fourth row needs a test of
	// the triangle itself: the quad's diagonal runs from (-1, 5) to (1, 15) in x and z, so at x
	// -0.8 the first triangle reaches up to z 6, far below the box at 14, though its bounds
	// overlap the box. The second triangle lies above the diagonal and is hit.
	const Case_t cases[] = {
		{"an empty box takes everything", Vector(1, 1, 1), Vector(-1, -1, -1), 0x4, all},
		{"a box around the body's foot", Vector(-10, -10, 4), Vector(10, 10, 6), 0x4, body},
		{"a box in the hat", Vector(-0.5f, -0.5f, 29), Vector(0.5f, 0.5f, 30), 0x4, hat},
		{"a box above the body's second triangle", Vector(-0.9f, -1, 14), Vector(-0.8f, 1, 16), 0x4,
			{body.begin() + 3, body.end()}},
		{"a box that misses", Vector(20, 20, 20), Vector(21, 21, 21), 0x4, {}},
		// In model space the transform only places the lattice.
		{"model space", Vector(1, 1, 1), Vector(-1, -1, -1), 0x44,
			{Vector(-1, 0, 0), Vector(1, 0, 0), Vector(1, 0, 10), Vector(-1, 0, 0), Vector(1, 0, 10),
				Vector(-1, 0, 10), Vector(0, 0, 24), Vector(1, 0, 24), Vector(0, 1, 26)}},
	};
	for (const Case_t& c : cases)
	{
		CUtlVector<Vector> positions;
		instance.GatherInstanceTriangles(c.m_vMins, c.m_vMaxs, c.m_nFlags, up, nullptr, &positions, nullptr, nullptr,
			nullptr);
		EXPECT_TRUE(PointsAre(positions, c.m_Expected)) << c.m_pName;
	}

	// Normals, vertex attributes and materials of the body's first triangle.
	CUtlVector<Vector> positions, normals;
	CUtlVector<TriangleVertexAttributes_t> attributes;
	CUtlVector<const MeshMaterialDescription_t*> materials;
	// The box touches both body triangles through their common corner v0, so there are six
	// corners. Positions, normals and attributes run in step, one entry per corner, while
	// materials have one per triangle.
	instance.GatherInstanceTriangles(Vector(-10, -10, 4), Vector(10, 10, 6), 0x4, up, nullptr, &positions, &normals,
		&attributes, &materials);
	ASSERT_EQ(positions.Count(), 6);
	EXPECT_TRUE(PointsAre(normals, std::vector<Vector>(6, Vector(0, -1, 0))));
	ASSERT_EQ(attributes.Count(), 6);
	// Two triangles cut from a quad use v0 and v2 twice, so corners 3 and 4 must repeat the
	// attributes of corners 0 and 2.
	const int vertexOfCorner[6] = {0, 1, 2, 0, 2, 3};
	for (int corner = 0; corner < 6; ++corner)
	{
		const TriangleVertexAttributes_t& a = attributes[corner];
		const int v = vertexOfCorner[corner];
		// The first value is the vertex number plus one, which tells the vertices apart: corner 4
		// comes from v2 and reads 3.
		EXPECT_EQ(a.m_Value[0], float(v + 1)) << corner;
		EXPECT_EQ(a.m_Value[1], 0.5f) << corner;
		EXPECT_EQ(a.m_Value[2], 0.25f) << corner;
		EXPECT_EQ(a.m_Value[3], 2.0f) << corner;
		EXPECT_EQ(a.m_vTexCoord.x, float(v)) << corner;
		EXPECT_EQ(a.m_vTexCoord.y, 1.0f) << corner;
	}
	ASSERT_EQ(materials.Count(), 2) << "one per triangle";
	EXPECT_STREQ(materials[0]->m_pMaterialName, "materials/body.zmat");
	EXPECT_EQ(materials[1], materials[0]);

	// The forced level of detail picks the meshes: level 1 only the second level's triangle.
	instance.SetLodLevelForTest(1);
	positions.RemoveAll();
	instance.GatherInstanceTriangles(Vector(1, 1, 1), Vector(-1, -1, -1), 0x4, up, nullptr, &positions, nullptr,
		nullptr, nullptr);
	EXPECT_TRUE(PointsAre(positions, {Vector(0, 0, 5), Vector(1, 0, 5), Vector(0, 1, 5)}));
}

TEST_F(ToolModelTrianglesTest, AHostPosedInstanceGathersItsSkinnedTriangles)
{
	CTestModelInstance instance(TOOL_MODEL_INSTANCE_HOST_POSE, m_hModel);
	CBonePoseSet host;
	// Only the spine is posed by the host. The root keeps its place, and the head, which the host
	// doesn't name, is carried along by the spine.
	host.Set("spine", At(5, 0, 10, 90));
	instance.SetHostPose(&host);
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	const Vector noBox(1, 1, 1), reversed(-1, -1, -1);
	CUtlVector<Vector> positions, normals;
	instance.GatherInstanceTriangles(noBox, reversed, 0x2, identity, nullptr, &positions, &normals, nullptr, nullptr);
	// The root's vertices stay; the spine's (1, 0, 0) and (-1, 0, 0) above it turn 90 about the moved spine; the hat
	// follows the head at (5, 0, 20), turned 180.
	const Vector v0(-1, 0, 0), v1(1, 0, 0), v2(5, 1, 10), v3(5, -1, 10);
	EXPECT_TRUE(PointsAre(positions, {v0, v1, v2, v0, v2, v3, Vector(5, 0, 24), Vector(5, 1, 24), Vector(4, 0, 26)}));
	// Skinned normals: (0, -1, 0) turned by the spine's 90 and by the head's 90 beyond its bind, to (1, 0, 0).
	EXPECT_TRUE(PointsAre(normals,
		{Vector(0, -1, 0), Vector(0, -1, 0), Vector(1, 0, 0), Vector(0, -1, 0), Vector(1, 0, 0), Vector(1, 0, 0),
			Vector(1, 0, 0), Vector(1, 0, 0), Vector(1, 0, 0)}));

	// Without a host pose the instance is static.
	CTestModelInstance unposed(TOOL_MODEL_INSTANCE_HOST_POSE, m_hModel);
	positions.RemoveAll();
	unposed.GatherInstanceTriangles(noBox, reversed, 0x2, identity, nullptr, &positions, nullptr, nullptr, nullptr);
	// Corner 2 is v2, a spine vertex, so it tells the two paths apart: (1, 0, 10) when static and
	// (5, 1, 10) when posed.
	EXPECT_TRUE(VectorsNear(positions[2], Vector(1, 0, 10)));

	// With a deformer the posed instance takes the static path (a lattice at rest bends nothing).
	CLatticeDeformer lattice;
	lattice.SetInterpolationMode(CLatticeDeformer::LINEAR);
	lattice.SetNumDivisions(2, 1, 1);
	lattice.SetSize(Vector(100, 100, 100), false);
	lattice.ResetControlPoints();
	// A lattice that isn't valid would make the comparison below say nothing about the path taken
	// with a deformer.
	ASSERT_TRUE(lattice.IsValid());
	positions.RemoveAll();
	// The host pose is still set on this instance, so getting v2 back at its unposed place shows
	// that the deformer takes precedence over skinning.
	instance.GatherInstanceTriangles(noBox, reversed, 0x2, identity, &lattice, &positions, nullptr, nullptr, nullptr);
	ASSERT_EQ(positions.Count(), 9);
	EXPECT_TRUE(VectorsNear(positions[2], Vector(1, 0, 10), 1e-3f));
}

TEST_F(ToolModelTrianglesTest, SkinningLeavesOutInfluencesOfBonesTheMeshLacks)
{
	// A record on the body whose first vertex is bound to bone 9 of a five-bone mesh table and whose second is half
	// on the spine and half on that bone.
	modeltest::AddTestTriangleData(*Model().m_RenderMeshes[0],
		{modeltest::MakeTestVertex(Vector(1, 0, 10), {{9, 1.0f}}),
			modeltest::MakeTestVertex(Vector(1, 0, 10), {{1, 0.5f}, {9, 0.5f}}),
			modeltest::MakeTestVertex(Vector(1, 0, 10), {{1, 1.0f}})},
		{0, 1, 2}, m_Materials.Get("materials/body.zmat"));
	CTestModelInstance instance(TOOL_MODEL_INSTANCE_HOST_POSE, m_hModel);
	CBonePoseSet host;
	host.Set("spine", At(5, 0, 10, 90));
	instance.SetHostPose(&host);
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	CUtlVector<Vector> positions;
	instance.GatherInstanceTriangles(Vector(1, 1, 1), Vector(-1, -1, -1), 0x2, identity, nullptr, &positions, nullptr,
		nullptr, nullptr);
	// The record is added to the body's mesh, so its corners come after the body's six and before
	// the hat's three, at 6 to 8.
	ASSERT_EQ(positions.Count(), 12);
	EXPECT_TRUE(VectorsNear(positions[6], Vector(0, 0, 0))) << "no influence left";
	// The weights that remain are not scaled back up to 1. A vertex that loses half its weight
	// ends up at half the skinned position, and one that loses all of it at the origin.
	EXPECT_TRUE(VectorsNear(positions[7], Vector(2.5f, 0.5f, 5))) << "half of the spine's (5, 1, 10)";
	EXPECT_TRUE(VectorsNear(positions[8], Vector(5, 1, 10)));
}
