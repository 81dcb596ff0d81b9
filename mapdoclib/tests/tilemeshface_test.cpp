// Dressing tile-mesh faces with the tiles of a tile-set map: candidates filtered by alignment and size, the choice
// kept or made anew, placement, fitting and the hidden flag of covered base faces; and the records following edits.
#include "dravikpolymeshtestsupport.h"
#include "tiletestsupport.h"

#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <mapdoclib/tiles/tilemeshclassify.h>
#include <mapdoclib/tiles/tilemeshface.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/uniformrandomstream.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr const char* kTileMeshFaceMapPath = "maps/tiles/tilemesh_base.zmap";
constexpr int kTileMeshFaceHiddenFlag = 4;

class TileMeshFaceTest : public TileFixtureTest
{
protected:
	void SetUp() override
	{
		TileFixtureTest::SetUp();
		NewDocument();
	}
	void TearDown() override
	{
		m_pManager.reset();
		TileFixtureTest::TearDown();
	}

	// The fixture tile set under the name tile meshes look for, saved as its own map and loaded by a tile object.
	CMapTileSet* LoadBaseTileSet(void (*adjust)(CMapTileSet*) = nullptr)
	{
		const std::string path = MapPath(kTileMeshFaceMapPath);
		{
			CMapDoc source(nullptr, 3, 0);
			EXPECT_TRUE(source.NewMap(path.c_str()));
			CMapTileSet* set = tiletest::BuildFixtureTileSet(&source);
			EXPECT_NE(set, nullptr);
			if (!set)
				return nullptr;
			set->SetName("base");
			if (adjust)
				adjust(set);
			EXPECT_EQ(GetMapFileManager().SaveMapFile(&source, 1, nullptr, false), MAP_FILE_SAVE_OK);
		}
		m_pTileObject = CreateMapTileObject(m_pDoc->GetFileId(), "tile_set_map", __FILE__, __LINE__);
		EXPECT_NE(m_pTileObject, nullptr);
		if (!m_pTileObject)
			return nullptr;
		m_pDoc->AddObject(m_pTileObject, nullptr);
		m_pTileObject->SetTargetMapPathAndReload(kTileMeshFaceMapPath);
		return m_pTileObject->FindTileSetByName("base");
	}

	// A mesh node in the document with its face manager bound to the document and the tile object in slot 0.
	CMapMesh* MakeTileMeshNode(const std::vector<Vector>& positions, const std::vector<std::vector<int>>& faces)
	{
		m_pNode = static_cast<CMapMesh*>(MakeNode("CMapMesh", "tile_mesh"));
		if (!m_pNode)
			return nullptr;
		m_pDoc->AddObject(m_pNode, nullptr);
		m_Built = DravikMeshTest::Build(m_pNode->GetMesh(), positions, faces);
		m_pInstanceParent = MakeNode("CMapGroup", "tile_instances");
		m_pDoc->AddObject(m_pInstanceParent, nullptr);
		m_pManager = std::make_unique<CTileMeshFaceManager>(m_pNode, &m_pNode->GetMesh());
		m_pManager->SetBinding(nullptr, m_pDoc.get(), m_pInstanceParent);
		const TileMeshSlot_t slot{kInvalidTileSetMapHandle, m_pTileObject, nullptr};
		m_pManager->SetTileSetMapSlots(&slot, 1);
		return m_pNode;
	}

	CTileMeshFace* Face(int i) const { return m_pManager->FindFace(m_Built.m_Faces[size_t(i)]); }
	const CMapNode* TileOf(int i) const
	{
		const CTileMeshFace* face = Face(i);
		return face ? face->GetTileInstances().GetTileRoot() : nullptr;
	}
	int FaceFlags(int i) const { return m_pNode->GetMesh().GetFaceFlags(m_Built.m_Faces[size_t(i)]); }

	CMapTileObject* m_pTileObject = nullptr;
	CMapMesh* m_pNode = nullptr;
	CMapNode* m_pInstanceParent = nullptr;
	DravikMeshTest::Built_t m_Built;
	std::unique_ptr<CTileMeshFaceManager> m_pManager;
};

// A 256 x 256 quad at the origin, a pentagon beside it with a straight vertex and a triangle.
const std::vector<Vector> kTileMeshFacePositions = {{0, 0, 0}, {256, 0, 0}, {256, 256, 0}, {0, 256, 0},
	{512, 0, 0}, {640, 0, 0}, {768, 0, 0}, {768, 256, 0}, {512, 256, 0}, {1024, 0, 0}, {1280, 0, 0},
	{1024, 256, 0}};
const std::vector<std::vector<int>> kTileMeshFaceLoops = {{0, 1, 2, 3}, {4, 5, 6, 7, 8}, {9, 10, 11}};

TEST_F(TileMeshFaceTest, QuadsAndPentagonsAreDressedAndTrianglesAreNot)
{
	CMapTileSet* set = LoadBaseTileSet();
	ASSERT_NE(set, nullptr);
	ASSERT_NE(MakeTileMeshNode(kTileMeshFacePositions, kTileMeshFaceLoops), nullptr);
	RandomSeed(7);
	UpdateAllTileFaces(m_pManager.get(), TILE_PICK_KEEP_CURRENT);
	ASSERT_EQ(m_pManager->GetFaceCount(), 3);
	// The new records took the tile set's face defaults.
	EXPECT_STREQ(Face(0)->GetProperty("height"), "0");
	EXPECT_STREQ(Face(0)->GetProperty("water"), "dry");
	for (int i : {0, 1})
	{
		const CMapNode* tile = TileOf(i);
		ASSERT_NE(tile, nullptr) << i;
		EXPECT_TRUE(tile->IsKindOfMapClass("CMapTile")) << i;
		EXPECT_GT(Face(i)->GetTileInstances().GetInstanceCount(), 0) << i;
		// The tile covers its base face.
		EXPECT_EQ(FaceFlags(i) & kTileMeshFaceHiddenFlag, kTileMeshFaceHiddenFlag) << i;
	}
	EXPECT_EQ(TileOf(2), nullptr);
	EXPECT_EQ(Face(2)->GetTileInstances().GetDesc().m_Nodes.Count(), 0);
	EXPECT_EQ(FaceFlags(2) & kTileMeshFaceHiddenFlag, 0);

	// A square face of the tile's size: side scales 1 and the frame at the face centre.
	const TileDeformation_t& fit = Face(0)->GetFitDeformation();
	for (int k = 0; k < 4; ++k)
	{
		EXPECT_NEAR(fit.m_flSideScale[k], 1.0f, 1e-4f) << k;
		EXPECT_NEAR(fit.m_vCornerNormal[k].z, 1.0f, 1e-4f) << k;
		EXPECT_NEAR(fit.m_vCornerOffset[k].z, 1.0f, 1e-4f) << k;
	}
	EXPECT_EQ(Face(0)->GetFitFrame().GetOrigin(), Vector(128, 128, 0));
	EXPECT_EQ(fit.m_vTileSize, Vector(256, 256, 0));
}

TEST_F(TileMeshFaceTest, KeepCurrentKeepsTheTileAndRemoveClearsItAndShowsTheFace)
{
	ASSERT_NE(LoadBaseTileSet(), nullptr);
	ASSERT_NE(MakeTileMeshNode(kTileMeshFacePositions, kTileMeshFaceLoops), nullptr);
	RandomSeed(3);
	UpdateAllTileFaces(m_pManager.get(), TILE_PICK_KEEP_CURRENT);
	const CMapNode* before = TileOf(0);
	ASSERT_NE(before, nullptr);
	for (int seed = 0; seed < 5; ++seed)
	{
		RandomSeed(seed);
		UpdateAllTileFaces(m_pManager.get(), TILE_PICK_KEEP_CURRENT);
		EXPECT_EQ(TileOf(0), before) << seed;
	}
	CTileMeshFace* faces[1] = {Face(0)};
	UpdateTileFaces(m_pManager.get(), faces, 1, kTileMeshPickRemove, false);
	EXPECT_EQ(TileOf(0), nullptr);
	EXPECT_EQ(FaceFlags(0) & kTileMeshFaceHiddenFlag, 0);
}

TEST_F(TileMeshFaceTest, AFaceOnASlotOutOfRangeKeepsItsTiles)
{
	ASSERT_NE(LoadBaseTileSet(), nullptr);
	ASSERT_NE(MakeTileMeshNode(kTileMeshFacePositions, kTileMeshFaceLoops), nullptr);
	UpdateAllTileFaces(m_pManager.get(), TILE_PICK_KEEP_CURRENT);
	const CMapNode* before = TileOf(0);
	ASSERT_NE(before, nullptr);
	// Index 20 of one slot: the face is left as it is.
	Face(0)->SetTileSetMapIndex(20);
	Face(0)->GetTileInstances().SetDesc(Face(1)->GetTileInstances().GetDesc(), m_pTileObject);
	const int instances = Face(0)->GetTileInstances().GetInstanceCount();
	CTileMeshFace* faces[1] = {Face(0)};
	UpdateTileFaces(m_pManager.get(), faces, 1, TILE_PICK_KEEP_CURRENT, false);
	EXPECT_EQ(Face(0)->GetTileSetMapIndex(), 20);
	EXPECT_EQ(Face(0)->GetTileInstances().GetInstanceCount(), instances);
	// An unloaded map drops the instances but keeps the description.
	const TileMeshSlot_t slots[21] = {};
	m_pManager->SetTileSetMapSlots(slots, 21);
	UpdateTileFaces(m_pManager.get(), faces, 1, TILE_PICK_KEEP_CURRENT, false);
	EXPECT_EQ(Face(0)->GetTileInstances().GetInstanceCount(), 0);
	EXPECT_GT(Face(0)->GetTileInstances().GetDesc().m_Nodes.Count(), 0);
}

TEST_F(TileMeshFaceTest, DeletedFacesLoseTheirRecords)
{
	ASSERT_NE(LoadBaseTileSet(), nullptr);
	ASSERT_NE(MakeTileMeshNode(kTileMeshFacePositions, kTileMeshFaceLoops), nullptr);
	UpdateAllTileFaces(m_pManager.get(), TILE_PICK_KEEP_CURRENT);
	ASSERT_EQ(m_pManager->GetFaceCount(), 3);
	const FaceHandle_t gone = m_Built.m_Faces[0];
	CPolygonMeshEditRecord record("Delete", false, true);
	ASSERT_TRUE(m_pNode->GetMesh().BeginEdit(&record));
	ASSERT_TRUE(m_pNode->GetMesh().RemoveFace(gone, true));
	m_pNode->GetMesh().EndEdit(&record);
	m_pManager->OnMeshChanged(record);
	EXPECT_EQ(m_pManager->GetFaceCount(), 2);
	EXPECT_EQ(m_pManager->FindFace(gone), nullptr);
	EXPECT_NE(Face(1), nullptr);
}

// Candidates of the size filter: the fixture's "flat" tile with the sizes and limits of each case.
TEST_F(TileMeshFaceTest, TheSizeFilterKeepsTheBestFittingRotationsWithinTheScaleLimits)
{
	CMapTileSet* set = AddFixtureTileSet();
	ASSERT_NE(set, nullptr);
	CMapTile* tile = FixtureTile(set, "flat");
	ASSERT_NE(tile, nullptr);
	const struct
	{
		const char* m_pszName;
		Vec2D<float> m_vBaseSize;
		float m_flMinScale;
		bool m_bPickBySize;
		float m_flWidth;
		float m_flHeight;
		std::vector<int> m_Expected; // rotations kept, in order
	} cases[] = {
		{"256 x 512 on 512 x 256 by size", {256, 512}, 0, true, 512, 256, {1}},
		{"256 x 512 on 512 x 256 without size", {256, 512}, 0, false, 512, 256, {0}},
		{"minScale 0.5 on 127 wide", {256, 256}, 0.5f, false, 127, 256, {0}},
		{"minScale 0.5 on 125 wide", {256, 256}, 0.5f, false, 125, 256, {}},
	};
	for (const auto& c : cases)
	{
		tile->SetBaseSize(c.m_vBaseSize);
		tile->SetMinScale(c.m_flMinScale);
		tile->SetPickBySize(c.m_bPickBySize);
		CUtlVector<TileCandidate_t> candidates;
		for (int rotation = 0; rotation < 4; ++rotation)
			candidates.AddToTail({tile, rotation, false});
		CUtlVector<TileCandidate_t> out;
		FilterCandidatesBySize(c.m_flWidth, c.m_flHeight, false, candidates, &out);
		std::vector<int> rotations;
		for (const TileCandidate_t& candidate : out)
			rotations.push_back(candidate.m_nRotation);
		EXPECT_EQ(rotations, c.m_Expected) << c.m_pszName;
	}
	// The same tile mirrored and unmirrored: the unmirrored one is kept.
	tile->SetPickBySize(false);
	tile->SetMinScale(0);
	CUtlVector<TileCandidate_t> mixed;
	mixed.AddToTail({tile, 0, true});
	mixed.AddToTail({tile, 2, false});
	CUtlVector<TileCandidate_t> out;
	FilterCandidatesBySize(256, 256, false, mixed, &out);
	ASSERT_EQ(out.Count(), 1);
	EXPECT_FALSE(out[0].m_bMirrored);
	EXPECT_EQ(out[0].m_nRotation, 2);
}

TEST_F(TileMeshFaceTest, AlignmentSpreadsOrPinsTheRotation)
{
	CMapTileSet* set = AddFixtureTileSet();
	ASSERT_NE(set, nullptr);
	CMapTile* free = FixtureTile(set, "flat");
	CMapTile* aligned = FixtureTile(set, "ramp");
	ASSERT_NE(free, nullptr);
	ASSERT_NE(aligned, nullptr);
	aligned->SetAlignToAxis(2);
	CDravikPolyMesh mesh;
	const DravikMeshTest::Built_t built =
		DravikMeshTest::Build(mesh, {{0, 0, 0}, {256, 0, 0}, {256, 256, 0}, {0, 256, 0}}, {{0, 1, 2, 3}});
	TileMeshFaceQuad_t quad;
	ASSERT_TRUE(ComputeFaceQuad(mesh, built.m_Faces[0], &quad));
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	// A horizontal face has no side along Z: the aligned index is 0.
	EXPECT_EQ(ComputeAlignedSide(quad, identity, 2), 0);
	CUtlVector<TileCandidate_t> candidates;
	candidates.AddToTail({free, kTileRotationAny, false});
	candidates.AddToTail({aligned, 1, false});
	candidates.AddToTail({aligned, 0, false});
	candidates.AddToTail({aligned, kTileRotationAny, false});
	FilterCandidatesByAlignment(quad, identity, &candidates);
	// Visited from the last: the aligned "any" pinned to 0, its rotation 0 kept, rotation 1 dropped, then the free
	// tile spread over four rotations.
	ASSERT_EQ(candidates.Count(), 6);
	EXPECT_EQ(candidates[0].m_pTile, aligned);
	EXPECT_EQ(candidates[0].m_nRotation, 0);
	EXPECT_EQ(candidates[1].m_pTile, aligned);
	EXPECT_EQ(candidates[1].m_nRotation, 0);
	for (int r = 0; r < 4; ++r)
	{
		EXPECT_EQ(candidates[2 + r].m_pTile, free);
		EXPECT_EQ(candidates[2 + r].m_nRotation, r);
	}
	// A face standing on its side, axis Z: the side whose reversed direction points up wins.
	CDravikPolyMesh wall;
	const DravikMeshTest::Built_t standing =
		DravikMeshTest::Build(wall, {{0, 0, 0}, {256, 0, 0}, {256, 0, 256}, {0, 0, 256}}, {{0, 1, 2, 3}});
	ASSERT_TRUE(ComputeFaceQuad(wall, standing.m_Faces[0], &quad));
	const int side = ComputeAlignedSide(quad, identity, 2);
	EXPECT_GT((quad.Corner(side + 3) - quad.Corner(side)).z, 0.0f);
}
} // namespace

namespace
{
TEST_F(TileMeshFaceTest, TheFitStretchesRotatesAndScalesTheHeight)
{
	ASSERT_NE(LoadBaseTileSet(), nullptr);
	// A face twice as long as the 256 x 256 tiles along X.
	ASSERT_NE(MakeTileMeshNode({{0, 0, 0}, {512, 0, 0}, {512, 256, 0}, {0, 256, 0}}, {{0, 1, 2, 3}}), nullptr);
	UpdateAllTileFaces(m_pManager.get(), TILE_PICK_KEEP_CURRENT);
	CTileMeshFace* face = Face(0);
	ASSERT_NE(face, nullptr);
	ASSERT_NE(TileOf(0), nullptr);
	ASSERT_EQ(face->GetRotation(), 0);
	TileMeshFaceQuad_t quad;
	ASSERT_TRUE(ComputeFaceQuad(m_pNode->GetMesh(), face->GetFaceHandle(), &quad));
	// The long sides stretch twice, the short ones not at all, whichever corner the face starts at.
	for (int k = 0; k < 4; ++k)
	{
		const float expected = (quad.Corner(k + 1) - quad.Corner(k)).Length() > 300.0f ? 2.0f : 1.0f;
		EXPECT_NEAR(face->GetFitDeformation().m_flSideScale[k], expected, 1e-4f) << k;
		EXPECT_NEAR(face->GetFitDeformation().m_vCornerAxisX[k].x, 1.0f, 1e-4f) << k;
		EXPECT_NEAR(face->GetFitDeformation().m_vCornerAxisY[k].y, 1.0f, 1e-4f) << k;
	}

	// Rotation 2 starts the tile at the opposite corner: the frame's X runs back along the face.
	const Vector start = quad.Corner(0);
	face->SetRotationAndMirror(2, false);
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	FitTileToFace(m_pManager.get(), face, identity, quad, 1.0f, true, true, false);
	const Vector x = face->GetFitFrame().GetColumn(0);
	const Vector firstSide = quad.Corner(1) - quad.Corner(0);
	EXPECT_LT(DotProduct(x, firstSide), 0.0f);
	// Tile corner 0 now lies on face corner 2, the corner opposite the start corner.
	const Vector corner0 = Matrix3x4TransformPoint(face->GetFitFrame(), face->GetFitDeformation().m_vCornerPosition[0]);
	EXPECT_NEAR((corner0 - quad.Corner(2)).Length(), 0.0f, 1e-3f);
	EXPECT_GT((corner0 - start).Length(), 1.0f);

	// Height scale 0 collapses offsets and normals but keeps the axes.
	face->SetRotationAndMirror(0, false);
	m_pManager->SetTileHeightScale(0.0f);
	m_pManager->RefitAllFaces();
	for (int k = 0; k < 4; ++k)
	{
		EXPECT_EQ(face->GetFitDeformation().m_vCornerOffset[k].Length(), 0.0f) << k;
		EXPECT_EQ(face->GetFitDeformation().m_vCornerNormal[k].Length(), 0.0f) << k;
		EXPECT_NEAR(face->GetFitDeformation().m_vCornerAxisX[k].x, 1.0f, 1e-4f) << k;
	}
}

TEST_F(TileMeshFaceTest, RecordPropertiesCompareWithoutCaseAndRemoveByNull)
{
	CTileMeshFace a;
	CTileMeshFace b;
	a.SetProperty("Height", "128");
	a.SetProperty("water", "dry");
	b.SetProperty("WATER", "DRY");
	EXPECT_FALSE(a.PropertiesEqual(b));
	b.SetProperty("height", "128");
	EXPECT_TRUE(a.PropertiesEqual(b));
	b.SetProperty("height", "0");
	EXPECT_FALSE(a.PropertiesEqual(b));
	a.AddPropertyIfMissing("HEIGHT", "256");
	EXPECT_STREQ(a.GetProperty("height"), "128");
	a.SetProperty("height", nullptr);
	EXPECT_EQ(a.GetProperty("height"), nullptr);
	EXPECT_EQ(a.GetProperties().Count(), 1);
	b.CopyProperties(a);
	EXPECT_TRUE(b.PropertiesEqual(a));
}
} // namespace
