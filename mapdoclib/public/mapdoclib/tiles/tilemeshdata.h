// The stored form of a tile mesh's face records: one data element, filled just before the node is saved and read
// once after a load. Faces are named by their dense position in the mesh's face array; property names and values
// share one string pool.
#pragma once

#include <datamodel/dmelement.h>
#include <datamodel/dmvar.h>
#include <mapdoclib/nodes/mapatom.h>
#include <plinth0/color.h>
#include <plinth0/utlsymbollarge.h>

class CTileMeshFaceManager;
class CTileSetMapManager;

class CDmeTileMesh : public CDmElement
{
	DECLARE_MAP_ELEMENT_CLASS(CDmeTileMesh, CDmElement)
	void OnConstruction() override;

	CDmArrayVar<int> m_FaceIds;
	CDmArrayVar<int> m_TileSetAssignments;
	CDmArrayVar<int> m_MaterialSetAssignments;
	CDmArrayVar<Color> m_FaceTintColors;
	CDmArrayVar<int> m_TileConfiguration;
	CDmArrayVar<int> m_PropertyNameIndices;
	CDmArrayVar<int> m_PropertyValueIndices;
	CDmArrayVar<CUtlSymbolLarge> m_PropertyStrings;
};

// The element type name the element factory knows it by.
constexpr const char* kTileMeshDataElementType = "CDmeTileMesh";

// Rewrites all eight arrays from the manager's records whose faces are still live, in ascending face index.
void WriteTileMeshData(CTileMeshFaceManager* manager, CDmeTileMesh* element);
// Creates or updates the face records from the element, then (outside a managed world) dresses every face keeping
// current tiles. Arrays are read only to their own lengths; bad indices and counts are skipped, never followed.
void ReadTileMeshData(CTileMeshFaceManager* manager, CDmeTileMesh* element, CTileSetMapManager* mapManager);
