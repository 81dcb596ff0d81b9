// Mesh nodes for the face, edge and vertex selection tests: flat grids of quads and closed tubes placed in a
// document, with helpers that name components by their vertex indices.
#pragma once

#include "mapmeshtestsupport.h"

#include <mathlib/vmatrix.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace ComponentSelectionTest
{
inline VMatrix TranslationVMatrix(const Vector& t)
{
	VMatrix m;
	SetIdentityVMatrix(m);
	m[0][3] = t.x;
	m[1][3] = t.y;
	m[2][3] = t.z;
	return m;
}

// n x n unit quads in z = 0: vertex (x, y) is y * (n + 1) + x, face (x, y) is y * n + x.
inline DravikMeshTest::Built_t FillGrid(CMapMesh* node, int n)
{
	std::vector<Vector> p;
	for (int y = 0; y <= n; ++y)
	{
		for (int x = 0; x <= n; ++x)
			p.push_back(Vector(float(x), float(y), 0.0f));
	}
	std::vector<std::vector<int>> faces;
	for (int y = 0; y < n; ++y)
	{
		for (int x = 0; x < n; ++x)
			faces.push_back({y * (n + 1) + x, y * (n + 1) + x + 1, (y + 1) * (n + 1) + x + 1, (y + 1) * (n + 1) + x});
	}
	DravikMeshTest::Built_t built = DravikMeshTest::Build(node->GetMesh(), p, faces);
	node->GetMesh().AssignMaterialToFaces(built.m_Faces.data(), int(built.m_Faces.size()), "materials/dev/a.zmat");
	return built;
}

// A tube of `sides` quads around the z axis, open at both ends: bottom vertex i, top vertex sides + i; face i joins
// columns i and i + 1 (the vertical edge of column i is (i, sides + i)).
inline DravikMeshTest::Built_t FillTube(CMapMesh* node, int sides)
{
	std::vector<Vector> p;
	for (int ring = 0; ring < 2; ++ring)
	{
		for (int i = 0; i < sides; ++i)
		{
			const float a = 6.2831853f * float(i) / float(sides);
			p.push_back(Vector(10.0f * std::cos(a), 10.0f * std::sin(a), float(ring) * 4.0f));
		}
	}
	std::vector<std::vector<int>> faces;
	for (int i = 0; i < sides; ++i)
	{
		const int j = (i + 1) % sides;
		faces.push_back({i, j, sides + j, sides + i});
	}
	DravikMeshTest::Built_t built = DravikMeshTest::Build(node->GetMesh(), p, faces);
	node->GetMesh().AssignMaterialToFaces(built.m_Faces.data(), int(built.m_Faces.size()), "materials/dev/a.zmat");
	return built;
}

inline PolygonMeshHandleList_t Pick(const std::vector<ComponentHandleWithListPointer_t>& all,
	std::initializer_list<int> indices)
{
	PolygonMeshHandleList_t out;
	for (int i : indices)
		out.AddToTail(all[size_t(i)]);
	return out;
}

// The edges between the vertex pairs.
inline PolygonMeshHandleList_t EdgesBetween(const CMapMesh* node, const DravikMeshTest::Built_t& built,
	std::initializer_list<std::pair<int, int>> pairs)
{
	PolygonMeshHandleList_t out;
	for (const auto& [a, b] : pairs)
		out.AddToTail(node->GetMesh().FindEdgeBetweenVertices(built.m_Vertices[size_t(a)], built.m_Vertices[size_t(b)]));
	return out;
}

// The indices (into the list) of the handles the items hold, in the set's own order.
template <class Set>
std::vector<int> OrderedIndicesOf(const Set& set, const std::vector<ComponentHandleWithListPointer_t>& all)
{
	std::vector<int> out;
	for (const auto& item : set.GetItems())
	{
		for (size_t i = 0; i < all.size(); ++i)
		{
			if (all[i] == item.m_hComponent)
				out.push_back(int(i));
		}
	}
	return out;
}

// The same indices, sorted.
template <class Set>
std::vector<int> IndicesOf(const Set& set, const std::vector<ComponentHandleWithListPointer_t>& all)
{
	std::vector<int> out = OrderedIndicesOf(set, all);
	std::sort(out.begin(), out.end());
	return out;
}
} // namespace ComponentSelectionTest

class ComponentSelectionDocTest : public MapMeshDocTest
{
protected:
	void SetUp() override
	{
		MapMeshDocTest::SetUp();
		NewDocument();
	}
	CMapMesh* AddGrid(const char* name, int n, DravikMeshTest::Built_t* built)
	{
		CMapMesh* node = NewMesh(name);
		*built = ComponentSelectionTest::FillGrid(node, n);
		m_pDoc->AddObject(node);
		return node;
	}
	CMapMesh* AddTube(const char* name, int sides, DravikMeshTest::Built_t* built)
	{
		CMapMesh* node = NewMesh(name);
		*built = ComponentSelectionTest::FillTube(node, sides);
		m_pDoc->AddObject(node);
		return node;
	}
};
