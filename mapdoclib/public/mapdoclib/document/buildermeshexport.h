// A builder mesh as the map builder takes it from the node adapters: the item ids and settings of a builder record,
// its mesh read back as an element tree, and that mesh's bind state as triangle meshes.
#pragma once

#include <mapdoclib/meshes/mapmeshbase.h>
#include <plinth0/utlvector.h>

class CDmeMesh;
class CMesh;

struct BuilderMeshExport_t
{
	BuilderMeshExport_t() = default;
	~BuilderMeshExport_t();
	BuilderMeshExport_t(BuilderMeshExport_t&& other) noexcept;
	BuilderMeshExport_t& operator=(BuilderMeshExport_t&& other) noexcept;
	BuilderMeshExport_t(const BuilderMeshExport_t&) = delete;
	BuilderMeshExport_t& operator=(const BuilderMeshExport_t&) = delete;

	CUtlVector<int32> m_Items;
	// Owned: the element tree is destroyed with the export.
	CDmeMesh* m_pMeshElement = nullptr;
	// Owned; the bind state of m_pMeshElement, untransformed.
	CUtlVector<CMesh*> m_Meshes;
	bool m_bTerrainMesh = false;
	BuilderMeshSettings_t m_Settings;

private:
	void Release();
};

// Copies a builder record into an export that holds no ids yet: the ids, the mesh (unserialised from the record's
// data when the export has no mesh element), the settings and the terrain-mesh flag. False when the export already holds ids, or when the
// record names no ids (its settings are then not copied).
bool CopyBuilderMeshRecord(BuilderMeshExport_t* target, const BuilderMeshRecord_t& record);
