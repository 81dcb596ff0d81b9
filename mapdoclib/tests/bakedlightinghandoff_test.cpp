// The document hands its stored lighting records to the nodes through baked-lighting targets: per placement after
// loading and when a node's records are applied, on the node itself when it bakes its records after collapsing
// instances. And the two kinds whose geometry is generated: static overlays and smart props.
#include "bakedlightingtestsupport.h"
#include "smartpropinstancetestsupport.h"

#include <mapdoclib/document/nodeinstancedata.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/overlays/mapstaticoverlay.h>
#include <mapdoclib/overlays/staticoverlayinstancedata.h>
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/smartprop/mapsmartpropinstance.h>
#include <meshutils/polygonmeshedit.h>

namespace
{
// Lighting here is stored per face vertex, not per shared corner: six quads with four face
// vertices each give 6 * 4 = 24 entries.
constexpr int32 kHandOffBoxFaceVertices = 24;

// Yields null when the mesh has no lighting stream, which the baking test relies on to tell "never
// written" from "still at defaults". The pointer carries no length, so the caller must know how
// many face vertices the mesh has.
const Vector4D* HandOffMeshStream(const CMapMesh* mesh)
{
	const CDravikPolyMesh& poly = mesh->GetMesh();
	return poly.GetFaceVertexData().GetStreamValues<Vector4D>(
		poly.FindExtraAttributeStream(DRAVIK_EXTRA_ATTRIBUTE_PER_VERTEX_LIGHTING));
}

// The stream id is looked up on the mesh but the values come from the placement's own data. Null
// with a count of 0 covers both a path without data and data without this stream.
const Vector4D* HandOffInstanceStream(const CMapMesh* mesh, const CMapInstancePath& path, int32* count)
{
	*count = 0;
	const CNodeInstanceRenderData* data = mesh->FindInstanceData(path);
	const PolygonMeshStreamId_t stream =
		mesh->GetMesh().FindExtraAttributeStream(DRAVIK_EXTRA_ATTRIBUTE_PER_VERTEX_LIGHTING);
	const IStreamDataBuffer* buffer = data ? data->FindStream(stream, 1) : nullptr;
	if (!buffer)
		return nullptr;
	*count = buffer->GetCount();
	// The buffer hands out plain floats, four in a row for one entry, while the count is compared
	// with entries: 24 for a box, which is 96 floats.
	return reinterpret_cast<const Vector4D*>(buffer->GetFloats());
}

// Appends without clearing, so the record has to be empty beforehand; filling the same box record
// twice would leave 48 entries instead of 24.
void FillRecord(CNodeInstanceData* record, const std::vector<Vector4D>& values)
{
	for (const Vector4D& v : values)
		record->GetVertexColors().AddToTail(v);
}

const Vector2D s_HandOffOverlayUVs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// Goes around the square in the same order as s_HandOffOverlayUVs, so corner i belongs to UV i.
// For lo 0, hi 16, height 8 that is (0,0,8), (16,0,8), (16,16,8), (0,16,8).
void HandOffQuad(Vector out[4], float lo, float hi, float height)
{
	out[0] = Vector(lo, lo, height);
	out[1] = Vector(hi, lo, height);
	out[2] = Vector(hi, hi, height);
	out[3] = Vector(lo, hi, height);
}
} // namespace

class BakedLightingHandOffTest : public BakedLightingDocTest
{
};

// Applies records to a box with a matching count, a node without a mesh and a box whose record is
// too short, and checks that the first one's values land on the empty path's placement.
TEST_F(BakedLightingHandOffTest, ApplyingARecordKeepsItsLightingForThePlacement)
{
	CMapMesh* mesh = AddBoxMesh("box", Vector(0, 0, 0));
	CMapNode* plain = AddNode("plain");
	CMapMesh* wrongCount = AddBoxMesh("short", Vector(0, 0, 0));
	CNodeInstanceDataStore* store = m_pDoc->GetNodeInstanceDataStore();
	ASSERT_NE(store, nullptr);
	const std::vector<Vector4D> values = BakedLightingValues(kHandOffBoxFaceVertices, 3);
	FillRecord(store->GetOrCreate(mesh, CMapInstancePath()), values);
	FillRecord(store->GetOrCreate(plain, CMapInstancePath()), values);
	FillRecord(store->GetOrCreate(wrongCount, CMapInstancePath()), BakedLightingValues(5));

	// The casts give the braced list a single element type, which the loop needs to deduce it.
	// Nothing is expected of the plain node afterwards; it only has to get through the call.
	for (CMapNode* node : {static_cast<CMapNode*>(mesh), plain, static_cast<CMapNode*>(wrongCount)})
		store->ApplyToNode(node);
	int32 count = 0;
	const Vector4D* kept = HandOffInstanceStream(mesh, CMapInstancePath(), &count);
	ASSERT_EQ(count, kHandOffBoxFaceVertices);
	ExpectSameLighting(kept, values, "placement stream");
	// The mesh gets the lighting stream, still at its defaults: the values went to the placement only.
	ExpectSameLighting(HandOffMeshStream(mesh),
		std::vector<Vector4D>(kHandOffBoxFaceVertices, Vector4D(1, 1, 1, 0)), "mesh stream");
	// Five values against 24 face vertices are refused as a whole: there is no instance data at
	// all, not a stream with its first five entries filled.
	EXPECT_EQ(wrongCount->FindInstanceData(CMapInstancePath()), nullptr);
}

// The opposite destination to applying a record: the values end up in the mesh's own stream and
// the placement gets no data.
TEST_F(BakedLightingHandOffTest, BakingTheRecordsStoresTheLightingOnTheNodes)
{
	CMapMesh* mesh = AddBoxMesh("box", Vector(0, 0, 0));
	const std::vector<Vector4D> values = BakedLightingValues(kHandOffBoxFaceVertices, 11);
	FillRecord(m_pDoc->GetNodeInstanceDataStore()->GetOrCreate(mesh, CMapInstancePath()), values);

	// The converter's bake (flags 0) leaves the records alone.
	m_pDoc->BakeInstances(0, 0);
	// This has to be checked before the second bake, which creates the stream. Null means the
	// first bake did not even add one with default values.
	EXPECT_EQ(HandOffMeshStream(mesh), nullptr);
	m_pDoc->BakeInstances(0, 0x08);
	ExpectSameLighting(HandOffMeshStream(mesh), values, "mesh stream");
	EXPECT_EQ(mesh->FindInstanceData(CMapInstancePath()), nullptr) << "nothing per placement";
}

// Saves from one document and reads into another. The test never calls ApplyToNode, so a filled
// placement stream shows that loading itself does the hand-off.
TEST_F(BakedLightingHandOffTest, ALoadedDocumentHandsItsRecordsToTheNodes)
{
	const std::string path = MapPath("handoff.zmap");
	// The node pointer dies with the first document, so the id is what finds the mesh again after
	// loading.
	int32 nodeId = -1;
	{
		CMapDoc doc;
		ASSERT_TRUE(doc.NewMap(path.c_str()));
		CMapMesh* mesh = CreateMapMesh(doc.GetFileId(), "box", __FILE__, __LINE__);
		ASSERT_NE(mesh, nullptr);
		MapMeshTest::FillBox(mesh, Vector(0, 0, 0), Vector(2, 2, 2));
		doc.AddObject(mesh);
		nodeId = mesh->GetNodeID();
		FillRecord(doc.GetNodeInstanceDataStore()->GetOrCreate(mesh, CMapInstancePath()),
			BakedLightingValues(kHandOffBoxFaceVertices, 20));
		ASSERT_EQ(GetMapFileManager().SaveMapFile(&doc, 1, nullptr, false), MAP_FILE_SAVE_OK);
	}
	CMapDoc loaded;
	ASSERT_TRUE(loaded.LoadMap(path.c_str()));
	auto* mesh = dynamic_cast<CMapMesh*>(loaded.GetWorld()->FindNodeByNodeID(nodeId));
	ASSERT_NE(mesh, nullptr);
	const CNodeInstanceData* record = loaded.GetNodeInstanceDataStore()->Find(mesh, CMapInstancePath());
	ASSERT_NE(record, nullptr);
	ASSERT_EQ(record->GetVertexColors().Count(), kHandOffBoxFaceVertices);
	int32 count = 0;
	const Vector4D* kept = HandOffInstanceStream(mesh, CMapInstancePath(), &count);
	ASSERT_EQ(count, kHandOffBoxFaceVertices);
	// The expected values come from the loaded record, not from the list that was saved, so the
	// comparison is about the hand-off and does not depend on how exactly the file keeps floats.
	ExpectSameLighting(kept,
		std::vector<Vector4D>(record->GetVertexColors().Base(),
			record->GetVertexColors().Base() + kHandOffBoxFaceVertices),
		"loaded placement stream");
}

// --- Static overlays ------------------------------------------------------------------------------------------------

class BakedLightingOverlayTest : public BakedLightingDocTest
{
protected:
	void SetUp() override
	{
		BakedLightingDocTest::SetUp();
		// A floor below a 16-unit overlay that projects onto it.
		CMapMesh* floor = CreateMapMesh(m_pDoc->GetFileId(), "floor", __FILE__, __LINE__);
		Vector corners[4];
		// The floor reaches from -32 to 32 and the overlay from 0 to 16, so the whole overlay has
		// floor under it.
		HandOffQuad(corners, -32.0f, 32.0f, 0.0f);
		{
			// The block ends the edit before the floor joins the document; streams, face and
			// material are all set up inside it.
			CPolygonMeshScopedEdit edit(&floor->GetMesh(), "floor", true);
			floor->GetMesh().EnsureStandardStreams();
			FaceHandle_t face = CreateFace(floor->GetMesh(), corners, s_HandOffOverlayUVs, 4);
			ASSERT_NE(face, POLYGONMESH_INVALID_HANDLE);
			floor->GetMesh().AssignMaterialToFaces(&face, 1, "materials/floor.zmat");
		}
		m_pDoc->AddObject(floor, nullptr);
		m_pOverlay = CreateStaticOverlay(m_pDoc->GetFileId(), "decal", __FILE__, __LINE__);
		HandOffQuad(corners, 0.0f, 16.0f, 8.0f);
		ASSERT_TRUE(CreateFaceLocalFromPoints(m_pOverlay, corners, s_HandOffOverlayUVs, 4, "materials/decals/a.zmat"));
		m_pDoc->AddObject(m_pOverlay, nullptr);
		// The overlay's instance data is read right after this update, so both the floor and the
		// overlay must already be in the document for the projection to have a surface.
		CMapDoc::UpdateDirtyProceduralObjects(m_pDoc.get(), false);
		ASSERT_EQ(m_pOverlay->GetOverlayInstanceDataCount(), 1);
		m_pData = m_pOverlay->GetOverlayInstanceData(0);
		ASSERT_FALSE(m_pData->GetGroup(0)->m_Positions.IsEmpty());
	}

	CMapStaticOverlay* m_pOverlay = nullptr;
	// Points at data the overlay hands out for index 0, its single placement, and is not freed
	// here.
	CStaticOverlayInstanceData* m_pData = nullptr;
};

TEST_F(BakedLightingOverlayTest, AnOverlayIsLitAtItsProjectedSurface)
{
	CBakedLightingTarget target;
	ASSERT_TRUE(target.Init(m_pOverlay, m_pData->GetInstancePath()));
	ASSERT_EQ(target.GetKind(), BAKED_LIGHTING_TARGET_STATIC_OVERLAY);
	CUtlVector<Vector> expected;
	CUtlVector<Vector> expectedNormals;
	// The build data's own triangle corners serve as the reference, so the target must return the
	// same points in the same order.
	m_pData->CollectTriangles(&expected, &expectedNormals);

	CUtlVector<Vector> positions;
	target.GetOperations().GetVertexPositions(target, &positions);
	ASSERT_EQ(positions.Count(), expected.Count());
	for (int i = 0; i < positions.Count(); ++i)
	{
		MapMeshTest::ExpectNear(positions[i], expected[i]);
		// The overlay was authored at height 8, so a z of 0 proves that the projected surface is
		// returned and not the source quad.
		EXPECT_NEAR(positions[i].z, 0.0f, 1e-3f) << "on the floor below the overlay";
	}
	CUtlVector<Vector> normals;
	target.GetOperations().GetVertexPositionsAndNormals(target, &positions, &normals);
	ASSERT_EQ(normals.Count(), expectedNormals.Count());
	MapMeshTest::ExpectNear(normals[0], expectedNormals[0]);

	// Painted from points at the surface's corners.
	const int32 count = positions.Count();
	// One colour for every point keeps the result independent of which sample is matched to which
	// vertex. That matters because the samples are triangle corners, while the colours are counted
	// against the group's positions.
	const std::vector<Vector4D> values(size_t(count), Vector4D(0.5f, 0.5f, 0.5f, 1.0f));
	ASSERT_TRUE(target.SetInstanceBakedLighting(count, values.data(), positions.Base(), nullptr));
	const StaticOverlayPolygonGroup_t* group = m_pData->GetGroup(0);
	ASSERT_EQ(group->m_PaintColors.Count(), group->m_Positions.Count());
	// A w other than 0 distinguishes a vertex that received paint from an entry that was merely
	// allocated.
	EXPECT_NE(group->m_PaintColors[0].w, 0.0f);

	target.GetOperations().ClearBakedLighting(target);
	// Clearing empties the colour array instead of zeroing it, so the next count check proves a
	// fresh write.
	EXPECT_EQ(group->m_PaintColors.Count(), 0);
	// The overlay's only placement keeps lighting handed to the node itself.
	ASSERT_TRUE(target.SetBakedLighting(count, values.data(), positions.Base()));
	EXPECT_EQ(group->m_PaintColors.Count(), group->m_Positions.Count());
}

// An overlay takes lighting by position, so values without points are refused through both
// setters, even though the count and the values are given.
TEST_F(BakedLightingOverlayTest, AnOverlayGivenNoPointsSaysItKeptNothing)
{
	CBakedLightingTarget target;
	ASSERT_TRUE(target.Init(m_pOverlay, m_pData->GetInstancePath()));
	const std::vector<Vector4D> values(4, Vector4D(1, 1, 1, 1));
	EXPECT_FALSE(target.SetInstanceBakedLighting(4, values.data(), nullptr, nullptr));
	EXPECT_EQ(m_pData->GetGroup(0)->m_PaintColors.Count(), 0);
	EXPECT_FALSE(target.SetBakedLighting(4, values.data(), nullptr));

	// A path the overlay has no build data for.
	CMapInstancePath elsewhere;
	elsewhere.AddToTail(AddNode("elsewhere"));
	CBakedLightingTarget missing;
	// Init succeeds for a path without build data; the refusal comes later, from the operations.
	ASSERT_TRUE(missing.Init(m_pOverlay, elsewhere));
	// Real, if identical, points are passed so that the refusal below can be due to the path alone
	// and not to a null pointer as above.
	const Vector points[4] = {};
	EXPECT_FALSE(missing.SetInstanceBakedLighting(4, values.data(), points, nullptr));
	CUtlVector<Vector> positions;
	missing.GetOperations().GetVertexPositions(missing, &positions);
	EXPECT_EQ(positions.Count(), 0);
}

// --- Smart props ----------------------------------------------------------------------------------------------------

class BakedLightingSmartPropTest : public SmartPropInstanceTest
{
protected:
	// As a member it is constructed before SetUp runs and destroyed after TearDown, so the setting
	// covers the prop's whole life in the test.
	CScopedBakedLightingConfig m_Config{true};
};

// SetBakedLighting fills element streams and SetInstanceBakedLighting fills preview overrides. The
// two counts are checked separately to show that neither call writes to the other's place.
TEST_F(BakedLightingSmartPropTest, ASmartPropStoresOrPreviewsLightingOverItsParts)
{
	CMapSmartProp* node = AddCrates();
	CMapSmartPropInstance* instance = node->GetOwnInstance();
	ASSERT_NE(instance, nullptr);
	CBakedLightingTarget target;
	ASSERT_TRUE(target.Init(node, CMapInstancePath()));
	ASSERT_EQ(target.GetKind(), BAKED_LIGHTING_TARGET_SMART_PROP);
	EXPECT_EQ(target.GetOperations().GetBakeType(target), BAKED_LIGHTING_PER_VERTEX);

	// Crate 4 + 6 + 3 and barrel 5 bakeable vertices.
	const std::vector<Vector4D> values = BakedLightingValues(18);
	// One value short of 4 + 6 + 3 + 5 = 18 is refused before any part is written, so the stream
	// count stays 0.
	EXPECT_FALSE(target.SetBakedLighting(17, values.data(), nullptr));
	EXPECT_EQ(instance->GetElementStreamsCount(), 0);
	ASSERT_TRUE(target.SetBakedLighting(18, values.data(), nullptr));
	// The 18 values end up as two streams, one for the crate's 13 vertices and one for the
	// barrel's 5.
	EXPECT_EQ(instance->GetElementStreamsCount(), 2);
	EXPECT_EQ(instance->GetPreviewOverrideCount(), 0);

	ASSERT_TRUE(target.SetInstanceBakedLighting(18, values.data(), nullptr, nullptr));
	EXPECT_EQ(instance->GetPreviewOverrideCount(), 2);

	target.GetOperations().ClearBakedLighting(target);
	EXPECT_EQ(instance->GetElementStreamsCount(), 0);
	EXPECT_EQ(instance->GetPreviewOverrideCount(), 0);

	// No generated data for a path the prop is not seen through.
	CMapInstancePath elsewhere;
	// The path leads through the prop itself, which is not an instance showing it. Init accepts
	// this, and both setters then refuse although the count of 18 is right.
	elsewhere.AddToTail(node);
	CBakedLightingTarget missing;
	ASSERT_TRUE(missing.Init(node, elsewhere));
	EXPECT_FALSE(missing.SetBakedLighting(18, values.data(), nullptr));
	EXPECT_FALSE(missing.SetInstanceBakedLighting(18, values.data(), nullptr, nullptr));
}
