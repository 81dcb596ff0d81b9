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
#include <cstdlib>
#include <cstring>
#include <string>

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
// True for "path_pos_N" and "path_rad_N" with N below count.
bool IsCableSampleKeyName(const char* name, int count)
{
	if (strncmp(name, "path_pos_", 9) != 0 && strncmp(name, "path_rad_", 9) != 0)
		return false;
	char* end = nullptr;
	const long index = strtol(name + 9, &end, 10);
	return end != name + 9 && *end == '\0' && index >= 0 && index < count;
}

// Writes "path_pos_%d" and "path_rad_%d" for every sample. Setting keys one by one searches the block each time,
// which a path of a million samples turns into a hang; the keys are read as one block instead and spliced in, and
// keys of those names that the entity already wrote are replaced.
void AppendCableSampleKeys(KeyValues* block, const CUtlVector<Vector>& points, const CUtlVector<float>& radiusScales,
	float radius)
{
	for (KeyValues* key = block->GetFirstSubKey(); key;)
	{
		KeyValues* next = key->GetNextKey();
		if (IsCableSampleKeyName(key->GetName(), points.Count()))
		{
			block->RemoveSubKey(key);
			key->deleteThis();
		}
		key = next;
	}
	if (points.Count() == 0)
		return;
	std::string text = "\"samples\"\n{\n";
	char line[512];
	for (int i = 0; i < points.Count(); ++i)
	{
		snprintf(line, sizeof(line), "\"path_pos_%d\" \"%f %f %f\"\n", i, points[i].x, points[i].y, points[i].z);
		text += line;
		snprintf(line, sizeof(line), "\"path_rad_%d\" \"%f\"\n", i, radiusScales[i] * radius);
		text += line;
	}
	text += "}\n";
	KeyValues* samples = new KeyValues("samples");
	if (!samples->LoadFromText("cable samples", text.data(), int(text.size())))
	{
		samples->deleteThis();
		return;
	}
	block->AddSubKey(samples);
	block->ElideSubKey(samples);
}
} // namespace

bool CMapCable::ConvertMeshForBuilder(uint32 kind, int32 keepLocalSpace, void* records)
{
	auto* list = static_cast<CUtlVector<BuilderMeshRecord_t>*>(records);
	if (!list)
		return false;
	const bool water = IsWaterTube();
	CableTube_t tube;
	if (kind == kCableBuildRender || kind == kCableBuildAllMaterials)
		BuildRenderTube(&tube);
	else if (kind == kCableBuildCollision && m_bCollisionEnabled)
		BuildCollisionMesh(&tube.m_Indices, &tube.m_Positions, nullptr);
	if (tube.m_Indices.Count() == 0)
		return false;

	if (!keepLocalSpace)
	{
		matrix3x4_t local;
		GetLocalMatrix(local);
		CableToParentSpace(local, tube.m_Positions, &tube.m_Normals, &tube.m_Tangents);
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
	triangles.m_pIndices = &tube.m_Indices;
	triangles.m_pPositions = &tube.m_Positions;
	triangles.m_pNormals = &tube.m_Normals;
	triangles.m_pTangents = &tube.m_Tangents;
	triangles.m_pTexCoords = &tube.m_TexCoords;
	triangles.m_pTintColors = &tube.m_Colors;
	triangles.m_pTintAlphas = water ? &tube.m_ExtraFloats : nullptr;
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
		AppendCableSampleKeys(block, points, radiusScales, m_flRadius);
	}
	return true;
}
