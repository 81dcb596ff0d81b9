// The path's static collision for the compile: the six-sided tube along the sampled curve, element meshes filled from
// indexed triangles, and the builder record that carries the tube as a binary DMX mesh.
#include <mapdoclib/paths/mappath.h>
#include <mapdoclib/paths/mappathexport.h>
#include <mapdoclib/paths/tubemesh.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmxfileio.h>
#include <mapdoclib/meshes/mapmeshbase.h>
#include <mathlib/matrix3x4.h>
#include <movieobjects/dmefaceset.h>
#include <movieobjects/dmematerial.h>
#include <movieobjects/dmemesh.h>
#include <movieobjects/dmevertexdata.h>

namespace
{
// The builder's collision pass; every other mode gets nothing from a path.
constexpr uint32 kPathBuildModeCollision = 1;
constexpr int kPathCollisionSides = 6;
// The tolerance sampling of the collision tube, in percent.
constexpr float kPathCollisionTolerance = 5.0f;

// One field of the bind state: n values of the attribute type, each vertex using its own value.
template <typename T>
void AddIdentityField(CDmeVertexData& state, const char* name, DmAttributeType_t arrayType, int firstVertex, int n,
	const T* values, const CUtlVector<int>& identity)
{
	const int field = state.CreateField(name, arrayType);
	if (field < 0)
		return;
	state.AddVertexData(field, n);
	state.SetVertexData(field, 0, n, arrayType - AT_ARRAY_OFFSET, values);
	state.SetVertexIndices(field, firstVertex, n, identity.Base());
}
} // namespace

void FillDmeMeshFromTriangles(CDmeMesh* mesh, const char* material, const CUtlVector<int32>& indices,
	const CUtlVector<Vector>& positions, const CUtlVector<Vector>* normals, const CUtlVector<Vector4D>* tangents,
	const CUtlVector<Vector2D>* texCoords, const CUtlVector<Vector>* tintColors, const CUtlVector<float>* tintAlphas)
{
	const int triangles = indices.Count() / 3;
	if (!mesh || triangles < 1)
		return;
	const DmFileHandle_t file = mesh->GetFileId();
	CDmeFaceSet* faceSet = g_pDataModel->GetElement<CDmeFaceSet>(g_pDataModel->CreateElement("DmeFaceSet", "faceSet", file));
	if (!faceSet)
		return;
	CUtlVector<int> faces;
	faces.SetCount(4 * triangles);
	for (int t = 0; t < triangles; ++t)
	{
		faces[4 * t] = indices[3 * t];
		faces[4 * t + 1] = indices[3 * t + 1];
		faces[4 * t + 2] = indices[3 * t + 2];
		faces[4 * t + 3] = -1;
	}
	faceSet->AddIndices(faces.Count());
	faceSet->SetIndices(0, faces.Count(), faces.Base());
	mesh->AddFaceSet(faceSet);
	if (material && *material)
	{
		CDmeMaterial* element =
			g_pDataModel->GetElement<CDmeMaterial>(g_pDataModel->CreateElement("DmeMaterial", "material", file));
		if (element)
		{
			element->SetMtlName(material);
			faceSet->SetMaterial(element);
		}
	}

	CDmeVertexData* state = mesh->FindOrCreateBaseState("bind");
	if (!state)
		return;
	mesh->SetCurrentBaseState("bind");
	const int n = positions.Count();
	const int first = state->AddVertexIndices(n);
	CUtlVector<int> identity;
	identity.SetCount(n);
	for (int i = 0; i < n; ++i)
		identity[i] = i;

	AddIdentityField(*state, "position$0", AT_VECTOR3_ARRAY, first, n, positions.Base(), identity);
	if (normals && normals->Count() == n)
		AddIdentityField(*state, "normal$0", AT_VECTOR3_ARRAY, first, n, normals->Base(), identity);
	if (tangents && tangents->Count() == n)
		AddIdentityField(*state, "tangent$0", AT_VECTOR4_ARRAY, first, n, tangents->Base(), identity);
	if (texCoords && texCoords->Count() == n)
		AddIdentityField(*state, "texcoord$0", AT_VECTOR2_ARRAY, first, n, texCoords->Base(), identity);
	const bool hasColors = tintColors && tintColors->Count() == n;
	const bool hasAlphas = tintAlphas && tintAlphas->Count() == n;
	if (hasColors || hasAlphas)
	{
		CUtlVector<Vector4D> tints;
		tints.SetCount(n);
		for (int i = 0; i < n; ++i)
		{
			const Vector rgb = hasColors ? (*tintColors)[i] : Vector(0.0f, 0.0f, 0.0f);
			tints[i] = Vector4D(rgb.x, rgb.y, rgb.z, hasAlphas ? (*tintAlphas)[i] : 1.0f);
		}
		AddIdentityField(*state, "VertexPaintTintColor$0", AT_VECTOR4_ARRAY, first, n, tints.Base(), identity);
	}
}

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
		r *= radius;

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
	if (!list || kind != kPathBuildModeCollision || !HasStaticCollision())
		return false;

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
		FillDmeMeshFromTriangles(mesh, nullptr, indices, positions, nullptr, nullptr, nullptr, nullptr, nullptr);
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
