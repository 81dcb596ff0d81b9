// The surface of an iso-surface node built from the volumes of its child meshes: a ray grid over the sampling box,
// every child's ray-trace environment placed in the node's space (the first adds, later ones add or cut), the
// extracted quads written as render vertices with planar texture coordinates and as triangle and wireframe indices,
// and the grid's debug geometry.
#pragma once

#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>
#include <plinth0/utlvector.h>

class RayTracingEnvironment;
struct IsosurfaceVertex_t;
struct IsosurfaceFace_t;

// One render vertex, 52 bytes in the layout the renderer is told.
struct IsoSurfaceVertex_t
{
	Vector m_vPosition;
	Vector m_vNormal;
	Vector4D m_vTangent;
	Vector2D m_vTexcoord;
	uint8 m_Color[4];
};
static_assert(sizeof(IsoSurfaceVertex_t) == 52, "the render layout of an iso-surface vertex is 52 bytes");

// One element of the vertex layout: name, format and byte offset.
struct IsoSurfaceVertexElement_t
{
	const char* m_pszName;
	const char* m_pszFormat;
	int m_nOffset;
};
const IsoSurfaceVertexElement_t* GetIsoSurfaceVertexLayout(int* pCount);

// A child volume: its ray-trace environment and the matrix from the child's space to the node's.
struct IsoSurfaceInput_t
{
	RayTracingEnvironment* m_pEnvironment = nullptr;
	matrix3x4_t m_Transform;
};

// Display flags of the iso-surface node.
enum IsoSurfaceDisplayFlags : int32
{
	ISOSURFACE_HIDE_SURFACE = 0x1,
	ISOSURFACE_DRAW_WIREFRAME = 0x2,
	ISOSURFACE_DISPLAY_VOXELS = 0x4,
	ISOSURFACE_DRAW_GRID_POINTS = 0x8,
	ISOSURFACE_DRAW_CELLS = 0x10,
	ISOSURFACE_DRAW_RAYS_X = 0x20,
	ISOSURFACE_DRAW_RAYS_Y = 0x40,
	ISOSURFACE_DRAW_RAYS_Z = 0x80,
};

// The buffers of one build: shared vertices, triangle and wireframe indices, the vertices' bounds.
struct IsoSurfaceBuffers_t
{
	CUtlVector<IsoSurfaceVertex_t> m_Vertices;
	CUtlVector<uint32> m_TriangleIndices;
	CUtlVector<uint32> m_WireframeIndices;
	Vector m_vMins;
	Vector m_vMaxs;
};

// The debug geometry of one build: point lists, cells as corner pairs, ray segments as point pairs per axis.
struct IsoSurfaceDebugGeometry_t
{
	CUtlVector<Vector> m_InsidePoints;
	CUtlVector<Vector> m_OutsidePoints;
	CUtlVector<Vector> m_Cells;
	CUtlVector<Vector> m_RaySegments[3];
};

// The box a node with these local bounds samples: grown by one unit and rounded to whole units (ties to even).
void ComputeIsoSurfaceSampleBox(const Vector& localMins, const Vector& localMaxs, Vector& boxMins, Vector& boxMaxs);

// Steady-clock ticks at the ends of the build's phases: inputs traced, surface extracted, buffers written.
struct IsoSurfaceBuildTimes_t
{
	uint64 m_nScanned = 0;
	uint64 m_nExtracted = 0;
	uint64 m_nWritten = 0;
};

// Samples the inputs over the box at the resolution and writes the buffers (only when the extraction gives a quad
// and more than two vertices; otherwise they are left as they are) and the debug geometry the flags ask for.
// Returns the number of quads written.
int BuildIsoSurfaceMesh(int nResolution, const Vector& boxMins, const Vector& boxMaxs,
	const CUtlVector<IsoSurfaceInput_t>& inputs, bool bSubtractLaterInputs, int32 nDisplayFlags,
	IsoSurfaceBuffers_t& buffers, IsoSurfaceDebugGeometry_t& debug, IsoSurfaceBuildTimes_t* pTimes = nullptr);

// The render vertices of extracted vertices and the indices of the four-corner faces (two triangles and four lines
// each; faces of any other corner count give nothing). Returns the number of quads.
int WriteIsoSurfaceBuffers(const CUtlVector<IsosurfaceVertex_t>& vertices, const CUtlVector<IsosurfaceFace_t>& faces,
	IsoSurfaceBuffers_t& buffers);
