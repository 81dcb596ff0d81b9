// The cable's tube: collision side counts, vertex counts of the plain and the full form, texture coordinates along
// the path and water values, the GPU render data, the ray-trace job and the collision mesh with and without
// simplification.
#include "cabletestsupport.h"

#include <logtestsupport/logcapture.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/meshes/mapmeshbase.h>
#include <plinth0/keyvalues.h>
#include <raytrace/raytrace.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// Checks a cable's generated geometry against counts and positions worked out by formula: the
// drawn tube, the buffers filled from it, the triangles given to ray tracing and the collision
// mesh. The fixture's helpers supply the quantities the formulas need: the number of path samples,
// the tube's vertices and indices, and how many triangles have an area. With n samples and s sides
// a plain tube has (s + 1) * n vertices, to which a water tube adds caps and a centre line.
// Several tests change a setting and build again, which also exercises the dirty state.
struct CableGeometryKeysDeleter_t
{
	// KeyValues are released through deleteThis in place of delete.
	void operator()(KeyValues* keys) const { keys->deleteThis(); }
};

class CableGeometryTest : public CableDocTest
{
protected:
	// The samples the tube is made from.
	static int CableSampleCount(const CMapCable* cable)
	{
		// This has to sample with the same mode and spacing as the tube generator; otherwise every
		// count below that is written in terms of n would be off.
		CUtlVector<Vector> points;
		cable->SamplePath(PATH_SAMPLE_SPACING, cable->GetTessellationSpacing(), &points, nullptr, nullptr, nullptr,
			nullptr, nullptr);
		return points.Count();
	}
	static std::vector<CableVertex_t> CableVertices(const CMapCable* cable, CUtlVector<int32>* indices = nullptr)
	{
		CUtlVector<int32> local;
		CUtlVector<CableVertex_t> vertices;
		// The builder gets an index list either way; a caller that passes none has the indices
		// dropped with the local one.
		cable->BuildSolidVertices(indices ? indices : &local, &vertices);
		return std::vector<CableVertex_t>(vertices.Base(), vertices.Base() + vertices.Count());
	}
	static int CableAreaTriangles(const std::vector<CableVertex_t>& vertices, const CUtlVector<int32>& indices)
	{
		int count = 0;
		// Testing t + 2 keeps all three reads inside the list, should its length not be a multiple
		// of three.
		for (int t = 0; t + 2 < indices.Count(); t += 3)
		{
			const Vector& a = vertices[size_t(indices[t])].m_vPosition;
			// The cross product of two edges is twice the triangle's area in length, so a squared
			// length of zero means that the corners lie on one line or in one point.
			const Vector edge = (vertices[size_t(indices[t + 1])].m_vPosition - a)
									.Cross(vertices[size_t(indices[t + 2])].m_vPosition - a);
			count += edge.LengthSqr() > 0.0f ? 1 : 0;
		}
		return count;
	}
};
} // namespace

TEST(CableCollisionSides, FollowTheDrawnSideCount)
{
	// Up to 8 sides the count is kept; above that it is halved, rounded down and held between 8
	// and 16. So 9 gives 8 because 4 would be too few, 31 gives 15, and 64 gives 16 because 32
	// would be too many.
	const int32 cases[][2] = {{3, 3}, {5, 5}, {8, 8}, {9, 8}, {17, 8}, {18, 9}, {20, 10}, {31, 15}, {32, 16}, {40, 16},
		{64, 16}};
	for (const auto& c : cases)
		EXPECT_EQ(GetCableCollisionSideCount(c[0]), c[1]) << c[0];
}

TEST_F(CableGeometryTest, AnOpenWaterTubeHasRingsCapsAndACentreLine)
{
	CMapCable* cable = MakeCable("water_tube", {Vector(0, 0, 0), Vector(64, 0, 0), Vector(64, 64, 0)});
	ASSERT_NE(cable, nullptr);
	cable->SetNumSides(6);
	const int n = CableSampleCount(cable);
	ASSERT_GE(n, 2);
	CUtlVector<int32> indices;
	const std::vector<CableVertex_t> vertices = CableVertices(cable, &indices);
	EXPECT_EQ(int(vertices.size()), 7 * n + 12 + 2 * n);
	// Each of the n - 1 spans has two triangles per side, a cap of 6 corners takes 4 triangles,
	// and the centre line two per span. With n = 4 that is 36 + 8 + 6 = 50 triangles, or 150
	// indices.
	EXPECT_EQ(indices.Count(), 3 * ((2 * n - 2) * 6 + 2 * 6 - 4 + 2 * n - 2));
	for (int32 index : indices)
		ASSERT_TRUE(index >= 0 && index < int(vertices.size()));

	// Closed, the tube has no caps.
	cable->SetClosedLoop(true);
	// Sampled again, because closing the loop adds a segment back to the first node and the old n
	// no longer fits.
	const int closed = CableSampleCount(cable);
	EXPECT_EQ(int(CableVertices(cable).size()), 7 * closed + 2 * closed);
}

// Only the water shader reads the full form's shader data; every other cable is plain rings whose vertex colours are
// its nodes' tints, with no caps and no zero-width centre-line strip.
TEST_F(CableGeometryTest, EveryOtherCableIsPlainRingsTintedByItsNodes)
{
	struct CableFormCase_t
	{
		const char* m_pszClass;
		bool m_bFull;
	};
	const CableFormCase_t cases[] = {
		{"cable_static", false}, {"cable_dynamic", false}, {"cable_deformable", false}, {"water_tube", true}};
	for (const CableFormCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszClass);
		CMapCable* cable = MakeCable(c.m_pszClass, {Vector(0, 0, 0), Vector(64, 0, 0)});
		ASSERT_NE(cable, nullptr);
		const std::vector<CMapPathNode*> nodes = PathNodesOf(cable);
		ASSERT_EQ(nodes.size(), 2u);
		// Two different tints make the ends distinguishable; with one colour, a tube that took all
		// its tints from one node would pass.
		nodes[0]->SetKeyValue("color_tint", "255 0 0");
		nodes[1]->SetKeyValue("color_tint", "0 0 255");
		cable->SetNumSides(6);
		const int n = CableSampleCount(cable);
		ASSERT_GE(n, 2);
		CUtlVector<int32> indices;
		const std::vector<CableVertex_t> vertices = CableVertices(cable, &indices);
		const int rings = 7 * n;
		EXPECT_EQ(int(vertices.size()), c.m_bFull ? rings + 12 + 2 * n : rings);
		EXPECT_EQ(indices.Count(), 3 * ((2 * n - 2) * 6 + (c.m_bFull ? 2 * 6 - 4 + 2 * n - 2 : 0)));
		ASSERT_GE(int(vertices.size()), rings);
		// Ring colours: red at the first node, blue at the last; the full form puts (0, 0, r / rmax) there instead.
		const Vector first = c.m_bFull ? Vector(0, 0, 1) : Vector(1, 0, 0);
		// Blue serves both forms at the far end: it is the last node's tint, and it is also (0, 0,
		// r / rmax) with equal radii.
		const Vector last(0, 0, 1);
		for (int k = 0; k < 7; ++k)
		{
			const Vector4D& a = vertices[size_t(k)].m_vColor;
			// The last ring is counted back from the end of the rings and not from the end of the
			// list, where a water tube keeps its caps and centre line.
			const Vector4D& b = vertices[size_t(rings - 7 + k)].m_vColor;
			EXPECT_NEAR((Vector(a.x, a.y, a.z) - first).Length(), 0.0f, 1e-5f) << k;
			EXPECT_NEAR((Vector(b.x, b.y, b.z) - last).Length(), 0.0f, 1e-5f) << k;
			if (!c.m_bFull)
			{
				EXPECT_EQ(a.w, 1.0f) << k;
				EXPECT_EQ(b.w, 1.0f) << k;
			}
		}
		if (!c.m_bFull)
		{
			EXPECT_EQ(CableAreaTriangles(vertices, indices), indices.Count() / 3) << "no zero-width strip";
		}
	}
}

// A map file can ask for a fine spacing on a long, many-sided cable: the samples are widened so that the tube keeps
// within its ring-vertex bound instead of growing to gigabytes.
TEST_F(CableGeometryTest, AFineSpacingIsWidenedSoTheTubeStaysWithinItsVertexBound)
{
	CMapCable* cable = MakeCable("cable_static", {Vector(0, 0, 0), Vector(2000, 0, 0), Vector(2000, 2000, 0)});
	ASSERT_NE(cable, nullptr);
	cable->SetName("long_cable");
	cable->SetNumSides(64);
	// The path is at least 4000 units long, so this spacing would ask for some 400000 samples, or
	// 26 million vertices at 65 per ring.
	cable->SetTessellationSpacing(0.01f);
	// The capture must be in place before the first sampling, since the message naming the cable
	// is logged while the spacing is widened.
	testsupport::CLogCapture log;
	const int n = CableSampleCount(cable);
	// The product is formed in 64 bits, so a sample count that is far too large fails the check
	// instead of overflowing an int.
	EXPECT_LE(int64(n) * 65, int64(kMaxCableTubeVertices));
	// The lower limit catches the opposite mistake, a spacing widened so far that the tube turns
	// needlessly coarse.
	EXPECT_GT(int64(n) * 65, int64(kMaxCableTubeVertices) / 2) << "widened only as far as needed";
	EXPECT_NE(log.m_Text.find("long_cable"), std::string::npos) << log.m_Text;
	// The tube must come from the widened samples too: the generator and the sampling call have to
	// agree on n.
	EXPECT_EQ(int(CableVertices(cable).size()), 65 * n);
}

TEST_F(CableGeometryTest, TheCoordinateAlongThePathIsTexelsForATubeAndUnitsForWater)
{
	// A straight cable along x: ring j's first vertex carries the along coordinate in its first texture component.
	for (const char* className : {"cable_static", "water_tube"})
	{
		SCOPED_TRACE(className);
		CMapCable* cable = MakeCable(className, {Vector(0, 0, 0), Vector(128, 0, 0)});
		ASSERT_NE(cable, nullptr);
		// Four sides give 5 vertices per ring, so ring j starts at vertex 5 * j, and vertex 2 lies
		// half way round from the seam.
		cable->SetNumSides(4);
		cable->SetTextureScale(0.5f);
		CUtlVector<Vector> points;
		cable->SamplePath(PATH_SAMPLE_SPACING, cable->GetTessellationSpacing(), &points, nullptr, nullptr, nullptr,
			nullptr, nullptr);
		const std::vector<CableVertex_t> vertices = CableVertices(cable);
		ASSERT_GE(vertices.size(), size_t(5 * points.Count()));
		const bool water = cable->IsWaterTube();
		// Without a material the mapping size is 128 / 0.25 = 512 texels: 1 / 0.5 / 512 per unit.
		const float perUnit = water ? 1.0f : 1.0f / 0.5f / 512.0f;
		for (int j = 0; j < points.Count(); ++j)
			EXPECT_NEAR(vertices[size_t(5 * j)].m_vTexCoord.x, points[j].x * perUnit, 1e-4f) << j;
		// The fourth colour component: 1 for a tube; for water the generator's value, 0 opposite the seam.
		EXPECT_EQ(vertices[0].m_vColor.w, 1.0f);
		EXPECT_NEAR(vertices[2].m_vColor.w, water ? 0.0f : 1.0f, 1e-6f);
	}
}

TEST_F(CableGeometryTest, TheLargestRadiusTakesTheNodeScales)
{
	CMapCable* cable = MakeCable("water_tube", {});
	ASSERT_NE(cable, nullptr);
	// Without nodes there is no scale to apply, so the result is 0 whatever radius the cable
	// itself has.
	EXPECT_EQ(cable->GetMaxRadius(), 0.0f);
	AddCableNode(cable, 0, Vector(0, 0, 0), "1");
	AddCableNode(cable, 1, Vector(64, 0, 0), "3");
	cable->SetRadius(2.0f);
	// The cable's radius 2 times the larger node scale 3 gives 6; the node with scale 1 would give
	// only 2.
	EXPECT_FLOAT_EQ(cable->GetMaxRadius(), 6.0f);
}

TEST_F(CableGeometryTest, RenderDataIsTwoNamedBuffersRebuiltOnlyAfterAChange)
{
	CMapCable* cable = MakeCable("cable_static", {Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(cable, nullptr);
	ASSERT_TRUE(cable->EnsureSolidRenderData());
	// A successful build clears the dirty flag, and that is what lets the repeated call further
	// down keep its buffers.
	EXPECT_FALSE(cable->IsGeometryDirty());
	ASSERT_EQ(m_Device.m_Live.size(), 2u);
	const CableSolidRenderData_t& data = cable->GetSolidRenderData();
	CableRenderBuffer_t* vb = data.m_pVertexBuffer;
	CableRenderBuffer_t* ib = data.m_pIndexBuffer;
	ASSERT_NE(vb, nullptr);
	ASSERT_NE(ib, nullptr);
	CUtlVector<int32> indices;
	const std::vector<CableVertex_t> vertices = CableVertices(cable, &indices);
	EXPECT_EQ(data.m_nVertexCount, int(vertices.size()));
	EXPECT_EQ(data.m_nIndexCount, indices.Count());
	for (CableRenderBuffer_t* buffer : {vb, ib})
	{
		EXPECT_EQ(buffer->m_Name, "DravikCablesSolid");
		EXPECT_EQ(buffer->m_Group, "DravikCables");
		EXPECT_EQ(buffer->m_FillContext, "BuildSolidRenderData(554): ");
	}
	EXPECT_FALSE(vb->m_bIndex);
	EXPECT_EQ(vb->m_nElementSize, 64);
	EXPECT_TRUE(ib->m_bIndex);
	EXPECT_EQ(ib->m_nElementSize, 4);
	ASSERT_EQ(vb->m_Bytes.size(), vertices.size() * 64);
	// The buffer is a byte copy of the vertex structs, so a change to CableVertex_t must be
	// matched in the layout, the offsets and the element size.
	EXPECT_EQ(memcmp(vb->m_Bytes.data(), vertices.data(), vb->m_Bytes.size()), 0);
	ASSERT_EQ(ib->m_Bytes.size(), size_t(indices.Count()) * 4);
	EXPECT_EQ(memcmp(ib->m_Bytes.data(), indices.Base(), ib->m_Bytes.size()), 0);

	const char* const names[] = {"PosXyz", "Normal", "LowPrecisionUv", "TangentU_SignV", "VertexPaintTintColor"};
	// The fields lie without gaps: 12 bytes of position, 12 of normal, 8 of texture coordinate, 16
	// of tangent and 16 of colour, which ends at the element size of 64.
	const int32 offsets[] = {0, 12, 24, 32, 48};
	ASSERT_EQ(vb->m_Layout.size(), 5u);
	for (int i = 0; i < 5; ++i)
	{
		EXPECT_STREQ(vb->m_Layout[size_t(i)].m_pszName, names[i]);
		EXPECT_EQ(vb->m_Layout[size_t(i)].m_nOffset, offsets[i]);
	}

	// The bounds are those of the vertices: radius 16 around the segment.
	EXPECT_EQ(cable->GetSolidBoundsMins().x, 0.0f);
	// The end rings stand square to the straight path, so along x the bounds stop at the nodes and
	// the radius widens them only sideways.
	EXPECT_EQ(cable->GetSolidBoundsMaxs().x, 64.0f);
	EXPECT_NEAR(cable->GetSolidBoundsMaxs().z, 16.0f, 1e-4f);

	EXPECT_TRUE(cable->EnsureSolidRenderData());
	EXPECT_EQ(m_Device.m_nCreated, 2) << "a current cable makes no new buffers";
	// A new side count makes the geometry dirty, so the next call creates a second pair. The
	// created counter goes from 2 to 4, while the live set stays at 2 only if the first pair is
	// released.
	cable->SetNumSides(5);
	EXPECT_TRUE(cable->EnsureSolidRenderData());
	EXPECT_EQ(m_Device.m_nCreated, 4);
	EXPECT_EQ(m_Device.m_Live.size(), 2u) << "the old buffers are released";
}

TEST_F(CableGeometryTest, WithoutTwoNodesThereIsNoTubeAndTheCableStaysDirty)
{
	CMapCable* cable = MakeCable("cable_static", {Vector(0, 0, 0)});
	ASSERT_NE(cable, nullptr);
	EXPECT_FALSE(cable->EnsureSolidRenderData());
	// The flag stays set after a failed build, so a later call tries again and does not take the
	// missing tube for a current one.
	EXPECT_TRUE(cable->IsGeometryDirty());
	EXPECT_TRUE(m_Device.m_Live.empty());
	EXPECT_TRUE(CableVertices(cable).empty());
	CUtlVector<int32> indices;
	CUtlVector<Vector> positions, normals;
	// The outputs are empty for a single node, and callers have to cope with that; the conversion
	// below does so by refusing and adding no record.
	cable->BuildCollisionMesh(&indices, &positions, &normals);
	EXPECT_EQ(indices.Count(), 0);
	EXPECT_EQ(positions.Count(), 0);
	CUtlVector<BuilderMeshRecord_t> records;
	EXPECT_FALSE(cable->ConvertMeshForBuilder(0, 0, &records));
	EXPECT_EQ(records.Count(), 0);

	// The second node makes the tube on the next draw.
	AddConvertedPathNode(cable, 1, Vector(32, 0, 0));
	EXPECT_TRUE(cable->EnsureSolidRenderData());
}

TEST_F(CableGeometryTest, WithoutARenderDeviceThereIsNoRenderDataButTheRestWorks)
{
	SetCableRenderDevice(nullptr);
	CMapCable* cable = MakeCable("cable_static", {Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(cable, nullptr);
	EXPECT_FALSE(cable->EnsureSolidRenderData());
	EXPECT_TRUE(cable->IsGeometryDirty());
	// The failed attempt leaves no half-filled render data: the buffer is null and the count 0, so
	// nothing can be drawn from it.
	EXPECT_EQ(cable->GetSolidRenderData().m_pVertexBuffer, nullptr);
	EXPECT_EQ(cable->GetSolidRenderData().m_nVertexCount, 0);
	CUtlVector<BuilderMeshRecord_t> records;
	// The builder record is made from the generated vertices and not from the GPU buffers, so it
	// needs no device.
	EXPECT_TRUE(cable->ConvertMeshForBuilder(0, 0, &records));
}

TEST_F(CableGeometryTest, TheRayTraceJobRefillsTheEnvironmentWithTheTubeTriangles)
{
	CMapCable* cable = MakeCable("cable_static", {Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(cable, nullptr);
	CUtlVector<int32> indices;
	// The indices are taken once for both runs: a new radius moves the vertices but changes
	// neither their number nor their order.
	const std::vector<CableVertex_t> vertices = CableVertices(cable, &indices);
	// The second run shows that the environment is emptied before it is filled, as triangles left
	// from the first would double the count.
	for (int run = 0; run < 2; ++run)
	{
		cable->SetRadius(run == 0 ? 8.0f : 16.0f);
		CUtlVector<IProceduralUpdateJob*> jobs;
		cable->CreateProceduralUpdateJobs(&jobs);
		ASSERT_EQ(jobs.Count(), 1);
		// The job is driven by hand in the order Prepare, Execute, Finish, so that the raw
		// triangles can be looked at before Finish reduces them.
		jobs[0]->Prepare();
		jobs[0]->Execute();
		// Every tube triangle goes in, numbered in index order, with the vertices it names.
		RayTracingEnvironment& environment = cable->GetCableRayTracingEnvironment();
		ASSERT_EQ(environment.GetTriangleCount(), indices.Count() / 3) << "run " << run;
		const std::vector<CableVertex_t> current = CableVertices(cable);
		// The last triangle stands for the rest: its ID equals its position only if none was
		// skipped or added before it.
		const int last = indices.Count() / 3 - 1;
		EXPECT_EQ(environment.GetTriangle(last).m_Data.m_Geometry.m_nTriangleID, last);
		EXPECT_EQ(environment.GetTriangle(last).m_Data.m_Geometry.m_Vertex[1],
			current[size_t(indices[3 * last + 1])].m_vPosition);
		jobs[0]->Finish();
		// The caller owns the jobs it was handed, so each run deletes its own after Finish.
		delete jobs[0];
		// The acceleration structure keeps the triangles with an area (the centre-line strip has none).
		EXPECT_EQ(environment.GetTriangleCount(), CableAreaTriangles(current, indices)) << "run " << run;
	}
	EXPECT_EQ(cable->GetRaytraceGeometry(), &cable->GetCableRayTracingEnvironment());
	EXPECT_EQ(cable->GetRaytraceEnvironmentFlags(), 0x10030000u);
	EXPECT_EQ(cable->GetCableRayTracingEnvironment().m_nFlags, 0x10030000u);
}

TEST_F(CableGeometryTest, TheDocumentsProceduralPassRunsTheJob)
{
	CMapCable* cable = MakeCable("cable_static", {Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(cable, nullptr);
	EXPECT_EQ(cable->GetProceduralUpdatePass(), 1);
	// Nothing marks the cable by hand: a newly made one already has to count as dirty, or the pass
	// would leave its environment empty.
	CMapDoc::UpdateDirtyProceduralObjects(m_pDoc.get(), false);
	CUtlVector<int32> indices;
	const std::vector<CableVertex_t> vertices = CableVertices(cable, &indices);
	EXPECT_GT(CableAreaTriangles(vertices, indices), 0);
	// The count is that of the finished environment, so it is compared with the triangles that
	// have an area and not with the whole index list.
	EXPECT_EQ(cable->GetCableRayTracingEnvironment().GetTriangleCount(), CableAreaTriangles(vertices, indices));
	EXPECT_FALSE(cable->IsRayTraceDirty());
}

TEST_F(CableGeometryTest, TheCollisionTubeIsSlightlyWiderWithFewerSides)
{
	// A straight cable along x: every collision vertex lies 1.025 radii off the axis.
	CMapCable* cable = MakeCable("cable_static", {Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(cable, nullptr);
	cable->SetNumSides(20);
	cable->SetRadius(8.0f);
	cable->SetPhysicsSimplificationError(0.0f);
	const int n = CableSampleCount(cable);
	CUtlVector<int32> indices;
	CUtlVector<Vector> positions, normals;
	cable->BuildCollisionMesh(&indices, &positions, &normals);
	// The side-count rule turns 20 drawn sides into 10. Rings then have 11 vertices, and the index
	// count leaves no room for caps: the collision tube is open at its ends.
	const int sides = 10;
	EXPECT_EQ(positions.Count(), (sides + 1) * n);
	EXPECT_EQ(indices.Count(), 3 * (2 * n - 2) * sides);
	ASSERT_EQ(normals.Count(), positions.Count());
	for (int i = 0; i < positions.Count(); ++i)
	{
		// The cable runs along x, so the distance from its axis is the length of the y and z
		// parts, here 8 * 1.025 = 8.2.
		const float offAxis = std::sqrt(positions[i].y * positions[i].y + positions[i].z * positions[i].z);
		ASSERT_NEAR(offAxis, 8.0f * 1.025f, 1e-3f) << i;
		ASSERT_NEAR(normals[i].Length(), 1.0f, 1e-4f) << i;
	}

	// Simplified, the straight tube keeps its surface with far fewer vertices, and normals stay unit length.
	cable->SetPhysicsSimplificationError(2.0f);
	CUtlVector<int32> simpleIndices;
	CUtlVector<Vector> simplePositions, simpleNormals;
	cable->BuildCollisionMesh(&simpleIndices, &simplePositions, &simpleNormals);
	ASSERT_GT(simpleIndices.Count(), 0);
	// The limit is sides * n and not (sides + 1) * n: welding alone already removes the repeated
	// vertex of each ring, so only a count below that shows that vertices were collapsed as well.
	EXPECT_LT(simplePositions.Count(), sides * n) << "welded and simplified";
	ASSERT_EQ(simpleNormals.Count(), simplePositions.Count());
	for (int32 index : simpleIndices)
		ASSERT_TRUE(index >= 0 && index < simplePositions.Count());
	for (const Vector& normal : simpleNormals)
		ASSERT_NEAR(normal.Length(), 1.0f, 1e-4f);
	// The tolerance is wider than for the full tube, since collapsing may move vertices off the
	// exact surface. Half a unit around 8.2 is still well inside the allowed error of 2.
	for (const Vector& p : simplePositions)
		ASSERT_NEAR(std::sqrt(p.y * p.y + p.z * p.z), 8.0f * 1.025f, 0.5f);
}

TEST(CableSimplifyCollisionMesh, TooSmallMeshesComeBackWelded)
{
	// Two triangles sharing an edge, the shared corners given twice: welded to four vertices, nothing to collapse.
	CUtlVector<Vector> positions;
	for (const Vector& p : {Vector(0, 0, 0), Vector(8, 0, 0), Vector(8, 8, 0), Vector(0, 0, 0), Vector(8, 8, 0),
			 Vector(0, 8, 0)})
		positions.AddToTail(p);
	CUtlVector<int32> indices;
	for (int32 i : {0, 1, 2, 3, 4, 5})
		indices.AddToTail(i);
	CUtlVector<Vector> outPositions, outNormals;
	CUtlVector<int32> outIndices;
	SimplifyCollisionMesh(positions, indices, 4.0f, &outPositions, &outNormals, &outIndices);
	// The corners (0, 0, 0) and (8, 8, 0) come twice, so six positions weld to four; the six
	// indices remain because both triangles do.
	EXPECT_EQ(outPositions.Count(), 4);
	ASSERT_EQ(outIndices.Count(), 6);
	ASSERT_EQ(outNormals.Count(), 4);
	// Both triangles run counterclockwise seen from above, so the normals point to +z; a winding
	// flipped by the welding would give -1.
	for (const Vector& normal : outNormals)
		EXPECT_NEAR(normal.z, 1.0f, 1e-5f);
}

// Nodes on top of each other give zero directions and zero lengths: the tube, the collision tube and the water keys
// come out finite, however many samples the degenerate segment takes.
TEST_F(CableGeometryTest, CoincidentNodesGiveFiniteTubesAndKeys)
{
	struct CableDegenerateCase_t
	{
		const char* m_pszClass;
		std::vector<Vector> m_Points;
	};
	// The coincident pair comes alone, at the start and at the end of a path. A segment of zero
	// length has no direction of its own, and only the three-node cases have a neighbour that
	// could supply one.
	const CableDegenerateCase_t cases[] = {
		{"cable_static", {Vector(8, 8, 8), Vector(8, 8, 8)}},
		{"cable_static", {Vector(0, 0, 0), Vector(0, 0, 0), Vector(64, 0, 0)}},
		{"water_tube", {Vector(0, 0, 0), Vector(0, 0, 0)}},
		{"water_tube", {Vector(0, 0, 0), Vector(0, 0, 64), Vector(0, 0, 64)}},
	};
	const auto finite = [](const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
	for (const CableDegenerateCase_t& c : cases)
	{
		SCOPED_TRACE(std::string(c.m_pszClass) + " with " + std::to_string(c.m_Points.size()) + " nodes");
		CMapCable* cable = MakeCable(c.m_pszClass, c.m_Points);
		ASSERT_NE(cable, nullptr);
		CUtlVector<int32> indices;
		const std::vector<CableVertex_t> vertices = CableVertices(cable, &indices);
		// Two nodes are enough for a tube even when they coincide. Without this check the loops
		// below would pass on an empty list.
		ASSERT_FALSE(vertices.empty());
		for (int32 index : indices)
			ASSERT_TRUE(index >= 0 && index < int(vertices.size()));
		for (const CableVertex_t& v : vertices)
		{
			ASSERT_TRUE(finite(v.m_vPosition) && finite(v.m_vNormal)) << v.m_vPosition.x;
			ASSERT_TRUE(std::isfinite(v.m_vTexCoord.x) && std::isfinite(v.m_vTexCoord.y));
			ASSERT_TRUE(std::isfinite(v.m_vTangent.x) && std::isfinite(v.m_vTangent.w));
			ASSERT_TRUE(std::isfinite(v.m_vColor.x) && std::isfinite(v.m_vColor.w));
		}
		// Both ways through the collision mesh are taken: 0 keeps the full tube and 2 runs the
		// simplification, where triangles without area could lead to a division by zero.
		for (const float error : {0.0f, 2.0f})
		{
			cable->SetPhysicsSimplificationError(error);
			CUtlVector<int32> collisionIndices;
			CUtlVector<Vector> positions, normals;
			cable->BuildCollisionMesh(&collisionIndices, &positions, &normals);
			for (int32 index : collisionIndices)
				ASSERT_TRUE(index >= 0 && index < positions.Count()) << error;
			// The collision mesh may come back empty here, so there is no check on its size. The
			// test against normals.Count() keeps the index in range when there are fewer normals
			// than positions.
			for (int i = 0; i < positions.Count(); ++i)
				ASSERT_TRUE(finite(positions[i]) && (i >= normals.Count() || finite(normals[i]))) << error;
		}
		const std::unique_ptr<KeyValues, CableGeometryKeysDeleter_t> keys(new KeyValues("entity"));
		ASSERT_TRUE(cable->WriteKeyValues(keys.get()));
		for (KeyValues* key = keys->GetFirstSubKey(); key; key = key->GetNextKey())
		{
			const std::string text = key->GetString();
			// The keys are text, so a bad number shows as these letters within the value. The
			// search matches anywhere, so an ordinary text value that contains them, such as a
			// name with "info" in it, would fail as well.
			EXPECT_EQ(text.find("nan"), std::string::npos) << key->GetName();
			EXPECT_EQ(text.find("inf"), std::string::npos) << key->GetName();
		}
	}
}
