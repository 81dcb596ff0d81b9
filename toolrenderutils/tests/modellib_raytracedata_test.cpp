// Picking models: material trace flags, triangles added from triangle data, the model ray-trace data over the
// meshes' shapes or bent triangles with hits led back to their records, and the posed-mesh hit test.
#include <toolrenderutils/modellib/modelraytracedata.h>

#include <toolrenderutils/hittestcontext.h>
#include <toolrenderutils/modellib/meshtriangledata.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/modelbuilder.h>
#include <toolrenderutils/modellib/rendermesh.h>

#include <modeltestsupport/testmaterials.h>
#include <modeltestsupport/testmodels.h>
#include <modeltestsupport/testtriangles.h>
#include <modeltestsupport/transformchecks.h>

#include <mathlib/latticedeformcontext.h>
#include <mathlib/latticedeformer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace modellib_raytracedata_test
{
using modeltest::At;
using modeltest::MakeTestVertex;

// Turns a small number into a distinct, aligned, non-null pointer: Owner(1) is address 16. No
// object lives there, so the tests only hand it in and compare it with what a hit reports.
IHitTestable* Owner(uintptr_t n)
{
	return reinterpret_cast<IHitTestable*>(n * 16);
}

matrix3x4_t Identity()
{
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	return m;
}

// A square of two triangles facing +z at height z over [x, x + 10] x [0, 10], its vertices on one bone.
struct Square_t
{
	float m_flX = 0.0f;
	float m_flZ = 0.0f;
	std::string m_Material = "materials/floor.zmat";
	// Bone index that all four vertices follow with weight 1. In a mesh with a skeleton, 0 is
	// "root" and 1 is "lift".
	int32 m_nBone = 0;
};

// What MakeModel needs for one render mesh. The tests fill it by position, so the order of the
// fields matters: {{{40, 0}}, 2} is one square at x = 40 with LOD mask 2 and the default group
// mask.
struct Mesh_t
{
	std::vector<Square_t> m_Records;
	uint8 m_nLodMask = 255;
	uint64 m_nGroupMask = ~0ull;
	bool m_bSkeleton = false;
};

// A bone that moves everything 10 up, in every mode.
CLatticeDeformer RaisingLattice()
{
	CLatticeDeformer lattice;
	lattice.SetSize(Vector(100, 100, 100), false);
	lattice.SetNumDivisions(1, 1, 1);
	lattice.SetInterpolationMode(CLatticeDeformer::LINEAR);
	// Each control point is read back and shifted, so size and divisions must be set before this
	// loop. Moving all of them by the same amount makes the bend a plain translation, which lets
	// the tests work out heights by hand: 3 becomes 13.
	for (int i = 0; i < lattice.GetControlPointCount(); ++i)
		lattice.SetControlPoint(i, lattice.GetControlPoint(i) + Vector(0, 0, 10));
	return lattice;
}

// Builds models out of flat squares and gives back each model made when the test ends. Hits are
// checked by comparing record pointers with those that Records returns for the same model.
class ModelPicking : public ::testing::Test
{
protected:
	void TearDown() override
	{
		// Runs before the fixture's members are destroyed, so the mesh system is still there to
		// take the handles back.
		for (ResourceHandle_t& handle : m_Handles)
			m_Meshes.Get().ReleaseModel(handle);
	}

	// A model handle of the meshes; meshes with a skeleton carry "root" and "lift", both at the origin.
	ResourceHandle_t MakeModel(const std::vector<Mesh_t>& meshes)
	{
		CModelBuilder record;
		for (const Mesh_t& desc : meshes)
		{
			modeltest::RenderMeshRef_t mesh("mesh");
			// The order fixes the indices that Square_t::m_nBone uses: root is 0, lift is 1.
			if (desc.m_bSkeleton)
				modeltest::SetMeshSkeleton(*mesh, {{"root", nullptr, At(0, 0, 0)}, {"lift", "root", At(0, 0, 0)}});
			for (const Square_t& square : desc.m_Records)
			{
				const float x = square.m_flX, z = square.m_flZ;
				// Corners in the order near left, near right, far left, far right, which the index
				// list below relies on.
				const std::vector<MeshTriangleVertex_t> vertices = {
					MakeTestVertex(Vector(x, 0, z), {{square.m_nBone, 1.0f}}, Vector(0, 0, 1), Vector2D(0, 0)),
					MakeTestVertex(Vector(x + 10, 0, z), {{square.m_nBone, 1.0f}}, Vector(0, 0, 1), Vector2D(1, 0)),
					MakeTestVertex(Vector(x, 10, z), {{square.m_nBone, 1.0f}}, Vector(0, 0, 1), Vector2D(0, 1)),
					MakeTestVertex(Vector(x + 10, 10, z), {{square.m_nBone, 1.0f}}, Vector(0, 0, 1), Vector2D(1, 1))};
				// Both triangles wind counter-clockwise seen from +z, so the upper side is the
				// front face that the culling tests expect. They share the diagonal from (x + 10,
				// 0) to (x, 10); a ray at (5, 5) through a square at x = 0 runs exactly through it
				// and may meet either triangle, but both belong to the same record.
				modeltest::AddTestTriangleData(*mesh, vertices, {0, 1, 2, 2, 1, 3}, m_Materials.Get(square.m_Material.c_str()));
			}
			// The group mask comes before the LOD mask here, the reverse of their order in Mesh_t.
			record.AddRenderMesh(mesh.Get(), desc.m_nGroupMask, desc.m_nLodMask);
		}
		// Stored before it is returned, so TearDown releases the model even when an assertion ends
		// the test early.
		m_Handles.push_back(m_Meshes.CreateModel("models/squares.zmdl", record));
		return m_Handles.back();
	}

	const CModel& ModelOf(ResourceHandle_t handle) { return *m_Meshes.Get().GetModel(handle); }

	// The records of render mesh m, in draw-call order.
	std::vector<const CMeshTriangleData*> Records(ResourceHandle_t handle, int32 m)
	{
		// Only the pointers are copied out, so a test can tell by identity which record a hit came
		// from.
		CUtlVector<const CMeshTriangleData*> records;
		ModelOf(handle).PassRenderMeshToMeshSystem(m, records, 0);
		return std::vector<const CMeshTriangleData*>(records.begin(), records.end());
	}

	// The nearest hit of a segment straight down at (x, y) from z = 50 to z = -50.
	static RayTraceHit TraceDown(const RayTracingEnvironment& environment, float x, float y)
	{
		// The batch gets the address of this hit, so the result is read only after Flush. The
		// distance is in world units from z = 50, so a square at height 4 gives 46; a miss leaves
		// m_nHitIndex negative.
		RayTraceHit hit;
		RayTraceSegmentBatch batch;
		environment.AddSegment(batch, Vector(x, y, 50), Vector(x, y, -50), &hit);
		environment.Flush(batch);
		return hit;
	}

	// Members are destroyed in reverse order, so the mesh system goes before the materials that
	// its meshes name.
	modeltest::CTestMaterials m_Materials;
	modeltest::CScopedToolMeshSystem m_Meshes;
	std::vector<ResourceHandle_t> m_Handles;
};

TEST_F(ModelPicking, MaterialTraceFlags)
{
	struct Case_t
	{
		const char* m_pWhat;
		std::vector<std::pair<CUtlStringToken, int32>> m_Attributes;
		uint16 m_nFlags;
	};
	// Any value other than zero sets an attribute's bit, 3 and -1 included, and zero leaves it
	// clear. Two different tokens lead to bit 0x1; the row with every attribute lists only one of
	// them, so its twelve attributes match the twelve bits set in 0x1F7F.
	const Case_t cases[] = {
		{"reference_notrace 1", {{CUtlStringToken("tools.reference_notrace"), 1}}, 0x200},
		{"reference_notrace 0", {{CUtlStringToken("tools.reference_notrace"), 0}}, 0},
		{"light_volume_boundary 3", {{CUtlStringToken("tools.light_volume_boundary"), 3}}, 0x400},
		{"either token of bit 1", {{CUtlStringToken(0x4ADB6806u), 1}}, 0x1},
		{"the other", {{CUtlStringToken(0xF25A4E33u), -1}}, 0x1},
		{"every attribute",
			{{CUtlStringToken(0xF25A4E33u), 1}, {CUtlStringToken(0x9AAF2527u), 1}, {CUtlStringToken(0x47FE04DBu), 1},
				{CUtlStringToken(0x01AEB09Au), 1}, {CUtlStringToken(0x5265495Au), 1}, {CUtlStringToken(0x906B8955u), 1},
				{CUtlStringToken(0xAACFCF0Bu), 1}, {CUtlStringToken(0xED93BC73u), 1},
				{CUtlStringToken("tools.reference_notrace"), 1}, {CUtlStringToken("tools.light_volume_boundary"), 1},
				{CUtlStringToken(0x0016903Bu), 1}, {CUtlStringToken(0x3B7A60ADu), 1}},
			0x1F7F},
		{"an attribute of no meaning here", {{CUtlStringToken("tools.toolsmaterial.other"), 1}}, 0},
	};
	int n = 0;
	for (const Case_t& c : cases)
	{
		// A new material name for each row keeps the attributes of one row from adding flags to
		// the next.
		const std::string name = "materials/flags" + std::to_string(n++) + ".zmat";
		for (const auto& [attribute, value] : c.m_Attributes)
			m_Materials.SetIntAttribute(name.c_str(), attribute, value);
		ResourceHandle_t material = m_Materials.Get(name.c_str());
		// The material is held by a reference while its flags are computed, and each row gives its
		// reference back.
		AddResourceReference(material);
		EXPECT_EQ(ComputeMaterialTraceFlags(material), c.m_nFlags) << c.m_pWhat;
		ReleaseResourceReference(nullptr, material);
	}
	EXPECT_EQ(ComputeMaterialTraceFlags(nullptr), 0);
}

TEST_F(ModelPicking, TrianglesOfARecord)
{
	m_Materials.SetIntAttribute("materials/glass.zmat", CUtlStringToken("tools.reference_notrace"), 1);
	modeltest::RenderMeshRef_t mesh("glass");
	// The second triangle names vertex 50 of four: it is skipped.
	const CMeshTriangleData& record = modeltest::AddTestTriangleData(*mesh,
		{MakeTestVertex(Vector(0, 0, 0), {}, Vector(0, 0, 1), Vector2D(0, 0)),
			MakeTestVertex(Vector(10, 0, 0), {}, Vector(0, 0, 1), Vector2D(1, 0)),
			MakeTestVertex(Vector(0, 10, 0), {}, Vector(0, 0, 1), Vector2D(0, 1)),
			MakeTestVertex(Vector(10, 10, 0))},
		{0, 1, 2, 2, 1, 50}, m_Materials.Get("materials/glass.zmat"));
	// Texture coordinates are asked for here because the last check on this environment reads
	// them; the bent one below does without.
	RayTracingEnvironment environment;
	environment.m_nFlags = RTE_FLAG_STORE_TEXCOORDS;
	matrix3x4_t placed;
	QuaternionOriginToMatrix(Quaternion(), Vector(0, 0, 3), placed);
	AddMeshTrianglesToEnvironment(record, 7, placed, CLatticeDeformContext(), environment);
	ASSERT_EQ(environment.GetTriangleCount(), 1);
	const TriangleGeometry_t& triangle = environment.GetTriangle(0).m_Data.m_Geometry;
	// The id is the number passed in by the caller. CModelRayTraceData relies on it to lead a hit
	// on a copied triangle back to its record.
	EXPECT_EQ(triangle.m_nTriangleID, 7);
	EXPECT_EQ(triangle.m_nFlags, 0x200);
	// Vertex (10, 0, 0) moved by the placement of 3 along z.
	EXPECT_EQ(triangle.m_Vertex[1], Vector(10, 0, 3));
	EXPECT_EQ(environment.GetTriangleUserData(0), modeltest::CTestMaterials::KeyOf("materials/glass.zmat"));
	EXPECT_EQ(environment.GetTriangleColor(0), Vector(1, 1, 1));
	EXPECT_EQ(environment.m_TriangleTexCoords[2], Vector2D(0, 1));

	// Bent by a lattice after placing.
	const CLatticeDeformer lattice = RaisingLattice();
	RayTracingEnvironment bent;
	AddMeshTrianglesToEnvironment(record, 0, placed, CLatticeDeformContext(&lattice, Identity()), bent);
	// The third corner starts at z = 0, is placed at 3 and raised by 10.
	EXPECT_NEAR(bent.GetTriangle(0).m_Data.m_Geometry.m_Vertex[2].z, 13.0f, 1e-3f);
}

TEST_F(ModelPicking, InstancedShapesLeadBackToTheirRecords)
{
	// The third mesh has LOD mask 2, which lacks bit 0, the bit of level 0.
	const ResourceHandle_t model = MakeModel({{{{0, 0}}}, {{{20, 4}}}, {{{40, 0}}, 2}});
	CModelRayTraceData data;
	// The second argument holds the environment's flags, not a level of detail. The null deformer
	// selects instancing of the meshes' own shapes instead of copying triangles.
	data.Build(model, 0, ~0ull, Identity(), nullptr);
	EXPECT_EQ(data.GetShapeCount(), 2) << "the third mesh is not drawn at level of detail 0";
	EXPECT_EQ(data.GetEnvironment().GetInstanceCount(), 2);
	EXPECT_EQ(data.GetTriangleRecordCount(), 0) << "nothing copied";
	// One reference belongs to the fixture's handle and one to the data.
	EXPECT_EQ(model->m_nRefCount.load(), 2) << "the data holds the model";

	const RayTraceHit hit = TraceDown(data.GetEnvironment(), 25, 5);
	ASSERT_GE(hit.m_nHitIndex, 0);
	EXPECT_NEAR(hit.m_flHitDistance, 46.0f, 1e-3f);
	EXPECT_EQ(data.GetTriangleRecord(hit), Records(model, 1)[0]);
	EXPECT_EQ(data.GetTriangleRecord(TraceDown(data.GetEnvironment(), 5, 5)), Records(model, 0)[0]);
	EXPECT_LT(TraceDown(data.GetEnvironment(), 45, 5).m_nHitIndex, 0);

	// Another instance of the model shares the meshes' shapes.
	CModelRayTraceData second;
	second.Build(model, 0, ~0ull, Identity(), nullptr);
	// The same pointer in both shows that the second build reused the mesh's shape instead of
	// making its own.
	EXPECT_EQ(second.GetEnvironment().GetInstance(0)->m_pInstancedEnvironment,
		data.GetEnvironment().GetInstance(0)->m_pInstancedEnvironment);

	// A mesh-group mask without mesh 1's bits leaves it out.
	CModel& writable = const_cast<CModel&>(ModelOf(model));
	// 0x4 and the mask 0x3 passed below share no bit, so mesh 1 drops out, while mesh 0 keeps its
	// full mask. Building again into the same data replaces its contents: the count is 1, not
	// added to the earlier 2.
	writable.m_RenderMeshGroupMasks[1] = 0x4;
	data.Build(model, 0, 0x3, Identity(), nullptr);
	EXPECT_EQ(data.GetShapeCount(), 1);
	EXPECT_LT(TraceDown(data.GetEnvironment(), 25, 5).m_nHitIndex, 0);

	data.Clear();
	second.Clear();
	EXPECT_EQ(data.GetShapeCount(), 0);
	EXPECT_EQ(data.GetEnvironment().GetInstanceCount(), 0);
	// Only the fixture's reference is left, so building twice into the same data did not keep an
	// extra one.
	EXPECT_EQ(model->m_nRefCount.load(), 1) << "the reference given back";
	EXPECT_EQ(data.GetModel(), nullptr);
}

TEST_F(ModelPicking, ADeformerBendsCopiedTriangles)
{
	// Three squares in two meshes: three records of two triangles each, six triangles in all.
	const ResourceHandle_t model = MakeModel({{{{0, 0}, {0, 5}}}, {{{20, 0}}}});
	const CLatticeDeformer lattice = RaisingLattice();
	CModelRayTraceData data;
	data.Build(model, RTE_FLAG_STORE_TEXCOORDS, ~0ull, Identity(), &lattice);
	EXPECT_EQ(data.GetShapeCount(), 0);
	EXPECT_EQ(data.GetTriangleRecordCount(), 3);
	EXPECT_EQ(data.GetEnvironment().GetTriangleCount(), 6);
	EXPECT_EQ(data.GetEnvironment().m_nFlags, uint32(RTE_FLAG_STORE_TEXCOORDS));

	const RayTraceHit upper = TraceDown(data.GetEnvironment(), 5, 5);
	// The upper square lies at 5 and is raised to 15, and 50 - 15 = 35. The lower one, raised to
	// 10, would give 40.
	EXPECT_NEAR(upper.m_flHitDistance, 35.0f, 1e-2f) << "the upper square raised 10";
	EXPECT_EQ(data.GetTriangleRecord(upper), Records(model, 0)[1]);
	EXPECT_EQ(data.GetTriangleRecord(TraceDown(data.GetEnvironment(), 25, 5)), Records(model, 1)[0]);

	RayTraceHit outside = upper;
	// The index one past the last triangle is the smallest that must be refused.
	outside.m_nHitIndex = data.GetEnvironment().GetTriangleCount();
	EXPECT_EQ(data.GetTriangleRecord(outside), nullptr);
	RayTracingEnvironment other;
	outside = upper;
	// The hit index is valid again here, so only the foreign environment can make the lookup
	// return null.
	outside.m_pEnvironment = &other;
	EXPECT_EQ(data.GetTriangleRecord(outside), nullptr) << "a hit of no environment of the data";
}

TEST_F(ModelPicking, ATriangleIdBeyondTheRecordsGivesNone)
{
	const ResourceHandle_t model = MakeModel({});
	const CLatticeDeformer lattice = RaisingLattice();
	CModelRayTraceData data;
	data.Build(model, 0, ~0ull, Identity(), &lattice);
	// The model has no meshes and so no records, which puts id 5 out of range. The triangle is
	// added by hand, so the acceleration structure has to be set up again before tracing.
	data.GetEnvironment().AddTriangle(5, Vector(0, 0, 0), Vector(10, 0, 0), Vector(0, 10, 0), Vector(1, 1, 1));
	data.GetEnvironment().SetupAccelerationStructure();
	const RayTraceHit hit = TraceDown(data.GetEnvironment(), 2, 2);
	// There must be a real hit, or the null record below would prove nothing about the id.
	ASSERT_GE(hit.m_nHitIndex, 0);
	EXPECT_EQ(data.GetTriangleRecord(hit), nullptr);
}

TEST_F(ModelPicking, EmptyOrUnloadedModelsGiveNothing)
{
	CModelRayTraceData data;
	data.Build(nullptr, 0, ~0ull, Identity(), nullptr);
	EXPECT_EQ(data.GetModel(), nullptr);

	const ResourceHandle_t model = MakeModel({{{{0, 0}}}});
	model->m_nRefCount.store(0);
	data.Build(model, 0, ~0ull, Identity(), nullptr);
	// Put back before the checks, because TearDown still releases this handle.
	model->m_nRefCount.store(1);
	EXPECT_EQ(data.GetModel(), nullptr) << "a use count that is not positive";
	EXPECT_EQ(data.GetShapeCount(), 0);

	ResourceHandleRecord_t stranger;
	stranger.m_nRefCount.store(1);
	data.Build(&stranger, 0, ~0ull, Identity(), nullptr);
	EXPECT_EQ(data.GetModel(), nullptr) << "a handle the mesh system did not make";
	// A refused handle must come back with its count unchanged: no reference taken and none given
	// back.
	EXPECT_EQ(stranger.m_nRefCount.load(), 1);
}

TEST_F(ModelPicking, PosedHitTestKeepsTheNearerRecordOfAMesh)
{
	const ResourceHandle_t model = MakeModel({{{{0, 0}, {0, 5}}}});
	// The segment runs from z = 20 to z = -20 and crosses both squares, at 5 and at 0, yet one hit
	// is kept for the mesh.
	CHitTestContext context(Vector(5, 5, 20), Vector(0, 0, -40));
	HitTestModelMeshes(context, Owner(1), Identity(), model, 1, ~0ull, nullptr, nullptr);
	ASSERT_EQ(context.GetHitCount(), 1);
	const HitTestRecord_t& hit = context.GetHits()[0];
	// Distances here are fractions of the segment, unlike the world units of TraceDown: (20 - 5) /
	// 40 = 0.375.
	EXPECT_FLOAT_EQ(hit.m_flDistance, 0.375f);
	EXPECT_EQ(hit.m_pObject, Owner(1));
	EXPECT_EQ(hit.m_nSubId, 0u);
	EXPECT_EQ(hit.m_nPart, 0);
	EXPECT_TRUE(modeltest::VectorsNear(hit.m_vPosition, Vector(5, 5, 5)));
	EXPECT_TRUE(modeltest::VectorsNear(hit.m_vDirection, Vector(0, 0, 1)));
	EXPECT_EQ(hit.m_pExtra, Records(model, 0)[1]);
}

TEST_F(ModelPicking, PosedHitTestCullingAndPlacement)
{
	const ResourceHandle_t model = MakeModel({{{{0, 0}}}});
	struct Case_t
	{
		const char* m_pWhat;
		Vector m_vStart;
		Vector m_vDelta;
		uint32 m_nFlags;
		Vector m_vWorldOffset;
		float m_flDistance; // -1: no hit
	};
	// The square lies at z = 0, halfway along each segment, so each hit is at 0.5. Reversed
	// winding swaps which side counts as the front, while switching culling off lets the back face
	// be hit as well.
	const Case_t cases[] = {
		{"from above", Vector(5, 5, 20), Vector(0, 0, -40), 0, Vector(0, 0, 0), 0.5f},
		{"from below: a back face", Vector(5, 5, -20), Vector(0, 0, 40), 0, Vector(0, 0, 0), -1},
		{"from below without culling", Vector(5, 5, -20), Vector(0, 0, 40), HITTEST_NO_BACKFACE_CULLING, Vector(0, 0, 0), 0.5f},
		{"from below, winding reversed", Vector(5, 5, -20), Vector(0, 0, 40), HITTEST_REVERSED_WINDING, Vector(0, 0, 0), 0.5f},
		{"from above, winding reversed", Vector(5, 5, 20), Vector(0, 0, -40), HITTEST_REVERSED_WINDING, Vector(0, 0, 0), -1},
		{"placed 100 along x", Vector(105, 5, 20), Vector(0, 0, -40), 0, Vector(100, 0, 0), 0.5f},
		{"placed away", Vector(5, 5, 20), Vector(0, 0, -40), 0, Vector(100, 0, 0), -1},
	};
	for (const Case_t& c : cases)
	{
		matrix3x4_t world;
		QuaternionOriginToMatrix(Quaternion(), c.m_vWorldOffset, world);
		CHitTestContext context(c.m_vStart, c.m_vDelta, c.m_nFlags);
		HitTestModelMeshes(context, Owner(1), world, model, 1, ~0ull, nullptr, nullptr);
		if (c.m_flDistance < 0.0f)
			EXPECT_EQ(context.GetHitCount(), 0) << c.m_pWhat;
		else
		{
			ASSERT_EQ(context.GetHitCount(), 1) << c.m_pWhat;
			EXPECT_FLOAT_EQ(context.GetHits()[0].m_flDistance, c.m_flDistance) << c.m_pWhat;
		}
	}
}

TEST_F(ModelPicking, PosedHitTestSkinsAndBends)
{
	const ResourceHandle_t model = MakeModel({{{{0, 0, "materials/floor.zmat", 1}}, 255, ~0ull, true}});
	const CModel& data = ModelOf(model);
	std::vector<PoseTransform_t> pose(size_t(data.GetBoneCount()));
	// The pose is indexed by the model's bones, so the index is looked up by name instead of
	// reusing the mesh's bone number.
	pose[size_t(data.LookupBone("lift"))] = At(0, 0, 7);

	CHitTestContext lifted(Vector(5, 5, 20), Vector(0, 0, -40));
	HitTestModelMeshes(lifted, Owner(1), Identity(), model, 1, ~0ull, pose.data(), nullptr);
	ASSERT_EQ(lifted.GetHitCount(), 1);
	// The square is skinned from 0 up to 7, and 20 - 7 = 13 of the 40 units.
	EXPECT_FLOAT_EQ(lifted.GetHits()[0].m_flDistance, 13.0f / 40.0f);

	const CLatticeDeformer lattice = RaisingLattice();
	CHitTestContext bent(Vector(5, 5, 20), Vector(0, 0, -40));
	HitTestModelMeshes(bent, Owner(1), Identity(), model, 1, ~0ull, pose.data(), &lattice);
	ASSERT_EQ(bent.GetHitCount(), 1);
	EXPECT_NEAR(bent.GetHits()[0].m_flDistance, 3.0f / 40.0f, 1e-4f) << "skinned to 7, then raised 10";

	CHitTestContext unposed(Vector(5, 5, 20), Vector(0, 0, -40));
	HitTestModelMeshes(unposed, Owner(1), Identity(), model, 1, ~0ull, nullptr, nullptr);
	ASSERT_EQ(unposed.GetHitCount(), 1);
	EXPECT_FLOAT_EQ(unposed.GetHits()[0].m_flDistance, 0.5f) << "without bones the stored positions";
}

TEST_F(ModelPicking, PosedHitTestChoosesMeshesByLevelAndGroup)
{
	// Squares at x 0, 20, 40 and 60: LOD mask 0 (every level), 2, 255 (every bit), and group bit 4.
	const ResourceHandle_t model =
		MakeModel({{{{0, 0}}, 0}, {{{20, 0}}, 2}, {{{40, 0}}, 255}, {{{60, 0}}, 255, 0x4}});
	struct Case_t
	{
		float m_flX;
		uint8 m_nLodMask;
		uint64 m_nGroupMask;
		bool m_bHit;
	};
	// A mesh is tested when its LOD mask is 0 or shares a bit with the one passed, and its group
	// mask shares a bit too. At x = 25, mask 2 against 1 misses and against 2 hits; at x = 65,
	// group 0x4 against 0x3 misses although the level matches.
	const Case_t cases[] = {
		{5, 1, 0x3, true},
		{25, 1, 0x3, false},
		{25, 2, 0x3, true},
		{45, 1, 0x3, true},
		{65, 1, 0x3, false},
		{65, 1, 0x4, true},
	};
	for (const Case_t& c : cases)
	{
		CHitTestContext context(Vector(c.m_flX, 5, 20), Vector(0, 0, -40));
		HitTestModelMeshes(context, Owner(1), Identity(), model, c.m_nLodMask, c.m_nGroupMask, nullptr, nullptr);
		EXPECT_EQ(context.GetHitCount(), c.m_bHit ? 1 : 0) << c.m_flX << " " << int(c.m_nLodMask);
	}
	CHitTestContext none(Vector(5, 5, 20), Vector(0, 0, -40));
	ResourceHandleRecord_t stranger;
	HitTestModelMeshes(none, Owner(1), Identity(), &stranger, 1, ~0ull, nullptr, nullptr);
	EXPECT_EQ(none.GetHitCount(), 0);
}

TEST_F(ModelPicking, PosedHitTestSkipsTrianglesNamingMissingVertices)
{
	modeltest::RenderMeshRef_t mesh("broken");
	// The first triangle names vertex 50 of four; the second is whole.
	modeltest::AddTestTriangleData(*mesh,
		{MakeTestVertex(Vector(0, 0, 0)), MakeTestVertex(Vector(10, 0, 0)), MakeTestVertex(Vector(0, 10, 0)),
			MakeTestVertex(Vector(10, 10, 0))},
		{0, 1, 50, 2, 1, 3}, m_Materials.Get("materials/floor.zmat"));
	CModelBuilder record;
	record.AddRenderMesh(mesh.Get(), ~0ull, 255);
	m_Handles.push_back(m_Meshes.CreateModel("models/broken.zmdl", record));
	const CModel& model = ModelOf(m_Handles.back());
	// With y = 8, x = 2 lies on the diagonal edge of the whole triangle and x = 8 well inside it.
	// Both must hit, so the broken triangle before it does not end the loop over the mesh.
	for (const float x : {2.0f, 8.0f})
	{
		CHitTestContext context(Vector(x, 8, 20), Vector(0, 0, -40));
		HitTestPosedMesh(model, context, Owner(1), Identity(), model.m_RenderMeshes[0], 0, nullptr, nullptr);
		EXPECT_EQ(context.GetHitCount(), 1) << x;
	}
	// (2, 2) lies on the near side of the diagonal, where the whole triangle does not reach.
	CHitTestContext missed(Vector(2, 2, 20), Vector(0, 0, -40));
	HitTestPosedMesh(model, missed, Owner(1), Identity(), model.m_RenderMeshes[0], 0, nullptr, nullptr);
	EXPECT_EQ(missed.GetHitCount(), 0) << "only the broken triangle lies there";

	modeltest::RenderMeshRef_t empty("empty");
	CHitTestContext nothing(Vector(2, 2, 20), Vector(0, 0, -40));
	HitTestPosedMesh(model, nothing, Owner(1), Identity(), empty.Get(), 0, nullptr, nullptr);
	EXPECT_EQ(nothing.GetHitCount(), 0) << "a mesh without triangle data";
}
} // namespace modellib_raytracedata_test
