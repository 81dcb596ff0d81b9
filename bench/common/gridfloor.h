// A flat floor of columns x rows quads in z = 0, cell units a side, its first corner at the origin, added to a mesh
// whose position stream is in place: the floor the mesh benchmarks measure on.
#pragma once

#include <meshutils/polygonmesh.h>

#include <vector>

// The faces made, row by row, go to pFaces when it is given.
inline void AddGridFloor(CPolygonMesh& mesh, int columns, int rows, float cell, std::vector<FaceHandle_t>* pFaces = nullptr)
{
	std::vector<VertexHandle_t> vertices(size_t((columns + 1) * (rows + 1)));
	mesh.AddVertices(int(vertices.size()), vertices.data());
	Vector* positions =
		mesh.m_VertexData.GetStreamValues<Vector>(mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION));
	for (int y = 0; y <= rows; ++y)
	{
		for (int x = 0; x <= columns; ++x)
			positions[mesh.GetVertexDataIndex(vertices[size_t(y * (columns + 1) + x)])] =
				Vector(float(x) * cell, float(y) * cell, 0.0f);
	}
	for (int y = 0; y < rows; ++y)
	{
		for (int x = 0; x < columns; ++x)
		{
			const int v = y * (columns + 1) + x;
			const VertexHandle_t loop[4] = {vertices[size_t(v)], vertices[size_t(v + 1)],
				vertices[size_t(v + columns + 2)], vertices[size_t(v + columns + 1)]};
			FaceHandle_t face;
			if (mesh.AddFace(loop, 4, &face, nullptr) && pFaces)
				pFaces->push_back(face);
		}
	}
}
