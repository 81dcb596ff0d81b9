// The tile mesh bake: the plain mesh left in the tile mesh's place (without covered faces when asked), the tint of
// realised content by the mesh colour, and the reduction of realised content to its tile-base faces.
#include "mapmeshtestsupport.h"

#include <testsupport/materialmod.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/objectselectionset.h>
#include <mapdoclib/selection/visibilitymgr.h>
#include <mapdoclib/tiles/maptilemesh.h>
#include <mapdoclib/tiles/maptilemeshbake.h>
#include <meshutils/polygonmeshedit.h>
#include <meshutils/polygonmeshstreams.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
class TileMeshBakeTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
	}
	CMapNode* AddGroup(const char* name, CMapNode* parent = nullptr) { return AddNode(name, parent, "CMapGroup"); }
	CMapMesh* AddBoxMesh(const char* name, CMapNode* parent, const char* type = "CMapMesh",
		const char* material = "materials/dev/a.zmat")
	{
		auto* mesh = static_cast<CMapMesh*>(MakeNode(type, name));
		MapMeshTest::FillBox(mesh, Vector(0, 0, 0), Vector(64, 64, 64), material);
		m_pDoc->AddObject(mesh, parent);
		return mesh;
	}
	static PolygonMeshHandleList_t FirstFaces(CMapMesh* mesh, int count)
	{
		PolygonMeshHandleList_t faces;
		const CDravikPolyMesh& poly = mesh->GetMesh();
		for (FaceHandle_t f = poly.GetFirstFace(); poly.GetTopology().IsFaceHandleValid(f) && faces.Count() < count;
			 f = poly.GetNextFace(f))
			faces.AddToTail(f);
		return faces;
	}
	// Marks faces as covered the way the tile update leaves them, outside an edit (an edit would dress the faces
	// again, and with no tile set they are covered by nothing).
	static void MarkCovered(CMapMesh* mesh, int count)
	{
		const PolygonMeshHandleList_t faces = FirstFaces(mesh, count);
		mesh->GetMesh().SetChangeListener(nullptr);
		SetFaceFlags(mesh->GetMesh(), faces.Base(), faces.Count(), kTileMeshCoveredFaceFlag, true);
		mesh->GetMesh().SetChangeListener(mesh);
	}
};

TEST_F(TileMeshBakeTest, TheTintMultipliesEveryNodeBelowTheRootByTheMeshColour)
{
	const struct
	{
		Color m_Own;
		Color m_Mesh;
		Color m_Expected;
	} cases[] = {
		{Color(255, 255, 255, 255), Color(128, 255, 255, 255), Color(128, 255, 255, 255)},
		{Color(200, 100, 50, 255), Color(128, 128, 128, 255), Color(100, 50, 25, 255)},
		{Color(201, 3, 0, 128), Color(255, 255, 255, 255), Color(201, 3, 0, 128)},
		{Color(255, 255, 255, 255), Color(0, 1, 254, 255), Color(0, 1, 254, 255)},
	};
	for (const auto& c : cases)
	{
		CMapNode* root = AddGroup("root");
		CMapNode* inner = AddGroup("inner", root);
		CMapMesh* near = AddBoxMesh("near", root);
		CMapMesh* deep = AddBoxMesh("deep", inner);
		near->SetRenderColor(c.m_Own);
		deep->SetRenderColor(c.m_Own);
		TintNodeTree(root, c.m_Mesh);
		for (CMapMesh* mesh : {near, deep})
		{
			Color got;
			mesh->GetRenderColor(&got);
			EXPECT_EQ(got, c.m_Expected) << int(c.m_Own.r()) << " by " << int(c.m_Mesh.r());
		}
	}
}

TEST_F(TileMeshBakeTest, ATileMeshWithoutPlacedTilesBakesIntoAPlainMeshInItsPlace)
{
	const struct
	{
		int32 m_nFlags;
		int m_nCovered;
		int m_nExpectedFaces;
	} cases[] = {
		{TILEMESH_BAKE_REMOVE_COVERED_FACES, 2, 4},
		{TILEMESH_BAKE_TILE_BASE_ONLY, 2, 6},
		{0, 6, 6},
		{TILEMESH_BAKE_REMOVE_COVERED_FACES, 0, 6},
		// Every face covered: nothing is left to keep.
		{TILEMESH_BAKE_REMOVE_COVERED_FACES, 6, 0},
	};
	for (const auto& c : cases)
	{
		CMapNode* parent = AddGroup("parent");
		auto* tileMesh = static_cast<CMapTileMesh*>(AddBoxMesh("tile mesh", parent, "CMapTileMesh"));
		MarkCovered(tileMesh, c.m_nCovered);
		CMapNode* group = AddGroup("baked", parent);

		BakeTileMesh(tileMesh, group, parent, c.m_nFlags);
		CUtlVector<CMapNode*> children;
		parent->GetChildren(&children);
		CMapMesh* baked = nullptr;
		for (CMapNode* child : children)
		{
			if (child->IsMapClass("CMapMesh"))
				baked = static_cast<CMapMesh*>(child);
		}
		if (!c.m_nExpectedFaces)
		{
			EXPECT_EQ(baked, nullptr) << c.m_nFlags;
			continue;
		}
		ASSERT_NE(baked, nullptr) << c.m_nFlags;
		EXPECT_EQ(baked->GetMesh().GetFaceCount(), c.m_nExpectedFaces) << c.m_nFlags << " " << c.m_nCovered;
		EXPECT_EQ(baked->GetCopiedFromNodeID(), tileMesh->GetCopiedFromNodeID());
		// The tile mesh itself is left for the document to remove.
		EXPECT_EQ(tileMesh->GetMesh().GetFaceCount(), 6);
		EXPECT_EQ(group->GetChildCount(), 0);
	}
}

TEST_F(TileMeshBakeTest, AGroupOutsideAnyDocumentBakesNothing)
{
	CMapNode* parent = AddGroup("parent");
	auto* tileMesh = static_cast<CMapTileMesh*>(AddBoxMesh("tile mesh", parent, "CMapTileMesh"));
	CMapNode* loose = MakeNode("CMapGroup", "loose");
	BakeTileMesh(tileMesh, loose, parent, TILEMESH_BAKE_REMOVE_COVERED_FACES);
	EXPECT_EQ(parent->GetChildCount(), 1);
	BakeTileMesh(nullptr, loose, parent, 0);
	EXPECT_EQ(BakeTileMeshFace(tileMesh, nullptr, parent, 0, nullptr), nullptr);
}

TEST_F(TileMeshBakeTest, TheDocumentReplacesEveryTileMeshByAGroupAndAPlainMesh)
{
	CMapNode* parent = AddGroup("parent");
	auto* tileMesh = static_cast<CMapTileMesh*>(AddBoxMesh("tile mesh", parent, "CMapTileMesh"));
	MarkCovered(tileMesh, 1);
	const int32 originalId = tileMesh->GetCopiedFromNodeID();
	EXPECT_EQ(m_pDoc->BakeTileMeshes(1), 1);

	CUtlVector<CMapNode*> left;
	m_pDoc->GetWorld()->CollectDescendants(&left, "CMapTileMesh", 0, MAPNODE_ORDER_PARENT_FIRST);
	EXPECT_EQ(left.Count(), 0);
	CUtlVector<CMapNode*> children;
	parent->GetChildren(&children);
	ASSERT_EQ(children.Count(), 2);
	int meshes = 0;
	for (CMapNode* child : children)
	{
		if (child->IsMapClass("CMapMesh"))
		{
			++meshes;
			EXPECT_EQ(static_cast<CMapMesh*>(child)->GetMesh().GetFaceCount(), 5);
			EXPECT_EQ(child->GetCopiedFromNodeID(), originalId);
		}
		else
			EXPECT_TRUE(child->IsMapClass("CMapGroup"));
	}
	EXPECT_EQ(meshes, 1);
}

TEST_F(TileMeshBakeTest, TheBakedMeshStandsInTheTileMeshsSelectionSetsWithItsHiddenState)
{
	CMapNode* parent = AddGroup("parent");
	auto* tileMesh = static_cast<CMapTileMesh*>(AddBoxMesh("tile mesh", parent, "CMapTileMesh"));
	CSelectionSetManager* sets = m_pDoc->GetRootElement()->GetSelectionSetManager();
	CObjectSelectionSet one(tileMesh);
	CMapSelectionSet* walls = sets->GetOrCreateSelectionSet("walls", nullptr);
	ASSERT_NE(walls, nullptr);
	walls->AddItemsFromSelection(&one, SELECTION_MODE_ADD, 0);
	CVisibilityMgr* visibility = CVisibilityMgr::GetForWorld(m_pDoc->GetWorld());
	ASSERT_NE(visibility, nullptr);
	visibility->SetHiddenFlags(tileMesh, VISIBILITY_HIDDEN);
	CMapNode* group = AddGroup("baked", parent);

	BakeTileMesh(tileMesh, group, parent, 0);
	CMapMesh* baked = nullptr;
	for (int i = 0; i < parent->GetChildCount(); ++i)
	{
		if (parent->GetChild(i)->IsMapClass("CMapMesh"))
			baked = static_cast<CMapMesh*>(parent->GetChild(i));
	}
	ASSERT_NE(baked, nullptr);
	ASSERT_NE(walls->GetSelectionData(), nullptr);
	EXPECT_TRUE(walls->GetSelectionData()->ContainsObject(baked));
	EXPECT_EQ(visibility->GetHiddenFlags(baked), VISIBILITY_HIDDEN);
	// The group of realised content is the document's business, not the membership copy's.
	EXPECT_FALSE(walls->GetSelectionData()->ContainsObject(group));
}

// Content reduced to tile bases needs materials that carry the tile-base key.
class TileMeshBakeMaterialTest : public TileMeshBakeTest
{
protected:
	void SetUp() override
	{
		TileMeshBakeTest::SetUp();
		ASSERT_TRUE(m_Mod.IsReady());
		m_Base = m_Mod.WriteMaterial("tilebase.zmat", "Attributes\n{\n\"tools.tilebase\" \"1\"\n}\n");
		m_Plain = m_Mod.WriteMaterial("plain.zmat", "");
	}
	testsupport::CMaterialTestMod m_Mod;
	std::string m_Base;
	std::string m_Plain;
};

TEST_F(TileMeshBakeMaterialTest, StrippingKeepsOnlyTileBaseFacesOfPlainMeshesDirectlyUnderTheRoot)
{
	CMapNode* root = AddGroup("root");
	CMapNode* inner = AddGroup("inner", root);
	CMapMesh* based = AddBoxMesh("based", inner, "CMapMesh", m_Plain.c_str());
	based->AssignMaterialToFaces(FirstFaces(based, 2), m_Base.c_str());
	AddBoxMesh("plain", root, "CMapMesh", m_Plain.c_str());
	AddNode("helper", root);
	// Only plain meshes are reduced: a tile mesh is a kind of mesh, not a plain one.
	auto* tileMesh = static_cast<CMapMesh*>(AddBoxMesh("tiled", inner, "CMapTileMesh", m_Plain.c_str()));

	StripToTileBaseFaces(root);
	CUtlVector<CMapNode*> children;
	root->GetChildren(&children);
	ASSERT_EQ(children.Count(), 1);
	EXPECT_EQ(children[0], based);
	EXPECT_EQ(based->GetParent(), root);
	EXPECT_EQ(based->GetMesh().GetFaceCount(), 2);
	for (FaceHandle_t f = based->GetMesh().GetFirstFace(); based->GetMesh().GetTopology().IsFaceHandleValid(f);
		 f = based->GetMesh().GetNextFace(f))
		EXPECT_STREQ(based->GetMesh().GetFaceMaterialName(f), kTileMeshBakeBaseMaterial);
	// The tile mesh went with "inner", the non-mesh child it sat in, rather than moving up.
	(void)tileMesh;
}
// The U axis of one face in texture-coordinate set 0 or 1; (-9, -9, -9, -9) when the set has no axis stream.
Vector4D TileBakeFaceAxisU(const CDravikPolyMesh& mesh, const FaceHandle_t& face, int set)
{
	const PolygonMeshStreamId_t id =
		mesh.m_FaceData.GetStreamTable().GetStandardStream(set == 1 ? PMSA_TEXTUREAXISU1 : PMSA_TEXTUREAXISU);
	const Vector4D* values = mesh.m_FaceData.GetStreamValues<Vector4D>(id);
	const int data = mesh.GetFaceDataIndex(face);
	return values && data >= 0 ? values[data] : Vector4D(-9.0f, -9.0f, -9.0f, -9.0f);
}

// The neutral material's mapping is rebuilt in every texture-coordinate set the mesh has, not only the first.
TEST_F(TileMeshBakeMaterialTest, StrippingRebuildsTheMappingOfEveryTextureCoordinateSet)
{
	// Materials that read a second set of texture coordinates keep that set on the mesh.
	const std::string base =
		m_Mod.WriteMaterial("tilebase_uv1.zmat", "VertexInputs \"uv1\"\nAttributes\n{\n\"tools.tilebase\" \"1\"\n}\n");
	m_Mod.WriteContentFile(kTileMeshBakeBaseMaterial, "Layer0\n{\nVertexInputs \"uv1\"\n}\n");
	CMapNode* root = AddGroup("root");
	CMapMesh* based = AddBoxMesh("based", root, "CMapMesh", m_Plain.c_str());
	based->AssignMaterialToFaces(FirstFaces(based, 2), base.c_str());
	CDravikPolyMesh& poly = based->GetMesh();
	ASSERT_TRUE(poly.HasTexcoordSet(1));
	// A second-set axis that no texture fit gives, so a face whose second set was left alone still shows it.
	const Vector4D scrambled(0.0f, 0.6f, 0.8f, 3.0f);
	Vector4D* axes = poly.m_FaceData.GetStreamValues<Vector4D>(
		poly.m_FaceData.GetStreamTable().GetStandardStream(PMSA_TEXTUREAXISU1));
	ASSERT_NE(axes, nullptr);
	for (FaceHandle_t f = poly.GetFirstFace(); poly.GetTopology().IsFaceHandleValid(f); f = poly.GetNextFace(f))
		axes[poly.GetFaceDataIndex(f)] = scrambled;

	StripToTileBaseFaces(root);
	const CDravikPolyMesh& mesh = based->GetMesh();
	ASSERT_EQ(mesh.GetFaceCount(), 2);
	ASSERT_TRUE(mesh.HasTexcoordSet(1));
	for (FaceHandle_t f = mesh.GetFirstFace(); mesh.GetTopology().IsFaceHandleValid(f); f = mesh.GetNextFace(f))
	{
		EXPECT_STREQ(mesh.GetFaceMaterialName(f), kTileMeshBakeBaseMaterial);
		const Vector4D first = TileBakeFaceAxisU(mesh, f, 0);
		const Vector4D second = TileBakeFaceAxisU(mesh, f, 1);
		// Both sets are fitted from the same face, so their axes agree.
		EXPECT_NE(second, scrambled);
		EXPECT_EQ(Vector(second.x, second.y, second.z), Vector(first.x, first.y, first.z));
	}
}
} // namespace
