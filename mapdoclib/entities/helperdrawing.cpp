// Shapes drawn by helpers into tool render contexts.
#include <mapdoclib/entities/helperdrawing.h>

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

void AddShape(CToolRenderContext* context, int32 kind, int32 renderMode, const Vector* points, int count, Color color)
{
	if (!context)
		return;
	auto* shape = new HelperDrawnShape_t;
	shape->m_nKind = kind;
	shape->m_nRenderMode = renderMode;
	shape->m_Color = color;
	for (int i = 0; i < count; ++i)
		shape->m_Points.AddToTail(points[i]);
	FindShapes(context, true)->m_Shapes.AddToTail(shape);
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
