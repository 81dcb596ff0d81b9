// Element meshes turned into the simple triangle meshes of the mesh utilities: one mesh per material and lightmap
// scale, an interleaved float vertex row laid out from the element mesh's vertex fields.
#pragma once

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CDmElement;
class CDmeMesh;
class CDmeVertexDataBase;
class CMesh;
class KeyValues;
struct MeshAttribute_t;
struct matrix3x4_t;

// Who asked for a conversion; its name goes into the warnings.
struct DmeMeshSource_t
{
	CUtlString m_Name;
};

struct DmeMeshConversionOptions_t
{
	// Bit k: the state's standard field slot k; bit 13: fields that are not standard.
	uint32 m_nFieldMask = ~0u;
	// False: merged meshes of an element mesh with delta states get NoCollapse.
	bool m_bKeepNoCollapse = true;
	// Corners naming the same position value share one vertex (built from the first such corner).
	bool m_bWeldByPosition = false;
	bool m_bMergeByMaterial = true;
	// Appends a one-float attribute "dme_position_map" holding each vertex's position index when the state has
	// cloth data.
	bool m_bPositionMap = false;
	bool m_bIgnoreMaterials = false;

	// Results, appended in order; the caller owns the meshes.
	CUtlVector<CMesh*> m_Meshes;
	CUtlVector<const DmeMeshSource_t*> m_Sources;
};

// One converted field: the state, the field's place in the state's "vertexFormat" and in its field table, and
// whether the state is an extra (delta) state rather than the base state.
struct DmeMeshFieldEntry_t
{
	const CDmeVertexDataBase* m_pState = nullptr;
	int m_nFormatIndex = -1;
	int m_nFieldIndex = -1;
	bool m_bExtraState = false;
};

// Lays the fields out one after the other; nFloats is set to the floats per vertex. False (the layout incomplete)
// when a blend field does not hold joint count x position count values: the message names the field and mesh.
bool BuildMeshVertexLayout(const CUtlVector<DmeMeshFieldEntry_t>& fields, CUtlVector<MeshAttribute_t>& layout, int& nFloats,
	const CDmeMesh* pDmeMesh);

// The "bind" state converted with the default options; false (nothing added) without one or when the mesh's blend
// data does not fit its positions. The meshes are appended to the list; the caller owns them.
bool ConvertDmeMeshToMeshList(CUtlVector<CMesh*>& meshes, CDmeMesh* pDmeMesh, const matrix3x4_t& transform);
// Converts the given base state into options.m_Meshes (positions through the transform, then times the scale); false,
// nothing added, when the layout is refused. Fields of extra (delta) states are not converted: the list is accepted for
// callers and ignored.
bool ConvertDmeMeshToMeshes(DmeMeshConversionOptions_t& options, CDmeMesh* pDmeMesh, const DmeMeshSource_t* pSource,
	CDmeVertexDataBase* pBaseState, const matrix3x4_t& transform, float flPositionScale,
	const CUtlVector<CUtlString>* pExtraStates);

// Int, float and string attributes of the element (its name included) as keys of the block, in attribute order, after
// one subkey per element of "$keyValueChildren". Null element: nothing happens.
void DmeAttributesToKeyValues(const CDmElement* pElement, KeyValues* pKeyValues);
