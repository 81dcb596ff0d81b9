// Drawing the tool render context has no calls for yet: filled triangles and closed polylines, kept per context in
// the order they were drawn, with the colour and render mode they were drawn in.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <plinth0/utlvector.h>

class CToolRenderContext;

struct HelperDrawnShape_t
{
	enum Kind_t : int32
	{
		SOLID_TRIANGLE = 0,
		POLYLINE = 1,
	};
	int32 m_nKind = SOLID_TRIANGLE;
	int32 m_nRenderMode = 0;
	Color m_Color;
	CUtlVector<Vector> m_Points;
};

void DrawHelperSolidTriangle(CToolRenderContext* context, int32 renderMode, const Vector corners[3], Color color);
void DrawHelperPolyline(CToolRenderContext* context, int32 renderMode, const Vector* points, int count, Color color);
// The shapes drawn into a context so far (null when none), and forgetting them.
const CUtlVector<HelperDrawnShape_t*>* GetHelperDrawnShapes(const CToolRenderContext* context);
void ClearHelperDrawnShapes(const CToolRenderContext* context);
