// Iso-surface mesh construction: the sampling box, union and subtraction of child volumes, their placement, the
// voxel form, planar texture coordinates and the faces that give no quads.
#include <mapdoclib/meshes/isosurfacemesh.h>

#include <meshutils/isosurface.h>
#include <raytrace/raytrace.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// A closed box with outward-facing triangles.
std::unique_ptr<RayTracingEnvironment> BoxEnvironment(const Vector& lo, const Vector& hi)
{
	auto env = std::make_unique<RayTracingEnvironment>();
	// The bits of a corner's index choose its sides: bit 0 is x, bit 1 is y and bit 2 is z, set
	// for the high side. Corner 5 is therefore (hi.x, lo.y, hi.z).
	const Vector c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
		{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}};
	// The order of the corners sets the facing: by the right-hand rule 0, 2, 3 gives a normal
	// along -z, out of the bottom. Reversing a row would turn that face inwards.
	const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
	for (const auto& q : quads)
	{
		// Each quad is split along the diagonal from its first to its third corner, and the
		// current count serves as the new triangle's id.
		env->AddTriangle(env->GetTriangleCount(), c[q[0]], c[q[1]], c[q[2]], Vector(1, 1, 1));
		env->AddTriangle(env->GetTriangleCount(), c[q[0]], c[q[2]], c[q[3]], Vector(1, 1, 1));
	}
	// Has to come after the last triangle, as the structure is built from those present at this
	// point.
	env->SetupAccelerationStructure();
	return env;
}

matrix3x4_t Translation(const Vector& t)
{
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	m.SetColumn(3, t);
	return m;
}

// Holds all results of one build, so that a test can keep two builds and compare them.
struct Built_t
{
	IsoSurfaceBuffers_t m_Buffers;
	IsoSurfaceDebugGeometry_t m_Debug;
	int m_nQuads = 0;
};

Built_t Build(const CUtlVector<IsoSurfaceInput_t>& inputs, bool bSubtract, int32 nFlags = ISOSURFACE_DRAW_WIREFRAME)
{
	Built_t built;
	// Sixteen cells over the sixteen units from -2 to 14 put the lattice planes on whole numbers;
	// the tests choose their boxes with this in mind.
	built.m_nQuads = BuildIsoSurfaceMesh(16, Vector(-2, -2, -2), Vector(14, 14, 14), inputs, bSubtract, nFlags,
		built.m_Buffers, built.m_Debug);
	return built;
}

TEST(IsoSurfaceMesh, SampleBoxGrowsByOneUnitAndRoundsToEven)
{
	struct Case_t
	{
		Vector m_vMins, m_vMaxs, m_vBoxMins, m_vBoxMaxs;
	};
	// Rounding is to the nearest whole number, and to the even one just for ties. In the first
	// case -10.4 - 1 = -11.4 gives -11. The second case is all ties: 2.5 - 1 = 1.5 gives 2, while
	// 1.5 + 1 = 2.5 also gives 2.
	const Case_t cases[] = {
		{{-10.4f, 0, 0}, {10.6f, 5, 5}, {-11, -1, -1}, {12, 6, 6}},
		{{0.5f, 2.5f, -0.5f}, {1.5f, 3.5f, 0.5f}, {-0.0f, 2, -2}, {2, 4, 2}},
	};
	for (const Case_t& c : cases)
	{
		Vector mins, maxs;
		ComputeIsoSurfaceSampleBox(c.m_vMins, c.m_vMaxs, mins, maxs);
		for (int k = 0; k < 3; ++k)
		{
			EXPECT_EQ(mins[k], c.m_vBoxMins[k]) << k;
			EXPECT_EQ(maxs[k], c.m_vBoxMaxs[k]) << k;
		}
	}
}

TEST(IsoSurfaceMesh, LaterChildrenAddOrCut)
{
	// Faces off the lattice planes, so every crossing lies inside a cell.
	auto a = BoxEnvironment(Vector(0.3f, 0.3f, 0.3f), Vector(8.3f, 8.3f, 8.3f));
	auto b = BoxEnvironment(Vector(0.3f, 0.3f, 0.3f), Vector(8.3f, 8.3f, 8.3f));
	CUtlVector<IsoSurfaceInput_t> inputs;
	// The inputs hold plain pointers, so the environments have to stay alive until the last build.
	inputs.AddToTail({a.get(), Translation(Vector(0, 0, 0))});
	// The second child is the same box placed 4 units along +X.
	inputs.AddToTail({b.get(), Translation(Vector(4, 0, 0))});

	const Built_t united = Build(inputs, false);
	ASSERT_GT(united.m_nQuads, 0);
	// The second box spans 4.3 to 12.3 once placed, so the union reaches from 0.3 to 12.3.
	EXPECT_NEAR(united.m_Buffers.m_vMins.x, 0.3f, 0.01f);
	EXPECT_NEAR(united.m_Buffers.m_vMaxs.x, 12.3f, 0.01f);

	// Taking the second box away leaves the first one's part below its near face, from 0.3 to 4.3.
	const Built_t cut = Build(inputs, true);
	ASSERT_GT(cut.m_nQuads, 0);
	EXPECT_NEAR(cut.m_Buffers.m_vMins.x, 0.3f, 0.01f);
	EXPECT_NEAR(cut.m_Buffers.m_vMaxs.x, 4.3f, 0.01f);
	EXPECT_LT(cut.m_nQuads, united.m_nQuads);

	// Six indices and eight wireframe indices per quad.
	EXPECT_EQ(united.m_Buffers.m_TriangleIndices.Count(), 6 * united.m_nQuads);
	// Eight because each of a quad's four edges is a line with two ends.
	EXPECT_EQ(united.m_Buffers.m_WireframeIndices.Count(), 8 * united.m_nQuads);
}

TEST(IsoSurfaceMesh, VoxelFormPutsVerticesAtCellCentres)
{
	auto a = BoxEnvironment(Vector(0.3f, 0.3f, 0.3f), Vector(7.3f, 7.3f, 7.3f));
	CUtlVector<IsoSurfaceInput_t> inputs;
	inputs.AddToTail({a.get(), Translation(Vector(0, 0, 0))});
	const Built_t smooth = Build(inputs, false);
	const Built_t voxels = Build(inputs, false, ISOSURFACE_DISPLAY_VOXELS);
	ASSERT_GT(smooth.m_nQuads, 0);
	// The form changes where the vertices lie, not which cells are crossed, so the number of quads
	// stays the same.
	ASSERT_EQ(voxels.m_nQuads, smooth.m_nQuads);
	// Cells are one unit wide from (-2, -2, -2): centres lie on half units; crossings lie on the box faces.
	bool bSmoothOnFace = false;
	for (const IsoSurfaceVertex_t& v : voxels.m_Buffers.m_Vertices)
	{
		for (int k = 0; k < 3; ++k)
		{
			// Subtracting the floor also leaves a positive fraction for negative coordinates: -0.5
			// - (-1) = 0.5.
			EXPECT_NEAR(v.m_vPosition[k] - std::floor(v.m_vPosition[k]), 0.5f, 1e-4f);
		}
	}
	for (const IsoSurfaceVertex_t& v : smooth.m_Buffers.m_Vertices)
	{
		bSmoothOnFace = bSmoothOnFace || std::fabs(v.m_vPosition.x - 0.3f) < 1e-3f;
	}
	EXPECT_TRUE(bSmoothOnFace);
}

TEST(IsoSurfaceMesh, VerticesCarryPlanarTexcoordsAndTheFixedColour)
{
	auto a = BoxEnvironment(Vector(0, 0, 0), Vector(8, 8, 8));
	CUtlVector<IsoSurfaceInput_t> inputs;
	inputs.AddToTail({a.get(), Translation(Vector(0, 0, 0))});
	const Built_t built = Build(inputs, false);
	int nUp = 0;
	for (const IsoSurfaceVertex_t& v : built.m_Buffers.m_Vertices)
	{
		EXPECT_EQ(v.m_Color[0], 255);
		EXPECT_EQ(v.m_Color[1], 0);
		EXPECT_EQ(v.m_Color[3], 255);
		// Just faces that look up are checked; for these the texture coordinates are the
		// position's x and y, unscaled.
		if (v.m_vNormal.z > 0.9f)
		{
			++nUp;
			EXPECT_EQ(v.m_vTexcoord.x, v.m_vPosition.x);
			EXPECT_EQ(v.m_vTexcoord.y, v.m_vPosition.y);
			EXPECT_NEAR(v.m_vTangent.x, 1.0f, 1e-4f);
		}
	}
	// Without this the test would pass even if no vertex faced up.
	EXPECT_GT(nUp, 0);
}

TEST(IsoSurfaceMesh, NoVolumeLeavesTheBuffersAndFacesOfOtherCornerCountsGiveNothing)
{
	Built_t built;
	// A marker that shows whether the build touches the buffers: with no volume it has to return
	// before clearing them.
	built.m_Buffers.m_TriangleIndices.AddToTail(7);
	CUtlVector<IsoSurfaceInput_t> none;
	EXPECT_EQ(BuildIsoSurfaceMesh(8, Vector(0, 0, 0), Vector(8, 8, 8), none, false, 0, built.m_Buffers, built.m_Debug), 0);
	ASSERT_EQ(built.m_Buffers.m_TriangleIndices.Count(), 1);
	EXPECT_EQ(built.m_Buffers.m_TriangleIndices[0], 7u);

	CUtlVector<IsosurfaceVertex_t> vertices;
	for (int i = 0; i < 5; ++i)
	{
		IsosurfaceVertex_t& v = vertices[vertices.AddToTail()];
		v.m_vPosition = Vector(float(i), 0, 0);
		v.m_vNormal = Vector(0, 0, 1);
	}
	CUtlVector<IsosurfaceFace_t> faces;
	IsosurfaceFace_t triangle;
	triangle.m_nVertices[0] = 0;
	triangle.m_nVertices[1] = 1;
	triangle.m_nVertices[2] = 2;
	// Three corners, so this face has to add neither indices nor to the returned count.
	triangle.m_nCount = 3;
	faces.AddToTail(triangle);
	IsosurfaceFace_t quad;
	for (int k = 0; k < 4; ++k)
		quad.m_nVertices[k] = k + 1;
	quad.m_nCount = 4;
	faces.AddToTail(quad);
	IsoSurfaceBuffers_t buffers;
	EXPECT_EQ(WriteIsoSurfaceBuffers(vertices, faces, buffers), 1);
	// The quad uses vertices 1 to 4: two triangles fan out from its first corner, and the lines
	// below run round it and close at 1.
	const uint32 expectedTriangles[] = {1, 2, 3, 1, 3, 4};
	const uint32 expectedLines[] = {1, 2, 2, 3, 3, 4, 4, 1};
	ASSERT_EQ(buffers.m_TriangleIndices.Count(), 6);
	ASSERT_EQ(buffers.m_WireframeIndices.Count(), 8);
	for (int i = 0; i < 6; ++i)
	{
		EXPECT_EQ(buffers.m_TriangleIndices[i], expectedTriangles[i]);
	}
	for (int i = 0; i < 8; ++i)
	{
		EXPECT_EQ(buffers.m_WireframeIndices[i], expectedLines[i]);
	}
}

TEST(IsoSurfaceMesh, DebugGeometryFollowsTheFlags)
{
	auto a = BoxEnvironment(Vector(0, 0, 0), Vector(8, 8, 8));
	CUtlVector<IsoSurfaceInput_t> inputs;
	inputs.AddToTail({a.get(), Translation(Vector(0, 0, 0))});
	const Built_t plain = Build(inputs, false);
	// Counts are not negative, so a sum of zero means that both lists are empty.
	EXPECT_EQ(plain.m_Debug.m_InsidePoints.Count() + plain.m_Debug.m_Cells.Count(), 0);
	const Built_t debug = Build(inputs, false, ISOSURFACE_DRAW_GRID_POINTS | ISOSURFACE_DRAW_CELLS | ISOSURFACE_DRAW_RAYS_Y);
	EXPECT_GT(debug.m_Debug.m_InsidePoints.Count(), 0);
	EXPECT_GT(debug.m_Debug.m_Cells.Count(), 0);
	// The segments are kept per axis, and just Y was asked for: index 0 stays empty and index 1 is
	// filled.
	EXPECT_EQ(debug.m_Debug.m_RaySegments[0].Count(), 0);
	EXPECT_GT(debug.m_Debug.m_RaySegments[1].Count(), 0);
}
} // namespace
