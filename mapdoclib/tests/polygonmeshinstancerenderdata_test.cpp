// Per-instance render data of polygon meshes: group buffers of the group layouts filled from an instance's streams
// through the vertex origins (interpolated floats, ints of the first origin, the mesh's corner stream for the rest),
// rebuilt only on change and replaced only when the layout changes; material overrides; copies of mesh streams.
#include "polygonmeshrendertestsupport.h"

#include <mapdoclib/render/polygonmeshinstancerenderdata.h>
#include <mapdoclib/render/polygonmeshrenderdata.h>

#include <meshutils/nodestreamset.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/rendermesh.h>

using namespace PolygonMeshRenderTest;

namespace
{
class CInstanceTest : public CRenderDataTest
{
protected:
	void SetUp() override
	{
		CRenderDataTest::SetUp();
		// Corner streams a material of instanced meshes reads: per-vertex lighting and an integer.
		m_Services.Materials().SetInputSignature(m_Stone.Get(), {rendertest::MakeSignatureEntry("posxyz", "POSITION", 0),
			rendertest::MakeSignatureEntry("uv", "TEXCOORD", 0),
			rendertest::MakeSignatureEntry("VertexGenericIntegerData", "BLENDINDICES", 0)});
	}
	// A quad with a per-vertex lighting stream and an int stream, shown flat or at level 1.
	void BuildQuad(int level)
	{
		CPolygonMesh& mesh = m_Mesh.m_Mesh;
		m_Lighting = mesh.m_FaceVertexData.AddStream(POLYGONMESH_DATA_VEC4, "pervertexlighting", 0, 0, 1, nullptr, -1);
		m_Int = mesh.m_FaceVertexData.AddStream(POLYGONMESH_DATA_INT, "VertexGenericIntegerData", 0, 0, 1, nullptr, -1);
		ASSERT_TRUE(mesh.m_FaceVertexData.SetStreamUsed(m_Lighting, true));
		ASSERT_TRUE(mesh.m_FaceVertexData.SetStreamUsed(m_Int, true));
		BuildTestMesh(m_Mesh, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {{0, 1, 2, 3}});
		if (level > 0)
			mesh.SetFaceSubdivisionLevel(m_Mesh.m_Faces[0], level);
		const ResourceHandle_t materials[1] = {m_Stone.Get()};
		const int32 flags[1] = {0};
		ASSERT_EQ(m_Data.Update(&mesh, materials, flags, 1, -1, level > 0 ? 0 : -1, nullptr), 1);
	}
	// Lighting (n, 0, 0, 1) and integer 1000 + n for origin number n.
	void FillStreams(int count)
	{
		m_Streams.SetElementCount(count);
		std::vector<float> lighting, ints;
		for (int n = 0; n < count; ++n)
		{
			lighting.insert(lighting.end(), {float(n), 0.0f, 0.0f, 1.0f});
			ints.push_back(float(1000 + n));
		}
		ASSERT_TRUE(m_Streams.SetStreamFromFloats(m_Lighting, CNodeStreamSet::TABLE_FACE_VERTEX, lighting.data(), count, 4));
		ASSERT_TRUE(m_Streams.SetStreamFromFloats(m_Int, CNodeStreamSet::TABLE_FACE_VERTEX, ints.data(), count, 1));
	}
	const PolygonMeshGroupLayout_t& Layout() const { return m_Data.GetGroup(0).m_Layouts[0]; }
	// The floats of field f of every vertex in the instance buffer.
	std::vector<float> FieldFloats(int field, int components)
	{
		const PolygonMeshGroupLayout_t& layout = Layout();
		const int vertices = m_Data.GetGroup(0).m_nVertexCount;
		const std::vector<float> all = ReadBufferFloats(m_Instance.GetVertexBuffer(0, 0), vertices * layout.m_nStride / 4);
		std::vector<float> out;
		for (int v = 0; v < vertices && !all.empty(); ++v)
		{
			for (int c = 0; c < components; ++c)
				out.push_back(all[size_t(v * layout.m_nStride / 4 + layout.m_Fields[field].m_nOffset / 4 + c)]);
		}
		return out;
	}
	int FindField(uint16 stream) const
	{
		for (int f = 0; f < Layout().m_Fields.Count(); ++f)
		{
			if (uint16(Layout().m_StreamIds[f]) == stream)
				return f;
		}
		return -1;
	}

	TestMesh_t m_Mesh;
	PolygonMeshStreamId_t m_Lighting = POLYGONMESH_INVALID_STREAM;
	PolygonMeshStreamId_t m_Int = POLYGONMESH_INVALID_STREAM;
	CPolygonMeshRenderData m_Data;
	CNodeStreamSet m_Streams;
	CPolygonMeshInstanceRenderData m_Instance;
};
} // namespace

TEST_F(CInstanceTest, InstanceValuesFollowTheOriginsOfASplitEdge)
{
	// A flat quad beside a level-1 one splits their shared edge.
	CPolygonMesh& mesh = m_Mesh.m_Mesh;
	m_Lighting = mesh.m_FaceVertexData.AddStream(POLYGONMESH_DATA_VEC4, "pervertexlighting", 0, 0, 1, nullptr, -1);
	m_Int = mesh.m_FaceVertexData.AddStream(POLYGONMESH_DATA_INT, "VertexGenericIntegerData", 0, 0, 1, nullptr, -1);
	ASSERT_TRUE(mesh.m_FaceVertexData.SetStreamUsed(m_Lighting, true));
	ASSERT_TRUE(mesh.m_FaceVertexData.SetStreamUsed(m_Int, true));
	BuildTestMesh(m_Mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}}, {{0, 1, 2, 3}, {1, 4, 5, 2}}, 2);
	SetFaceInt(m_Mesh, m_Mesh.m_MaterialIndex, 1, 1);
	mesh.SetFaceSubdivisionLevel(m_Mesh.m_Faces[1], 1);
	const ResourceHandle_t materials[2] = {m_Stone.Get(), nullptr};
	const int32 flags[2] = {0, 0};
	ASSERT_EQ(m_Data.Update(&mesh, materials, flags, 2, -1, 0, nullptr), 1);
	ASSERT_EQ(m_Data.GetGroup(0).m_nVertexCount, 5);
	FillStreams(64);
	m_Instance.UpdateRenderData(&mesh, &m_Data, &m_Streams);
	ASSERT_TRUE(m_Instance.HasEntries());
	ASSERT_NE(m_Instance.GetVertexBuffer(0, 0), RENDER_BUFFER_HANDLE_INVALID);
	EXPECT_EQ(m_Instance.GetFieldFlags(0, 0), POLYGONMESH_FIELD_PER_VERTEX_LIGHTING);

	const CUtlVector<PolygonMeshVertexOrigin_t>& origins = m_Data.GetGroup(0).m_VertexOrigins;
	const int lightingField = FindField(m_Lighting), intField = FindField(m_Int);
	ASSERT_GE(lightingField, 0);
	ASSERT_GE(intField, 0);
	const std::vector<float> lighting = FieldFloats(lightingField, 4);
	const std::vector<float> ints = FieldFloats(intField, 1);
	ASSERT_EQ(lighting.size(), 20u);
	for (int v = 0; v < 5; ++v)
	{
		const PolygonMeshVertexOrigin_t& o = origins[v];
		const float expected = float(o.m_nOriginA) + (float(o.m_nOriginB) - float(o.m_nOriginA)) * o.m_flT;
		EXPECT_FLOAT_EQ(lighting[size_t(4 * v)], expected) << v;
		EXPECT_EQ(lighting[size_t(4 * v + 3)], 1.0f);
		// The integer of the vertex in the middle of the split edge is its first origin's, not a blend.
		int32 word;
		std::memcpy(&word, &ints[size_t(v)], 4);
		EXPECT_EQ(word, 1000 + o.m_nOriginA) << v;
	}
	EXPECT_EQ(origins[2].m_flT, 0.5f);
}

// A subdivided face numbers its corners past the mesh's corner elements: the fallback copy of a corner stream is
// shorter than the numbering, and an origin outside it reads zero instead of past the copy.
TEST_F(CInstanceTest, OriginsBeyondTheMeshStreamCopyReadZero)
{
	BuildQuad(1);
	FillStreams(20);
	m_Instance.UpdateRenderData(&m_Mesh.m_Mesh, &m_Data, &m_Streams);
	ASSERT_NE(m_Instance.GetVertexBuffer(0, 0), RENDER_BUFFER_HANDLE_INVALID);
	const int uvField = FindField(m_Mesh.m_Texcoord);
	ASSERT_GE(uvField, 0);
	const std::vector<float> uv = FieldFloats(uvField, 2);
	ASSERT_EQ(uv.size(), 32u);
	// The copy holds the 8 corner elements, the half-edges in the order made: 0 the inner side of edge 0-1 (corner 1,
	// uv (1, 0)), 1 its open side (uv 0), 2 corner 2 (1, 1), 3 open, 4 corner 3 (0, 1), 5 open, 6 corner 0 (0, 0),
	// 7 open. The patches' first origins run from 15 (corner 0), 0 (corner 1), 5 (corner 2) and 10 (corner 3).
	const float expected[16][2] = {
		{0, 0}, {0, 0}, {0, 0}, {0, 0}, // 15 to 18: past the copy
		{1, 0}, {0, 0}, {1, 1}, {0, 0}, // elements 0 to 3
		{0, 0}, {0, 0}, {0, 0}, {0, 0}, // elements 5 to 7, then 8: past the copy
		{0, 0}, {0, 0}, {0, 0}, {0, 0}, // 10 to 13: past the copy
	};
	for (int v = 0; v < 16; ++v)
	{
		EXPECT_EQ(uv[size_t(2 * v)], expected[v][0]) << v;
		EXPECT_EQ(uv[size_t(2 * v + 1)], expected[v][1]) << v;
	}
	// The instance's own stream covers every number.
	const std::vector<float> lighting = FieldFloats(FindField(m_Lighting), 4);
	EXPECT_EQ(lighting[0], 15.0f);
	EXPECT_EQ(lighting[4 * 15], 13.0f);
}

TEST_F(CInstanceTest, GroupIsLeftAloneWhileTheStreamSetIsShorterThanItsOrigins)
{
	BuildQuad(1);
	FillStreams(19); // the largest origin, 18, is below 19
	m_Instance.UpdateRenderData(&m_Mesh.m_Mesh, &m_Data, &m_Streams);
	ASSERT_EQ(m_Instance.GetEntryCount(), 1);
	EXPECT_NE(m_Instance.GetVertexBuffer(0, 0), RENDER_BUFFER_HANDLE_INVALID);
	CNodeStreamSet shorter;
	shorter.SetElementCount(18);
	CPolygonMeshInstanceRenderData other;
	other.UpdateRenderData(&m_Mesh.m_Mesh, &m_Data, &shorter);
	EXPECT_EQ(other.GetEntryCount(), 1);
	EXPECT_EQ(other.GetVertexBuffer(0, 0), RENDER_BUFFER_HANDLE_INVALID);
}

TEST_F(CInstanceTest, UnchangedInputRebuildsNothingAndLayoutChangesReplaceTheBuffer)
{
	BuildQuad(0);
	FillStreams(8);
	m_Instance.UpdateRenderData(&m_Mesh.m_Mesh, &m_Data, &m_Streams);
	const RenderBufferHandle_t first = m_Instance.GetVertexBuffer(0, 0);
	ASSERT_NE(first, RENDER_BUFFER_HANDLE_INVALID);
	const int lightingField = FindField(m_Lighting);
	const float before = FieldFloats(lightingField, 4)[0];

	// Values changed in place without telling the set: the update returns at once.
	IStreamDataBuffer* lighting = m_Streams.FindStream(m_Lighting, CNodeStreamSet::TABLE_FACE_VERTEX);
	static_cast<float*>(lighting->GetData())[0] += 100.0f;
	static_cast<float*>(lighting->GetData())[4 * 1] += 100.0f;
	static_cast<float*>(lighting->GetData())[4 * 6] += 100.0f;
	const int64 value = m_Instance.GetChangeValue();
	m_Instance.UpdateRenderData(&m_Mesh.m_Mesh, &m_Data, &m_Streams);
	EXPECT_EQ(m_Instance.GetChangeValue(), value);
	EXPECT_EQ(FieldFloats(lightingField, 4)[0], before);
	// Told: the same buffer, new values.
	m_Streams.MarkChanged();
	m_Instance.UpdateRenderData(&m_Mesh.m_Mesh, &m_Data, &m_Streams);
	EXPECT_EQ(m_Instance.GetVertexBuffer(0, 0), first);
	EXPECT_EQ(FieldFloats(lightingField, 4)[0], before + 100.0f);

	// A layout with another field list gets a new buffer.
	CUtlVector<InputLayoutElement_t> fewer;
	fewer.AddToTail(Layout().m_Fields[0]);
	const RenderBufferHandle_t replaced = m_Instance.GetOrCreateBuffer(0, 0, fewer, Layout().m_nStride, 4, 0);
	EXPECT_NE(replaced, first);
	EXPECT_EQ(m_Instance.GetOrCreateBuffer(0, 0, fewer, Layout().m_nStride, 4, 1), replaced);
	EXPECT_EQ(m_Instance.GetFieldFlags(0, 0), 1);
}

TEST_F(CInstanceTest, StreamsMatchingNoFieldDropTheBufferAndTheModelTakesTheGroups)
{
	BuildQuad(0);
	FillStreams(8);
	m_Instance.UpdateRenderData(&m_Mesh.m_Mesh, &m_Data, &m_Streams);
	ASSERT_NE(m_Instance.GetVertexBuffer(0, 0), RENDER_BUFFER_HANDLE_INVALID);
	m_Streams.RemoveStream(m_Lighting, CNodeStreamSet::TABLE_FACE_VERTEX);
	m_Streams.RemoveStream(m_Int, CNodeStreamSet::TABLE_FACE_VERTEX);
	m_Streams.MarkChanged();
	m_Instance.UpdateRenderData(&m_Mesh.m_Mesh, &m_Data, &m_Streams);
	EXPECT_EQ(m_Instance.GetVertexBuffer(0, 0), RENDER_BUFFER_HANDLE_INVALID);
	EXPECT_EQ(m_Instance.GetFieldFlags(0, 0), 0);
	EXPECT_TRUE(m_Instance.HasEntries());
	ResourceHandle_t model = nullptr;
	m_Data.CreateModel(&model, &m_Instance, nullptr);
	ASSERT_NE(model, nullptr);
	EXPECT_EQ(m_MeshSystem.GetModel(model)->GetDrawCall(0, 0)->m_VertexBuffers[0].m_hBuffer, Layout().m_hVertexBuffer);
	m_MeshSystem.ReleaseModel(model);
	// Group numbers at or past the entry count answer nothing.
	EXPECT_EQ(m_Instance.GetVertexBuffer(1, 0), RENDER_BUFFER_HANDLE_INVALID);
	EXPECT_EQ(m_Instance.GetFieldFlags(1, 0), 0);
	m_Instance.ReleaseBuffers();
	EXPECT_EQ(m_Instance.GetEntryCount(), 1);
	m_Instance.DestroyEntries();
	EXPECT_FALSE(m_Instance.HasEntries());
}

TEST_F(CRenderDataTest, MaterialOverridesHoldTheirReferences)
{
	CPolygonMeshInstanceRenderData instance;
	const int32 before = m_Wood.Get()->m_nRefCount.load();
	instance.SetMaterialOverride(2, m_Wood.Get());
	EXPECT_EQ(instance.GetMaterialOverrideCount(), 3);
	EXPECT_EQ(instance.GetMaterialOverride(0), nullptr);
	EXPECT_EQ(instance.GetMaterialOverride(2), m_Wood.Get());
	EXPECT_EQ(instance.GetMaterialOverride(3), nullptr);
	EXPECT_EQ(m_Wood.Get()->m_nRefCount.load(), before + 1);
	instance.SetMaterialOverride(2, m_Stone.Get());
	EXPECT_EQ(m_Wood.Get()->m_nRefCount.load(), before);
	instance.ClearMaterialOverrides();
	EXPECT_EQ(instance.GetMaterialOverrideCount(), 0);
	EXPECT_EQ(m_Stone.Get()->m_nRefCount.load(), 1);
}

TEST(PolygonMeshStreamCopy, CopiesACornerStreamInUseByItsType)
{
	TestMesh_t m;
	BuildTestMesh(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
	std::unique_ptr<IStreamDataBuffer> copy(CreateStreamDataBuffer(&m.m_Mesh, int16(m.m_Texcoord)));
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->GetComponentCount(), 2);
	EXPECT_FALSE(copy->IsIntData());
	ASSERT_EQ(copy->GetCount(), m.m_Mesh.m_FaceVertexData.GetElementCount());
	const Vector2D* source = m.m_Mesh.m_FaceVertexData.GetStreamValues<Vector2D>(m.m_Texcoord);
	EXPECT_EQ(0, std::memcmp(copy->GetData(), source, sizeof(Vector2D) * size_t(copy->GetCount())));
	EXPECT_EQ(CreateStreamDataBuffer(&m.m_Mesh, int16(0xFF02)), nullptr);
	EXPECT_EQ(CreateStreamDataBuffer(&m.m_Mesh, int16(MakePolygonMeshStreamId(POLYGONMESH_DATA_VEC4, 5))), nullptr);
	EXPECT_EQ(CreateStreamDataBuffer(nullptr, int16(m.m_Texcoord)), nullptr);
}
