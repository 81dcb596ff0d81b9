// Iso-surface mesh construction over the ray grid of the mesh utilities: child environments are instanced into a
// temporary environment with their placement (reused, not copied), sampled, and the extracted quads become render
// vertices and indices.
#include <mapdoclib/meshes/isosurfacemesh.h>

#include <meshutils/isosurface.h>
#include <plinth0/plat_time.h>
#include <raytrace/raytrace.h>

#include <cmath>

namespace
{
// Turns placed ray tracing environments into a quad surface and its render buffers.
// BuildIsoSurfaceMesh traces the non-null inputs into one ray grid, extracts vertices and faces,
// collects the debug geometry the display flags ask for, and passes the result to
// WriteIsoSurfaceBuffers, which adds tangents, planar texture coordinates and the two index lists.
// The layout below describes the vertices written there, so its offsets must follow
// IsoSurfaceVertex_t: 12 + 12 + 16 + 8 + 4 = 52 bytes.
const IsoSurfaceVertexElement_t s_VertexLayout[] = {
	{"position", "R32G32B32_FLOAT", 0},
	{"normal", "R32G32B32_FLOAT", 12},
	{"tangent", "R32G32B32A32_FLOAT", 24},
	{"texcoord", "R32G32_FLOAT", 40},
	{"color", "R8G8B8A8_UNORM", 48},
};

// The planar projection axes of a normal: along its dominant component.
void ProjectionAxes(const Vector& n, Vector& P, Vector& Q)
{
	// Ties fall to the later axis: |x| = |y| above |z| takes the y branch, and a |z| equal to the
	// largest takes the last one, as does a zero normal.
	const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
	if (ax > ay && ax > az)
	{
		P = Vector(0, 1, 0);
		Q = Vector(0, 0, 1);
	}
	else if (ay >= ax && ay > az)
	{
		P = Vector(1, 0, 0);
		Q = Vector(0, 0, 1);
	}
	else
	{
		P = Vector(1, 0, 0);
		Q = Vector(0, 1, 0);
	}
}

Vector SafeNormalized(const Vector& v)
{
	const float flLength = v.Length();
	return flLength > 1e-12f ? v * (1.0f / flLength) : Vector(0.0f, 0.0f, 0.0f);
}

// Tangent along the tangent direction made perpendicular to the normal, with the sign of the frame's handedness.
Vector4D TangentWithSign(const Vector& tangentDir, const Vector& bitangentDir, const Vector& normal)
{
	const Vector t = SafeNormalized(tangentDir - normal * normal.Dot(tangentDir));
	// The sign tells whether normal x tangent runs along or against the bitangent direction. For
	// normal (0, 1, 0) the projection axes are (1, 0, 0) and (0, 0, 1); the cross product is (0,
	// 0, -1), so the sign is -1. For normal (0, 0, 1) it is +1.
	const float flSign = normal.Cross(t).Dot(bitangentDir) < 0.0f ? -1.0f : 1.0f;
	return Vector4D(t.x, t.y, t.z, flSign);
}
} // namespace

const IsoSurfaceVertexElement_t* GetIsoSurfaceVertexLayout(int* pCount)
{
	if (pCount)
		*pCount = int(sizeof(s_VertexLayout) / sizeof(s_VertexLayout[0]));
	return s_VertexLayout;
}

void ComputeIsoSurfaceSampleBox(const Vector& localMins, const Vector& localMaxs, Vector& boxMins, Vector& boxMaxs)
{
	for (int k = 0; k < 3; ++k)
	{
		// One unit of margin followed by rounding to the nearest whole number leaves 0.5 to 1.5
		// units on each side: a range of 0.3 to 10.2 becomes -1 to 11.
		boxMins[k] = std::nearbyint(localMins[k] - 1.0f);
		boxMaxs[k] = std::nearbyint(localMaxs[k] + 1.0f);
	}
}

int WriteIsoSurfaceBuffers(const CUtlVector<IsosurfaceVertex_t>& vertices, const CUtlVector<IsosurfaceFace_t>& faces,
	IsoSurfaceBuffers_t& buffers)
{
	// A quad naming a vertex the extraction does not have is left out rather than indexing past the buffer.
	auto isQuad = [&vertices](const IsosurfaceFace_t& face) {
		if (face.m_nCount != 4)
			return false;
		for (int32 index : face.m_nVertices)
		{
			if (index < 0 || index >= vertices.Count())
				return false;
		}
		return true;
	};
	int nQuads = 0;
	for (const IsosurfaceFace_t& face : faces)
		nQuads += isQuad(face) ? 1 : 0;

	buffers.m_Vertices.SetCount(vertices.Count());
	// Started inverted so that the first vertex sets both ends. Without vertices the box would
	// stay inverted, which BuildIsoSurfaceMesh rules out by asking for more than two.
	Vector mins(3.4028235e38f, 3.4028235e38f, 3.4028235e38f);
	Vector maxs(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f);
	for (int i = 0; i < vertices.Count(); ++i)
	{
		const Vector& p = vertices[i].m_vPosition;
		const Vector& n = vertices[i].m_vNormal;
		Vector P, Q;
		ProjectionAxes(n, P, Q);
		IsoSurfaceVertex_t& out = buffers.m_Vertices[i];
		out.m_vPosition = p;
		out.m_vNormal = n;
		out.m_vTangent = TangentWithSign(P - n * P.Dot(n), Q - n * Q.Dot(n), n);
		out.m_vTexcoord = Vector2D(P.Dot(p), Q.Dot(p));
		out.m_Color[0] = 255;
		out.m_Color[1] = 0;
		out.m_Color[2] = 0;
		out.m_Color[3] = 255;
		for (int k = 0; k < 3; ++k)
		{
			mins[k] = std::fmin(mins[k], p[k]);
			maxs[k] = std::fmax(maxs[k], p[k]);
		}
	}
	buffers.m_vMins = mins;
	buffers.m_vMaxs = maxs;

	buffers.m_TriangleIndices.RemoveAll();
	buffers.m_WireframeIndices.RemoveAll();
	buffers.m_TriangleIndices.EnsureCapacity(6 * nQuads);
	buffers.m_WireframeIndices.EnsureCapacity(8 * nQuads);
	for (const IsosurfaceFace_t& face : faces)
	{
		if (!isQuad(face))
			continue;
		const uint32 a = uint32(face.m_nVertices[0]), b = uint32(face.m_nVertices[1]);
		const uint32 c = uint32(face.m_nVertices[2]), d = uint32(face.m_nVertices[3]);
		// The quad is split along its a-c diagonal into two triangles of the same winding; the
		// line list holds the four sides and leaves the diagonal out.
		for (uint32 index : {a, b, c, a, c, d})
			buffers.m_TriangleIndices.AddToTail(index);
		for (uint32 index : {a, b, b, c, c, d, d, a})
			buffers.m_WireframeIndices.AddToTail(index);
	}
	return nQuads;
}

int BuildIsoSurfaceMesh(int nResolution, const Vector& boxMins, const Vector& boxMaxs,
	const CUtlVector<IsoSurfaceInput_t>& inputs, bool bSubtractLaterInputs, int32 nDisplayFlags,
	IsoSurfaceBuffers_t& buffers, IsoSurfaceDebugGeometry_t& debug, IsoSurfaceBuildTimes_t* pTimes)
{
	IsoSurfaceBuildTimes_t times;
	bool bAnyInput = false;
	for (const IsoSurfaceInput_t& input : inputs)
		bAnyInput = bAnyInput || input.m_pEnvironment != nullptr;
	if (!bAnyInput)
	{
		// Nothing to sample: no surface, and no grid to show.
		debug = IsoSurfaceDebugGeometry_t();
		// Equal ticks make the extract and write steps count as zero time for a caller that
		// subtracts them.
		times.m_nScanned = times.m_nExtracted = times.m_nWritten = Plat_GetTicks();
		if (pTimes)
			*pTimes = times;
		return 0;
	}
	CIsosurfaceRayGrid grid;
	grid.Init(nResolution, boxMins, boxMaxs);
	for (int i = 0; i < inputs.Count(); ++i)
	{
		if (!inputs[i].m_pEnvironment)
			continue;
		// One environment per input lets the grid be told for each whether it adds or cuts. The
		// acceleration structures are updated after the instance is added, because the trace that
		// follows needs them to cover it.
		RayTracingEnvironment placed;
		RayTracingInstance_t* pInstance = placed.AddInstance(inputs[i].m_pEnvironment, inputs[i].m_Transform, 0);
		placed.UpdateAccelerationStructures();
		// Cutting goes by list position, so the input meant to add its volume must be at index 0.
		grid.TraceEnvironment(placed, bSubtractLaterInputs && i > 0);
		placed.RemoveInstance(pInstance);
	}

	times.m_nScanned = Plat_GetTicks();
	CUtlVector<IsosurfaceVertex_t> vertices;
	CUtlVector<IsosurfaceFace_t> faces;
	grid.BuildMesh((nDisplayFlags & ISOSURFACE_DISPLAY_VOXELS) == 0, vertices, faces);

	debug.m_InsidePoints.RemoveAll();
	debug.m_OutsidePoints.RemoveAll();
	debug.m_Cells.RemoveAll();
	for (CUtlVector<Vector>& segments : debug.m_RaySegments)
		segments.RemoveAll();
	// The lists were emptied above and are refilled only for flags that are set, so a flag turned
	// on later has nothing to draw until the next rebuild.
	if (nDisplayFlags & ISOSURFACE_DRAW_GRID_POINTS)
		grid.GetGridPoints(debug.m_InsidePoints, debug.m_OutsidePoints);
	if (nDisplayFlags & ISOSURFACE_DRAW_CELLS)
		grid.GetActiveCellBoxes(debug.m_Cells);
	for (int axis = 0; axis < 3; ++axis)
	{
		// Shifting by the axis relies on the X, Y and Z ray flags being consecutive bits.
		if (nDisplayFlags & (ISOSURFACE_DRAW_RAYS_X << axis))
			grid.GetRaySegments(debug.m_RaySegments[axis], axis);
	}

	times.m_nExtracted = Plat_GetTicks();
	int nQuads = 0;
	if (faces.Count() >= 1 && vertices.Count() > 2)
		nQuads = WriteIsoSurfaceBuffers(vertices, faces, buffers);
	times.m_nWritten = Plat_GetTicks();
	if (pTimes)
		*pTimes = times;
	grid.Clear();
	return nQuads;
}
