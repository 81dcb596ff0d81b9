// Drawing the tool render context has no calls for yet: filled triangles, closed polylines and coloured lines, kept
// per context in the order they were drawn, with the colour, render mode and line thickness they were drawn in.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CToolRenderContext;

struct HelperDrawnShape_t
{
	enum Kind_t : int32
	{
		SOLID_TRIANGLE = 0,
		POLYLINE = 1,
		LINE = 2,
		SOLID_BOX = 3,
		TEXT = 4,
	};
	int32 m_nKind = SOLID_TRIANGLE;
	int32 m_nRenderMode = 0;
	float m_flLineThickness = 0.0f;
	// The context's render flag word when the shape was drawn.
	uint64 m_nRenderFlags = 0;
	Color m_Color;
	// Lines and polylines: their points; triangles: the corners; solid boxes: mins and maxs; text: its position.
	CUtlVector<Vector> m_Points;
	// Text: the words, the screen offset from the position and the scale (-1 the default).
	CUtlString m_Text;
	Vector2D m_vScreenOffset{0.0f, 0.0f};
	float m_flScale = -1.0f;
};

void DrawHelperSolidTriangle(CToolRenderContext* context, int32 renderMode, const Vector corners[3], Color color);
void DrawHelperPolyline(CToolRenderContext* context, int32 renderMode, const Vector* points, int count, Color color);
// A line in the context's current render mode and line thickness.
void DrawHelperLineColored(CToolRenderContext* context, const Vector& from, const Vector& to, Color color);
// The six faces of a box in one colour, in the context's current render mode.
void DrawHelperSolidBox(CToolRenderContext* context, const Vector& mins, const Vector& maxs, Color color);
// Text at a world position, moved on screen by the offset; scale -1 is the default size.
void DrawHelperText3D(CToolRenderContext* context, const Vector& position, const Vector2D& screenOffset, Color color,
	const char* text, float scale);
// The context's current render-state value (0 until set); a state of -1 draws every line one pixel wide.
int32 GetRenderContextRenderState(const CToolRenderContext* context);
void SetRenderContextRenderState(const CToolRenderContext* context, int32 state);
bool RenderContextAllowsLineThickness(const CToolRenderContext* context);
// The shading factor of a face with a unit normal in the lit render mode 11: half ambient, half the editor's fixed
// key light from above and in front; 0.5 to 1.
float GetRenderContextLightingFactor(const CToolRenderContext* context, const Vector& normal);
// The shapes drawn into a context so far (null when none), and forgetting them.
const CUtlVector<HelperDrawnShape_t*>* GetHelperDrawnShapes(const CToolRenderContext* context);
void ClearHelperDrawnShapes(const CToolRenderContext* context);
