// Render batches and drawing of mesh nodes: batches per material group, the scene-object settings from the node's
// properties, outlines of faces that would not triangulate, and meshes under an iso-surface.
#include "dravikpolymeshtestsupport.h"
#include "maptestfixture.h"

#include <mapdoclib/entities/helperdrawing.h>
#include <mapdoclib/meshes/isosurfacenode.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/meshes/mapmeshrenderdata.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/toolrendercontext.h>

#include <memory>

namespace
{
using namespace DravikMeshTest;

class MapMeshRenderTest : public MapWorldTest
{
protected:
	void TearDown() override
	{
		SetPass(5);
		ClearMeshSceneObjects(Context());
		m_pDrawing.reset();
		MapWorldTest::TearDown();
	}
	// A fresh drawing in the scene view of that kind (the containers of the last one forgotten).
	void SetPass(int kind)
	{
		if (m_pDrawing)
			ClearMeshSceneObjects(Context());
		m_pDrawing = std::make_unique<rendertest::CTestDrawing>(nullptr, kind);
	}
	CToolRenderContext* Context() const { return &m_pDrawing->Context(); }

	CMapMesh* NewMesh(CMapNode* parent = nullptr)
	{
		CMapMesh* mesh = CreateMapMesh(DMFILEID_INVALID, "mesh", __FILE__, __LINE__);
		EXPECT_NE(mesh, nullptr);
		if (mesh)
		{
			EXPECT_TRUE((parent ? parent : m_pWorld)->AddChild(mesh));
		}
		return mesh;
	}

	// A box whose top and bottom use "b", the other sides "a".
	static void TwoMaterialBox(CDravikPolyMesh& mesh)
	{
		Built_t built = Box(mesh);
		mesh.AssignMaterialToFaces(built.m_Faces.data(), 6, "materials/a.zmat");
		mesh.AssignMaterialToFaces(built.m_Faces.data(), 2, "materials/b.zmat");
	}

	int ContainerCount(int32 kind) const
	{
		const CUtlVector<CMeshDrawRecord*>* containers = GetMeshSceneObjects(Context());
		int n = 0;
		if (containers)
		{
			for (const CMeshDrawRecord* c : *containers)
				n += c->m_nKind == kind ? 1 : 0;
		}
		return n;
	}

	const CMeshDrawRecord* First(int32 kind) const
	{
		const CUtlVector<CMeshDrawRecord*>* containers = GetMeshSceneObjects(Context());
		if (containers)
		{
			for (const CMeshDrawRecord* c : *containers)
			{
				if (c->m_nKind == kind)
					return c;
			}
		}
		return nullptr;
	}

	rendertest::CScopedRenderServices m_Services;
	std::unique_ptr<rendertest::CTestDrawing> m_pDrawing = std::make_unique<rendertest::CTestDrawing>();
};

TEST_F(MapMeshRenderTest, OneBatchPerDrawnMaterialGroup)
{
	CMapMesh* mesh = NewMesh();
	ASSERT_NE(mesh, nullptr);
	EXPECT_EQ(mesh->BuildRenderBatches(), 0);
	TwoMaterialBox(mesh->GetMesh());
	mesh->InvalidateRenderData();
	mesh->UpdateRenderData();
	EXPECT_EQ(mesh->GetRenderBatchCount(), 2);
	ASSERT_NE(mesh->GetRenderData(), nullptr);
	int nCorners = 0;
	for (const MapMeshRenderBatch_t& batch : mesh->GetRenderData()->m_Batches)
		nCorners += batch.m_Corners.Count();
	EXPECT_EQ(nCorners, 36);

	// A material flagged not drawn leaves its group out.
	mesh->GetMesh().SetMaterialFlags(mesh->GetMesh().FindMaterial("materials/b.zmat"), 1);
	mesh->InvalidateRenderData();
	EXPECT_EQ(mesh->BuildRenderBatches(), 1);
}

TEST_F(MapMeshRenderTest, ShadedMeshTakesTheNodeProperties)
{
	CMapMesh* mesh = NewMesh();
	ASSERT_NE(mesh, nullptr);
	TwoMaterialBox(mesh->GetMesh());
	mesh->InvalidateRenderData();
	mesh->SetFadeMinDist(100.0f);
	mesh->SetFadeMaxDist(200.0f);
	mesh->SetDisableShadows(DISABLE_SHADOWS_ONLY_REALTIME);
	mesh->SetMeshRenderAlpha(77);
	mesh->SetEmissiveLightingBoost(1.5f);
	SetPass(5);
	mesh->Render(Context());
	ASSERT_EQ(ContainerCount(0), 1);
	const CMeshDrawRecord* shaded = First(0);
	EXPECT_EQ(shaded->m_nBatchCount, 2);
	EXPECT_EQ(shaded->m_flFadeStart, 100.0f);
	EXPECT_EQ(shaded->m_flFadeEnd, 200.0f);
	EXPECT_EQ(shaded->m_nAlpha, 77);
	EXPECT_EQ(shaded->m_nFlags[1] & 0x200000u, 0x200000u);
	EXPECT_EQ(shaded->m_nFlags[0] & 0x400000u, 0x400000u);
	EXPECT_EQ(shaded->m_nFlags[0] & 0x3000000u, 0x2000000u);
	EXPECT_EQ(shaded->m_nFlags[0] & 0xC000000u, 0xC000000u);
	ASSERT_EQ(shaded->m_ShaderAttributeNames.Count(), 1);
	EXPECT_STREQ(shaded->m_ShaderAttributeNames[0].Get(), "emissiveLightingBoost");
	EXPECT_EQ(shaded->m_ShaderAttributeValues[0].w, 1.5f);
	EXPECT_FALSE(shaded->m_bHasLightingOrigin);
	// Not selected: no outline.
	EXPECT_EQ(ContainerCount(2), 0);

	ClearMeshSceneObjects(Context());
	mesh->SetEmissiveLightingBoost(1.0f);
	mesh->Render(Context());
	ASSERT_NE(First(0), nullptr);
	EXPECT_EQ(First(0)->m_ShaderAttributeNames.Count(), 0);
	EXPECT_EQ(First(0)->m_nFlags[0] & 0xC000000u, 0x4000000u);
}

TEST_F(MapMeshRenderTest, NothingOutsideTheHelperPassOrUnderAnIsoSurface)
{
	CMapMesh* mesh = NewMesh();
	ASSERT_NE(mesh, nullptr);
	TwoMaterialBox(mesh->GetMesh());
	SetPass(1);
	mesh->Render(Context());
	EXPECT_EQ(GetMeshSceneObjects(Context()), nullptr);

	CMapIsoSurface* iso = CMapIsoSurface::CreateNode(DMFILEID_INVALID, "iso", __FILE__, __LINE__);
	ASSERT_NE(iso, nullptr);
	ASSERT_TRUE(m_pWorld->AddChild(iso));
	CMapMesh* child = NewMesh(iso);
	ASSERT_NE(child, nullptr);
	TwoMaterialBox(child->GetMesh());
	SetPass(5);
	child->Render(Context());
	EXPECT_EQ(GetMeshSceneObjects(Context()), nullptr);
}

TEST_F(MapMeshRenderTest, FacesThatDoNotTriangulateAreOutlinedInRed)
{
	CMapMesh* mesh = NewMesh();
	ASSERT_NE(mesh, nullptr);
	// A square and a quad whose corners lie on one line.
	Built_t built = Build(mesh->GetMesh(),
		{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}}, {{0, 1, 2, 3}, {4, 5, 6, 7}});
	mesh->GetMesh().AssignMaterialToFaces(built.m_Faces.data(), 2, "materials/a.zmat");
	mesh->SetOrigin(Vector(0, 0, 10));
	SetPass(5);
	mesh->Render(Context());
	ASSERT_EQ(mesh->GetUntriangulatedFaces().Count(), 1);
	EXPECT_EQ(mesh->GetUntriangulatedFaces()[0], built.m_Faces[1]);
	// One outline of the four corners back to the first: four red lines in render mode 4, 3 wide.
	const std::vector<CVertexListSceneObject*> lists = rendertest::VertexListsOf(m_pDrawing->List(), RENDER_PRIM_LINES);
	ASSERT_EQ(lists.size(), 1u);
	EXPECT_TRUE(rendertest::IsListOfRenderMode(lists[0], 4, false, true));
	EXPECT_EQ(lists[0]->GetLineThickness(), 3.0f);
	const std::vector<rendertest::DrawnLine_t> outline = rendertest::LinesOf(lists);
	ASSERT_EQ(outline.size(), 4u);
	EXPECT_EQ(outline[0].m_nColor, Color(255, 0, 0, 255).GetRawColor());
	EXPECT_EQ(outline[0].m_vStart.z, 10.0f);
	EXPECT_EQ(outline[3].m_vEnd, outline[0].m_vStart);
	EXPECT_EQ(Context()->GetLineThickness(), 0.0f);
	EXPECT_EQ(Context()->GetRenderModeDepth(), 1);
}
} // namespace
