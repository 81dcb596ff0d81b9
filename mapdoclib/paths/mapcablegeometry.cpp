// The cable's tube: sampling the path into the tube generator, the packed render vertices and their GPU buffers, the
// job that refills the cable's ray-tracing environment, and the collision tube with its simplification.
#include <mapdoclib/paths/mapcable.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/paths/tubemesh.h>
#include <mathlib/vectorbasis.h>
#include <meshutils/mesh.h>
#include <meshutils/meshsimplify.h>
#include <raytrace/raytrace.h>

#include <algorithm>
#include <cfloat>

namespace
{
// Path samples become radii and length coordinates, the tube generator turns those into lists, and
// the lists are packed into vertices for two consumers: the GPU buffers and the ray-tracing job.
// Drawing goes through EnsureSolidRenderData, which rebuilds while m_bGeometryDirty is set and
// clears the flag once both buffers exist. The ray-tracing job builds its own vertices from the
// cable and leaves the buffers and the flag alone. The collision tube takes a separate route, with
// a wider radius, its own side count and optional simplification. Failure along the way shows as
// empty lists or a false return.
const CableVertexElement_t s_CableVertexLayout[] = {
	{"PosXyz", "R32G32B32_FLOAT", 0},
	{"Normal", "R32G32B32_FLOAT", 12},
	{"LowPrecisionUv", "R32G32_FLOAT", 24},
	{"TangentU_SignV", "R32G32B32A32_FLOAT", 32},
	{"VertexPaintTintColor", "R32G32B32A32_FLOAT", 48},
};

// Null until SetCableRenderDevice is called; buffer creation fails cleanly while it is null. The
// pointer is not owned here.
ICableRenderDevice* g_pCableRenderDevice = nullptr;

// The collision tube's radius is a little larger than the drawn one, so nothing sinks into the visible surface.
constexpr float kCableCollisionRadiusScale = 1.025f;
// Vertices closer than this are one before the collision mesh is simplified.
constexpr float kCableCollisionWeldTolerance = 0.03125f;

// Side counts of the collision tube by the drawn count: rows of (last drawn count, rule).
struct CableCollisionSides_t
{
	// Inclusive: a count equal to this value still belongs to the row.
	int32 m_nUpTo;
	// A negative value keeps the drawn count; a positive one is the side count itself.
	int32 m_nFixed; // 0: half the drawn count
};
// The first matching row wins, so rows must stay in ascending order. 8 sides stay 8, 9 to 17
// become 8, 18 becomes 9, 31 becomes 15 (integer half), and 32 to 64 become 16.
const CableCollisionSides_t s_CableCollisionSides[] = {
	{8, -1}, // as drawn
	{17, 8},
	{31, 0},
	{64, 16},
};

// The sampled path in path space: points and radii already multiplied by radius x scale.
void SampleCableTube(const CMapCable& cable, float radiusScale, CUtlVector<Vector>* points, CUtlVector<Vector>* colors,
	CUtlVector<float>* radii)
{
	// SamplePath fills radii with per-sample scales, not lengths; the loop below turns them into
	// radii. The collision tube passes null for colors.
	cable.SamplePath(PATH_SAMPLE_SPACING, cable.GetTessellationSpacing(), points, colors, radii, nullptr, nullptr,
		nullptr);
	const float radius = cable.GetRadius() * radiusScale;
	for (float& r : *radii)
		r *= radius;
}
} // namespace

const CableVertexElement_t* GetCableVertexLayout(int* count)
{
	*count = int(sizeof(s_CableVertexLayout) / sizeof(s_CableVertexLayout[0]));
	return s_CableVertexLayout;
}

void SetCableRenderDevice(ICableRenderDevice* device)
{
	// No existing cable is touched: buffers already made stay in their cables' render data, and a
	// cable that is not dirty does not rebuild.
	g_pCableRenderDevice = device;
}

ICableRenderDevice* GetCableRenderDevice()
{
	return g_pCableRenderDevice;
}

int32 GetCableCollisionSideCount(int32 numSides)
{
	for (const CableCollisionSides_t& row : s_CableCollisionSides)
	{
		if (numSides > row.m_nUpTo)
			continue;
		if (row.m_nFixed < 0)
			return numSides;
		return row.m_nFixed > 0 ? row.m_nFixed : numSides / 2;
	}
	// Counts above the last row reuse its value, so 100 sides give 16. That row must therefore
	// keep a positive fixed count, since 0 or a negative value would be returned as it stands.
	return s_CableCollisionSides[std::size(s_CableCollisionSides) - 1].m_nFixed;
}

// Tube ----------------------------------------------------------------------------------------------------------------

void CMapCable::ComputeAlongCoordinates(const CUtlVector<Vector>& points, CUtlVector<float>* along) const
{
	along->SetCount(points.Count());
	// The first entry is written unconditionally below, so an empty path has to leave here.
	if (points.Count() == 0)
		return;
	// The water surface is mapped in plain units; a textured tube in texels of the material along its length.
	float perUnit = 1.0f;
	if (!IsWaterTube())
	{
		const int32 size = m_nTextureOrientation == PATH_TEXTURE_ORIENTATION_VERTICAL
							   ? GetMaterialTextureHeight(m_hMaterial.Get(), 0)
							   : GetMaterialTextureWidth(m_hMaterial.Get(), 0);
		// With a scale of 0.25 and a 512 texel side this is 4 / 512, so the texture repeats every
		// 128 units. The max keeps a material that reports size 0 from dividing by zero. A
		// negative scale makes the coordinates run downwards.
		perUnit = (1.0f / m_flTextureScale) / float(std::max(size, 1));
	}
	(*along)[0] = 0.0f;
	// A running sum of straight distances between neighbouring samples, so the coordinate depends
	// on the tessellation spacing. It is not wrapped, and on a closed loop the last sample keeps
	// the full length instead of returning to 0.
	for (int i = 1; i < points.Count(); ++i)
		(*along)[i] = (*along)[i - 1] + (points[i] - points[i - 1]).Length() * perUnit;
}

void CMapCable::BuildTubeGeometry(const CableTubeGeometry_t& out) const
{
	CUtlVector<int32>* const lists32[] = {out.m_pIndices};
	// The lists are emptied before any early return, so a caller that reuses them never sees the
	// triangles of an earlier build.
	for (CUtlVector<int32>* list : lists32)
		if (list)
			list->RemoveAll();
	for (CUtlVector<Vector>* list : {out.m_pPositions, out.m_pNormals, out.m_pColors})
		if (list)
			list->RemoveAll();
	for (CUtlVector<float>* list : {out.m_pTangents, out.m_pTexCoords, out.m_pWaterValues})
		if (list)
			list->RemoveAll();
	// Positions are the one required output; the other lists may be null.
	if (!out.m_pPositions)
		return;

	CUtlVector<Vector> points, colors;
	CUtlVector<float> radii, along;
	SampleCableTube(*this, 1.0f, &points, &colors, &radii);
	// One sample has no direction and spans no segment, so the outputs stay empty.
	if (points.Count() < 2)
		return;
	ComputeAlongCoordinates(points, &along);

	TubeMeshInput_t input;
	// The input borrows these local arrays without copying them, so they have to live until
	// BuildTubeMesh returns.
	input.m_pPoints = points.Base();
	input.m_pRadii = radii.Base();
	input.m_pColors = colors.Base();
	input.m_pAlong = along.Base();
	input.m_nPoints = points.Count();
	input.m_nSides = m_nNumSides;
	input.m_bInvert = m_bFlipFaces;
	input.m_bSwap = m_nTextureOrientation == PATH_TEXTURE_ORIENTATION_VERTICAL;
	// The sign of the scale is passed separately as well as being present in the along
	// coordinates.
	input.m_bFlip = m_flTextureScale < 0.0f;
	input.m_flAlongOffset = m_flTextureOffsetAlongPath;
	input.m_flAroundOffset = m_flTextureOffsetCircumference;
	input.m_flAroundScale = m_flTextureRepeatsCircumference;
	input.m_bClosed = IsClosedLoop();

	TubeMeshOutput_t output;
	output.m_pIndices = out.m_pIndices;
	output.m_pPositions = out.m_pPositions;
	output.m_pNormals = out.m_pNormals;
	output.m_pTangents = out.m_pTangents;
	output.m_pTexCoords = out.m_pTexCoords;
	// The generator knows node colours and water values only as extra vectors and extra floats per
	// vertex.
	output.m_pExtraVectors = out.m_pColors;
	output.m_pExtraFloats = out.m_pWaterValues;
	BuildTubeMesh(input, output);
}

void CMapCable::BuildRenderTube(CableTube_t* out) const
{
	CableTubeGeometry_t geometry;
	geometry.m_pIndices = &out->m_Indices;
	geometry.m_pPositions = &out->m_Positions;
	geometry.m_pNormals = &out->m_Normals;
	geometry.m_pTangents = &out->m_Tangents;
	geometry.m_pTexCoords = &out->m_TexCoords;
	geometry.m_pColors = &out->m_Colors;
	// Asking for the water values selects the generator's full form (caps, centre line, shader data in place of the
	// node colours), which only the water shader reads; every other cable is plain rings tinted by its nodes.
	out->m_ExtraFloats.RemoveAll();
	geometry.m_pWaterValues = IsWaterTube() ? &out->m_ExtraFloats : nullptr;
	BuildTubeGeometry(geometry);
}

void CMapCable::BuildSolidVertices(CUtlVector<int32>* indices, CUtlVector<CableVertex_t>* vertices) const
{
	vertices->RemoveAll();
	indices->RemoveAll();
	CableTube_t tube;
	BuildRenderTube(&tube);
	const bool water = IsWaterTube();
	const int n = tube.m_Positions.Count();
	// Tangents hold four floats per vertex and texture coordinates two. If any list disagrees with
	// the position count, both outputs stay empty, which EnsureSolidRenderData treats as too
	// little tube to draw; the packing loop could otherwise read past a list.
	if (tube.m_Normals.Count() != n || tube.m_Colors.Count() != n || tube.m_Tangents.Count() != 4 * n ||
		tube.m_TexCoords.Count() != 2 * n || (water && tube.m_ExtraFloats.Count() != n))
		return;
	indices->Swap(tube.m_Indices);
	vertices->SetCount(n);
	for (int i = 0; i < n; ++i)
	{
		CableVertex_t& v = (*vertices)[i];
		const float* tangent = &tube.m_Tangents[4 * i];
		v.m_vPosition = tube.m_Positions[i];
		v.m_vNormal = tube.m_Normals[i];
		v.m_vTexCoord = Vector2D(tube.m_TexCoords[2 * i], tube.m_TexCoords[2 * i + 1]);
		v.m_vTangent = Vector4D(tangent[0], tangent[1], tangent[2], tangent[3]);
		const Vector& color = tube.m_Colors[i];
		// The fourth colour component carries the water value for a water tube and a constant 1
		// for other cables.
		v.m_vColor = Vector4D(color.x, color.y, color.z, water ? tube.m_ExtraFloats[i] : 1.0f);
	}
}

// Render data ---------------------------------------------------------------------------------------------------------

void ComputeCableVertexBounds(const CUtlVector<CableVertex_t>& vertices, Vector* mins, Vector* maxs)
{
	*mins = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
	*maxs = Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	// With no vertices the box stays inverted, mins at FLT_MAX and maxs at -FLT_MAX, so a caller
	// must not take it for a real extent.
	for (const CableVertex_t& v : vertices)
	{
		for (int axis = 0; axis < 3; ++axis)
		{
			(*mins)[axis] = std::min((*mins)[axis], v.m_vPosition[axis]);
			(*maxs)[axis] = std::max((*maxs)[axis], v.m_vPosition[axis]);
		}
	}
}

bool BuildSolidRenderData(const CUtlVector<CableVertex_t>& vertices, const CUtlVector<int32>& indices,
	CableSolidRenderData_t* out)
{
	*out = CableSolidRenderData_t();
	ICableRenderDevice* device = GetCableRenderDevice();
	if (!device)
		return false;
	int layoutCount = 0;
	const CableVertexElement_t* layout = GetCableVertexLayout(&layoutCount);
	CableRenderBuffer_t* vertexBuffer = device->CreateVertexBuffer(vertices.Count(), int32(sizeof(CableVertex_t)),
		layout, layoutCount, "DravikCablesSolid", "DravikCables");
	CableRenderBuffer_t* indexBuffer =
		device->CreateIndexBuffer(indices.Count(), int32(sizeof(int32)), "DravikCablesSolid", "DravikCables");
	// Both buffers or neither: a lone survivor is destroyed, and out still holds its cleared
	// state, so nothing is left for the caller to release.
	if (!vertexBuffer || !indexBuffer)
	{
		if (vertexBuffer)
			device->DestroyBuffer(vertexBuffer);
		if (indexBuffer)
			device->DestroyBuffer(indexBuffer);
		return false;
	}
	out->m_nVertexCount = vertices.Count();
	out->m_nIndexCount = indices.Count();
	out->m_pVertexBuffer = vertexBuffer;
	out->m_pIndexBuffer = indexBuffer;
	// Sizes are in bytes here, while the counts stored above are in elements.
	device->FillBuffers("BuildSolidRenderData(554): ", vertexBuffer, vertices.Base(),
		vertices.Count() * int32(sizeof(CableVertex_t)), indexBuffer, indices.Base(),
		indices.Count() * int32(sizeof(int32)));
	return true;
}

void CMapCable::ReleaseSolidRenderData()
{
	if (ICableRenderDevice* device = GetCableRenderDevice())
	{
		if (m_SolidRenderData.m_pVertexBuffer)
			device->DestroyBuffer(m_SolidRenderData.m_pVertexBuffer);
		if (m_SolidRenderData.m_pIndexBuffer)
			device->DestroyBuffer(m_SolidRenderData.m_pIndexBuffer);
	}
	// Clearing the handles makes a second call harmless, as there is then nothing left to destroy.
	m_SolidRenderData = CableSolidRenderData_t();
}

bool CMapCable::EnsureSolidRenderData()
{
	if (!m_bGeometryDirty)
		return true;
	// The old buffers go before the new ones are tried, so a failed rebuild leaves the cable
	// without buffers and still dirty.
	ReleaseSolidRenderData();
	CUtlVector<int32> indices;
	CUtlVector<CableVertex_t> vertices;
	BuildSolidVertices(&indices, &vertices);
	ComputeCableVertexBounds(vertices, &m_vBoundsMins, &m_vBoundsMaxs);
	// Too little tube to draw: stay dirty and try again on the next draw.
	if (indices.Count() < 2 || vertices.Count() < 4)
		return false;
	if (!BuildSolidRenderData(vertices, indices, &m_SolidRenderData))
		return false;
	// Cleared last, after both buffers exist; clearing it earlier would make a failed build count
	// as finished.
	m_bGeometryDirty = false;
	return true;
}

// Ray tracing ---------------------------------------------------------------------------------------------------------

class CMapCableRaytraceEnvironmentUpdateJob : public IProceduralUpdateJob
{
public:
	// Both pointers are borrowed, so the cable and its environment must outlive the job.
	CMapCableRaytraceEnvironmentUpdateJob(CMapCable* cable, RayTracingEnvironment* environment)
		: m_pCable(cable), m_pEnvironment(environment)
	{
	}
	void Prepare() override {}
	// On a worker: reads the cable's settings and path, writes only the cable's environment.
	void Execute() override
	{
		const uint64 materialId = m_pCable->m_nRayTraceMaterialId;
		CUtlVector<int32> indices;
		CUtlVector<CableVertex_t> vertices;
		m_pCable->BuildSolidVertices(&indices, &vertices);
		// Reset comes before the triangles are counted, so a cable whose tube has become empty
		// ends with an empty environment rather than its old triangles.
		m_pEnvironment->Reset();
		const int triangles = indices.Count() / 3;
		m_pEnvironment->ReserveTriangleData(triangles);
		const Vector white(1.0f, 1.0f, 1.0f);
		for (int t = 0; t < triangles; ++t)
		{
			// The triangle's id is its position in the index list: id 2 uses indices 6, 7 and 8.
			// Positions are passed as the generator made them, without the node's transform.
			m_pEnvironment->AddTriangle(t, vertices[indices[3 * t]].m_vPosition, vertices[indices[3 * t + 1]].m_vPosition,
				vertices[indices[3 * t + 2]].m_vPosition, white, 0, materialId);
		}
	}
	// Needs the triangles Execute added, so it has to run after it.
	void Finish() override { m_pEnvironment->SetupAccelerationStructure(); }

private:
	CMapCable* m_pCable;
	RayTracingEnvironment* m_pEnvironment;
};

IProceduralUpdateJob* CMapCable::CreateRaytraceUpdateJob()
{
	return new CMapCableRaytraceEnvironmentUpdateJob(this, m_pRayTraceEnvironment.get());
}

// Collision -----------------------------------------------------------------------------------------------------------

void SimplifyCollisionMesh(const CUtlVector<Vector>& positions, const CUtlVector<int32>& indices, float squaredError,
	CUtlVector<Vector>* outPositions, CUtlVector<Vector>* outNormals, CUtlVector<int32>* outIndices)
{
	CMesh input;
	// Three floats per vertex, position only; normals are rebuilt from the result instead of being
	// carried through.
	input.AllocateMesh(positions.Count(), indices.Count(), 3, &GetDefaultMeshAttribute(), 1);
	for (int i = 0; i < positions.Count(); ++i)
	{
		float* row = input.Vertex(i);
		row[0] = positions[i].x;
		row[1] = positions[i].y;
		row[2] = positions[i].z;
	}
	for (int i = 0; i < indices.Count(); ++i)
		input.m_pIndices[i] = indices[i];
	// Triangles that touch only by position get shared vertices here, so the simplifier sees a
	// connected surface. Welding after simplification would be too late for that.
	input.WeldVertices(kCableCollisionWeldTolerance, nullptr);

	CMesh simplified;
	SimplifyTriangleMesh(simplified, input, squaredError);

	outPositions->SetCount(simplified.m_nVertexCount);
	for (int i = 0; i < simplified.m_nVertexCount; ++i)
	{
		const float* row = simplified.Vertex(i);
		(*outPositions)[i] = Vector(row[0], row[1], row[2]);
	}
	outIndices->SetCount(simplified.m_nIndexCount);
	for (int i = 0; i < simplified.m_nIndexCount; ++i)
		(*outIndices)[i] = simplified.m_pIndices[i];

	if (!outNormals)
		return;
	outNormals->SetCount(outPositions->Count());
	// The loop below adds into these entries, so they must start at zero.
	for (Vector& normal : *outNormals)
		normal = Vector(0.0f, 0.0f, 0.0f);
	for (int t = 0; t + 2 < outIndices->Count(); t += 3)
	{
		const int a = (*outIndices)[t], b = (*outIndices)[t + 1], c = (*outIndices)[t + 2];
		const Vector& pa = (*outPositions)[a];
		Vector face = ((*outPositions)[b] - pa).Cross((*outPositions)[c] - pa);
		// Each face is normalised before it is added, so a sliver counts as much as a large
		// triangle in the vertex normal. The direction follows the winding, so flipped faces turn
		// the normals too.
		NormalizeVectorInPlace(face);
		(*outNormals)[a] += face;
		(*outNormals)[b] += face;
		(*outNormals)[c] += face;
	}
	for (Vector& normal : *outNormals)
		NormalizeVectorInPlace(normal);
}

void CMapCable::BuildCollisionMesh(CUtlVector<int32>* indices, CUtlVector<Vector>* positions,
	CUtlVector<Vector>* normals) const
{
	indices->RemoveAll();
	positions->RemoveAll();
	if (normals)
		normals->RemoveAll();
	CUtlVector<Vector> points;
	CUtlVector<float> radii;
	SampleCableTube(*this, kCableCollisionRadiusScale, &points, nullptr, &radii);
	if (points.Count() < 2)
		return;

	// Colours, along coordinates and texture settings stay at their defaults, as collision needs
	// only the shape.
	TubeMeshInput_t input;
	input.m_pPoints = points.Base();
	input.m_pRadii = radii.Base();
	input.m_nPoints = points.Count();
	input.m_nSides = GetCollisionSideCount();
	input.m_bInvert = m_bFlipFaces;
	input.m_bClosed = IsClosedLoop();

	const bool simplify = m_flPhysicsSimplificationError > 0.0f;
	CUtlVector<int32> tubeIndices;
	CUtlVector<Vector> tubePositions;
	TubeMeshOutput_t output;
	// Without simplification the generator writes straight into the caller's lists; otherwise it
	// fills temporary ones that SimplifyCollisionMesh reads while writing the caller's.
	output.m_pIndices = simplify ? &tubeIndices : indices;
	output.m_pPositions = simplify ? &tubePositions : positions;
	// The generator's normals would not match the simplified vertices, so they are not requested
	// in that case.
	output.m_pNormals = simplify ? nullptr : normals;
	BuildTubeMesh(input, output);
	if (simplify)
	{
		// The setting is a distance and the simplifier takes its square: 0.5 is passed as 0.25.
		SimplifyCollisionMesh(tubePositions, tubeIndices, m_flPhysicsSimplificationError * m_flPhysicsSimplificationError,
			positions, normals, indices);
	}
}
