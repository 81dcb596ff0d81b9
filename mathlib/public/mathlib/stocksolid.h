// Stock solids: simple shapes built as lists of faces, each face a list of points counter-clockwise seen from
// outside.
#pragma once

#include <mathlib/boundingbox.h>
#include <mathlib/vector.h>
#include <plinth0/utlvector.h>

using SolidFace_t = CUtlVector<Vector>;
using SolidFaceList_t = CUtlVector<SolidFace_t>;
using SolidList_t = CUtlVector<SolidFaceList_t>;

// Appends one face holding |count| points read from points: in order for count > 0, reversed for count < 0.
void AppendSolidFace(SolidFaceList_t& faces, const Vector* points, int count);
inline void AddSolidFace(SolidFaceList_t& faces, const Vector* points, int count)
{
	AppendSolidFace(faces, points, count);
}

class StockSolid
{
public:
	virtual ~StockSolid() = default;
	virtual void SetFromBounds(const BoundingBox_t& bounds) = 0;
	// Appends a new solid to the list and gives it the shape's faces.
	virtual void CreateMapSolid(SolidList_t& solids) = 0;
};

class StockBlock : public StockSolid
{
public:
	void SetFromBounds(const BoundingBox_t& bounds) override;
	void CreateMapSolid(SolidList_t& solids) override;

	Vector m_vCenter;
	float m_flSizeX = 0.0f;
	float m_flSizeZ = 0.0f;
	float m_flSizeY = 0.0f;
};
