// Fitting a placed tile to its face: the fit frame that places the tile and the per-corner deformation record that
// maps the tile's rectangle onto the face.
#pragma once

#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>

class CTileMeshFace;
class CTileMeshFaceManager;
struct TileMeshFaceQuad_t;

struct TileDeformation_t
{
	Vector m_vCornerAxisX[4];
	Vector m_vCornerAxisY[4];
	Vector m_vCornerOffset[4];
	Vector m_vCornerNormal[4];
	Vector m_vCornerPosition[4];
	float m_flSideScale[4];
	matrix3x4_t m_matTileToLocal;
	matrix3x4_t m_matAux0;
	matrix3x4_t m_matAux1;
	Vector m_vTileSize;
	bool m_bMirrored;
};

// The identity record: axes (1,0,0)/(0,1,0), offsets and normals (0,0,1), positions 0, side scales 0, tile size
// (1,1,0).
void InitTileDeformation(TileDeformation_t* out);
bool TileDeformationsEqual(const TileDeformation_t& a, const TileDeformation_t& b);

// The face frame F of a quad at a rotation (5 and -1 count as 0): origin the centre, X the first side made
// orthogonal to the normal, Z the normal.
void ComputeTileFaceFrame(const TileMeshFaceQuad_t& quad, int32 rotation, matrix3x4_t* out);

// The uniform-thickness offset of a corner from the normals around it: along their box middle, at most 4 units out,
// where it first meets one of their offset planes.
Vector ComputeOffsetFromNormals(const Vector* normals, int32 count);

void FitTileToFace(CTileMeshFaceManager* manager, CTileMeshFace* face, const matrix3x4_t& nodeMatrix,
	const TileMeshFaceQuad_t& quad, float tileHeightScale, bool nodeVisible, bool showTiles, bool showTiles2D);
