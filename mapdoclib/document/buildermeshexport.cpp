// Builder records turned into what the map builder reads: ids, settings and the mesh read back from its DMX bytes.
#include <mapdoclib/document/buildermeshexport.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmxfileio.h>
#include <mathlib/matrix3x4.h>
#include <meshutils/mesh.h>
#include <movieobjects/dmemesh.h>
#include <polymeshelements/dmemeshtomesh.h>

#include <utility>

namespace
{
// The name under which the record's bytes are read back; the elements belong to no document file.
constexpr const char kMeshDataFileName[] = "dravikMeshDataBuffer";
} // namespace

BuilderMeshExport_t::~BuilderMeshExport_t()
{
	Release();
}

BuilderMeshExport_t::BuilderMeshExport_t(BuilderMeshExport_t&& other) noexcept
{
	*this = std::move(other);
}

BuilderMeshExport_t& BuilderMeshExport_t::operator=(BuilderMeshExport_t&& other) noexcept
{
	if (this == &other)
		return *this;
	Release();
	m_Items = std::move(other.m_Items);
	m_pMeshElement = std::exchange(other.m_pMeshElement, nullptr);
	m_Meshes = std::move(other.m_Meshes);
	other.m_Meshes.RemoveAll();
	m_bTerrainMesh = other.m_bTerrainMesh;
	m_Settings = other.m_Settings;
	return *this;
}

void BuilderMeshExport_t::Release()
{
	for (CMesh* mesh : m_Meshes)
		delete mesh;
	m_Meshes.RemoveAll();
	if (m_pMeshElement)
		m_pMeshElement->DestroyElementTree(TD_ALL);
	m_pMeshElement = nullptr;
}

bool CopyBuilderMeshRecord(BuilderMeshExport_t* target, const BuilderMeshRecord_t& record)
{
	if (!target || target->m_Items.Count() > 0)
		return false;
	target->m_Items = record.m_Items;
	if (!target->m_pMeshElement && record.m_MeshData.TellMaxPut() > 0)
	{
		// Read from a copy: unserialising moves the buffer's get position, and the record stays as it was.
		CUtlBuffer bytes;
		bytes.CopyBuffer(record.m_MeshData);
		DmElementHandle_t root = DMELEMENT_HANDLE_INVALID;
		if (g_pDmxFileIO->Unserialize(bytes, nullptr, nullptr, nullptr, kMeshDataFileName, CR_FORCE_COPY, &root))
		{
			CDmElement* element = g_pDataModel->GetElement(root);
			if (CDmeMesh* mesh = g_pDataModel->GetElement<CDmeMesh>(root))
			{
				target->m_pMeshElement = mesh;
				matrix3x4_t identity;
				SetIdentityMatrix3x4(identity);
				ConvertDmeMeshToMeshList(target->m_Meshes, mesh, identity);
			}
			else if (element)
				element->DestroyElementTree(TD_ALL);
		}
	}
	if (target->m_Items.Count() == 0)
		return false;
	target->m_Settings = record;
	target->m_bTerrainMesh = record.m_bTerrainMesh;
	return true;
}
