// Face soups as a brush is first built, every face with corners of its own, for the tests of the welds that join
// them: boxes, prisms, fans and grids, and value streams on corners, edges and faces.
#pragma once

#include "polygonmeshtestsupport.h"

#include <meshutils/polygonmeshedit.h>

#include <cmath>
#include <utility>
#include <vector>

namespace PolygonMeshTest
{
// A box of six sides that share no vertex (as a brush is first built), with a texture coordinate on every corner
// and values on edges and faces, so the data sets' steps show as well.
inline Built_t LooseBox(CPolygonMesh& mesh, Vector origin, float flSize)
{
	static const int kLoops[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
	                                 {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
	std::vector<Vector> positions;
	std::vector<std::vector<int>> faces;
	for (const auto& loop : kLoops)
	{
		std::vector<int> face;
		for (const int c : loop)
		{
			face.push_back(int(positions.size()));
			positions.push_back(origin + Vector(c & 1 ? flSize : 0, c & 2 ? flSize : 0, c & 4 ? flSize : 0));
		}
		faces.push_back(face);
	}
	return Build(mesh, positions, faces);
}

// A prism of n sides (a wedge for three, a cylinder's like for many) whose faces share no vertex, as a brush is
// first built: the two caps and n side quads.
inline Built_t LoosePrism(CPolygonMesh& mesh, int n, float flRadius, float flHeight)
{
	std::vector<Vector> ring;
	for (int i = 0; i < n; ++i)
	{
		const float a = 6.2831853f * float(i) / float(n);
		ring.push_back(Vector(flRadius * std::cos(a), flRadius * std::sin(a), 0.0f));
	}
	const Vector up(0, 0, flHeight);
	std::vector<Vector> positions;
	std::vector<std::vector<int>> faces;
	const auto addFace = [&](const std::vector<Vector>& corners) {
		std::vector<int> face;
		for (const Vector& p : corners)
		{
			face.push_back(int(positions.size()));
			positions.push_back(p);
		}
		faces.push_back(face);
	};
	std::vector<Vector> bottom(ring.rbegin(), ring.rend()), top;
	for (const Vector& p : ring)
		top.push_back(p + up);
	addFace(bottom);
	addFace(top);
	for (int i = 0; i < n; ++i)
	{
		const Vector& a = ring[size_t(i)];
		const Vector& b = ring[size_t((i + 1) % n)];
		addFace({a, b, b + up, a + up});
	}
	return Build(mesh, positions, faces);
}

// n loose triangles around a centre, each with its own three corners: welded, the centre's fan grows past the
// few half-edges a weld's walks keep at hand.
inline Built_t LooseFan(CPolygonMesh& mesh, int n)
{
	std::vector<Vector> positions;
	std::vector<std::vector<int>> faces;
	for (int i = 0; i < n; ++i)
	{
		const float a0 = 6.2831853f * float(i) / float(n), a1 = 6.2831853f * float(i + 1) / float(n);
		const int k = int(positions.size());
		positions.push_back(Vector(0, 0, 0));
		positions.push_back(Vector(10.0f * std::cos(a0), 10.0f * std::sin(a0), 0));
		positions.push_back(Vector(10.0f * std::cos(a1), 10.0f * std::sin(a1), 0));
		faces.push_back({k, k + 1, k + 2});
	}
	return Build(mesh, positions, faces);
}

// Loose quads of a w x h grid, each with its own four corners.
inline Built_t LooseGrid(CPolygonMesh& mesh, int w, int h)
{
	std::vector<Vector> positions;
	std::vector<std::vector<int>> faces;
	for (int y = 0; y < h; ++y)
	{
		for (int x = 0; x < w; ++x)
		{
			const int n = int(positions.size());
			for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{1, 1}, std::pair{0, 1}})
				positions.push_back(Vector(float(x + dx), float(y + dy), 0));
			faces.push_back({n, n + 1, n + 2, n + 3});
		}
	}
	return Build(mesh, positions, faces);
}

inline void AddValueStreams(CPolygonMesh& mesh, const Built_t& built)
{
	const PolygonMeshStreamId_t uv = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	if (Vector2D* p = mesh.m_FaceVertexData.GetStreamValues<Vector2D>(uv))
	{
		for (int i = 0; i < mesh.m_FaceVertexData.GetElementCount(); ++i)
			p[i] = Vector2D(float(i) * 0.25f, float(i % 7));
	}
	const PolygonMeshStreamId_t flags = mesh.m_EdgeData.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_FLAGS);
	if (int* p = mesh.m_EdgeData.GetStreamValues<int>(flags))
	{
		for (int i = 0; i < mesh.m_EdgeData.GetElementCount(); ++i)
			p[i] = i * 3 + 1;
	}
	for (size_t i = 0; i < built.m_Faces.size(); ++i)
		SetFaceInt(mesh, PMSA_MATERIALINDEX, built.m_Faces[i], int(i % 3));
}

// What each closed edit reports: its name and change flags, the changed faces in table order with their masks, the
// removed faces and the created faces' origins.
class CEditLoggingMesh : public CPolygonMesh
{
public:
	std::vector<int64> m_Log;

	void OnEditFinished(CPolygonMeshEditRecord& record) override
	{
		for (const char* p = record.GetName(); *p; ++p)
			m_Log.push_back(*p);
		m_Log.push_back(record.GetChangeFlags());
		CUtlVector<FaceHandle_t> faces, origins;
		record.GetChangedFaces(faces);
		m_Log.push_back(faces.Count());
		for (const FaceHandle_t& h : faces)
			m_Log.push_back(h.m_nHandle), m_Log.push_back(record.GetFaceMask(h));
		record.GetRemovedFaces(faces);
		m_Log.push_back(faces.Count());
		for (const FaceHandle_t& h : faces)
			m_Log.push_back(h.m_nHandle);
		record.GetFaceOrigins(faces, origins);
		m_Log.push_back(faces.Count());
		for (int i = 0; i < faces.Count() && i < origins.Count(); ++i)
			m_Log.push_back(faces[i].m_nHandle), m_Log.push_back(origins[i].m_nHandle);
	}
};
} // namespace PolygonMeshTest
