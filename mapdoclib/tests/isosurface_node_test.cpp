// The iso-surface node: which children it takes, its saved attributes and property panel, the resolution clamp, the
// rebuilds that changes trigger, the surface of its mesh children in its own space, and the voxel form.
#include "mapmeshtestsupport.h"

#include <mapdoclib/meshes/isosurfacenode.h>

namespace
{
class IsoSurfaceNodeTest : public MapMeshDocTest
{
protected:
	CMapIsoSurface* NewIso()
	{
		CMapIsoSurface* iso = static_cast<CMapIsoSurface*>(MakeNode("CMapIsoSurface", "iso"));
		EXPECT_NE(iso, nullptr);
		if (iso)
			m_pDoc->AddObject(iso, nullptr);
		return iso;
	}
	CMapMesh* AddChildBox(CMapIsoSurface* iso, const Vector& mins, const Vector& maxs)
	{
		CMapMesh* mesh = NewMesh("box");
		MapMeshTest::FillBox(mesh, mins, maxs);
		EXPECT_TRUE(iso->AddChild(mesh));
		return mesh;
	}
};

TEST_F(IsoSurfaceNodeTest, DefaultsIdentityAndDescription)
{
	NewDocument();
	CMapIsoSurface* iso = NewIso();
	ASSERT_NE(iso, nullptr);
	EXPECT_STREQ(iso->GetMaterialName(), "materials/dev/gray_50.zmat");
	EXPECT_EQ(iso->GetResolution(), 32);
	EXPECT_EQ(iso->GetSmoothingAngle(), 90.0f);
	EXPECT_EQ(iso->GetDisplayFlags(), ISOSURFACE_DRAW_WIREFRAME);
	EXPECT_STREQ(iso->GetDescription(), "Voxel volume (0 components)");
	EXPECT_TRUE(iso->IsKindOfMapClass("CMapIsoSurface"));
	EXPECT_FALSE(iso->IsKindOfMapClass("CMapNode"));
	EXPECT_TRUE(iso->IsKindOfMapClassByName("cmapisosurface"));
	// The saved form.
	EXPECT_EQ(iso->GetValue<int>("resolution", 0), 32);
	EXPECT_EQ(iso->GetValue<float>("smoothingAngle", 0.0f), 90.0f);
	// The panel shows "0" for the wireframe toggle although the flag is on.
	MapNodeAttributeDescription_t info;
	ASSERT_TRUE(iso->GetAttributeEditorInfo("Draw wireframe", &info));
	EXPECT_STREQ(info.m_DefaultText.Get(), "0");
	EXPECT_STREQ(info.m_Group.Get(), "Debug");
	CUtlString text;
	ASSERT_TRUE(iso->GetAttributeValueAsString("Draw wireframe", &text));
	EXPECT_STREQ(text.Get(), "1");
}

TEST_F(IsoSurfaceNodeTest, TakesMeshNodesOnly)
{
	NewDocument();
	CMapIsoSurface* iso = NewIso();
	ASSERT_NE(iso, nullptr);
	EXPECT_FALSE(iso->AddChild(nullptr));
	EXPECT_FALSE(iso->AddChild(MakeNode("CMapTestNode", "other")));
	CMapMesh* mesh = AddChildBox(iso, Vector(0, 0, 0), Vector(2, 2, 2));
	EXPECT_EQ(iso->GetChildCount(), 1);
	EXPECT_STREQ(iso->GetDescription(), "Voxel volume (1 components)");
	EXPECT_TRUE(CMapIsoSurface::IsUnderIsoSurface(mesh));
}

TEST_F(IsoSurfaceNodeTest, ResolutionIsClampedAndOnlyAChangeRebuilds)
{
	NewDocument();
	CMapIsoSurface* iso = NewIso();
	ASSERT_NE(iso, nullptr);
	struct Case_t
	{
		const char* m_pszText;
		int32 m_nStored;
		bool m_bRebuilds;
	};
	const Case_t cases[] = {{"3", 4, true}, {"4", 4, false}, {"2000", 1024, true}, {"1024", 1024, false}, {"16", 16, true}};
	for (const Case_t& c : cases)
	{
		const int32 before = iso->GetRebuildCount();
		ASSERT_TRUE(iso->SetAttributeValueFromString("Resolution", c.m_pszText));
		EXPECT_EQ(iso->GetResolution(), c.m_nStored) << c.m_pszText;
		EXPECT_EQ(iso->GetValue<int>("resolution", 0), c.m_nStored) << c.m_pszText;
		EXPECT_EQ(iso->GetRebuildCount() != before, c.m_bRebuilds) << c.m_pszText;
	}
	// A toggle rebuilds when it changes the flags.
	const int32 before = iso->GetRebuildCount();
	ASSERT_TRUE(iso->SetAttributeValueFromString("Display as voxels", "1"));
	EXPECT_EQ(iso->GetDisplayFlags(), ISOSURFACE_DRAW_WIREFRAME | ISOSURFACE_DISPLAY_VOXELS);
	EXPECT_EQ(iso->GetRebuildCount(), before + 1);
	ASSERT_TRUE(iso->SetAttributeValueFromString("Display as voxels", "1"));
	EXPECT_EQ(iso->GetRebuildCount(), before + 1);
}

TEST_F(IsoSurfaceNodeTest, SurfaceOfTheChildrenInTheNodeSpace)
{
	NewDocument();
	CMapIsoSurface* iso = NewIso();
	ASSERT_NE(iso, nullptr);
	iso->SetOrigin(Vector(100, 0, 0));
	iso->SetResolution(16);
	// Two boxes side by side along X, the second placed by its node origin. The children keep their world placement
	// when they join the node, so in the node's space they lie 100 units towards -X.
	AddChildBox(iso, Vector(0.3f, 0.3f, 0.3f), Vector(4.3f, 4.3f, 4.3f));
	CMapMesh* second = AddChildBox(iso, Vector(0.3f, 0.3f, 0.3f), Vector(4.3f, 4.3f, 4.3f));
	second->SetOrigin(Vector(2, 0, 0));
	ASSERT_GT(iso->ConstructMeshRenderData(), 0);
	const IsoSurfaceBuffers_t& buffers = iso->GetRenderBuffers();
	EXPECT_NEAR(buffers.m_vMins.x, -99.7f, 0.05f);
	EXPECT_NEAR(buffers.m_vMaxs.x, -93.7f, 0.05f);
	EXPECT_NEAR(buffers.m_vMaxs.z, 4.3f, 0.05f);

	// The voxel form puts the vertices at cell centres instead of the crossings.
	iso->SetDisplayFlags(iso->GetDisplayFlags() | ISOSURFACE_DISPLAY_VOXELS);
	bool bAnyOnFace = false;
	for (const IsoSurfaceVertex_t& v : iso->GetRenderBuffers().m_Vertices)
		bAnyOnFace = bAnyOnFace || std::fabs(v.m_vPosition.x + 99.7f) < 1e-3f;
	EXPECT_FALSE(bAnyOnFace);
}
} // namespace
