// The whole state of a polygon mesh, for tests that check two paths leave exactly the same mesh.
#pragma once

#include <vector>

class CPolygonMesh;
class CPolygonMeshComponentData;

namespace MeshTestSupport
{
// Appends every record, slot, free list, serial and version of the topology; every data set's stream table, element
// count, owners, typed values with their used and changed flags and defaults, subdivision levels, subdivided count
// and change counters; the face-vertex subdivision table; the material names and the smoothing angle. Equal bytes
// mean equal meshes as far as any of these can tell.
void AppendPolygonMeshStateBytes(const CPolygonMesh& mesh, std::vector<unsigned char>& out);
std::vector<unsigned char> PolygonMeshStateBytes(const CPolygonMesh& mesh);

// Expects two data sets equal in every field: element count, stream table (every descriptor field, names, standard
// ids, revision, packed size), typed values with their flags and defaults, owners (handle, index and whether each
// points at its set's own list), change counters, and for face-vertex data the subdivision table, levels, subdivided
// count, pools and every patch. Failures name the field.
void ExpectComponentDataEqual(const CPolygonMeshComponentData& a, const CPolygonMeshComponentData& b);
} // namespace MeshTestSupport
