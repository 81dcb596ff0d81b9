// Reading and writing a two-component face-vertex stream for a list of corners, and grouping faces into
// texture-coordinate islands: faces joined by edges across which the coordinates are continuous.
#pragma once

#include <mathlib/vector.h>
#include <meshutils/polygonmeshhandle.h>
#include <plinth0/utlvector.h>

class CPolygonMesh;

// Flags of GroupFacesIntoUVIslands.
enum UVIslandFlags_t
{
	UVISLAND_MATCH_TANGENT_SIGN = 1, // also require equal w of the mesh's Vec4D tangent stream
	UVISLAND_MODULO_WHOLE_UNITS = 2, // compare coordinates after moving each face's first one into [0, 1)
};

// One value per corner: the stream's value at the corner's data index ((0, 0) where there is none); false,
// with the output empty, when the id is not a Vec2D face-vertex stream in use.
bool GetFaceVertexStreamValues(uint16 nStreamId, const CPolygonMesh* pMesh, const CUtlVector<ComponentHandleWithListPointer_t>& corners,
	CUtlVector<Vector2D>& outValues);
// Writes values[i] at the data index of corners[i] inside an open-write-close bracket; false, writing nothing,
// when the stream cannot be opened (bad id, not in use, or already open).
bool SetFaceVertexStreamValues(uint16 nStreamId, CPolygonMesh* pMesh, const CUtlVector<ComponentHandleWithListPointer_t>& corners,
	const CUtlVector<Vector2D>& values);

void GroupFacesIntoUVIslands(uint16 nStreamId, const CPolygonMesh* pMesh, const ComponentHandleWithListPointer_t* pFaces, int nFaceCount,
	uint32 nFlags, CUtlVector<CUtlVector<ComponentHandleWithListPointer_t>>& outIslands);
void GroupAllFacesIntoUVIslands(uint16 nStreamId, const CPolygonMesh* pMesh, uint32 nFlags,
	CUtlVector<CUtlVector<ComponentHandleWithListPointer_t>>& outIslands);
// uvValues and extraValues are indexed by face-vertex data index; extraValues may be null.
bool AreUVsContinuousAcrossEdge(const CPolygonMesh* pMesh, const ComponentHandleWithListPointer_t& hHalfEdge, const Vector2D* pUVValues,
	const Vector4D* pExtraValues, bool bModuloWholeUnits);
