// Path and cable drawing calls over the tool render context.
#include <mapdoclib/paths/pathdrawcalls.h>

#include <mapdoclib/render/meshsceneobjectcontainer.h>
#include <toolrenderutils/coloredvertex.h>
#include <toolrenderutils/toolrendercontext.h>
#include <toolrenderutils/viewcameraqueries.h>

#include <cstring>

namespace
{
// Wraps the drawing, picking and layer calls of the tool render context so that callers may pass a
// null context: drawing then does nothing and queries answer zero. Each drawing function sets the
// context's colour before it issues its shape. Triangles and points first pass through
// MakeVertices, which gives every vertex the same colour, and DrawRenderMeshWithTint creates a
// scene object and tints it. SetColorBytes fixes the byte order for both uses as red, green, blue,
// alpha.
void SetColorBytes(uint8* out, Color color)
{
	out[0] = uint8(color.r());
	out[1] = uint8(color.g());
	out[2] = uint8(color.b());
	out[3] = uint8(color.a());
}

// Vertices at the points (with the normals when given), in the colour.
CUtlVector<ColoredVertex_t> MakeVertices(const Vector* points, const Vector* normals, int count, Color color)
{
	CUtlVector<ColoredVertex_t> vertices;
	vertices.SetCount(count);
	for (int i = 0; i < count; ++i)
	{
		vertices[i].m_vPosition = points[i];
		// Normals are optional as a whole: when given, there must be one for each point.
		if (normals)
			vertices[i].m_vNormal = normals[i];
		SetColorBytes(vertices[i].m_Color, color);
	}
	return vertices;
}
} // namespace

void PathDrawPolyline(CToolRenderContext* context, const Vector* points, int count, bool closed, Color color)
{
	if (!context)
		return;
	context->SetColor(color.GetRawColor());
	context->DrawPolyline(count, points, nullptr, closed);
}

void PathDrawTube(CToolRenderContext* context, const Vector* points, int count, float startRadius, float endRadius,
	int sides, Color color)
{
	if (!context)
		return;
	context->SetColor(color.GetRawColor());
	context->DrawTube(count, points, startRadius, endRadius, sides, &color);
}

void PathDrawShape(CToolRenderContext* context, float size, int32 kind, Color color, const Vector& position,
	uint8 highlight, uint8 flag1, uint8 flag2)
{
	if (!context)
		return;
	context->SetColor(color.GetRawColor());
	context->DrawShape(size, kind, color, position, highlight, flag1, flag2);
}

void PathDrawSphere(CToolRenderContext* context, const Vector& center, float radius, int segments, Color color)
{
	if (!context)
		return;
	context->SetColor(color.GetRawColor());
	// The one segment count serves both directions of the sphere, so doubling it gives about four
	// times the faces.
	context->DrawSphere(center, radius, segments, segments, color);
}

void PathDrawTriangles(CToolRenderContext* context, const Vector* corners, const Vector* normals, int cornerCount,
	Color color)
{
	// Checked before MakeVertices, which reads corners from 0 to cornerCount - 1 without a test of
	// its own. Null normals are allowed.
	if (!context || !corners || cornerCount < 1)
		return;
	context->SetColor(color.GetRawColor());
	const CUtlVector<ColoredVertex_t> vertices = MakeVertices(corners, normals, cornerCount, color);
	context->DrawTriangleVertices(vertices.Base(), vertices.Count());
}

void PathDrawPoints(CToolRenderContext* context, const Vector* points, int count, Color color)
{
	if (!context || !points || count < 1)
		return;
	context->SetColor(color.GetRawColor());
	const CUtlVector<ColoredVertex_t> vertices = MakeVertices(points, nullptr, count, color);
	context->DrawTriangleVertices(vertices.Base(), vertices.Count());
}

CMeshSceneObjectContainer* DrawRenderMeshWithTint(CToolRenderContext* context, const PathRenderMeshDesc_t& mesh)
{
	// A mesh without vertices, indices or either buffer creates nothing, and the caller gets null,
	// as it does when the container cannot be made.
	if (!context || mesh.m_nVertexCount <= 0 || mesh.m_nIndexCount <= 0 || !mesh.m_hVertexBuffer || !mesh.m_hIndexBuffer)
		return nullptr;
	context->SetColor(mesh.m_Color.GetRawColor());
	MeshDrawDescription_t draw;
	draw.m_hMaterial = mesh.m_hMaterial;
	draw.m_nVertexCount = mesh.m_nVertexCount;
	draw.m_nIndexCount = mesh.m_nIndexCount;
	draw.m_hVertexBuffer = mesh.m_hVertexBuffer;
	draw.m_hIndexBuffer = mesh.m_hIndexBuffer;
	draw.m_vMins = mesh.m_vMins;
	draw.m_vMaxs = mesh.m_vMaxs;
	// The object stands where the mesh's transform puts it.
	context->PushTransform(mesh.m_Transform, false);
	// Created between push and pop, so the pushed transform is in force for this object only.
	CMeshSceneObjectContainer* container =
		CreateMeshSceneObjectContainer(context, &mesh.m_Transform, &draw, mesh.m_nRenderFlags, 0);
	// Popped before the result is tested, so a failed creation also leaves the transform stack as
	// it was.
	context->PopTransform();
	if (container)
	{
		// The mesh colour goes in as four bytes, so Color(255, 128, 0, 255) becomes 255, 128, 0,
		// 255.
		uint8 tint[4];
		SetColorBytes(tint, mesh.m_Color);
		container->SetTint(tint, 1.0f, 255);
	}
	return container;
}

void PathBeginPicking(CToolRenderContext* context, IHitTestable* hitTestObject)
{
	// Each begin needs its PathEndPicking on the same context, so that later drawing is not
	// counted towards this object.
	if (context)
		context->BeginPicking(hitTestObject, 0, nullptr);
}

void PathEndPicking(CToolRenderContext* context)
{
	if (context)
		context->EndPicking();
}

void PathSetDrawLayer(CToolRenderContext* context, int32 layer)
{
	if (context)
		context->SetLayer(layer);
}

int32 PathGetDrawLayer(const CToolRenderContext* context)
{
	return context ? context->GetLayer() : 0;
}

float PathWorldSizeOfPixels(const CToolRenderContext* context, int pixels, const Vector& point)
{
	// The size depends on the view and on the point. Zero comes back without a context, so a
	// caller that divides by the result has to test it first.
	return context ? GetWorldSizeOfPixels(context->GetViewHost(), point, pixels) : 0.0f;
}
