// The CPU data of render meshes: triangle-data records in draw-call order and the mesh's ray-trace shape, built
// once, shared by every requester and kept until the last of them and the mesh let go.
#include <meshsystem/toolmeshsystem.h>

#include <toolrenderutils/modellib/meshtriangledata.h>
#include <toolrenderutils/modellib/rendermesh.h>

#include <modeltestsupport/testmaterials.h>
#include <modeltestsupport/testmodels.h>
#include <modeltestsupport/testtriangles.h>

#include <raytrace/raytrace.h>

#include <gtest/gtest.h>

namespace meshsystem_cpudata_test
{
using modeltest::MakeTestVertex;

// A triangle facing +z at height z.
const CMeshTriangleData& AddTriangle(CRenderMesh& mesh, float z, ResourceHandle_t material)
{
	// The edges (10, 0, 0) and (0, 10, 0) of the winding 0, 1, 2 have the cross product (0, 0,
	// 100), which makes the normal point to +z.
	return modeltest::AddTestTriangleData(mesh,
		{MakeTestVertex(Vector(0, 0, z)), MakeTestVertex(Vector(10, 0, z)), MakeTestVertex(Vector(0, 10, z))}, {0, 1, 2},
		material);
}

TEST(MeshSystemCpuData, TriangleDataInDrawCallOrder)
{
	modeltest::CTestMaterials materials;
	CToolMeshSystem meshes;
	modeltest::RenderMeshRef_t mesh("body");
	const CMeshTriangleData& first = AddTriangle(*mesh, 0, materials.Get("materials/a.zmat"));
	const CMeshTriangleData& second = AddTriangle(*mesh, 4, materials.Get("materials/b.zmat"));
	CUtlVector<const CMeshTriangleData*> records;
	// The null entry put in beforehand shows that the call adds to the caller's list without
	// clearing it, so the mesh's records start at index 1.
	records.AddToTail(nullptr);
	meshes.GetRenderMeshTriangleData(mesh.Get(), records, 0);
	ASSERT_EQ(records.Count(), 3) << "appended";
	EXPECT_EQ(records[1], &first);
	EXPECT_EQ(records[2], &second);
	EXPECT_EQ(second.m_nTriangleCount, 1);
	EXPECT_EQ(second.m_nVertexCount, 3);
	EXPECT_EQ(second.m_pWeldMap, nullptr);
	ASSERT_NE(second.m_pMaterial, nullptr);
	EXPECT_EQ(second.m_pMaterial->m_hMaterial, materials.Get("materials/b.zmat"));
	EXPECT_STREQ(second.m_pMaterial->m_pMaterialName, "materials/b.zmat");
	// Get adds no reference of its own, or the count would be above the two holders.
	EXPECT_EQ(materials.Get("materials/b.zmat")->m_nRefCount.load(), 2) << "the record and its draw call hold it";
	ASSERT_EQ(mesh->GetDrawCallCount(), 2) << "one draw call per record";
	EXPECT_EQ(mesh->GetDrawCall(1)->m_hMaterial, materials.Get("materials/b.zmat"));
	// The bounds cover both triangles: x and y reach 10 in each, and z reaches 4 only through the
	// second.
	EXPECT_EQ(mesh->m_vMaxs, Vector(10, 10, 4));
	meshes.GetRenderMeshTriangleData(nullptr, records, 0);
	EXPECT_EQ(records.Count(), 3);
}

TEST(MeshSystemCpuData, RecordsGiveTheirMaterialsBackWithTheMesh)
{
	modeltest::CTestMaterials materials;
	{
		// The inner scope ends the mesh before the counts are read, while the materials it
		// referred to still exist.
		modeltest::RenderMeshRef_t mesh("body");
		AddTriangle(*mesh, 0, materials.Get("materials/a.zmat"));
	}
	EXPECT_EQ(materials.Get("materials/a.zmat")->m_nRefCount.load(), 0);
	EXPECT_EQ(materials.GetLastReleaseCount("materials/a.zmat"), 1);
}

TEST(MeshSystemCpuData, RayTraceShapesAreBuiltOnceAndShared)
{
	modeltest::CTestMaterials materials;
	CToolMeshSystem meshes;
	modeltest::RenderMeshRef_t bare("bare");
	EXPECT_EQ(meshes.GetRenderMeshRayTraceShape(bare.Get()), nullptr) << "no CPU triangles";
	EXPECT_EQ(meshes.GetRenderMeshRayTraceShape(nullptr), nullptr);

	// Held by a bare pointer so that the mesh's reference can be dropped by hand before those of
	// the shape.
	auto* mesh = new CRenderMesh("body");
	const CMeshTriangleData& low = AddTriangle(*mesh, 0, materials.Get("materials/a.zmat"));
	const CMeshTriangleData& high = AddTriangle(*mesh, 4, materials.Get("materials/a.zmat"));
	IMeshRayTraceShape* shape = meshes.GetRenderMeshRayTraceShape(mesh);
	ASSERT_NE(shape, nullptr);
	// The second request finds the shape kept by the mesh and only adds a reference, so each of
	// the two requests needs its own Release.
	IMeshRayTraceShape* again = meshes.GetRenderMeshRayTraceShape(mesh);
	EXPECT_EQ(again, shape) << "one shape per mesh";

	RayTracingEnvironment* environment = shape->GetEnvironment();
	ASSERT_EQ(environment->GetTriangleCount(), 2);
	RayTraceHit hit;
	RayTraceSegmentBatch batch;
	// The point (2, 2) lies inside both triangles, as 2 + 2 < 10. Going down from z = 10, the
	// segment meets z = 4 after 6 units and z = 0 after 10, so the nearest hit is the high
	// triangle. The result is read only after Flush.
	environment->AddSegment(batch, Vector(2, 2, 10), Vector(2, 2, -10), &hit);
	environment->Flush(batch);
	ASSERT_GE(hit.m_nHitIndex, 0);
	EXPECT_NEAR(hit.m_flHitDistance, 6.0f, 1e-4f);
	EXPECT_EQ(shape->GetTriangleRecord(hit.m_nHitIndex), &high);
	// With two triangles the hit index is 0 or 1, so 1 minus it is the other one, and the test
	// need not assume the order in which the environment stores them.
	EXPECT_EQ(shape->GetTriangleRecord(1 - hit.m_nHitIndex), &low);
	EXPECT_EQ(shape->GetTriangleRecord(2), nullptr);
	EXPECT_EQ(shape->GetTriangleRecord(-1), nullptr);

	// The mesh goes first: the requesters' references keep the shape.
	mesh->Release();
	// The environment is reached through the shape, so it is read before the two releases below
	// give up the requesters' references.
	EXPECT_EQ(environment->GetTriangleCount(), 2);
	again->Release();
	shape->Release();
}
} // namespace meshsystem_cpudata_test
