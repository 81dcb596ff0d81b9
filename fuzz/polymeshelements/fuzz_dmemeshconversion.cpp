// A keyvalues2 element mesh converted into a polygon mesh and into triangle meshes; the polygon mesh is then
// converted back into a new element mesh.
#include "../dmx/dmxfuzzmodel.h"

#include <polymeshelements/dmemeshpolygonmesh.h>
#include <polymeshelements/dmemeshtomesh.h>

#include <mathlib/matrix3x4.h>
#include <meshutils/mesh.h>
#include <meshutils/polygonmesh.h>
#include <movieobjects/dmemesh.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// The first byte carries the two conversion flags and the rest is element text, so an empty
	// input has no flags to read and would make size - 1 wrap around.
	if (size < 1 || size > (1 << 16))
		return 0;
	CFuzzDataModel model;
	CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
	// The header is supplied here, so the input spends its bytes on the element text alone.
	buf.PutString("<!-- dmx encoding keyvalues2 4 format dmx 22 -->\n");
	buf.Put(data + 1, static_cast<int>(size - 1));
	DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
	if (!g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, nullptr, CR_DELETE_NEW, &hRoot, DMX_READ_AS_IS))
		return 0;
	CDmeMesh* pDmeMesh = g_pDataModel->GetElement<CDmeMesh>(hRoot);
	if (!pDmeMesh)
		return 0;

	CPolygonMesh mesh;
	ConvertDmeMeshToPolygonMesh(&mesh, pDmeMesh, (data[0] & 1) != 0, (data[0] & 2) != 0);

	matrix3x4_t transform;
	SetIdentityMatrix3x4(transform);
	CUtlVector<CMesh*> meshes;
	ConvertDmeMeshToMeshList(meshes, pDmeMesh, transform);
	// The list holds plain pointers to heap meshes that this function has to free; destroying the
	// vector would not delete them.
	for (CMesh* pMesh : meshes)
		delete pMesh;

	CDmeMesh* pBack = g_pDataModel->GetElement<CDmeMesh>(g_pDataModel->CreateElement("DmeMesh", "back"));
	if (pBack)
		ConvertPolygonMeshToDmeMesh(pBack, &mesh);
	return 0;
}
