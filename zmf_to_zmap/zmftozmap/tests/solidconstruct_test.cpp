// Old solids as mesh nodes: the faces that stay in each compiled-map mode, entities and displacements, the
// exclusion list read once per document, and displacement grids as the mesh's corner patches.
#include "solidtestsupport.h"

#include <logtestsupport/logcapture.h>

#include <mapdoclib/meshes/mapmesh.h>
#include <mathlib/matrix3x4.h>
#include <zmftozmap/dispcoreinfo.h>
#include <zmftozmap/solidboxes.h>
#include <zmftozmap/solidsides.h>

#include <cmath>
#include <initializer_list>
#include <string>

namespace
{
const std::initializer_list<const char*> kSolidConstructPlain = {"brick/a"};

class SolidConstructTest : public ZmfSolidTest
{
protected:
	// Faces of the mesh the solid becomes, -1 for no mesh.
	int FacesOf(KeyValues* solid, bool inEntity)
	{
		CMapMesh* mesh = AddSolid(solid, inEntity);
		return mesh ? mesh->GetMesh().GetFaceCount() : -1;
	}
};
} // namespace

TEST_F(SolidConstructTest, ACubeBecomesASixFacedMeshAroundItsMiddle)
{
	KeyValues* solid = Keep(SolidTestBox(Vector(-16, -16, 0), Vector(16, 16, 72), kSolidConstructPlain));
	CMapMesh* mesh = AddSolid(solid, false);
	ASSERT_NE(mesh, nullptr);
	EXPECT_EQ(mesh->GetMesh().GetFaceCount(), 6);
	EXPECT_EQ(mesh->GetMesh().GetVertexCount(), 8);
	EXPECT_EQ(mesh->GetOrigin(), Vector(0, 0, 36));
	EXPECT_FALSE(mesh->GetVisExclude());
	EXPECT_EQ(m_pConverter->m_DisplacementMeshes.Count(), 0);
}

TEST_F(SolidConstructTest, ModesDecideTheFacesOfWorldAndEntitySolids)
{
	// Sides: nodraw, clip, and four ordinary ones.
	const std::initializer_list<const char*> materials = {"tools/toolsnodraw", "tools/toolsclip", "brick/a", "brick/a",
		"brick/a", "brick/a"};
	struct Case_t
	{
		int m_nMode;
		int m_nWorldFaces, m_nEntityFaces;
	};
	const Case_t cases[] = {{0, 6, 6}, {1, 1, 6}, {2, 1, 6}, {3, -1, -1}};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_nMode);
		SetMapMode(c.m_nMode);
		EXPECT_EQ(FacesOf(Keep(SolidTestBox(Vector(0, 0, 0), Vector(32, 32, 32), materials)), false),
			c.m_nWorldFaces);
		EXPECT_EQ(FacesOf(Keep(SolidTestBox(Vector(0, 0, 0), Vector(32, 32, 32), materials)), true),
			c.m_nEntityFaces);
	}
	// In a compiled-map mode a world solid of ordinary sides only adds nothing.
	SetMapMode(1);
	EXPECT_EQ(FacesOf(Keep(SolidTestBox(Vector(0, 0, 0), Vector(8, 8, 8), kSolidConstructPlain)), false), -1);
}

TEST_F(SolidConstructTest, AThreeSolidDetailEntityKeepsEverySolid)
{
	// A func_detail's solids lie inside an entity: each keeps all its sides, even with the compiled map in use.
	SetMapMode(1);
	for (int i = 0; i < 3; ++i)
	{
		KeyValues* solid =
			Keep(SolidTestBox(Vector(float(64 * i), 0, 0), Vector(float(64 * i + 32), 32, 16), kSolidConstructPlain));
		EXPECT_EQ(FacesOf(solid, true), 6) << i;
	}
	EXPECT_EQ(WorldMeshes().Count(), 3);
}

TEST_F(SolidConstructTest, DetailSolidsMergedIntoTheFirstMeshLeaveNoNodeBehind)
{
	// Each func_detail is walked as the document walk walks it; what it leaves in the data model is counted.
	const auto walkDetail = [&](int solids) {
		KeyValues* entity = Keep(new KeyValues("entity"));
		entity->SetString("classname", "func_detail");
		for (int i = 0; i < solids; ++i)
			entity->AddSubKey(SolidTestBox(Vector(float(64 * i), 0, 0), Vector(float(64 * i + 32), 32, 16),
				kSolidConstructPlain));
		const int before = g_pDataModel->GetLiveElementCount();
		int32 progress = 0;
		m_pConverter->BuildNodesForBlock(entity, m_pDoc->GetWorld(), 0, progress, 0, false, false, false);
		return g_pDataModel->GetLiveElementCount() - before;
	};
	const int oneSolid = walkDetail(1);
	const int threeSolids = walkDetail(3);
	EXPECT_GT(oneSolid, 0);
	// The solids merged into the first mesh are gone with their merge; only the group and its one mesh stay.
	EXPECT_EQ(threeSolids, oneSolid);
	const CUtlVector<CMapNode*> meshes = WorldMeshes();
	ASSERT_EQ(meshes.Count(), 2);
	EXPECT_EQ(static_cast<CMapMesh*>(meshes[1])->GetMesh().GetFaceCount(), 18);

	// A displacement solid merged away leaves the meshes the post-pass welds too: that mesh is gone.
	KeyValues* entity = Keep(new KeyValues("entity"));
	entity->SetString("classname", "func_detail");
	entity->AddSubKey(SolidTestBox(Vector(0, 128, 0), Vector(32, 160, 16), kSolidConstructPlain));
	DispTestBlock_t block;
	entity->AddSubKey(SolidTestBox(Vector(64, 128, 0), Vector(128, 192, 16), kSolidConstructPlain, &block));
	int32 progress = 0;
	m_pConverter->BuildNodesForBlock(entity, m_pDoc->GetWorld(), 0, progress, 0, false, false, false);
	EXPECT_EQ(m_pConverter->m_DisplacementMeshes.Count(), 0);
	EXPECT_EQ(WorldMeshes().Count(), 3);
}

TEST_F(SolidConstructTest, HintDropsAndAreaPortalLeavesAGap)
{
	EXPECT_EQ(FacesOf(Keep(SolidTestBox(Vector(0, 0, 0), Vector(32, 32, 32),
					  {"brick/a", "brick/a", "brick/a", "brick/a", "brick/a", "tools/toolshint"})),
				  false),
		-1);
	EXPECT_EQ(FacesOf(Keep(SolidTestBox(Vector(0, 0, 0), Vector(32, 32, 32),
					  {"brick/a", "TOOLS/TOOLSAREAPORTAL", "brick/a", "brick/a", "brick/a", "brick/a"})),
				  false),
		5);
}

TEST_F(SolidConstructTest, TheExclusionListIsReadOncePerDocument)
{
	m_pTree->Write("q2/game/newmod/import_scripts/quarn1import_map_brushexclusionlist.txt", "// list\nbrick/b\n");
	const std::initializer_list<const char*> materials = {"brick/a", "brick/b", "brick/a", "brick/a", "brick/a",
		"brick/a"};
	EXPECT_EQ(FacesOf(Keep(SolidTestBox(Vector(0, 0, 0), Vector(32, 32, 32), materials)), false), 5);
	// The file changes in the middle of the map: the map goes on with the list it read.
	m_pTree->Write("q2/game/newmod/import_scripts/quarn1import_map_brushexclusionlist.txt", "brick/a\n");
	EXPECT_EQ(FacesOf(Keep(SolidTestBox(Vector(0, 0, 0), Vector(32, 32, 32), materials)), false), 5);
	// The next document reads it again.
	m_pConverter->m_pDoc = NewDocument("second.zmap");
	EXPECT_EQ(FacesOf(Keep(SolidTestBox(Vector(0, 0, 0), Vector(32, 32, 32), materials)), false), 1);
	// Not a brix mod: no list at all.
	UseOldMod("plainmod");
	EXPECT_EQ(FacesOf(Keep(SolidTestBox(Vector(0, 0, 0), Vector(32, 32, 32), materials)), false), 6);
}

TEST_F(SolidConstructTest, SidesWithoutWindingsStillGiveAMeshNode)
{
	CUtlVector<SolidSide_t> sides;
	sides.SetCount(3);
	sides[0].m_Material = "brick/a";
	CMapMesh* mesh = m_pConverter->BuildMeshFromSolidSides(sides, sides.Count(), nullptr, false);
	ASSERT_NE(mesh, nullptr);
	m_pDoc->AddObject(mesh, m_pDoc->GetWorld());
	EXPECT_EQ(mesh->GetMesh().GetFaceCount(), 0);
	// Asking for displacement sides only, a solid without any gives an empty mesh too.
	KeyValues* solid = Keep(SolidTestBox(Vector(0, 0, 0), Vector(32, 32, 32), kSolidConstructPlain));
	CUtlVector<CCoreDispInfo*> displacements;
	ParseSolidSides(solid, sides, displacements, nullptr);
	CMapMesh* none = m_pConverter->BuildMeshFromSolidSides(sides, sides.Count(), displacements.Base(), true);
	ASSERT_NE(none, nullptr);
	m_pDoc->AddObject(none, m_pDoc->GetWorld());
	EXPECT_EQ(none->GetMesh().GetFaceCount(), 0);
	CMapMesh* all = m_pConverter->BuildMeshFromSolidSides(sides, sides.Count(), displacements.Base(), false);
	ASSERT_NE(all, nullptr);
	m_pDoc->AddObject(all, m_pDoc->GetWorld());
	EXPECT_EQ(all->GetMesh().GetFaceCount(), 6);
	FreeSolidDisplacements(displacements);
}

TEST_F(SolidConstructTest, ASideOfABrokenPlaneIsReportedWithTheMapTheSolidAndTheSide)
{
	KeyValues* solid = Keep(SolidTestBox(Vector(0, 0, 0), Vector(32, 32, 32), kSolidConstructPlain));
	solid->SetInt("id", 41);
	int sideId = 100;
	for (KeyValues* side = solid->GetFirstTrueSubKey(); side; side = side->GetNextTrueSubKey())
		side->SetInt("id", sideId++);
	// The third side's plane lies past the float range.
	KeyValues* broken = solid->GetFirstTrueSubKey()->GetNextTrueSubKey()->GetNextTrueSubKey();
	broken->SetString("plane", "(1e39 0 0) (1e39 1 0) (1e39 0 1)");
	KeyValues* tree = new KeyValues("maps/broken_brush.zmf");
	m_pConverter->m_pMapTree = tree;
	CMapMesh* mesh = nullptr;
	int reports = 0;
	std::string logged;
	{
		testsupport::CLogCapture log;
		mesh = AddSolid(solid, false);
		for (const testsupport::LoggedLine_t& line : log.m_Lines)
			reports += line.m_Text.find("is left out") != std::string::npos ? 1 : 0;
		logged = log.All();
	}
	m_pConverter->m_pMapTree = nullptr;
	tree->deleteThis();
	ASSERT_NE(mesh, nullptr);
	EXPECT_EQ(mesh->GetMesh().GetFaceCount(), 5);
	EXPECT_EQ(reports, 1) << logged;
	EXPECT_NE(logged.find("Map maps/broken_brush.zmf: side 102 of solid 41 is left out"), std::string::npos) << logged;

	// A whole solid raises no such report.
	testsupport::CLogCapture quiet;
	AddSolid(Keep(SolidTestBox(Vector(64, 0, 0), Vector(96, 32, 32), kSolidConstructPlain)), false);
	EXPECT_FALSE(quiet.Has("is left out")) << quiet.All();
}

TEST_F(SolidConstructTest, ADisplacementSolidKeepsOnlyItsDisplacedSideAndItsGrid)
{
	// Powers 2 and 3, the second with multiblend data.
	for (int power : {2, 3})
	{
		SCOPED_TRACE(power);
		DispTestBlock_t block;
		block.m_nPower = power;
		block.m_bMultiblend = power == 3;
		block.m_pStart = "[0 0 16]";
		m_pConverter->m_DisplacementMeshes.RemoveAll();
		KeyValues* solid = Keep(SolidTestBox(Vector(0, 0, 0), Vector(64, 64, 16), kSolidConstructPlain, &block));
		CMapMesh* mesh = AddSolid(solid, false);
		ASSERT_NE(mesh, nullptr);
		ASSERT_EQ(m_pConverter->m_DisplacementMeshes.Count(), 1);
		EXPECT_EQ(m_pConverter->m_DisplacementMeshes[0], mesh);
		const CDravikPolyMesh& polyMesh = mesh->GetMesh();
		ASSERT_EQ(polyMesh.GetFaceCount(), 1);

		// The grid the side's displacement builds, as the reference for the mesh's corner patches.
		CUtlVector<SolidSide_t> sides;
		CUtlVector<CCoreDispInfo*> displacements;
		ParseSolidSides(solid, sides, displacements, nullptr);
		ASSERT_NE(displacements[5], nullptr);
		EXPECT_EQ(displacements[5]->IsMultiblend(), power == 3);
		ASSERT_TRUE(SetDisplacementBaseFromSide(sides[5], displacements[5]));
		const CUtlVector<DispVertex_t>& grid = displacements[5]->GetVertices();

		PolygonMeshHandleList_t faces;
		polyMesh.GetTopology().GetAllFaces(faces);
		ASSERT_EQ(faces.Count(), 1);
		EXPECT_EQ(polyMesh.GetFaceSubdivisionLevel(faces[0]), power);
		PolygonMeshHandleList_t corners;
		polyMesh.GetFaceHalfEdges(faces[0], corners);
		ASSERT_EQ(corners.Count(), 4);
		const int patchSide = (1 << (power - 1)) + 1;
		const Vector origin = mesh->GetOrigin();
		int matched = 0;
		for (const HalfEdgeHandle_t& corner : corners)
		{
			Vector positions[289];
			const int count = polyMesh.GetPatchPositions(corner, nullptr, positions, 289);
			ASSERT_EQ(count, patchSide * patchSide);
			for (int s = 0; s < count; ++s)
			{
				const Vector p = positions[s] + origin;
				for (const DispVertex_t& v : grid)
				{
					if (std::fabs(v.m_vPosition.x - p.x) < 1e-3f && std::fabs(v.m_vPosition.y - p.y) < 1e-3f)
					{
						// Heights differ per row and column: a patch taken turned or mirrored lands elsewhere.
						EXPECT_NEAR(v.m_vPosition.z, p.z, 1e-3f) << p.x << " " << p.y;
						++matched;
					}
				}
			}
		}
		EXPECT_EQ(matched, 4 * patchSide * patchSide);
		FreeSolidDisplacements(displacements);
	}
}
