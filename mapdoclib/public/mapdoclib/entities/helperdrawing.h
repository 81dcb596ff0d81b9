// The drawing calls helpers and nodes share, over the tool render context: filled triangles and closed outlines in a
// given render mode, coloured lines, solid boxes, text at a world position, and the shading of lit faces.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/color.h>

class CToolRenderContext;

// One filled triangle in the render mode (pushed for the call when it is not the current one).
void DrawHelperSolidTriangle(CToolRenderContext* context, int32 renderMode, const Vector corners[3], Color color);
// The line strip through the points in the render mode; closed, it also runs from the last point back to the first.
void DrawHelperPolyline(CToolRenderContext* context, int32 renderMode, const Vector* points, int count, Color color,
	bool closed = false);
// A line in the context's current render mode and line thickness.
void DrawHelperLineColored(CToolRenderContext* context, const Vector& from, const Vector& to, Color color);
// The six faces of a box in one colour, in the context's current render mode (shaded by their normals in the lit
// modes); the context's colour is left as it was.
void DrawHelperSolidBox(CToolRenderContext* context, const Vector& mins, const Vector& maxs, Color color);
// Text at a world position, moved on screen by the offset; scale -1 is the default size.
void DrawHelperText3D(CToolRenderContext* context, const Vector& position, const Vector2D& screenOffset, Color color,
	const char* text, float scale);
// Whether the context's view lets lines be drawn thick (a view may draw every line one pixel wide).
bool RenderContextAllowsLineThickness(const CToolRenderContext* context);
// The shading factor of a face with a unit normal in the lit render modes: the context's tool shade.
float GetRenderContextLightingFactor(const CToolRenderContext* context, const Vector& normal);
