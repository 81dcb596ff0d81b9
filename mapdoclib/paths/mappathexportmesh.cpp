// The path's static collision for the compile: the six-sided tube along the sampled curve and the builder record that
// carries it as a binary DMX mesh.
#include <mapdoclib/paths/mappath.h>
#include <mapdoclib/paths/dmemeshtriangles.h>
#include <mapdoclib/paths/tubemesh.h>

#include "../nodes/mapdoclog.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmxfileio.h>
#include <mapdoclib/meshes/mapmeshbase.h>
#include <mathlib/matrix3x4.h>
#include <movieobjects/dmemesh.h>

#include <cmath>

namespace
{
// The builder's collision pass; every other mode gets nothing from a path.
constexpr uint32 kPathBuildModeCollision = 1;
constexpr int kPathCollisionSides = 6;
// The tolerance sampling of the collision tube, in percent.
constexpr float kPathCollisionTolerance = 5.0f;
} // namespace

int32 CMapPath::GetPhysicsType() const
{
	return HasStaticCollision() ? 4 : 0;
}

void CMapPath::BuildCollisionMesh(CUtlVector<int32>* indices, CUtlVector<Vector>* positions,
	CUtlVector<Vector>* normals) const
{
	if (!indices || !positions)
		return;
	indices->RemoveAll();
	positions->RemoveAll();
	if (normals)
		normals->RemoveAll();
	CUtlVector<Vector> points;
	CUtlVector<float> radii;
	SamplePath(PATH_SAMPLE_TOLERANCE, kPathCollisionTolerance, &points, nullptr, &radii, nullptr, nullptr, nullptr);
	const float radius = GetKeyValueFloat("radius", 1.0f);
	for (float& r : radii)
	{
		r *= radius;
		// No ring of a radius past the float range: the tube would be made of points that are no number.
		if (!std::isfinite(r))
			return;
	}

	TubeMeshInput_t input;
	input.m_pPoints = points.Base();
	input.m_pRadii = radii.Base();
	input.m_nPoints = points.Count();
	input.m_nSides = kPathCollisionSides;
	input.m_flAroundScale = 1.0f;
	input.m_bClosed = m_bClosedLoop;
	TubeMeshOutput_t output;
	output.m_pIndices = indices;
	output.m_pPositions = positions;
	output.m_pNormals = normals;
	BuildTubeMesh(input, output);
}

bool CMapPath::ConvertMeshForBuilder(uint32 kind, int32 keepLocalSpace, void* records)
{
	auto* list = static_cast<CUtlVector<BuilderMeshRecord_t>*>(records);
	if (!list || kind != kPathBuildModeCollision)
		return false;
	if (!HasStaticCollision())
	{
		const float radius = GetKeyValueFloat("radius", 0.0f);
		if (GetKeyValueInt("static_collision", 0) > 0 && !std::isfinite(radius))
		{
			Log_Warning(GetMapDocLogChannel(),
				"Path \"%s\" (node id %d): collision radius \"%s\" is no finite number; the path gets no collision\n",
				GetName(), GetNodeID(), GetKeyValue("radius"));
		}
		return false;
	}

	CUtlVector<int32> indices;
	CUtlVector<Vector> positions;
	BuildCollisionMesh(&indices, &positions, nullptr);
	if (!keepLocalSpace)
	{
		matrix3x4_t toWorld;
		GetLocalMatrix(toWorld);
		for (Vector& p : positions)
			p = Matrix3x4TransformPoint(toWorld, p);
	}

	const int recordIndex = list->AddToTail();
	BuilderMeshRecord_t& record = (*list)[recordIndex];
	record.m_nPhysicsType = GetPhysicsType();

	const DmElementHandle_t handle = g_pDataModel->CreateElement(CDmeMesh::GetStaticTypeSymbol(), nullptr, DMFILEID_INVALID);
	CDmeMesh* mesh = g_pDataModel->GetElement<CDmeMesh>(handle);
	bool written = false;
	if (mesh)
	{
		DmeMeshTriangles_t triangles;
		triangles.m_pIndices = &indices;
		triangles.m_pPositions = &positions;
		FillDmeMeshFromTriangles(mesh, triangles);
		const char* surface = GetKeyValue("surface_properties");
		if (surface && *surface)
		{
			mesh->SetValue("PhysicsSurfaceProperties", surface);
			record.m_SurfaceProperties = surface;
		}
		written = g_pDmxFileIO->Serialize(record.m_MeshData, "binary", "dmx", mesh->GetHandle());
		mesh->DestroyElementTree(TD_ALL);
	}
	else if (handle != DMELEMENT_HANDLE_INVALID)
	{
		g_pDataModel->DestroyElement(handle);
	}
	// A record without its mesh would reach the builder as an empty collision shape.
	if (!written)
		list->Remove(recordIndex);
	return written;
}
