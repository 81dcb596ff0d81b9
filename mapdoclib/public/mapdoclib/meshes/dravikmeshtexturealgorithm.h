// The texture algorithm that gives new faces their texture axes: the projection of ComputeTextureAxes with an axis
// mode and axis flags, under a transform.
#pragma once

#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mathlib/matrix3x4.h>

class CInitializeUsingComputeTextureAxes final : public IPolyMeshTextureAlgorithmAxes
{
public:
	CInitializeUsingComputeTextureAxes(int nAxisMode, int nAxisFlags, const matrix3x4_t& transform)
	    : m_nAxisMode(nAxisMode), m_nAxisFlags(nAxisFlags), m_Transform(transform)
	{
	}
	float ComputeAxes(CDravikPolyMesh& mesh, const FaceHandle_t& hFace, const matrix3x4_t& matrix, int nSet, Vector& u,
	                  Vector& v, float* pShifts, float* pScales) override;

	int m_nAxisMode;
	int m_nAxisFlags;
	matrix3x4_t m_Transform;
};
