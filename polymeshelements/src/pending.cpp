// Entry points whose bodies are still being written: each refuses its input for now.
#include <polymeshelements/dmemeshpolygonmesh.h>
#include <polymeshelements/dmemeshtomesh.h>
#include <polymeshelements/dmepolygonmesh.h>


bool BuildMeshVertexLayout(const CUtlVector<DmeMeshFieldEntry_t>&, CUtlVector<MeshAttribute_t>&, int& nFloats, const CDmeMesh*)
{
	nFloats = 0;
	return false;
}
bool ConvertDmeMeshToMeshList(CUtlVector<CMesh*>&, CDmeMesh*, const matrix3x4_t&) { return false; }
bool ConvertDmeMeshToMeshes(DmeMeshConversionOptions_t&, CDmeMesh*, const DmeMeshSource_t*, CDmeVertexDataBase*,
	const matrix3x4_t&, float, const CUtlVector<CUtlString>*)
{
	return false;
}
void DmeAttributesToKeyValues(const CDmElement*, KeyValues*) {}
