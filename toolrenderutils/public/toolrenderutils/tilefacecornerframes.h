// The value block a tile-mesh face keeps while a tile is placed on it: a local frame per face corner (four corners,
// stored field by field), three transforms, a vector and a flag. The tile fit fills it: per corner the tile's X and
// Y directions, the vertex offset, the corner normal, the corner position and the stretch of the side that starts
// there; the tile's inverse transform, its base size and its mirror flag.
#pragma once

#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>
#include <plinth0/platform.h>

// One corner as read back: the frame as a matrix (columns X, Y, Z axis and origin), the extra direction and value.
struct TileFaceCornerFrame_t
{
	matrix3x4_t m_Frame;
	Vector m_vExtraDirection;
	float m_flValue;
};

struct TileFaceCornerFrames
{
	static constexpr int kCornerCount = 4;

	Vector m_vXAxis[kCornerCount];
	Vector m_vYAxis[kCornerCount];
	Vector m_vZAxis[kCornerCount];
	Vector m_vExtraDirection[kCornerCount];
	Vector m_vOrigin[kCornerCount];
	// A fractional value per corner: the fit's side stretches are not whole numbers.
	float m_flCornerValue[kCornerCount];
	matrix3x4_t m_Transforms[3];
	Vector m_vVector;
	bool m_bFlag;

	TileFaceCornerFrames() { Init(); }

	// Unit axes, extra direction (0, 0, 1), zero origins and values; identity transforms; vector (1, 1, 0); flag off.
	void Init();
	// A corner outside 0-3 changes nothing.
	void SetCorner(int corner, const Vector& xAxis, const Vector& yAxis, const Vector& zAxis,
		const Vector& extraDirection, const Vector& origin, float value);
	// A corner outside 0-3 reads as a default corner: identity frame, extra direction (0, 0, 1), value 0.
	void GetCorner(int corner, TileFaceCornerFrame_t* out) const;
	// Stores the first of the three transforms.
	void SetTransform(const matrix3x4_t& transform) { m_Transforms[0] = transform; }
	void SetVector(const Vector& v) { m_vVector = v; }
	void SetFlag(bool flag) { m_bFlag = flag; }

	// Every field bit for bit (so two blocks holding the same NaN compare equal); padding is not compared.
	bool IsEqual(const TileFaceCornerFrames& other) const;
};
