// Face-vertex stream values for render data: plain copies, refused identifiers, and the sample grids of subdivided
// faces (level 1 gives 4 samples, level 3 gives 25).
#include <mapdoclib/smartprop/polymeshstreamvalues.h>

#include <gtest/gtest.h>
#include <mathlib/matrix3x4.h>
#include <meshutils/polygonmesh.h>

#include <vector>

namespace
{
struct SmartPropPolyQuad_t
{
	CPolygonMesh m_Mesh;
	FaceHandle_t m_hFace;
	PolygonMeshStreamId_t m_Uv = POLYGONMESH_INVALID_STREAM;
	PolygonMeshStreamId_t m_Blend = POLYGONMESH_INVALID_STREAM;
	PolygonMeshStreamId_t m_Ids = POLYGONMESH_INVALID_STREAM;
	CUtlVector<HalfEdgeHandle_t> m_Corners;
};

// A unit quad whose corners carry uv = position, a float equal to x + 2y and an integer equal to 7 + corner index.
void SmartPropMakePolyQuad(SmartPropPolyQuad_t& q)
{
	CPolygonMesh& mesh = q.m_Mesh;
	mesh.m_VertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
	q.m_Uv = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	q.m_Blend = mesh.m_FaceVertexData.AddStream(POLYGONMESH_DATA_FLOAT, "blend", 0, -1, 0, nullptr, -1);
	mesh.m_FaceVertexData.SetStreamUsed(q.m_Blend, true);
	q.m_Ids = mesh.m_FaceVertexData.AddStream(POLYGONMESH_DATA_INT, "ids", 0, -1, 0, nullptr, -1);
	mesh.m_FaceVertexData.SetStreamUsed(q.m_Ids, true);

	const Vector positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
	VertexHandle_t vertices[4];
	ASSERT_TRUE(mesh.AddVertices(4, vertices));
	Vector* stored = mesh.m_VertexData.GetStreamValues<Vector>(mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION));
	for (int i = 0; i < 4; ++i)
		stored[mesh.GetVertexDataIndex(vertices[i])] = positions[i];
	ASSERT_TRUE(mesh.AddFace(vertices, 4, &q.m_hFace, nullptr));

	PolygonMeshHandleList_t corners;
	mesh.GetFaceHalfEdges(q.m_hFace, corners);
	Vector2D* uv = mesh.m_FaceVertexData.GetStreamValues<Vector2D>(q.m_Uv);
	float* blend = mesh.m_FaceVertexData.GetStreamValues<float>(q.m_Blend);
	int* ids = mesh.m_FaceVertexData.GetStreamValues<int>(q.m_Ids);
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	for (int c = 0; c < corners.Count(); ++c)
	{
		const HalfEdgeHandle_t h = corners[c];
		Vector p;
		mesh.GetVertexPosition(mesh.GetHalfEdgeVertex(h), identity, p);
		const int record = mesh.GetFaceVertexDataIndex(h);
		uv[record] = Vector2D(p.x, p.y);
		blend[record] = p.x + 2.0f * p.y;
		ids[record] = 7 + c;
		q.m_Corners.AddToTail(h);
	}
}
} // namespace

TEST(SmartPropPolyMeshStreams, WithoutSubdivisionTheStoredValuesAreCopied)
{
	SmartPropPolyQuad_t q;
	SmartPropMakePolyQuad(q);
	CUtlVector<float> floats;
	ASSERT_TRUE(GetStreamValuesFloat(q.m_Mesh, q.m_Blend, 0, floats));
	ASSERT_EQ(floats.Count(), q.m_Mesh.m_FaceVertexData.GetElementCount());
	CUtlVector<Vector2D> uvs;
	ASSERT_TRUE(GetStreamValuesVec2D(q.m_Mesh, q.m_Uv, 0, uvs));
	CUtlVector<int32> ids;
	ASSERT_TRUE(GetStreamValuesInt(q.m_Mesh, q.m_Ids, 0, ids));
	for (const HalfEdgeHandle_t& h : q.m_Corners)
	{
		const int record = q.m_Mesh.GetFaceVertexDataIndex(h);
		EXPECT_FLOAT_EQ(floats[record], uvs[record].x + 2.0f * uvs[record].y);
	}
	EXPECT_GE(ids[q.m_Mesh.GetFaceVertexDataIndex(q.m_Corners[0])], 7);
}

TEST(SmartPropPolyMeshStreams, IdentifiersOfAnotherKindNoSlotOrAnUnusedSlotAreRefused)
{
	SmartPropPolyQuad_t q;
	SmartPropMakePolyQuad(q);
	CUtlVector<float> out;
	out.AddToTail(42.0f);
	const PolygonMeshStreamId_t refused[] = {
		0xFF05,                                              // slot byte 0xFF: no stream
		MakePolygonMeshStreamId(POLYGONMESH_DATA_FLOAT, 6), // beyond the last slot
		MakePolygonMeshStreamId(POLYGONMESH_DATA_FLOAT, 5), // a slot the mesh does not use
		q.m_Uv,                                             // a two-float stream asked for as floats
	};
	for (PolygonMeshStreamId_t id : refused)
	{
		EXPECT_FALSE(GetStreamValuesFloat(q.m_Mesh, id, 0, out)) << std::hex << id;
		ASSERT_EQ(out.Count(), 1);
		EXPECT_EQ(out[0], 42.0f);
	}
}

// Level L stands for (2^(L-1) + 1)^2 samples per face-vertex.
TEST(SmartPropPolyMeshStreams, SubdividedFaceVerticesGiveTheirWholeGrid)
{
	const struct
	{
		int m_nLevel;
		int m_nSamples;
	} levels[] = {{1, 4}, {2, 9}, {3, 25}};
	for (const auto& level : levels)
	{
		SmartPropPolyQuad_t q;
		SmartPropMakePolyQuad(q);
		q.m_Mesh.SetFaceSubdivisionLevel(q.m_hFace, level.m_nLevel);
		ASSERT_TRUE(q.m_Mesh.HasSubdivisionData());

		CUtlVector<Vector2D> uvs;
		ASSERT_TRUE(GatherSubdividedStreamValues(q.m_Mesh, q.m_Corners.Base(), q.m_Corners.Count(), q.m_Uv, false, uvs));
		ASSERT_EQ(uvs.Count(), 4 * level.m_nSamples) << level.m_nLevel;
		// Each grid runs from its corner to the face centre; uv equals position on this quad.
		const int n = (level.m_nLevel == 1) ? 1 : (1 << (level.m_nLevel - 1));
		for (int c = 0; c < 4; ++c)
		{
			const Vector2D* grid = &uvs[c * level.m_nSamples];
			EXPECT_NEAR(grid[level.m_nSamples - 1].x, 0.5f, 1e-5f) << level.m_nLevel;
			EXPECT_NEAR(grid[level.m_nSamples - 1].y, 0.5f, 1e-5f) << level.m_nLevel;
			// The middle of the first row lies halfway between the corner and the midpoint of its next edge.
			if (n >= 2)
			{
				const Vector2D a = grid[0], b = grid[n];
				const Vector2D mid = grid[n / 2];
				EXPECT_NEAR(mid.x, (a.x + b.x) * 0.5f, 1e-5f);
				EXPECT_NEAR(mid.y, (a.y + b.y) * 0.5f, 1e-5f);
			}
		}

		// Floats sample the same grid; integers are 0 over subdivided faces.
		CUtlVector<float> floats;
		ASSERT_TRUE(GatherSubdividedStreamValues(q.m_Mesh, q.m_Corners.Base(), q.m_Corners.Count(), q.m_Blend, false, floats));
		ASSERT_EQ(floats.Count(), 4 * level.m_nSamples);
		for (int s = 0; s < floats.Count(); ++s)
			EXPECT_NEAR(floats[s], uvs[s].x + 2.0f * uvs[s].y, 1e-4f) << s;
		CUtlVector<int32> ids;
		ASSERT_TRUE(GatherSubdividedStreamValues(q.m_Mesh, q.m_Corners.Base(), q.m_Corners.Count(), q.m_Ids, false, ids));
		ASSERT_EQ(ids.Count(), 4 * level.m_nSamples);
		for (int32 id : ids)
			EXPECT_EQ(id, 0);

		// Over the whole mesh: the face's four grids plus one value for each face-vertex outside the face.
		const int plain = q.m_Mesh.m_FaceVertexData.GetElementCount() - 4;
		ASSERT_TRUE(GetStreamValuesFloat(q.m_Mesh, q.m_Blend, 0, floats));
		EXPECT_EQ(floats.Count(), plain + 4 * level.m_nSamples);
		ASSERT_TRUE(GetStreamValuesInt(q.m_Mesh, q.m_Ids, 0, ids));
		EXPECT_EQ(ids.Count(), plain + 4 * level.m_nSamples);
	}
}

TEST(SmartPropPolyMeshStreams, SamplingNeedsRoomForTheWholeGrid)
{
	SmartPropPolyQuad_t q;
	SmartPropMakePolyQuad(q);
	std::vector<float> out(50, -7.0f);
	// Not subdivided: nothing.
	EXPECT_EQ(SampleSubdividedFaceStream(q.m_Mesh, q.m_Corners[0], q.m_Blend, false, out.data(), 1, 50), 0);
	q.m_Mesh.SetFaceSubdivisionLevel(q.m_hFace, 3);
	EXPECT_EQ(SampleSubdividedFaceStream(q.m_Mesh, q.m_Corners[0], q.m_Blend, false, out.data(), 1, 24), 0);
	for (float v : out)
		EXPECT_EQ(v, -7.0f);
	EXPECT_EQ(SampleSubdividedFaceStream(q.m_Mesh, q.m_Corners[0], q.m_Blend, false, out.data(), 1, 25), 25);
	EXPECT_NE(out[0], -7.0f);
	EXPECT_EQ(out[25], -7.0f);
}

TEST(SmartPropPolyMeshStreams, MissingComponentsOfTheStoredStreamAreZero)
{
	SmartPropPolyQuad_t q;
	SmartPropMakePolyQuad(q);
	q.m_Mesh.SetFaceSubdivisionLevel(q.m_hFace, 1);
	// A one-float stream gathered as two floats: the second component stays 0.
	CUtlVector<Vector2D> out;
	ASSERT_TRUE(GatherSubdividedStreamValues(q.m_Mesh, q.m_Corners.Base(), q.m_Corners.Count(), q.m_Blend, false, out));
	ASSERT_EQ(out.Count(), 16);
	bool anyNonZero = false;
	for (const Vector2D& v : out)
	{
		EXPECT_EQ(v.y, 0.0f);
		anyNonZero = anyNonZero || v.x != 0.0f;
	}
	EXPECT_TRUE(anyNonZero);
}
