// The iso-surface node: which children it takes, its saved attributes and property panel, the resolution clamp, the
// rebuilds that changes trigger, the surface of its mesh children in its own space, and the voxel form.
#include "mapmeshtestsupport.h"

#include <mapdoclib/entities/helperdrawing.h>
#include <mapdoclib/meshes/isosurfacenode.h>
#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/toolrendercontext.h>

#include <appframework/convar.h>
#include <appframework/interfaces.h>
#include <plinth0/interface.h>

#include <cstring>

namespace
{
// Every test calls NewDocument() before these helpers, because NewIso() hands its node to m_pDoc.
class IsoSurfaceNodeTest : public MapMeshDocTest
{
protected:
	// Returns the node even when it is null, since a fatal gtest assertion can't be used in a
	// function that returns a value. Each caller therefore repeats the null check with ASSERT_NE
	// before it touches the node.
	CMapIsoSurface* NewIso()
	{
		// The cast is unchecked; only the class name in the string makes it right, so the two must
		// be changed together.
		CMapIsoSurface* iso = static_cast<CMapIsoSurface*>(MakeNode("CMapIsoSurface", "iso"));
		EXPECT_NE(iso, nullptr);
		if (iso)
			m_pDoc->AddObject(iso, nullptr);
		return iso;
	}
	// mins and maxs are in the mesh node's own space. The box is filled before AddChild, so the
	// iso node receives a mesh that already has its shape.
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
	// Unlike the check by class name above, this lookup is given the name in lower case and must
	// still match.
	EXPECT_TRUE(iso->IsKindOfMapClassByName("cmapisosurface"));
	// The saved form.
	EXPECT_EQ(iso->GetValue<int>("resolution", 0), 32);
	// The second argument is the fallback for a missing attribute. It differs from the expected
	// 90, so a value that was never saved can't pass.
	EXPECT_EQ(iso->GetValue<float>("smoothingAngle", 0.0f), 90.0f);
	// The panel shows "0" for the wireframe toggle although the flag is on.
	MapNodeAttributeDescription_t info;
	ASSERT_TRUE(iso->GetAttributeEditorInfo("Draw wireframe", &info));
	EXPECT_STREQ(info.m_DefaultText.Get(), "0");
	EXPECT_STREQ(info.m_Group.Get(), "Debug");
	CUtlString text;
	// This reads the node's live flag through the panel's text path, whereas the description above
	// holds a fixed default text.
	ASSERT_TRUE(iso->GetAttributeValueAsString("Draw wireframe", &text));
	EXPECT_STREQ(text.Get(), "1");
}

TEST_F(IsoSurfaceNodeTest, TakesMeshNodesOnly)
{
	NewDocument();
	CMapIsoSurface* iso = NewIso();
	ASSERT_NE(iso, nullptr);
	// Both refusals come before the box is added, so the child count of 1 below also shows that
	// neither left anything behind.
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
	// One step of the sequence: the text typed into the panel, the value that must be stored, and
	// whether storing it differs from what was there.
	struct Case_t
	{
		const char* m_pszText;
		int32 m_nStored;
		bool m_bRebuilds;
	};
	// The order matters, because every row starts from the value the row before it left. From the
	// default 32, "3" is raised to 4 and counts as a change; "4" then stores the same 4 and must
	// not rebuild. "2000" is lowered to 1024, after which "1024" changes nothing, and "16" is a
	// plain change within the range 4 to 1024.
	const Case_t cases[] = {{"3", 4, true}, {"4", 4, false}, {"2000", 1024, true}, {"1024", 1024, false}, {"16", 16, true}};
	for (const Case_t& c : cases)
	{
		const int32 before = iso->GetRebuildCount();
		ASSERT_TRUE(iso->SetAttributeValueFromString("Resolution", c.m_pszText));
		EXPECT_EQ(iso->GetResolution(), c.m_nStored) << c.m_pszText;
		EXPECT_EQ(iso->GetValue<int>("resolution", 0), c.m_nStored) << c.m_pszText;
		// Only the fact of a rebuild is compared, not how many there were.
		EXPECT_EQ(iso->GetRebuildCount() != before, c.m_bRebuilds) << c.m_pszText;
	}
	// A toggle rebuilds when it changes the flags.
	const int32 before = iso->GetRebuildCount();
	// The first call adds the voxel bit beside the default wireframe bit and rebuilds exactly
	// once. The second leaves the flags equal, so the count stays at before + 1.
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
	// The origin is set before any child joins, so the shift of 100 units has to come from the
	// conversion into the node's space.
	iso->SetOrigin(Vector(100, 0, 0));
	iso->SetResolution(16);
	// Two boxes side by side along X, the second placed by its node origin. The children keep their world placement
	// when they join the node, so in the node's space they lie 100 units towards -X.
	AddChildBox(iso, Vector(0.3f, 0.3f, 0.3f), Vector(4.3f, 4.3f, 4.3f));
	CMapMesh* second = AddChildBox(iso, Vector(0.3f, 0.3f, 0.3f), Vector(4.3f, 4.3f, 4.3f));
	// The second box now covers x 2.3 to 6.3 in the world, which is -97.7 to -93.7 in the node.
	// The first covers -99.7 to -95.7, so the two overlap and the joint surface runs from -99.7 to
	// -93.7.
	second->SetOrigin(Vector(2, 0, 0));
	ASSERT_GT(iso->ConstructMeshRenderData(), 0);
	const IsoSurfaceBuffers_t& buffers = iso->GetRenderBuffers();
	EXPECT_NEAR(buffers.m_vMins.x, -99.7f, 0.05f);
	EXPECT_NEAR(buffers.m_vMaxs.x, -93.7f, 0.05f);
	EXPECT_NEAR(buffers.m_vMaxs.z, 4.3f, 0.05f);

	// The voxel form puts the vertices at cell centres instead of the crossings.
	iso->SetDisplayFlags(iso->GetDisplayFlags() | ISOSURFACE_DISPLAY_VOXELS);
	// The low face of the first box lies at 0.3 - 100 = -99.7, so a vertex on the crossing would
	// make x + 99.7 almost zero. A single such vertex fails the check.
	bool bAnyOnFace = false;
	for (const IsoSurfaceVertex_t& v : iso->GetRenderBuffers().m_Vertices)
		bAnyOnFace = bAnyOnFace || std::fabs(v.m_vPosition.x + 99.7f) < 1e-3f;
	EXPECT_FALSE(bAnyOnFace);
}
TEST_F(IsoSurfaceNodeTest, DrawsSurfaceWireframeAndTheAskedRaySegments)
{
	NewDocument();
	CMapIsoSurface* iso = NewIso();
	ASSERT_NE(iso, nullptr);
	iso->SetResolution(8);
	AddChildBox(iso, Vector(0.3f, 0.3f, 0.3f), Vector(4.3f, 4.3f, 4.3f));
	// This replaces the whole flag set. Rays are asked for along X alone, which is why axis 0 must
	// have segments below and axis 1 must have none.
	iso->SetDisplayFlags(ISOSURFACE_DRAW_WIREFRAME | ISOSURFACE_DRAW_RAYS_X);
	const IsoSurfaceBuffers_t& buffers = iso->GetRenderBuffers();
	// The index lists are flat: three entries make a triangle, two a wireframe line, and two ray
	// points a segment. Dividing gives primitive counts that can be compared with what is drawn.
	const int nTriangles = buffers.m_TriangleIndices.Count() / 3;
	const int nLines = buffers.m_WireframeIndices.Count() / 2;
	const int nRays = iso->GetDebugGeometry().m_RaySegments[0].Count() / 2;
	ASSERT_GT(nTriangles, 0);
	ASSERT_GT(nRays, 0);
	EXPECT_EQ(iso->GetDebugGeometry().m_RaySegments[1].Count(), 0);

	// What one drawing must produce, as numbers of triangles, white lines and red lines.
	struct Pass_t
	{
		bool m_bPicking;
		int m_nSolid, m_nWire, m_nRed;
	};
	// Picking drops the solid triangles but keeps both kinds of line. The expected numbers come
	// from the node's own buffers, so they follow the resolution chosen above.
	const Pass_t passes[] = {{false, nTriangles, nLines, nRays}, {true, 0, nLines, nRays}};
	rendertest::CScopedRenderServices services;
	for (const Pass_t& pass : passes)
	{
		rendertest::CTestRenderHost host;
		host.m_bPicking = pass.m_bPicking;
		rendertest::CTestDrawing drawing(&host, 5);
		// The depths are taken before Render() so that a render mode or transform pushed and not
		// popped shows up in the comparison at the end of the loop.
		const int modes = drawing->GetRenderModeDepth();
		const int transforms = drawing->GetTransformDepth();
		iso->Render(&drawing.Context());
		int nSolid = 0, nWire = 0, nRed = 0;
		for (const CVertexListSceneObject* list : rendertest::VertexListsOf(drawing.List(), RENDER_PRIM_TRIANGLES))
		{
			// Triangle lists in other render modes are left out of the count, so only those of
			// mode 11 stand for the surface.
			if (rendertest::IsListOfRenderMode(list, 11))
				nSolid += list->GetPrimitiveCount();
		}
		for (const rendertest::DrawnLine_t& line :
			rendertest::LinesOf(rendertest::VertexListsOf(drawing.List(), RENDER_PRIM_LINES)))
		{
			// Colour is what tells the lines apart: red ones are ray segments, white ones the
			// wireframe. A line of another colour is counted in neither group.
			if (line.m_nColor == Color(255, 32, 32, 255).GetRawColor())
				++nRed;
			else if (line.m_nColor == Color(255, 255, 255, 255).GetRawColor())
				++nWire;
		}
		EXPECT_EQ(nSolid, pass.m_nSolid) << pass.m_bPicking;
		EXPECT_EQ(nWire, pass.m_nWire) << pass.m_bPicking;
		EXPECT_EQ(nRed, pass.m_nRed) << pass.m_bPicking;
		EXPECT_EQ(drawing->GetRenderModeDepth(), modes);
		EXPECT_EQ(drawing->GetTransformDepth(), transforms);
	}
}
// The debug pass marks both ends of every traced ray segment (size 3) and every sampled grid point (size 4), each
// only while its toggle is on; other passes mark nothing.
TEST_F(IsoSurfaceNodeTest, DebugPassMarksRayEndsAndGridPoints)
{
	NewDocument();
	CMapIsoSurface* iso = NewIso();
	ASSERT_NE(iso, nullptr);
	iso->SetResolution(8);
	AddChildBox(iso, Vector(0.3f, 0.3f, 0.3f), Vector(4.3f, 4.3f, 4.3f));
	// All the toggles are on here so that rays and grid points both exist when the expected counts
	// are taken.
	iso->SetDisplayFlags(ISOSURFACE_DRAW_WIREFRAME | ISOSURFACE_DRAW_RAYS_X | ISOSURFACE_DRAW_GRID_POINTS);
	const IsoSurfaceDebugGeometry_t& debug = iso->GetDebugGeometry();
	// No halving here, unlike the segment count in the test above: each entry is one end of a
	// segment and gets its own mark. The counts are copied into ints because debug is a reference
	// and the cases below change the flags.
	const int nRayEnds = debug.m_RaySegments[0].Count();
	const int nGridPoints = debug.m_InsidePoints.Count() + debug.m_OutsidePoints.Count();
	ASSERT_GT(nRayEnds, 0);
	ASSERT_GT(nGridPoints, 0);

	// A set of flags and a scene view, with the number of marks of each kind that drawing them
	// must give.
	struct MarkerCase_t
	{
		const char* m_pszName;
		int32 m_nFlags;
		int m_nPass; // the scene view drawn: the main one (5) is the pass of the debug geometry
		int m_nRayEnds, m_nGridPoints;
	};
	// The last case reuses this full set and changes only the view, so its zeros can come from
	// nothing but the pass.
	const int32 both = ISOSURFACE_DRAW_WIREFRAME | ISOSURFACE_DRAW_RAYS_X | ISOSURFACE_DRAW_GRID_POINTS;
	const MarkerCase_t cases[] = {
		{"rays and grid points", both, TOOL_SCENE_VIEW_MAIN, nRayEnds, nGridPoints},
		{"rays only", ISOSURFACE_DRAW_WIREFRAME | ISOSURFACE_DRAW_RAYS_X, TOOL_SCENE_VIEW_MAIN, nRayEnds, 0},
		{"grid points only", ISOSURFACE_DRAW_WIREFRAME | ISOSURFACE_DRAW_GRID_POINTS, TOOL_SCENE_VIEW_MAIN, 0, nGridPoints},
		{"neither", ISOSURFACE_DRAW_WIREFRAME, TOOL_SCENE_VIEW_MAIN, 0, 0},
		{"both outside the debug pass", both, TOOL_SCENE_VIEW_THIRD, 0, 0},
	};
	rendertest::CScopedRenderServices services;
	for (const MarkerCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		iso->SetDisplayFlags(c.m_nFlags);
		rendertest::CTestRenderHost host;
		rendertest::CTestDrawing drawing(&host, c.m_nPass);
		// A current colour that is not the marker red, so the red found on the ray marks must have
		// been set by the node and not taken over from the context.
		drawing->SetColor(Color(10, 20, 30, 255).GetRawColor());
		iso->Render(&drawing.Context());
		int nRayMarks = 0, nGridMarks = 0;
		for (const ColoredVertex_t& v : rendertest::VerticesOf(rendertest::VertexListsOf(drawing.List(), RENDER_PRIM_POINTS)))
		{
			// A marker's point carries twice its size.
			if (v.m_vTexCoord.x == 6.0f)
			{
				++nRayMarks;
				EXPECT_EQ(Color(v.m_Color[0], v.m_Color[1], v.m_Color[2], v.m_Color[3]), Color(255, 32, 32, 255));
			}
			else if (v.m_vTexCoord.x == 8.0f)
			{
				// Inside and outside points are counted together, to match the sum in nGridPoints.
				++nGridMarks;
			}
		}
		EXPECT_EQ(nRayMarks, c.m_nRayEnds);
		EXPECT_EQ(nGridMarks, c.m_nGridPoints);
	}
}

// The surface follows its children without being asked: a child moved, its mesh edited, a child removed.
TEST_F(IsoSurfaceNodeTest, ChildChangesRebuildTheSurface)
{
	NewDocument();
	CMapIsoSurface* iso = NewIso();
	ASSERT_NE(iso, nullptr);
	iso->SetResolution(16);
	AddChildBox(iso, Vector(0.3f, 0.3f, 0.3f), Vector(4.3f, 4.3f, 4.3f));
	CMapMesh* second = AddChildBox(iso, Vector(0.3f, 0.3f, 0.3f), Vector(4.3f, 4.3f, 4.3f));
	// The reference is held through the whole test. Each later check reads the new bounds through
	// it, so a rebuild has to refresh this same object.
	const IsoSurfaceBuffers_t& buffers = iso->GetRenderBuffers();
	EXPECT_NEAR(buffers.m_vMaxs.x, 4.3f, 0.05f);

	int32 before = iso->GetRebuildCount();
	// Both boxes started in the same place, so moving one by 3 takes the far side from 4.3 to 7.3.
	second->SetOrigin(second->GetOrigin() + Vector(3.0f, 0.0f, 0.0f));
	EXPECT_GT(iso->GetRebuildCount(), before);
	EXPECT_NEAR(buffers.m_vMaxs.x, 7.3f, 0.05f);

	// The mesh itself edited: its far vertices pulled out along X (positions in the parent's space).
	before = iso->GetRebuildCount();
	matrix3x4_t local;
	second->GetLocalMatrix(local);
	PolygonMeshHandleList_t vertices;
	CUtlVector<Vector> positions;
	const CDravikPolyMesh& mesh = second->GetMesh();
	// The mean x of the vertices separates the two faces of the box: four vertices at 3.3 and four
	// at 7.3 give 5.3.
	float flMidX = 0.0f;
	for (VertexHandle_t h = mesh.m_Topology.GetFirstVertex(); mesh.m_Topology.IsVertexValid(h);
		 h = mesh.m_Topology.GetNextVertex(h))
	{
		Vector p;
		mesh.GetVertexPosition(h, local, p);
		flMidX += p.x / float(mesh.GetVertexCount());
	}
	// A second walk is needed because the mean is known only after every vertex has been read.
	for (VertexHandle_t h = mesh.m_Topology.GetFirstVertex(); mesh.m_Topology.IsVertexValid(h);
		 h = mesh.m_Topology.GetNextVertex(h))
	{
		Vector p;
		mesh.GetVertexPosition(h, local, p);
		if (p.x > flMidX)
		{
			// The two lists run in parallel: the position at an index belongs to the vertex at the
			// same index.
			vertices.AddToTail(h);
			positions.AddToTail(p + Vector(2.0f, 0.0f, 0.0f));
		}
	}
	// The far face of a box has four corners. Stopping here keeps a wrong selection from being
	// written to the mesh.
	ASSERT_EQ(vertices.Count(), 4);
	// The far face goes from 7.3 to 9.3 while the node's origin stays put, so this rebuild comes
	// from the mesh edit alone.
	second->SetVertexPositions(vertices, positions);
	EXPECT_GT(iso->GetRebuildCount(), before);
	EXPECT_NEAR(buffers.m_vMaxs.x, 9.3f, 0.05f);

	before = iso->GetRebuildCount();
	// Only the first box is left, so the far side falls back to 4.3. The pointer second is not
	// used after this.
	m_pDoc->RemoveObjectDefault(second);
	EXPECT_GT(iso->GetRebuildCount(), before);
	EXPECT_NEAR(buffers.m_vMaxs.x, 4.3f, 0.05f);
}

TEST_F(IsoSurfaceNodeTest, TheSubtractSwitchCutsLaterChildren)
{
	ICvar* store = static_cast<ICvar*>(Plinth0_CreateInterface(CVAR_INTERFACE_VERSION, nullptr));
	ASSERT_NE(store, nullptr);
	// The former global pointer is kept so that it can be put back once the switch has been reset.
	ICvar* previous = g_pCVar;
	g_pCVar = store;
	int count = 0;
	const MapDocConVar_t* vars = GetMapDocConVars(&count);
	const MapDocConVar_t* subtract = nullptr;
	// The variable is found by name, so the test does not depend on its place in the table.
	for (int i = 0; i < count; ++i)
	{
		if (std::strcmp(vars[i].m_pName, "dravik_isosurface_subtract") == 0)
			subtract = &vars[i];
	}
	ASSERT_NE(subtract, nullptr);
	// Registration runs only while the handle is not yet valid, since an earlier test in the same
	// process may already have done it.
	if (!subtract->m_pHandle->IsValid())
		GetConVarRegistrar().Register(0);
	ASSERT_TRUE(subtract->m_pHandle->IsValid());

	NewDocument();
	CMapIsoSurface* iso = NewIso();
	ASSERT_NE(iso, nullptr);
	iso->SetResolution(16);
	AddChildBox(iso, Vector(0.3f, 0.3f, 0.3f), Vector(8.3f, 8.3f, 8.3f));
	// The second box covers x 4.3 to 12.3 and overlaps the first, which covers 0.3 to 8.3. Joined
	// they reach 12.3; with the second cut out of the first, only 0.3 to 4.3 is left.
	AddChildBox(iso, Vector(4.3f, 0.3f, 0.3f), Vector(12.3f, 8.3f, 8.3f));
	ASSERT_GT(iso->ConstructMeshRenderData(), 0);
	EXPECT_NEAR(iso->GetRenderBuffers().m_vMaxs.x, 12.3f, 0.05f);

	// The surface is constructed again explicitly after the switch changes, so the next bounds are
	// those of the cut.
	ASSERT_TRUE(store->SetConVarValueFromText(store->FindConVar("dravik_isosurface_subtract"), "1"));
	ASSERT_GT(iso->ConstructMeshRenderData(), 0);
	// The bound is copied out while the switch is still on. The check can then wait until the
	// switch and the global pointer are back, and the value 1 does not carry over to later users
	// of the store.
	const float flCutMaxs = iso->GetRenderBuffers().m_vMaxs.x;
	store->SetConVarValueFromText(store->FindConVar("dravik_isosurface_subtract"), "0");
	g_pCVar = previous;
	EXPECT_NEAR(flCutMaxs, 4.3f, 0.05f);
}
} // namespace
