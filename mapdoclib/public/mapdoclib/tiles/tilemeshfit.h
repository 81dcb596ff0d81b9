// Fitting a placed tile to its face: the fit frame that places the tile and the per-corner deformation record that
// maps the tile's rectangle onto the face.
#pragma once

#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>
#include <toolrenderutils/tilefacecornerframes.h>

class CTileMeshFace;
class CTileMeshFaceManager;
struct TileMeshFaceQuad_t;

// The fit's deformation record is the face's corner-frame block; per tile corner k: m_vXAxis and m_vYAxis the tile's
// +X and +Y directions, m_vZAxis the vertex offset and m_vExtraDirection the corner normal (both times the tile height
// scale), m_vOrigin the face corner's position (all in face-frame coordinates), m_flCornerValue the stretch of side k;
// m_Transforms[0] the inverse of the tile node's transform (the other two stay identity), m_vVector the tile's base
// size (x, y, 0) and m_bFlag its mirror flag. A new block is the identity record.
// The face frame F of a quad at a rotation (5 and -1 count as 0): origin the centre, X the first side made
// orthogonal to the normal, Z the normal.
void ComputeTileFaceFrame(const TileMeshFaceQuad_t& quad, int32 rotation, matrix3x4_t* out);

// The uniform-thickness offset of a corner from the normals around it: along their box middle, at most 4 units out,
// where it first meets one of their offset planes.
Vector ComputeOffsetFromNormals(const Vector* normals, int32 count);

void FitTileToFace(CTileMeshFaceManager* manager, CTileMeshFace* face, const matrix3x4_t& nodeMatrix,
	const TileMeshFaceQuad_t& quad, float tileHeightScale, bool nodeVisible, bool showTiles, bool showTiles2D);
