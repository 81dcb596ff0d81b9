// Shapes drawn by helpers into tool render contexts.
#include <mapdoclib/entities/helperdrawing.h>

#include <mathlib/vectorbasis.h>
#include <toolrenderutils/toolrender.h>

namespace
{
struct ContextShapes_t
{
	const CToolRenderContext* m_pContext = nullptr;
	CUtlVector<HelperDrawnShape_t*> m_Shapes;
};

CUtlVector<ContextShapes_t*>& AllShapes()
{
	static CUtlVector<ContextShapes_t*> s_All;
	return s_All;
}

ContextShapes_t* FindShapes(const CToolRenderContext* context, bool create)
{
	for (ContextShapes_t* entry : AllShapes())
	{
		if (entry->m_pContext == context)
			return entry;
	}
	if (!create)
		return nullptr;
	auto* entry = new ContextShapes_t;
	entry->m_pContext = context;
	AllShapes().AddToTail(entry);
	return entry;
}

// The render-state values set on contexts; a context not listed is in state 0.
struct ContextRenderState_t
{
	const CToolRenderContext* m_pContext = nullptr;
	int32 m_nState = 0;
};
CUtlVector<ContextRenderState_t>& RenderStates()
{
	static CUtlVector<ContextRenderState_t> s_States;
	return s_States;
}

HelperDrawnShape_t* AddShape(CToolRenderContext* context, int32 kind, int32 renderMode, const Vector* points, int count,
	Color color)
{
	if (!context)
		return nullptr;
	auto* shape = new HelperDrawnShape_t;
	shape->m_nKind = kind;
	shape->m_nRenderMode = renderMode;
	shape->m_Color = color;
	shape->m_nRenderFlags = context->GetRenderFlags();
	for (int i = 0; i < count; ++i)
		shape->m_Points.AddToTail(points[i]);
	FindShapes(context, true)->m_Shapes.AddToTail(shape);
	return shape;
}
} // namespace

void DrawHelperSolidTriangle(CToolRenderContext* context, int32 renderMode, const Vector corners[3], Color color)
{
	AddShape(context, HelperDrawnShape_t::SOLID_TRIANGLE, renderMode, corners, 3, color);
}

void DrawHelperPolyline(CToolRenderContext* context, int32 renderMode, const Vector* points, int count, Color color)
{
	AddShape(context, HelperDrawnShape_t::POLYLINE, renderMode, points, count, color);
}

void DrawHelperLineColored(CToolRenderContext* context, const Vector& from, const Vector& to, Color color)
{
	const Vector points[2] = {from, to};
	const int32 mode = context ? context->GetTopRenderMode() : 0;
	if (HelperDrawnShape_t* line = AddShape(context, HelperDrawnShape_t::LINE, mode, points, 2, color))
		line->m_flLineThickness = context->GetLineThickness();
}

void DrawHelperSolidBox(CToolRenderContext* context, const Vector& mins, const Vector& maxs, Color color)
{
	const Vector corners[2] = {mins, maxs};
	AddShape(context, HelperDrawnShape_t::SOLID_BOX, context ? context->GetTopRenderMode() : 0, corners, 2, color);
}

void DrawHelperText3D(CToolRenderContext* context, const Vector& position, const Vector2D& screenOffset, Color color,
	const char* text, float scale)
{
	HelperDrawnShape_t* shape =
		AddShape(context, HelperDrawnShape_t::TEXT, context ? context->GetTopRenderMode() : 0, &position, 1, color);
	if (!shape)
		return;
	shape->m_Text = text ? text : "";
	shape->m_vScreenOffset = screenOffset;
	shape->m_flScale = scale;
}

int32 GetRenderContextRenderState(const CToolRenderContext* context)
{
	for (const ContextRenderState_t& entry : RenderStates())
	{
		if (entry.m_pContext == context)
			return entry.m_nState;
	}
	return 0;
}

void SetRenderContextRenderState(const CToolRenderContext* context, int32 state)
{
	CUtlVector<ContextRenderState_t>& states = RenderStates();
	for (int i = 0; i < states.Count(); ++i)
	{
		if (states[i].m_pContext != context)
			continue;
		if (state == 0)
			states.Remove(i);
		else
			states[i].m_nState = state;
		return;
	}
	if (state != 0)
		states.AddToTail(ContextRenderState_t{context, state});
}

bool RenderContextAllowsLineThickness(const CToolRenderContext* context)
{
	return context && GetRenderContextRenderState(context) != -1;
}

float GetRenderContextLightingFactor(const CToolRenderContext* /*context*/, const Vector& normal)
{
	static const Vector s_vKeyLight = [] {
		Vector light(0.3f, 0.5f, 0.8f);
		NormalizeVectorInPlace(light);
		return light;
	}();
	const float facing = normal.Dot(s_vKeyLight);
	return 0.5f + 0.5f * (facing > 0.0f ? facing : 0.0f);
}

const CUtlVector<HelperDrawnShape_t*>* GetHelperDrawnShapes(const CToolRenderContext* context)
{
	ContextShapes_t* entry = FindShapes(context, false);
	return entry ? &entry->m_Shapes : nullptr;
}

void ClearHelperDrawnShapes(const CToolRenderContext* context)
{
	CUtlVector<ContextShapes_t*>& all = AllShapes();
	for (int i = 0; i < all.Count(); ++i)
	{
		if (all[i]->m_pContext != context)
			continue;
		for (HelperDrawnShape_t* shape : all[i]->m_Shapes)
			delete shape;
		delete all[i];
		all.Remove(i);
		return;
	}
}
