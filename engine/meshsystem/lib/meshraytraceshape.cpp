// Ray-trace shapes of render meshes, built once from the mesh's triangle data.
#include "meshraytraceshape.h"

#include <toolrenderutils/modellib/meshtriangledata.h>
#include <toolrenderutils/modellib/modelraytracedata.h>
#include <toolrenderutils/modellib/rendermesh.h>

#include <mathlib/latticedeformcontext.h>

// Each record's index in m_Records becomes the id of its triangles, which GetTriangleRecord uses
// to get back to the record. Only pointers are kept, so the mesh's triangle data must outlive the
// shape. The acceleration structure is set up once all triangles are in.
CMeshRayTraceShape::CMeshRayTraceShape(const CRenderMesh& mesh)
{
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	const CLatticeDeformContext noDeformation;
	for (const CMeshTriangleDataStorage* storage : mesh.m_TriangleData)
	{
		const int32 id = m_Records.AddToTail(&storage->GetRecord());
		AddMeshTrianglesToEnvironment(storage->GetRecord(), id, identity, noDeformation, m_Environment);
	}
	m_Environment.SetupAccelerationStructure();
}

void CMeshRayTraceShape::Release()
{
	// fetch_sub returns the count before the decrement, so 1 means this was the last reference.
	if (m_nRefCount.fetch_sub(1) == 1)
		delete this;
}

const CMeshTriangleData* CMeshRayTraceShape::GetTriangleRecord(int triangleIndex)
{
	if (triangleIndex < 0 || triangleIndex >= m_Environment.GetTriangleCount())
		return nullptr;
	const int32 id = m_Environment.GetTriangle(triangleIndex).m_Data.m_Intersect.m_nTriangleID;
	return id >= 0 && id < m_Records.Count() ? m_Records[id] : nullptr;
}
