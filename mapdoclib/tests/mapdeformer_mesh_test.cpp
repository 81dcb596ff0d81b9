// A mesh below a bend deformer is built bent: the builder's copy of the mesh goes through the deformation the
// deformer search finds, and through none while lattice deformers are switched off.
#include "dravikpolymeshtestsupport.h"
#include "maptestfixture.h"

#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/transform/mapdeformersimple.h>
#include <movieobjects/dmemesh.h>
#include <movieobjects/dmevertexdata.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace
{
using namespace DravikMeshTest;

class DeformedMeshBuildTest : public MapWorldTest
{
protected:
	void SetUp() override
	{
		MapWorldTest::SetUp();
		InstallDmxEncodings();
		m_bWasEnabled = GetActiveGameConfig()->m_bLatticeDeformerEnabled;
	}
	void TearDown() override
	{
		GetActiveGameConfig()->m_bLatticeDeformerEnabled = m_bWasEnabled;
		MapWorldTest::TearDown();
	}

	// The bind positions of the mesh as the builder gets it, sorted.
	std::vector<Vector> BuiltPositions(CMapMesh* mesh)
	{
		CUtlVector<BuilderMeshRecord_t> records;
		EXPECT_TRUE(mesh->ConvertMeshForBuilder(0, 0, &records));
		if (records.Count() != 1)
			return {};
		CUtlBuffer buffer;
		buffer.CopyBuffer(records[0].m_MeshData);
		DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
		if (!g_pDmxFileIO->Unserialize(buffer, nullptr, nullptr, nullptr, nullptr, CR_FORCE_COPY, &hRoot))
			return {};
		CDmeMesh* root = g_pDataModel->GetElement<CDmeMesh>(hRoot);
		std::vector<Vector> out;
		if (CDmeVertexData* bind = root ? root->FindBaseState("bind") : nullptr)
		{
			const int field = bind->FindFieldIndex("position$0");
			if (field >= 0)
			{
				const CUtlVector<Vector>& positions = CDmArrayRef<Vector>(bind->GetValueAttribute(field)).Get();
				out.assign(positions.Base(), positions.Base() + positions.Count());
			}
		}
		if (root)
			root->DestroyElementTree();
		std::sort(out.begin(), out.end(), [](const Vector& a, const Vector& b) {
			return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.z < b.z;
		});
		return out;
	}

	bool m_bWasEnabled = false;
};
} // namespace

TEST_F(DeformedMeshBuildTest, MeshBelowABendIsBuiltBentOnlyWhileDeformersAreOn)
{
	auto* bend = static_cast<CMapDeformerSimple*>(NewNode("CMapDeformerSimple", "bend"));
	ASSERT_NE(bend, nullptr);
	ASSERT_TRUE(m_pWorld->AddChild(bend));
	bend->SetSize(Vector(100.0f, 10.0f, 10.0f));
	bend->SetBendAngle(90.0f);
	auto* mesh = CreateMapMesh(DMFILEID_INVALID, "mesh", __FILE__, __LINE__);
	ASSERT_NE(mesh, nullptr);
	ASSERT_TRUE(bend->AddChild(mesh));
	Built_t box = Box(mesh->GetMesh(), Vector(0, 0, 0), Vector(100, 10, 10));
	mesh->GetMesh().AssignMaterialToFaces(box.m_Faces.data(), int(box.m_Faces.size()), "materials/dev/a.zmat");

	GetActiveGameConfig()->m_bLatticeDeformerEnabled = false;
	const std::vector<Vector> straight = BuiltPositions(mesh);
	ASSERT_EQ(straight.size(), 8u);
	EXPECT_EQ(straight.back(), Vector(100.0f, 10.0f, 10.0f));

	GetActiveGameConfig()->m_bLatticeDeformerEnabled = true;
	const std::vector<Vector> bent = BuiltPositions(mesh);
	ASSERT_EQ(bent.size(), 8u);
	// The corners the bend's own evaluation gives.
	CUtlVector<Vector> expected;
	for (const Vector& p : straight)
		expected.AddToTail(p);
	matrix3x4_t local;
	mesh->GetLocalMatrix(local);
	bend->GetDeformer().DeformVertices(local, &expected, nullptr, nullptr);
	std::vector<Vector> sortedExpected(expected.Base(), expected.Base() + expected.Count());
	std::sort(sortedExpected.begin(), sortedExpected.end(), [](const Vector& a, const Vector& b) {
		return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.z < b.z;
	});
	for (size_t i = 0; i < bent.size(); ++i)
	{
		EXPECT_NEAR(bent[i].x, sortedExpected[i].x, 1e-3f) << i;
		EXPECT_NEAR(bent[i].y, sortedExpected[i].y, 1e-3f) << i;
		EXPECT_NEAR(bent[i].z, sortedExpected[i].z, 1e-3f) << i;
	}
	// A quarter turn about z carries the far end (x = 100) round by about the radius 100 / (pi / 2) along y.
	float farthest = 0.0f;
	for (const Vector& p : bent)
		farthest = std::max(farthest, std::fabs(p.y));
	EXPECT_GT(farthest, 60.0f);
}

// The node's boxes follow the bent shape: culling, selection and the parent's bounds see where the mesh is drawn.
TEST_F(DeformedMeshBuildTest, MeshBelowABendHasTheBoundsOfTheBentShape)
{
	auto* bend = static_cast<CMapDeformerSimple*>(NewNode("CMapDeformerSimple", "bend"));
	ASSERT_NE(bend, nullptr);
	ASSERT_TRUE(m_pWorld->AddChild(bend));
	bend->SetSize(Vector(100.0f, 10.0f, 10.0f));
	bend->SetBendAngle(90.0f);
	auto* mesh = CreateMapMesh(DMFILEID_INVALID, "mesh", __FILE__, __LINE__);
	ASSERT_NE(mesh, nullptr);
	ASSERT_TRUE(bend->AddChild(mesh));
	mesh->SetOrigin(Vector(0.0f, 0.0f, 0.0f));
	Box(mesh->GetMesh(), Vector(0, 0, 0), Vector(100, 10, 10));
	matrix3x4_t local;
	mesh->GetLocalMatrix(local);

	// The straight box in the node's parent space, and the same box bent by the deformer's own evaluation.
	const Vector straightMins(0.0f, 0.0f, 0.0f), straightMaxs(100.0f, 10.0f, 10.0f);
	Vector bentMins = straightMins, bentMaxs = straightMaxs;
	bend->GetDeformer().ComputeDeformedBounds(local, bentMins, bentMaxs);
	ASSERT_GT(std::max(std::fabs(bentMins.y), std::fabs(bentMaxs.y)), 60.0f);

	struct BoundsCase_t
	{
		const char* m_pszName;
		bool m_bDeformersOn;
		Vector m_vShift; // the space asked for: the parent's space moved by this
		Vector m_vMins, m_vMaxs;
	};
	const Vector shift(7.0f, -3.0f, 5.0f);
	const BoundsCase_t cases[] = {
		{"deformers off, parent space", false, Vector(0, 0, 0), straightMins, straightMaxs},
		{"deformers on, parent space", true, Vector(0, 0, 0), bentMins, bentMaxs},
		{"deformers on, moved space", true, shift, bentMins + shift, bentMaxs + shift},
	};
	for (const BoundsCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		GetActiveGameConfig()->m_bLatticeDeformerEnabled = c.m_bDeformersOn;
		matrix3x4_t space;
		SetIdentityMatrix3x4(space);
		space.SetColumn(3, c.m_vShift);
		Vector mins, maxs;
		ASSERT_TRUE(mesh->GetBoundsInSpace(space, mins, maxs));
		for (int k = 0; k < 3; ++k)
		{
			EXPECT_NEAR(mins[k], c.m_vMins[k], 1e-2f) << k;
			EXPECT_NEAR(maxs[k], c.m_vMaxs[k], 1e-2f) << k;
		}
	}

	// The box in the mesh's own space bends the same way (the node sits at the origin unturned).
	GetActiveGameConfig()->m_bLatticeDeformerEnabled = true;
	BoundingBox_t parentBox, meshBox;
	mesh->ComputeOwnBounds(parentBox, meshBox);
	for (int k = 0; k < 3; ++k)
	{
		EXPECT_NEAR(meshBox.m_vMinBounds[k], bentMins[k], 1e-2f) << k;
		EXPECT_NEAR(meshBox.m_vMaxBounds[k], bentMaxs[k], 1e-2f) << k;
	}
}

// The bounds of chosen vertices (the selection sets' frames) are those of the bent vertices, then put through the
// asked matrix.
TEST_F(DeformedMeshBuildTest, VertexBoundsBelowABendAreThoseOfTheBentVertices)
{
	auto* bend = static_cast<CMapDeformerSimple*>(NewNode("CMapDeformerSimple", "bend"));
	ASSERT_NE(bend, nullptr);
	ASSERT_TRUE(m_pWorld->AddChild(bend));
	bend->SetSize(Vector(100.0f, 10.0f, 10.0f));
	bend->SetBendAngle(90.0f);
	auto* mesh = CreateMapMesh(DMFILEID_INVALID, "mesh", __FILE__, __LINE__);
	ASSERT_NE(mesh, nullptr);
	ASSERT_TRUE(bend->AddChild(mesh));
	Box(mesh->GetMesh(), Vector(0, 0, 0), Vector(60, 10, 10));
	mesh->SetOrigin(Vector(20.0f, 0.0f, 0.0f));
	matrix3x4_t local;
	mesh->GetLocalMatrix(local);

	// The far end of the box: its four vertices, and where the deformer's own evaluation puts them (in the mesh's
	// space, as the vertices are).
	const CDravikPolyMesh& polyMesh = mesh->GetMesh();
	PolygonMeshHandleList_t farEnd;
	CUtlVector<Vector> straight;
	for (VertexHandle_t h = polyMesh.m_Topology.GetFirstVertex(); polyMesh.m_Topology.IsVertexValid(h);
		 h = polyMesh.m_Topology.GetNextVertex(h))
	{
		const Vector p = Position(polyMesh, h);
		if (p.x > 30.0f)
		{
			farEnd.AddToTail(h);
			straight.AddToTail(p);
		}
	}
	ASSERT_EQ(farEnd.Count(), 4);
	CUtlVector<Vector> bent;
	bent.AddVectorToTail(straight);
	bend->GetDeformer().DeformVertices(local, &bent, nullptr, nullptr);

	const Vector shift(0.0f, 5.0f, -2.0f);
	for (bool bDeformersOn : {false, true})
	{
		SCOPED_TRACE(bDeformersOn);
		GetActiveGameConfig()->m_bLatticeDeformerEnabled = bDeformersOn;
		Vector expectedMins(FLT_MAX, FLT_MAX, FLT_MAX), expectedMaxs(-FLT_MAX, -FLT_MAX, -FLT_MAX);
		for (int i = 0; i < farEnd.Count(); ++i)
		{
			const Vector p = Matrix3x4TransformPoint(local, bDeformersOn ? bent[i] : straight[i]) + shift;
			for (int k = 0; k < 3; ++k)
			{
				expectedMins[k] = std::min(expectedMins[k], p[k]);
				expectedMaxs[k] = std::max(expectedMaxs[k], p[k]);
			}
		}
		matrix3x4_t m;
		SetIdentityMatrix3x4(m);
		m.SetColumn(3, shift);
		Vector mins(FLT_MAX, FLT_MAX, FLT_MAX), maxs(-FLT_MAX, -FLT_MAX, -FLT_MAX);
		mesh->GetTransformedVertexBounds(farEnd, m, mins, maxs);
		for (int k = 0; k < 3; ++k)
		{
			EXPECT_NEAR(mins[k], expectedMins[k], 1e-2f) << k;
			EXPECT_NEAR(maxs[k], expectedMaxs[k], 1e-2f) << k;
		}
	}
	// The bend carries the far end well away from the straight line.
	EXPECT_GT(std::fabs(bent[0].y), 20.0f);
}

// A change of the deformation reaches the bounds the mesh node keeps: they follow the bend as it is changed.
TEST_F(DeformedMeshBuildTest, KeptBoundsFollowAChangedBend)
{
	GetActiveGameConfig()->m_bLatticeDeformerEnabled = true;
	auto* bend = static_cast<CMapDeformerSimple*>(NewNode("CMapDeformerSimple", "bend"));
	ASSERT_NE(bend, nullptr);
	ASSERT_TRUE(m_pWorld->AddChild(bend));
	bend->SetSize(Vector(100.0f, 10.0f, 10.0f));
	auto* mesh = CreateMapMesh(DMFILEID_INVALID, "mesh", __FILE__, __LINE__);
	ASSERT_NE(mesh, nullptr);
	ASSERT_TRUE(bend->AddChild(mesh));
	Box(mesh->GetMesh(), Vector(0, 0, 0), Vector(100, 10, 10));

	for (float flAngle : {0.0f, 90.0f, 45.0f})
	{
		SCOPED_TRACE(flAngle);
		bend->SetBendAngle(flAngle);
		// What the node keeps, against what it would compute now.
		mesh->EnsureBoundsUpToDate(0);
		Vector keptMins, keptMaxs;
		mesh->GetWorldBoundsMinsMaxs(keptMins, keptMaxs);
		matrix3x4_t identity;
		SetIdentityMatrix3x4(identity);
		Vector mins, maxs;
		ASSERT_TRUE(mesh->GetBoundsInSpace(identity, mins, maxs));
		for (int k = 0; k < 3; ++k)
		{
			EXPECT_NEAR(keptMins[k], mins[k], 1e-3f) << k;
			EXPECT_NEAR(keptMaxs[k], maxs[k], 1e-3f) << k;
		}
		if (flAngle == 90.0f)
		{
			EXPECT_GT(std::max(std::fabs(maxs.y), std::fabs(mins.y)), 60.0f);
		}
		else if (flAngle == 0.0f)
		{
			EXPECT_NEAR(maxs.y, 10.0f, 1e-2f);
		}
	}
}
