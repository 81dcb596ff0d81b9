// Dressing tile-mesh faces with the tiles of a tile-set map: candidates filtered by alignment and size, the choice
// kept or made anew, placement, fitting and the hidden flag of covered base faces; and the records following edits.
#include "dravikpolymeshtestsupport.h"
#include "tiletestsupport.h"

#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/instances/mapprefabsubinstance.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <mapdoclib/tiles/tilemeshclassify.h>
#include <mapdoclib/tiles/tilemeshface.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/uniformrandomstream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
	const TileFaceCornerFrames& fit = Face(0)->GetFitDeformation();
	for (int k = 0; k < 4; ++k)
	{
		EXPECT_NEAR(fit.m_flCornerValue[k], 1.0f, 1e-4f) << k;
		EXPECT_NEAR(fit.m_vExtraDirection[k].z, 1.0f, 1e-4f) << k;
		EXPECT_NEAR(fit.m_vZAxis[k].z, 1.0f, 1e-4f) << k;
	}
	EXPECT_EQ(Face(0)->GetFitFrame().GetOrigin(), Vector(128, 128, 0));
	EXPECT_EQ(fit.m_vVector, Vector(256, 256, 0));
}

TEST_F(TileMeshFaceTest, TheRecordAnswersForItsPlacedTiles)
{
	ASSERT_NE(LoadBaseTileSet(), nullptr);
	ASSERT_NE(MakeTileMeshNode(kTileMeshFacePositions, kTileMeshFaceLoops), nullptr);
	RandomSeed(7);
	UpdateAllTileFaces(m_pManager.get(), TILE_PICK_KEEP_CURRENT);
	CTileMeshFace* face = Face(0);
	CTileMeshFace* bare = Face(2);
	ASSERT_NE(face, nullptr);
	ASSERT_NE(bare, nullptr);
	FaceHandle_t handle;
	face->GetFaceHandle(&handle);
	EXPECT_EQ(handle, m_Built.m_Faces[0]);

	// The placed tile and where it sits in its map.
	ASSERT_TRUE(face->HasTileInstances());
	ASSERT_NE(face->GetTileNode(), nullptr);
	EXPECT_EQ(face->GetTileNode(), TileOf(0));
	EXPECT_EQ(face->GetTileNodeId(), TileOf(0)->GetNodeID());
	Vector size, origin;
	QAngle angles;
	ASSERT_TRUE(face->GetTilePlacement(&size, &origin, &angles));
	EXPECT_EQ(size, Vector(256, 256, 0));
	EXPECT_EQ(origin, face->GetTileNode()->GetOrigin());
	EXPECT_EQ(angles, face->GetTileNode()->GetAngles());
	EXPECT_FALSE(bare->HasTileInstances());
	EXPECT_EQ(bare->GetTileNode(), nullptr);
	EXPECT_EQ(bare->GetTileNodeId(), -1);
	EXPECT_FALSE(bare->GetTilePlacement(&size, &origin, &angles));

	// Display state: a new record shows its tiles everywhere; a fitted face follows the "ShowMeshTiles" options (3D
	// views on, 2D views off by default); the switches reach every placed instance.
	const CTileMeshFace fresh;
	EXPECT_TRUE(fresh.IsTileVisible());
	EXPECT_TRUE(fresh.IsShownIn3D());
	EXPECT_TRUE(fresh.IsShownIn2D());
	EXPECT_EQ(fresh.GetTintColor(), Color(255, 255, 255, 255));
	EXPECT_TRUE(face->IsTileVisible());
	EXPECT_TRUE(face->IsShownIn3D());
	EXPECT_FALSE(face->IsShownIn2D());
	EXPECT_EQ(face->GetDetailLevel(), 1);
	EXPECT_EQ(face->GetSelectionState(), 0);
	EXPECT_FALSE(face->GetVariantFlag());
	face->SetSelectionState(1);
	face->SetDetailLevel(2);
	EXPECT_EQ(face->GetSelectionState(), 1);
	EXPECT_EQ(face->GetDetailLevel(), 2);
	for (int i = 0; i < face->GetTileInstances().GetInstanceCount(); ++i)
		EXPECT_NE(face->GetTileInstances().GetInstance(i)->GetSelectionState(), 0) << i;
	face->SetVariantFlag(1);
	EXPECT_TRUE(face->GetVariantFlag());
	face->SetVariantFlag(0);
	EXPECT_FALSE(face->GetVariantFlag());
	face->SetDisplayState(false, true, true);
	EXPECT_FALSE(face->IsTileVisible());
	EXPECT_TRUE(face->IsShownIn2D());
	for (int i = 0; i < face->GetTileInstances().GetInstanceCount(); ++i)
		EXPECT_FALSE(face->GetTileInstances().GetInstance(i)->IsVisible()) << i;
	face->SetDisplayState(true, true, true);

	// The stored form: one count and the node list per face, in list order.
	CUtlVector<int32> nodeList;
	face->GetTileConfiguration().WriteNodeList(&nodeList);
	ASSERT_GT(nodeList.Count(), 0);
	CUtlVector<TileMeshFaceEntry_t> entries;
	entries.AddToTail({0, face});
	entries.AddToTail({2, bare});
	CUtlVector<int32> stored;
	BuildTileConfigurationArray(entries, &stored);
	ASSERT_EQ(stored.Count(), nodeList.Count() + 2);
	EXPECT_EQ(stored[0], nodeList.Count());
	for (int i = 0; i < nodeList.Count(); ++i)
		EXPECT_EQ(stored[i + 1], nodeList[i]) << i;
	EXPECT_EQ(stored.Tail(), 0) << "a face without a tile stores an empty list";
	CUtlVector<int32> none;
	BuildTileConfigurationArray(CUtlVector<TileMeshFaceEntry_t>(), &none);
	EXPECT_EQ(none.Count(), 0);

	// Clearing keeps the configuration, from which the instances come back; a reset forgets it.
	const int placed = face->GetTileInstances().GetInstanceCount();
	face->ClearTileInstances();
	EXPECT_FALSE(face->HasTileInstances());
	EXPECT_GT(face->GetTileConfiguration().m_Nodes.Count(), 0);
	face->CreateTileInstances(m_pTileObject);
	EXPECT_EQ(face->GetTileInstances().GetInstanceCount(), placed);
	const int32 tileId = face->GetTileNodeId();
	face->UpdateTileInstances(tileId, m_pTileObject, nullptr, 0);
	EXPECT_EQ(face->GetTileNodeId(), tileId) << "the same tile stays";
	face->ResetTileInstances();
	EXPECT_FALSE(face->HasTileInstances());
	EXPECT_EQ(face->GetTileConfiguration().m_Nodes.Count(), 0);
	face->UpdateTileInstances(tileId, m_pTileObject, nullptr, 1);
	EXPECT_EQ(face->GetTileNodeId(), tileId) << "placed anew from its node id";
	EXPECT_EQ(face->GetTileInstances().GetInstanceCount(), placed);

	// A new slot drops the placed tiles and the material set.
	face->SetMaterialSetIndex(2);
	face->SetTileSetMapIndex(face->GetTileSetMapIndex());
	EXPECT_EQ(face->GetMaterialSetIndex(), 2) << "the same slot changes nothing";
	face->SetTileSetMapIndex(1);
	EXPECT_FALSE(face->HasTileInstances());
	EXPECT_EQ(face->GetMaterialSetIndex(), 0);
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
		EXPECT_NEAR(face->GetFitDeformation().m_flCornerValue[k], expected, 1e-4f) << k;
		EXPECT_NEAR(face->GetFitDeformation().m_vXAxis[k].x, 1.0f, 1e-4f) << k;
		EXPECT_NEAR(face->GetFitDeformation().m_vYAxis[k].y, 1.0f, 1e-4f) << k;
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
	const Vector corner0 = Matrix3x4TransformPoint(face->GetFitFrame(), face->GetFitDeformation().m_vOrigin[0]);
	EXPECT_NEAR((corner0 - quad.Corner(2)).Length(), 0.0f, 1e-3f);
	EXPECT_GT((corner0 - start).Length(), 1.0f);

	// Height scale 0 collapses offsets and normals but keeps the axes.
	face->SetRotationAndMirror(0, false);
	m_pManager->SetTileHeightScale(0.0f);
	m_pManager->RefitAllFaces();
	for (int k = 0; k < 4; ++k)
	{
		EXPECT_EQ(face->GetFitDeformation().m_vZAxis[k].Length(), 0.0f) << k;
		EXPECT_EQ(face->GetFitDeformation().m_vExtraDirection[k].Length(), 0.0f) << k;
		EXPECT_NEAR(face->GetFitDeformation().m_vXAxis[k].x, 1.0f, 1e-4f) << k;
	}
}

// Faces with coincident or collinear corners still get a fit the renderer can use: every number of the fit frame
// and of the deformation record stays finite, and the placed instances sit at finite places.
bool TileFitValuesFinite(const CTileMeshFace& face)
{
	const matrix3x4_t& frame = face.GetFitFrame();
	for (int r = 0; r < 3; ++r)
	{
		for (int c = 0; c < 4; ++c)
		{
			if (!std::isfinite(frame[r][c]))
				return false;
		}
	}
	const auto finite = [](const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
	const TileFaceCornerFrames& d = face.GetFitDeformation();
	for (int k = 0; k < 4; ++k)
	{
		if (!finite(d.m_vXAxis[k]) || !finite(d.m_vYAxis[k]) || !finite(d.m_vZAxis[k]) ||
			!finite(d.m_vExtraDirection[k]) || !finite(d.m_vOrigin[k]) || !std::isfinite(d.m_flCornerValue[k]))
			return false;
	}
	const CTileInstanceSet& tiles = face.GetTileInstances();
	for (int i = 0; i < tiles.GetInstanceCount(); ++i)
	{
		if (!finite(tiles.GetInstance(i)->GetOrigin()))
			return false;
	}
	return true;
}

TEST_F(TileMeshFaceTest, DegenerateFacesGetAFiniteFit)
{
	ASSERT_NE(LoadBaseTileSet(), nullptr);
	const struct
	{
		const char* m_pszName;
		std::vector<Vector> m_Corners;
	} cases[] = {
		{"two corners on one point", {{0, 0, 0}, {256, 0, 0}, {256, 0, 0}, {0, 256, 0}}},
		{"the first side of length zero", {{0, 0, 0}, {0, 0, 0}, {256, 256, 0}, {0, 256, 0}}},
		{"all corners on a line", {{0, 0, 0}, {256, 0, 0}, {512, 0, 0}, {768, 0, 0}}},
		{"all corners on one point", {{64, 64, 0}, {64, 64, 0}, {64, 64, 0}, {64, 64, 0}}},
	};
	for (const auto& c : cases)
	{
		m_pManager.reset();
		ASSERT_NE(MakeTileMeshNode(c.m_Corners, {{0, 1, 2, 3}}), nullptr) << c.m_pszName;
		UpdateAllTileFaces(m_pManager.get(), TILE_PICK_KEEP_CURRENT);
		CTileMeshFace* face = Face(0);
		ASSERT_NE(face, nullptr) << c.m_pszName;
		EXPECT_TRUE(TileFitValuesFinite(*face)) << c.m_pszName;
		// A fit asked for again at every rotation, as a changed rotation would, stays finite too.
		TileMeshFaceQuad_t quad;
		ASSERT_TRUE(ComputeFaceQuad(m_pNode->GetMesh(), face->GetFaceHandle(), &quad)) << c.m_pszName;
		matrix3x4_t identity;
		SetIdentityMatrix3x4(identity);
		for (int rotation = 0; rotation < 4; ++rotation)
		{
			face->SetRotationAndMirror(rotation, rotation == 3);
			FitTileToFace(m_pManager.get(), face, identity, quad, 1.0f, true, true, false);
			EXPECT_TRUE(TileFitValuesFinite(*face)) << c.m_pszName << " rotation " << rotation;
		}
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

namespace
{
TEST_F(TileMeshFaceTest, SplitFacesInheritTheStateOfTheFaceTheyCameFrom)
{
	ASSERT_NE(LoadBaseTileSet(), nullptr);
	// A 512 x 256 face with a vertex in the middle of its long sides, split between them.
	ASSERT_NE(MakeTileMeshNode({{0, 0, 0}, {256, 0, 0}, {512, 0, 0}, {512, 256, 0}, {256, 256, 0}, {0, 256, 0}},
				  {{0, 1, 2, 3, 4, 5}}),
		nullptr);
	UpdateAllTileFaces(m_pManager.get(), TILE_PICK_KEEP_CURRENT);
	ASSERT_NE(Face(0), nullptr);
	Face(0)->SetProperty("mood", "calm");
	Face(0)->SetMaterialSetIndex(1);

	CDravikPolyMesh& mesh = m_pNode->GetMesh();
	CPolygonMeshEditRecord record("Split", false, true);
	ASSERT_TRUE(mesh.BeginEdit(&record));
	EdgeHandle_t edge;
	ASSERT_TRUE(mesh.AddEdgeToFace(m_Built.m_Faces[0], m_Built.m_Vertices[1], m_Built.m_Vertices[4], &edge));
	mesh.EndEdit(&record);
	m_pManager->OnMeshChanged(record);

	ASSERT_EQ(mesh.GetFaceCount(), 2);
	ASSERT_EQ(m_pManager->GetFaceCount(), 2);
	for (int i = 0; i < m_pManager->GetFaceCount(); ++i)
	{
		const CTileMeshFace* face = m_pManager->GetFace(i);
		EXPECT_TRUE(m_pManager->IsLiveFace(face->GetFaceHandle())) << i;
		EXPECT_STREQ(face->GetProperty("mood"), "calm") << i;
		EXPECT_EQ(face->GetMaterialSetIndex(), 1) << i;
		EXPECT_NE(face->GetTileInstances().GetTileRoot(), nullptr) << i;
	}
}
} // namespace

namespace
{
// The fold edge of two faces meeting at 40 degrees, classified with the tile set of the faces' map.
std::string TileMeshFaceFoldValue(CTileMeshFaceManager& manager, const FaceHandle_t& face)
{
	TileMeshFaceQuad_t quad;
	EXPECT_TRUE(ComputeFaceQuad(*manager.GetMesh(), face, &quad));
	CTileMeshFace* record = manager.FindOrCreateFace(face, nullptr);
	TilePropertyQuery_t entry;
	ComputeEdgeConvexity(&entry, &manager, record, quad);
	for (int k = 0; k < 4; ++k)
	{
		if ((quad.Corner(k) + quad.Corner(k + 1)).x == 512.0f)
			return entry.m_pszValues[TILE_COMPONENT_EDGE0 + k];
	}
	return "(no fold side)";
}

TEST_F(TileMeshFaceTest, TheTileSetsConvexityAngleDecidesWhetherAFoldIsFlat)
{
	ASSERT_NE(LoadBaseTileSet([](CMapTileSet* set) { set->SetConvexityAngle(30.0f); }), nullptr);
	ASSERT_FLOAT_EQ(m_pTileObject->FindTileSetByName("base")->GetConvexityAngle(), 30.0f);
	const float angle = 40.0f * 3.14159265f / 180.0f;
	ASSERT_NE(MakeTileMeshNode({{0, 0, 0}, {256, 0, 0}, {256, 256, 0}, {0, 256, 0},
								   {256 + 256 * std::cos(angle), 0, 256 * std::sin(angle)},
								   {256 + 256 * std::cos(angle), 256, 256 * std::sin(angle)}},
				  {{0, 1, 2, 3}, {1, 4, 5, 2}}),
		nullptr);
	// The second face bends up: seen from the first, the fold is concave at 30 degrees.
	EXPECT_EQ(TileMeshFaceFoldValue(*m_pManager, m_Built.m_Faces[0]), "concave");
	// Without the tile set (the face on a slot the node does not have) the default 45 degrees makes it flat.
	m_pManager->FindOrCreateFace(m_Built.m_Faces[0], nullptr)->SetTileSetMapIndex(3);
	EXPECT_EQ(TileMeshFaceFoldValue(*m_pManager, m_Built.m_Faces[0]), "flat");
}
} // namespace

namespace
{
TEST_F(TileMeshFaceTest, MergedFacesTakeSlotZeroOrTheirMappedSlot)
{
	ASSERT_NE(LoadBaseTileSet(), nullptr);
	ASSERT_NE(MakeTileMeshNode({{0, 0, 0}, {256, 0, 0}, {256, 256, 0}, {0, 256, 0}, {512, 0, 0}, {512, 256, 0}},
				  {{0, 1, 2, 3}, {1, 4, 5, 2}}),
		nullptr);
	CDravikPolyMesh otherMesh;
	const DravikMeshTest::Built_t other = DravikMeshTest::QuadStrip(otherMesh, 2);
	CTileMeshFaceManager otherManager(nullptr, &otherMesh);
	CTileMeshFace* onSlotOne = otherManager.FindOrCreateFace(other.m_Faces[0], nullptr);
	onSlotOne->SetTileSetMapIndex(1);
	onSlotOne->SetProperty("mood", "calm");
	otherManager.FindOrCreateFace(other.m_Faces[1], nullptr)->SetProperty("mood", "wild");
	CUtlVector<FaceHandle_t> faceMap;
	for (int i = 0; i < 2; ++i)
	{
		faceMap.AddToTail(other.m_Faces[size_t(i)]);
		faceMap.AddToTail(m_Built.m_Faces[size_t(i)]);
	}

	m_pManager->MergeFaces(otherManager, faceMap, CUtlVector<int32>());
	ASSERT_NE(Face(0), nullptr);
	ASSERT_NE(Face(1), nullptr);
	EXPECT_EQ(Face(0)->GetTileSetMapIndex(), 0);
	EXPECT_STREQ(Face(0)->GetProperty("mood"), "calm");
	EXPECT_STREQ(Face(1)->GetProperty("mood"), "wild");

	// With a slot map, a face whose old slot has no entry is not taken over.
	m_pManager->RemoveFaceRecord(m_Built.m_Faces[0]);
	m_pManager->RemoveFaceRecord(m_Built.m_Faces[1]);
	CUtlVector<int32> slotMap;
	slotMap.AddToTail(0);
	m_pManager->MergeFaces(otherManager, faceMap, slotMap);
	EXPECT_EQ(Face(0), nullptr);
	ASSERT_NE(Face(1), nullptr);
	EXPECT_STREQ(Face(1)->GetProperty("mood"), "wild");
}

TEST(TileMeshFaceRecords, RemovalsLeaveTheLastRecordInTheFreedPlace)
{
	// Records removed in a scrambled order, some made again: after every step the list is what moving the last
	// record into the freed place gives, and every listed record is the one its handle finds.
	CDravikPolyMesh mesh;
	const DravikMeshTest::Built_t built = DravikMeshTest::QuadStrip(mesh, 8);
	CTileMeshFaceManager manager(nullptr, &mesh);
	std::vector<int> expected;
	for (int i = 0; i < 8; ++i)
	{
		manager.FindOrCreateFace(built.m_Faces[size_t(i)], nullptr);
		expected.push_back(i);
	}
	const auto check = [&](const char* step) {
		ASSERT_EQ(manager.GetFaceCount(), int(expected.size())) << step;
		for (size_t k = 0; k < expected.size(); ++k)
		{
			const FaceHandle_t& handle = built.m_Faces[size_t(expected[k])];
			EXPECT_EQ(manager.GetFace(int(k))->GetFaceHandle(), handle) << step << " place " << k;
			EXPECT_EQ(manager.FindFace(handle), manager.GetFace(int(k))) << step << " place " << k;
		}
	};
	const auto remove = [&](int face) {
		manager.RemoveFaceRecord(built.m_Faces[size_t(face)]);
		const auto at = std::find(expected.begin(), expected.end(), face);
		if (at == expected.end())
			return;
		*at = expected.back();
		expected.pop_back();
	};
	const int steps[] = {3, 0, 7, 3, 5, -1, 1, 6, -2, 4, 2};
	for (int step : steps)
	{
		if (step == -1 || step == -2)
		{
			// Faces 3 and 0 come back at the end of the list, then 7.
			for (int face : step == -1 ? std::vector<int>{3, 0} : std::vector<int>{7})
			{
				manager.FindOrCreateFace(built.m_Faces[size_t(face)], nullptr);
				expected.push_back(face);
			}
		}
		else
			remove(step);
		check(std::to_string(step).c_str());
	}
}

TEST_F(TileMeshFaceTest, AMergedFaceListedTwiceTakesItsFirstPair)
{
	ASSERT_NE(LoadBaseTileSet(), nullptr);
	ASSERT_NE(MakeTileMeshNode({{0, 0, 0}, {256, 0, 0}, {256, 256, 0}, {0, 256, 0}, {512, 0, 0}, {512, 256, 0}},
				  {{0, 1, 2, 3}, {1, 4, 5, 2}}),
		nullptr);
	CDravikPolyMesh otherMesh;
	const DravikMeshTest::Built_t other = DravikMeshTest::QuadStrip(otherMesh, 1);
	CTileMeshFaceManager otherManager(nullptr, &otherMesh);
	otherManager.FindOrCreateFace(other.m_Faces[0], nullptr)->SetProperty("mood", "calm");
	CUtlVector<FaceHandle_t> faceMap;
	for (int i : {1, 0})
	{
		faceMap.AddToTail(other.m_Faces[0]);
		faceMap.AddToTail(m_Built.m_Faces[size_t(i)]);
	}
	m_pManager->MergeFaces(otherManager, faceMap, CUtlVector<int32>());
	ASSERT_NE(Face(1), nullptr);
	EXPECT_STREQ(Face(1)->GetProperty("mood"), "calm");
	EXPECT_EQ(Face(0), nullptr);
}

TEST_F(TileMeshFaceTest, CopyingEqualFacesLeavesTheirTilesAlone)
{
	ASSERT_NE(LoadBaseTileSet(), nullptr);
	ASSERT_NE(MakeTileMeshNode(kTileMeshFacePositions, kTileMeshFaceLoops), nullptr);
	RandomSeed(11);
	UpdateAllTileFaces(m_pManager.get(), TILE_PICK_KEEP_CURRENT);
	// A second manager over the same node and mesh, copied from the first, then the first copied back from it.
	CTileMeshFaceManager copy(m_pNode, &m_pNode->GetMesh());
	copy.SetBinding(nullptr, m_pDoc.get(), m_pInstanceParent);
	const TileMeshSlot_t slot{kInvalidTileSetMapHandle, m_pTileObject, nullptr};
	copy.SetTileSetMapSlots(&slot, 1);
	copy.CopyFaces(*m_pManager);
	ASSERT_EQ(copy.GetFaceCount(), m_pManager->GetFaceCount());
	std::vector<CMapPrefabSubInstance*> before;
	for (int i = 0; i < 2; ++i)
	{
		ASSERT_GT(Face(i)->GetTileInstances().GetInstanceCount(), 0);
		before.push_back(Face(i)->GetTileInstances().GetInstance(0));
		const CTileMeshFace* copied = copy.FindFace(m_Built.m_Faces[size_t(i)]);
		ASSERT_NE(copied, nullptr);
		EXPECT_EQ(copied->GetTileInstances().GetDesc().m_Nodes.Count(),
			Face(i)->GetTileInstances().GetDesc().m_Nodes.Count());
		EXPECT_TRUE(copied->PropertiesEqual(*Face(i)));
	}
	m_pManager->CopyFaces(copy);
	for (int i = 0; i < 2; ++i)
		EXPECT_EQ(Face(i)->GetTileInstances().GetInstance(0), before[size_t(i)]) << i;
}
} // namespace

namespace
{
// Every box the document reports, in one region that takes everything.
class CTileMeshFaceBoundsListener : public IMapBoundsListener
{
public:
	void GetWatchedRegions(CUtlVector<MapBoundsRegion_t>* out) override { out->AddToTail(MapBoundsRegion_t{}); }
	bool RegionIntersects(const MapBoundsRegion_t&, const BoundingBox_t&) override { return true; }
	void OnRegionChanged(const MapBoundsRegion_t&, const BoundingBox_t& box) override { m_Boxes.push_back(box); }
	std::vector<BoundingBox_t> m_Boxes;
};

TEST_F(TileMeshFaceTest, FittingInADocumentReportsWhereTheTilesWentAsChanged)
{
	ASSERT_NE(LoadBaseTileSet(), nullptr);
	ASSERT_NE(MakeTileMeshNode({{1024, 0, 0}, {1280, 0, 0}, {1280, 256, 0}, {1024, 256, 0}}, {{0, 1, 2, 3}}), nullptr);
	CTileMeshFaceBoundsListener listener;
	m_pDoc->AddBoundsListener(&listener);
	CMapDoc::DispatchChangedBounds(m_pDoc.get());
	listener.m_Boxes.clear();
	UpdateAllTileFaces(m_pManager.get(), TILE_PICK_KEEP_CURRENT);
	CMapDoc::DispatchChangedBounds(m_pDoc.get());
	m_pDoc->RemoveBoundsListener(&listener);
	ASSERT_NE(TileOf(0), nullptr);
	const BoundingBox_t placed = Face(0)->GetTileInstances().GetBounds();
	ASSERT_TRUE(placed.IsValid());
	bool reported = false;
	for (const BoundingBox_t& box : listener.m_Boxes)
		reported = reported || (box.m_vMinBounds == placed.m_vMinBounds && box.m_vMaxBounds == placed.m_vMaxBounds);
	EXPECT_TRUE(reported) << listener.m_Boxes.size() << " boxes";
}
} // namespace

namespace
{
TEST_F(TileMeshFaceTest, AnotherMaterialSetGivesTheTileMeshesInstanceOverrides)
{
	CMapTileSet* set = LoadBaseTileSet();
	ASSERT_NE(set, nullptr);
	ASSERT_GE(set->GetMaterialSetCount(), 2);
	ASSERT_NE(MakeTileMeshNode({{0, 0, 0}, {256, 0, 0}, {256, 256, 0}, {0, 256, 0}}, {{0, 1, 2, 3}}), nullptr);
	UpdateAllTileFaces(m_pManager.get(), TILE_PICK_KEEP_CURRENT);
	const CMapNode* tile = TileOf(0);
	ASSERT_NE(tile, nullptr);
	ASSERT_EQ(tile->GetChildCount(), 1);
	auto* tileMesh = dynamic_cast<CMapMeshBase*>(tile->GetChild(0));
	ASSERT_NE(tileMesh, nullptr);
	// The tile set's own materials: nothing is remapped, no per-instance data is made.
	EXPECT_EQ(tileMesh->GetInstanceDataCount(), 0);
	Face(0)->SetMaterialSetIndex(1);
	m_pManager->ApplyMaterialSet(Face(0), set);
	EXPECT_GT(tileMesh->GetInstanceDataCount(), 0);
}
} // namespace
