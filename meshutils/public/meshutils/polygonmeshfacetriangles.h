// Every face's triangles as TriangulateFacesWithAttributes makes them, kept by face record, so that repeated
// gathers over an unchanged mesh copy them instead of walking and triangulating the faces again.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/utlvector.h>

class CPolygonMesh;

class CPolygonMeshFaceTriangles
{
public:
	// Triangulates every face record. False, and nothing kept, for a mesh with subdivision data (its patches are
	// made per gather) or without positions.
	bool Build(const CPolygonMesh& mesh);

	// Sets the outputs to the triangles TriangulateFacesWithAttributes(mesh, faces, &positions, pNormals, nullptr,
	// nullptr) makes of the records' faces, in their order (normals emptied where the mesh has none), the normals
	// read from the mesh as it stands. The mesh must still have what Build saw. Returns the triangle count.
	int Triangulate(const CPolygonMesh& mesh, const int* pRecords, int nCount, CUtlVector<Vector>& positions,
		CUtlVector<Vector>* pNormals) const;

	int GetTriangleCount() const { return m_Positions.Count() / 3; }

private:
	CUtlVector<int32> m_FirstCorner; // by face record, with one past the last corner at the end
	CUtlVector<Vector> m_Positions;
	CUtlVector<int32> m_CornerRecords; // the face-vertex record each corner's normal is read from
};
