// What a cable hands to the compile: the tube or its collision mesh as a binary DMX builder mesh, and the entity keys
// of its class on top of the path's.
#include <mapdoclib/paths/mapcable.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmxfileio.h>
#include <mapdoclib/meshes/mapmeshbase.h>
#include <mapdoclib/paths/dmemeshtriangles.h>
#include <mathlib/matrix3x4.h>
#include <movieobjects/dmemesh.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_text.h>

#include <cstdarg>
#include <cstdio>

namespace
{
// Builder kinds: 0 the render mesh, 1 the collision mesh, 2 the render mesh again (every material).
constexpr uint32 kCableBuildRender = 0;
constexpr uint32 kCableBuildCollision = 1;
constexpr uint32 kCableBuildAllMaterials = 2;

void CableToParentSpace(const matrix3x4_t& local, CUtlVector<Vector>& positions, CUtlVector<Vector>* normals,
	CUtlVector<float>* tangents)
{
	const int n = positions.Count();
	for (Vector& p : positions)
		p = Matrix3x4TransformPoint(local, p);
	// Directions turn with the node and keep their lengths as the generator made them.
	if (normals && normals->Count() == n)
	{
		for (Vector& v : *normals)
			v = Matrix3x4RotateVector(local, v);
	}
	if (tangents && tangents->Count() == 4 * n)
	{
		for (int i = 0; i < n; ++i)
		{
			float* t = &(*tangents)[4 * i];
			const Vector turned = Matrix3x4RotateVector(local, Vector(t[0], t[1], t[2]));
			t[0] = turned.x;
			t[1] = turned.y;
			t[2] = turned.z;
		}
	}
}

void CableWriteFormat(KeyValues* block, const char* key, const char* format, ...) __attribute__((format(printf, 3, 4)));
void CableWriteFormat(KeyValues* block, const char* key, const char* format, ...)
{
	char text[256];
	va_list args;
	va_start(args, format);
	vsnprintf(text, sizeof(text), format, args);
	va_end(args);
	block->SetString(key, text);
}
} // namespace

bool CMapCable::ConvertMeshForBuilder(uint32 kind, int32 keepLocalSpace, void* records)
{
	auto* list = static_cast<CUtlVector<BuilderMeshRecord_t>*>(records);
	if (!list)
		return false;
	const bool water = IsWaterTube();
	CUtlVector<int32> indices;
	CUtlVector<Vector> positions, normals, colors;
	CUtlVector<float> tangents, texCoords, waterValues, unusedWater;
	if (kind == kCableBuildRender || kind == kCableBuildAllMaterials)
	{
		CableTubeGeometry_t geometry;
		geometry.m_pIndices = &indices;
		geometry.m_pPositions = &positions;
		geometry.m_pNormals = &normals;
		geometry.m_pTangents = &tangents;
		geometry.m_pTexCoords = &texCoords;
		geometry.m_pColors = &colors;
		geometry.m_pWaterValues = water ? &waterValues : &unusedWater;
		BuildTubeGeometry(geometry);
	}
	else if (kind == kCableBuildCollision && m_bCollisionEnabled)
	{
		BuildCollisionMesh(&indices, &positions, nullptr);
	}
	if (indices.Count() == 0)
		return false;

	if (!keepLocalSpace)
	{
		matrix3x4_t local;
		GetLocalMatrix(local);
		CableToParentSpace(local, positions, &normals, &tangents);
	}

	const DmElementHandle_t handle = g_pDataModel->CreateElement("DmeMesh", nullptr, DMFILEID_INVALID);
	CDmeMesh* mesh = g_pDataModel->GetElement<CDmeMesh>(handle);
	if (!mesh)
	{
		if (handle != DMELEMENT_HANDLE_INVALID)
			g_pDataModel->DestroyElement(handle);
		return false;
	}
	DmeMeshTriangles_t triangles;
	triangles.m_pszMaterial = m_MaterialName.Get();
	triangles.m_pIndices = &indices;
	triangles.m_pPositions = &positions;
	triangles.m_pNormals = &normals;
	triangles.m_pTangents = &tangents;
	triangles.m_pTexCoords = &texCoords;
	triangles.m_pTintColors = &colors;
	triangles.m_pTintAlphas = water ? &waterValues : nullptr;
	FillDmeMeshFromTriangles(mesh, triangles);
	mesh->SetValue<int>("CollisionType", GetPhysicsType());
	mesh->SetValue<float>("physicsSimplificationError", m_flPhysicsSimplificationError);

	BuilderMeshRecord_t& record = (*list)[list->AddToTail()];
	record.m_RenderColor = m_CableTintColor;
	record.m_nPhysicsType = GetPhysicsType();
	record.m_flPhysicsSimplificationError = m_flPhysicsSimplificationError;
	record.m_bVisExclude = !m_bVisOccluder;
	// The record's cable flag tells the builder the mesh is a water volume.
	record.m_bIsCable = water;
	const bool written = g_pDmxFileIO->Serialize(record.m_MeshData, "binary", "dmx", mesh->GetHandle());
	mesh->DestroyElementTree(TD_ALL);
	// A record without its mesh would reach the builder as an empty mesh.
	if (!written)
		list->RemoveMultipleFromTail(1);
	return written;
}

bool CMapCable::WriteKeyValues(KeyValues* block)
{
	if (!CMapPath::WriteKeyValues(block))
		return false;
	if (Z_stricmp_fast(GetClassName(), "cable_dynamic") == 0)
	{
		CableWriteFormat(block, "rendercolor", "%i %i %i", m_CableTintColor.r(), m_CableTintColor.g(),
			m_CableTintColor.b());
	}
	else if (Z_stricmp_fast(GetClassName(), "cable_deformable") == 0)
	{
		block->SetFloat("deformable_cable_radius", m_flRadius);
	}
	else if (IsWaterTube())
	{
		block->SetString("closed_loop", IsClosedLoop() ? "1" : "0");
		CUtlVector<Vector> points;
		CUtlVector<float> radiusScales;
		SamplePath(PATH_SAMPLE_SPACING, m_flTessellationSpacing, &points, nullptr, &radiusScales, nullptr, nullptr,
			nullptr);
		CableWriteFormat(block, "num_path_points", "%d", points.Count());
		CableWriteFormat(block, "num_collision_sides", "%d", GetCollisionSideCount());
		char key[32];
		for (int i = 0; i < points.Count(); ++i)
		{
			snprintf(key, sizeof(key), "path_pos_%d", i);
			CableWriteFormat(block, key, "%f %f %f", points[i].x, points[i].y, points[i].z);
			snprintf(key, sizeof(key), "path_rad_%d", i);
			CableWriteFormat(block, key, "%f", radiusScales[i] * m_flRadius);
		}
	}
	return true;
}
