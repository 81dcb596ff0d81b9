// A smart-prop instance's bounds are the boxes of its parts as each part is placed on its own: in node space under the
// node's scale (a lattice seeing it through the placement), and in the world exactly where ComputePartMatrix puts the
// part that is drawn and hit-tested, a fully deformed box deformed in the part's own space and then placed. Checked
// bit for bit on turned and scaled nodes with turned, non-uniformly scaled parts, without deformation, with rigid
// deformation and with full deformation through the parts' own lattice.
#include "smartproptestmodels.h"

#include <mapdoclib/smartprop/smartpropresourceitem.h>
#include <mathlib/latticedeformcontext.h>
#include <mathlib/latticedeformer.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/quaternion.h>
#include <raytrace/raytrace.h>

#include <cfloat>
#include <string>

namespace
{
struct BoundsPlacementCase_t
{
	const char* m_pName;
	QAngle m_NodeAngles;
	Vector m_vNodeScales;
	int32 m_nCrateMode;
	int32 m_nBarrelMode;
	bool m_bOwnLattice;
};

const BoundsPlacementCase_t kBoundsPlacementCases[] = {
	{"plain node, parts undeformed", QAngle(0, 0, 0), Vector(1, 1, 1), SMARTPROP_DEFORMATION_NONE,
		SMARTPROP_DEFORMATION_NONE, false},
	{"turned and scaled node, parts undeformed", QAngle(10, 35, -20), Vector(2, 3, 0.5f), SMARTPROP_DEFORMATION_NONE,
		SMARTPROP_DEFORMATION_NONE, false},
	{"turned node, rigid and full through the own lattice", QAngle(0, 90, 15), Vector(1.5f, 1.5f, 1.5f),
		SMARTPROP_DEFORMATION_RIGID, SMARTPROP_DEFORMATION_FULL, true},
	{"scaled node, full and none beside a lattice", QAngle(-30, 0, 0), Vector(0.5f, 2, 1), SMARTPROP_DEFORMATION_FULL,
		SMARTPROP_DEFORMATION_NONE, true},
	{"full deformation without a lattice", QAngle(5, 5, 5), Vector(1, 1, 1), SMARTPROP_DEFORMATION_FULL,
		SMARTPROP_DEFORMATION_RIGID, false},
};

// A lattice round the parts with one corner pulled far out, so that deformed boxes differ from placed ones.
CLatticeDeformer BentLattice()
{
	CLatticeDeformer lattice;
	lattice.SetSize(Vector(64, 64, 64), false);
	lattice.SetNumDivisions(2, 1, 1);
	lattice.SetInterpolationMode(CLatticeDeformer::LINEAR);
	const int last = lattice.GetControlPointCount() - 1;
	lattice.SetControlPoint(last, lattice.GetControlPoint(last) + Vector(20, -12, 30));
	lattice.SetLocalToWorld(CTransform(Vector(4, -2, 8), 1.0f, Quaternion(0.0f, 0.0f, 0.0f, 1.0f)));
	return lattice;
}

void Grow(Vector& mins, Vector& maxs, const Vector& boxMins, const Vector& boxMaxs)
{
	for (int axis = 0; axis < 3; ++axis)
	{
		mins[axis] = boxMins[axis] < mins[axis] ? boxMins[axis] : mins[axis];
		maxs[axis] = boxMaxs[axis] > maxs[axis] ? boxMaxs[axis] : maxs[axis];
	}
}

// A fully deformed box is deformed in the part's own space (the lattice given the part's world matrix), then placed.
void PartBox(const SmartPropPart_t& part, const Vector& mins, const Vector& maxs, const matrix3x4_t& matrix,
	const CLatticeDeformer* full, const matrix3x4_t& partToWorld, Vector& outMins, Vector& outMaxs)
{
	Vector boxMins = mins, boxMaxs = maxs;
	if (full && part.m_nDeformationMode == SMARTPROP_DEFORMATION_FULL)
		full->ComputeDeformedBounds(partToWorld, boxMins, boxMaxs);
	TransformAABB(matrix, boxMins, boxMaxs, outMins, outMaxs);
}
} // namespace

class SmartPropBoundsPlacementTest : public SmartPropModelDocTest
{
};

TEST_F(SmartPropBoundsPlacementTest, BoundsAreThePartsPlacedOneByOne)
{
	for (const BoundsPlacementCase_t& test : kBoundsPlacementCases)
	{
		SCOPED_TRACE(test.m_pName);
		NewDocument();
		CMapSmartProp* node = AddSmartProp("crates", "smartprops/crates.zsmart");
		ASSERT_NE(node, nullptr);
		node->SetOriginValue(Vector(100, -40, 12));
		node->SetAnglesValue(test.m_NodeAngles);
		node->SetScalesValue(test.m_vNodeScales);
		node->PostUpdate(MAPNODE_NOTIFY_TRANSFORMED);
		RunProceduralPass();
		CMapSmartPropInstance* instance = node->GetOwnInstance();
		ASSERT_NE(instance, nullptr);
		ASSERT_EQ(instance->GetPartCount(), 2);
		ASSERT_EQ(instance->GetItemCount(), 2);

		// Both parts turned and stretched unevenly, each with its deformation mode and, when asked, the lattice.
		CSmartPropPartSet& output = instance->GetOutput();
		const int32 lattice = test.m_bOwnLattice ? output.AddDeformer(BentLattice()) : -1;
		const int32 modes[2] = {test.m_nCrateMode, test.m_nBarrelMode};
		for (int i = 0; i < 2; ++i)
		{
			SmartPropPart_t& part = output.m_Parts[i];
			QAngle turn(15.0f + 20.0f * float(i), -40.0f, 25.0f * float(i));
			part.m_Transform.m_orientation = AnglesToQuaternion(turn);
			part.m_Transform.m_flScale = 1.25f;
			part.m_vNonUniformScale = Vector(1.0f, 2.0f - float(i), 0.75f);
			part.m_nDeformationMode = modes[i];
			part.m_nDeformerIndex = lattice;
		}

		Vector mins, maxs;
		ASSERT_TRUE(instance->ComputeBounds(mins, maxs));

		// The expected boxes, part by part through the instance's own part placement.
		Vector localMins(FLT_MAX, FLT_MAX, FLT_MAX), localMaxs(-FLT_MAX, -FLT_MAX, -FLT_MAX);
		Vector worldMins = localMins, worldMaxs = localMaxs;
		const CTransform nodeSpace(Vector(0, 0, 0), node->GetScalesValue().x, Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
		for (int i = 0; i < instance->GetPartCount(); ++i)
		{
			const SmartPropPart_t& part = *instance->GetPart(i);
			Vector partMins, partMaxs;
			instance->GetItem(i)->GetBounds(partMins, partMaxs);
			Grow(partMins, partMaxs, Vector(0, 0, 0), Vector(0, 0, 0));

			CLatticeDeformer storage;
			const CLatticeDeformer* deformer = instance->GetPartDeformer(part, storage);
			if (test.m_bOwnLattice && part.m_nDeformationMode != SMARTPROP_DEFORMATION_NONE)
			{
				ASSERT_NE(deformer, nullptr);
			}
			// Node space seen by the lattice through the placement's rigid matrix.
			CTransform placement;
			instance->GetInstanceTransform(placement);
			matrix3x4_t nodeToWorld, matrix, partToWorld;
			SmartPropTransformMatrix(CTransform(placement.m_vPosition, 1.0f, placement.m_orientation), nodeToWorld);
			part.ComputeWorldMatrix(nodeSpace, nullptr, matrix);
			if (deformer && part.m_nDeformationMode == SMARTPROP_DEFORMATION_RIGID)
				matrix = CLatticeDeformContext(deformer, nodeToWorld).DeformMatrix(matrix);
			ConcatMatrices3x4(nodeToWorld, matrix, partToWorld);
			Vector boxMins, boxMaxs;
			PartBox(part, partMins, partMaxs, matrix, deformer, partToWorld, boxMins, boxMaxs);
			Grow(localMins, localMaxs, boxMins, boxMaxs);

			CLatticeDeformer placedStorage;
			const CLatticeDeformer* full = nullptr;
			instance->ComputePartMatrix(part, matrix, &full, placedStorage);
			PartBox(part, partMins, partMaxs, matrix, full, matrix, boxMins, boxMaxs);
			Grow(worldMins, worldMaxs, boxMins, boxMaxs);
		}
		for (int axis = 0; axis < 3; ++axis)
		{
			EXPECT_EQ(mins[axis], localMins[axis]) << "axis " << axis;
			EXPECT_EQ(maxs[axis], localMaxs[axis]) << "axis " << axis;
			EXPECT_EQ(instance->GetWorldMins()[axis], worldMins[axis]) << "axis " << axis;
			EXPECT_EQ(instance->GetWorldMaxs()[axis], worldMaxs[axis]) << "axis " << axis;
		}
	}
}

namespace
{
// Models of three sizes placed in turn, so that neighbouring parts never share a model and two parts of one model lie
// apart: each part must be bounded by its own model's box.
std::string BoundsOfManyModelsDefinition(const char* third = "models/props/flat.zmdl")
{
	const char* const models[] = {"models/props/crate.zmdl", "models/props/tall.zmdl", third};
	std::string text = "<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
					   "format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n{ m_nContentVersion = 2 "
					   "m_Children = [\n";
	for (int i = 0; i < 7; ++i)
	{
		text += "{ _class = \"CSmartPropElement_Model\" m_nElementID = " + std::to_string(i + 1) + " m_sModelName = \"" +
			models[(i * 2) % 3] + "\" m_Modifiers = [ { _class = \"CSmartPropOperation_Translate\" m_vPosition = [ " +
			std::to_string(i * 40) + ".0, " + std::to_string((i % 2) * 30) + ".0, 0.0 ] } ] },\n";
	}
	return text + "] }\n";
}
} // namespace

TEST_F(SmartPropBoundsPlacementTest, PartsOfSeveralModelsAreBoundedEachByItsOwnModel)
{
	AddModel("models/props/tall.zmdl", {{6}}, Vector(-2, -3, -40), Vector(5, 4, 90));
	AddModel("models/props/flat.zmdl", {{6}}, Vector(-30, -1, -1), Vector(70, 1, 2));
	m_Files.Set("smartprops/manymodels.zsmart", BoundsOfManyModelsDefinition().c_str());
	NewDocument();
	CMapSmartProp* node = AddSmartProp("models", "smartprops/manymodels.zsmart");
	ASSERT_NE(node, nullptr);
	node->SetOriginValue(Vector(-20, 64, 8));
	node->SetAnglesValue(QAngle(0, 30, 10));
	node->SetScalesValue(Vector(2, 2, 2));
	node->PostUpdate(MAPNODE_NOTIFY_TRANSFORMED);
	RunProceduralPass();
	CMapSmartPropInstance* instance = node->GetOwnInstance();
	ASSERT_NE(instance, nullptr);
	ASSERT_EQ(instance->GetPartCount(), 7);
	ASSERT_EQ(instance->GetItemCount(), 7);

	Vector mins, maxs;
	ASSERT_TRUE(instance->ComputeBounds(mins, maxs));

	Vector localMins(FLT_MAX, FLT_MAX, FLT_MAX), localMaxs(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	Vector worldMins = localMins, worldMaxs = localMaxs;
	const CTransform nodeSpace(Vector(0, 0, 0), node->GetScalesValue().x, Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
	for (int i = 0; i < instance->GetPartCount(); ++i)
	{
		const SmartPropPart_t& part = *instance->GetPart(i);
		ASSERT_NE(instance->GetItem(i), nullptr);
		Vector partMins, partMaxs;
		instance->GetItem(i)->GetBounds(partMins, partMaxs);
		Grow(partMins, partMaxs, Vector(0, 0, 0), Vector(0, 0, 0));
		matrix3x4_t matrix;
		part.ComputeWorldMatrix(nodeSpace, nullptr, matrix);
		Vector boxMins, boxMaxs;
		TransformAABB(matrix, partMins, partMaxs, boxMins, boxMaxs);
		Grow(localMins, localMaxs, boxMins, boxMaxs);
		CLatticeDeformer storage;
		const CLatticeDeformer* full = nullptr;
		instance->ComputePartMatrix(part, matrix, &full, storage);
		ASSERT_EQ(full, nullptr);
		TransformAABB(matrix, partMins, partMaxs, boxMins, boxMaxs);
		Grow(worldMins, worldMaxs, boxMins, boxMaxs);
	}
	// The tall model reaches 90 up and the flat one 70 along: the bounds show both.
	EXPECT_GT(maxs.z - mins.z, 2.0f * 120.0f);
	for (int axis = 0; axis < 3; ++axis)
	{
		EXPECT_EQ(mins[axis], localMins[axis]) << "axis " << axis;
		EXPECT_EQ(maxs[axis], localMaxs[axis]) << "axis " << axis;
		EXPECT_EQ(instance->GetWorldMins()[axis], worldMins[axis]) << "axis " << axis;
		EXPECT_EQ(instance->GetWorldMaxs()[axis], worldMaxs[axis]) << "axis " << axis;
	}
}

// The trace geometry holds a box of six quads for each part whose model is loaded, in its own model's size; parts of
// a model that is missing, placed between them, add nothing.
TEST_F(SmartPropBoundsPlacementTest, TraceGeometryBoxesEachPartByItsOwnLoadedModel)
{
	AddModel("models/props/tall.zmdl", {{6}}, Vector(-2, -3, -40), Vector(5, 4, 90));
	m_Files.Set("smartprops/somemissing.zsmart", BoundsOfManyModelsDefinition("models/props/missing.zmdl").c_str());
	NewDocument();
	CMapSmartProp* node = AddSmartProp("models", "smartprops/somemissing.zsmart");
	ASSERT_NE(node, nullptr);
	RunProceduralPass();
	CMapSmartPropInstance* instance = node->GetOwnInstance();
	ASSERT_NE(instance, nullptr);
	ASSERT_EQ(instance->GetPartCount(), 7);
	ASSERT_EQ(instance->GetItemCount(), 7);
	instance->RebuildRaytraceEnvironment();
	const RayTracingEnvironment& environment = instance->RaytraceEnvironment();

	// Parts 0, 3 and 6 place the crate, 2 and 5 the tall model, 1 and 4 the missing one; each box is twelve triangles.
	int loaded = 0;
	Vector mins(FLT_MAX, FLT_MAX, FLT_MAX), maxs(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	for (int i = 0; i < instance->GetPartCount(); ++i)
	{
		const CBaseToolsModelInstance* model = instance->GetItem(i) ? instance->GetItem(i)->GetModelInstance() : nullptr;
		if (!model || !model->GetModel())
			continue;
		++loaded;
		Vector partMins, partMaxs;
		model->GetBounds(partMins, partMaxs);
		matrix3x4_t matrix;
		instance->GetPart(i)->ComputeWorldMatrix(CTransform(), nullptr, matrix);
		Vector boxMins, boxMaxs;
		TransformAABB(matrix, partMins, partMaxs, boxMins, boxMaxs);
		Grow(mins, maxs, boxMins, boxMaxs);
	}
	EXPECT_EQ(loaded, 5);
	EXPECT_EQ(environment.m_Triangles.Count(), 12 * loaded);
	for (int axis = 0; axis < 3; ++axis)
	{
		EXPECT_NEAR(environment.m_vMins[axis], mins[axis], 1e-3f) << "axis " << axis;
		EXPECT_NEAR(environment.m_vMaxs[axis], maxs[axis], 1e-3f) << "axis " << axis;
	}
	EXPECT_NEAR(environment.m_vMaxs.z, 90.0f, 1e-3f);
}
