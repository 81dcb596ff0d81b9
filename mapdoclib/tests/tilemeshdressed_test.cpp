// A tile mesh dressed from a tile-set map through its node: a 4 x 4 quad side, a pentagon and a triangle; the faces
// keep their tiles through a save and a load, and the document's bake leaves real tile content and a plain mesh
// without the faces the tiles cover.
#include "dravikpolymeshtestsupport.h"
#include "hittestviewtestsupport.h"
#include "mapmeshtestsupport.h"
#include "tiletestsupport.h"

#include <mapdoclib/document/buildnumber.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/document/nodeinstancedata.h>
#include <mapdoclib/instances/mapinstancehittest.h>
#include <mapdoclib/entities/modelhelper.h>
#include <mapdoclib/instances/mapprefabsubinstance.h>
#include <mapdoclib/meshes/mapmeshbase.h>
#include <mapdoclib/overlays/gatherwalkrecorder.h>
#include <mapdoclib/tiles/maptile.h>
#include <mapdoclib/tiles/maptileset.h>
#include <mapdoclib/tiles/maptilesetelements.h>
#include <mapdoclib/tiles/maptilemesh.h>
#include <mapdoclib/tiles/tilemeshface.h>
#include <mapdoclib/tiles/tilesetmapmgr.h>
#include <plinth0/uniformrandomstream.h>
#include <testsupport/filebytes.h>
#include <toolrenderutils/hittestcontext.h>
#include <toolrenderutils/toolmodelinstance/modeloverridedata.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// Tile meshes dress faces from the tile set named "base" of each map.
constexpr const char* kTileMeshDressedMapPath = "maps/tiles/tilemesh_dressed_base.zmap";

struct TileMeshDressedFace_t
{
	int32 m_nTileNodeId = -1;
	int32 m_nRotation = 0;
	bool m_bMirrored = false;
	std::vector<float> m_Fit;

	bool operator==(const TileMeshDressedFace_t& other) const = default;
};

namespace
{
MapNodeIdList_t TileMeshIds(std::initializer_list<int32> ids)
{
	MapNodeIdList_t out;
	for (int32 id : ids)
		out.AddToTail(id);
	return out;
}

} // namespace

class TileMeshDressedTest : public TileFixtureTest
{
protected:
	// The fixture tile set under the name tile meshes look for, as a map of its own.
	void WriteBaseTileSetMap()
	{
		const std::string path = MapPath(kTileMeshDressedMapPath);
		CMapDoc doc(nullptr, 3, 0);
		ASSERT_TRUE(doc.NewMap(path.c_str()));
		CMapTileSet* set = tiletest::BuildFixtureTileSet(&doc);
		ASSERT_NE(set, nullptr);
		set->SetName("base");
		ASSERT_EQ(GetMapFileManager().SaveMapFile(&doc, 1, nullptr, false), MAP_FILE_SAVE_OK);
	}
	// A 4 x 4 side of 256-unit quads in z = 0, a pentagon and a triangle beside it, all facing +Z.
	static void BuildDressedShape(CDravikPolyMesh& mesh)
	{
		std::vector<Vector> p;
		for (int y = 0; y <= 4; ++y)
			for (int x = 0; x <= 4; ++x)
				p.push_back(Vector(256.0f * x, 256.0f * y, 0.0f));
		std::vector<std::vector<int>> faces;
		for (int y = 0; y < 4; ++y)
			for (int x = 0; x < 4; ++x)
				faces.push_back({y * 5 + x, y * 5 + x + 1, (y + 1) * 5 + x + 1, (y + 1) * 5 + x});
		const int pentagon = int(p.size());
		for (const Vector& v : {Vector(1536, 0, 0), Vector(1664, 0, 0), Vector(1792, 0, 0), Vector(1792, 256, 0),
				 Vector(1536, 256, 0)})
			p.push_back(v);
		faces.push_back({pentagon, pentagon + 1, pentagon + 2, pentagon + 3, pentagon + 4});
		const int triangle = int(p.size());
		for (const Vector& v : {Vector(2048, 0, 0), Vector(2304, 0, 0), Vector(2048, 256, 0)})
			p.push_back(v);
		faces.push_back({triangle, triangle + 1, triangle + 2});
		const DravikMeshTest::Built_t built = DravikMeshTest::Build(mesh, p, faces);
		// A mesh without a material is not kept by a load.
		mesh.AssignMaterialToFaces(built.m_Faces.data(), int(built.m_Faces.size()), "materials/dev/a.zmat");
	}
	// Each face's tile, rotation, mirror flag and fit frame, keyed by the face's dense index.
	static std::map<int, TileMeshDressedFace_t> Describe(CMapTileMesh* mesh)
	{
		std::map<int, TileMeshDressedFace_t> out;
		CTileMeshFaceManager* faces = mesh->GetFaceManager();
		for (int i = 0; i < faces->GetFaceCount(); ++i)
		{
			const CTileMeshFace* face = faces->GetFace(i);
			TileMeshDressedFace_t d;
			const CMapNode* tile = face->GetTileInstances().GetTileRoot();
			d.m_nTileNodeId = tile ? tile->GetNodeID() : -1;
			d.m_nRotation = face->GetRotation();
			d.m_bMirrored = face->IsMirrored();
			const matrix3x4_t& fit = face->GetFitFrame();
			for (int r = 0; r < 3; ++r)
				for (int c = 0; c < 4; ++c)
					d.m_Fit.push_back(fit[r][c]);
			out[mesh->GetMesh().GetFaceDataIndex(face->GetFaceHandle())] = d;
		}
		return out;
	}
	// Saves count element ids in tree order and every node draws from its node id, so the text depends on nothing
	// but the map.
	static void MakeDressedSaveReproducible(CMapRootElement* root, void*) { AssignCountingIds(root); }
	static void FixDressedRandomSeeds(CMapDoc* doc)
	{
		CMapWorld* world = doc->GetWorld();
		world->SetRandomSeed(1);
		CMapNodeIterator it;
		for (CMapNode* node = world->FirstDescendant(it); node; node = CMapNode::NextDescendant(it))
			node->SetRandomSeed(node->GetNodeID());
	}
	// The saved text with the build's own number put back to the "@BUILD@" mark the stored file holds.
	static std::string ReadDressedSave(const std::string& path)
	{
		std::string text = testsupport::ReadFileBytes(path);
		const std::string number = "\"editorbuild\" \"int\" \"" + std::to_string(GetBuildNumber()) + "\"";
		const size_t at = text.find(number);
		if (at != std::string::npos)
			text.replace(at, number.size(), "\"editorbuild\" \"int\" \"@BUILD@\"");
		return text;
	}
	// The shape in a new document, dressed from the base map with a fixed seed.
	CMapTileMesh* NewDressedMesh()
	{
		WriteBaseTileSetMap();
		NewDocument();
		RandomSeed(11);
		auto* mesh = static_cast<CMapTileMesh*>(MakeNode("CMapTileMesh", "dressed"));
		BuildDressedShape(mesh->GetMesh());
		m_pDoc->AddObject(mesh);
		mesh->SetTileSetMap(0, kTileMeshDressedMapPath);
		return mesh;
	}
	// The one node the tile of a face shows, the id list the document's world resolves it by and its placement.
	struct FaceTileContent_t
	{
		const CTileMeshFace* m_pFace = nullptr;
		CMapNode* m_pRoot = nullptr;
		CMapNode* m_pNode = nullptr;
		MapNodeIdList_t m_Key;
		CMapInstancePath m_Path;
	};
	void FindFaceTileContent(CMapTileMesh* mesh, int faceIndex, FaceTileContent_t& out)
	{
		out.m_pFace = mesh->GetFaceManager()->FindFace(mesh->GetMesh().GetFaceByRecordIndex(faceIndex));
		ASSERT_NE(out.m_pFace, nullptr);
		out.m_pRoot = out.m_pFace->GetTileInstances().GetTileRoot();
		ASSERT_NE(out.m_pRoot, nullptr);
		ASSERT_EQ(out.m_pRoot->GetChildCount(), 1);
		out.m_pNode = out.m_pRoot->GetChild(0);
		out.m_Key = TileMeshIds({mesh->GetNodeID(), faceIndex, -1, out.m_pRoot->GetNodeID(), out.m_pNode->GetNodeID()});
		ASSERT_EQ(FindNodeByIdList(m_pDoc->GetWorld(), out.m_Key, &out.m_Path), out.m_pNode);
	}
	static int CountPlaced(CMapTileMesh* mesh)
	{
		int placed = 0;
		CTileMeshFaceManager* faces = mesh->GetFaceManager();
		for (int i = 0; i < faces->GetFaceCount(); ++i)
			placed += faces->GetFace(i)->GetTileInstances().GetInstanceCount() > 0 ? 1 : 0;
		return placed;
	}
};

TEST_F(TileMeshDressedTest, ADressedMeshKeepsItsTilesThroughASaveAndBakesIntoTilesAndAPlainMesh)
{
	CMapTileMesh* mesh = NewDressedMesh();
	ASSERT_NE(mesh, nullptr);
	ASSERT_NE(mesh->GetTileSetForSlot(0), nullptr);
	ASSERT_EQ(mesh->GetFaceManager()->GetFaceCount(), 18);
	// Sixteen quads and the pentagon take tiles; the triangle cannot.
	EXPECT_EQ(CountPlaced(mesh), 17);
	const std::map<int, TileMeshDressedFace_t> dressed = Describe(mesh);
	ASSERT_EQ(dressed.size(), 18u);
	EXPECT_EQ(dressed.at(17).m_nTileNodeId, -1);

	// Reloaded, every face has the same tile, rotation and fit.
	const std::string path = MapPath("tilemesh_dressed.zmap");
	FixDressedRandomSeeds(m_pDoc.get());
	m_pDoc->SetPreSaveHook(&MakeDressedSaveReproducible, nullptr);
	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, path.c_str(), false), MAP_FILE_SAVE_OK);
	m_pDoc->SetPreSaveHook(nullptr, nullptr);
	// Byte for byte the stored file (TILE_DRESSED_DUMP names a file to write the new text to when the form changes).
	const std::string saved = ReadDressedSave(path);
	if (const char* dump = std::getenv("TILE_DRESSED_DUMP"))
		std::ofstream(dump, std::ios::binary) << saved;
	EXPECT_EQ(saved, testsupport::ReadFileBytes(QUARN_TEST_SOURCE_DIR "/data/tiles/tilemesh_dressed.zmap", "(missing)"));
	{
		CMapDoc loaded(nullptr, 3, 0);
		ASSERT_TRUE(loaded.LoadMap(path.c_str()));
		CMapNode* node = tiletest::FindFixtureNode(loaded.GetWorld(), "dressed");
		ASSERT_NE(node, nullptr);
		ASSERT_TRUE(node->IsKindOfMapClass("CMapTileMesh"));
		auto* copy = static_cast<CMapTileMesh*>(node);
		// The stored managed tile object is the one the reloaded mesh shares: a save and a load do not add another.
		CUtlVector<CMapNode*> tileObjects;
		loaded.GetWorld()->CollectDescendants(&tileObjects, "CMapTileObject", 0, MAPNODE_ORDER_PARENT_FIRST);
		EXPECT_EQ(tileObjects.Count(), 1);
		EXPECT_EQ(CountPlaced(copy), 17);
		// The faces' tile instances went into the manager's private world during the load, which made it current.
		CMapWorld* tileWorld = loaded.GetTileSetMapManager()->GetOrCreateWorld();
		ASSERT_NE(tileWorld, nullptr);
		EXPECT_GT(tileWorld->GetChildCount(), 0);
		EXPECT_EQ(tileWorld->GetBoundsState(), MAPNODE_BOUNDS_CLEAN);
		const std::map<int, TileMeshDressedFace_t> reloaded = Describe(copy);
		ASSERT_EQ(reloaded.size(), dressed.size());
		for (const auto& [index, face] : dressed)
		{
			ASSERT_TRUE(reloaded.count(index)) << index;
			EXPECT_EQ(reloaded.at(index).m_nTileNodeId, face.m_nTileNodeId) << index;
			EXPECT_EQ(reloaded.at(index).m_nRotation, face.m_nRotation) << index;
			EXPECT_EQ(reloaded.at(index).m_bMirrored, face.m_bMirrored) << index;
			for (size_t k = 0; k < face.m_Fit.size(); ++k)
				EXPECT_NEAR(reloaded.at(index).m_Fit[k], face.m_Fit[k], 1e-3f) << index << " " << k;
		}
	}

	// The bake: real tile content in a group, and a plain mesh left with the face no tile covers.
	// The document's bake of procedural nodes, kind 0 and flags 0, as the map conversion runs it.
	m_pDoc->BakeInstances(0, 0);
	CUtlVector<CMapNode*> tileMeshes;
	m_pDoc->GetWorld()->CollectDescendants(&tileMeshes, "CMapTileMesh", 0, MAPNODE_ORDER_PARENT_FIRST);
	EXPECT_EQ(tileMeshes.Count(), 0);
	CMapMesh* plain = nullptr;
	CMapNode* group = nullptr;
	CUtlVector<CMapNode*> children;
	m_pDoc->GetWorld()->GetChildren(&children);
	for (CMapNode* child : children)
	{
		if (child->IsMapClass("CMapMesh"))
			plain = static_cast<CMapMesh*>(child);
		else if (child->IsMapClass("CMapGroup") && child->GetChildCount() > 0)
			group = child;
	}
	ASSERT_NE(plain, nullptr);
	EXPECT_EQ(plain->GetMesh().GetFaceCount(), 1);
	ASSERT_NE(group, nullptr);
	EXPECT_EQ(group->GetChildCount(), 17);
	CUtlVector<CMapNode*> realised;
	group->CollectDescendants(&realised, "CMapMesh", 0, MAPNODE_ORDER_PARENT_FIRST);
	EXPECT_GE(realised.Count(), 17);
	CUtlVector<CMapNode*> instances;
	group->CollectDescendants(&instances, "CMapInstance", MAPNODE_FILTER_KIND_OF_CLASS, MAPNODE_ORDER_PARENT_FIRST);
	EXPECT_EQ(instances.Count(), 0);
}
TEST_F(TileMeshDressedTest, TheTilesOnTheFacesPickThemselves)
{
	CMapTileMesh* mesh = NewDressedMesh();
	ASSERT_NE(mesh, nullptr);
	ASSERT_EQ(CountPlaced(mesh), 17);

	struct Case
	{
		const char* m_pszWhat;
		Vector m_vStart;
		bool m_bHit;
	};
	// Straight down through the middle of a quad, of the pentagon and of the bare triangle.
	const Case cases[] = {
		{"a quad's tile", Vector(128, 128, 512), true},
		{"the pentagon's tile", Vector(1664, 128, 512), true},
		{"the triangle has none", Vector(2100, 60, 512), false},
		{"beside the mesh", Vector(-512, -512, 512), false},
	};
	for (const Case& c : cases)
	{
		CHitTestContext context(c.m_vStart, Vector(0, 0, -1024), 0x10);
		mesh->HitTestTiles(&context, false);
		EXPECT_EQ(!context.GetHits().IsEmpty(), c.m_bHit) << c.m_pszWhat;
		EXPECT_EQ(context.GetFlags(), 0x10u) << "the flags come back as they were";
		for (const HitTestRecord_t& hit : context.GetHits())
			EXPECT_NE(hit.m_pObject, static_cast<IHitTestable*>(mesh)) << "the tiles' contents, not the mesh";
	}
	// Hidden tiles pick nothing.
	mesh->SetVisible(false);
	CHitTestContext hidden(Vector(128, 128, 512), Vector(0, 0, -1024), 0);
	mesh->HitTestTiles(&hidden, false);
	EXPECT_TRUE(hidden.GetHits().IsEmpty());
}
TEST_F(TileMeshDressedTest, TheNodePickKeepsAFaceOnlyWhereItsTilesAreNotShownInThatViewKind)
{
	CMapTileMesh* mesh = NewDressedMesh();
	ASSERT_NE(mesh, nullptr);
	const Vector start(128, 128, 512), delta(0, 0, -1024);
	// The quad under the ray; its tile is shown in perspective views only.
	DravikMeshHitTestQuery_t probe;
	TraceRay_t& ray = probe.m_Rays[probe.m_Rays.AddToTail()];
	ray.m_vStart = Vector4D(start.x, start.y, start.z, 0);
	ray.m_vDelta = Vector4D(delta.x, delta.y, delta.z, 0);
	ASSERT_TRUE(mesh->HitTestMesh(probe));
	const FaceHandle_t quad = probe.m_Hits[0].m_hFace;
	CTileMeshFace* face = mesh->GetFaceManager()->FindFace(quad);
	ASSERT_NE(face, nullptr);
	ASSERT_GT(face->GetTileInstances().GetInstanceCount(), 0);
	face->SetDisplayState(true, true, false);

	const struct
	{
		const char* m_pszWhat;
		uint32 m_nFlags;
		bool m_bFlatView;
		bool m_bFaceHit;
		bool m_bTileHit;
	} cases[] = {
		{"perspective view: the tile, not the face under it", 0, false, false, true},
		{"flat view passing through instances: the face, the tile is not shown", 0x10, true, true, false},
		// Without 0x10 the face is judged as in a perspective view; the tiles always read the view kind.
		{"flat view: neither", 0, true, false, false},
		{"perspective view passing through instances", 0x10, false, false, true},
	};
	for (const auto& c : cases)
	{
		CHitTestTestView view(c.m_bFlatView);
		SweptRay ray;
		ray.Init(start, start + delta);
		CHitTestContext context(&view, ray, c.m_nFlags);
		mesh->HitTestNode(&context);
		bool faceHit = false, tileHit = false;
		for (const HitTestRecord_t& hit : context.GetHits())
		{
			if (hit.m_pObject == static_cast<IHitTestable*>(mesh))
			{
				faceHit = true;
				EXPECT_EQ(hit.m_nSubId, uint64(quad.GetIndex())) << c.m_pszWhat;
				EXPECT_NEAR(hit.m_vPosition.z, probe.m_Hits[0].m_vPoint.z, 1e-3f) << c.m_pszWhat;
			}
			else
			{
				tileHit = true;
			}
		}
		EXPECT_EQ(faceHit, c.m_bFaceHit) << c.m_pszWhat;
		EXPECT_EQ(tileHit, c.m_bTileHit) << c.m_pszWhat;
		EXPECT_EQ(context.GetFlags(), c.m_nFlags) << "the flags come back as they were";
	}

	// The viewport pick is the perspective one, and everything it finds is the mesh.
	CHitTestContext pick(start, delta);
	mesh->HitTest(&pick);
	ASSERT_FALSE(pick.GetHits().IsEmpty());
	for (const HitTestRecord_t& hit : pick.GetHits())
	{
		EXPECT_EQ(hit.m_pObject, static_cast<IHitTestable*>(mesh));
		EXPECT_GT(hit.m_flDistance, 0.0f);
		EXPECT_LT(hit.m_flDistance, 1.0f);
	}
	CHitTestContext beside(Vector(-512, -512, 512), delta);
	mesh->HitTest(&beside);
	EXPECT_TRUE(beside.GetHits().IsEmpty());
	// A tile that asks for its base face gives the face back to the pick.
	CMapPrefabSubInstance* instance = face->GetTileInstances().GetInstance(0);
	auto* tile = instance ? dynamic_cast<CMapTile*>(instance->GetTargetNode()) : nullptr;
	ASSERT_NE(tile, nullptr);
	tile->SetDisplayBaseFace(true);
	CHitTestContext shown(start, delta, 0);
	mesh->HitTestNode(&shown);
	bool baseFace = false;
	for (const HitTestRecord_t& hit : shown.GetHits())
		baseFace = baseFace || hit.m_pObject == static_cast<IHitTestable*>(mesh);
	EXPECT_TRUE(baseFace);
}

// The bake hands the face's lightmap scale to every mesh realised for it and the mesh's vis setting to every node
// realised below its tile instances, whatever the tile-set map's own content says.
TEST_F(TileMeshDressedTest, BakedTilesTakeTheFacesLightmapScaleAndTheMeshsVisSetting)
{
	CMapTileMesh* mesh = NewDressedMesh();
	ASSERT_NE(mesh, nullptr);
	ASSERT_EQ(CountPlaced(mesh), 17);
	PolygonMeshHandleList_t faces;
	const CDravikPolyMesh& poly = mesh->GetMesh();
	for (FaceHandle_t f = poly.GetFirstFace(); poly.GetTopology().IsFaceHandleValid(f); f = poly.GetNextFace(f))
		faces.AddToTail(f);
	const int32 scaleBias = 7;
	mesh->SetLightmapScaleBias(faces, scaleBias);
	mesh->SetVisPreviewExcluded(true);
	ASSERT_TRUE(mesh->GetVisExclude());
	// Changing the faces' lightmap scale leaves their tiles in place.
	EXPECT_EQ(CountPlaced(mesh), 17);

	m_pDoc->BakeInstances(0, 0);
	CMapNode* group = nullptr;
	CUtlVector<CMapNode*> children;
	m_pDoc->GetWorld()->GetChildren(&children);
	for (CMapNode* child : children)
	{
		if (child->IsMapClass("CMapGroup") && child->GetChildCount() > 0)
			group = child;
	}
	ASSERT_NE(group, nullptr);
	CUtlVector<CMapNode*> realised;
	group->CollectDescendants(&realised, "CMapMesh", MAPNODE_FILTER_KIND_OF_CLASS, MAPNODE_ORDER_PARENT_FIRST);
	ASSERT_GE(realised.Count(), 17);
	for (CMapNode* node : realised)
	{
		auto* copy = static_cast<CMapMesh*>(node);
		PolygonMeshHandleList_t copyFaces;
		const CDravikPolyMesh& copyMesh = copy->GetMesh();
		for (FaceHandle_t f = copyMesh.GetFirstFace(); copyMesh.GetTopology().IsFaceHandleValid(f);
			 f = copyMesh.GetNextFace(f))
			copyFaces.AddToTail(f);
		ASSERT_GT(copyFaces.Count(), 0);
		int value = 0;
		EXPECT_TRUE(copyMesh.GetCommonLightmapScaleBias(copyFaces, value, false));
		EXPECT_EQ(value, scaleBias);
		EXPECT_TRUE(copy->GetVisExclude());
	}
}

// The id path of a node a face's tile shows, handed down innermost id last as the world hands paths to its children.
MapNodeIdList_t TileMeshReversed(const MapNodeIdList_t& path)
{
	MapNodeIdList_t reversed;
	for (int i = path.Count() - 1; i >= 0; --i)
		reversed.AddToTail(path[i]);
	return reversed;
}

// Below a tile mesh a path names a face by its dense index, then the face's tile record (closed by -1), then what
// that record's instance shows: every node the faces show is found again by the path the mesh hands out for it.
TEST_F(TileMeshDressedTest, EveryNodeTheFacesShowIsFoundAgainByItsIdPath)
{
	CMapTileMesh* mesh = NewDressedMesh();
	ASSERT_NE(mesh, nullptr);
	ASSERT_EQ(CountPlaced(mesh), 17);
	CUtlVector<MapNodeIdList_t> paths;
	CUtlVector<CMapNode*> nodes;
	mesh->CollectIdPaths(TileMeshIds({}), &paths, &nodes);
	ASSERT_EQ(paths.Count(), nodes.Count());
	// Each fixture tile holds one box mesh: the tile root and its mesh per dressed face.
	EXPECT_EQ(paths.Count(), 2 * 17);
	std::set<int32> faces;
	for (int i = 0; i < paths.Count(); ++i)
	{
		const MapNodeIdList_t& path = paths[i];
		ASSERT_GE(path.Count(), 3) << i;
		faces.insert(path[0]);
		EXPECT_EQ(path[1], -1) << "the tile root's record has the empty path";
		MapNodeIdList_t down = TileMeshReversed(path);
		CMapInstancePath through;
		EXPECT_EQ(mesh->FindChildByIdPath(down, &through), nodes[i]) << i;
		EXPECT_TRUE(down.IsEmpty()) << "the whole path is consumed";
		// The instance passed on the way is the face's own, showing its tile root.
		const FaceHandle_t face = mesh->GetMesh().GetFaceByRecordIndex(path[0]);
		const CTileMeshFace* record = mesh->GetFaceManager()->FindFace(face);
		ASSERT_NE(record, nullptr) << i;
		ASSERT_EQ(through.Count(), 1) << i;
		EXPECT_EQ(through[0], record->GetTileInstances().GetInstance(0)) << i;
		EXPECT_EQ(path[2], record->GetTileNodeId()) << i;
	}
	EXPECT_EQ(faces.size(), 17u);
	EXPECT_EQ(faces.count(17), 0u) << "the triangle shows nothing";
}

// Paths from damaged files or stale records: faces past the mesh, records the face does not have, paths longer
// than the tree, a face without tiles. Each names nothing.
TEST_F(TileMeshDressedTest, AnIdPathThatNamesNoShownNodeFindsNothing)
{
	CMapTileMesh* mesh = NewDressedMesh();
	ASSERT_NE(mesh, nullptr);
	const FaceHandle_t first = mesh->GetMesh().GetFaceByRecordIndex(0);
	const CTileMeshFace* record = mesh->GetFaceManager()->FindFace(first);
	ASSERT_NE(record, nullptr);
	ASSERT_GT(record->GetTileInstances().GetInstanceCount(), 0);
	const int32 tile = record->GetTileNodeId();
	const CMapNode* root = record->GetTileInstances().GetTileRoot();
	ASSERT_NE(root, nullptr);
	ASSERT_EQ(root->GetChildCount(), 1);
	const int32 box = root->GetChild(0)->GetNodeID();
	// The well-formed path first, so the table shows what each damage takes away.
	{
		MapNodeIdList_t down = TileMeshReversed(TileMeshIds({0, -1, tile, box}));
		EXPECT_EQ(mesh->FindChildByIdPath(down, nullptr), root->GetChild(0));
	}
	const struct
	{
		const char* m_pszWhat;
		MapNodeIdList_t m_Path;
	} cases[] = {
		{"empty", TileMeshIds({})},
		{"a face alone", TileMeshIds({0})},
		{"a face past the mesh", TileMeshIds({18, -1, tile})},
		{"a face index far past the mesh", TileMeshIds({0x7FFFFFFF, -1, tile})},
		{"a negative face index", TileMeshIds({-1, -1, tile})},
		{"the triangle, which has no tiles", TileMeshIds({17, -1, tile})},
		{"no record separator", TileMeshIds({0, tile, box})},
		{"a record path the face does not have", TileMeshIds({0, 99, -1, tile})},
		{"another tile than the face shows", TileMeshIds({0, -1, tile + 1000})},
		{"longer than the tile", TileMeshIds({0, -1, tile, box, 12345})},
		{"a child the tile does not have", TileMeshIds({0, -1, tile, 12345})},
	};
	for (const auto& c : cases)
	{
		MapNodeIdList_t down = TileMeshReversed(c.m_Path);
		CMapInstancePath through;
		EXPECT_EQ(mesh->FindChildByIdPath(down, &through), nullptr) << c.m_pszWhat;
	}
}

// The keys under which the document keeps per-instance data of a face's tile contents: the mesh's placement in the
// document, the face's dense index, then the path below the face; each names the shown node again.
TEST_F(TileMeshDressedTest, TheInstanceDataKeysOfAFaceNameWhatItsTilesShow)
{
	CMapTileMesh* mesh = NewDressedMesh();
	ASSERT_NE(mesh, nullptr);
	CTileMeshFaceManager* faces = mesh->GetFaceManager();
	CUtlVector<MapNodeIdList_t> placements;
	faces->GetPlacementIdPaths(&placements);
	ASSERT_EQ(placements.Count(), 1) << "a mesh in the document's own tree is seen once";
	ASSERT_EQ(placements[0].Count(), 1);
	EXPECT_EQ(placements[0][0], mesh->GetNodeID());

	const FaceHandle_t face = mesh->GetMesh().GetFaceByRecordIndex(5);
	const CTileMeshFace* record = faces->FindFace(face);
	ASSERT_NE(record, nullptr);
	const CMapNode* root = record->GetTileInstances().GetTileRoot();
	ASSERT_NE(root, nullptr);
	ASSERT_EQ(root->GetChildCount(), 1);
	CUtlVector<MapNodeIdList_t> keys;
	faces->CollectInstanceDataKeys(record, placements, &keys);
	ASSERT_EQ(keys.Count(), 2);
	const std::vector<std::vector<int32>> expected = {
		{mesh->GetNodeID(), 5, -1, root->GetNodeID()},
		{mesh->GetNodeID(), 5, -1, root->GetNodeID(), root->GetChild(0)->GetNodeID()}};
	for (int i = 0; i < keys.Count(); ++i)
	{
		std::vector<int32> ids;
		for (int k = 0; k < keys[i].Count(); ++k)
			ids.push_back(keys[i][k]);
		EXPECT_EQ(ids, expected[i]) << i;
		MapNodeIdList_t down;
		for (int k = keys[i].Count() - 1; k >= 1; --k)
			down.AddToTail(keys[i][k]);
		EXPECT_EQ(mesh->FindChildByIdPath(down, nullptr), i == 0 ? root : root->GetChild(0)) << i;
	}
	// A face without tiles has no keys.
	const CTileMeshFace* triangle = faces->FindFace(mesh->GetMesh().GetFaceByRecordIndex(17));
	ASSERT_NE(triangle, nullptr);
	keys.RemoveAll();
	faces->CollectInstanceDataKeys(triangle, placements, &keys);
	EXPECT_EQ(keys.Count(), 0);
}

// Keeps the nodes a gather walk hands geometry to, in order.
class CTileMeshGatherLog final : public IMapGatherRecorder
{
public:
	void RecordGatherStep(CMapNode* node, const matrix3x4_t&, const void*) override { m_Nodes.push_back(node); }
	std::vector<CMapNode*> m_Nodes;
};

// A geometry gather over the document reaches what the faces' tiles show, once per face showing it, as well as the
// mesh itself; hidden tiles give nothing.
TEST_F(TileMeshDressedTest, AGeometryGatherReachesTheTilesOnTheFaces)
{
	CMapTileMesh* mesh = NewDressedMesh();
	ASSERT_NE(mesh, nullptr);
	ASSERT_EQ(CountPlaced(mesh), 17);
	// Each face's tile and the box mesh it holds, once per face that shows them.
	std::map<CMapNode*, int> expected;
	CTileMeshFaceManager* faces = mesh->GetFaceManager();
	for (int i = 0; i < faces->GetFaceCount(); ++i)
	{
		const CTileInstanceSet& tiles = faces->GetFace(i)->GetTileInstances();
		if (CMapNode* root = tiles.GetTileRoot())
		{
			ASSERT_EQ(root->GetChildCount(), 1);
			++expected[root];
			++expected[root->GetChild(0)];
		}
	}
	CTileMeshGatherLog log;
	RecordMapGatherWalk(m_pDoc->GetWorld(), 0, &log);
	std::map<CMapNode*, int> gathered;
	int own = 0;
	for (CMapNode* node : log.m_Nodes)
	{
		if (node == mesh)
			++own;
		else if (node != m_pDoc->GetWorld())
			++gathered[node];
	}
	EXPECT_EQ(own, 1);
	EXPECT_EQ(gathered, expected);
	mesh->SetVisible(false);
	CTileMeshGatherLog hidden;
	RecordMapGatherWalk(m_pDoc->GetWorld(), 0, &hidden);
	for (CMapNode* node : hidden.m_Nodes)
		EXPECT_EQ(expected.count(node), 0u) << "a hidden mesh's tiles gather nothing";
}

// A face's material set reaches the meshes its tile shows under every placement of the tile mesh: seen through an
// instance, the overrides are kept for the instance's path followed by the tile's own.
TEST_F(TileMeshDressedTest, AFacesMaterialSetReachesItsTilesUnderEveryPlacementOfTheMesh)
{
	CMapTileMesh* mesh = NewDressedMesh();
	ASSERT_NE(mesh, nullptr);
	auto* instance = static_cast<CMapInstance*>(MakeNode("CMapInstance", "placement"));
	ASSERT_NE(instance, nullptr);
	m_pDoc->AddObject(instance);
	instance->SetTarget(mesh);
	CUtlVector<CMapInstancePath> placements;
	CMapNode::GetInstancePaths(mesh, &placements, 0);
	ASSERT_EQ(placements.Count(), 1);
	ASSERT_EQ(placements[0].Count(), 1);
	ASSERT_EQ(placements[0][0], instance);

	CTileMeshFaceManager* faces = mesh->GetFaceManager();
	CTileMeshFace* face = faces->FindFace(mesh->GetMesh().GetFaceByRecordIndex(0));
	ASSERT_NE(face, nullptr);
	CMapPrefabSubInstance* shown = face->GetTileInstances().GetInstanceCount() ? face->GetTileInstances().GetInstance(0)
																				 : nullptr;
	ASSERT_NE(shown, nullptr);
	CMapNode* root = shown->GetTargetNode();
	ASSERT_NE(root, nullptr);
	ASSERT_EQ(root->GetChildCount(), 1);
	ASSERT_TRUE(root->GetChild(0)->IsKindOfMapClass("CMapMeshBase"));
	auto* box = static_cast<CMapMeshBase*>(root->GetChild(0));
	// Material set 1 ("cliff") against set 0 ("ground"): one pair of differing materials.
	face->SetMaterialSetIndex(1);
	faces->ApplyMaterialSet(face, mesh->GetTileSetForSlot(0));
	CMapInstancePath throughPlacement = placements[0];
	throughPlacement.AddToTail(shown);
	CMapInstancePath alone;
	alone.AddToTail(shown);
	EXPECT_NE(box->FindInstanceData(throughPlacement), nullptr);
	EXPECT_EQ(box->FindInstanceData(alone), nullptr) << "the tile is not seen outside the mesh's placement";
}

// A node of the tile that is no mesh takes the face's material set through its first model helper: its data for the
// placement remaps each material of set 0 to the differing one of the face's set; set 0 again leaves no remap.
TEST_F(TileMeshDressedTest, AFacesMaterialSetRemapsTheModelsItsTileShows)
{
	CMapTileMesh* mesh = NewDressedMesh();
	ASSERT_NE(mesh, nullptr);
	CTileMeshFaceManager* faces = mesh->GetFaceManager();
	CTileMeshFace* face = faces->FindFace(mesh->GetMesh().GetFaceByRecordIndex(0));
	ASSERT_NE(face, nullptr);
	ASSERT_GT(face->GetTileInstances().GetInstanceCount(), 0);
	CMapPrefabSubInstance* shown = face->GetTileInstances().GetInstance(0);
	CMapNode* root = shown->GetTargetNode();
	ASSERT_NE(root, nullptr);
	CMapNode* prop = MakeNode("CMapGroup", "prop");
	ASSERT_NE(prop, nullptr);
	m_pDoc->AddObject(prop, root);
	CBaseHelper* helper = new CModelHelper(prop);
	prop->AddHelpers(&helper, 1, m_pDoc.get());
	auto* model = static_cast<CModelHelper*>(helper);

	CMapTileSet* tileSet = mesh->GetTileSetForSlot(0);
	ASSERT_NE(tileSet, nullptr);
	CTileSetMaterialSet* own = tileSet->GetMaterialSet(0);
	CTileSetMaterialSet* cliff = tileSet->GetMaterialSet(1);
	ASSERT_NE(own, nullptr);
	ASSERT_NE(cliff, nullptr);
	CMapInstancePath path;
	path.AddToTail(shown);
	CMapNodeIdPath idPath;
	path.BuildNodeIdPath(prop, idPath);
	EXPECT_EQ(model->FindInstanceData(idPath), nullptr);

	face->SetMaterialSetIndex(1);
	faces->ApplyMaterialSet(face, tileSet);
	CModelOverrideData* data = model->FindInstanceData(idPath);
	ASSERT_NE(data, nullptr);
	// "ground" holds grass and dirt, "cliff" rock alone: one pair.
	ASSERT_EQ(data->GetMaterialRemap().GetCount(), 1);
	EXPECT_EQ(data->GetMaterialRemap().GetReplacedMaterial(0), own->GetMaterial(0));
	EXPECT_EQ(data->GetMaterialRemap().GetMaterial(0), cliff->GetMaterial(0));

	face->SetMaterialSetIndex(0);
	faces->ApplyMaterialSet(face, tileSet);
	EXPECT_EQ(model->FindInstanceData(idPath), data) << "looked up, not made again";
	EXPECT_EQ(data->GetMaterialRemap().GetCount(), 0);
}

// The document resolves the id list it keeps for a node a face's tile shows through its world, and hands that
// placement its stored data when the face is dressed again.
TEST_F(TileMeshDressedTest, TheDocumentFindsATileContentNodeByItsStoredIdListAndHandsItItsData)
{
	CMapTileMesh* mesh = NewDressedMesh();
	ASSERT_NE(mesh, nullptr);
	FaceTileContent_t content;
	ASSERT_NO_FATAL_FAILURE(FindFaceTileContent(mesh, 0, content));
	CMapNode* box = content.m_pNode;
	const MapNodeIdList_t& key = content.m_Key;
	const CMapInstancePath& path = content.m_Path;
	ASSERT_EQ(path.Count(), 1);
	EXPECT_EQ(path[0], content.m_pFace->GetTileInstances().GetInstance(0));

	CNodeInstanceDataStore* store = m_pDoc->GetNodeInstanceDataStore();
	ASSERT_NE(store, nullptr);
	CMapNodeIdPath idPath;
	path.BuildNodeIdPath(box, idPath);
	store->GetOrCreateByKey(key, idPath);
	EXPECT_FALSE(store->WasHanded(box, path));
	UpdateAllTileFaces(mesh->GetFaceManager(), 2);
	EXPECT_TRUE(store->WasHanded(box, path));
}

// What the document stores for a node a face's tile shows: the record goes into the map file under the id list the
// document's world resolves, and a load of that file hands it back to the node.
TEST_F(TileMeshDressedTest, DataOnANodeAFaceShowsGoesThroughASaveAndALoadOfTheMap)
{
	CMapTileMesh* mesh = NewDressedMesh();
	ASSERT_NE(mesh, nullptr);
	FaceTileContent_t content;
	ASSERT_NO_FATAL_FAILURE(FindFaceTileContent(mesh, 3, content));
	const CMapNode* root = content.m_pRoot;
	CMapNode* box = content.m_pNode;
	const MapNodeIdList_t& key = content.m_Key;
	const CMapInstancePath& path = content.m_Path;
	CMapNodeIdPath idPath;
	path.BuildNodeIdPath(box, idPath);
	CNodeInstanceDataStore* store = m_pDoc->GetNodeInstanceDataStore();
	KeyValues3* generic = store->GetOrCreateByKey(key, idPath)->GetGenericDataForModify(false);
	generic->SetToEmptyTable();
	generic->FindOrCreateMember("smartPropPartSet")->SetString("tall");

	CUtlVector<DmElementHandle_t> elements;
	store->Save(&elements, true);
	ASSERT_EQ(elements.Count(), 1) << "the record of a placement the world reaches is written";
	const std::string name = std::to_string(mesh->GetNodeID()) + ".3.-1." + std::to_string(root->GetNodeID()) + "." +
		std::to_string(box->GetNodeID());
	EXPECT_EQ(std::string(g_pDataModel->GetElement(elements[0])->GetName()), name);
	for (DmElementHandle_t handle : elements)
		g_pDataModel->DestroyElement(handle);

	const std::string file = MapPath("tilemesh_instancedata.zmap");
	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, file.c_str(), false), MAP_FILE_SAVE_OK);
	EXPECT_NE(testsupport::ReadFileBytes(file).find("\"" + name + "\""), std::string::npos) << "the file keeps it";
	CMapDoc loaded(nullptr, 3, 0);
	ASSERT_TRUE(loaded.LoadMap(file.c_str()));
	CMapInstancePath loadedPath;
	CMapNode* loadedBox = FindNodeByIdList(loaded.GetWorld(), key, &loadedPath);
	ASSERT_NE(loadedBox, nullptr);
	const CNodeInstanceData* back = loaded.GetNodeInstanceDataStore()->Find(loadedBox, loadedPath);
	ASSERT_NE(back, nullptr) << "the load hands the record back to the node";
	ASSERT_NE(back->GetGenericData(), nullptr);
	const KeyValues3* partSet = const_cast<KeyValues3*>(back->GetGenericData())->FindMemberNoHint("smartPropPartSet");
	ASSERT_NE(partSet, nullptr);
	EXPECT_STREQ(partSet->GetString(), "tall");
}

// A record asked for by node and instance path takes the key the document's world resolves, the same one the face
// keeps for that node: the two ways to the record meet, and the record is written under that key.
TEST_F(TileMeshDressedTest, ARecordMadeForANodeAFaceShowsTakesTheKeyTheWorldResolves)
{
	CMapTileMesh* mesh = NewDressedMesh();
	ASSERT_NE(mesh, nullptr);
	CNodeInstanceDataStore* store = m_pDoc->GetNodeInstanceDataStore();
	for (int32 faceIndex : {0, 9})
	{
		const CTileMeshFace* record = mesh->GetFaceManager()->FindFace(mesh->GetMesh().GetFaceByRecordIndex(faceIndex));
		ASSERT_NE(record, nullptr) << faceIndex;
		CMapNode* root = record->GetTileInstances().GetTileRoot();
		ASSERT_NE(root, nullptr) << faceIndex;
		ASSERT_EQ(root->GetChildCount(), 1) << faceIndex;
		for (CMapNode* node : {root, root->GetChild(0)})
		{
			MapNodeIdList_t key = TileMeshIds({mesh->GetNodeID(), faceIndex, -1, root->GetNodeID()});
			if (node != root)
				key.AddToTail(node->GetNodeID());
			CMapInstancePath path;
			ASSERT_EQ(FindNodeByIdList(m_pDoc->GetWorld(), key, &path), node) << faceIndex;
			CNodeInstanceData* made = store->GetOrCreate(node, path);
			ASSERT_NE(made, nullptr) << faceIndex;
			CMapNodeIdPath idPath;
			path.BuildNodeIdPath(node, idPath);
			EXPECT_EQ(store->GetOrCreateByKey(key, idPath), made) << faceIndex << " " << node->GetNodeID();
		}
	}
	EXPECT_EQ(store->Count(), 4) << "one record per placement";
	CUtlVector<DmElementHandle_t> elements;
	store->Save(&elements, false);
	EXPECT_EQ(elements.Count(), 4) << "every record is written";
	for (DmElementHandle_t handle : elements)
		g_pDataModel->DestroyElement(handle);
}
} // namespace

// A reapply of the whole document reaches the nodes the faces' tiles show, as it reaches any other placement.
TEST_F(TileMeshDressedTest, AReapplyOfTheDocumentHandsATileContentNodeItsStoredData)
{
	CMapTileMesh* mesh = NewDressedMesh();
	ASSERT_NE(mesh, nullptr);
	FaceTileContent_t content;
	ASSERT_NO_FATAL_FAILURE(FindFaceTileContent(mesh, 0, content));
	CMapNode* box = content.m_pNode;
	const MapNodeIdList_t& key = content.m_Key;
	const CMapInstancePath& path = content.m_Path;
	CNodeInstanceDataStore* store = m_pDoc->GetNodeInstanceDataStore();
	ASSERT_NE(store, nullptr);
	CMapNodeIdPath idPath;
	path.BuildNodeIdPath(box, idPath);
	store->GetOrCreateByKey(key, idPath);
	ASSERT_FALSE(store->WasHanded(box, path));
	store->ReapplyAll(0);
	EXPECT_TRUE(store->WasHanded(box, path));
}
