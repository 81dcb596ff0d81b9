// Welding the baked meshes of neighbouring cells: open-edge vertices strictly inside the weld radius meet at their
// midpoint in the parent's space, whatever each node's own placement; others and closed meshes stay put.
#include "mapmeshtestsupport.h"

#include <mapdoclib/tiles/maporratilegridbake.h>

#include <gtest/gtest.h>

namespace
{
class OrraBakeWeldTest : public MapMeshDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
	}
	// A 10 x 10 quad in the node's own space starting at x0, the node placed at origin.
	CMapMesh* AddQuad(const char* name, float x0, const Vector& origin, CMapNode* parent = nullptr)
	{
		CMapMesh* node = NewMesh(name);
		DravikMeshTest::Build(node->GetMesh(),
			{Vector(x0, 0, 0), Vector(x0 + 10, 0, 0), Vector(x0 + 10, 10, 0), Vector(x0, 10, 0)}, {{0, 1, 2, 3}});
		node->SetOrigin(origin);
		m_pDoc->AddObject(node, parent);
		return node;
	}
	static float MinX(const CMapMesh* node)
	{
		float x = 1e9f;
		for (const Vector& p : MapMeshTest::ParentSpacePositions(node))
			x = std::min(x, p.x);
		return x;
	}
	static float MaxX(const CMapMesh* node)
	{
		float x = -1e9f;
		for (const Vector& p : MapMeshTest::ParentSpacePositions(node))
			x = std::max(x, p.x);
		return x;
	}
};
} // namespace

TEST_F(OrraBakeWeldTest, VerticesStrictlyInsideTheRadiusMeetAtTheirMidpoint)
{
	struct Case_t
	{
		float m_flGap;
		int m_nWelded;
		float m_flSeamA, m_flSeamB;
	};
	const Case_t cases[] = {
		{0.5f, 2, 10.25f, 10.25f},
		{1.0f, 0, 10.0f, 11.0f},
		{0.0f, 2, 10.0f, 10.0f},
	};
	for (const Case_t& c : cases)
	{
		CMapMesh* a = AddQuad("a", 0.0f, Vector(0, 0, 0));
		// b's own space starts at 0.5 and the node stands 10 + gap - 0.5 further along, so the weld must go through
		// both nodes' matrices.
		CMapMesh* b = AddQuad("b", 0.5f, Vector(9.5f + c.m_flGap, 0, 0));
		EXPECT_EQ(WeldMeshPair(a, b, 1.0f), c.m_nWelded) << "gap " << c.m_flGap;
		EXPECT_NEAR(MaxX(a), c.m_flSeamA, 1e-4f) << "gap " << c.m_flGap;
		EXPECT_NEAR(MinX(b), c.m_flSeamB, 1e-4f) << "gap " << c.m_flGap;
		EXPECT_NEAR(MinX(a), 0.0f, 1e-4f) << "the far side stays";
	}
}

TEST_F(OrraBakeWeldTest, SeamsAreFoundBelowTheBakedNodesAndClosedMeshesStay)
{
	CMapNode* cellA = AddNode("cellA");
	CMapNode* cellB = AddNode("cellB");
	CMapMesh* a = AddQuad("a", 0.0f, Vector(0, 0, 0), cellA);
	CMapMesh* b = AddQuad("b", 10.5f, Vector(0, 0, 0), cellB);
	CMapMesh* box = AddBox("box", Vector(10.2f, 20, 0), Vector(12, 22, 2), cellB);
	CUtlVector<CMapNode*> nodesA, nodesB;
	nodesA.AddToTail(cellA);
	nodesB.AddToTail(cellB);
	const std::vector<Vector> boxBefore = MapMeshTest::ParentSpacePositions(box);
	EXPECT_EQ(WeldMeshSeams(nodesA, nodesB, 1.0f), 2);
	EXPECT_NEAR(MaxX(a), 10.25f, 1e-4f);
	EXPECT_NEAR(MinX(b), 10.25f, 1e-4f);
	MapMeshTest::ExpectAllNear(MapMeshTest::ParentSpacePositions(box), boxBefore);

	EXPECT_EQ(WeldMeshPair(a, a, 1.0f), 0) << "a mesh is not welded to itself";
	EXPECT_EQ(WeldMeshPair(a, nullptr, 1.0f), 0);
}
