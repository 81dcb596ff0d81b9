// The model ray-trace data: material trace flags, triangles of triangle-data records, instanced mesh shapes, and
// hits led back to their records.
#include <toolrenderutils/modellib/modelraytracedata.h>

#include <toolrenderutils/meshsystem.h>
#include <toolrenderutils/modellib/meshtriangledata.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/rendermesh.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/toolmaterials.h>

#include <mathlib/latticedeformcontext.h>
#include <plinth0/utlstringtoken.h>

namespace
{
// Pairs a flag bit with the attribute that turns it on. Rows may share a bit, as the two for 0x1
// do; either attribute is then enough.
struct MaterialTraceFlag_t
{
	uint16 m_nBit;
	CUtlStringToken m_Attribute;
};
// Attributes known to the tools by token only, and two by name.
const MaterialTraceFlag_t s_MaterialTraceFlags[] = {
	{0x1, CUtlStringToken(0xF25A4E33u)},
	{0x1, CUtlStringToken(0x4ADB6806u)},
	{0x2, CUtlStringToken(0x9AAF2527u)},
	{0x4, CUtlStringToken(0x47FE04DBu)},
	{0x8, CUtlStringToken(0x01AEB09Au)},
	{0x10, CUtlStringToken(0x5265495Au)},
	{0x20, CUtlStringToken(0x906B8955u)},
	{0x40, CUtlStringToken(0xAACFCF0Bu)},
	{0x100, CUtlStringToken(0xED93BC73u)},
	{0x200, MakeStringToken("tools.reference_notrace")},
	{0x400, MakeStringToken("tools.light_volume_boundary")},
	{0x800, CUtlStringToken(0x0016903Bu)},
	{0x1000, CUtlStringToken(0x3B7A60ADu)},
};

const Vector kWhite(1.0f, 1.0f, 1.0f);

bool TriangleInRange(const int32* indices, int32 vertexCount)
{
	// The cast folds both bounds into one comparison: -1 becomes 4294967295 and fails like any
	// index that is too large.
	return uint32(indices[0]) < uint32(vertexCount) && uint32(indices[1]) < uint32(vertexCount) &&
		uint32(indices[2]) < uint32(vertexCount);
}

matrix3x4_t Identity()
{
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	return m;
}
} // namespace

uint16 ComputeMaterialTraceFlags(ResourceHandle_t material)
{
	uint16 flags = 0;
	for (const MaterialTraceFlag_t& row : s_MaterialTraceFlags)
	{
		// An attribute the material lacks reads as the default 0 and leaves its bit clear.
		if (GetMaterialIntAttribute(material, row.m_Attribute, 0) != 0)
			flags |= row.m_nBit;
	}
	return flags;
}

// All triangles of a record get the same triangleId, so a hit leads back to the record rather than
// to a triangle within it. Flags and material value are worked out once, as a record has one
// material.
void AddMeshTrianglesToEnvironment(const CMeshTriangleData& data, int32 triangleId, const matrix3x4_t& transform,
	const CLatticeDeformContext& deform, RayTracingEnvironment& environment)
{
	const ResourceHandle_t material = data.m_pMaterial ? data.m_pMaterial->m_hMaterial : nullptr;
	const uint16 flags = ComputeMaterialTraceFlags(material);
	const uint64 materialValue = GetMaterialResourceValue(material);
	const bool texCoords = (environment.m_nFlags & RTE_FLAG_STORE_TEXCOORDS) != 0;
	auto place = [&](const MeshTriangleVertex_t& vertex) {
		// The transform comes first, so the lattice receives points that are already placed.
		const Vector p = Matrix3x4TransformPoint(transform, vertex.m_vPosition);
		return deform.IsEnabled() ? deform.DeformPoint(p) : p;
	};
	for (int32 t = 0; t < data.m_nTriangleCount; ++t)
	{
		const int32* triangle = data.m_pIndices + 3 * t;
		// Skipped triangles make the environment's numbering differ from t, which is why the
		// texture coordinates below use the index AddTriangle returned.
		if (!TriangleInRange(triangle, data.m_nVertexCount))
			continue;
		const MeshTriangleVertex_t& a = data.m_pVertices[triangle[0]];
		const MeshTriangleVertex_t& b = data.m_pVertices[triangle[1]];
		const MeshTriangleVertex_t& c = data.m_pVertices[triangle[2]];
		const int index =
			environment.AddTriangle(triangleId, place(a), place(b), place(c), kWhite, flags, materialValue);
		if (texCoords)
			environment.SetTriangleTextureCoordinates(index, a.m_vTexCoord, b.m_vTexCoord, c.m_vTexCoord);
	}
}

CModelRayTraceData::CModelRayTraceData() = default;

CModelRayTraceData::~CModelRayTraceData()
{
	Clear();
}

// Instances go before the shapes whose environments they refer to, and the model reference goes
// last, after the triangle records taken from its meshes. A repeated call finds empty lists and a
// null handle.
void CModelRayTraceData::Clear()
{
	m_Environment.Reset();
	m_Environment.RemoveAllInstances();
	for (IMeshRayTraceShape* shape : m_Shapes)
		shape->Release();
	m_Shapes.Purge();
	m_TriangleRecords.Purge();
	if (m_hModel)
	{
		if (IMeshSystem* meshSystem = GetMeshSystem())
			meshSystem->ReleaseModel(m_hModel);
		else
			ReleaseResourceReference(nullptr, m_hModel);
	}
	m_hModel = nullptr;
}

void CModelRayTraceData::Build(ResourceHandle_t modelHandle, uint32 environmentFlags, uint64 meshGroupMask,
	const matrix3x4_t& transform, const CLatticeDeformer* deformer)
{
	// Clearing comes before the checks, so a failed build leaves an empty environment and not the
	// previous model's.
	Clear();
	IMeshSystem* meshSystem = GetMeshSystem();
	if (!modelHandle || modelHandle->m_nRefCount.load() <= 0 || !meshSystem)
		return;
	const CModel* model = meshSystem->GetModel(modelHandle);
	if (!model)
		return;
	// This reference keeps the model, and with it the records and meshes used below, alive until
	// Clear.
	AddResourceReference(modelHandle);
	m_hModel = modelHandle;
	m_Environment.m_nFlags = environmentFlags;

	CUtlVector<CRenderMesh*> meshes;
	for (int32 i = 0; i < model->GetRenderMeshCount(); ++i)
	{
		if (IsMeshEnabled(*model, i, meshGroupMask) && model->m_RenderMeshes[i])
			meshes.AddToTail(model->m_RenderMeshes[i]);
	}

	// Bent geometry cannot reuse the meshes' ready-made shapes, so this path copies the deformed
	// triangles into the environment itself.
	if (deformer)
	{
		const matrix3x4_t identity = Identity();
		for (CRenderMesh* mesh : meshes)
		{
			CUtlVector<const CMeshTriangleData*> records;
			meshSystem->GetRenderMeshTriangleData(mesh, records, 0);
			m_TriangleRecords.EnsureCapacity(records.Count());
			for (const CMeshTriangleData* record : records)
			{
				// The id is the record's position in m_TriangleRecords, which GetTriangleRecord
				// uses to find it again. A null record takes a slot too.
				const int32 id = m_TriangleRecords.AddToTail(record);
				if (!record)
					continue;
				const CLatticeDeformContext deform(deformer, transform);
				// The transform was already handed to the deform context, so the identity is
				// passed here to keep it from being applied twice.
				AddMeshTrianglesToEnvironment(*record, id, identity, deform, m_Environment);
			}
		}
		m_Environment.SetupAccelerationStructure();
		return;
	}

	for (CRenderMesh* mesh : meshes)
	{
		// The shape is kept until Clear releases it, since the instances below use its
		// environment.
		if (IMeshRayTraceShape* shape = meshSystem->GetRenderMeshRayTraceShape(mesh))
			m_Shapes.AddToTail(shape);
	}
	const matrix3x4_t identity = Identity();
	for (IMeshRayTraceShape* shape : m_Shapes)
	{
		// Triangles stay in the shape's environment and are not copied. Instances are placed at
		// the identity; the transform parameter is used only with a deformer.
		if (RayTracingEnvironment* environment = shape->GetEnvironment())
			m_Environment.AddInstance(environment, identity, 0);
	}
	m_Environment.UpdateAccelerationStructures();
}

// A hit in the object's own environment is resolved through the triangle's id, one in an instanced
// shape by the shape that owns the environment. An id of 3 returns m_TriangleRecords[3]; an index
// out of range or an unknown environment returns null.
const CMeshTriangleData* CModelRayTraceData::GetTriangleRecord(const RayTraceHit& hit) const
{
	if (hit.m_pEnvironment == &m_Environment)
	{
		if (hit.m_nHitIndex < 0 || hit.m_nHitIndex >= m_Environment.GetTriangleCount())
			return nullptr;
		const int32 id = m_Environment.GetTriangle(hit.m_nHitIndex).m_Data.m_Intersect.m_nTriangleID;
		return id >= 0 && id < m_TriangleRecords.Count() ? m_TriangleRecords[id] : nullptr;
	}
	for (IMeshRayTraceShape* shape : m_Shapes)
	{
		if (hit.m_pEnvironment && shape->GetEnvironment() == hit.m_pEnvironment)
			return shape->GetTriangleRecord(hit.m_nHitIndex);
	}
	return nullptr;
}
