// Fuzzes taking over loaded data sets: sizes that disagree are refused, data indices out of range or claimed
// twice never reach a stream, and position reads over the loaded mesh stay inside the data.
#include "storedmeshinput.h"

#include <mathlib/matrix3x4.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
	StoredMeshFuzz::CReader in(pData, nSize);
	const StoredMeshFuzz::Arrays_t arrays = StoredMeshFuzz::Decode(in);
	CPolygonMesh mesh;
	StoredMeshFuzz::Load(mesh, arrays);
	if (!StoredMeshFuzz::LoadData(in, mesh))
		return 0;
	for (int i = 0; i < mesh.GetVertexCount(); ++i)
	{
		const int d = mesh.m_Topology.m_Vertices.m_Records[i].m_nData;
		if (d < -1 || d >= mesh.m_VertexData.GetElementCount())
			abort();
	}
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	PolygonMeshHandleList_t faces;
	mesh.m_Topology.GetAllFaces(faces);
	CUtlVector<Vector> positions;
	for (const FaceHandle_t& hFace : faces)
		mesh.GetFaceVertexPositions(hFace, identity, positions);
	mesh.RemoveInvalidComponents();
	StoredMeshFuzz::RequireConsistent(mesh);
	return 0;
}
