// The ground feature: its grid, vertices and triangulation, blend weights and displacement, the builder mesh of the
// whole terrain, its settings, and the editor blocks with their update pass.
#include "docrenderview.h"
#include "terraintestsupport.h"

#include "mapworldfiletestsupport.h"

#include <appframework/interfaces.h>
#include <datamodel/dmxfileio.h>
#include <logtestsupport/logcapture.h>
#include <mapdoclib/document/buildermeshexport.h>
#include <mapdoclib/meshes/mapmeshbase.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/terrain/terraingrassfeature.h>
#include <mapdoclib/terrain/terraingrassgroup.h>
#include <mapdoclib/terrain/terrainground.h>
#include <mapdoclib/terrain/terrainpaintablelayer.h>
#include <mapdoclib/terrain/terrainworldheightlayer.h>
#include <meshutils/mesh.h>
#include <movieobjects/dmemesh.h>
#include <movieobjects/dmevertexdata.h>
#include <plinth2/rendersystem.h>
#include <testsupport/materialmod.h>
#include <toolrenderutils/hittestcontext.h>
#include <toolrenderutils/toolmaterials.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
class TerrainGroundTest : public TerrainTest
{
protected:
	CMapTerrainGround* AddGround(CMapNode* parent, const char* name = "ground")
	{
		return MakeTerrainNode<CMapTerrainGround>("CMapTerrainGround", name, parent);
	}
	// A terrain of that size at the origin with a ground below it.
	CMapTerrainGround* AddTerrainWithGround(const Vector& size)
	{
		m_pTerrain = AddTerrain();
		if (!m_pTerrain)
			return nullptr;
		m_pTerrain->SetScales(size);
		CMapTerrainGround* ground = AddGround(m_pTerrain);
		if (ground)
			ground->SetTerrainTransform(TerrainTransform{Vector(0, 0, 0), QAngle(0, 0, 0), size});
		return ground;
	}
	// Lays the blocks out again for the ground's current size; they bind to the document's world.
	void LayOutBlocks(CMapTerrainGround* ground)
	{
		ASSERT_EQ(ground->GetToolRenderable().GetWorld(), m_pDoc->GetRenderableWorld());
		ground->RebuildBlocks();
	}
	static uint32 DirtyBits(const CDocumentRenderView& view, const CTerrainGroundBlock& block)
	{
		return view.DirtyBits(block.m_Binding);
	}

	CMapTerrain* m_pTerrain = nullptr;
};
} // namespace

TEST(TerrainGroundMeshTest, GridVerticesAndTriangulation)
{
	CUtlVector<Vector> positions;
	BuildGroundGridPositions(2, 1, 16.0f, Vector(-16, -8, 0), &positions);
	ASSERT_EQ(positions.Count(), 6);
	EXPECT_EQ(positions[4], Vector(0, 8, 0)); // row 1, column 1

	std::vector<float> vertices(6 * kTerrainGroundVertexFloats);
	Vector mins;
	Vector maxs;
	ComputeGroundVertices(3, 2, 16.0f, positions.Base(), vertices.data(), &mins, &maxs);
	EXPECT_EQ(mins, Vector(-16, -8, 0));
	EXPECT_EQ(maxs, Vector(16, 8, 0));
	for (int k = 0; k < 6; ++k)
	{
		const float* v = &vertices[k * kTerrainGroundVertexFloats];
		EXPECT_EQ(Vector(v[3], v[4], v[5]), Vector(0, 0, 1)) << k;
		EXPECT_EQ(Vector(v[6], v[7], v[8]), Vector(1, 0, 0)) << k;
		EXPECT_EQ(v[9], -1.0f);
		uint32 bits = 0;
		std::memcpy(&bits, v + 20, 4);
		EXPECT_EQ(bits, 0xFFFFFFFFu);
	}
	// Texture coordinates repeat every 128 units.
	EXPECT_FLOAT_EQ(vertices[5 * kTerrainGroundVertexFloats + 10], 2.0f * 16.0f / 128.0f);
	EXPECT_FLOAT_EQ(vertices[5 * kTerrainGroundVertexFloats + 11], -16.0f / 128.0f);

	// A flat quad ties and is cut from its first corner; lifting b and d makes b-d the shorter diagonal.
	struct Case_t
	{
		const char* what;
		float liftB;
		float liftD;
		std::vector<int32> expected;
	};
	const Case_t cases[] = {
		{"flat", 0.0f, 0.0f, {0, 1, 3, 0, 3, 2}},
		{"b and d lowered alike", -10.0f, -10.0f, {0, 1, 3, 0, 3, 2}},
		{"b-d shorter", 0.0f, 0.0f, {0, 1, 2, 1, 3, 2}},
	};
	for (int c = 0; c < 3; ++c)
	{
		CUtlVector<Vector> quad;
		BuildGroundGridPositions(1, 1, 16.0f, Vector(0, 0, 0), &quad);
		quad[1].z += cases[c].liftB;
		quad[2].z += cases[c].liftD;
		if (c == 2)
			quad[3].z += 20.0f; // c far off: a-c grows
		int32 indices[6] = {};
		BuildGroundIndices(quad.Base(), 1, 1, 6, indices);
		EXPECT_EQ(std::vector<int32>(indices, indices + 6), cases[c].expected) << cases[c].what;
	}
	int32 untouched[6] = {7, 7, 7, 7, 7, 7};
	BuildGroundIndices(positions.Base(), 1, 1, 5, untouched);
	EXPECT_EQ(untouched[0], 7);
}

TEST_F(TerrainGroundTest, BuilderMeshCoversWholeQuadsOfTheTerrain)
{
	CMapTerrainGround* ground = AddTerrainWithGround(Vector(100, 50, 64));
	ASSERT_NE(ground, nullptr);
	ground->SetMaterialName("materials/ground/dirt.zmat");
	CMesh mesh;
	ASSERT_TRUE(ground->BuildBuilderMesh(true, &mesh));
	EXPECT_EQ(mesh.m_nVertexCount, 28); // 6 x 3 quads; the 4 and 2 units left over are not covered
	EXPECT_EQ(mesh.m_nIndexCount, 108);
	EXPECT_EQ(mesh.m_nFloatsPerVertex, 21);
	EXPECT_EQ(mesh.m_nAttributeCount, 7);
	EXPECT_STREQ(mesh.m_Material.Get(), "materials/ground/dirt.zmat");
	EXPECT_EQ(Vector(mesh.Vertex(0)[0], mesh.Vertex(0)[1], mesh.Vertex(0)[2]), Vector(-50, -25, 0));
	EXPECT_EQ(Vector(mesh.Vertex(27)[0], mesh.Vertex(27)[1], mesh.Vertex(27)[2]), Vector(46, 23, 0));
	struct Field_t
	{
		const char* name;
		int semantic;
		int offset;
		int count;
		int type;
	};
	const Field_t fields[] = {{"position", 0, 0, 3, 42}, {"normal", 0, 3, 3, 42}, {"tangent", 0, 6, 4, 43},
		{"texcoord", 0, 10, 2, 41}, {"VertexPaintBlendParams", 0, 12, 4, 43}, {"VertexPaintBlendParams", 1, 16, 4, 43},
		{"color", 0, 20, 1, 43}};
	for (int i = 0; i < 7; ++i)
	{
		const MeshAttribute_t& attr = mesh.m_pAttributes[i];
		EXPECT_STREQ(attr.m_AttributeName.Get(), fields[i].name);
		EXPECT_EQ(attr.m_nSemanticIndex, fields[i].semantic);
		EXPECT_EQ(attr.m_nOffset, fields[i].offset);
		EXPECT_EQ(attr.m_nComponentCount, fields[i].count);
		EXPECT_EQ(attr.m_nDataType, fields[i].type);
	}

	// Narrower than a quad: one vertex, no triangles, still a mesh.
	ground->SetTerrainTransform(TerrainTransform{Vector(0, 0, 0), QAngle(0, 0, 0), Vector(10, 10, 64)});
	CMesh single;
	ASSERT_TRUE(ground->BuildBuilderMesh(true, &single));
	EXPECT_EQ(single.m_nVertexCount, 1);
	EXPECT_EQ(single.m_nIndexCount, 0);

	// The builder gets one record with the serialised mesh.
	CUtlVector<BuilderMeshRecord_t> records;
	records.AddToTail();
	ground->SetTerrainTransform(TerrainTransform{Vector(0, 0, 0), QAngle(0, 0, 0), Vector(100, 50, 64)});
	ASSERT_TRUE(ground->ConvertMeshForBuilder(0, 1, &records));
	ASSERT_EQ(records.Count(), 1);
	EXPECT_GT(records[0].m_MeshData.TellPut(), 0);
}

TEST_F(TerrainGroundTest, TheBuilderGetsEveryFieldOfTheGroundVertex)
{
	CMapTerrainGround* ground = AddTerrainWithGround(Vector(100, 50, 64));
	ASSERT_NE(ground, nullptr);
	ground->SetMaterialName("materials/ground/dirt.zmat");
	CUtlVector<BuilderMeshRecord_t> records;
	ASSERT_TRUE(ground->ConvertMeshForBuilder(0, 1, &records));
	ASSERT_EQ(records.Count(), 1);
	// The entry the map builder takes keeps the ground's terrain-mesh flag.
	EXPECT_TRUE(records[0].m_bTerrainMesh);
	records[0].m_Items.AddToTail(ground->GetNodeID());
	BuilderMeshExport_t exported;
	ASSERT_TRUE(CopyBuilderMeshRecord(&exported, records[0]));
	EXPECT_TRUE(exported.m_bTerrainMesh);
	CUtlBuffer buffer;
	buffer.CopyBuffer(records[0].m_MeshData);
	DmElementHandle_t root = DMELEMENT_HANDLE_INVALID;
	ASSERT_TRUE(g_pDmxFileIO->Unserialize(buffer, nullptr, nullptr, nullptr, nullptr, CR_FORCE_COPY, &root));
	CDmeMesh* mesh = g_pDataModel->GetElement<CDmeMesh>(root);
	ASSERT_NE(mesh, nullptr);
	CDmeVertexData* bind = mesh->FindBaseState("bind");
	ASSERT_NE(bind, nullptr);
	EXPECT_EQ(bind->VertexCount(), 28);
	// The second blend set is all zeros and every vertex is opaque white, as in the ground vertex.
	const int blend1 = bind->FindFieldIndex("VertexPaintBlendParams$1");
	const int color = bind->FindFieldIndex("color$0");
	EXPECT_GE(bind->FindFieldIndex("VertexPaintBlendParams$0"), 0);
	ASSERT_GE(blend1, 0);
	ASSERT_GE(color, 0);
	const CUtlVector<Vector4D>& blends = CDmArrayRef<Vector4D>(bind->GetValueAttribute(blend1)).Get();
	const CUtlVector<Color>& colors = CDmArrayRef<Color>(bind->GetValueAttribute(color)).Get();
	ASSERT_EQ(blends.Count(), 28);
	ASSERT_EQ(colors.Count(), 28);
	for (int i = 0; i < 28; ++i)
	{
		EXPECT_EQ(blends[i], Vector4D(0, 0, 0, 0)) << i;
		EXPECT_EQ(colors[i], Color(255, 255, 255, 255)) << i;
	}
	mesh->DestroyElementTree();
}

TEST_F(TerrainGroundTest, DisplacementLiftsTheMeshAndBlendWeightsComeFromTheFlatGrid)
{
	CMapTerrainGround* ground = AddTerrainWithGround(Vector(64, 32, 100));
	ASSERT_NE(ground, nullptr);
	CTerrainTestLayer* lift = AddLayer("lift", m_pTerrain);
	ASSERT_NE(lift, nullptr);
	lift->m_flLift = 5.0f;
	ground->m_DisplacementInput.SetSource(lift, "Out");
	// Blend G reads a paintable layer of 0.75 everywhere; R and B have no layer.
	auto* blend = MakeTerrainNode<CMapTerrainLayerPaintable>("CMapTerrainLayerPaintable", "blend", m_pTerrain);
	ASSERT_NE(blend, nullptr);
	blend->SetResolution(2, 2);
	CUtlVector<float> values;
	for (int i = 0; i < 4; ++i)
		values.AddToTail(0.75f);
	ASSERT_TRUE(blend->SetAllValues(values, 0));
	ground->m_BlendInputG.SetSource(blend, "Out");

	CMesh local;
	ASSERT_TRUE(ground->BuildBuilderMesh(true, &local));
	ASSERT_EQ(local.m_nVertexCount, 5 * 3);
	for (int k = 0; k < local.m_nVertexCount; ++k)
	{
		const float* v = local.Vertex(k);
		EXPECT_EQ(v[2], 5.0f) << k;
		EXPECT_EQ(v[12], 0.0f);
		EXPECT_EQ(v[13], 0.75f);
		EXPECT_EQ(v[14], 0.0f);
		EXPECT_EQ(v[15], 0.0f);
	}

	// World space follows the terrain's placement.
	m_pTerrain->SetOrigin(Vector(100, 200, 300));
	CMesh world;
	ASSERT_TRUE(ground->BuildBuilderMesh(false, &world));
	EXPECT_EQ(Vector(world.Vertex(0)[0], world.Vertex(0)[1], world.Vertex(0)[2]), Vector(68, 184, 305));
}

TEST_F(TerrainGroundTest, BlendWeightsOfAColourLayerAreTheFirstValueOfEachVertexsSample)
{
	CMapTerrainGround* ground = AddTerrainWithGround(Vector(64, 32, 100));
	ASSERT_NE(ground, nullptr);
	// Three values per sample, the first telling the samples apart: sample i holds (i + 1, 10 (i + 1), 100 (i + 1)).
	auto* colour = MakeTerrainNode<CMapTerrainLayerPaintable>("CMapTerrainLayerPaintable", "colour", m_pTerrain);
	ASSERT_NE(colour, nullptr);
	colour->SetNumFloatsPerSample(3);
	colour->SetResolution(4, 2);
	CUtlVector<float> values;
	for (int i = 0; i < 8; ++i)
	{
		values.AddToTail(float(i + 1));
		values.AddToTail(float(10 * (i + 1)));
		values.AddToTail(float(100 * (i + 1)));
	}
	ASSERT_TRUE(colour->SetAllValues(values, 0));
	ground->m_BlendInputR.SetSource(colour, "Out");
	ground->m_BlendInputB.SetSource(colour, "Out");

	CMesh mesh;
	ASSERT_TRUE(ground->BuildBuilderMesh(true, &mesh));
	ASSERT_EQ(mesh.m_nVertexCount, 5 * 3);
	for (int k = 0; k < mesh.m_nVertexCount; ++k)
	{
		const float* v = mesh.Vertex(k);
		const int sample = colour->PositionToSampleIndex(Vec2D<float>(v[0], v[1]));
		ASSERT_GE(sample, 0);
		EXPECT_EQ(v[12], float(sample + 1)) << "vertex " << k << " at (" << v[0] << ", " << v[1] << ")";
		EXPECT_EQ(v[13], 0.0f) << k;
		EXPECT_EQ(v[14], float(sample + 1)) << k;
		EXPECT_EQ(v[15], 0.0f) << k;
	}
}

TEST_F(TerrainGroundTest, TheMaterialAtAnyHitIsTheGroundsOne)
{
	CMapTerrainGround* ground = AddTerrainWithGround(Vector(256, 256, 64));
	ASSERT_NE(ground, nullptr);
	CMapNode* node = ground;
	HitTestRecord_t hit;
	hit.m_pObject = ground;
	hit.m_vPosition = Vector(40, -90, 0);
	CUtlString name("stale");
	EXPECT_STREQ(node->GetMaterialAt(&name, &hit), "");
	ground->SetMaterialName("materials/ground/dirt.zmat");
	EXPECT_STREQ(node->GetMaterialAt(&name, &hit), "materials/ground/dirt.zmat");
	EXPECT_STREQ(name.Get(), "materials/ground/dirt.zmat");
	EXPECT_STREQ(node->GetMaterialAt(&name, nullptr), "materials/ground/dirt.zmat") << "one material everywhere";
}

TEST_F(TerrainGroundTest, QuadSizeSetterAndCopy)
{
	CMapTerrainGround* ground = AddTerrainWithGround(Vector(256, 256, 64));
	ASSERT_NE(ground, nullptr);
	EXPECT_EQ(ground->GetQuadSize(), 16.0f);
	{
		testsupport::CLogCapture log;
		for (float refused : {0.0f, -4.0f, std::nanf(""), INFINITY})
			ground->SetQuadSize(refused);
		EXPECT_EQ(ground->GetQuadSize(), 16.0f);
		EXPECT_TRUE(log.Contains("Ground \"Ground\": a quad size of")) << log.All();
	}
	ground->SetQuadSize(32.0f);
	int32 qx = 0;
	int32 qy = 0;
	ground->GetQuadCounts(&qx, &qy);
	EXPECT_EQ(qx, 8);

	CMapTerrainGround* other = AddGround(m_pTerrain, "other");
	ASSERT_NE(other, nullptr);
	other->CopyFrom(ground, 0);
	EXPECT_EQ(other->GetQuadSize(), 32.0f);
	EXPECT_EQ(other->GetTerrainSize(), Vector(256, 256, 64));

	// A stored quad size the ground cannot use leaves the default, with a warning naming the ground.
	CMapTerrainGround* loaded = AddGround(m_pTerrain, "loaded");
	ASSERT_NE(loaded, nullptr);
	loaded->SetDisplayName("Meadow floor");
	testsupport::CLogCapture log;
	loaded->SetValue<float>("quadSize", -1.0f);
	loaded->PostLoadFromFile();
	EXPECT_EQ(loaded->GetQuadSize(), 16.0f);
	EXPECT_TRUE(log.Contains("Meadow floor")) << log.All();

	// Far too many quads a side leaves the ground empty, with a warning.
	testsupport::CLogCapture big;
	ground->SetTerrainTransform(TerrainTransform{Vector(0, 0, 0), QAngle(0, 0, 0), Vector(1e9f, 64, 64)});
	ground->GetQuadCounts(&qx, &qy);
	EXPECT_EQ(qx, 0);
	EXPECT_EQ(qy, 0);
	EXPECT_TRUE(big.Contains("beyond")) << big.All();
}

// Each side may be long, but a stored quad size or terrain size must not make one ground of hundreds of millions of
// quads (a builder mesh of gigabytes, millions of editor blocks): the whole count is bounded too, with a warning.
TEST_F(TerrainGroundTest, QuadCountsAreBoundedInAll)
{
	// Outside the document, so that a count at the bound lays out no editor blocks.
	auto* ground = dynamic_cast<CMapTerrainGround*>(MakeNode("CMapTerrainGround", "valley"));
	ASSERT_NE(ground, nullptr);
	ground->SetDisplayName("Valley floor");
	struct Case_t
	{
		float width;
		float depth;
		int32 quadsX;
		int32 quadsY;
		bool warned;
	};
	// At the default 16-unit quads.
	const Case_t cases[] = {
		{4096.0f * 16.0f, 4096.0f * 16.0f, 4096, 4096, false}, // exactly the bound
		{16384.0f * 16.0f, 16.0f, 16384, 1, false},            // one long row
		{4097.0f * 16.0f, 4096.0f * 16.0f, 0, 0, true},        // one column beyond it
		{16384.0f * 16.0f, 16384.0f * 16.0f, 0, 0, true},      // every side at its own bound
	};
	for (const Case_t& c : cases)
	{
		testsupport::CLogCapture log;
		ground->SetTerrainTransform(TerrainTransform{Vector(0, 0, 0), QAngle(0, 0, 0), Vector(c.width, c.depth, 64)});
		int32 qx = -1;
		int32 qy = -1;
		ground->GetQuadCounts(&qx, &qy);
		EXPECT_EQ(qx, c.quadsX) << c.width << " x " << c.depth;
		EXPECT_EQ(qy, c.quadsY) << c.width << " x " << c.depth;
		EXPECT_EQ(log.Contains("Ground \"Valley floor\""), c.warned) << log.All();
	}
}

TEST_F(TerrainGroundTest, BlocksCoverTheQuadsInRunsOfSixtyFour)
{
	struct Case_t
	{
		float width;
		float depth;
		int blocksX;
		int blocksY;
		int lastQuadsX;
	};
	const Case_t cases[] = {{2048, 1024, 2, 1, 64}, {1050, 16, 2, 1, 1}, {8, 8, 1, 1, 0}};
	for (const Case_t& c : cases)
	{
		CMapTerrainGround* ground = AddTerrainWithGround(Vector(c.width, c.depth, 64));
		ASSERT_NE(ground, nullptr);
		LayOutBlocks(ground);
		CBlockGrid<CTerrainGroundBlock>& blocks = ground->GetBlocks();
		ASSERT_EQ(blocks.GetCountX(), c.blocksX) << c.width;
		ASSERT_EQ(blocks.GetCountY(), c.blocksY) << c.width;
		const CTerrainGroundBlock& last = blocks.GetBlock(c.blocksX - 1);
		EXPECT_EQ(last.m_nQuadsX, c.lastQuadsX) << c.width;
		EXPECT_EQ(last.m_vOrigin.x, float(64 * (c.blocksX - 1)) * 16.0f - c.width * 0.5f) << c.width;
		EXPECT_TRUE(last.m_Binding.IsBound());
		EXPECT_EQ(last.m_pGround, ground);
		m_pDoc->RemoveObjectDefault(m_pTerrain);
	}
}

TEST_F(TerrainGroundTest, ALayerEditRebuildsOnlyTheBlocksItTouches)
{
	CMapTerrainGround* ground = AddTerrainWithGround(Vector(2048, 1024, 64));
	ASSERT_NE(ground, nullptr);
	LayOutBlocks(ground);
	CTerrainTestLayer* lift = AddLayer("lift", m_pTerrain);
	ASSERT_NE(lift, nullptr);
	ground->m_DisplacementInput.SetSource(lift, "Out"); // the whole mesh is dirty now
	CUtlVector<TerrainRegion_t> regions;
	ground->PerformUpdate(nullptr, nullptr, &regions);
	EXPECT_FALSE(ground->IsMeshDirty());
	ASSERT_EQ(regions.Count(), 1);

	CBlockGrid<CTerrainGroundBlock>& blocks = ground->GetBlocks();
	CDocumentRenderView view(m_pDoc.get());
	view.Update();
	for (int i = 0; i < blocks.GetBlockCount(); ++i)
	{
		blocks.GetBlock(i).m_bMeshDirty = false;
		EXPECT_EQ(DirtyBits(view, blocks.GetBlock(i)), 0u);
	}
	// An edit in the left block, far from the seam at x = 0.
	lift->m_flLift = 7.0f;
	TerrainUpdateRecord source;
	source.m_pElement = lift;
	source.m_ChangedRegions.AddToTail(TerrainRegion_t{Vector(-900, -100, 0), Vector(-800, 100, 0)});
	CUtlVector<TerrainUpdateRecord*> sources;
	sources.AddToTail(&source);
	regions.RemoveAll();
	ground->PerformUpdate(nullptr, &sources, &regions);
	EXPECT_TRUE(blocks.GetBlock(0).m_bMeshDirty);
	EXPECT_NE(DirtyBits(view, blocks.GetBlock(0)) & 1u, 0u);
	EXPECT_FALSE(blocks.GetBlock(1).m_bMeshDirty);
	EXPECT_EQ(DirtyBits(view, blocks.GetBlock(1)), 0u);
	ASSERT_EQ(regions.Count(), 1);
	EXPECT_EQ(regions[0].m_vMins.z, 7.0f); // the rebuilt block's displaced box
	EXPECT_EQ(regions[0].m_vMaxs.x, 0.0f);

	// Only a material change: every block redrawn, none re-triangulated.
	view.Update();
	blocks.GetBlock(0).m_bMeshDirty = false;
	ground->SetMaterialName("materials/ground/rock.zmat");
	for (int i = 0; i < blocks.GetBlockCount(); ++i)
	{
		EXPECT_NE(DirtyBits(view, blocks.GetBlock(i)) & 1u, 0u) << i;
		EXPECT_FALSE(blocks.GetBlock(i).m_bMeshDirty) << i;
	}
	// Emptying the name leaves the blocks unmarked.
	view.Update();
	ground->SetMaterialName("");
	for (int i = 0; i < blocks.GetBlockCount(); ++i)
		EXPECT_EQ(DirtyBits(view, blocks.GetBlock(i)), 0u) << i;
}

namespace
{
class TerrainGroundDeviceTest : public TerrainGroundTest
{
protected:
	void SetUp() override
	{
		TerrainGroundTest::SetUp();
		m_ppDeviceSlot = FindInterfaceGlobal(RENDER_DEVICE_INTERFACE_VERSION);
		ASSERT_NE(m_ppDeviceSlot, nullptr);
		m_pSavedDevice = *m_ppDeviceSlot;
		ASSERT_NE(TerrainEmptyRenderDevice(), nullptr);
		*m_ppDeviceSlot = TerrainEmptyRenderDevice();
		ASSERT_TRUE(m_Mod.IsReady());
	}
	void TearDown() override
	{
		// The device slot is process-wide: put back what was there.
		if (m_ppDeviceSlot)
			*m_ppDeviceSlot = m_pSavedDevice;
		TerrainGroundTest::TearDown();
	}

	// A ground of one 64 x 32 block on a terrain at the given origin, or null when it cannot be laid out.
	CTerrainGroundBlock* LayOutOneBlock(CMapTerrainGround*& ground, const Vector& terrainOrigin)
	{
		ground = AddTerrainWithGround(Vector(64, 32, 64));
		if (!ground)
			return nullptr;
		m_pTerrain->SetOrigin(terrainOrigin);
		LayOutBlocks(ground);
		return ground->GetBlocks().GetBlockCount() == 1 ? &ground->GetBlocks().GetBlock(0) : nullptr;
	}

	testsupport::CMaterialTestMod m_Mod;
	void** m_ppDeviceSlot = nullptr;
	void* m_pSavedDevice = nullptr;
};
} // namespace

TEST_F(TerrainGroundDeviceTest, ADrawnBlockFillsItsDeviceBuffers)
{
	CMapTerrainGround* ground = nullptr;
	CTerrainGroundBlock* laidOut = LayOutOneBlock(ground, Vector(0, 0, 0));
	ASSERT_NE(laidOut, nullptr);
	CTerrainGroundBlock& block = *laidOut;

	rendertest::CScopedRenderServices services{rendertest::CScopedRenderServices::Options_t{true, true, true, false}};
	rendertest::CTestDrawing drawing;
	// No material: nothing to pack against, the block stays dirty.
	block.Render(&drawing.Context());
	EXPECT_TRUE(block.m_bMeshDirty);
	EXPECT_EQ(block.m_hVertexBuffer, RENDER_BUFFER_HANDLE_INVALID);

	ground->SetMaterialName(m_Mod.WriteMaterial("ground.zmat", "").c_str());
	ASSERT_TRUE(IsMaterialUsable(ground->GetMaterial()));
	block.Render(&drawing.Context());
	EXPECT_FALSE(block.m_bMeshDirty);
	ASSERT_EQ(block.m_nVertexCount, 5 * 3);
	ASSERT_EQ(block.m_nIndexCount, 4 * 2 * 6);
	IRenderDevice* device = TerrainEmptyRenderDevice();
	RenderBufferDesc_t desc;
	ASSERT_TRUE(device->GetBufferDesc(block.m_hVertexBuffer, desc));
	EXPECT_EQ(desc.m_nElementSize, 84);
	EXPECT_STREQ(desc.m_pName, "TerrainGround");
	std::vector<float> vertices(size_t(block.m_nVertexCount) * kTerrainGroundVertexFloats);
	ASSERT_TRUE(device->ReadBuffer(block.m_hVertexBuffer, 0, vertices.data(), vertices.size() * sizeof(float)));
	EXPECT_EQ(Vector(vertices[0], vertices[1], vertices[2]), Vector(-32, -16, 0));
	EXPECT_EQ(vertices[kTerrainGroundVertexFloats * 14], 32.0f);
	std::vector<int32> indices(size_t(block.m_nIndexCount));
	ASSERT_TRUE(device->ReadBuffer(block.m_hIndexBuffer, 0, indices.data(), indices.size() * sizeof(int32)));
	EXPECT_EQ(std::vector<int32>(indices.begin(), indices.begin() + 6), (std::vector<int32>{0, 1, 6, 0, 6, 5}));
	EXPECT_EQ(block.m_vBoundsMaxs, Vector(32, 16, 0));

	// Unregistering destroys the blocks and gives the buffers back.
	const RenderBufferHandle_t vertexBuffer = block.m_hVertexBuffer;
	ground->UnregisterRenderables(m_pDoc.get());
	EXPECT_EQ(ground->GetBlocks().GetBlockCount(), 0);
	EXPECT_FALSE(device->GetBufferDesc(vertexBuffer, desc));
	EXPECT_EQ(ground->GetRayTraceEnvironment().GetInstanceCount(), 0);
}

TEST_F(TerrainGroundDeviceTest, ADrawnBlockIsOneMeshObjectOfItsBuffersWithTheGroundsMaterial)
{
	CMapTerrainGround* ground = nullptr;
	CTerrainGroundBlock* laidOut = LayOutOneBlock(ground, Vector(500, 0, 0));
	ASSERT_NE(laidOut, nullptr);
	CTerrainGroundBlock& block = *laidOut;
	rendertest::CScopedRenderServices services{rendertest::CScopedRenderServices::Options_t{true, true, true, false}};
	{
		// Without a material nothing can be drawn.
		rendertest::CTestDrawing drawing;
		block.Render(&drawing.Context());
		EXPECT_EQ(drawing.List().Count(), 0);
	}
	ground->SetMaterialName(m_Mod.WriteMaterial("ground.zmat", "").c_str());
	rendertest::CTestDrawing drawing;
	block.Render(&drawing.Context());
	ASSERT_NE(block.m_hVertexBuffer, RENDER_BUFFER_HANDLE_INVALID);
	ASSERT_EQ(drawing.List().Count(), 1);
	const auto meshes = services.Scene().FindLiveMeshes(block.m_hVertexBuffer);
	ASSERT_EQ(meshes.size(), 1u);
	const rendertest::SceneObjectRecord_t& mesh = *meshes[0];
	EXPECT_EQ(mesh.m_hIndexBuffer, block.m_hIndexBuffer);
	EXPECT_EQ(mesh.m_nVertexCount, block.m_nVertexCount);
	EXPECT_EQ(mesh.m_nIndexCount, block.m_nIndexCount);
	EXPECT_EQ(mesh.m_nPrimitiveType, RENDER_PRIM_TRIANGLES);
	EXPECT_EQ(mesh.m_hMaterial, ground->GetMaterial());
	// Placed by the terrain, with the block's own box there.
	EXPECT_EQ(mesh.m_Transform.GetOrigin(), Vector(500, 0, 0));
	EXPECT_EQ(mesh.m_vMins, block.m_vBoundsMins + Vector(500, 0, 0));
	EXPECT_EQ(mesh.m_vMaxs, block.m_vBoundsMaxs + Vector(500, 0, 0));
}

TEST_F(TerrainGroundTest, HitTestsFindTheVisibleGroundOnly)
{
	CMapTerrainGround* ground = AddTerrainWithGround(Vector(256, 256, 64));
	ASSERT_NE(ground, nullptr);
	m_pTerrain->SetOrigin(Vector(1000, 0, 50));
	ground->SetTerrainTransform(TerrainTransform{Vector(1000, 0, 50), QAngle(0, 0, 0), Vector(256, 256, 64)});
	LayOutBlocks(ground);
	ASSERT_EQ(ground->GetRayTraceEnvironment().GetInstanceCount(), 1);
	ground->EnsureBoundsUpToDate(0); // the document does this before it picks
	EXPECT_EQ(ground->GetWorldBounds().m_vMinBounds, Vector(872, -128, 50));

	CHitTestContext down(Vector(1010, 20, 150), Vector(0, 0, -200));
	ground->HitTest(&down);
	ASSERT_EQ(down.GetHits().Count(), 1);
	EXPECT_NEAR(down.GetHits()[0].m_flDistance, 0.5f, 1e-4f);

	CHitTestContext beside(Vector(1300, 20, 150), Vector(0, 0, -200));
	ground->HitTest(&beside);
	EXPECT_EQ(beside.GetHits().Count(), 0);

	ground->SetVisible(false);
	CHitTestContext hidden(Vector(1010, 20, 150), Vector(0, 0, -200));
	ground->HitTest(&hidden);
	EXPECT_EQ(hidden.GetHits().Count(), 0);
}

namespace
{
// A loaded world's elements get new ids; everything else must save equal.
std::string TerrainGroundMaskIds(std::string text)
{
	const std::string marker = "\"elementid\" \"";
	for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
		text.replace(at + marker.size(), 36, std::string(36, '-'));
	return text;
}
} // namespace

TEST_F(TerrainGroundTest, FeaturesSaveTheirSettingsAndWiringAndLoadBackEqual)
{
	CMapTerrainGround* ground = AddTerrainWithGround(Vector(512, 256, 64));
	ASSERT_NE(ground, nullptr);
	CTerrainTestLayer* layer = AddLayer("layer", m_pTerrain);
	auto* grass = MakeTerrainNode<CMapTerrainGrass>("CMapTerrainGrass", "grass", m_pTerrain);
	ASSERT_TRUE(layer && grass);
	ground->SetMaterialName("materials/ground/dirt.zmat");
	ground->SetQuadSize(32.0f);
	ground->m_DisplacementInput.SetSource(layer, "Out");
	ground->m_BlendInputB.SetSource(layer, "Out");
	grass->SetMaterialName("materials/grass/meadow.zmat");
	grass->m_DensityInput.SetSource(layer, "Out");

	const std::string saved = MapWorldFileTest::SaveWorld(m_pDoc->GetWorld(), "keyvalues2");
	EXPECT_NE(saved.find("\"quadSize\" \"float\" \"32\""), std::string::npos);
	CMapWorld* loaded = KeepLoadedWorld(MapWorldFileTest::LoadWorld(saved, true, "features.zmap"));
	ASSERT_NE(loaded, nullptr);
	CUtlVector<CMapNode*> grounds;
	loaded->CollectDescendants(&grounds, "CMapTerrainGround", MAPNODE_FILTER_NONE, MAPNODE_ORDER_PARENT_FIRST);
	CUtlVector<CMapNode*> grasses;
	loaded->CollectDescendants(&grasses, "CMapTerrainGrass", MAPNODE_FILTER_NONE, MAPNODE_ORDER_PARENT_FIRST);
	ASSERT_EQ(grounds.Count(), 1);
	ASSERT_EQ(grasses.Count(), 1);
	auto* ground2 = static_cast<CMapTerrainGround*>(grounds[0]);
	auto* grass2 = static_cast<CMapTerrainGrass*>(grasses[0]);
	EXPECT_STREQ(ground2->GetMaterialName(), "materials/ground/dirt.zmat");
	EXPECT_EQ(ground2->GetQuadSize(), 32.0f);
	EXPECT_EQ(ground2->m_DisplacementInput.GetSourceNodeID(), layer->GetNodeID());
	EXPECT_STREQ(ground2->m_BlendInputB.GetSourceOutputName(), "Out");
	EXPECT_EQ(ground2->m_BlendInputR.GetSourceNodeID(), 0);
	EXPECT_EQ(ground2->m_BlendInputR.GetOwner(), ground2);
	EXPECT_STREQ(grass2->GetMaterialName(), "materials/grass/meadow.zmat");
	EXPECT_EQ(grass2->m_DensityInput.GetSourceNodeID(), layer->GetNodeID());
	EXPECT_EQ(grass2->m_HeightInput.GetSourceNodeID(), 0);
	EXPECT_EQ(TerrainGroundMaskIds(MapWorldFileTest::SaveWorld(loaded, "keyvalues2")), TerrainGroundMaskIds(saved));
}

TEST_F(TerrainGroundTest, TheGroundIsARayTraceOwnerWhileInAWorld)
{
	CMapTerrainGround* ground = AddTerrainWithGround(Vector(512, 256, 64));
	ASSERT_NE(ground, nullptr);
	CMapWorld* world = m_pDoc->GetWorld();
	EXPECT_TRUE(world->IsRaytraceEnvironmentOwnerRegistered(ground));
	EXPECT_EQ(ground->GetRaytraceGeometry(), &ground->GetRayTraceEnvironment());
	m_pDoc->RemoveObjectDefault(m_pTerrain);
	EXPECT_FALSE(world->IsRaytraceEnvironmentOwnerRegistered(ground));
}

TEST_F(TerrainGroundTest, TheTerrainsUpdatePassRebuildsTheGroundAndItsSurfaceIsTheDisplacementLayer)
{
	CMapTerrainGround* ground = AddTerrainWithGround(Vector(256, 256, 64));
	ASSERT_NE(ground, nullptr);
	auto* layer = MakeTerrainNode<CMapTerrainLayerPaintable>("CMapTerrainLayerPaintable", "surface", m_pTerrain);
	ASSERT_NE(layer, nullptr);
	RunFrame(m_pTerrain);
	ground->m_DisplacementInput.SetSource(layer, "Out");
	EXPECT_TRUE(ground->IsMeshDirty());
	EXPECT_TRUE(ground->NeedsUpdate());
	RunFrame(m_pTerrain);
	EXPECT_FALSE(ground->IsMeshDirty());

	CMapTerrainElement* through = nullptr;
	EXPECT_EQ(m_pTerrain->GetSurfaceLayerElement(&through), layer);
	EXPECT_EQ(through, ground);

	// A NaN extent gives no quads (and no warning: nothing is beyond the bound).
	testsupport::CLogCapture log;
	ground->SetTerrainTransform(TerrainTransform{Vector(0, 0, 0), QAngle(0, 0, 0), Vector(std::nanf(""), 64, 64)});
	int32 qx = -1;
	int32 qy = -1;
	ground->GetQuadCounts(&qx, &qy);
	EXPECT_EQ(qx, 0);
	EXPECT_EQ(qy, 4);
	// Its vertices would all lie at no number: the map build gets no mesh.
	CMesh mesh;
	EXPECT_FALSE(ground->BuildBuilderMesh(true, &mesh));
	EXPECT_EQ(mesh.m_nVertexCount, 0);
	EXPECT_FALSE(log.Contains("beyond")) << log.All();
}

TEST_F(TerrainGroundTest, AStoredTerrainSizeThatIsNoNumberLaysOutNothingThatIsNoNumberAndIsNamed)
{
	// A terrain whose paintable layer lifts the ground and the grass; the stored size is then damaged. A height that
	// is no finite number would scale every displacement into one; a side that is none lays out nothing. Either
	// way the ground's builder mesh and the grass records the map build takes hold finite numbers only, and the load
	// says which terrain it was.
	CMapTerrainGround* ground = AddTerrainWithGround(Vector(512, 256, 64));
	ASSERT_NE(ground, nullptr);
	auto* layer = MakeTerrainNode<CMapTerrainLayerPaintable>("CMapTerrainLayerPaintable", "heights", m_pTerrain);
	auto* grass = MakeTerrainNode<CMapTerrainGrass>("CMapTerrainGrass", "grass", m_pTerrain);
	ASSERT_TRUE(layer && grass);
	layer->SetResolution(4, 4);
	CUtlVector<float> values;
	for (int i = 0; i < 16; ++i)
		values.AddToTail(0.5f);
	ASSERT_TRUE(layer->SetAllValues(values, 0));
	ground->m_DisplacementInput.SetSource(layer, "Out");
	grass->m_HeightInput.SetSource(layer, "Out");
	const std::string saved = MapWorldFileTest::SaveWorld(m_pDoc->GetWorld(), "keyvalues2");
	const std::string stored = "\"512 256 64\"";
	ASSERT_NE(saved.find(stored), std::string::npos) << saved;

	struct Case_t
	{
		const char* m_pSize;
		bool m_bFlat; // the sides hold: the ground and grass are laid out, flat
	};
	const Case_t cases[] = {{"512 256 nan", true}, {"512 256 inf", true}, {"512 256 -inf", true}, {"512 256 1e39", true},
		{"nan 256 64", false}, {"512 inf 64", false}};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pSize);
		std::string text = saved;
		text.replace(text.find(stored), stored.size(), std::string("\"") + c.m_pSize + "\"");
		testsupport::CLogCapture log;
		CMapWorld* loaded = KeepLoadedWorld(MapWorldFileTest::LoadWorld(text, true, "damagedsize.zmap"));
		ASSERT_NE(loaded, nullptr);
		CUtlVector<CMapNode*> nodes;
		loaded->CollectDescendants(&nodes, "CMapTerrain", MAPNODE_FILTER_NONE, MAPNODE_ORDER_PARENT_FIRST);
		ASSERT_EQ(nodes.Count(), 1);
		auto* terrain = static_cast<CMapTerrain*>(nodes[0]);
		EXPECT_TRUE(log.Contains("Terrain " + std::to_string(terrain->GetNodeID()) + ": size ")) << log.All();
		EXPECT_TRUE(log.Contains("is no finite number")) << log.All();
		nodes.RemoveAll();
		loaded->CollectDescendants(&nodes, "CMapTerrainGround", MAPNODE_FILTER_NONE, MAPNODE_ORDER_PARENT_FIRST);
		ASSERT_EQ(nodes.Count(), 1);
		// A side that is no number places no vertex: there is no builder mesh. A height that is none gives the
		// whole flat mesh.
		CMesh mesh;
		ASSERT_EQ(static_cast<CMapTerrainGround*>(nodes[0])->BuildBuilderMesh(true, &mesh), c.m_bFlat);
		EXPECT_EQ(mesh.m_nVertexCount, c.m_bFlat ? 33 * 17 : 0); // quads of 16 units
		for (int v = 0; v < mesh.m_nVertexCount; ++v)
		{
			for (int k = 0; k < 3; ++k)
				ASSERT_TRUE(std::isfinite(mesh.Vertex(v)[k])) << v << " " << k << " " << mesh.Vertex(v)[k];
			ASSERT_EQ(mesh.Vertex(v)[2], 0.0f) << v;
		}
		CUtlVector<GrassTileBuildData_t*> records;
		terrain->BuildGrassData(&records);
		EXPECT_EQ(records.Count() > 0, c.m_bFlat) << records.Count();
		for (GrassTileBuildData_t* record : records)
		{
			for (int row = 0; row < 3; ++row)
				for (int column = 0; column < 4; ++column)
					EXPECT_TRUE(std::isfinite(record->m_Transform[row][column])) << row << " " << column;
			for (int s = 0; s < record->m_nSampleCount; ++s)
				EXPECT_EQ(record->m_pHeights[s], 0) << s;
			FreeGrassTileBuildData(record);
		}
	}
}

TEST_F(TerrainGroundTest, WhereAWorldHeightRayFoundNothingTheGroundStaysFlat)
{
	// A world-height layer marks a sample whose ray found nothing with FLT_MAX; lifted by half the terrain's height
	// that is no finite number. The ground's vertex there stays flat, the others rise with their samples, in the
	// builder mesh and in the editor blocks alike.
	CMapTerrainGround* ground = AddTerrainWithGround(Vector(64, 64, 64));
	ASSERT_NE(ground, nullptr);
	auto* height = MakeTerrainNode<CMapTerrainLayerWorldHeight>("CMapTerrainLayerWorldHeight", "height", m_pTerrain);
	ASSERT_NE(height, nullptr);
	ASSERT_EQ(height->GetSampleCount(), 16); // 4 x 4 at the spacing of 16
	CUtlVector<int32> indices;
	CUtlVector<float> results;
	for (int i = 0; i < 16; ++i)
	{
		indices.AddToTail(i);
		results.AddToTail(i == 0 ? kTerrainWorldHeightMiss : 0.25f);
	}
	height->ApplyTileResults(0, indices, results);
	ground->m_DisplacementInput.SetSource(height, "Out");

	CMesh mesh;
	ASSERT_TRUE(ground->BuildBuilderMesh(true, &mesh));
	ASSERT_EQ(mesh.m_nVertexCount, 25); // 4 x 4 quads of 16 units
	int flat = 0;
	for (int v = 0; v < mesh.m_nVertexCount; ++v)
	{
		const float z = mesh.Vertex(v)[2];
		ASSERT_TRUE(z == 0.0f || z == 8.0f) << v << " " << z; // 0.25 x 32
		flat += z == 0.0f;
	}
	// Sample 0 (the -x, +y corner) serves the vertices of its 16-unit cell that map to it.
	EXPECT_GT(flat, 0);
	EXPECT_LT(flat, 25);

	LayOutBlocks(ground);
	ASSERT_GT(ground->GetBlocks().GetBlockCount(), 0);
	CUtlVector<Vector> positions;
	ground->GetBlocks().GetBlock(0).ComputePositions(&positions, true);
	ASSERT_EQ(positions.Count(), 25);
	for (const Vector& p : positions)
		EXPECT_TRUE(p.z == 0.0f || p.z == 8.0f) << p.z;
}
