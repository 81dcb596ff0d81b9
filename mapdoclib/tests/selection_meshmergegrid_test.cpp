// Finding the matching open edges of many meshes: the candidates come from a grid of the edges' start points, and
// a near match across a cell border is found just as a test of every pair of records finds it.
#include "mapmeshtestsupport.h"

#include <mapdoclib/selection/meshmerge.h>

#include <cmath>
#include <limits>

namespace
{
// A unit box in the node's own space, open at +x (open = true) or at -x, faces wound outwards over corners
// numbered by their x, y and z bits.
void FillBoxOpenAtOneX(CMapMesh* node, bool openAtPlusX)
{
	std::vector<Vector> p;
	for (int i = 0; i < 8; ++i)
		p.push_back(Vector(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)));
	std::vector<std::vector<int>> faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}};
	faces.push_back(openAtPlusX ? std::vector<int>{0, 4, 6, 2} : std::vector<int>{1, 3, 7, 5});
	DravikMeshTest::Build(node->GetMesh(), p, faces);
}

class SelectionMeshMergeGridTest : public MapMeshDocTest
{
protected:
	CMapMesh* AddBox(const char* name, const Vector& origin, bool openAtPlusX)
	{
		CMapMesh* node = NewMesh(name);
		FillBoxOpenAtOneX(node, openAtPlusX);
		m_pDoc->AddObject(node);
		node->SetOrigin(origin);
		return node;
	}
};

// Whether any record of one mesh matches any of the other, by a test of every pair.
bool AnyPairMatches(const CUtlVector<OpenEdgeRecord_t>& records)
{
	for (const OpenEdgeRecord_t& a : records)
	{
		for (const OpenEdgeRecord_t& b : records)
		{
			if (a.m_pMesh != b.m_pMesh && DoOpenEdgesMatch(a, b))
				return true;
		}
	}
	return false;
}
} // namespace

TEST_F(SelectionMeshMergeGridTest, NearMatchesAcrossCellBordersJoinAsAPairTestWouldFindThem)
{
	struct Case_t
	{
		const char* m_pszWhat;
		// Where the first box lies, and how far the second lies from touching it.
		Vector m_vOrigin, m_vOffset;
		bool m_bJoined;
	};
	const Case_t cases[] = {
		{"touching", {0, 0, 0}, {0, 0, 0}, true},
		{"0.05 off on each axis, downwards from whole units", {0, 0, 0}, {-0.05f, -0.05f, -0.05f}, true},
		{"0.05 off on each axis, upwards from whole units", {0, 0, 0}, {0.05f, 0.05f, 0.05f}, true},
		{"0.09 down from the lower part of a cell", {0.01f, 0.01f, 0.01f}, {-0.09f, 0, 0}, true},
		{"0.09 up from the upper part of a cell", {0.24f, 0.24f, 0.24f}, {0, 0.09f, 0}, true},
		{"0.09 down from the upper part of a cell", {0.13f, 0.13f, 0.13f}, {0, 0, -0.09f}, true},
		{"0.09 up from the lower part of a cell", {0.12f, 0.12f, 0.12f}, {0.09f, 0, 0}, true},
		{"0.09 off below zero", {-3.02f, -7.26f, -0.51f}, {-0.06f, 0.06f, -0.03f}, true},
		{"far from the origin", {40000.5f, -25000.25f, 300.75f}, {0.0625f, -0.0625f, 0}, true},
		{"0.11 off", {0.01f, 0.01f, 0.01f}, {-0.11f, 0, 0}, false},
		{"0.07 off on each axis", {0, 0, 0}, {0.07f, -0.07f, 0.07f}, false},
		// Damaged positions have no cell number of their own. Corners that are no number or infinite match nothing;
		// far out along one axis the boxes flatten there, yet still meet along the other two, as the pair test says.
		{"corners that are no number", {std::nanf(""), 0, 0}, {0, 0, 0}, false},
		{"corners at infinity", {0, -std::numeric_limits<float>::infinity(), 0}, {0, 0, 0}, false},
		{"corners beyond any cell number", {0, 0, 3e30f}, {0, 0, 0}, true},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		NewDocument();
		CMapMesh* a = AddBox("a", c.m_vOrigin, true);
		CMapMesh* b = AddBox("b", c.m_vOrigin + Vector(1, 0, 0) + c.m_vOffset, false);
		CUtlVector<CMapNode*> input, result;
		input.AddToTail(a);
		input.AddToTail(b);

		CUtlVector<OpenEdgeRecord_t> records;
		CollectOpenEdges(input.Base(), input.Count(), records);
		ASSERT_EQ(records.Count(), 8);
		// The case means what it says: the pair test agrees.
		ASSERT_EQ(AnyPairMatches(records), c.m_bJoined);

		MergeMeshesWithSharedOpenEdges(*m_pDoc, input, result);
		ASSERT_EQ(result.Count(), c.m_bJoined ? 1 : 2);
		EXPECT_EQ(result[0], a);
	}
}
