// CPU triangles of render meshes for tests: vertices with bone influences, triangle-data records a mesh keeps, and
// the tools' mesh system installed for a test so that models have handles, triangle data and ray-trace shapes.
#pragma once

#include <meshsystem/toolmeshsystem.h>

#include <toolrenderutils/modellib/meshtriangledata.h>

#include <initializer_list>
#include <vector>

class CModelBuilder;
class CRenderMesh;

namespace modeltest
{
struct TestInfluence_t
{
	int32 m_nBone;
	float m_flWeight;
};

// A vertex at position with up to eight influences (the rest bone 0 with weight 0).
MeshTriangleVertex_t MakeTestVertex(const Vector& position, std::initializer_list<TestInfluence_t> influences = {},
	const Vector& normal = Vector(0.0f, 0.0f, 1.0f), const Vector2D& texCoord = Vector2D(0.0f, 0.0f));

// Appends a record of the vertices and index triples with the material (one reference taken) to the mesh, which
// keeps it, and the draw call it stands for (in a group of its own, bounded by the vertices; the mesh's bounds grow
// to hold them). A weld map makes it welded with weldedCount entries.
const CMeshTriangleData& AddTestTriangleData(CRenderMesh& mesh, const std::vector<MeshTriangleVertex_t>& vertices,
	const std::vector<int32>& indices, ResourceHandle_t material, const std::vector<int32>& weldMap = {},
	int32 weldedCount = 0);

// The tools' mesh system while it lives (the previous one put back after).
class CScopedToolMeshSystem
{
public:
	CScopedToolMeshSystem();
	~CScopedToolMeshSystem();
	CScopedToolMeshSystem(const CScopedToolMeshSystem&) = delete;
	CScopedToolMeshSystem& operator=(const CScopedToolMeshSystem&) = delete;

	CToolMeshSystem& Get() { return m_MeshSystem; }
	// Finalizes the record and makes a model handle of it (one reference for the caller: ReleaseModel).
	ResourceHandle_t CreateModel(const char* name, CModelBuilder& record);

private:
	CToolMeshSystem m_MeshSystem;
	IMeshSystem* m_pPrevious = nullptr;
};
} // namespace modeltest
