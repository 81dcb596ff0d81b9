// The value block a tile-mesh face keeps while a tile is placed on it: a local frame per face corner (four corners,
// stored field by field), three transforms, a vector and a flag.
#pragma once

#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>
#include <plinth0/platform.h>

// One corner as read back: the frame as a matrix (columns X, Y, Z axis and origin), the extra direction and value.
struct TileFaceCornerFrame_t
{
	matrix3x4_t m_Frame;
	Vector m_vExtraDirection;
	int32 m_nValue;
};

struct TileFaceCornerFrames
{
	static constexpr int kCornerCount = 4;

	Vector m_vXAxis[kCornerCount];
	Vector m_vYAxis[kCornerCount];
	Vector m_vZAxis[kCornerCount];
	Vector m_vExtraDirection[kCornerCount];
	Vector m_vOrigin[kCornerCount];
	int32 m_nCornerValue[kCornerCount];
	matrix3x4_t m_Transforms[3];
	Vector m_vVector;
	bool m_bFlag;

	TileFaceCornerFrames() { Init(); }

	// Unit axes, extra direction (0, 0, 1), zero origins and values; identity transforms; vector (1, 1, 0); flag off.
	void Init();
	// A corner outside 0-3 changes nothing.
	void SetCorner(int corner, const Vector& xAxis, const Vector& yAxis, const Vector& zAxis,
		const Vector& extraDirection, const Vector& origin, int32 value);
	// A corner outside 0-3 reads as a default corner: identity frame, extra direction (0, 0, 1), value 0.
	void GetCorner(int corner, TileFaceCornerFrame_t* out) const;
	// Stores the first of the three transforms.
	void SetTransform(const matrix3x4_t& transform) { m_Transforms[0] = transform; }
	void SetVector(const Vector& v) { m_vVector = v; }
	void SetFlag(bool flag) { m_bFlag = flag; }
};
