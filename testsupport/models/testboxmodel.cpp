#include <modeltestsupport/testboxmodel.h>
#include <modeltestsupport/testmodels.h>
#include <modeltestsupport/testtriangles.h>
#include <modeltestsupport/transformchecks.h>

#include <toolrenderutils/modellib/modelbuilder.h>

namespace modeltest
{
void FillTestBoxModelRecord(CModelBuilder& record, const Vector& mins, const Vector& maxs, ResourceHandle_t material)
{
	// Corner i takes maxs on the axes of its set bits (bit 0 x, bit 1 y, bit 2 z).
	std::vector<MeshTriangleVertex_t> corners;
	for (int i = 0; i < 8; ++i)
		corners.push_back(MakeTestVertex(
			Vector(i & 1 ? maxs.x : mins.x, i & 2 ? maxs.y : mins.y, i & 4 ? maxs.z : mins.z), {{0, 1.0f}}));
	// Two triangles per face, wound counter-clockwise seen from outside.
	const std::vector<int32> indices = {
		0, 2, 3, 0, 3, 1, // -z
		4, 5, 7, 4, 7, 6, // +z
		0, 1, 5, 0, 5, 4, // -y
		2, 6, 7, 2, 7, 3, // +y
		0, 4, 6, 0, 6, 2, // -x
		1, 3, 7, 1, 7, 5, // +x
	};
	RenderMeshRef_t mesh("box");
	SetMeshSkeleton(*mesh, {{"root", nullptr, At(0, 0, 0)}});
	AddTestTriangleData(*mesh, corners, indices, material);
	mesh->m_vMins = mins;
	mesh->m_vMaxs = maxs;
	record.AddRenderMesh(mesh.Get(), ~0ull, 0x1);
}

const CModel* CreateTestBoxModel(CScopedToolMeshSystem& meshes, const char* name, const Vector& mins,
	const Vector& maxs, ResourceHandle_t material)
{
	CModelBuilder record;
	FillTestBoxModelRecord(record, mins, maxs, material);
	return meshes.Get().GetModel(meshes.CreateModel(name, record));
}
} // namespace modeltest
