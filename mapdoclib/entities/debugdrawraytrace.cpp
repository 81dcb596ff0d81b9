// The ray-trace environment debug drawing of a document.
#include <mapdoclib/entities/debugdrawraytrace.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapdocevents.h>
#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/entities/helperdrawing.h>
#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mathlib/colorconversion.h>
#include <raytrace/raytrace.h>
#include <toolrenderutils/toolrendercontext.h>

namespace
{
CUtlVector<CDebugDrawRayTracingEnvironment*>& AllObjects()
{
	static CUtlVector<CDebugDrawRayTracingEnvironment*> s_All;
	return s_All;
}

// The last value the console variable's change reported; -1 until one did (the variable is read then).
int32 g_nChangedLevel = -1;

int32 DebugDrawLevel()
{
	return g_nChangedLevel >= 0 ? g_nChangedLevel : ReadMapDocConVarInt(dravik_raytrace_debug_draw);
}

Color InstanceColor(const RayTracingInstance_t* instance, uint8 alpha)
{
	Color color;
	LinearColorToSRGBBytes(color, instance->m_vColor);
	color.SetColor(color.r(), color.g(), color.b(), alpha);
	return color;
}
} // namespace

CDebugDrawRayTracingEnvironment::CDebugDrawRayTracingEnvironment(CMapDoc* doc, CToolRenderableWorld* world)
	: m_Registration(this), m_pDoc(doc)
{
	AllObjects().AddToTail(this);
	m_Renderable.Bind(this, world);
	m_Renderable.SetVisible(DebugDrawLevel() != 0);
	if (doc)
		m_Registration.SetEventMapSlot(doc->GetToolEventDispatcher(), 1, false);
}

CDebugDrawRayTracingEnvironment::~CDebugDrawRayTracingEnvironment()
{
	CUtlVector<CDebugDrawRayTracingEnvironment*>& all = AllObjects();
	const int index = all.Find(this);
	if (index >= 0)
	{
		all[index] = all.Tail();
		all.RemoveMultiple(all.Count() - 1, 1);
	}
	m_Registration.SetEventMapSlot(nullptr, 1, true);
}

const CUtlVector<CDebugDrawRayTracingEnvironment*>& CDebugDrawRayTracingEnvironment::GetAll()
{
	return AllObjects();
}

void CDebugDrawRayTracingEnvironment::OnRayTracingEnvironmentUpdated(void* self,
	const EventRayTracingEnvironmentUpdated_t* /*event*/)
{
	static_cast<CDebugDrawRayTracingEnvironment*>(self)->m_Renderable.MarkDirty(1);
}

void CDebugDrawRayTracingEnvironment::OnConVarChanged(int32 value)
{
	g_nChangedLevel = value;
	for (CDebugDrawRayTracingEnvironment* object : AllObjects())
	{
		object->m_Renderable.SetVisible(value != 0);
		object->m_Renderable.MarkDirty(1);
	}
}

void CDebugDrawRayTracingEnvironment::Render(CToolRenderContext* context)
{
	const int32 level = DebugDrawLevel();
	if (!context || level == 0 || context->IsOrthographicView() || !m_pDoc || !m_pDoc->GetWorld())
		return;
	const RayTracingEnvironment* environment = m_pDoc->GetWorld()->GetRayTracingEnvironment();
	context->PushRenderMode(20);
	DrawEnvironmentBounds(context, environment, Color(255, 255, 255, 64));
	context->PopRenderMode();
	context->PushRenderMode(19);
	DrawEnvironmentBounds(context, environment, Color(255, 255, 255, 255));
	context->PopRenderMode();
	if (level == 2)
		DrawEnvironmentTriangles(context, environment, Color(255, 255, 255, 128));
}

void CDebugDrawRayTracingEnvironment::DrawEnvironmentBounds(CToolRenderContext* context,
	const RayTracingEnvironment* environment, Color color)
{
	if (!environment)
		return;
	if (environment->GetInstanceCount() == 0)
	{
		context->SetColor(color.GetRawColor());
		context->DrawBox(environment->GetMins(), environment->GetMaxs());
		return;
	}
	for (int i = 0; i < environment->GetInstanceCount(); ++i)
	{
		const RayTracingInstance_t* instance = environment->GetInstance(i);
		context->PushTransformConcat(instance->m_Transform);
		DrawEnvironmentBounds(context, instance->m_pInstancedEnvironment, InstanceColor(instance, uint8(color.a())));
		context->PopTransform();
	}
}

void CDebugDrawRayTracingEnvironment::DrawEnvironmentTriangles(CToolRenderContext* context,
	const RayTracingEnvironment* environment, Color color)
{
	if (!environment)
		return;
	context->SetColor(color.GetRawColor());
	context->PushRenderMode(22);
	for (int i = 0; i < environment->GetTriangleCount(); ++i)
	{
		Vector corners[3];
		RecoverTriangleCorners(environment->GetTriangle(i), corners);
		DrawHelperSolidTriangle(context, 22, corners, color);
	}
	context->PopRenderMode();
	context->PushRenderMode(8);
	for (int i = 0; i < environment->GetTriangleCount(); ++i)
	{
		Vector corners[3];
		RecoverTriangleCorners(environment->GetTriangle(i), corners);
		DrawHelperPolyline(context, 8, corners, 3, color, true);
	}
	context->PopRenderMode();
	for (int i = 0; i < environment->GetInstanceCount(); ++i)
	{
		const RayTracingInstance_t* instance = environment->GetInstance(i);
		context->PushTransformConcat(instance->m_Transform);
		DrawEnvironmentTriangles(context, instance->m_pInstancedEnvironment, InstanceColor(instance, uint8(color.a())));
		context->PopTransform();
	}
}

void CDebugDrawRayTracingEnvironment::RecoverTriangleCorners(const CacheOptimizedTriangle_t& triangle,
	Vector corners[3])
{
	const TriangleIntersectData_t& data = triangle.m_Data.m_Intersect;
	const int u = data.m_nCoordSelect0, v = data.m_nCoordSelect1, w = 3 - u - v;
	const float* e = data.m_ProjectedEdgeEquations;
	const float det = e[4] * e[0] - e[1] * e[3];
	const float inv = det != 0.0f ? 1.0f / det : 0.0f;
	// The points where the two edge functions are (0, 1), (0, 0) and (1, 0).
	const float targets[3][2] = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};
	for (int c = 0; c < 3; ++c)
	{
		const float b = targets[c][0] - e[2], g = targets[c][1] - e[5];
		Vector p(0.0f, 0.0f, 0.0f);
		p[u] = (b * e[4] - e[1] * g) * inv;
		p[v] = (e[0] * g - e[3] * b) * inv;
		const float nw = data.m_vNormal[w];
		p[w] = nw != 0.0f ? (data.m_flD - data.m_vNormal[u] * p[u] - data.m_vNormal[v] * p[v]) / nw : 0.0f;
		corners[c] = p;
	}
}
