// The box mesh of the post-processing volume gets fresh texture axes in the fixed-pair mode: the u axis is fixed by
// the base axis of the face (x for the floor, ceiling and the faces looking along x, y for the faces looking along
// y), the v axis is the base axis's own.
#include "entitytestsupport.h"
#include "zmftozmaptestsupport.h"

#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vmatrix.h>

#include <cmath>
#include <memory>

namespace
{
class PostProcessVolumeAxesTest : public ZmfConverterTest
{
protected:
	void SetUp() override
	{
		ZmfConverterTest::SetUp();
		m_pConverter = std::make_unique<CZMFtoZMAP>();
		m_pConverter->m_pDoc = NewDocument("volume.zmap");
	}
	void TearDown() override
	{
		m_pConverter.reset();
		if (m_pBlock)
			m_pBlock->deleteThis();
		ZmfConverterTest::TearDown();
	}

	std::unique_ptr<CZMFtoZMAP> m_pConverter;
	KeyValues* m_pBlock = nullptr;
};

bool Near(const Vector& a, const Vector& b)
{
	return (a - b).Length() < 1e-4f;
}
} // namespace

TEST_F(PostProcessVolumeAxesTest, BoxFacesTakeTheFixedPairOfTheirBaseAxis)
{
	m_pBlock = ZmfEntityBlock("\"classname\" \"color_correction\" \"spawnflags\" \"1\" \"origin\" \"0 0 0\" "
							  "\"filename\" \"\"");
	ASSERT_TRUE(m_pConverter->HandleColorCorrectionEntity(m_pBlock));
	CMapNode* volume = m_pConverter->m_pPostProcessVolume;
	ASSERT_NE(volume, nullptr);
	CMapMesh* node = nullptr;
	for (int i = 0; i < volume->GetChildCount() && !node; ++i)
		node = dynamic_cast<CMapMesh*>(volume->GetChild(i));
	ASSERT_NE(node, nullptr);

	const CDravikPolyMesh& mesh = node->GetMesh();
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	int nFaces = 0;
	for (FaceHandle_t h = mesh.GetFirstFace(); mesh.m_Topology.IsFaceHandleValid(h); h = mesh.GetNextFace(h), ++nFaces)
	{
		VPlane plane;
		mesh.ComputeFacePlane(h, identity, plane);
		const Vector n = plane.m_Normal;
		// Floor and ceiling: u along x, v along -y; the faces looking along x or y: v along -z, u along x for the
		// faces looking along x and along y for those looking along y.
		Vector expectedU(1, 0, 0), expectedV(0, 0, -1);
		if (std::fabs(n.z) > 0.5f)
			expectedV = Vector(0, -1, 0);
		else if (std::fabs(n.y) > 0.5f)
			expectedU = Vector(0, 1, 0);
		Vector4D u, v;
		Vector2D scale;
		mesh.GetFaceTextureParameters(h, 0, &u, &v, &scale);
		EXPECT_TRUE(Near(Vector(u.x, u.y, u.z), expectedU))
			<< "normal " << n.x << " " << n.y << " " << n.z << ": u " << u.x << " " << u.y << " " << u.z;
		EXPECT_TRUE(Near(Vector(v.x, v.y, v.z), expectedV))
			<< "normal " << n.x << " " << n.y << " " << n.z << ": v " << v.x << " " << v.y << " " << v.z;
	}
	EXPECT_EQ(nFaces, 6);
}
