// The builder conversion of a mesh inside an active lattice deformer: the mesh is handed over bent as the deformer
// bends it, and straight again once deformers are switched off.
#include "deformertestsupport.h"
#include "dravikpolymeshtestsupport.h"

#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmxfileio.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/transform/mapdeformersimple.h>
#include <mathlib/latticedeformer.h>
#include <mathlib/matrix3x4.h>
#include <movieobjects/dmemesh.h>
#include <movieobjects/dmevertexdata.h>

#include <algorithm>

namespace
{
class MapMeshDeformedBuildTest : public DeformerTest
{
protected:
	// The bind positions of the one record's DMX mesh.
	static CUtlVector<Vector> RecordPositions(const BuilderMeshRecord_t& record)
	{
		CUtlVector<Vector> out;
		CUtlBuffer buf;
		buf.CopyBuffer(record.m_MeshData);
		DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
		if (!g_pDmxFileIO->Unserialize(buf, nullptr, nullptr, nullptr, nullptr, CR_FORCE_COPY, &hRoot))
			return out;
		CDmeMesh* root = g_pDataModel->GetElement<CDmeMesh>(hRoot);
		CDmeVertexData* bind = root ? root->FindBaseState("bind") : nullptr;
		const int nPosition = bind ? bind->FindFieldIndex("position$0") : -1;
		if (nPosition >= 0)
			out = CDmArrayRef<Vector>(bind->GetValueAttribute(nPosition)).Get();
		if (root)
			root->DestroyElementTree();
		return out;
	}

	// Whether every position lies within the tolerance of one of the expected points, and the counts agree.
	static bool SamePointSet(const CUtlVector<Vector>& positions, const CUtlVector<Vector>& expected)
	{
		if (positions.Count() != expected.Count())
			return false;
		for (const Vector& p : positions)
		{
			const bool bFound = std::any_of(expected.begin(), expected.end(),
				[&p](const Vector& e) { return (p - e).Length() < 1e-3f; });
			if (!bFound)
				return false;
		}
		return true;
	}
};
} // namespace

TEST_F(MapMeshDeformedBuildTest, AMeshInsideADeformerIsHandedOverBent)
{
	auto* deformer = AddTyped<CMapDeformerSimple>("CMapDeformerSimple", "bend");
	deformer->SetSize(Vector(16, 16, 16));
	deformer->SetBendAngle(90.0f);
	auto* mesh = AddTyped<CMapMesh>("CMapMesh", "box", deformer);
	ASSERT_NE(mesh, nullptr);
	const DravikMeshTest::Built_t built = DravikMeshTest::Box(mesh->GetMesh(), Vector(-4, -4, -4), Vector(4, 4, 4));
	mesh->GetMesh().AssignMaterialToFaces(built.m_Faces.data(), int(built.m_Faces.size()), "materials/dev/a.zmat");
	mesh->SetOrigin(Vector(2, 0, 3));
	ASSERT_EQ(GetActiveDeformerForNode(mesh), &deformer->GetDeformer());

	// The points the deformer makes of the corners, placed by the node's matrix.
	matrix3x4_t local;
	mesh->GetLocalMatrix(local);
	CUtlVector<Vector> straight;
	for (int i = 0; i < 8; ++i)
		straight.AddToTail(Vector(i & 1 ? 4.0f : -4.0f, i & 2 ? 4.0f : -4.0f, i & 4 ? 4.0f : -4.0f));
	CUtlVector<Vector> bent = straight;
	deformer->GetDeformer().DeformVertices(local, &bent, nullptr, nullptr);
	CUtlVector<Vector> expectedBent, expectedStraight;
	float flMoved = 0.0f;
	for (int i = 0; i < 8; ++i)
	{
		expectedBent.AddToTail(Matrix3x4TransformPoint(local, bent[i]));
		expectedStraight.AddToTail(Matrix3x4TransformPoint(local, straight[i]));
		flMoved = std::max(flMoved, (expectedBent[i] - expectedStraight[i]).Length());
	}
	ASSERT_GT(flMoved, 0.01f) << "the bend moves the corners";

	CUtlVector<BuilderMeshRecord_t> records;
	ASSERT_TRUE(mesh->ConvertMeshForBuilder(0, 0, &records));
	EXPECT_TRUE(SamePointSet(RecordPositions(records[0]), expectedBent));

	// Deformers switched off: the conversion places the straight mesh.
	GetActiveGameConfig()->m_bLatticeDeformerEnabled = false;
	records.RemoveAll();
	ASSERT_TRUE(mesh->ConvertMeshForBuilder(0, 0, &records));
	EXPECT_TRUE(SamePointSet(RecordPositions(records[0]), expectedStraight));
	// The node's own mesh stays straight.
	EXPECT_EQ(mesh->GetMesh().GetVertexCount(), 8);
}
