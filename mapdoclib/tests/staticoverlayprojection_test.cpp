// Overlay projection in the document's pass 3: the surface an overlay leaves on the floor below it, the groups per
// material, the snapped corners, the gather modes and targets, the normals, the vertex paint of an instance (with
// stored records whose lists differ in length), and the jobs an overlay makes.
#include "mapdoctestsupport.h"

#include <mapdoclib/document/nodeinstancedata.h>
#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/overlays/mapstaticoverlay.h>
#include <mapdoclib/overlays/staticoverlayrenderdevice.h>
#include <mathlib/colorconversion.h>
#include <meshutils/polygonmeshedit.h>
#include <plinth0/threadpool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A quad in the plane z = height from lo to hi on x and y, wound to face +z.
void OverlayProjQuad(Vector out[4], float lo, float hi, float height)
{
	// The corners run counterclockwise seen from above. With lo 0 and hi 16, the first two edges
	// are (16, 0, 0) and (0, 16, 0), whose cross product (0, 0, 256) points up. Reversing the
	// order would turn the face, and with it the direction an overlay projects.
	out[0] = Vector(lo, lo, height);
	out[1] = Vector(hi, lo, height);
	out[2] = Vector(hi, hi, height);
	out[3] = Vector(lo, hi, height);
}

// One texture coordinate per corner, in the order OverlayProjQuad writes them, so u grows with x
// and v with y. On a quad from 0 to 16 this makes u = x / 16, which the texture checks rely on.
const Vector2D s_OverlayProjUVs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

bool OverlayProjAddFace(CDravikPolyMesh& mesh, const Vector corners[4], const char* material)
{
	// The edit scope lasts until the function returns, the early return included, so the streams,
	// the new face and its material all fall within one edit.
	CPolygonMeshScopedEdit edit(&mesh, "test face", true);
	mesh.EnsureStandardStreams();
	FaceHandle_t face = CreateFace(mesh, corners, s_OverlayProjUVs, 4);
	if (face == POLYGONMESH_INVALID_HANDLE)
		return false;
	mesh.AssignMaterialToFaces(&face, 1, material);
	return true;
}
} // namespace

// Gives each test a new document and the helpers for the usual course: add floors and overlays,
// run the procedural passes, then read the instance data the projection filled. Setters and added
// nodes show no new surface until RunProceduralPasses has run.
class StaticOverlayProjectionTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		// The base set-up comes first, since NewDocument builds on what the base fixture prepares.
		MapDocTest::SetUp();
		NewDocument();
	}

	// A floor quad from -32 to 32 at the height, facing up.
	CMapMesh* AddFloor(const char* name, float height, CMapNode* parent = nullptr, float lo = -32.0f, float hi = 32.0f)
	{
		CMapMesh* floor = CreateMapMesh(m_pDoc->GetFileId(), name, __FILE__, __LINE__);
		// ASSERT macros can't be used in a function that returns a value, so the failure is
		// recorded here and the null return lets the caller stop.
		EXPECT_NE(floor, nullptr);
		if (!floor)
			return nullptr;
		Vector corners[4];
		OverlayProjQuad(corners, lo, hi, height);
		EXPECT_TRUE(OverlayProjAddFace(floor->GetMesh(), corners, "materials/floor.zmat"));
		m_pDoc->AddObject(floor, parent);
		return floor;
	}
	// A 16-unit overlay quad from lo at the height, facing up (it projects downwards).
	CMapStaticOverlay* AddOverlay(const char* name, float lo = 0.0f, float height = 8.0f, float size = 16.0f)
	{
		// With the default arguments the quad spans 0 to 16 on x and y at height 8, which leaves a
		// floor at height 0 well inside the default reach of 128 units.
		CMapStaticOverlay* overlay = CreateStaticOverlay(m_pDoc->GetFileId(), name, __FILE__, __LINE__);
		EXPECT_NE(overlay, nullptr);
		if (!overlay)
			return nullptr;
		Vector corners[4];
		OverlayProjQuad(corners, lo, lo + size, height);
		// The result serves as a truth value here. The test of degenerate faces adds the same
		// result up as the number of faces accepted.
		EXPECT_TRUE(CreateFaceLocalFromPoints(overlay, corners, s_OverlayProjUVs, 4, "materials/decals/a.zmat"));
		m_pDoc->AddObject(overlay, nullptr);
		return overlay;
	}
	void RunProceduralPasses() { CMapDoc::UpdateDirtyProceduralObjects(m_pDoc.get(), false); }

	static CStaticOverlayInstanceData* OnlyInstance(CMapStaticOverlay* overlay)
	{
		// The count check is not fatal and the function returns instance 0 regardless, so callers
		// assert that the pointer isn't null before they use it.
		EXPECT_EQ(overlay->GetOverlayInstanceDataCount(), 1);
		return overlay->GetOverlayInstanceData(0);
	}
};

// --- The projected surface ---------------------------------------------------------------------------------------

TEST_F(StaticOverlayProjectionTest, PassThreeLeavesTheOverlayOnTheFloorBelowIt)
{
	AddFloor("floor", 0.0f);
	CMapStaticOverlay* overlay = AddOverlay("decal");
	// A brightness just under 1 must come out as 14 in the low four bits of the packed word, one
	// below their maximum of 15, which the mask check further down confirms.
	overlay->GetMaterialAdjustForModify().SetColorBrightness(0.99f);
	RunProceduralPasses();

	CStaticOverlayInstanceData* data = OnlyInstance(overlay);
	ASSERT_NE(data, nullptr);
	EXPECT_FALSE(data->IsDirty());
	ASSERT_EQ(data->GetGroupCount(), 1);
	const StaticOverlayPolygonGroup_t* group = data->GetGroup(0);
	// Two triangles, or six corners, are the least that can cover a quad. The count may be higher
	// because clipping can cut the surface into more triangles, so only the multiple of three is
	// exact.
	ASSERT_GE(group->m_Positions.Count(), 6);
	EXPECT_EQ(group->m_Positions.Count() % 3, 0);
	float area = 0.0f;
	for (int i = 0; i < group->m_Positions.Count(); ++i)
	{
		const Vector& p = group->m_Positions[i];
		EXPECT_FLOAT_EQ(p.z, 0.0f) << i;
		EXPECT_GE(p.x, -0.001f);
		EXPECT_LE(p.x, 16.001f);
		EXPECT_GE(p.y, -0.001f);
		EXPECT_LE(p.y, 16.001f);
		// A triangle is complete at its third corner, so its area is added when i is 2, 5, 8 and
		// so on. Half the cross product's length is the area: (0, 0), (16, 0), (16, 16) gives 128,
		// and two such triangles make 256. The absolute value keeps opposite windings from
		// cancelling.
		if (i % 3 == 2)
		{
			const Vector& a = group->m_Positions[i - 2];
			const Vector& b = group->m_Positions[i - 1];
			area += 0.5f * std::fabs((b - a).Cross(p - a).z);
		}
	}
	// The whole quad lands on the floor, nothing more.
	EXPECT_NEAR(area, 256.0f, 0.01f);
	// The lists run in parallel, one normal and one texture coordinate per position. The loop
	// below indexes them together, so the lengths are asserted first.
	ASSERT_EQ(group->m_Normals.Count(), group->m_Positions.Count());
	ASSERT_EQ(group->m_Texcoords.Count(), group->m_Positions.Count());
	for (int i = 0; i < group->m_Positions.Count(); ++i)
	{
		EXPECT_NEAR(group->m_Normals[i].z, 1.0f, 1e-5f);
		// Texture coordinates follow the overlay's: x / 16 and y / 16.
		EXPECT_NEAR(group->m_Texcoords[i].x, group->m_Positions[i].x / 16.0f, 1e-4f);
		EXPECT_NEAR(group->m_Texcoords[i].y, group->m_Positions[i].y / 16.0f, 1e-4f);
	}
	// The stored direction is +z although the overlay projects downwards: it points back from the
	// surface towards the overlay, along the face normal.
	EXPECT_NEAR(group->m_vProjectionDirection.z, 1.0f, 1e-6f);
	EXPECT_EQ(group->m_nMaterialAdjustWord, PackMaterialAdjustParams(overlay));
	EXPECT_EQ(group->m_nMaterialAdjustWord & 0xFu, 14u);
	// With no stored paint the colour list stays empty. It gets one entry per position only once
	// paint is applied.
	EXPECT_TRUE(group->m_PaintColors.IsEmpty());
	// The box reaches projectionFar below the face, one unit more on every side.
	EXPECT_FLOAT_EQ(data->GetProjectionBox().m_vMinBounds.z, 8.0f - 128.0f - 1.0f);
	// The face ends at x = 16 and the margin of one unit makes 17. On z the same margin takes the
	// reach from -120 to -121.
	EXPECT_FLOAT_EQ(data->GetProjectionBox().m_vMaxBounds.x, 17.0f);
}

TEST_F(StaticOverlayProjectionTest, GeometryBeyondTheDistanceOrOtherOverlaysReceiveNothing)
{
	// The overlay lies at height 8 and reaches 128 units down, to -120, so a floor at -200 is 80
	// units too deep.
	AddFloor("deep floor", -200.0f);
	// This overlay lies at height 0, where a floor would catch the projection. The surface staying
	// empty therefore shows that overlays are left out as targets.
	CMapStaticOverlay* other = AddOverlay("other overlay", 0.0f, 0.0f);
	CMapStaticOverlay* overlay = AddOverlay("decal");
	RunProceduralPasses();
	CStaticOverlayInstanceData* data = OnlyInstance(overlay);
	ASSERT_NE(data, nullptr);
	ASSERT_EQ(data->GetGroupCount(), 1);
	EXPECT_TRUE(data->GetGroup(0)->m_Positions.IsEmpty());
	// Without gathered geometry the group keeps its base polygon and no surface.
	EXPECT_EQ(data->GetGroup(0)->m_Polygons.Count(), 1);
	// Finding nothing still counts as finished work. If the instance stayed dirty, later passes
	// would project it again for the same empty result.
	EXPECT_FALSE(data->IsDirty());
	ASSERT_NE(other, nullptr);
}

TEST_F(StaticOverlayProjectionTest, CleanInstancesAreNotProjectedAgainUntilSomethingMarksThem)
{
	AddFloor("floor", 0.0f);
	CMapStaticOverlay* overlay = AddOverlay("decal");
	RunProceduralPasses();
	CStaticOverlayInstanceData* data = OnlyInstance(overlay);
	ASSERT_NE(data, nullptr);
	const StaticOverlayPolygonGroup_t* first = data->GetGroup(0);

	// A job for a clean instance keeps its groups.
	CUtlVector<IProceduralUpdateJob*> jobs;
	// The job is made and run by hand, outside the document's passes, so the instance is known to
	// be clean when it executes.
	overlay->CreateInstanceUpdateJobs(m_pDoc->GetWorld(), &jobs);
	ASSERT_EQ(jobs.Count(), 1);
	jobs[0]->Execute();
	// CreateInstanceUpdateJobs hands the jobs over to the caller, who deletes each one after
	// running it.
	delete jobs[0];
	EXPECT_EQ(data->GetGroup(0), first);

	// The setter marks the instance dirty at once, while the old surface stays in place until the
	// next passes. The new reach ends at height 4, above the floor at 0.
	overlay->SetProjectionFar(4.0f);
	EXPECT_TRUE(data->IsDirty());
	RunProceduralPasses();
	ASSERT_EQ(data->GetGroupCount(), 1);
	// Four units no longer reach the floor eight units down.
	EXPECT_TRUE(data->GetGroup(0)->m_Positions.IsEmpty());
}

TEST_F(StaticOverlayProjectionTest, CornersSnapToEighthsAndTextureCoordinatesMoveNearTheOrigin)
{
	CMapStaticOverlay* overlay = CreateStaticOverlay(m_pDoc->GetFileId(), "decal", __FILE__, __LINE__);
	ASSERT_NE(overlay, nullptr);
	// Snapping goes to the nearest eighth: 0.3 * 8 = 2.4 rounds to 2, giving 0.25, and 16.7 * 8 =
	// 133.6 rounds to 134, giving 16.75. The other coordinates already lie on the grid.
	const Vector corners[4] = {{0.3f, 0.0f, 8.0f}, {16.7f, 0.0f, 8.0f}, {16.7f, 16.0f, 8.0f}, {0.3f, 16.0f, 8.0f}};
	const Vector2D uvs[4] = {{5.0f, 3.0f}, {6.0f, 3.0f}, {6.0f, 4.0f}, {5.0f, 4.0f}};
	ASSERT_TRUE(CreateFaceLocalFromPoints(overlay, corners, uvs, 4, "materials/decals/a.zmat"));
	m_pDoc->AddObject(overlay, nullptr);
	// There is no floor in this document. The corners and texture coordinates checked below belong
	// to the base polygon, which is made whether or not anything receives the overlay.
	RunProceduralPasses();

	CStaticOverlayInstanceData* data = OnlyInstance(overlay);
	ASSERT_NE(data, nullptr);
	ASSERT_EQ(data->GetGroupCount(), 1);
	const CTriangulatedPolygon& polygon = data->GetGroup(0)->m_Polygons[0];
	ASSERT_EQ(polygon.m_Points.Count(), 4);
	std::vector<float> xs;
	for (const Vector& p : polygon.m_Points)
		xs.push_back(p.x);
	// Exact comparison is sound here because multiples of 1/8 of this size have an exact float
	// value. Counting two of each also spares the test from assuming which corner comes first.
	EXPECT_EQ(std::count(xs.begin(), xs.end(), 0.25f), 2);
	EXPECT_EQ(std::count(xs.begin(), xs.end(), 16.75f), 2);
	// The centre (5.5, 3.5) truncates to (5, 3).
	for (const Vector2D& uv : polygon.m_UVs)
	{
		// Taking (5, 3) away turns u from 5..6 and v from 3..4 into 0..1. Rounding the centre up
		// to (6, 4) instead would give -1..0 and fail. Moving by whole numbers keeps a repeating
		// texture in place.
		EXPECT_GE(uv.x, 0.0f);
		EXPECT_LE(uv.x, 1.0f);
		EXPECT_GE(uv.y, 0.0f);
		EXPECT_LE(uv.y, 1.0f);
	}
}

TEST_F(StaticOverlayProjectionTest, OneGroupPerMaterialThatHasFaces)
{
	AddFloor("floor", 0.0f);
	CMapStaticOverlay* overlay = CreateStaticOverlay(m_pDoc->GetFileId(), "decal", __FILE__, __LINE__);
	ASSERT_NE(overlay, nullptr);
	Vector left[4], right[4];
	OverlayProjQuad(left, 0.0f, 8.0f, 8.0f);
	// The right quad starts as the left one and is then moved 10 units along x, so the faces cover
	// 0 to 8 and 10 to 18 with a gap of two units between them.
	OverlayProjQuad(right, 0.0f, 8.0f, 8.0f);
	for (Vector& p : right)
		p.x += 10.0f;
	ASSERT_TRUE(CreateFaceLocalFromPoints(overlay, left, s_OverlayProjUVs, 4, "materials/decals/a.zmat"));
	ASSERT_TRUE(CreateFaceLocalFromPoints(overlay, right, s_OverlayProjUVs, 4, "materials/decals/b.zmat"));
	m_pDoc->AddObject(overlay, nullptr);
	RunProceduralPasses();
	CStaticOverlayInstanceData* data = OnlyInstance(overlay);
	ASSERT_NE(data, nullptr);
	ASSERT_EQ(data->GetGroupCount(), 2);
	for (int g = 0; g < 2; ++g)
	{
		const StaticOverlayPolygonGroup_t* group = data->GetGroup(g);
		ASSERT_EQ(group->m_Polygons.Count(), 1);
		EXPECT_FALSE(group->m_Positions.IsEmpty());
		// Groups follow the order in which the materials were added: group 0 holds the left face,
		// group 1 the right one. Thanks to the gap, a vertex put into the wrong group falls
		// outside the range.
		const float expectedLo = g == 0 ? 0.0f : 10.0f;
		for (const Vector& p : group->m_Positions)
		{
			EXPECT_GE(p.x, expectedLo - 0.001f) << g;
			EXPECT_LE(p.x, expectedLo + 8.001f) << g;
		}
	}

	// A material no face uses adds no group.
	CDravikPolyMesh& mesh = overlay->GetMesh();
	{
		// The inner block ends the edit before the passes run, so the projection sees a finished
		// mesh.
		CPolygonMeshScopedEdit edit(&mesh, "unused material", true);
		mesh.FindOrAddMaterial("materials/decals/unused.zmat");
	}
	// This proves that the third material really is in the mesh. Without it, two groups could
	// simply mean that nothing had been added.
	ASSERT_EQ(mesh.GetMaterialCount(), 3);
	RunProceduralPasses();
	EXPECT_EQ(data->GetGroupCount(), 2);
}

// --- Gather modes and targets ------------------------------------------------------------------------------------

TEST_F(StaticOverlayProjectionTest, TargetModeProjectsOnlyOntoTheTargets)
{
	// The low floor lies under the whole overlay, while the high one starts at 8 on both axes.
	// Only the corner of the overlay from 8 to 16 is above both, so each floor can be told apart
	// by its height.
	CMapMesh* low = AddFloor("low", 0.0f);
	CMapMesh* high = AddFloor("high", 4.0f, nullptr, 8.0f, 32.0f);
	ASSERT_TRUE(low && high);
	CMapStaticOverlay* overlay = AddOverlay("decal");

	struct Case_t
	{
		// The text is printed with every failed check, because all cases run through the same
		// lines.
		const char* m_pszWhat;
		StaticOverlayProjectionMode_t m_Mode;
		std::vector<CMapNode*> m_Targets;
		float m_flFar;
		// Heights found on the surface.
		bool m_bLow;
		bool m_bHigh;
	};
	// The last case shows that an empty target list means no targets at all, and does not fall
	// back to projecting onto everything.
	const Case_t cases[] = {
		{"all: the nearer floor hides nothing of the lower one outside it", STATIC_OVERLAY_PROJECT_ALL, {}, 128.0f,
			true, true},
		{"only the low floor", STATIC_OVERLAY_PROJECT_TARGETS, {low}, 128.0f, true, false},
		{"only the high floor", STATIC_OVERLAY_PROJECT_TARGETS, {high}, 128.0f, false, true},
		{"no targets", STATIC_OVERLAY_PROJECT_TARGETS, {}, 128.0f, false, false},
	};
	// One overlay goes through all cases, so each case also has to replace the surface left by the
	// one before. The final case must end with no surface although the third had one.
	for (const Case_t& c : cases)
	{
		CUtlVector<int32> ids;
		for (CMapNode* node : c.m_Targets)
			ids.AddToTail(node->GetNodeID());
		// Targets are held as node IDs, not as pointers, so they are collected from the nodes for
		// each case.
		overlay->SetProjectionTargets(ids);
		overlay->SetProjectionMode(c.m_Mode);
		overlay->SetProjectionFar(c.m_flFar);
		RunProceduralPasses();
		CStaticOverlayInstanceData* data = OnlyInstance(overlay);
		ASSERT_NE(data, nullptr) << c.m_pszWhat;
		ASSERT_EQ(data->GetGroupCount(), 1) << c.m_pszWhat;
		bool sawLow = false, sawHigh = false;
		// One vertex at a height is enough to show that its floor received something. The flags
		// say which floors were hit, not how much of them was covered.
		for (const Vector& p : data->GetGroup(0)->m_Positions)
		{
			sawLow = sawLow || std::fabs(p.z) < 1e-4f;
			sawHigh = sawHigh || std::fabs(p.z - 4.0f) < 1e-4f;
		}
		EXPECT_EQ(sawLow, c.m_bLow) << c.m_pszWhat;
		EXPECT_EQ(sawHigh, c.m_bHigh) << c.m_pszWhat;
		// The base polygon comes from the overlay's own face, so it must be there even in the case
		// without targets.
		EXPECT_EQ(data->GetGroup(0)->m_Polygons.Count(), 1) << c.m_pszWhat;
	}
}

TEST_F(StaticOverlayProjectionTest, ATargetPickedAlsoThroughItsGroupReceivesTheOverlayOnce)
{
	// The floor is a target of its own and also below a target group: gathered twice, it would hold two surfaces
	// on one spot, which a translucent decal shows at twice its opacity.
	CMapGroup* group = CreateMapGroup(m_pDoc->GetFileId(), "floors", __FILE__, __LINE__);
	// The floor becomes a child of this group, which makes it reachable in two ways: by its own ID
	// and through the group's ID.
	ASSERT_NE(group, nullptr);
	m_pDoc->AddObject(group, nullptr);
	CMapMesh* floor = AddFloor("floor", 0.0f, group);
	// This floor spans 100 to 132, far from the overlay at 0 to 16. As a target it adds no
	// vertices, however often it is listed.
	CMapMesh* other = AddFloor("other", 0.0f, nullptr, 100.0f, 132.0f);
	ASSERT_TRUE(floor && other);
	CMapStaticOverlay* overlay = AddOverlay("decal");
	overlay->SetProjectionMode(STATIC_OVERLAY_PROJECT_TARGETS);

	// Sets the targets, projects and returns the number of surface vertices. The value -1 stands
	// for a missing instance or a wrong group count, so such a failure can't equal the positive
	// count measured first.
	const auto surfaceOf = [&](std::initializer_list<CMapNode*> targets) {
		CUtlVector<int32> ids;
		for (CMapNode* node : targets)
			ids.AddToTail(node->GetNodeID());
		overlay->SetProjectionTargets(ids);
		RunProceduralPasses();
		CStaticOverlayInstanceData* data = OnlyInstance(overlay);
		return data && data->GetGroupCount() == 1 ? data->GetGroup(0)->m_Positions.Count() : -1;
	};
	// The floor as sole target gives the reference count. If it were gathered twice, the later
	// calls would return twice that number. Group first, floor first and a repeated target are
	// tried in turn because dropping duplicates must not depend on the order of the list.
	const int once = surfaceOf({floor});
	ASSERT_GT(once, 0);
	EXPECT_EQ(surfaceOf({group}), once);
	EXPECT_EQ(surfaceOf({group, floor}), once);
	EXPECT_EQ(surfaceOf({floor, group}), once);
	EXPECT_EQ(surfaceOf({other, floor, group, other}), once);
}

TEST_F(StaticOverlayProjectionTest, ATargetOverlayWithoutDepthStillReachesItsTarget)
{
	// A floor exactly in the overlay's plane: with distance 0 the box is 2 units thick and no bounds are culled.
	CMapMesh* floor = AddFloor("floor", 8.0f);
	ASSERT_NE(floor, nullptr);
	CMapStaticOverlay* overlay = AddOverlay("decal");
	CUtlVector<int32> ids;
	ids.AddToTail(floor->GetNodeID());
	overlay->SetProjectionTargets(ids);
	overlay->SetProjectionMode(STATIC_OVERLAY_PROJECT_TARGETS);
	// With no reach the box spans only the margin, one unit above and one below the plane at 8, so
	// from 7 to 9. The floor at 8 lies inside it.
	overlay->SetProjectionFar(0.0f);
	RunProceduralPasses();
	CStaticOverlayInstanceData* data = OnlyInstance(overlay);
	ASSERT_NE(data, nullptr);
	EXPECT_FLOAT_EQ(data->GetProjectionBox().m_vMaxBounds.z - data->GetProjectionBox().m_vMinBounds.z, 2.0f);
	ASSERT_EQ(data->GetGroupCount(), 1);
	EXPECT_FALSE(data->GetGroup(0)->m_Positions.IsEmpty());
}

TEST_F(StaticOverlayProjectionTest, JobsNeedASearchRootAndTargetModeNeedsAWorld)
{
	CMapStaticOverlay* overlay = AddOverlay("decal");
	CUtlVector<IProceduralUpdateJob*> jobs;
	// In the default mode the root passed in is what gets searched, so a null root leaves nothing
	// to do and no job is made.
	overlay->CreateInstanceUpdateJobs(nullptr, &jobs);
	EXPECT_EQ(jobs.Count(), 0);
	overlay->SetProjectionMode(STATIC_OVERLAY_PROJECT_TARGETS);
	// Target mode searches the overlay's own world whatever root is given.
	overlay->CreateInstanceUpdateJobs(nullptr, &jobs);
	EXPECT_EQ(jobs.Count(), 1);
	// Deleting a job that has not been executed is allowed, and the test still owns the ones it
	// asked for.
	for (IProceduralUpdateJob* job : jobs)
		delete job;

	// This overlay is not added to the document, so it has no world of its own. In target mode the
	// world passed in is no substitute for it, and no job comes out.
	CMapStaticOverlay* loose = CreateStaticOverlay(m_pDoc->GetFileId(), "loose", __FILE__, __LINE__);
	ASSERT_NE(loose, nullptr);
	loose->SetProjectionMode(STATIC_OVERLAY_PROJECT_TARGETS);
	// The pointers in the list were deleted just above, so it is emptied before it is reused and
	// counted again.
	jobs.RemoveAll();
	loose->CreateInstanceUpdateJobs(m_pDoc->GetWorld(), &jobs);
	EXPECT_EQ(jobs.Count(), 0);
	// The document does not hold this overlay, so the test destroys it itself.
	g_pDataModel->DestroyElement(loose->GetHandle());
}

// --- Normals -----------------------------------------------------------------------------------------------------

TEST_F(StaticOverlayProjectionTest, NormalsComeFromTheTargetOrFromTheBasePolygons)
{
	// A floor tilted about the x axis: its normal leans toward -y.
	CMapMesh* slope = CreateMapMesh(m_pDoc->GetFileId(), "slope", __FILE__, __LINE__);
	ASSERT_NE(slope, nullptr);
	// The plane is z = y / 4: it climbs 16 units over the 64 from y = -32 to 32. A normal of such
	// a plane is (0, -16, 64), about (0, -0.243, 0.970) at unit length, far enough from straight
	// up to tell the two normal sources apart.
	const Vector corners[4] = {{-32, -32, -8}, {32, -32, -8}, {32, 32, 8}, {-32, 32, 8}};
	ASSERT_TRUE(OverlayProjAddFace(slope->GetMesh(), corners, "materials/floor.zmat"));
	m_pDoc->AddObject(slope, nullptr);
	// At height 20 the overlay clears the highest edge of the slope, which is at 8, so the slope
	// lies wholly below it.
	CMapStaticOverlay* overlay = AddOverlay("decal", 0.0f, 20.0f);
	RunProceduralPasses();
	CStaticOverlayInstanceData* data = OnlyInstance(overlay);
	ASSERT_NE(data, nullptr);
	ASSERT_EQ(data->GetGroupCount(), 1);
	const Vector expected = Vector(0.0f, -16.0f, 64.0f) / Vector(0.0f, -16.0f, 64.0f).Length();
	ASSERT_FALSE(data->GetGroup(0)->m_Normals.IsEmpty());
	for (const Vector& n : data->GetGroup(0)->m_Normals)
	{
		EXPECT_NEAR(n.y, expected.y, 1e-4f);
		EXPECT_NEAR(n.z, expected.z, 1e-4f);
	}

	// Only the source of the normals changes. The vertices still land on the slope but now carry
	// the overlay's own (0, 0, 1).
	overlay->SetUseBaseNormals(true);
	RunProceduralPasses();
	// The group is fetched again after the passes, since a projection may replace the group
	// objects and leave an older pointer dangling.
	const StaticOverlayPolygonGroup_t* group = data->GetGroup(0);
	ASSERT_EQ(group->m_Normals.Count(), group->m_Positions.Count());
	for (const Vector& n : group->m_Normals)
	{
		EXPECT_FLOAT_EQ(n.y, 0.0f);
		EXPECT_FLOAT_EQ(n.z, 1.0f);
	}
}

TEST_F(StaticOverlayProjectionTest, CollectTrianglesHandsOutCornersWithTheirFaceNormals)
{
	AddFloor("floor", 0.0f);
	CMapStaticOverlay* overlay = AddOverlay("decal");
	RunProceduralPasses();
	CStaticOverlayInstanceData* data = OnlyInstance(overlay);
	ASSERT_NE(data, nullptr);
	CUtlVector<Vector> positions, normals;
	// The stray entry shows that the lists are refilled and not appended to: if it survived, there
	// would be one normal more than there are positions.
	normals.AddToTail(Vector(9, 9, 9));
	data->CollectTriangles(&positions, &normals);
	ASSERT_EQ(positions.Count(), data->GetGroup(0)->m_Positions.Count());
	ASSERT_EQ(normals.Count(), positions.Count());
	for (const Vector& n : normals)
		EXPECT_NEAR(n.z, 1.0f, 1e-6f);
	// Either list may be null when the caller has no use for it. The unchanged count shows that a
	// second call starts the list anew instead of doubling it.
	data->CollectTriangles(nullptr, &normals);
	EXPECT_EQ(normals.Count(), positions.Count());
}

// --- Vertex paint ------------------------------------------------------------------------------------------------

class StaticOverlayPaintTest : public StaticOverlayProjectionTest
{
protected:
	// The first projected vertex of the overlay's single group.
	CStaticOverlayInstanceData* Projected(Vector* firstVertex)
	{
		// Builds the scene the paint tests share, one floor under one overlay. It returns null if
		// the projection gave no surface, so callers assert the result before they use the vertex.
		AddFloor("floor", 0.0f);
		m_pOverlay = AddOverlay("decal");
		RunProceduralPasses();
		CStaticOverlayInstanceData* data = OnlyInstance(m_pOverlay);
		if (!data || data->GetGroupCount() != 1 || data->GetGroup(0)->m_Positions.IsEmpty())
			return nullptr;
		*firstVertex = data->GetGroup(0)->m_Positions[0];
		return data;
	}
	static Vector4D Encoded(const Vector& linear)
	{
		// Paint is stored RGBM encoded. Encoding the expected colour with the same function lets
		// the tests state plain linear colours and compare all four stored components.
		Vector4D out;
		EncodeRGBMColor(out, linear);
		return out;
	}
	// Set by Projected; null until a test has called it.
	CMapStaticOverlay* m_pOverlay = nullptr;
};

TEST_F(StaticOverlayPaintTest, SearchBoxesGrowToThirtyTwoUnitsAndNoFurther)
{
	Vector v;
	CStaticOverlayInstanceData* data = Projected(&v);
	ASSERT_NE(data, nullptr);
	struct Case_t
	{
		float m_flOffset;
		bool m_bFound;
	};
	// The widest search box has an edge of 32, so it reaches 16 units to either side of a vertex.
	// Points at 15 lie inside it and points at 17 outside, tried both ways along x.
	const Case_t cases[] = {{0.0f, true}, {15.0f, true}, {-15.0f, true}, {17.0f, false}, {-17.0f, false}};
	const Vector4D color(0.5f, 0.25f, 1.0f, 1.0f);
	for (const Case_t& c : cases)
	{
		const Vector painted = v + Vector(c.m_flOffset, 0.0f, 0.0f);
		// Every call replaces the paint of the one before. The cases at 17 follow ones that found
		// a colour, so a value left over from them would show as a failure.
		ASSERT_TRUE(data->ApplyVertexPaint(1, &color, &painted));
		const StaticOverlayPolygonGroup_t* group = data->GetGroup(0);
		ASSERT_EQ(group->m_PaintColors.Count(), group->m_Positions.Count());
		EXPECT_TRUE(group->m_bRenderDirty);
		// A vertex with no painted point in reach gets four zeros, the fourth component included.
		const Vector4D expected = c.m_bFound ? Encoded(Vector(0.5f, 0.25f, 1.0f)) : Vector4D(0, 0, 0, 0);
		// Colours run parallel to positions, so entry 0 belongs to the vertex the offsets were
		// measured from.
		const Vector4D& got = group->m_PaintColors[0];
		EXPECT_FLOAT_EQ(got.x, expected.x) << c.m_flOffset;
		EXPECT_FLOAT_EQ(got.y, expected.y) << c.m_flOffset;
		EXPECT_FLOAT_EQ(got.z, expected.z) << c.m_flOffset;
		EXPECT_FLOAT_EQ(got.w, expected.w) << c.m_flOffset;
	}
	// No points, or no position list, is refused with false. Clearing afterwards empties the list,
	// which is different from filling it with zeros.
	EXPECT_FALSE(data->ApplyVertexPaint(0, &color, &v));
	EXPECT_FALSE(data->ApplyVertexPaint(1, &color, nullptr));
	data->ClearVertexPaint();
	EXPECT_TRUE(data->GetGroup(0)->m_PaintColors.IsEmpty());
}

TEST_F(StaticOverlayPaintTest, TheFirstBoxHoldingPointsAveragesExactlyThosePoints)
{
	Vector v;
	CStaticOverlayInstanceData* data = Projected(&v);
	ASSERT_NE(data, nullptr);
	// Two points inside the box of edge 1/8 (half 1/16), one only in the box of edge 1/2.
	const Vector points[3] = {v + Vector(0.05f, 0, 0), v + Vector(0, -0.05f, 0), v + Vector(0.2f, 0, 0)};
	// The points at 0.05 lie within the half edge of 0.0625, the green one at 0.2 does not. Red
	// and blue average to (0.5, 0, 0.5). Had the search gone on to the wider box, green would join
	// in and each component would be a third.
	const Vector4D colors[3] = {{1, 0, 0, 1}, {0, 0, 1, 1}, {0, 1, 0, 1}};
	ASSERT_TRUE(data->ApplyVertexPaint(3, colors, points));
	const Vector4D expected = Encoded(Vector(0.5f, 0.0f, 0.5f));
	const Vector4D& got = data->GetGroup(0)->m_PaintColors[0];
	EXPECT_FLOAT_EQ(got.x, expected.x);
	EXPECT_FLOAT_EQ(got.y, expected.y);
	EXPECT_FLOAT_EQ(got.z, expected.z);
	EXPECT_FLOAT_EQ(got.w, expected.w);
}

TEST_F(StaticOverlayPaintTest, StoredColoursThatAreNoNumberGiveFinitePaint)
{
	Vector v;
	CStaticOverlayInstanceData* data = Projected(&v);
	ASSERT_NE(data, nullptr);
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	struct Case_t
	{
		// The stored colour goes in as it might be read from a map; the expected one is the linear
		// colour it should weigh in with before averaging.
		Vector4D m_Stored;
		Vector m_Expected; // the colour the point counts for
	};
	// Each component is treated on its own: one that is not a number counts as 0 while its
	// neighbours keep their values, and the fourth one does not affect the colour. Infinity is not
	// replaced by zero; it goes into the average.
	const Case_t cases[] = {
		{{nan, 0.25f, 1.0f, 1.0f}, {0.0f, 0.25f, 1.0f}},
		{{nan, nan, nan, nan}, {0.0f, 0.0f, 0.0f}},
		{{0.5f, 0.25f, 1.0f, nan}, {0.5f, 0.25f, 1.0f}},
		{{inf, 0.0f, 0.0f, 1.0f}, {inf, 0.0f, 0.0f}},
	};
	for (const Case_t& c : cases)
	{
		// A colour of the map file beside a sound one, both in the first search box.
		const Vector points[2] = {v, v + Vector(0.001f, 0, 0)};
		// Both points fall into the first box and count equally. In the first case (0, 0.25, 1)
		// and (0.5, 0.5, 0.5) average to (0.25, 0.375, 0.75).
		const Vector4D colors[2] = {c.m_Stored, {0.5f, 0.5f, 0.5f, 1.0f}};
		ASSERT_TRUE(data->ApplyVertexPaint(2, colors, points));
		// In the infinite case the average is infinite too, so the finite result also depends on
		// the encoder limiting what it is given.
		const Vector4D expected = Encoded((c.m_Expected + Vector(0.5f, 0.5f, 0.5f)) * 0.5f);
		const Vector4D& got = data->GetGroup(0)->m_PaintColors[0];
		for (int k = 0; k < 4; ++k)
		{
			EXPECT_TRUE(std::isfinite(got[k])) << c.m_Stored.x << " " << c.m_Stored.y << " component " << k;
			EXPECT_FLOAT_EQ(got[k], expected[k]) << c.m_Stored.x << " " << c.m_Stored.y << " component " << k;
		}
	}
}

TEST_F(StaticOverlayPaintTest, StoredPaintWithFewerColoursThanPositionsUsesOnlyPointsWithBoth)
{
	Vector v;
	CStaticOverlayInstanceData* data = Projected(&v);
	ASSERT_NE(data, nullptr);
	// The store of per-instance records is created explicitly before it is asked for. A record is
	// found by its node together with the instance path, so paint belongs to one placement of an
	// overlay.
	m_pDoc->CreateNodeInstanceDataStore();
	CNodeInstanceDataStore* store = m_pDoc->GetNodeInstanceDataStore();
	ASSERT_NE(store, nullptr);
	CNodeInstanceData* record = store->GetOrCreate(m_pOverlay, data->GetInstancePath());
	ASSERT_NE(record, nullptr);
	// A map file may carry lists of different lengths: three positions, one colour.
	record->GetVertexPositions().AddToTail(v + Vector(40, 0, 0));
	// These two positions sit right on the vertex but have no colour of their own. Taking them
	// into account would mean reading past the end of the colour list.
	record->GetVertexPositions().AddToTail(v);
	record->GetVertexPositions().AddToTail(v);
	record->GetVertexColors().AddToTail(Vector4D(1, 1, 1, 1));

	// Reproject marks the instance dirty, so the next passes make the surface again and apply the
	// stored record to it.
	m_pOverlay->Reproject();
	RunProceduralPasses();
	const StaticOverlayPolygonGroup_t* group = data->GetGroup(0);
	ASSERT_EQ(group->m_PaintColors.Count(), group->m_Positions.Count());
	// Only the first position has a colour, and it lies 40 units away: nothing is found.
	const Vector4D& got = group->m_PaintColors[0];
	EXPECT_EQ(got.x, 0.0f);
	EXPECT_EQ(got.w, 0.0f);

	// A clean instance still takes new paint on its next job.
	record->GetVertexPositions()[0] = v;
	// Queueing asks for a job without marking the instance dirty. The surface is kept and only the
	// paint is read again, now with the coloured position on the vertex itself.
	m_pOverlay->QueueProceduralUpdate();
	EXPECT_FALSE(data->IsDirty());
	RunProceduralPasses();
	EXPECT_FLOAT_EQ(data->GetGroup(0)->m_PaintColors[0].x, Encoded(Vector(1, 1, 1)).x);
}

// --- Watching the geometry behind the overlay ---------------------------------------------------------------------

TEST_F(StaticOverlayProjectionTest, GeometryChangingBehindAnOverlayRedoesItsProjection)
{
	CMapStaticOverlay* overlay = AddOverlay("decal");
	// The second overlay spans 100 to 116, apart from the first, and is there to be removed before
	// any geometry changes.
	CMapStaticOverlay* gone = AddOverlay("gone", 100.0f);
	RunProceduralPasses();
	CStaticOverlayInstanceData* data = OnlyInstance(overlay);
	ASSERT_NE(data, nullptr);
	// The empty surface is the starting point: what appears later can come only from the floor
	// added after it.
	EXPECT_TRUE(data->GetGroup(0)->m_Positions.IsEmpty());

	// A removed overlay no longer listens: the dispatch below must not reach it.
	m_pDoc->RemoveObject(gone, MAPDOC_REMOVE_DEFAULT);
	// Nothing about the overlay itself changes here. Its box overlaps the new floor, and that
	// alone must make the document mark it.
	AddFloor("floor", 0.0f);
	EXPECT_FALSE(data->IsDirty()); // marked only when the document dispatches the changed boxes
	RunProceduralPasses();
	ASSERT_EQ(data->GetGroupCount(), 1);
	EXPECT_FALSE(data->GetGroup(0)->m_Positions.IsEmpty());

	// Geometry far away from the overlay leaves it alone: its surface is not made again, so the render state built
	// from it stays clean (a projection marks it dirty, whether or not it makes new group objects).
	const StaticOverlayPolygonGroup_t* before = data->GetGroup(0);
	// Building the render data clears the dirty flag. From here on a set flag can come only from
	// another projection, which makes it a better witness than the group's address.
	BuildRenderDataForPolygonGroup(*data->GetGroup(0));
	ASSERT_FALSE(data->GetGroup(0)->m_bRenderDirty);
	// This floor begins at 500 while the overlay's box ends at 17, so the two bounds do not meet.
	CMapMesh* far = AddFloor("far", 0.0f, nullptr, 500.0f, 600.0f);
	ASSERT_NE(far, nullptr);
	RunProceduralPasses();
	EXPECT_EQ(data->GetGroup(0), before);
	EXPECT_FALSE(data->GetGroup(0)->m_bRenderDirty);
}

namespace
{
// Compares bytes and not values, so even 0 and -0 count as different. The lengths are compared
// first to keep memcmp within both lists, and empty lists are accepted without passing it their
// possibly null storage.
template <class T>
bool OverlayProjSameBytes(const CUtlVector<T>& a, const CUtlVector<T>& b)
{
	return a.Count() == b.Count() && (a.IsEmpty() || std::memcmp(a.Base(), b.Base(), sizeof(T) * size_t(a.Count())) == 0);
}

// Every part of the group a projection writes or resets, compared with another group's.
void OverlayProjExpectSameGroup(const StaticOverlayPolygonGroup_t& got, const StaticOverlayPolygonGroup_t& fresh,
	const char* step)
{
	// The loop indexes both polygon lists, so the counts must agree first. A failed ASSERT leaves
	// only this helper; the calling test goes on with its next group.
	ASSERT_EQ(got.m_Polygons.Count(), fresh.m_Polygons.Count()) << step;
	for (int i = 0; i < got.m_Polygons.Count(); ++i)
	{
		EXPECT_TRUE(OverlayProjSameBytes(got.m_Polygons[i].m_Points, fresh.m_Polygons[i].m_Points)) << step;
		EXPECT_TRUE(OverlayProjSameBytes(got.m_Polygons[i].m_UVs, fresh.m_Polygons[i].m_UVs)) << step;
		EXPECT_TRUE(OverlayProjSameBytes(got.m_Polygons[i].m_TriangleIndices, fresh.m_Polygons[i].m_TriangleIndices))
			<< step;
	}
	EXPECT_TRUE(OverlayProjSameBytes(got.m_Positions, fresh.m_Positions)) << step;
	EXPECT_TRUE(OverlayProjSameBytes(got.m_Normals, fresh.m_Normals)) << step;
	EXPECT_TRUE(OverlayProjSameBytes(got.m_Texcoords, fresh.m_Texcoords)) << step;
	EXPECT_TRUE(OverlayProjSameBytes(got.m_TintColors, fresh.m_TintColors)) << step;
	EXPECT_TRUE(OverlayProjSameBytes(got.m_BlendParams, fresh.m_BlendParams)) << step;
	EXPECT_TRUE(OverlayProjSameBytes(got.m_PaintColors, fresh.m_PaintColors)) << step;
	EXPECT_EQ(got.m_hMaterial.Get(), fresh.m_hMaterial.Get()) << step;
	EXPECT_EQ(got.m_nMaterialAdjustWord, fresh.m_nMaterialAdjustWord) << step;
	EXPECT_EQ(std::memcmp(&got.m_vProjectionDirection, &fresh.m_vProjectionDirection, sizeof(Vector)), 0) << step;
	// The render state is checked on the reprojected group alone, since that is the one that had
	// buffers built. A projection has to drop them and set the dirty flag, or the old surface
	// would go on being drawn.
	EXPECT_EQ(got.m_pVertexBuffer, nullptr) << step;
	EXPECT_EQ(got.m_pIndexBuffer, nullptr) << step;
	EXPECT_EQ(got.m_nVertexCount, 0) << step;
	EXPECT_TRUE(got.m_bRenderDirty) << step;
}
} // namespace

TEST_F(StaticOverlayProjectionTest, AReprojectedOverlayHoldsWhatAFirstProjectionOfItHolds)
{
	AddFloor("floor", 0.0f);
	// Two faces of two materials; a twin of the same faces is first projected only after each change.
	auto makeOverlay = [&](const char* name) {
		// The overlay is returned without being added to the document. That lets a twin receive
		// its changes before it is projected for the first time.
		CMapStaticOverlay* overlay = CreateStaticOverlay(m_pDoc->GetFileId(), name, __FILE__, __LINE__);
		EXPECT_NE(overlay, nullptr);
		Vector left[4], right[4];
		OverlayProjQuad(left, 0.0f, 8.0f, 8.0f);
		OverlayProjQuad(right, 0.0f, 8.0f, 8.0f);
		for (Vector& p : right)
			p.x += 10.0f;
		EXPECT_TRUE(CreateFaceLocalFromPoints(overlay, left, s_OverlayProjUVs, 4, "materials/decals/a.zmat"));
		EXPECT_TRUE(CreateFaceLocalFromPoints(overlay, right, s_OverlayProjUVs, 4, "materials/decals/b.zmat"));
		return overlay;
	};
	CMapStaticOverlay* overlay = makeOverlay("decal");
	ASSERT_NE(overlay, nullptr);
	m_pDoc->AddObject(overlay, nullptr);
	RunProceduralPasses();
	CStaticOverlayInstanceData* data = OnlyInstance(overlay);
	ASSERT_NE(data, nullptr);
	ASSERT_EQ(data->GetGroupCount(), 2);
	// Paint and render buffers that the next projection must not carry over.
	const Vector4D color(1, 0, 0, 1);
	const Vector painted = data->GetGroup(0)->m_Positions[0];
	// A single call paints every group, so the second one gets its colour list too although the
	// point was taken from the first.
	ASSERT_TRUE(data->ApplyVertexPaint(1, &color, &painted));
	for (int g = 0; g < data->GetGroupCount(); ++g)
	{
		// Real buffers are built so that a projection which forgets to release them is noticed in
		// the comparison.
		BuildRenderDataForPolygonGroup(*data->GetGroup(g));
		ASSERT_FALSE(data->GetGroup(g)->m_PaintColors.IsEmpty());
	}

	// Each change is made to the projected overlay and to a new twin; both are then projected.
	struct Change_t
	{
		const char* m_pName;
		// The lambdas below capture nothing and so convert to a plain function pointer. They act
		// only on the overlay they are given, which lets the same change be applied to the twin.
		void (*m_pApply)(CMapStaticOverlay*);
		// Groups expected after the change. A value of -1 leaves the number to the comparison with
		// the twin.
		int m_nGroups;
	};
	const Change_t changes[] = {
		// The same surface under another material: every list keeps its length.
		{"renamed material",
			[](CMapStaticOverlay* o) {
				// Material 0 is the one of the left face, as that face was created first.
				CPolygonMeshScopedEdit edit(&o->GetMesh(), "rename", true);
				o->GetMesh().SetMaterialName(0, "materials/decals/c.zmat");
			},
			2},
		// Too shallow to reach the floor: the polygons stay, the surface is empty.
		{"nothing gathered", [](CMapStaticOverlay* o) { o->SetProjectionFar(1.0f); }, 2},
		// One material loses its face: one group less.
		{"one material left",
			[](CMapStaticOverlay* o) {
				// Material 0 takes the name material 1 already has. The reach is set back to 128
				// because the change before it had left the overlay too shallow to touch the
				// floor.
				CPolygonMeshScopedEdit edit(&o->GetMesh(), "merge", true);
				o->GetMesh().SetMaterialName(0, "materials/decals/b.zmat");
				o->SetProjectionFar(128.0f);
			},
			-1},
	};
	int twinIndex = 0;
	for (const Change_t& change : changes)
	{
		change.m_pApply(overlay);
		// Marks the instance dirty whatever the change did by itself, so the comparison tests the
		// projection and not the change tracking.
		overlay->Reproject();
		const std::string twinName = "twin" + std::to_string(twinIndex++);
		CMapStaticOverlay* twin = makeOverlay(twinName.c_str());
		ASSERT_NE(twin, nullptr);
		// Changes pile up on the first overlay, so the twin gets all of them up to the current
		// one. In the second round that is the renamed material and then the short reach.
		// Comparing addresses ends the loop right after the current change.
		for (const Change_t& earlier : changes)
		{
			earlier.m_pApply(twin);
			if (&earlier == &change)
				break;
		}
		m_pDoc->AddObject(twin, nullptr);
		RunProceduralPasses();
		CStaticOverlayInstanceData* fresh = OnlyInstance(twin);
		ASSERT_NE(fresh, nullptr);
		ASSERT_EQ(data->GetGroupCount(), fresh->GetGroupCount()) << change.m_pName;
		if (change.m_nGroups > 0)
		{
			EXPECT_EQ(data->GetGroupCount(), change.m_nGroups) << change.m_pName;
		}
		for (int g = 0; g < data->GetGroupCount(); ++g)
			OverlayProjExpectSameGroup(*data->GetGroup(g), *fresh->GetGroup(g), change.m_pName);
		// The twin goes before the next round, which makes a new one that has no earlier
		// projection behind it.
		m_pDoc->RemoveObject(twin, MAPDOC_REMOVE_DEFAULT);
	}
}

// A projection of several polygons shares them out over the pool and helps with queued work while it waits; the
// work it helps with may be another overlay's projection, run on the same thread in the middle of the first.
TEST_F(StaticOverlayProjectionTest, AProjectionRunWhileAnotherWaitsOnTheSameThreadLeavesBothIntact)
{
	// The test depends on holding every worker while this thread does the queued work, which means
	// nothing without a pool that has workers.
	if (!g_pThreadPool || g_pThreadPool->NumThreads() < 1)
		GTEST_SKIP() << "needs a thread pool with workers";
	// A sloping floor, so that interpolated target normals are not the overlay's own.
	CMapMesh* floor = CreateMapMesh(m_pDoc->GetFileId(), "slope", __FILE__, __LINE__);
	ASSERT_NE(floor, nullptr);
	// The plane is z = x / 8, and its unit normal has a z of about 0.992. That is below the 0.999
	// checked later, so normals taken from the target differ from the overlay's own.
	const Vector slope[4] = {{-64, -64, -8}, {64, -64, 8}, {64, 64, 8}, {-64, 64, -8}};
	ASSERT_TRUE(OverlayProjAddFace(floor->GetMesh(), slope, "materials/floor.zmat"));
	m_pDoc->AddObject(floor, nullptr);
	// Two faces of one material make one group of two polygons, which the projection shares out.
	CMapStaticOverlay* pair = CreateStaticOverlay(m_pDoc->GetFileId(), "pair", __FILE__, __LINE__);
	ASSERT_NE(pair, nullptr);
	Vector left[4], right[4];
	OverlayProjQuad(left, 0.0f, 8.0f, 16.0f);
	OverlayProjQuad(right, 0.0f, 8.0f, 16.0f);
	for (Vector& p : right)
		p.x += 10.0f;
	ASSERT_TRUE(CreateFaceLocalFromPoints(pair, left, s_OverlayProjUVs, 4, "materials/decals/a.zmat"));
	ASSERT_TRUE(CreateFaceLocalFromPoints(pair, right, s_OverlayProjUVs, 4, "materials/decals/a.zmat"));
	m_pDoc->AddObject(pair, nullptr);
	// Spans -40 to -24, clear of the pair at 0 to 18, so vertices that end up in the wrong overlay
	// are easy to notice.
	CMapStaticOverlay* single = AddOverlay("single", -40.0f, 16.0f);
	ASSERT_NE(single, nullptr);
	// The first passes create the instance data that the direct calls below work on.
	RunProceduralPasses();

	CStaticOverlayInstanceData* pairData = OnlyInstance(pair);
	CStaticOverlayInstanceData* singleData = OnlyInstance(single);
	ASSERT_NE(pairData, nullptr);
	ASSERT_NE(singleData, nullptr);
	ASSERT_EQ(pairData->GetGroupCount(), 1);
	ASSERT_EQ(pairData->GetGroup(0)->m_Polygons.Count(), 2);
	// Puts positions and normals of all groups into one list, so a single byte comparison covers
	// both. It copies the values, which is needed because the next projection overwrites the
	// groups.
	auto surface = [](const CStaticOverlayInstanceData* data) {
		std::vector<Vector> out;
		for (int g = 0; g < data->GetGroupCount(); ++g)
		{
			const StaticOverlayPolygonGroup_t* group = data->GetGroup(g);
			out.insert(out.end(), group->m_Positions.begin(), group->m_Positions.end());
			out.insert(out.end(), group->m_Normals.begin(), group->m_Normals.end());
		}
		return out;
	};
	// Calling ProjectOntoWorld directly goes round the overlay's own job, so the settings have to
	// be collected from the overlay by hand. Both runs use the same ones.
	auto settingsOf = [](CMapStaticOverlay* overlay) {
		StaticOverlayProjectionSettings_t settings;
		settings.m_flProjectionFar = overlay->GetProjectionFar();
		settings.m_bProjectOnBackFaces = overlay->GetProjectOnBackFaces();
		settings.m_flBackFacingAngle = overlay->GetBackFacingAngle();
		settings.m_bUseBaseNormals = overlay->GetUseBaseNormals();
		settings.m_nMaterialAdjustWord = PackMaterialAdjustParams(overlay);
		settings.m_nGatherFlags = 0xB7;
		return settings;
	};
	const StaticOverlayProjectionSettings_t pairSettings = settingsOf(pair), singleSettings = settingsOf(single);
	matrix3x4_t pairLocal, singleLocal;
	pair->GetLocalMatrix(pairLocal);
	single->GetLocalMatrix(singleLocal);
	CMapNode* world = m_pDoc->GetWorld();
	ASSERT_NE(world, nullptr);

	// While every worker is held, only this thread runs queued work, and it takes the pair's polygons in order (the
	// pool appends shared-out polygons in the order they finish).
	const int workers = g_pThreadPool->NumThreads();
	// The first counter tells how many workers are caught, the flag lets them go. Both are atomic
	// because the workers and this thread use them at the same time.
	std::atomic<int> held{0};
	std::atomic<bool> release{false};
	std::vector<CJob*> holds;
	// Queues one spinning job per worker. A worker can't leave its job before the release, so as
	// many jobs as there are workers occupy all of them.
	auto holdWorkers = [&] {
		held.store(0);
		release.store(false);
		for (int i = 0; i < workers; ++i)
			holds.push_back(g_pThreadPool->AddFunctionJob(
				[&] {
					held.fetch_add(1);
					while (!release.load())
						std::this_thread::yield();
				},
				"hold a worker", JOB_PRIORITY_HIGH));
		// Waits until every worker is really caught. Going on sooner would let a free worker take
		// the queued polygons and change the order of the surface.
		while (held.load() < workers)
			std::this_thread::yield();
	};
	auto releaseWorkers = [&] {
		// The flag has to be set before the waiting begins, or the held jobs would spin on and the
		// wait would not end. Each job is then released, which gives up the reference held here.
		release.store(true);
		for (CJob* hold : holds)
		{
			hold->WaitForFinish();
			hold->Release();
		}
		holds.clear();
	};

	// Each projected on its own first.
	holdWorkers();
	// A clean instance would keep the groups it has, so both are marked dirty to force a real
	// projection.
	pairData->SetDirty(true);
	singleData->SetDirty(true);
	pairData->ProjectOntoWorld(pair->GetMesh(), nullptr, world, pairLocal, pairSettings);
	singleData->ProjectOntoWorld(single->GetMesh(), nullptr, world, singleLocal, singleSettings);
	releaseWorkers();
	// Taken after the separate runs, as the reference for the nested one. With the workers held,
	// the polygons were done in a fixed order, which is what makes an exact comparison possible.
	const std::vector<Vector> pairExpected = surface(pairData), singleExpected = surface(singleData);
	ASSERT_FALSE(pairExpected.empty());
	ASSERT_FALSE(singleExpected.empty());
	// The sloping target shows in the normals.
	EXPECT_LT(pairData->GetGroup(0)->m_Normals[0].z, 0.999f);

	// Then the single overlay's projection queued ahead of the pair's shared-out polygons (same priority), so that
	// this thread runs it inside the pair's wait.
	holdWorkers();
	pairData->SetDirty(true);
	singleData->SetDirty(true);
	// Queued before the pair hands out its polygons and at the same priority, so it is next in
	// line when this thread starts helping in the pair's wait.
	CJob* nested = g_pThreadPool->AddFunctionJob(
		[&] { singleData->ProjectOntoWorld(single->GetMesh(), nullptr, world, singleLocal, singleSettings); },
		"single overlay", JOB_PRIORITY_HIGH);
	pairData->ProjectOntoWorld(pair->GetMesh(), nullptr, world, pairLocal, pairSettings);
	// Read while the workers are still held. Only this thread can have run the job by now, so a
	// finished job proves that it ran inside the call above. After the release a worker might have
	// finished it.
	const bool ranInside = nested->IsFinished();
	releaseWorkers();
	// If the job did not run inside the wait, it must still finish here: it refers to local
	// variables by reference and writes the data read below.
	nested->WaitForFinish();
	nested->Release();

	EXPECT_TRUE(ranInside) << "the single overlay was not projected inside the pair's wait";
	EXPECT_FALSE(pairData->IsDirty());
	EXPECT_FALSE(singleData->IsDirty());
	const std::vector<Vector> pairGot = surface(pairData), singleGot = surface(singleData);
	// The sizes are asserted first because memcmp reads as many bytes as the result holds from
	// both lists. Scratch data shared between the two projections on one thread would show up as
	// differing bytes.
	ASSERT_EQ(pairGot.size(), pairExpected.size());
	ASSERT_EQ(singleGot.size(), singleExpected.size());
	EXPECT_EQ(std::memcmp(pairGot.data(), pairExpected.data(), pairGot.size() * sizeof(Vector)), 0);
	EXPECT_EQ(std::memcmp(singleGot.data(), singleExpected.data(), singleGot.size() * sizeof(Vector)), 0);
}

// --- Overlays seen through instances -----------------------------------------------------------------------------

TEST_F(StaticOverlayProjectionTest, EachInstancePathProjectsItsOwnPlacementAndNoneGivesABuildRecord)
{
	// Large enough for both placements, which land at x = 100 to 116 and at y = 200 to 216.
	AddFloor("floor", 0.0f, nullptr, -64.0f, 400.0f);
	CMapNode* target = AddNode("target");
	CMapStaticOverlay* overlay = CreateStaticOverlay(m_pDoc->GetFileId(), "decal", __FILE__, __LINE__);
	ASSERT_NE(overlay, nullptr);
	Vector corners[4];
	OverlayProjQuad(corners, 0.0f, 16.0f, 8.0f);
	ASSERT_TRUE(CreateFaceLocalFromPoints(overlay, corners, s_OverlayProjUVs, 4, "materials/decals/a.zmat"));
	m_pDoc->AddObject(overlay, target);
	// Both instances show the same target, and the overlay is its child, so there is one overlay
	// node with two places in the world.
	CTestLocalInstance* first = AddInstance("first", target);
	CTestLocalInstance* second = AddInstance("second", target);
	first->SetOrigin(Vector(100, 0, 0));
	second->SetOrigin(Vector(0, 200, 0));
	// Requested after the origins are set, so the passes project from the final placements.
	overlay->Reproject();
	RunProceduralPasses();

	// Two instances give two sets of data. The overlay's own place below the target does not add a
	// third.
	ASSERT_EQ(overlay->GetOverlayInstanceDataCount(), 2);
	for (int i = 0; i < 2; ++i)
	{
		CStaticOverlayInstanceData* data = overlay->GetOverlayInstanceData(i);
		ASSERT_EQ(data->GetGroupCount(), 1);
		const CUtlVector<Vector>& positions = data->GetGroup(0)->m_Positions;
		ASSERT_FALSE(positions.IsEmpty()) << i;
		// The fourth column of the matrix is the translation. Reading it from the instance path
		// frees the test from knowing which instance comes first in the list.
		matrix3x4_t placement;
		data->GetInstancePath().GetTransform(placement);
		const Vector offset(placement[0][3], placement[1][3], placement[2][3]);
		for (const Vector& p : positions)
		{
			EXPECT_GE(p.x, offset.x - 0.001f) << i;
			EXPECT_LE(p.x, offset.x + 16.001f) << i;
			EXPECT_GE(p.y, offset.y - 0.001f) << i;
			EXPECT_LE(p.y, offset.y + 16.001f) << i;
			EXPECT_FLOAT_EQ(p.z, 0.0f) << i;
		}
	}
	// The two placements differ: one moved along x, the other along y.
	const Vector a = overlay->GetOverlayInstanceData(0)->GetGroup(0)->m_Polygons[0].m_Points[0];
	const Vector b = overlay->GetOverlayInstanceData(1)->GetGroup(0)->m_Polygons[0].m_Points[0];
	// The range checks above use each entry's own path and would also pass if both paths were the
	// same. This check rules that out.
	EXPECT_NE(a, b);

	CUtlVector<StaticOverlayLayer_t> records;
	// An overlay seen only through instances gives no build record of its own: the call returns
	// false and leaves the list empty.
	EXPECT_FALSE(overlay->GetOverlayBuildData(&records));
	EXPECT_EQ(records.Count(), 0);
}

TEST_F(StaticOverlayProjectionTest, FacingSettingsReachTheProjection)
{
	// A slope below the overlay whose normal leans 60 degrees away from the overlay's.
	CMapMesh* slope = CreateMapMesh(m_pDoc->GetFileId(), "slope", __FILE__, __LINE__);
	ASSERT_NE(slope, nullptr);
	// The face rises by 2 * 55.4 units over the 64 in y, the slope of a 60 degree angle. Under the
	// overlay, y = 0 to 16, it runs from -100 to about -72, within the reach that ends at -120, so
	// only the facing settings decide the outcome.
	const float rise = 32.0f * std::tan(60.0f * 3.14159265f / 180.0f);
	const Vector corners[4] = {{-32, -32, -100 - rise}, {32, -32, -100 - rise}, {32, 32, -100 + rise},
		{-32, 32, -100 + rise}};
	ASSERT_TRUE(OverlayProjAddFace(slope->GetMesh(), corners, "materials/floor.zmat"));
	m_pDoc->AddObject(slope, nullptr);
	CMapStaticOverlay* overlay = AddOverlay("decal");

	struct Case_t
	{
		bool m_bBackFaces;
		float m_flAngle;
		bool m_bProjected;
	};
	// The slope leans 60 degrees: a limit of 45 or 0 refuses it and one of 70 lets it through.
	// With back faces on, even a limit of 0 does not keep it out.
	const Case_t cases[] = {{false, 45.0f, false}, {false, 70.0f, true}, {false, 0.0f, false}, {true, 0.0f, true}};
	for (const Case_t& c : cases)
	{
		overlay->SetProjectOnBackFaces(c.m_bBackFaces);
		overlay->SetBackFacingAngle(c.m_flAngle);
		RunProceduralPasses();
		CStaticOverlayInstanceData* data = OnlyInstance(overlay);
		ASSERT_NE(data, nullptr);
		ASSERT_EQ(data->GetGroupCount(), 1);
		EXPECT_EQ(!data->GetGroup(0)->m_Positions.IsEmpty(), c.m_bProjected)
			<< c.m_bBackFaces << " " << c.m_flAngle;
	}
}

// --- Degenerate input --------------------------------------------------------------------------------------------

namespace
{
bool OverlayProjFinite(const float* values, int count)
{
	// Reads count floats in a row from the given address, so a vector is passed as its first
	// component with its number of components.
	for (int i = 0; i < count; ++i)
	{
		if (!std::isfinite(values[i]))
			return false;
	}
	return true;
}

// Every value of the projected surface and of the render buffers built from it is a number.
void OverlayProjExpectFinite(CStaticOverlayInstanceData* data, const char* what)
{
	for (int g = 0; g < data->GetGroupCount(); ++g)
	{
		// The group is not const here because the check goes on to build its render data, which
		// changes it. Tests that care about the dirty flag must look at it before calling this
		// helper.
		StaticOverlayPolygonGroup_t* group = data->GetGroup(g);
		EXPECT_TRUE(OverlayProjFinite(&group->m_vProjectionDirection.x, 3)) << what << " direction";
		for (const Vector& p : group->m_Positions)
			EXPECT_TRUE(OverlayProjFinite(&p.x, 3)) << what << " position";
		for (const Vector& n : group->m_Normals)
			EXPECT_TRUE(OverlayProjFinite(&n.x, 3)) << what << " normal";
		for (const Vector2D& uv : group->m_Texcoords)
			EXPECT_TRUE(OverlayProjFinite(&uv.x, 2)) << what << " texcoord";
		for (const CTriangulatedPolygon& polygon : group->m_Polygons)
		{
			EXPECT_TRUE(OverlayProjFinite(&polygon.m_vNormal.x, 3)) << what << " polygon normal";
			for (const Vector& p : polygon.m_Points)
				EXPECT_TRUE(OverlayProjFinite(&p.x, 3)) << what << " polygon point";
		}
		BuildRenderDataForPolygonGroup(*group);
		// A group without a surface may have no vertex buffer, and then there is nothing to check.
		// Otherwise the bytes are read as four-byte floats, hence the division by four.
		if (group->m_pVertexBuffer)
		{
			const CUtlVector<uint8>& bytes = group->m_pVertexBuffer->m_Bytes;
			EXPECT_TRUE(OverlayProjFinite(reinterpret_cast<const float*>(bytes.Base()), bytes.Count() / 4))
				<< what << " vertex buffer";
		}
	}
}
} // namespace

TEST_F(StaticOverlayProjectionTest, DegenerateOverlayFacesLeaveNoNonNumbers)
{
	AddFloor("floor", 0.0f);
	struct Case_t
	{
		const char* m_pszWhat;
		Vector m_Corners[4];
		// Adds a second face with the same corners in reverse order, so that the two look in
		// opposite directions.
		bool m_bBackToBack;
		bool m_bBaseNormals;
		// Faces the overlay mesh accepts, and groups after the projection.
		int m_nFaces;
	};
	// The tiny quad collapses when snapped: 1.04 * 8 = 8.32 rounds to 8, so all corners become (1,
	// 1, 8) and the polygon has no area to take a normal from. The two opposite faces have normals
	// that add up to zero. Either way, dividing by a length of zero would give values that are not
	// numbers. Corners on one line are refused by the mesh itself.
	const Case_t cases[] = {
		{"smaller than the snap grid", {{1.0f, 1.0f, 8.0f}, {1.04f, 1.0f, 8.0f}, {1.04f, 1.04f, 8.0f}, {1.0f, 1.04f, 8.0f}},
			false, false, 1},
		{"smaller than the snap grid, base normals",
			{{1.0f, 1.0f, 8.0f}, {1.04f, 1.0f, 8.0f}, {1.04f, 1.04f, 8.0f}, {1.0f, 1.04f, 8.0f}}, false, true, 1},
		{"corners on one line", {{0, 0, 8}, {4, 0, 8}, {8, 0, 8}, {12, 0, 8}}, false, false, 0},
		{"two faces back to back", {{0, 0, 8}, {16, 0, 8}, {16, 16, 8}, {0, 16, 8}}, true, false, 2},
		{"two faces back to back, base normals", {{0, 0, 8}, {16, 0, 8}, {16, 16, 8}, {0, 16, 8}}, true, true, 2},
	};
	for (const Case_t& c : cases)
	{
		CMapStaticOverlay* overlay = CreateStaticOverlay(m_pDoc->GetFileId(), c.m_pszWhat, __FILE__, __LINE__);
		ASSERT_NE(overlay, nullptr);
		// The result is kept as a number, 1 for an accepted face and 0 for a refused one, so the
		// second face can be added to it.
		int faces = CreateFaceLocalFromPoints(overlay, c.m_Corners, s_OverlayProjUVs, 4, "materials/decals/a.zmat");
		if (c.m_bBackToBack)
		{
			const Vector reversed[4] = {c.m_Corners[3], c.m_Corners[2], c.m_Corners[1], c.m_Corners[0]};
			faces += CreateFaceLocalFromPoints(overlay, reversed, s_OverlayProjUVs, 4, "materials/decals/a.zmat");
		}
		EXPECT_EQ(faces, c.m_nFaces) << c.m_pszWhat;
		overlay->SetUseBaseNormals(c.m_bBaseNormals);
		m_pDoc->AddObject(overlay, nullptr);
		RunProceduralPasses();
		CStaticOverlayInstanceData* data = OnlyInstance(overlay);
		ASSERT_NE(data, nullptr) << c.m_pszWhat;
		EXPECT_FALSE(data->IsDirty()) << c.m_pszWhat;
		// An overlay whose face was refused still gets its instance data and becomes clean, just
		// with no group in it.
		ASSERT_EQ(data->GetGroupCount(), c.m_nFaces > 0 ? 1 : 0) << c.m_pszWhat;
		if (c.m_nFaces > 0)
		{
			EXPECT_EQ(data->GetGroup(0)->m_Polygons.Count(), c.m_nFaces) << c.m_pszWhat;
			EXPECT_TRUE(OverlayProjFinite(&data->GetProjectionBox().m_vMinBounds.x, 3)) << c.m_pszWhat;
		}
		OverlayProjExpectFinite(data, c.m_pszWhat);
		// The build record carries the base polygons even where no surface came of them.
		CUtlVector<StaticOverlayLayer_t> records;
		// The record follows the faces and not the projected surface: it exists as soon as there
		// is one face, even a collapsed one.
		EXPECT_EQ(overlay->GetOverlayBuildData(&records), c.m_nFaces > 0) << c.m_pszWhat;
		for (const StaticOverlayLayer_t& record : records)
		{
			ASSERT_EQ(record.m_Parts.Count(), c.m_nFaces) << c.m_pszWhat;
			for (const StaticOverlayPart_t& part : record.m_Parts)
			{
				// A collapsed polygon still has its four corners. Snapping does not merge the ones
				// that now coincide.
				EXPECT_EQ(part.m_Positions.Count(), 4) << c.m_pszWhat;
				for (const Vector& p : part.m_Positions)
					EXPECT_TRUE(OverlayProjFinite(&p.x, 3)) << c.m_pszWhat;
			}
		}
		m_pDoc->RemoveObject(overlay, MAPDOC_REMOVE_DEFAULT);
	}
}

TEST_F(StaticOverlayProjectionTest, TargetFacesWithCornersOnOneLineLeaveNoNonNumbers)
{
	// The floor's face has three corners on one line; the overlay reaches past the floor's edge at y = -32.
	CMapMesh* floor = CreateMapMesh(m_pDoc->GetFileId(), "sliver floor", __FILE__, __LINE__);
	ASSERT_NE(floor, nullptr);
	// The first three corners lie on the edge y = -32, so a triangle made of them has no area and
	// no normal. What remains is the triangle up to (0, 32).
	const Vector corners[4] = {{-32, -32, 0}, {0, -32, 0}, {32, -32, 0}, {0, 32, 0}};
	ASSERT_TRUE(OverlayProjAddFace(floor->GetMesh(), corners, "materials/floor.zmat"));
	m_pDoc->AddObject(floor, nullptr);
	struct Case_t
	{
		bool m_bBaseNormals;
		float m_flFar;
	};
	// The last reach is close to the largest float, about 3.4e38. Doubling it would already
	// overflow to infinity, so arithmetic on the box has to cope with that.
	const Case_t cases[] = {{false, 128.0f}, {true, 128.0f}, {false, 3.0e38f}};
	for (const Case_t& c : cases)
	{
		CMapStaticOverlay* overlay = CreateStaticOverlay(m_pDoc->GetFileId(), "decal", __FILE__, __LINE__);
		ASSERT_NE(overlay, nullptr);
		Vector quad[4];
		OverlayProjQuad(quad, -16.0f, 16.0f, 8.0f);
		// Moves the lower edge of the quad to y = -40, which leaves a strip of eight units beyond
		// the floor where there is nothing to land on.
		quad[0].y = quad[1].y = -40.0f;
		ASSERT_TRUE(CreateFaceLocalFromPoints(overlay, quad, s_OverlayProjUVs, 4, "materials/decals/a.zmat"));
		overlay->SetUseBaseNormals(c.m_bBaseNormals);
		overlay->SetProjectionFar(c.m_flFar);
		m_pDoc->AddObject(overlay, nullptr);
		RunProceduralPasses();
		CStaticOverlayInstanceData* data = OnlyInstance(overlay);
		ASSERT_NE(data, nullptr);
		ASSERT_EQ(data->GetGroupCount(), 1);
		const StaticOverlayPolygonGroup_t* group = data->GetGroup(0);
		ASSERT_FALSE(group->m_Positions.IsEmpty()) << c.m_flFar;
		// Everything lands on the floor, nothing beyond its edge.
		for (const Vector& p : group->m_Positions)
		{
			// The upper rows of the quad lie over the floor and must land on it, while the strip
			// beyond the edge must be cut off and not stretched out to the overlay's corners.
			EXPECT_NEAR(p.z, 0.0f, 1e-4f);
			EXPECT_GE(p.y, -32.001f);
		}
		OverlayProjExpectFinite(data, c.m_bBaseNormals ? "base normals" : "target normals");
		m_pDoc->RemoveObject(overlay, MAPDOC_REMOVE_DEFAULT);
	}
}

TEST_F(StaticOverlayProjectionTest, SurfacesMeetingOrEdgeOnUnderAnOverlayLeaveItsAreaAndTextureOnce)
{
	// Wraps the corner array, because a plain array can't be an element of a std::vector.
	struct Face_t
	{
		Vector m_Corners[4];
	};
	struct Case_t
	{
		const char* m_pszWhat;
		std::vector<Face_t> m_Meshes; // one mesh node per face
	};
	// The left and right faces share the edge x = 0, which runs through the middle of the overlay,
	// so the seam has to be closed exactly under it.
	const Face_t left = {{{-32, -32, 0}, {0, -32, 0}, {0, 32, 0}, {-32, 32, 0}}};
	const Face_t right = {{{0, -32, 0}, {32, -32, 0}, {32, 32, 0}, {0, 32, 0}}};
	const Face_t floor = {{{-32, -32, 0}, {32, -32, 0}, {32, 32, 0}, {-32, 32, 0}}};
	// Walls facing +x, parallel to the projection: below the floor, and rising through the overlay's middle.
	const Face_t wallBelow = {{{4, -32, -16}, {4, 32, -16}, {4, 32, -1}, {4, -32, -1}}};
	// This wall ends at height 4, above the floor but still below the overlay at 8, so it stands
	// inside the projected volume.
	const Face_t wallThrough = {{{0, -32, -16}, {0, 32, -16}, {0, 32, 4}, {0, -32, 4}}};
	const Case_t cases[] = {
		{"two meshes meeting under the overlay", {left, right}},
		{"a wall edge-on below the floor", {floor, wallBelow}},
		{"a wall edge-on through the overlay", {floor, wallThrough}},
	};
	for (const Case_t& c : cases)
	{
		// Every case starts with an empty document, or the floors of the case before would be
		// gathered as well.
		NewDocument();
		for (const Face_t& face : c.m_Meshes)
		{
			CMapMesh* mesh = CreateMapMesh(m_pDoc->GetFileId(), "target", __FILE__, __LINE__);
			ASSERT_NE(mesh, nullptr);
			ASSERT_TRUE(OverlayProjAddFace(mesh->GetMesh(), face.m_Corners, "materials/floor.zmat")) << c.m_pszWhat;
			m_pDoc->AddObject(mesh, nullptr);
		}
		// The overlay spans -8 to 8 on x and y: its texture runs from 0 to 1 across it.
		CMapStaticOverlay* overlay = AddOverlay("decal", -8.0f);
		RunProceduralPasses();
		CStaticOverlayInstanceData* data = OnlyInstance(overlay);
		ASSERT_NE(data, nullptr) << c.m_pszWhat;
		ASSERT_EQ(data->GetGroupCount(), 1) << c.m_pszWhat;
		const StaticOverlayPolygonGroup_t* group = data->GetGroup(0);
		ASSERT_EQ(group->m_Positions.Count() % 3, 0) << c.m_pszWhat;
		ASSERT_EQ(group->m_Texcoords.Count(), group->m_Positions.Count()) << c.m_pszWhat;
		ASSERT_EQ(group->m_Normals.Count(), group->m_Positions.Count()) << c.m_pszWhat;
		// Seen from above, the surface covers the overlay once: no gap at the seam, no second layer from a wall.
		float area = 0.0f;
		// Starts at the third corner of the first triangle and steps by three, so i - 2, i - 1 and
		// i are the corners of one triangle.
		for (int i = 2; i < group->m_Positions.Count(); i += 3)
		{
			const Vector& a = group->m_Positions[i - 2];
			const Vector& b = group->m_Positions[i - 1];
			const Vector& p = group->m_Positions[i];
			area += 0.5f * std::fabs((b - a).Cross(p - a).z);
		}
		EXPECT_NEAR(area, 256.0f, 0.01f) << c.m_pszWhat;
		for (int i = 0; i < group->m_Positions.Count(); ++i)
		{
			// The expected texture follows from the position alone: x = -8 gives 0, x = 0 gives
			// 0.5 and x = 8 gives 1. A vertex on the seam or beside a wall that took its
			// coordinate from elsewhere would not fit.
			const Vector& p = group->m_Positions[i];
			EXPECT_GE(p.x, -8.001f) << c.m_pszWhat;
			EXPECT_LE(p.x, 8.001f) << c.m_pszWhat;
			EXPECT_GE(p.y, -8.001f) << c.m_pszWhat;
			EXPECT_LE(p.y, 8.001f) << c.m_pszWhat;
			// The texture follows the overlay's own up to its edges, wherever the vertex landed.
			EXPECT_NEAR(group->m_Texcoords[i].x, (p.x + 8.0f) / 16.0f, 1e-4f) << c.m_pszWhat << " vertex " << i;
			EXPECT_NEAR(group->m_Texcoords[i].y, (p.y + 8.0f) / 16.0f, 1e-4f) << c.m_pszWhat << " vertex " << i;
		}
		OverlayProjExpectFinite(data, c.m_pszWhat);
	}
}
