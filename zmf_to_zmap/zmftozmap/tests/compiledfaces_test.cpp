// Compiled faces into world meshes: which faces stay out, who owns a face, triangles, merging and the face sets.
#include "compiledfacestestsupport.h"

#include "../compiledgeometry.h"

#include <datamodel/datamodel.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <quarn1importlib/importsettings.h>
#include <zmftozmap/zmftozmap.h>

#include <meshutils/polygonmeshstreams.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace
{
// Brushes 0-1 world, 2-3 a func_detail, 4 a func_door, 5 a func_wall; entity 3 claims brushes past the brush count.
const char* const kZmfCfEntities = "{\n\"classname\" \"worldspawn\"\n}\n"
                                   "{\n\"classname\" \"func_detail\"\n\"firstbrush\" \"2\"\n\"numbrushes\" \"2\"\n}\n"
                                   "{\n\"classname\" \"func_door\"\n\"firstbrush\" \"4\"\n\"numbrushes\" \"1\"\n}\n"
                                   "{\n\"classname\" \"func_breakable\"\n\"firstbrush\" \"5\"\n\"numbrushes\" \"9\"\n}\n"
                                   "{\n\"classname\" \"func_wall\"\n\"firstbrush\" \"5\"\n\"numbrushes\" \"1\"\n}\n";
} // namespace

TEST_F(ZmfCompiledMapTest, FaceOwnersComeFromTheEntitiesBrushRanges)
{
	bsptest::CCompiledMapWriter writer;
	writer.SetBrushCount(6);
	writer.AddFace(Square(0, 0, 0, "a", {0}));
	writer.AddFace(Square(0, 0, 0, "a", {1, 3}));
	writer.AddFace(Square(0, 0, 0, "a", {5}));
	writer.AddFace(Square(0, 0, 0, "a"));
	writer.SetEntityText(kZmfCfEntities);
	LoadCompiledMap(writer);

	EXPECT_EQ(FindBrushEntityClassOfFace(0), nullptr);
	EXPECT_STREQ(FindBrushEntityClassOfFace(1), "func_detail");
	// The func_breakable's range runs past the brush count, so it owns nothing.
	EXPECT_STREQ(FindBrushEntityClassOfFace(2), "func_wall");
	EXPECT_FALSE(IsFaceInBrushEntityClass(2, "func_breakable"));
	EXPECT_TRUE(IsFaceInBrushEntityClass(1, "func_detail"));
	EXPECT_FALSE(IsFaceInBrushEntityClass(1, "FUNC_DETAIL"));
	EXPECT_EQ(FindBrushEntityClassOfFace(3), nullptr); // a face without brushes has no owner
}

TEST_F(ZmfCompiledMapTest, BrushRangesBeyondTheIntRangeOwnNothing)
{
	// Damaged entities whose numbers, read wrapped, would name brush 0 and one brush.
	bsptest::CCompiledMapWriter writer;
	writer.SetBrushCount(2);
	writer.AddFace(Square(0, 0, 0, "brick/wall", {0}));
	writer.SetEntityText("{\n\"classname\" \"worldspawn\"\n}\n"
	                     "{\n\"classname\" \"func_door\"\n\"firstbrush\" \"4294967296\"\n\"numbrushes\" \"1\"\n}\n"
	                     "{\n\"classname\" \"func_brush\"\n\"firstbrush\" \"0\"\n\"numbrushes\" \"4294967297\"\n}\n");
	LoadCompiledMap(writer);

	EXPECT_EQ(FindBrushEntityClassOfFace(0), nullptr);
	EXPECT_FALSE(IsFaceInBrushEntityClass(0, "func_door"));
	EXPECT_FALSE(IsFaceInBrushEntityClass(0, "func_brush"));
	CZMFtoZMAP converter;
	EXPECT_FALSE(ShouldDropCompiledFace(converter, 0));
}

TEST_F(ZmfCompiledMapTest, FacesLeftOutOfTheWorld)
{
	struct Case_t
	{
		const char* m_pName;
		bsptest::FaceDesc_t m_Face;
		bool m_bDropped;
	};
	auto flagged = [](int flags)
	{
		bsptest::FaceDesc_t face = Square(0, 0, 0, "brick/wall", {0});
		face.m_nTexInfoFlags = flags;
		return face;
	};
	bsptest::FaceDesc_t displaced = Square(0, 0, 0, "brick/wall", {0});
	displaced.m_nDispInfo = 0;
	const Case_t cases[] = {
	    {"plain", Square(0, 0, 0, "brick/wall", {0}), false},
	    {"displacement", displaced, true},
	    {"water brush", Square(0, 0, 0, "brick/wall", {1}), true},
	    {"trigger word", Square(0, 0, 0, "tools/ToolsTrigger", {0}), true},
	    {"blocklight word", Square(0, 0, 0, "maps/town_x/tools/toolsblocklight_1_2_3", {0}), true},
	    {"hint word", Square(0, 0, 0, "tools/toolshint", {0}), true},
	    {"flag 0x40", flagged(0x40), true},
	    {"flag 0x100", flagged(0x100), true},
	    {"flag 0x200", flagged(0x200), true},
	    {"flag 0x1000", flagged(0x1000), true},
	    {"flag 0x8000", flagged(0x8000), true},
	    {"nodraw flag stays", flagged(0x80), false},
	    {"door", Square(0, 0, 0, "brick/wall", {4}), true},
	    {"detail stays", Square(0, 0, 0, "brick/wall", {2}), false},
	};
	bsptest::CCompiledMapWriter writer;
	writer.SetBrushCount(6);
	writer.AddDisplacement(2);
	for (const Case_t& c : cases)
		writer.AddFace(c.m_Face);
	writer.SetEntityText(kZmfCfEntities);
	LoadCompiledMap(writer);
	CZMFtoZMAP converter;
	converter.m_WaterBrushes.AddToTail(1);
	for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
	{
		SCOPED_TRACE(cases[i].m_pName);
		EXPECT_EQ(ShouldDropCompiledFace(converter, i), cases[i].m_bDropped);
	}
}

TEST_F(ZmfCompiledMapTest, AFaceWithAnyWaterBrushIsDropped)
{
	// The water list holds its brushes in the order the faces named them, not sorted.
	struct Case_t
	{
		std::vector<int> m_Brushes;
		bool m_bDropped;
	};
	const Case_t cases[] = {
	    {{0}, false},    {{9}, true},       {{2}, true},     {{6}, true},    {{3, 4}, false},
	    {{4, 9}, true},  {{8, 7, 2}, true}, {{1, 5}, false}, {{10}, false},  {{}, false},
	};
	bsptest::CCompiledMapWriter writer;
	writer.SetBrushCount(12);
	for (const Case_t& c : cases)
		writer.AddFace(Square(0, 0, 0, "brick/wall", c.m_Brushes));
	writer.SetEntityText("{\n\"classname\" \"worldspawn\"\n}\n");
	LoadCompiledMap(writer);
	CZMFtoZMAP converter;
	for (int32 brush : {9, 2, 6})
		converter.m_WaterBrushes.AddToTail(brush);
	for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
	{
		SCOPED_TRACE(i);
		EXPECT_EQ(ShouldDropCompiledFace(converter, i), cases[i].m_bDropped);
	}
}

TEST_F(ZmfCompiledMapTest, KeptFacesBecomeMergedWorldAndDetailMeshes)
{
	SetMapMode(1);
	SetMergeInstances(false);
	bsptest::CCompiledMapWriter writer;
	writer.SetBrushCount(6);
	// Two world squares sharing an edge, a water square, a detail square and a toolsnodraw square of a func_wall.
	writer.AddFace(Square(0, 0, 0, "brick/wall", {0}));
	writer.AddFace(Square(64, 0, 0, "brick/wall", {0}));
	writer.AddFace(Square(0, 200, 0, "nature/water_river", {1}));
	writer.AddFace(Square(0, 400, 0, "wood/beam", {2}));
	writer.AddFace(Square(0, 600, 0, "tools/toolsnodraw", {5}));
	writer.SetEntityText(kZmfCfEntities);
	LoadCompiledMap(writer);
	// The fixture's old water material makes brush 1 a water brush.
	InstallFixtureMod();

	CZMFtoZMAP converter;
	converter.m_pDoc = NewDocument();
	CMapNode* world = converter.m_pDoc->GetWorld();
	converter.BuildMeshesFromCompiledFaces(world);

	const std::vector<CMapMesh*> meshes = MeshesUnder(world);
	// Each square gave two triangles: the merge joins the world pieces into one mesh per connected surface.
	EXPECT_EQ(FaceCountOf(meshes), 8);
	CSelectionSetManager* sets = converter.m_pDoc->GetRootElement()->GetSelectionSetManager();
	CMapSelectionSet* faceSet = sets->FindSelectionSet("bsp faces", nullptr);
	CMapSelectionSet* detailSet = sets->FindSelectionSet("bsp func_detail faces", nullptr);
	ASSERT_NE(faceSet, nullptr);
	ASSERT_NE(detailSet, nullptr);
	int detailMeshes = 0, worldFaces = 0;
	for (CMapMesh* mesh : meshes)
	{
		CUtlVector<CMapSelectionSet*> holding;
		sets->CollectSetsContainingObject(mesh, &holding);
		ASSERT_EQ(holding.Count(), 1);
		if (holding[0] == detailSet)
		{
			++detailMeshes;
			EXPECT_TRUE(mesh->GetVisExclude());
			EXPECT_STREQ(mesh->GetMesh().GetFaceMaterialName(mesh->GetMesh().GetFirstFace()), "materials/wood/beam.zmat");
		}
		else
		{
			EXPECT_EQ(holding[0], faceSet);
			EXPECT_FALSE(mesh->GetVisExclude());
			worldFaces += mesh->GetMesh().GetFaceCount();
		}
	}
	EXPECT_EQ(detailMeshes, 1);
	EXPECT_EQ(worldFaces, 6);
	// The two adjacent world squares became one mesh; the nodraw square stays apart: three world meshes would
	// mean no merge took place.
	EXPECT_EQ(meshes.size(), 3u);
	EXPECT_NE(Logged().find("Possible source of unwanted faces from bsp, found toolsnodraw in func_wall"),
	          std::string::npos);
	// The water brush's face was dropped before its material was asked for.
	EXPECT_EQ(converter.m_WaterBrushes.Count(), 1);
	for (const CUtlString& material : converter.m_ReferencedMaterials)
		EXPECT_STRNE(material.Get(), "materials/nature/water_river.zmt");
}

TEST_F(ZmfCompiledMapTest, InstanceMergingMakesNoFaceSets)
{
	SetMapMode(1);
	bsptest::CCompiledMapWriter writer;
	writer.AddFace(Square(0, 0, 0, "brick/wall"));
	LoadCompiledMap(writer);
	CZMFtoZMAP converter;
	converter.m_pDoc = NewDocument();
	converter.BuildMeshesFromCompiledFaces(converter.m_pDoc->GetWorld());
	EXPECT_EQ(FaceCountOf(MeshesUnder(converter.m_pDoc->GetWorld())), 2);
	CSelectionSetManager* sets = converter.m_pDoc->GetRootElement()->GetSelectionSetManager();
	EXPECT_EQ(sets->FindSelectionSet("bsp faces", nullptr), nullptr);
	EXPECT_EQ(sets->FindSelectionSet("bsp func_detail faces", nullptr), nullptr);
}

TEST_F(ZmfCompiledMapTest, TrianglesFromPrimitivesFansAndTheAreaLimit)
{
	bsptest::CCompiledMapWriter writer;
	bsptest::FaceDesc_t strip = Square(0, 0, 0, "brick/wall");
	strip.m_PrimitiveIndices = {0, 1, 2, 0, 2, 3, 0, 2, 9}; // the last triangle names a corner the face lacks
	writer.AddFace(strip);
	bsptest::FaceDesc_t tiny;
	tiny.m_Points = {{500, 0, 0}, {501, 0, 0}, {501, 1, 0}, {500, 1, 0}}; // triangles of area 0.5
	tiny.m_pMaterial = "brick/wall";
	writer.AddFace(tiny);
	bsptest::FaceDesc_t pentagon;
	pentagon.m_Points = {{900, 0, 0}, {964, 0, 0}, {990, 40, 0}, {932, 80, 0}, {874, 40, 0}};
	pentagon.m_pMaterial = "brick/wall";
	writer.AddFace(pentagon);
	LoadCompiledMap(writer);

	SetMapMode(3);
	CZMFtoZMAP converter;
	converter.m_pDoc = NewDocument();
	converter.BuildMeshesFromCompiledFaces(converter.m_pDoc->GetWorld());
	// 2 from the primitive, none from the tiny square, 3 from the pentagon's fan.
	EXPECT_EQ(FaceCountOf(MeshesUnder(converter.m_pDoc->GetWorld())), 5);
}

TEST_F(ZmfCompiledMapTest, MaterialNamesLeavingTheMaterialsFolderAreRefused)
{
	bsptest::CCompiledMapWriter writer;
	writer.AddFace(Square(0, 0, 0, "../../secret/wall"));
	writer.AddFace(Square(0, 100, 0, "/etc/wall"));
	writer.AddFace(Square(0, 200, 0, "c:/wall"));
	writer.AddFace(Square(0, 300, 0, "brick/wall..ok"));
	LoadCompiledMap(writer);
	CZMFtoZMAP converter;
	converter.m_pDoc = NewDocument();
	converter.BuildMeshesFromCompiledFaces(converter.m_pDoc->GetWorld());
	EXPECT_EQ(FaceCountOf(MeshesUnder(converter.m_pDoc->GetWorld())), 2);
	ASSERT_EQ(converter.m_ReferencedMaterials.Count(), 1);
	EXPECT_STREQ(converter.m_ReferencedMaterials[0].Get(), "materials/brick/wall..ok.zmt");
	EXPECT_NE(Logged().find("names material \"../../secret/wall\" outside the materials folder"), std::string::npos);
}

namespace
{
// The texture coordinates of every corner of the meshes, sorted.
std::vector<std::pair<float, float>> ZmfCfCornerUVs(const std::vector<CMapMesh*>& meshes)
{
	std::vector<std::pair<float, float>> uvs;
	for (CMapMesh* mesh : meshes)
	{
		const CDravikPolyMesh& poly = mesh->GetMesh();
		const CPolygonMeshComponentData& corners = poly.GetFaceVertexData();
		const Vector2D* values =
		    corners.GetStreamValues<Vector2D>(corners.GetStreamTable().GetStandardStream(PMSA_TEXCOORD));
		if (!values)
			continue;
		// Corners of live faces only: the corner data keeps slots of faces a rebuild let go.
		for (FaceHandle_t face = poly.GetFirstFace(); face.HasIndex(); face = poly.GetNextFace(face))
		{
			const HalfEdgeHandle_t first = poly.GetFaceFirstHalfEdge(face);
			HalfEdgeHandle_t corner = first;
			do
			{
				const Vector2D& uv = values[poly.GetFaceVertexDataIndex(corner)];
				uvs.emplace_back(uv.x, uv.y);
				corner = poly.GetHalfEdgeNext(corner);
			} while (corner != first && corner.HasIndex());
		}
	}
	std::sort(uvs.begin(), uvs.end());
	return uvs;
}
} // namespace

TEST_F(ZmfCompiledMapTest, TextureCoordinatesUseTheTextureSizeOrTheMaterialsMappingSize)
{
	struct Case_t
	{
		int m_nWidth, m_nHeight;
		float m_flOffsetU;
		std::vector<std::pair<float, float>> m_UVs;
		float m_flAxisUx = 1.0f;
	};
	const float noNumber = std::nanf("");
	const float endless = std::numeric_limits<float>::infinity();
	const Case_t cases[] = {
	    {32, 16, 0, {{0, 0}, {2, 0}, {2, 4}}},
	    {32, 16, 16, {{0.5f, 0}, {2.5f, 0}, {2.5f, 4}}},
	    // Divided by the size, not multiplied by its rounded reciprocal: 80 / 3 and 80 * (1 / 3) differ in float.
	    {3, 6, 16, {{16.0f / 3, 0}, {80.0f / 3, 0}, {80.0f / 3, 64.0f / 6}}},
	    // No texture size: the material's mapping size, 16 x 16 for a material that cannot be opened.
	    {0, 16, 0, {{0, 0}, {4, 0}, {4, 4}}},
	    // A damaged u axis or offset: u is 0 at every corner instead of a non-number; v maps as before.
	    {32, 16, 0, {{0, 0}, {0, 0}, {0, 4}}, noNumber},
	    {32, 16, endless, {{0, 0}, {0, 0}, {0, 4}}},
	    {0, 16, noNumber, {{0, 0}, {0, 0}, {0, 4}}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.m_nWidth << " x " << c.m_nHeight);
		CompiledMapReader::UnloadCompiledMap();
		bsptest::CCompiledMapWriter writer;
		bsptest::FaceDesc_t face;
		face.m_Points = {{0, 0, 0}, {64, 0, 0}, {64, 64, 0}};
		face.m_pMaterial = "brick/unsized";
		face.m_nTexWidth = c.m_nWidth;
		face.m_nTexHeight = c.m_nHeight;
		face.m_TextureVecs[0][0] = c.m_flAxisUx;
		face.m_TextureVecs[0][3] = c.m_flOffsetU;
		writer.AddFace(face);
		LoadCompiledMap(writer);
		CZMFtoZMAP converter;
		converter.m_pDoc = NewDocument();
		converter.BuildMeshesFromCompiledFaces(converter.m_pDoc->GetWorld());
		EXPECT_EQ(ZmfCfCornerUVs(MeshesUnder(converter.m_pDoc->GetWorld())), c.m_UVs);
		converter.m_pDoc = nullptr;
	}
}

TEST_F(ZmfCompiledMapTest, NodrawFaceOfADetailBrushStaysWithoutAMessage)
{
	bsptest::CCompiledMapWriter writer;
	writer.SetBrushCount(6);
	writer.AddFace(Square(0, 0, 0, "tools/toolsnodraw", {2}));
	writer.SetEntityText(kZmfCfEntities);
	LoadCompiledMap(writer);
	CZMFtoZMAP converter;
	converter.m_pDoc = NewDocument();
	converter.BuildMeshesFromCompiledFaces(converter.m_pDoc->GetWorld());
	EXPECT_EQ(FaceCountOf(MeshesUnder(converter.m_pDoc->GetWorld())), 2);
	EXPECT_EQ(Logged().find("Possible source of unwanted faces"), std::string::npos);
}

TEST_F(ZmfCompiledMapTest, MergedMeshesKeepTheIdsAndOrderOfBuildingAndNoMergedAwayMeshLives)
{
	SetMapMode(1);
	SetMergeInstances(false);
	bsptest::CCompiledMapWriter writer;
	writer.SetBrushCount(6);
	// Built in this order, two triangles a square, one id a triangle: world square A1, detail square D, world square
	// A2 beside A1, and world square B on its own.
	writer.AddFace(Square(0, 0, 0, "brick/wall", {0}));
	writer.AddFace(Square(0, 400, 0, "wood/beam", {2}));
	writer.AddFace(Square(64, 0, 0, "brick/wall", {0}));
	writer.AddFace(Square(0, 800, 0, "brick/wall", {1}));
	writer.SetEntityText(kZmfCfEntities);
	LoadCompiledMap(writer);

	CZMFtoZMAP converter;
	converter.m_pDoc = NewDocument();
	CMapWorld* world = converter.m_pDoc->GetWorld();
	CMapMesh* earlier = CreateMapMesh(converter.m_pDoc->GetFileId(), "", __FILE__, __LINE__);
	converter.m_pDoc->AddObject(earlier, world);
	const int32 firstId = world->TakeNextNodeID() + 1;
	converter.BuildMeshesFromCompiledFaces(world);

	// Each surface is the triangle of it the merge kept (for A the first of A2), with the id that triangle took when
	// built and in the place it was built, after what the world held before: as if every triangle had joined the
	// world when built and the merged-away ones had left it again. Every triangle took an id, in building order.
	const std::vector<CMapMesh*> meshes = MeshesUnder(world);
	ASSERT_EQ(meshes.size(), 4u);
	EXPECT_EQ(meshes[0], earlier);
	const struct
	{
		int32 m_nId;
		int m_nFaces;
		bool m_bDetail;
	} expected[] = {{firstId + 2, 2, true}, {firstId + 4, 4, false}, {firstId + 6, 2, false}};
	for (int i = 0; i < 3; ++i)
	{
		SCOPED_TRACE(i);
		CMapMesh* mesh = meshes[i + 1];
		EXPECT_EQ(mesh->GetNodeID(), expected[i].m_nId);
		EXPECT_EQ(mesh->GetMesh().GetFaceCount(), expected[i].m_nFaces);
		EXPECT_EQ(mesh->GetVisExclude(), expected[i].m_bDetail);
		EXPECT_EQ(mesh->GetWorld(), world);
		EXPECT_NE(mesh->GetReferenceID(), 0u);
		EXPECT_EQ(world->FindNodeByReferenceID(mesh->GetReferenceID()), mesh);
	}
	EXPECT_EQ(world->TakeNextNodeID(), firstId + 8);

	// The five triangles merged away are gone, not left as elements outside the document.
	int liveMeshes = 0;
	for (DmElementHandle_t h = g_pDataModel->FirstAllocatedElement(); h != DMELEMENT_HANDLE_INVALID;
	     h = g_pDataModel->NextAllocatedElement(h))
		liveMeshes += dynamic_cast<CMapMesh*>(g_pDataModel->GetElement(h)) != nullptr;
	EXPECT_EQ(liveMeshes, 4);
}
