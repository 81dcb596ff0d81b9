// What a weld leaves in the vertex values: the representative's position (the mean of its cluster when averaging,
// else the last member's), every other vertex value blended weld by weld, and the vertex data's change counters,
// alike whether the position is the only vertex value or not.
#include "polygonmeshtestsupport.h"

#include <cmath>
#include <cstring>

using namespace PolygonMeshTest;

namespace
{
// Two separate triangles whose first corners lie within 0.001 of each other; the other corners point away.
constexpr int kTriangles = 2;
const Vector kCorners[kTriangles] = {{0.0003f, 0.0001f, 0.0f}, {0.0007f, -0.0002f, 0.0001f}};
// The extra vertex value of each first corner.
const float kPaint[kTriangles] = {2.0f, 6.0f};

struct ValueWeld_t
{
	CPolygonMesh mesh;
	Built_t built;
	PolygonMeshStreamId_t paint = POLYGONMESH_INVALID_STREAM;
	PolygonMeshHandleList_t out;
	int nCount = 0;
	uint64 nCountersBefore[4] = {};
};

// bHoldPositions: the position stream is left open for writing over the weld (so the weld cannot write its means).
void WeldFirstCorners(ValueWeld_t& w, bool bPaint, bool bAverage, bool bHoldPositions = false)
{
	std::vector<Vector> p;
	std::vector<std::vector<int>> faces;
	for (int i = 0; i < kTriangles; ++i)
	{
		const float a = 3.1415927f * float(i);
		const Vector out(std::cos(a), std::sin(a), 0.0f);
		const Vector side(-out.y, out.x, 0.0f);
		p.push_back(kCorners[i]);
		p.push_back(kCorners[i] + out * 3.0f - side * 0.5f);
		p.push_back(kCorners[i] + out * 3.0f + side * 0.5f);
		faces.push_back({3 * i, 3 * i + 1, 3 * i + 2});
	}
	w.built = Build(w.mesh, p, faces);
	if (bPaint)
	{
		w.paint = w.mesh.m_VertexData.AddStream(POLYGONMESH_DATA_FLOAT, "paint", 0, 0, 0, nullptr, -1);
		ASSERT_NE(w.paint, POLYGONMESH_INVALID_STREAM);
		if (!w.mesh.m_VertexData.IsStreamUsed(w.paint))
		{
			ASSERT_TRUE(w.mesh.m_VertexData.SetStreamUsed(w.paint, true));
		}
		float* pPaint = w.mesh.m_VertexData.GetStreamValues<float>(w.paint);
		ASSERT_NE(pPaint, nullptr);
		for (int i = 0; i < kTriangles; ++i)
			pPaint[w.mesh.GetVertexDataIndex(w.built.m_Vertices[size_t(3 * i)])] = kPaint[i];
	}
	for (int i = 0; i < 4; ++i)
		w.nCountersBefore[i] = w.mesh.m_VertexData.GetChangeCounter(i);
	PolygonMeshHandleList_t list;
	for (int i = 0; i < kTriangles; ++i)
		list.AddToTail(w.built.m_Vertices[size_t(3 * i)]);
	const PolygonMeshStreamId_t positionId = w.mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
	void* pHeld = nullptr;
	if (bHoldPositions)
	{
		ASSERT_TRUE(w.mesh.BeginStreamWrite(w.mesh.m_VertexData, positionId, &pHeld));
	}
	w.nCount = w.mesh.MergeVerticesWithinDistance(list, 0.001f, false, bAverage, &w.out);
	if (bHoldPositions)
	{
		EXPECT_TRUE(w.mesh.EndStreamWrite(w.mesh.m_VertexData, positionId));
	}
}

bool SameBits(const Vector& a, const Vector& b)
{
	return std::memcmp(&a, &b, sizeof(Vector)) == 0;
}
} // namespace

TEST(PolygonMeshWeldValues, RepresentativeAndVertexValuesAfterAWeld)
{
	// The mean as the weld sums it: member by member in cluster order, then scaled once.
	Vector mean = kCorners[0];
	mean += kCorners[1];
	mean = mean * (1.0f / 2.0f);
	struct Case_t
	{
		const char* m_pszName;
		bool m_bPaint;
		bool m_bAverage;
		Vector m_vPosition;
		float m_flPaint; // blended half and half when averaging, else the last member's
	};
	const Case_t cases[] = {
		{"averaging, position only", false, true, mean, 0.0f},
		{"averaging, with another value", true, true, mean, 4.0f},
		{"last wins, position only", false, false, kCorners[1], 0.0f},
		{"last wins, with another value", true, false, kCorners[1], 6.0f},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		ValueWeld_t w;
		WeldFirstCorners(w, c.m_bPaint, c.m_bAverage);
		EXPECT_EQ(w.nCount, 2);
		EXPECT_EQ(w.mesh.GetVertexCount(), 3 * kTriangles - 1);
		ExpectConsistent(w.mesh);
		ASSERT_EQ(w.out.Count(), 1);
		const VertexHandle_t hWelded = w.out[0];
		const Vector position = Position(w.mesh, hWelded);
		// The mean is written as such; the last member's position comes through a blend with t = 1, to rounding.
		if (c.m_bAverage)
		{
			EXPECT_TRUE(SameBits(position, c.m_vPosition)) << position.x << " " << position.y << " " << position.z;
		}
		else
		{
			ExpectNear(position, c.m_vPosition, 1e-9f);
		}
		if (c.m_bPaint)
		{
			const float* pPaint = w.mesh.m_VertexData.GetStreamValues<float>(w.paint);
			ASSERT_NE(pPaint, nullptr);
			EXPECT_FLOAT_EQ(pPaint[w.mesh.GetVertexDataIndex(hWelded)], c.m_flPaint);
		}
	}
}

TEST(PolygonMeshWeldValues, PositionOnlyMeshesWeldLikeMeshesWithMoreValues)
{
	// The same weld with and without a second vertex value: the same topology, the same position to the bit, and
	// the vertex data's change counters moved by the same steps; also when the positions are held open for writing,
	// so that no mean is written over what the welds left.
	struct Case_t
	{
		const char* m_pszName;
		bool m_bAverage;
		bool m_bHoldPositions;
	};
	const Case_t cases[] = {
		{"averaging", true, false},
		{"last wins", false, false},
		{"averaging, positions held open", true, true},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		ValueWeld_t plain, painted;
		WeldFirstCorners(plain, false, c.m_bAverage, c.m_bHoldPositions);
		WeldFirstCorners(painted, true, c.m_bAverage, c.m_bHoldPositions);
		ASSERT_EQ(plain.out.Count(), 1);
		ASSERT_EQ(painted.out.Count(), 1);
		EXPECT_EQ(plain.out[0].m_nHandle, painted.out[0].m_nHandle);
		EXPECT_EQ(plain.mesh.GetVertexDataIndex(plain.out[0]), painted.mesh.GetVertexDataIndex(painted.out[0]));
		EXPECT_TRUE(SameBits(Position(plain.mesh, plain.out[0]), Position(painted.mesh, painted.out[0])));
		for (int i = 0; i < 4; ++i)
		{
			EXPECT_EQ(plain.mesh.m_VertexData.GetChangeCounter(i) - plain.nCountersBefore[i],
				painted.mesh.m_VertexData.GetChangeCounter(i) - painted.nCountersBefore[i])
				<< "counter " << i;
		}
	}
}
