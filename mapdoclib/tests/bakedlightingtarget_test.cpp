// Baked-lighting targets: which kind takes a node, the bake types and descriptions of the kinds, the transforms a
// target places vertices with, and the lighting of mesh nodes stored on the mesh and per placement.
#include "bakedlightingtestsupport.h"

#include "../smartprop/mapsmartpropaccessors.h"

#include <mapdoclib/overlays/mapstaticoverlay.h>
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/transform/mapdeformersimple.h>
#include <mathlib/latticedeformer.h>
#include <mathlib/matrix3x4.h>

#include <algorithm>
#include <string>

namespace
{
// A box has six faces of four corners, and a face-vertex record belongs to one face's corner, so 6
// * 4 = 24 records although the box has just 8 vertices.
constexpr int32 kBoxFaceVertices = 24;

// Every face-vertex record's corner position, walked face by face through the topology.
std::vector<Vector> FaceVertexCornerPositions(const CDravikPolyMesh& mesh)
{
	// The result is indexed by face-vertex data index, not by the order of the walk, so out[i]
	// lines up with entry i of the mesh's face-vertex streams. The tests compare by that index.
	std::vector<Vector> out(size_t(mesh.GetFaceVertexData().GetElementCount()));
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	for (FaceHandle_t face = mesh.GetFirstFace(); face.HasIndex(); face = mesh.GetNextFace(face))
	{
		// The loop counts the face's vertices instead of comparing handles, so it stops after one
		// turn of the closed half-edge ring.
		HalfEdgeHandle_t h = mesh.GetFaceFirstHalfEdge(face);
		for (int i = 0; i < mesh.GetFaceVertexCount(face); ++i, h = mesh.GetHalfEdgeNext(h))
		{
			Vector p;
			// With the identity matrix the positions stay in mesh space. The node's origin is not
			// in them, so callers have to add it or apply the node's matrix.
			mesh.GetHalfEdgeVertexPosition(h, identity, p);
			out[size_t(mesh.GetFaceVertexDataIndex(h))] = p;
		}
	}
	return out;
}

// Looks the lighting stream up by its attribute and returns a pointer into the mesh's own data,
// not a copy. Fetch it again after a call that changes the mesh's streams.
const Vector4D* MeshLighting(const CMapMesh* mesh)
{
	const CDravikPolyMesh& poly = mesh->GetMesh();
	return poly.GetFaceVertexData().GetStreamValues<Vector4D>(
		poly.FindExtraAttributeStream(DRAVIK_EXTRA_ATTRIBUTE_PER_VERTEX_LIGHTING));
}

// In the same winding as the corners in AddOverlay: (0, 0, 8) takes (0, 0) and (16, 16, 8) takes
// (1, 1).
const Vector2D s_BakeOverlayUVs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
} // namespace

class BakedLightingTargetTest : public BakedLightingDocTest
{
protected:
	CMapStaticOverlay* AddOverlay(const char* name)
	{
		CMapStaticOverlay* overlay = CreateStaticOverlay(m_pDoc->GetFileId(), name, __FILE__, __LINE__);
		const Vector corners[4] = {{0, 0, 8}, {16, 0, 8}, {16, 16, 8}, {0, 16, 8}};
		// EXPECT rather than ASSERT, because a fatal gtest assertion can't be used in a function
		// that returns a value. A failure here is reported and the test goes on.
		EXPECT_TRUE(CreateFaceLocalFromPoints(overlay, corners, s_BakeOverlayUVs, 4, "materials/decals/a.zmat"));
		m_pDoc->AddObject(overlay, nullptr);
		return overlay;
	}
	// Unlike AddOverlay, this helper makes no AddObject call: the tests hand the node straight to
	// a target.
	CMapSmartProp* NewSmartProp() { return static_cast<CMapSmartProp*>(MakeNode("CMapSmartProp", "prop")); }
	// A group at the origin holding the content, and an instance of it at (0, 100, 0) turned a quarter about z.
	CMapInstancePath PlaceThroughInstance(CMapNode* content)
	{
		CMapNode* group = AddNode("group");
		// This takes the content from its present parent and keeps its own origin. A test that
		// needs results for the old place must collect them before it calls the helper.
		group->AddChild(content);
		CTestLocalInstance* instance = AddInstance("placed", group);
		instance->SetOrigin(Vector(0, 100, 0));
		instance->SetAngles(QAngle(0, 90, 0));
		// The path holds the instance and nothing else; the content is passed beside it. A content
		// point at (10, 0, 0) turns to (0, 10, 0) and is then moved to (0, 110, 0).
		CMapInstancePath path;
		path.AddToTail(instance);
		return path;
	}
};

TEST_F(BakedLightingTargetTest, EachNodeGetsTheFirstKindThatTakesIt)
{
	// Same class as the "probe volume" row below; the key alone makes the kind turn the node down.
	CMapEntity* fromCubemap = AddEntity("env_light_probe_volume");
	fromCubemap->SetKeyValue("light_probe_volume_from_cubemap", "1");
	// The expected kind also gives the expected result of Init: a row with the invalid kind wants
	// false, any other row wants true.
	const struct
	{
		const char* m_pName;
		CMapNode* m_pNode;
		int32 m_nKind;
	} cases[] = {
		{"mesh", AddBoxMesh("box", Vector(0, 0, 0)), BAKED_LIGHTING_TARGET_MESH},
		// An overlay is a "CMapMesh" as well, yet never a mesh target.
		{"static overlay", AddOverlay("decal"), BAKED_LIGHTING_TARGET_STATIC_OVERLAY},
		{"static prop", AddEntity("prop_static"), BAKED_LIGHTING_TARGET_MODEL},
		{"dynamic prop", AddEntity("prop_dynamic"), BAKED_LIGHTING_TARGET_INVALID},
		{"probe volume", AddEntity("env_light_probe_volume"), BAKED_LIGHTING_TARGET_LIGHT_PROBE},
		{"combined probe volume", AddEntity("env_combined_light_probe_volume"), BAKED_LIGHTING_TARGET_LIGHT_PROBE},
		{"brush probe volume", AddEntity("func_combined_light_probe_volume"), BAKED_LIGHTING_TARGET_LIGHT_PROBE},
		{"probe volume from a cubemap", fromCubemap, BAKED_LIGHTING_TARGET_INVALID},
		{"smart prop", NewSmartProp(), BAKED_LIGHTING_TARGET_SMART_PROP},
		{"fog volume", AddEntity("env_volumetric_fog_volume"), BAKED_LIGHTING_TARGET_FOG_INDIRECT},
		{"plain node", AddNode("plain"), BAKED_LIGHTING_TARGET_INVALID},
		{"no node", nullptr, BAKED_LIGHTING_TARGET_INVALID},
	};
	CMapInstancePath path;
	path.AddToTail(AddNode("outer"));
	for (const auto& c : cases)
	{
		CBakedLightingTarget target;
		// A leftover id, put in before Init, so that the empty id path checked below proves that
		// Init cleared it.
		target.GetIdPath().AddToTail(9);
		EXPECT_EQ(target.Init(c.m_pNode, path), c.m_nKind != BAKED_LIGHTING_TARGET_INVALID) << c.m_pName;
		EXPECT_EQ(target.GetKind(), c.m_nKind) << c.m_pName;
		// Node and path are kept even when Init returns false, and for the null node too, so a
		// refused target can still be asked what it was given.
		EXPECT_EQ(target.GetNode(), c.m_pNode) << c.m_pName;
		EXPECT_TRUE(target.GetInstancePath() == path) << c.m_pName;
		EXPECT_TRUE(target.GetIdPath().IsEmpty()) << c.m_pName;
		// Compares addresses: a target refers to the one operations object of its kind and has
		// none of its own.
		EXPECT_EQ(&target.GetOperations(), &GetBakedLightingOperations(c.m_nKind)) << c.m_pName;
	}

	// A node no kind takes keeps nothing.
	CBakedLightingTarget plain;
	plain.Init(AddNode("other"), CMapInstancePath());
	// Count and values agree and the pointer is not null, so the refusals below come from the kind
	// and not from bad arguments.
	const std::vector<Vector4D> values = BakedLightingValues(4);
	EXPECT_FALSE(plain.SetBakedLighting(4, values.data(), nullptr));
	EXPECT_FALSE(plain.SetInstanceBakedLighting(4, values.data(), nullptr, nullptr));
	CUtlVector<Vector> positions;
	plain.GetOperations().GetVertexPositions(plain, &positions);
	EXPECT_EQ(positions.Count(), 0);
	EXPECT_EQ(plain.GetOperations().GetBakeType(plain), BAKED_LIGHTING_NO_BAKE);
}

TEST_F(BakedLightingTargetTest, KindsDescribeTheirTargetsWithTheIdPathAndFixTheirGeneratedGeometry)
{
	// The expected text is the kind's name followed by the ids joined with a dot, here 3 and 17 as
	// "3.17". The invalid kind leaves the ids out. The last column is whether the kind generates
	// its geometry.
	const struct
	{
		int32 m_nKind;
		CMapNode* m_pNode;
		const char* m_pDescription;
		bool m_bGenerated;
	} cases[] = {
		{BAKED_LIGHTING_TARGET_INVALID, AddNode("plain"), "Invalid", false},
		{BAKED_LIGHTING_TARGET_MESH, AddBoxMesh("box", Vector(0, 0, 0)), "Mesh 3.17", false},
		{BAKED_LIGHTING_TARGET_MODEL, AddEntity("prop_static"), "Model () 3.17", false},
		{BAKED_LIGHTING_TARGET_STATIC_OVERLAY, AddOverlay("decal"), "Static Overlay 3.17", true},
		{BAKED_LIGHTING_TARGET_LIGHT_PROBE, AddEntity("env_light_probe_volume"), "Light Probe 3.17", false},
		{BAKED_LIGHTING_TARGET_SMART_PROP, NewSmartProp(), "Smart Prop 3.17", true},
		{BAKED_LIGHTING_TARGET_FOG_INDIRECT, AddEntity("env_volumetric_fog_volume"), "Fog Indirect Lighting 3.17",
			false},
	};
	for (const auto& c : cases)
	{
		CBakedLightingTarget target;
		target.Init(c.m_pNode, CMapInstancePath());
		ASSERT_EQ(target.GetKind(), c.m_nKind) << c.m_pDescription;
		// The ids go in after Init, which empties the id path; added earlier they would be lost
		// from the text.
		target.GetIdPath().AddToTail(3);
		target.GetIdPath().AddToTail(17);
		CUtlString text;
		target.GetOperations().GetDescription(target, &text);
		EXPECT_STREQ(text.Get(), c.m_pDescription);
		EXPECT_EQ(target.GetOperations().HasGeneratedGeometry(), c.m_bGenerated) << c.m_pDescription;
	}

	CBakedLightingTarget unnamed;
	unnamed.Init(AddBoxMesh("unnamed", Vector(0, 0, 0)), CMapInstancePath());
	CUtlString text;
	unnamed.GetOperations().GetDescription(unnamed, &text);
	EXPECT_STREQ(text.Get(), "Mesh ") << "an empty id path prints nothing";

	// A kind asked about a node it does not take says nothing.
	CBakedLightingTarget wrong;
	wrong.Init(AddNode("plain2"), CMapInstancePath());
	// Starts with text in it, so that a description that was left alone can be told from one that
	// was emptied.
	CUtlString untouched("kept");
	GetBakedLightingOperations(BAKED_LIGHTING_TARGET_MESH).GetDescription(wrong, &untouched);
	EXPECT_STREQ(untouched.Get(), "kept");
	EXPECT_EQ(GetBakedLightingOperations(BAKED_LIGHTING_TARGET_FOG_INDIRECT).GetBakeType(wrong), 0);
	// Numbers that name no kind resolve to the invalid kind's operations, so the lookup has an
	// object to return for them as well.
	EXPECT_EQ(&GetBakedLightingOperations(-1), &GetBakedLightingOperations(BAKED_LIGHTING_TARGET_INVALID));
	EXPECT_EQ(&GetBakedLightingOperations(7), &GetBakedLightingOperations(BAKED_LIGHTING_TARGET_INVALID));
}

TEST_F(BakedLightingTargetTest, BakeTypesFollowTheNodeAndThePerVertexSetting)
{
	CMapMesh* mesh = AddBoxMesh("lit", Vector(0, 0, 0));
	CMapMesh* unlit = AddBoxMesh("unlit", Vector(0, 0, 0));
	unlit->SetBakeLighting(false);
	CMapEntity* propAbsent = AddEntity("prop_static");
	CMapEntity* propOff = AddEntity("prop_static");
	propOff->SetKeyValue("bakelighting", "0");
	CMapEntity* propFive = AddEntity("prop_static");
	propFive->SetKeyValue("bakelighting", "5");
	CMapEntity* propGame = AddEntity("prop_static");
	propGame->SetKeyValue("bakelighting", "-1");
	CMapSmartProp* spDefault = NewSmartProp();
	// The mode values -1, 0 and 1 are the Default, Lightprobed and Lightmapped rows of the table
	// below.
	CMapSmartPropAccessors::SetBakedLightingMode(spDefault, -1);
	CMapSmartProp* spProbed = NewSmartProp();
	CMapSmartPropAccessors::SetBakedLightingMode(spProbed, 0);
	CMapSmartProp* spMapped = NewSmartProp();
	CMapSmartPropAccessors::SetBakedLightingMode(spMapped, 1);

	// The two numbers are the bake type with the per-vertex setting on and off. A prop with the
	// key absent or at 5 bakes either way, at 0 in neither case, and at -1 it follows the setting.
	// Probe and fog volumes have types of their own, 2 and 3, which the setting does not change.
	const struct
	{
		const char* m_pName;
		CMapNode* m_pNode;
		int32 m_nWithPerVertex;
		int32 m_nWithout;
	} cases[] = {
		{"mesh", mesh, 1, 0},
		{"mesh without bake lighting", unlit, 0, 0},
		{"prop, key absent", propAbsent, 1, 1},
		{"prop, bakelighting 0", propOff, 0, 0},
		{"prop, bakelighting 5", propFive, 1, 1},
		{"prop, bakelighting -1 (the game decides)", propGame, 1, 0},
		{"static overlay", AddOverlay("decal"), 1, 0},
		{"smart prop, Default", spDefault, 1, 0},
		{"smart prop, Lightprobed", spProbed, 0, 0},
		{"smart prop, Lightmapped", spMapped, 1, 0},
		{"probe volume", AddEntity("env_light_probe_volume"), 2, 2},
		{"fog volume", AddEntity("env_volumetric_fog_volume"), 3, 3},
		{"plain node", AddNode("plain"), 0, 0},
	};
	for (bool perVertex : {true, false})
	{
		// Set before the targets of this pass are made. The nodes are shared by both passes, so a
		// difference between the two columns comes from the setting alone.
		m_Config.SetPerVertex(perVertex);
		for (const auto& c : cases)
		{
			CBakedLightingTarget target;
			target.Init(c.m_pNode, CMapInstancePath());
			EXPECT_EQ(target.GetOperations().GetBakeType(target), perVertex ? c.m_nWithPerVertex : c.m_nWithout)
				<< c.m_pName << (perVertex ? ", per vertex" : ", not per vertex");
		}
	}
}

TEST_F(BakedLightingTargetTest, TargetTransformsPlaceByTheNodeAndThroughTheInstancePath)
{
	CMapMesh* mesh = AddBoxMesh("box", Vector(10, 0, 0));
	const CMapInstancePath path = PlaceThroughInstance(mesh);
	CBakedLightingTarget target;
	ASSERT_TRUE(target.Init(mesh, path));

	const Vector point(1, 0, 0);
	// LOCAL adds the mesh's origin: 1 + 10 = 11. INSTANCE turns (1, 0, 0) to (0, 1, 0) and adds
	// 100 in y. With both flags the local step comes first: (11, 0, 0) turns to (0, 11, 0) and
	// ends at (0, 111, 0). The other order would give (10, 101, 0).
	const struct
	{
		int32 m_nFlags;
		Vector m_vExpected;
	} cases[] = {
		{0, Vector(1, 0, 0)},
		{BAKED_LIGHTING_TRANSFORM_LOCAL, Vector(11, 0, 0)},
		{BAKED_LIGHTING_TRANSFORM_INSTANCE, Vector(0, 101, 0)},
		{BAKED_LIGHTING_TRANSFORM_LOCAL | BAKED_LIGHTING_TRANSFORM_INSTANCE, Vector(0, 111, 0)},
	};
	for (const auto& c : cases)
	{
		matrix3x4_t m;
		target.GetTargetTransform(c.m_nFlags, &m);
		// ExpectNear is given no message, so the trace is what names the failing flags.
		SCOPED_TRACE(c.m_nFlags);
		MapMeshTest::ExpectNear(Matrix3x4TransformPoint(m, point), c.m_vExpected);
	}

	CUtlVector<Vector> positions;
	positions.AddToTail(point);
	CUtlVector<Vector> normals;
	normals.AddToTail(Vector(1, 0, 0));
	// Works in place and applies the instance step without the mesh's origin, hence y = 101 and
	// not 111. Normals are turned but not moved.
	target.TransformToInstanceSpace(&positions, &normals);
	MapMeshTest::ExpectNear(positions[0], Vector(0, 101, 0));
	MapMeshTest::ExpectNear(normals[0], Vector(0, 1, 0));
	// Either list may be null. The normal is turned a second time, from (0, 1, 0) to (-1, 0, 0),
	// while the positions keep the value that the check without a node relies on further down.
	target.TransformToInstanceSpace(nullptr, &normals);
	MapMeshTest::ExpectNear(normals[0], Vector(-1, 0, 0));

	CMapNodeIdPath ids;
	target.BuildNodeIdPath(&ids);
	CMapNodeIdPath expected;
	path.BuildNodeIdPath(mesh, expected);
	EXPECT_TRUE(ids == expected);
	// One id for the instance on the path and one for the mesh itself.
	EXPECT_EQ(ids.Count(), 2);

	// Without a node nothing moves and the id path is empty.
	CBakedLightingTarget empty;
	empty.Init(nullptr, path);
	empty.TransformToInstanceSpace(&positions, nullptr);
	MapMeshTest::ExpectNear(positions[0], Vector(0, 101, 0));
	// The list still holds the two ids from above, so this also shows that a target without a node
	// empties the caller's list.
	empty.BuildNodeIdPath(&ids);
	EXPECT_TRUE(ids.IsEmpty());
}

// --- Mesh nodes -------------------------------------------------------------------------------------------------------

TEST_F(BakedLightingTargetTest, AMeshGivesOnePlacedPositionPerFaceVertex)
{
	CMapMesh* mesh = AddBoxMesh("box", Vector(10, 0, 0));
	// Taken in mesh space, before the mesh is placed anywhere; both halves of the test derive
	// their expected values from it.
	const std::vector<Vector> corners = FaceVertexCornerPositions(mesh->GetMesh());
	ASSERT_EQ(corners.size(), size_t(kBoxFaceVertices));

	CBakedLightingTarget own;
	ASSERT_TRUE(own.Init(mesh, CMapInstancePath()));
	CUtlVector<Vector> positions;
	positions.AddToTail(Vector(-5, -5, -5)); // appended after what the caller has
	own.GetOperations().GetVertexPositions(own, &positions);
	ASSERT_EQ(positions.Count(), kBoxFaceVertices + 1);
	MapMeshTest::ExpectNear(positions[0], Vector(-5, -5, -5));
	for (int i = 0; i < kBoxFaceVertices; ++i)
		MapMeshTest::ExpectNear(positions[i + 1], corners[size_t(i)] + Vector(10, 0, 0));

	// Seen through the instance: turned a quarter about z and moved to (0, 100, 0).
	const CMapInstancePath path = PlaceThroughInstance(mesh);
	// The normals are computed before the stream pointer is taken, so that the expected values are
	// read from the finished normals.
	mesh->GetMesh().ComputeAllNormals();
	const CPolygonMeshComponentData& faceVertices = mesh->GetMesh().GetFaceVertexData();
	const Vector* stored = faceVertices.GetStreamValues<Vector>(faceVertices.m_Table.GetStandardStream(PMSA_NORMAL));
	ASSERT_NE(stored, nullptr);
	CBakedLightingTarget placed;
	ASSERT_TRUE(placed.Init(mesh, path));
	CUtlVector<Vector> normals;
	// The list still holds 25 positions from the first half, yet 24 are expected afterwards: this
	// call replaces what the caller has, where GetVertexPositions appends to it.
	placed.GetOperations().GetVertexPositionsAndNormals(placed, &positions, &normals);
	ASSERT_EQ(positions.Count(), kBoxFaceVertices);
	ASSERT_EQ(normals.Count(), kBoxFaceVertices);
	for (int i = 0; i < kBoxFaceVertices; ++i)
	{
		const Vector local = corners[size_t(i)] + Vector(10, 0, 0);
		// A quarter turn about z takes (x, y, z) to (-y, x, z), and the instance's origin then
		// adds 100 to y. A local point (18, 8, 8) would land at (-8, 118, 8).
		MapMeshTest::ExpectNear(positions[i], Vector(-local.y, local.x + 100.0f, local.z));
		// The same turn without the move, as a normal is a direction. The length check after it
		// would catch a normal that was scaled or shifted on the way.
		MapMeshTest::ExpectNear(normals[i], Vector(-stored[i].y, stored[i].x, stored[i].z));
		EXPECT_NEAR(normals[i].Length(), 1.0f, 1e-4f) << i;
	}
}

TEST_F(BakedLightingTargetTest, AMeshUnderADeformerGivesItsBentPositions)
{
	m_Config.SetLatticeDeformers(true);
	auto* deformer = static_cast<CMapDeformerSimple*>(AddNode("bend", nullptr, "CMapDeformerSimple"));
	deformer->SetSize(Vector(16, 16, 16));
	deformer->SetBendAngle(90.0f);
	CMapMesh* mesh = AddBoxMesh("box", Vector(1, 1, 1), deformer);
	// Being a child of the deformer is what puts the mesh under it. If this did not hold, the
	// expected positions below would come from the wrong deformer.
	ASSERT_EQ(GetActiveDeformerForNode(mesh), &deformer->GetDeformer());

	// The lattice bends mesh space as the node's matrix places it, then the matrix places the bent points.
	matrix3x4_t local;
	mesh->GetLocalMatrixScaled(local);
	CUtlVector<Vector> bent;
	for (const Vector& corner : FaceVertexCornerPositions(mesh->GetMesh()))
		bent.AddToTail(corner);
	// Bends the copied corners in place. The node's matrix goes in as an argument, but the results
	// are still in mesh space, which is why the loop below applies the matrix to them.
	deformer->GetDeformer().DeformVertices(local, &bent, nullptr, nullptr);

	CBakedLightingTarget target;
	ASSERT_TRUE(target.Init(mesh, CMapInstancePath()));
	CUtlVector<Vector> positions;
	target.GetOperations().GetVertexPositions(target, &positions);
	ASSERT_EQ(positions.Count(), kBoxFaceVertices);
	float moved = 0.0f;
	const std::vector<Vector> corners = FaceVertexCornerPositions(mesh->GetMesh());
	for (int i = 0; i < kBoxFaceVertices; ++i)
	{
		MapMeshTest::ExpectNear(positions[i], Matrix3x4TransformPoint(local, bent[i]));
		// Keeps the largest distance between a bent and an unbent point. Without it a bend that
		// did nothing would pass the comparison above unnoticed.
		moved = std::max(moved, (positions[i] - Matrix3x4TransformPoint(local, corners[size_t(i)])).Length());
	}
	EXPECT_GT(moved, 0.01f) << "the bend moved the points";

	// The same target is asked again without a new Init, so the setting has to be read at the time
	// of the call. The plain positions are appended behind the bent ones, at entries 24 to 47.
	m_Config.SetLatticeDeformers(false);
	target.GetOperations().GetVertexPositions(target, &positions);
	for (int i = 0; i < kBoxFaceVertices; ++i)
		MapMeshTest::ExpectNear(positions[kBoxFaceVertices + i], Matrix3x4TransformPoint(local, corners[size_t(i)]));
}

TEST_F(BakedLightingTargetTest, AMeshKeepsLightingOnlyWhenTheCountIsItsFaceVertexCount)
{
	CMapMesh* mesh = AddBoxMesh("box", Vector(0, 0, 0));
	CBakedLightingTarget target;
	ASSERT_TRUE(target.Init(mesh, CMapInstancePath()));
	// One value more than the mesh needs, so that the count of 25 tried below is backed by real
	// data.
	const std::vector<Vector4D> values = BakedLightingValues(kBoxFaceVertices + 1);

	// One too few, one too many and none: 23, 25 and 0. The count must match exactly; surplus
	// values are not cut off and missing ones are not filled in.
	for (int32 count : {kBoxFaceVertices - 1, kBoxFaceVertices + 1, 0})
	{
		EXPECT_FALSE(target.SetBakedLighting(count, values.data(), nullptr)) << count;
		EXPECT_FALSE(target.SetInstanceBakedLighting(count, values.data(), nullptr, nullptr)) << count;
	}
	EXPECT_FALSE(target.SetBakedLighting(kBoxFaceVertices, nullptr, nullptr));
	EXPECT_FALSE(target.SetInstanceBakedLighting(kBoxFaceVertices, nullptr, nullptr, nullptr));
	// These checks must come before the accepted call below, which adds the stream.
	EXPECT_EQ(mesh->GetMesh().FindExtraAttributeStream(DRAVIK_EXTRA_ATTRIBUTE_PER_VERTEX_LIGHTING),
		POLYGONMESH_INVALID_STREAM)
		<< "a refused count adds no stream";
	EXPECT_EQ(mesh->FindInstanceData(CMapInstancePath()), nullptr) << "nor per-instance data";

	ASSERT_TRUE(target.SetBakedLighting(kBoxFaceVertices, values.data(), nullptr));
	// The comparison leaves out the 25th value, which was not part of the count that was handed
	// over.
	ExpectSameLighting(MeshLighting(mesh), std::vector<Vector4D>(values.begin(), values.end() - 1), "mesh stream");
}

TEST_F(BakedLightingTargetTest, AMeshKeepsInstanceLightingInThePlacementsStreams)
{
	CMapMesh* mesh = AddBoxMesh("box", Vector(0, 0, 0));
	const CMapInstancePath path = PlaceThroughInstance(mesh);
	CBakedLightingTarget target;
	ASSERT_TRUE(target.Init(mesh, path));
	const std::vector<Vector4D> values = BakedLightingValues(kBoxFaceVertices, 7);
	ASSERT_TRUE(target.SetInstanceBakedLighting(kBoxFaceVertices, values.data(), nullptr, nullptr));

	// Instance values are filed under the mesh's own stream id, so storing them for a placement
	// has to add the lighting stream to the mesh as well, even though the mesh's own lighting was
	// not set.
	const PolygonMeshStreamId_t stream =
		mesh->GetMesh().FindExtraAttributeStream(DRAVIK_EXTRA_ATTRIBUTE_PER_VERTEX_LIGHTING);
	ASSERT_NE(stream, POLYGONMESH_INVALID_STREAM);
	EXPECT_EQ(mesh->FindInstanceData(CMapInstancePath()), nullptr) << "the node's own placement is left alone";
	CNodeInstanceRenderData* data = mesh->FindInstanceData(path);
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(data->GetVertexCount(), kBoxFaceVertices);
	const IStreamDataBuffer* buffer = data->FindStream(stream, 1);
	ASSERT_NE(buffer, nullptr);
	// Counted in floats: 24 vertices of four components make 96.
	ASSERT_EQ(buffer->GetValueCount(), kBoxFaceVertices * 4);
	ExpectSameLighting(reinterpret_cast<const Vector4D*>(buffer->GetFloats()), values, "instance stream");

	// Clearing drops the placement's stream and zeroes the mesh's own.
	CBakedLightingTarget own;
	own.Init(mesh, CMapInstancePath());
	// Gives the mesh's own stream values other than zero, so that the clearing below has something
	// to wipe there.
	ASSERT_TRUE(own.SetBakedLighting(kBoxFaceVertices, values.data(), nullptr));
	// Called on the placement's target, yet it reaches the mesh's own stream too. The placement's
	// data object stays and loses just the stream, so the pointer taken earlier is still used
	// after it.
	target.GetOperations().ClearBakedLighting(target);
	EXPECT_EQ(data->FindStream(stream, 1), nullptr);
	ExpectSameLighting(MeshLighting(mesh), std::vector<Vector4D>(kBoxFaceVertices, Vector4D(0, 0, 0, 0)),
		"cleared mesh stream");
}

TEST_F(BakedLightingTargetTest, AMeshThatGetsNoLightingStreamSaysItKeptNothing)
{
	CMapMesh* mesh = AddBoxMesh("box", Vector(0, 0, 0));
	// Every four-component face-vertex slot taken: the lighting stream cannot be added.
	CPolygonMeshComponentData& data = mesh->GetMesh().GetFaceVertexData();
	const float fill[4] = {0, 0, 0, 0};
	// Tries as many streams as there are slots. Where the mesh already has some of them in use,
	// the later adds fail, which is expected and passed over.
	for (int i = 0; i < POLYGONMESH_STREAM_SLOTS; ++i)
	{
		const std::string name = "filler" + std::to_string(i);
		const PolygonMeshStreamId_t id = data.AddStream(POLYGONMESH_DATA_VEC4, name.c_str(), 0, -1, 0, fill, -1);
		if (id != POLYGONMESH_INVALID_STREAM)
			data.SetStreamUsed(id, true);
	}
	// Confirms that the slots really are full. Otherwise the refusals below would have no bearing
	// on the missing stream.
	ASSERT_EQ(mesh->GetMesh().AddExtraAttributeStream(nullptr, DRAVIK_EXTRA_ATTRIBUTE_PER_VERTEX_LIGHTING, false),
		POLYGONMESH_INVALID_STREAM);

	CBakedLightingTarget target;
	ASSERT_TRUE(target.Init(mesh, CMapInstancePath()));
	// Count and values are the ones a box accepts, so the lack of a stream is the remaining reason
	// to refuse.
	const std::vector<Vector4D> values = BakedLightingValues(kBoxFaceVertices);
	EXPECT_FALSE(target.SetBakedLighting(kBoxFaceVertices, values.data(), nullptr));
	EXPECT_FALSE(target.SetInstanceBakedLighting(kBoxFaceVertices, values.data(), nullptr, nullptr));
	// The refusal must come before per-instance data is made, or an empty record would be left on
	// the mesh.
	EXPECT_EQ(mesh->FindInstanceData(CMapInstancePath()), nullptr);
}
