// Shapes drawn by helpers into tool render contexts.
#include <mapdoclib/entities/helperdrawing.h>

#include <toolrenderutils/toolrendercontext.h>

namespace
{
// Runs the drawing in the mode, pushing it only when it is not on top already.
template <typename Draw_t>
void InMode(CToolRenderContext* context, int32 renderMode, Draw_t draw)
{
	// When the push is refused, the shape is still drawn, in the mode already on top. Neither that
	// case nor a matching mode may pop, since no mode was pushed here and a pop would take away
	// the caller's.
	if (context->GetTopRenderMode() == renderMode || !context->PushRenderMode(renderMode))
	{
		draw();
		return;
	}
	draw();
	context->PopRenderMode();
}
} // namespace

void DrawHelperSolidTriangle(CToolRenderContext* context, int32 renderMode, const Vector corners[3], Color color)
{
	if (!context || !corners)
		return;
	InMode(context, renderMode, [&] { context->DrawTriangle(corners[0], corners[1], corners[2], color); });
}

void DrawHelperPolyline(CToolRenderContext* context, int32 renderMode, const Vector* points, int count, Color color,
	bool closed)
{
	// A line needs two points, so a single point draws nothing, even with closed set.
	if (!context || !points || count < 2)
		return;
	InMode(context, renderMode, [&] {
		// DrawPolyline takes no colour argument and uses the context's current one, so that is set
		// for the call and then put back for whatever the caller draws next.
		const uint32 previous = context->GetColor();
		context->SetColor(color.GetRawColor());
		context->DrawPolyline(count, points, nullptr, closed);
		context->SetColor(previous);
	});
}

void DrawHelperLineColored(CToolRenderContext* context, const Vector& from, const Vector& to, Color color)
{
	if (context)
		context->DrawLineColored(from, to, color);
}

void DrawHelperSolidBox(CToolRenderContext* context, const Vector& mins, const Vector& maxs, Color color)
{
	if (!context)
		return;
	// The box colour goes in as an argument, yet the current colour is saved as well, so the
	// caller finds it unchanged whatever the call does to it.
	const uint32 previous = context->GetColor();
	context->DrawShadedBox(mins, maxs, color);
	context->SetColor(previous);
}

void DrawHelperText3D(CToolRenderContext* context, const Vector& position, const Vector2D& screenOffset, Color color,
	const char* text, float scale)
{
	// A null text is drawn as an empty one.
	if (context)
		context->DrawWorldText(text ? text : "", position, screenOffset.x, screenOffset.y, color, scale);
}

bool RenderContextAllowsLineThickness(const CToolRenderContext* context)
{
	return context && context->AllowsLineThickness();
}

// The shade depends on the normal alone; the context is not read and may be null.
float GetRenderContextLightingFactor(const CToolRenderContext* /*context*/, const Vector& normal)
{
	return CToolRenderContext::ComputeToolShade(normal);
}
