// Conversions between the film-tool element mesh (base states of vertex fields, face sets with materials) and the
// polygon mesh: older map files store mesh geometry as an element mesh, and the map builder takes one.
#pragma once

#include <meshutils/halfedgemesh.h>
#include <plinth0/utlvector.h>

class CPolygonMesh;
class CDmeMesh;
class CDmeVertexDataBase;

// A face the polygon mesh refused: where it starts in its face set's "faces" and why.
struct DmeMeshFailedFace_t
{
	int m_nStartOffset = 0;
	AddFaceResult_t m_Result;
};
// One list per face set (in face-set order, entries that are no face set included).
using DmeMeshFailedFaces_t = CUtlVector<CUtlVector<DmeMeshFailedFace_t>>;

// Rebuilds the mesh from the element mesh's "bind" state and face sets. False, mesh untouched, for a null element
// mesh or one without a "bind" state; otherwise whether every face was added. keepVCoordinates false applies the
// state's "flipVCoordinates" to the texture coordinates; reportFailures prints a line per refused face.
bool ConvertDmeMeshToPolygonMesh(CPolygonMesh* pMesh, CDmeMesh* pDmeMesh, bool bKeepVCoordinates, bool bReportFailures);
// The same from a given state; null inputs give false and change nothing.
bool ConvertDmeMeshStateToPolygonMesh(CPolygonMesh* pMesh, CDmeMesh* pDmeMesh, CDmeVertexDataBase* pState,
	bool bKeepVCoordinates, bool bReportFailures, DmeMeshFailedFaces_t* pFailedFaces);

// Fills a new element mesh with a "bind" state (one vertex index per corner, faces in record order) and one face set
// per lightmap scale-bias value and material. Returns true.
bool ConvertPolygonMeshToDmeMesh(CDmeMesh* pDmeMesh, const CPolygonMesh* pMesh);
