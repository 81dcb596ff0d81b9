// Values of one face-vertex stream of a polygon mesh as render data reads them: one value per face-vertex, or, on a
// subdivided mesh, the whole sample grid of each subdivided face-vertex interpolated from its face's corners.
#pragma once

#include <mathlib/vector.h>
#include <meshutils/polygonmeshstreams.h>
#include <plinth0/utlvector.h>

class CPolygonMesh;

// Value kinds (the low byte of a stream identifier) the gathering serves, and their component counts.
int GetStreamTypeComponentCount(int kind);

// Values of the stream for all face-vertices of the mesh; false (output untouched) for an identifier of another
// kind, a slot of 6 or more, or a stream the mesh does not hold. The integer argument is not used.
bool GetStreamValuesInt(const CPolygonMesh& mesh, PolygonMeshStreamId_t id, int unused, CUtlVector<int32>& out);
bool GetStreamValuesFloat(const CPolygonMesh& mesh, PolygonMeshStreamId_t id, int unused, CUtlVector<float>& out);
bool GetStreamValuesVec2D(const CPolygonMesh& mesh, PolygonMeshStreamId_t id, int unused, CUtlVector<Vector2D>& out);

// Values for a list of face-vertices: one per plain face-vertex, (n + 1)^2 per subdivided one (integers give 0
// there). Components the stored stream lacks are zero. With applyBindings the sampled values take their bound
// subdivision data. False when the stream has no values.
bool GatherSubdividedStreamValues(const CPolygonMesh& mesh, const HalfEdgeHandle_t* handles, int count,
	PolygonMeshStreamId_t id, bool applyBindings, CUtlVector<int32>& out);
bool GatherSubdividedStreamValues(const CPolygonMesh& mesh, const HalfEdgeHandle_t* handles, int count,
	PolygonMeshStreamId_t id, bool applyBindings, CUtlVector<float>& out);
bool GatherSubdividedStreamValues(const CPolygonMesh& mesh, const HalfEdgeHandle_t* handles, int count,
	PolygonMeshStreamId_t id, bool applyBindings, CUtlVector<Vector2D>& out);

// The sample grid of one subdivided face-vertex for the float (components 1) or two-float (components 2) kind:
// writes (n + 1)^2 values of `components` floats each and returns their count; 0 (nothing written) for a face-vertex
// that is not subdivided, a capacity below the sample count or a stream without values.
int SampleSubdividedFaceStream(const CPolygonMesh& mesh, const HalfEdgeHandle_t& handle, PolygonMeshStreamId_t id,
	bool applyBindings, float* out, int components, int capacity);
