// The immediate drawing operations of the tool render context. Each builds its vertices in place and appends them to
// the vertex list of the current material choice; none keeps state, and each leaves the render-mode and transform
// stacks as it found them. Arrays whose size follows a caller's count (cone rings, sphere grids, arc points) start in
// fixed room on the stack and move to the heap above it, so no count can overflow the stack.
#include <toolrenderutils/toolrendercontext.h>

#include <toolrenderutils/renderablecontainerlist.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/scenesystem.h>
#include <toolrenderutils/simplesceneobjectcontainer.h>
#include <toolrenderutils/textsceneobject.h>
#include <toolrenderutils/viewcameraqueries.h>

#include <mathlib/vectorbasis.h>
#include <mathlib/viewcamera.h>

#include <cmath>
#include <cstring>

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kFullTurn = 6.2831855f;
constexpr float kHalfTurn = 3.1415927f;
// Fixed room of the count-sized arrays; larger counts go to the heap.
constexpr int kInlinePoints = 64;
// Room for 64 triangles or 96 line segments before the array grows onto the heap.
constexpr int kInlineVertices = 192;

template <typename T>
using InlineArray_t = CUtlVectorFixedGrowable<T, kInlinePoints>;
using VertexArray_t = CUtlVectorFixedGrowable<ColoredVertex_t, kInlineVertices>;

const Vector kUp(0.0f, 0.0f, 1.0f);

void SetColorBytes(uint8* out, const Color& color)
{
	out[0] = uint8(color.r());
	out[1] = uint8(color.g());
	out[2] = uint8(color.b());
	out[3] = uint8(color.a());
}

// Sets just position and colour; callers that need a normal, texture coordinate or tangent write
// it afterwards. The colour pointer must lead to four bytes in r, g, b, a order.
ColoredVertex_t MakeVertex(const Vector& position, const uint8* color)
{
	ColoredVertex_t v;
	v.m_vPosition = position;
	std::memcpy(v.m_Color, color, 4);
	return v;
}

ColoredVertex_t MakeVertex(const Vector& position, const Color& color)
{
	ColoredVertex_t v;
	v.m_vPosition = position;
	SetColorBytes(v.m_Color, color);
	return v;
}

// Shades r, g and b by the normal and passes alpha through, so translucency does not depend on
// which way a face points.
Color ShadedColor(const Color& color, const Vector& normal)
{
	const float shade = CToolRenderContext::ComputeToolShade(normal);
	return Color(CToolRenderContext::ShadeByte(color.r(), shade), CToolRenderContext::ShadeByte(color.g(), shade),
		CToolRenderContext::ShadeByte(color.b(), shade), color.a());
}

// Normalises the direction; u and v are unit vectors perpendicular to it and to each other (u x v = direction). The
// helper axis is X, or Y when the direction is nearly X.
void ComputePerpendicularBasis(Vector& direction, Vector& u, Vector& v)
{
	NormalizeVectorInPlace(direction);
	// A helper almost parallel to the direction would make the cross product nearly zero and its
	// normalisation unstable. For direction (0, 0, 1) the helper is X, which gives u = (0, 1, 0)
	// and v = (-1, 0, 0).
	const Vector helper = std::fabs(direction.x) > 0.999f ? Vector(0.0f, 1.0f, 0.0f) : Vector(1.0f, 0.0f, 0.0f);
	u = direction.Cross(helper);
	NormalizeVectorInPlace(u);
	// Needs no normalising, being the product of two perpendicular unit vectors.
	v = direction.Cross(u);
}

// Two unit vectors perpendicular to the direction; a direction shorter than 1e-5 keeps the fallback axis Z.
void BuildOrthonormalBasis(const Vector& direction, Vector& u, Vector& v)
{
	// Works on a copy, so the caller's direction keeps its length.
	Vector d = direction;
	if (NormalizeVectorInPlace(d) < 1e-5f)
		d = kUp;
	PerpendicularVectors(d, u, v);
}

// Bit 2 of the corner index selects maxs.x, bit 1 maxs.y, bit 0 maxs.z.
void GetBoxCorners(const Vector& mins, const Vector& maxs, Vector corners[8])
{
	// Index 5 is binary 101, which gives (maxs.x, mins.y, maxs.z). The edge and face tables below
	// rely on this numbering, so changing it means changing all of them.
	for (int i = 0; i < 8; ++i)
		corners[i] = Vector((i & 4) ? maxs.x : mins.x, (i & 2) ? maxs.y : mins.y, (i & 1) ? maxs.z : mins.z);
}

// Multiplies by the transpose of the 3x3 part, which equals its inverse when that part is a pure
// rotation. The translation is left out, so the function suits directions; WorldToModel deals with
// the origin itself.
Vector RotateTransposed(const matrix3x4_t& m, const Vector& v)
{
	return Vector(m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z, m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
		m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z);
}

// A world point carried back into model space by the inverse of the matrix's rotation and translation.
Vector WorldToModel(const matrix3x4_t& m, const Vector& world)
{
	// The origin has to come off before rotating back, the reverse of the forward order. With no
	// rotation and origin (10, 0, 0), world point (12, 0, 0) becomes (2, 0, 0).
	return RotateTransposed(m, world - m.GetOrigin());
}
} // namespace

// The 24 vertices of a box, 4 per face with the face's outward normal, faces -x, +x, -y, +y, -z, +z; each face's
// corners wind counter-clockwise seen from outside.
void BuildBoxVertices(const Vector& mins, const Vector& maxs, const uint8* color, ToolVertex_t out[24])
{
	Vector c[8];
	GetBoxCorners(mins, maxs, c);
	struct Face_t
	{
		int m_Corners[4];
		Vector m_vNormal;
	};
	// The winding can be checked from the corner bits: on the first face 0 to 1 runs along +z and
	// 1 to 3 along +y, and z cross y is -x, the outward normal.
	static const Face_t s_Faces[6] = {
		{{0, 1, 3, 2}, Vector(-1.0f, 0.0f, 0.0f)},
		{{4, 6, 7, 5}, Vector(1.0f, 0.0f, 0.0f)},
		{{0, 4, 5, 1}, Vector(0.0f, -1.0f, 0.0f)},
		{{2, 3, 7, 6}, Vector(0.0f, 1.0f, 0.0f)},
		{{0, 2, 6, 4}, Vector(0.0f, 0.0f, -1.0f)},
		{{1, 5, 7, 3}, Vector(0.0f, 0.0f, 1.0f)},
	};
	for (int f = 0; f < 6; ++f)
	{
		for (int k = 0; k < 4; ++k)
		{
			// Each of the 8 corners is written three times, once per adjoining face, because a
			// shared vertex could not carry three different normals.
			ColoredVertex_t& v = out[f * 4 + k];
			v = MakeVertex(c[s_Faces[f].m_Corners[k]], color);
			v.m_vNormal = s_Faces[f].m_vNormal;
		}
	}
}

// Ring i of a tube: the k profile points placed in the plane perpendicular to the direction at the point.
void BuildTubeRing(const Vector& point, const Vector& direction, float radius, const Vector2D* profile, int sides,
	float v, const uint8* color, ColoredVertex_t* out)
{
	Vector u, w;
	// The basis depends on the direction alone, so rings with equal directions line up point for
	// point.
	BuildOrthonormalBasis(direction, u, w);
	for (int j = 0; j < sides; ++j)
	{
		// The profile points must lie on the unit circle; then the normal has length 1 and the
		// radius alone sets the ring's size.
		const Vector normal = u * profile[j].x + w * profile[j].y;
		ColoredVertex_t& vertex = out[j];
		vertex = MakeVertex(point + normal * radius, color);
		vertex.m_vNormal = normal;
		// The first coordinate runs from 0 at the first profile point to 1 at the last: four sides
		// give 0, 1/3, 2/3 and 1. The test avoids dividing by zero for a single side.
		vertex.m_vTexCoord = Vector(sides > 1 ? float(j) / float(sides - 1) : 0.0f, v, 0.0f);
		// Runs around the ring; it has unit length when the caller passes a unit direction, as
		// DrawTube does for a path without coinciding points.
		const Vector tangent = direction.Cross(normal);
		vertex.m_vTangent = Vector4D(tangent.x, tangent.y, tangent.z, 1.0f);
	}
}

// --- Shared steps --------------------------------------------------------------------------------------------------

IVertexListObject* CToolRenderContext::CurrentList(int primitiveType)
{
	// Line lists are requested with the proxy flag off even in selection proxy mode; other
	// primitive types follow the mode. The result can be null, so callers test it before adding
	// vertices.
	return FindOrCreateVertexList(m_MaterialChoice, primitiveType != RENDER_PRIM_LINES && IsSelectionProxyMode(),
		primitiveType);
}

void CToolRenderContext::AppendLine(IVertexListObject* list, const Vector& start, const Vector& end,
	const uint8* color)
{
	ColoredVertex_t v[2] = {MakeVertex(start, color), MakeVertex(end, color)};
	// Both ends carry the start point, so the value stays constant along the segment instead of
	// being interpolated.
	v[0].m_vTexCoord = start;
	v[1].m_vTexCoord = start;
	list->AddVertices(v, 2);
}

// Shared exit of most filled shapes: adds the triangles as given, with reversed winding, or both,
// depending on the face mode.
void CToolRenderContext::AppendTriangles(const ColoredVertex_t* vertices, int count, int faceMode)
{
	// Tested before the list is looked up, so a call that draws nothing does not create a list
	// either.
	if (count < 3 || faceMode < TOOL_FACE_FRONT || faceMode > TOOL_FACE_BACK)
		return;
	IVertexListObject* list = CurrentList(RENDER_PRIM_TRIANGLES);
	if (!list)
		return;
	// A trailing incomplete triangle is dropped: 7 vertices add 6. The same trimmed count sizes
	// the reversed copy below.
	if (faceMode != TOOL_FACE_BACK)
		list->AddVertices(vertices, count - count % 3);
	if (faceMode == TOOL_FACE_FRONT)
		return;
	// Swapping the first and third vertex turns the winding round. The vertices are copied whole,
	// so back faces keep the normals of the front faces.
	VertexArray_t reversed;
	reversed.SetCount(count - count % 3);
	for (int t = 0; t + 2 < count; t += 3)
	{
		reversed[t] = vertices[t + 2];
		reversed[t + 1] = vertices[t + 1];
		reversed[t + 2] = vertices[t];
	}
	list->AddVertices(reversed.Base(), reversed.Count());
}

// --- Lines -----------------------------------------------------------------------------------------------------------

void CToolRenderContext::DrawLine(const Vector& start, const Vector& end)
{
	if (IVertexListObject* list = CurrentList(RENDER_PRIM_LINES))
		AppendLine(list, start, end, m_Color);
}

// The colour goes straight into the vertices, and the context's current colour stays as it was.
void CToolRenderContext::DrawLineColored(const Vector& start, const Vector& end, const Color& color)
{
	uint8 bytes[4];
	SetColorBytes(bytes, color);
	if (IVertexListObject* list = CurrentList(RENDER_PRIM_LINES))
		AppendLine(list, start, end, bytes);
}

void CToolRenderContext::DrawLineTwoColors(const Vector& start, const Vector& end, const Color& startColor,
	const Color& endColor)
{
	IVertexListObject* list = CurrentList(RENDER_PRIM_LINES);
	if (!list)
		return;
	ColoredVertex_t v[2] = {MakeVertex(start, startColor), MakeVertex(end, endColor)};
	v[0].m_vTexCoord = start;
	v[1].m_vTexCoord = start;
	list->AddVertices(v, 2);
}

void CToolRenderContext::DrawPolyline(int count, const Vector* points, const Vector* normal, bool closed)
{
	// Fewer than two points form no segment, and the closing step below reads points[count - 1],
	// so the count has to be checked first.
	if (count < 2 || !points)
		return;
	IVertexListObject* list = CurrentList(RENDER_PRIM_LINES);
	if (!list)
		return;
	VertexArray_t vertices;
	// Every segment gets its own two vertices, so inner points are stored twice: 4 points give 6
	// vertices open and 8 closed. The optional normal is the same for the whole line.
	auto segment = [&](const Vector& a, const Vector& b) {
		ColoredVertex_t v[2] = {MakeVertex(a, m_Color), MakeVertex(b, m_Color)};
		for (ColoredVertex_t& vertex : v)
		{
			vertex.m_vTexCoord = a;
			if (normal)
				vertex.m_vNormal = *normal;
		}
		vertices.AddToTail(v[0]);
		vertices.AddToTail(v[1]);
	};
	// The closing segment comes first in the list. With two points it covers the same line as the
	// one segment from the loop.
	if (closed)
		segment(points[count - 1], points[0]);
	for (int i = 0; i + 1 < count; ++i)
		segment(points[i], points[i + 1]);
	// One call for the whole line, rather than one per segment.
	list->AddVertices(vertices.Base(), vertices.Count());
}

void CToolRenderContext::DrawBox(const Vector& mins, const Vector& maxs)
{
	IVertexListObject* list = CurrentList(RENDER_PRIM_LINES);
	if (!list)
		return;
	Vector c[8];
	GetBoxCorners(mins, maxs, c);
	// 4 edges at z = mins.z, 4 at z = maxs.z, then the 4 verticals.
	static const int s_Edges[12][2] = {
		{0, 4}, {4, 6}, {6, 2}, {2, 0},
		{1, 5}, {5, 7}, {7, 3}, {3, 1},
		{0, 1}, {4, 5}, {6, 7}, {2, 3},
	};
	ColoredVertex_t vertices[24];
	for (int e = 0; e < 12; ++e)
	{
		const Vector& a = c[s_Edges[e][0]];
		const Vector& b = c[s_Edges[e][1]];
		vertices[2 * e] = MakeVertex(a, m_Color);
		vertices[2 * e + 1] = MakeVertex(b, m_Color);
		// With a line thickness set, x of the texture coordinate carries the thickness; at 0 it
		// holds the edge's start point, as in the other line calls. Both ends get the same value
		// in either case.
		const Vector texCoord = m_flLineThickness != 0.0f ? Vector(m_flLineThickness, 0.0f, 0.0f) : a;
		vertices[2 * e].m_vTexCoord = texCoord;
		vertices[2 * e + 1].m_vTexCoord = texCoord;
	}
	list->AddVertices(vertices, 24);
}

void CToolRenderContext::DrawQuadOutline(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3,
	const Color& color)
{
	IVertexListObject* list = CurrentList(RENDER_PRIM_LINES);
	if (!list)
		return;
	uint8 bytes[4];
	SetColorBytes(bytes, color);
	// The corners are joined in the order given and back to p0, so they must run around the
	// outline and not across it.
	AppendLine(list, p0, p1, bytes);
	AppendLine(list, p1, p2, bytes);
	AppendLine(list, p2, p3, bytes);
	AppendLine(list, p3, p0, bytes);
}

// Angles are in degrees, measured from axisU towards axisV. The two axes must be perpendicular
// unit vectors for the result to be circular. Outlined, it draws a pie slice in lines, otherwise a
// filled fan.
void CToolRenderContext::DrawArc(const Vector& center, const Vector& axisU, const Vector& axisV, float radius,
	int segments, float startAngle, float endAngle, const Color& color, bool outline, int faceMode)
{
	// Counts below 1 become 1, which keeps the division for the step valid and leaves at least two
	// points.
	const int steps = segments > 1 ? segments : 1;
	InlineArray_t<Vector> points;
	points.SetCount(steps + 1);
	const float start = startAngle * kDegreesToRadians;
	// From 0 to 90 degrees in 3 segments the step is 30 degrees, with points at 0, 30, 60 and 90;
	// hence one more point than segments.
	const float step = (endAngle - startAngle) * kDegreesToRadians / float(steps);
	for (int i = 0; i <= steps; ++i)
	{
		const float a = start + step * float(i);
		points[i] = center + (axisU * std::cos(a) + axisV * std::sin(a)) * radius;
	}
	uint8 bytes[4];
	SetColorBytes(bytes, color);
	if (outline)
	{
		IVertexListObject* list = CurrentList(RENDER_PRIM_LINES);
		if (!list)
			return;
		VertexArray_t vertices;
		auto segment = [&](const Vector& a, const Vector& b) {
			ColoredVertex_t v[2] = {MakeVertex(a, bytes), MakeVertex(b, bytes)};
			v[0].m_vTexCoord = a;
			v[1].m_vTexCoord = a;
			vertices.AddToTail(v[0]);
			vertices.AddToTail(v[1]);
		};
		for (int i = 0; i < steps; ++i)
			segment(points[i], points[i + 1]);
		// The two radii close the slice, so 3 segments give 5 lines and 10 vertices. They are
		// drawn for a full turn too, where they coincide.
		segment(center, points[0]);
		segment(center, points[steps]);
		list->AddVertices(vertices.Base(), vertices.Count());
		return;
	}
	VertexArray_t fan;
	for (int i = 0; i < steps; ++i)
	{
		// Taking the later point before the earlier one makes the triangles wind around -(axisU x
		// axisV) when endAngle is greater than startAngle; a sweep the other way reverses this.
		fan.AddToTail(MakeVertex(center, bytes));
		fan.AddToTail(MakeVertex(points[i + 1], bytes));
		fan.AddToTail(MakeVertex(points[i], bytes));
	}
	AppendTriangles(fan.Base(), fan.Count(), faceMode);
}

// --- Thick lines -----------------------------------------------------------------------------------------------------

void CToolRenderContext::DrawThickLine(const Vector& start, const Vector& end, float width, bool widthInPixels,
	const Color& color, int faceMode)
{
	// Reads the top of the transform stack, so the depth must be at least 1. Width and facing are
	// worked out in world space, while the vertices are submitted in model space.
	const matrix3x4_t& top = m_Transforms[m_nTransformDepth - 1];
	Vector worldStart = Matrix3x4TransformPoint(top, start);
	Vector worldEnd = Matrix3x4TransformPoint(top, end);
	Vector a = start, b = end;
	// In a perspective view the line is cut to the frustum first, so that the pixel width below is
	// measured at points the camera can see. The cut ends are then carried back to model space for
	// the vertices.
	if (m_pCamera && IsPerspectiveView())
	{
		Vector clippedStart, clippedEnd;
		ClipSegmentToViewFrustum(*m_pCamera, worldStart, worldEnd, clippedStart, clippedEnd);
		worldStart = clippedStart;
		worldEnd = clippedEnd;
		a = WorldToModel(top, clippedStart);
		b = WorldToModel(top, clippedEnd);
	}

	float halfStart = width * 0.5f, halfEnd = width * 0.5f;
	if (widthInPixels && m_pCamera && m_pCamera->m_nViewportWidth > 0)
	{
		// The width becomes a fraction of the viewport: 4 pixels of 1600 give 0.0025. Each end is
		// measured at its own world position, so the halves can differ and the quad tapers to hold
		// its width on screen.
		const Vector2D size(width / float(m_pCamera->m_nViewportWidth), 0.0f);
		halfStart = ScreenSizeToWorld(*m_pCamera, worldStart, size).Length();
		halfEnd = ScreenSizeToWorld(*m_pCamera, worldEnd, size).Length();
	}

	// Facing the camera: across the line as seen from the eye (the world origin without a camera).
	const Vector eye = m_pCamera ? Vector(m_pCamera->m_vOrigin.x, m_pCamera->m_vOrigin.y, m_pCamera->m_vOrigin.z)
								 : Vector(0.0f, 0.0f, 0.0f);
	// Perpendicular both to the line and to the view towards its middle, which turns the quad's
	// flat side to the eye. With the eye at the origin and a line from (-1, 0, -10) to (1, 0, -10)
	// this gives (0, -1, 0).
	Vector side = ((worldStart + worldEnd) * 0.5f - eye).Cross(worldEnd - worldStart);
	NormalizeVectorInPlace(side);
	// Back to model space, where a and b are. The second normalisation removes any length the
	// matrix introduced, so halfStart and halfEnd alone set the width.
	side = RotateTransposed(top, side);
	NormalizeVectorInPlace(side);

	uint8 bytes[4];
	SetColorBytes(bytes, color);
	const Vector q[4] = {a + side * halfStart, b + side * halfEnd, b - side * halfEnd, a - side * halfStart};
	const ColoredVertex_t quad[6] = {MakeVertex(q[0], bytes), MakeVertex(q[1], bytes), MakeVertex(q[2], bytes),
		MakeVertex(q[0], bytes), MakeVertex(q[2], bytes), MakeVertex(q[3], bytes)};
	AppendTriangles(quad, 6, faceMode);

	// Together with side this spans the quad's plane, so the end discs lie flat in it.
	Vector along = b - a;
	NormalizeVectorInPlace(along);
	// A full disc of 12 steps, 30 degrees each, rounds the end; half of it lies over the quad. A
	// zero half width would yield empty triangles, so it is skipped.
	if (halfStart > 0.0f)
		DrawArc(a, side, along, halfStart, 12, 0.0f, 360.0f, color, false, faceMode);
	if (halfEnd > 0.0f)
		DrawArc(b, side, along, halfEnd, 12, 0.0f, 360.0f, color, false, faceMode);
}

void CToolRenderContext::DrawThickBox(const Vector& mins, const Vector& maxs, float width, bool widthInPixels,
	int faceMode)
{
	Vector c[8];
	GetBoxCorners(mins, maxs, c);
	static const int s_Edges[12][2] = {
		{0, 4}, {4, 6}, {6, 2}, {2, 0},
		{1, 5}, {5, 7}, {7, 3}, {3, 1},
		{0, 1}, {4, 5}, {6, 7}, {2, 3},
	};
	Color color(m_Color[0], m_Color[1], m_Color[2], m_Color[3]);
	// Every edge is a complete thick line with its own facing and end discs, and the discs fill
	// the joints at the corners. One side costs 6 + 2 * 36 = 78 vertices per edge, 936 for the
	// box.
	for (const auto& edge : s_Edges)
		DrawThickLine(c[edge[0]], c[edge[1]], width, widthInPixels, color, faceMode);
}

// --- Filled shapes ---------------------------------------------------------------------------------------------------

void CToolRenderContext::DrawRect2D(const Vector2D& cornerA, const Vector2D& cornerB, const Color& color)
{
	// The corners may be any opposite pair, but their order decides the winding: from (0, 0) to
	// (4, 2) the rectangle winds around +z, from (0, 0) to (4, -2) around -z. It is added as a
	// front face alone.
	const Vector p0(cornerA.x, cornerA.y, 0.0f), p1(cornerB.x, cornerA.y, 0.0f), p2(cornerB.x, cornerB.y, 0.0f),
		p3(cornerA.x, cornerB.y, 0.0f);
	const ColoredVertex_t v[6] = {MakeVertex(p0, color), MakeVertex(p1, color), MakeVertex(p2, color),
		MakeVertex(p0, color), MakeVertex(p2, color), MakeVertex(p3, color)};
	AppendTriangles(v, 6, TOOL_FACE_FRONT);
}

void CToolRenderContext::DrawQuad(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3,
	const Color& color, bool bothSides)
{
	// Split along the diagonal from p0 to p2, so the points must follow the perimeter; a crossed
	// order would give overlapping triangles.
	const ColoredVertex_t v[6] = {MakeVertex(p0, color), MakeVertex(p1, color), MakeVertex(p2, color),
		MakeVertex(p0, color), MakeVertex(p2, color), MakeVertex(p3, color)};
	AppendTriangles(v, 6, bothSides ? TOOL_FACE_BOTH : TOOL_FACE_FRONT);
}

void CToolRenderContext::DrawQuadVertices(const ColoredVertex_t* vertices)
{
	if (!vertices)
		return;
	// Reads four vertices and keeps their normals, texture coordinates and colours, unlike
	// DrawQuad, which builds new ones from positions.
	const ColoredVertex_t v[6] = {vertices[0], vertices[1], vertices[2], vertices[0], vertices[2], vertices[3]};
	AppendTriangles(v, 6, TOOL_FACE_FRONT);
}

void CToolRenderContext::DrawTriangle(const Vector& p0, const Vector& p1, const Vector& p2, const Color& color)
{
	const ColoredVertex_t v[3] = {MakeVertex(p0, color), MakeVertex(p1, color), MakeVertex(p2, color)};
	AppendTriangles(v, 3, TOOL_FACE_FRONT);
}

void CToolRenderContext::DrawTriangleSided(const ColoredVertex_t* vertices, int faceMode)
{
	// Reads exactly three vertices; a face mode outside the range draws nothing.
	if (vertices)
		AppendTriangles(vertices, 3, faceMode);
}

void CToolRenderContext::DrawTriangleVertices(const ColoredVertex_t* vertices, int count)
{
	if (!vertices || count < 1)
		return;
	// Bypasses AppendTriangles: the count is passed on untrimmed and no reversed copy is made, so
	// the caller supplies whole triangles in the winding it wants.
	if (IVertexListObject* list = CurrentList(RENDER_PRIM_TRIANGLES))
		list->AddVertices(vertices, count);
}

void CToolRenderContext::DrawFilledBox(const Vector& mins, const Vector& maxs, bool bothSides)
{
	ColoredVertex_t corners[24];
	BuildBoxVertices(mins, maxs, m_Color, corners);
	ColoredVertex_t v[36];
	for (int f = 0; f < 6; ++f)
	{
		// Each face's four corners become triangles 0, 1, 2 and 0, 2, 3, which keeps the outward
		// winding and turns 24 vertices into 36.
		const ColoredVertex_t* c = &corners[f * 4];
		ColoredVertex_t* t = &v[f * 6];
		t[0] = c[0];
		t[1] = c[1];
		t[2] = c[2];
		t[3] = c[0];
		t[4] = c[2];
		t[5] = c[3];
	}
	AppendTriangles(v, 36, bothSides ? TOOL_FACE_BOTH : TOOL_FACE_FRONT);
}

void CToolRenderContext::DrawShadedBox(const Vector& mins, const Vector& maxs, const Color& color)
{
	Vector c[8];
	GetBoxCorners(mins, maxs, c);
	struct Face_t
	{
		int m_Corners[4];
		Vector m_vNormal;
	};
	// Unlike the table in BuildBoxVertices, these corners run clockwise seen from outside; the
	// triangles built below undo that, so table and emission order have to change together.
	static const Face_t s_Faces[6] = {
		{{0, 2, 3, 1}, Vector(-1.0f, 0.0f, 0.0f)},
		{{0, 1, 5, 4}, Vector(0.0f, -1.0f, 0.0f)},
		{{4, 5, 7, 6}, Vector(1.0f, 0.0f, 0.0f)},
		{{2, 6, 7, 3}, Vector(0.0f, 1.0f, 0.0f)},
		{{1, 3, 7, 5}, Vector(0.0f, 0.0f, 1.0f)},
		{{0, 4, 6, 2}, Vector(0.0f, 0.0f, -1.0f)},
	};
	const int mode = GetTopRenderMode();
	// In these two modes each face is darkened by its normal; in any other mode all six get the
	// plain colour.
	const bool shaded = mode == 11 || mode == 12;
	for (const Face_t& face : s_Faces)
	{
		const Color faceColor = shaded ? ShadedColor(color, face.m_vNormal) : color;
		// Must come before the vertices are made, since they read m_Color. The colour of the last
		// face, -z, remains the current one after the return.
		SetColor(faceColor.GetRawColor());
		const int* k = face.m_Corners;
		// Order 0, 2, 1 and 0, 3, 2 reverses the table's winding, so the front faces point
		// outwards.
		ColoredVertex_t v[6] = {MakeVertex(c[k[0]], m_Color), MakeVertex(c[k[2]], m_Color),
			MakeVertex(c[k[1]], m_Color), MakeVertex(c[k[0]], m_Color), MakeVertex(c[k[3]], m_Color),
			MakeVertex(c[k[2]], m_Color)};
		for (ColoredVertex_t& vertex : v)
			vertex.m_vNormal = face.m_vNormal;
		AppendTriangles(v, 6, TOOL_FACE_FRONT);
	}
}

void CToolRenderContext::DrawCone(const Vector& baseCenter, const Vector& apex, float radius, int segments,
	const Color& sideColor, const Color& apexColor, int cap, int faceMode)
{
	// Fewer than three ring points enclose no area.
	if (segments < 3)
		return;
	Vector axis = apex - baseCenter;
	Vector u, v;
	// Also normalises axis in place; the cap's normal below depends on it having length 1.
	ComputePerpendicularBasis(axis, u, v);
	InlineArray_t<Vector> ring;
	ring.SetCount(segments);
	for (int i = 0; i < segments; ++i)
	{
		// The ring holds no repeated end point: 8 segments give points 45 degrees apart, and the
		// modulo in the loop below joins point 7 back to point 0.
		const float a = float(i) * kFullTurn / float(segments);
		ring[i] = baseCenter + (u * std::cos(a) + v * std::sin(a)) * radius;
	}
	VertexArray_t sides;
	for (int i = 0; i < segments; ++i)
	{
		// Base and apex carry their own colours, so the side blends from one to the other.
		sides.AddToTail(MakeVertex(ring[i], sideColor));
		sides.AddToTail(MakeVertex(apex, apexColor));
		sides.AddToTail(MakeVertex(ring[(i + 1) % segments], sideColor));
	}
	AppendTriangles(sides.Base(), sides.Count(), faceMode);
	if (cap != 1)
		return;
	// The base disc faces away from the apex.
	const Vector normal = -axis;
	// The cap is shaded by its normal in every render mode, whereas the sides keep the colours
	// passed in.
	const Color capColor = ShadedColor(sideColor, normal);
	VertexArray_t disc;
	// A fan around ring[0] covers the disc with segments - 2 triangles, so 8 segments give 6.
	// Taking ring[i + 1] before ring[i] winds them around -axis, in agreement with the normal.
	for (int i = 1; i + 1 < segments; ++i)
	{
		disc.AddToTail(MakeVertex(ring[0], capColor));
		disc.AddToTail(MakeVertex(ring[i + 1], capColor));
		disc.AddToTail(MakeVertex(ring[i], capColor));
	}
	for (ColoredVertex_t& vertex : disc)
		vertex.m_vNormal = normal;
	AppendTriangles(disc.Base(), disc.Count(), faceMode);
}

// Both counts are points, not cells: the first and last slice meet at the same longitude, and the
// first and last stack are the poles. With 9 slices and 5 stacks both steps are 45 degrees, and 8
// * 4 cells give 192 vertices.
void CToolRenderContext::DrawSphere(const Vector& center, float radius, int slices, int stacks, const Color& color)
{
	if (slices < 2 || stacks < 2)
		return;
	// The directions are computed once per grid point, since neighbouring cells share them.
	InlineArray_t<Vector> directions;
	directions.SetCount(slices * stacks);
	for (int i = 0; i < stacks; ++i)
	{
		// Measured from the +z pole, 0, down to the -z pole, half a turn; at least two stacks keep
		// the divisor above zero.
		const float latitude = float(i) / float(stacks - 1) * kHalfTurn;
		for (int j = 0; j < slices; ++j)
		{
			const float longitude = float(j) / float(slices - 1) * kFullTurn;
			directions[i * slices + j] = Vector(std::sin(latitude) * std::cos(longitude),
				std::sin(latitude) * std::sin(longitude), std::cos(latitude));
		}
	}
	auto vertex = [&](int i, int j) {
		const Vector& d = directions[i * slices + j];
		ColoredVertex_t v = MakeVertex(center + d * radius, color);
		// The direction has unit length, so it serves as the normal whatever the radius.
		v.m_vNormal = d;
		return v;
	};
	VertexArray_t triangles;
	for (int i = 0; i + 1 < stacks; ++i)
	{
		for (int j = 0; j + 1 < slices; ++j)
		{
			// Two triangles per cell, winding counter-clockwise seen from outside. In the rows at
			// the poles one of the two shrinks to zero area.
			triangles.AddToTail(vertex(i, j));
			triangles.AddToTail(vertex(i + 1, j));
			triangles.AddToTail(vertex(i + 1, j + 1));
			triangles.AddToTail(vertex(i, j));
			triangles.AddToTail(vertex(i + 1, j + 1));
			triangles.AddToTail(vertex(i, j + 1));
		}
	}
	AppendTriangles(triangles.Base(), triangles.Count(), TOOL_FACE_FRONT);
}

void CToolRenderContext::DrawWireSphere(const Vector& center, float radius, int slices, int stacks,
	const Color& color)
{
	// The full latitude range from pole to pole makes the band a whole sphere.
	DrawWireSphereBand(center, radius, slices, stacks, 0.0f, kHalfTurn, &color);
}

// Latitudes are in radians from the +z axis. A null colour means the current one. Here slices
// counts the cells around, one fewer than the points, while stacks counts latitudes as in
// DrawSphere.
void CToolRenderContext::DrawWireSphereBand(const Vector& center, float radius, int slices, int stacks,
	float startLatitude, float endLatitude, const Color* color)
{
	if (slices < 1 || stacks < 2)
		return;
	IVertexListObject* list = CurrentList(RENDER_PRIM_LINES);
	if (!list)
		return;
	uint8 bytes[4];
	if (color)
		SetColorBytes(bytes, *color);
	else
		std::memcpy(bytes, m_Color, 4);
	// The extra point repeats longitude 0 after a full turn, so the loop can close each ring
	// without a modulo.
	const int ringPoints = slices + 1;
	auto point = [&](int i, int j) {
		const float latitude = startLatitude + float(i) / float(stacks - 1) * (endLatitude - startLatitude);
		const float longitude = float(j) / float(slices) * kFullTurn;
		return center + Vector(std::sin(latitude) * std::cos(longitude), std::sin(latitude) * std::sin(longitude),
							std::cos(latitude)) * radius;
	};
	VertexArray_t vertices;
	auto segment = [&](const Vector& a, const Vector& b) {
		ColoredVertex_t v[2] = {MakeVertex(a, bytes), MakeVertex(b, bytes)};
		v[0].m_vTexCoord = a;
		v[1].m_vTexCoord = a;
		vertices.AddToTail(v[0]);
		vertices.AddToTail(v[1]);
	};
	// Each latitude but the last draws its ring and the lines down to the next one; the last
	// serves just as their end, which on a whole sphere is the pole. With 8 slices and 5 stacks
	// that is 4 * 17 = 68 segments, or 136 vertices.
	for (int i = 0; i + 1 < stacks; ++i)
	{
		for (int j = 0; j < ringPoints; ++j)
		{
			const Vector p = point(i, j);
			segment(p, point(i + 1, j));
			// The repeated last point has no neighbour further round, so it adds its downward line
			// alone.
			if (j + 1 < ringPoints)
				segment(p, point(i, j + 1));
		}
	}
	list->AddVertices(vertices.Base(), vertices.Count());
}

// Places one ring of vertices at every path point, then joins neighbouring rings with triangles.
// The radius changes linearly from start to end, and both ends stay open.
void CToolRenderContext::DrawTube(int pathCount, const Vector* path, float startRadius, float endRadius, int sides,
	const Color* color)
{
	if (sides < 3 || pathCount < 2 || !path)
		return;
	uint8 bytes[4];
	if (color)
		SetColorBytes(bytes, *color);
	else
		std::memcpy(bytes, m_Color, 4);
	InlineArray_t<Vector2D> profile;
	profile.SetCount(sides);
	for (int j = 0; j < sides; ++j)
	{
		const float a = float(j) * kFullTurn / float(sides);
		// Points on the unit circle, as BuildTubeRing requires; one profile is shared by all
		// rings.
		profile[j] = Vector2D(std::sin(a), std::cos(a));
	}
	auto direction = [&](int i) {
		Vector d;
		if (i == 0)
			d = path[1] - path[0];
		else if (i == pathCount - 1)
			d = path[i] - path[i - 1];
		else
		{
			// At an inner point both neighbouring directions are normalised before adding, so the
			// ring halves the bend whatever the segment lengths. A turn from +x to +y gives
			// (0.707, 0.707, 0).
			Vector in = path[i] - path[i - 1], out = path[i + 1] - path[i];
			NormalizeVectorInPlace(in);
			NormalizeVectorInPlace(out);
			d = in + out;
		}
		NormalizeVectorInPlace(d);
		return d;
	};
	CUtlVector<ColoredVertex_t> rings;
	rings.SetCount(pathCount * sides);
	for (int i = 0; i < pathCount; ++i)
	{
		// Counts points, not distance: with 5 points and radii 4 to 2 the middle ring has radius 3
		// even if the spacing is uneven. It also becomes the second texture coordinate; pathCount
		// of at least 2 rules out a division by zero.
		const float t = float(i) / float(pathCount - 1);
		BuildTubeRing(path[i], direction(i), startRadius + t * (endRadius - startRadius), profile.Base(), sides, t,
			bytes, &rings[i * sides]);
	}
	CUtlVector<ColoredVertex_t> triangles;
	// Six vertices per side and path segment: 3 points with 8 sides need 2 * 8 * 6 = 96, so the
	// loop below does not reallocate.
	triangles.EnsureCapacity((pathCount - 1) * sides * 6);
	for (int i = 0; i + 1 < pathCount; ++i)
	{
		for (int j = 0; j < sides; ++j)
		{
			// Wraps the last side back to the first point, which closes the tube around its axis.
			const int k = (j + 1) % sides;
			const ColoredVertex_t& a0 = rings[i * sides + j];
			const ColoredVertex_t& a1 = rings[i * sides + k];
			const ColoredVertex_t& b0 = rings[(i + 1) * sides + j];
			const ColoredVertex_t& b1 = rings[(i + 1) * sides + k];
			triangles.AddToTail(a0);
			triangles.AddToTail(b0);
			triangles.AddToTail(b1);
			triangles.AddToTail(a0);
			triangles.AddToTail(b1);
			triangles.AddToTail(a1);
		}
	}
	if (IVertexListObject* list = CurrentList(RENDER_PRIM_TRIANGLES))
		list->AddVertices(triangles.Base(), triangles.Count());
}

void CToolRenderContext::DrawScreenAlignedQuad(const Vector& center, float width, float height, const Color& color,
	bool bothSides)
{
	// Screen directions are found at a world position, so the centre goes through the current
	// transform first.
	const Vector world = Matrix3x4TransformPoint(m_Transforms[m_nTransformDepth - 1], center);
	// Without a camera both spans stay zero and the quad collapses to a point.
	Vector across(0.0f, 0.0f, 0.0f), up(0.0f, 0.0f, 0.0f);
	if (m_pCamera)
	{
		const float pixelScale = IsOrthographicView() ? m_pCamera->m_flPixelScale : 1.0f;
		// One unit across the screen at this position, scaled to half the width, because the
		// corners lie on either side of the centre.
		across = ScreenOffsetToWorld(*m_pCamera, world, Vector2D(1.0f, 0.0f), pixelScale) * (width * 0.5f);
		up = ScreenOffsetToWorld(*m_pCamera, world, Vector2D(0.0f, 1.0f), pixelScale) * (height * 0.5f);
	}
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	if (m_nTransformDepth >= MAX_MATRIX_STACK_DEPTH)
	{
		// The refused push reports the full stack; a pop would take the caller's matrix.
		PushTransform(identity, false);
		return;
	}
	// The corners are already in world space; drawing them under the caller's matrix would
	// transform them a second time.
	PushTransform(identity, false);
	DrawQuad(world - across - up, world + across - up, world + across + up, world - across + up, color, bothSides);
	PopTransform();
}

// --- Points, handles and text ----------------------------------------------------------------------------------------

void CToolRenderContext::DrawPoint(const Vector& position, const Color& color)
{
	if (IVertexListObject* list = CurrentList(RENDER_PRIM_POINTS))
	{
		const ColoredVertex_t v = MakeVertex(position, color);
		list->AddVertices(&v, 1);
	}
}

void CToolRenderContext::DrawShape(float size, int shape, const Color& color, const Vector& position,
	uint8 noDepthTest, uint8 border, uint8 translucent)
{
	// Direction, screen offset and material are not set here and keep the record's initial values;
	// DrawHandle fills in a direction as well.
	ToolHandleRecord_t record;
	record.m_flSize = size;
	record.m_nShape = shape;
	SetColorBytes(record.m_Color, color);
	record.m_vPosition = position;
	record.m_bNoDepthTest = noDepthTest;
	record.m_bBorder = border;
	record.m_bTranslucent = translucent;
	DrawHandleRecord(record);
}

void CToolRenderContext::DrawHandle(const Vector& position, const Vector& direction, float directionW,
	uint8 noDepthTest, uint8 border, uint8 translucent)
{
	ToolHandleRecord_t record;
	// Size, shape and colour come from the context's handle state, so they must be set before this
	// call.
	record.m_flSize = float(m_nHandleSize);
	record.m_nShape = m_nHandleShape;
	std::memcpy(record.m_Color, m_HandleColor, 4);
	record.m_vPosition = position;
	record.m_vDirection = direction;
	record.m_flDirectionW = directionW;
	record.m_bNoDepthTest = noDepthTest;
	record.m_bBorder = border;
	record.m_bTranslucent = translucent;
	DrawHandleRecord(record);
}

// Draws the handle as a single point vertex whose material depends on its shape or on its own
// texture, then adds a quad for selection unless the view is in screen space.
void CToolRenderContext::DrawHandleRecord(const ToolHandleRecord_t& record)
{
	// Only the eight handle shapes have materials; any other number (negative ones too) draws nothing.
	if (record.m_nShape < 1 || record.m_nShape > 8)
		return;
	const bool screenSpace = m_nSceneViewKind == TOOL_SCENE_VIEW_SCREEN_SPACE;
	Vector position = record.m_vPosition;
	// Offsets below 0.01 on both axes are treated as none, which saves the camera conversions.
	if (!screenSpace && m_pCamera &&
		(std::fabs(record.m_vScreenOffset.x) >= 0.01f || std::fabs(record.m_vScreenOffset.y) >= 0.01f))
	{
		const float pixelScale = IsOrthographicView() ? m_pCamera->m_flPixelScale : 1.0f;
		position += ScreenOffsetToWorld(*m_pCamera, position, Vector2D(1.0f, 0.0f), pixelScale) *
						record.m_vScreenOffset.x +
					ScreenOffsetToWorld(*m_pCamera, position, Vector2D(0.0f, 1.0f), pixelScale) *
						record.m_vScreenOffset.y;
	}
	// A local choice, so the material the caller has selected in the context stays in force for
	// later drawing.
	ToolMaterialChoice choice;
	if (record.m_hMaterial)
		GetTexturedHandleMaterial(choice, record.m_hMaterial, record.m_bNoDepthTest != 0, record.m_bTranslucent != 0);
	else
		GetHandleShapeMaterial(choice, record.m_nShape, record.m_bNoDepthTest != 0, record.m_bBorder != 0,
			record.m_bTranslucent != 0);
	if (IVertexListObject* list = FindOrCreateVertexList(choice, IsSelectionProxyMode(), RENDER_PRIM_POINTS))
	{
		ColoredVertex_t v = MakeVertex(position, record.m_Color);
		// The record's size is a half extent: size 6 puts 12 into all three texture coordinates,
		// the same width the selection quad gets below.
		const float extent = 2.0f * record.m_flSize;
		v.m_vTexCoord = Vector(extent, extent, extent);
		// The tangent slot carries the handle's direction and its fourth value along with the
		// vertex.
		v.m_vTangent = Vector4D(record.m_vDirection.x, record.m_vDirection.y, record.m_vDirection.z,
			record.m_flDirectionW);
		list->AddVertices(&v, 1);
	}
	if (screenSpace)
		return;
	// The pickable square that stands for the handle in selection rendering.
	if (PushRenderMode(TOOL_RENDER_MODE_SELECTION_PROXY))
	{
		// Drawn with both windings, so it can be hit from either side. The render mode is popped
		// just when the push succeeded, which keeps the stack balanced.
		DrawScreenAlignedQuad(position, 2.0f * record.m_flSize, 2.0f * record.m_flSize, Color(0, 255, 0, 255), true);
		PopRenderMode();
	}
}

void CToolRenderContext::DrawScreenText(const char* text, const Vector2D& screenPosition, const Color& color)
{
	// The text style below is read from the host, so without one nothing is drawn.
	if (!m_pHost)
		return;
	TextObjectCreateRecord_t record;
	record.m_Params.m_vOrigin[0] = screenPosition.x;
	record.m_Params.m_vOrigin[1] = screenPosition.y;
	SetColorBytes(record.m_Params.m_Color, color);
	SetColorBytes(record.m_Params.m_Color2, color);
	record.m_Params.m_nStyle = m_pHost->GetTextStyleValue();
	// A null text is drawn as an empty one.
	record.m_Text = text ? text : "";
	// A layer set on the context wins; at 0 the default is 14 in a screen-space view and 10
	// otherwise.
	const int layer = m_nLayer != 0 ? m_nLayer : (m_nSceneViewKind == TOOL_SCENE_VIEW_SCREEN_SPACE ? 14 : 10);
	uint32 layerToken = 0;
	GetToolLayerToken(layerToken, layer);
	AddSceneObjectContainer(CreateTextObject(m_pSceneWorld, record, 0, layerToken));
}

void CToolRenderContext::DrawWorldText(const char* text, const Vector& position, float value0, float value1,
	const Color& color, float size)
{
	ISceneSystem* scene = GetSceneSystem();
	// Checked together before any work: the style needs the host, and the object is made by the
	// scene system.
	if (!m_pHost || !scene)
		return;
	TextObjectCreateRecord_t record;
	// The origin takes the two extra values here, not the position; that goes to the creation call
	// separately.
	record.m_Params.m_vOrigin[0] = value0;
	record.m_Params.m_vOrigin[1] = value1;
	SetColorBytes(record.m_Params.m_Color, color);
	SetColorBytes(record.m_Params.m_Color2, color);
	record.m_Params.m_nStyle = m_pHost->GetTextStyleValue();
	record.m_Text = text ? text : "";
	// The scene system's text object takes its size from the parameters it is made from.
	record.m_Params.m_flScale = size;
	// The current transform is applied here because the object receives a finished world position;
	// for the same reason the container at the end gets an identity matrix.
	const Vector world = Matrix3x4TransformPoint(m_Transforms[m_nTransformDepth - 1], position);
	CSceneObject* object = scene->CreateTextSceneObject(m_pSceneWorld, record.m_Params, record.m_Text.Get(), world);
	if (!object)
		return;
	uint32 layerToken = 0;
	// A layer of 0 on the context falls back to 8 for world text.
	GetToolLayerToken(layerToken, m_nLayer != 0 ? m_nLayer : 8);
	object->m_nLayerToken = layerToken;
	// Comes after the token is written directly into the object, so the scene system hears of the
	// change.
	scene->NotifyChanged(object);
	// Bounds of 100000 units each way, far larger than the text, keep a bounds test from dropping
	// it in ordinary scenes.
	const float extent = 100000.0f;
	scene->SetBounds(object, Vector(-extent, -extent, -extent), Vector(extent, extent, extent));
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	AddSceneObjectContainer(new CSimpleSceneObjectContainer(object, identity, 1));
}
