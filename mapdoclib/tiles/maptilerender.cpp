// The tile's editor face: its base drawn as a filled frame band (pickable, four flat boxes in the fill mode), the inner and outer outlines with a
// centre cross and two axis arrows, and picking on the base rectangle.
#include <mapdoclib/tiles/maptile.h>

#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/instances/mapinstancehittest.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/pickqueries.h>
#include <toolrenderutils/toolrendercontext.h>

namespace
{
// The editor's normal drawing pass, and the render modes of the band and of the lines.
constexpr int32 kTileDrawPass = 5;
constexpr int kTileFillRenderMode = 19;
constexpr int kTileLineRenderMode = 5;

uint32 WithAlpha(Color color, uint8 alpha)
{
	return Color(color.r(), color.g(), color.b(), alpha).GetRawColor();
}

void DrawClosedRectangle(CToolRenderContext* context, float halfX, float halfY)
{
	const Vector corners[4] = {
		Vector(-halfX, -halfY, 0.0f), Vector(halfX, -halfY, 0.0f), Vector(halfX, halfY, 0.0f), Vector(-halfX, halfY, 0.0f)};
	for (int i = 0; i < 4; ++i)
		context->DrawLine(corners[i], corners[(i + 1) % 4]);
}

// An arrow of length 1.5 b from start along the unit direction, its head two lines back b/2 and aside b/4.
void DrawArrow(CToolRenderContext* context, const Vector& start, const Vector& along, const Vector& aside, float b)
{
	const Vector tip = start + along * (1.5f * b);
	context->DrawLine(start, tip);
	context->DrawLine(tip, tip - along * (0.5f * b) + aside * (0.25f * b));
	context->DrawLine(tip, tip - along * (0.5f * b) - aside * (0.25f * b));
}
} // namespace

void CMapTile::Render(CToolRenderContext* context)
{
	CMapGroup::Render(context);
	if (!context || context->GetSceneViewKind() != kTileDrawPass)
		return;
	const CEditorOptions& options = GetEditorOptions();
	const bool helpersShown = options.GetShowHelpers() && !options.GetShowGameObjectsOnly();
	if ((!helpersShown && !IsSelected()) || context->GetRenderOverride())
		return;

	uint32 fill = TILE_DRAW_FILL_COLOR;
	uint32 outline = TILE_DRAW_OUTLINE_COLOR;
	const EditorColorScheme& scheme = options.GetActiveColorScheme();
	if (IsSelected())
	{
		fill = WithAlpha(scheme.m_Colors[EDITOR_COLOR_SELECTION_OVERLAY], 128);
		outline = scheme.m_Colors[EDITOR_COLOR_SELECTION].GetRawColor();
	}
	else if (m_bHighlight)
	{
		const Color highlight = scheme.m_Colors[EDITOR_COLOR_TOOL_SELECT];
		fill = WithAlpha(highlight, 128);
		outline = highlight.GetRawColor();
	}

	const float w = m_vBaseSize.x * 0.5f;
	const float d = m_vBaseSize.y * 0.5f;
	const float b = GetTileBorderSize();
	matrix3x4_t m;
	GetLocalMatrix(m);
	context->PushTransformConcat(m);

	// The band between the base and the frame's outer edge, as four flat pieces drawn in the fill mode.
	context->PushRenderMode(kTileFillRenderMode);
	context->BeginPicking(static_cast<IHitTestable*>(this), 0, nullptr);
	context->SetColor(fill);
	const float ow = w + b, od = d + b;
	context->DrawBox(Vector(-ow, -od, 0), Vector(ow, -d, 0));
	context->DrawBox(Vector(-ow, d, 0), Vector(ow, od, 0));
	context->DrawBox(Vector(-ow, -d, 0), Vector(-w, d, 0));
	context->DrawBox(Vector(w, -d, 0), Vector(ow, d, 0));
	context->EndPicking();
	context->PopRenderMode();

	context->PushRenderMode(kTileLineRenderMode);
	context->SetColor(outline);
	context->SetLineThickness(2.0f);
	DrawClosedRectangle(context, w, d);
	context->DrawLine(Vector(-0.5f * b, 0, 0), Vector(0.5f * b, 0, 0));
	context->DrawLine(Vector(0, -0.5f * b, 0), Vector(0, 0.5f * b, 0));
	DrawClosedRectangle(context, ow, od);

	// Both arrows start in the middle of the band at its lower left corner.
	const Vector start(-w - 0.5f * b, -d - 0.5f * b, 0.0f);
	context->SetColor(TILE_DRAW_X_ARROW_COLOR);
	DrawArrow(context, start, Vector(1, 0, 0), Vector(0, 1, 0), b);
	context->SetColor(TILE_DRAW_Y_ARROW_COLOR);
	DrawArrow(context, start, Vector(0, 1, 0), Vector(1, 0, 0), b);

	context->SetLineThickness(0.0f);
	context->PopRenderMode();
	context->PopTransform();
}

void CMapTile::HitTestTileBase(CHitTestContext* context)
{
	if (!context || !IsVisible() || !context->HasFlag(kHitTestTileBases))
		return;
	const float w = m_vBaseSize.x * 0.5f;
	const float d = m_vBaseSize.y * 0.5f;
	matrix3x4_t m;
	GetLocalMatrix(m);
	const Vector c0 = Matrix3x4TransformPoint(m, Vector(-w, -d, 0));
	const Vector c1 = Matrix3x4TransformPoint(m, Vector(w, -d, 0));
	const Vector c2 = Matrix3x4TransformPoint(m, Vector(w, d, 0));
	const Vector c3 = Matrix3x4TransformPoint(m, Vector(-w, d, 0));
	const Vector up = Matrix3x4RotateVector(m, Vector(0, 0, 1));
	for (const SweptRay& ray : context->GetRays())
	{
		const float first = IntersectRayTriangle(ray.m_Start, ray.m_Delta, c0, c1, c2, false);
		const float second = IntersectRayTriangle(ray.m_Start, ray.m_Delta, c0, c2, c3, false);
		float fraction = 0.0f;
		if (first > 0.0f && second > 0.0f)
			fraction = first < second ? first : second;
		else
			fraction = first > 0.0f ? first : second;
		if (fraction <= 0.0f)
			continue;
		context->AddHit(fraction, static_cast<IHitTestable*>(this), 0, ray.m_Start + ray.m_Delta * fraction, up, 0,
			nullptr, 0);
	}
}
