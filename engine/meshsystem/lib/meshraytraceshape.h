// The prebuilt ray-trace shape of a render mesh: an environment of the mesh's triangle-data records (a triangle's
// id is its record's index), counted; the mesh keeps one reference, every requester gets one of its own.
#pragma once

#include <toolrenderutils/meshsystem.h>

#include <plinth0/utlvector.h>
#include <raytrace/raytrace.h>

#include <atomic>

class CRenderMesh;

class CMeshRayTraceShape final : public IMeshRayTraceShape
{
public:
	explicit CMeshRayTraceShape(const CRenderMesh& mesh);
	CMeshRayTraceShape(const CMeshRayTraceShape&) = delete;
	CMeshRayTraceShape& operator=(const CMeshRayTraceShape&) = delete;

	void AddRef() { m_nRefCount.fetch_add(1); }
	void Release() override;
	RayTracingEnvironment* GetEnvironment() override { return &m_Environment; }
	const CMeshTriangleData* GetTriangleRecord(int triangleIndex) override;

private:
	~CMeshRayTraceShape() = default;

	std::atomic<int32> m_nRefCount{1};
	RayTracingEnvironment m_Environment;
	CUtlVector<const CMeshTriangleData*> m_Records;
};
