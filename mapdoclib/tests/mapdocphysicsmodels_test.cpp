// Physics bodies of model nodes through a recording physics system: single bodies and aggregates from the model's
// physics data, the part's shapes rebuilt for a scale, collision attributes and surfaces from the data's tables,
// cloth, the simulated pose read back and set on the node, render-mesh bodies, tessellated spheres and capsules, and
// model entities in the document physics world (membership, reset and wake, pins on aggregate bodies).
#include "mapdocphysicstestsupport.h"
#include "modelhelpertestsupport.h"

#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/entities/modelhelper.h>
#include <mapdoclib/instances/mapphysicspin.h>
#include <gamedata/gamedataclass.h>
#include <mathlib/latticedeformer.h>
#include <toolrenderutils/bonepose.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
matrix3x4_t PhysModelTranslation(const Vector& v)
{
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	m.SetColumn(3, v);
	return m;
}

PhysicsModelShapeInfo_t PhysModelInfo(int32 attributes, int32 surface)
{
	PhysicsModelShapeInfo_t info;
	info.m_nCollisionAttributeIndex = attributes;
	info.m_nSurfaceIndex = surface;
	return info;
}

BoneTransform_t PhysModelBone(const Vector& position)
{
	BoneTransform_t bone;
	bone.m_Values[0] = position.x;
	bone.m_Values[1] = position.y;
	bone.m_Values[2] = position.z;
	return bone;
}

void PhysModelExpectVector(const Vector& actual, const Vector& expected, const char* what)
{
	EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
	EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
	EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}
} // namespace

// A model with physics data, an instance of it and an entity node to carry poses, over the recording physics system.
class PhysModelTest : public DocPhysicsTest
{
protected:
	void SetUp() override
	{
		DocPhysicsTest::SetUp();
		m_Model.m_Name = "models/physbox.zmdl";
		m_Model.m_pPhysicsData = &m_Data;
		m_pNode = MakeNode("CMapGameDataNode", "prop");
		m_pDoc->AddObject(m_pNode, nullptr);
		m_StaticProp.SetName("prop_static");
		m_StaticProp.SetMetaDataBool("static_prop", true);
		m_Dynamic.SetName("prop_dynamic");
		SetToolResourceSystem(&m_Resources);
		m_Instance.Init(0, "");
		m_Instance.SetModel(m_Resources.Add("models/physbox.zmdl", &m_Model, true));
		m_Input.m_pInstance = &m_Instance;
		SetIdentityMatrix3x4(m_Input.m_LatticeFrame);
	}
	void TearDown() override
	{
		m_Instance.SetModel(nullptr);
		SetToolResourceSystem(nullptr);
		DocPhysicsTest::TearDown();
	}
	// One part named "root" with a sphere (center (0, 0, 1), radius 1), a unit-cube hull and a capsule.
	void PhysModelOnePart()
	{
		PhysicsModelPart_t& part = m_Data.m_Parts[m_Data.m_Parts.AddToTail()];
		part.m_Name = "root";
		PhysicsModelSphere_t& sphere = part.m_Spheres[part.m_Spheres.AddToTail()];
		sphere.m_vCenter = Vector(0, 0, 1);
		sphere.m_flRadius = 1.0f;
		PhysicsModelCapsule_t& capsule = part.m_Capsules[part.m_Capsules.AddToTail()];
		capsule.m_vStart = Vector(0, 0, 0);
		capsule.m_vEnd = Vector(0, 0, 2);
		capsule.m_flRadius = 0.5f;
		PhysicsModelHull_t& hull = part.m_Hulls[part.m_Hulls.AddToTail()];
		hull.m_hHull = m_Physics.MakeModelHull({Vector(0, 0, 0), Vector(1, 1, 1)});
	}
	PhysicsModelPart_t& PhysModelAddPart(const char* name)
	{
		PhysicsModelPart_t& part = m_Data.m_Parts[m_Data.m_Parts.AddToTail()];
		part.m_Name = name;
		return part;
	}
	CPhysRecorder::Shape_t* PhysModelShape(CMapDocPhysicsBody& record, int32 type, int nth = 0)
	{
		for (CPhysRecorder::Shape_t* shape : CPhysRecorder::B(record.GetBody())->m_Shapes)
		{
			if (shape->m_nType == type && nth-- == 0)
				return shape;
		}
		return nullptr;
	}

	CTestToolResources m_Resources;
	CModelAccess m_Model;
	PhysicsModelData_t m_Data;
	CBaseToolsModelInstance m_Instance;
	CGameDataClass m_StaticProp;
	CGameDataClass m_Dynamic;
	MapDocPhysicsInput_t m_Input;
	CMapNode* m_pNode = nullptr;
};

TEST_F(PhysModelTest, PartsAndConstraintsChooseASingleBodyOrAnAggregate)
{
	struct Case_t
	{
		int m_nParts;
		int32 m_nConstraints;
		bool m_bBody;
		bool m_bAggregate;
	};
	const Case_t cases[] = {
		{1, 0, true, false},
		{2, 0, false, true},
		{1, 1, false, true},
		{0, 0, false, false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_nParts * 10 + c.m_nConstraints);
		m_Data = PhysicsModelData_t();
		for (int p = 0; p < c.m_nParts; ++p)
			PhysModelAddPart(p == 0 ? "root" : "arm");
		m_Data.m_nConstraintCount = c.m_nConstraints;
		m_Physics.m_nAggregateInteractsAs = 0x20;
		{
			CMapDocPhysicsBody record(m_Physics.World());
			record.UpdateFromModel(m_Input, m_pNode, 0, 0, "(1) prop");
			EXPECT_EQ(record.GetBody() != nullptr, c.m_bBody);
			EXPECT_EQ(record.GetAggregate() != nullptr, c.m_bAggregate);
			if (record.GetBody())
			{
				EXPECT_EQ(CPhysRecorder::B(record.GetBody())->m_nMotion, PHYSICS_MOTION_STATIC);
				EXPECT_EQ(CPhysRecorder::B(record.GetBody())->m_Name, "(1) prop");
				EXPECT_EQ(CPhysRecorder::B(record.GetBody())->m_pUser, &record);
			}
			if (CPhysRecorder::Aggregate_t* aggregate = CPhysRecorder::A(record.GetAggregate()))
			{
				EXPECT_EQ(aggregate->m_nGroup, -1);
				EXPECT_EQ(aggregate->m_nFlags, 3);
				// Group 4 and the first part's interaction bits; no class leaves them as they are.
				EXPECT_EQ(aggregate->m_Attributes.m_nCollisionGroup, 4);
				EXPECT_EQ(aggregate->m_Attributes.m_nInteractsAs, 0x20u);
				EXPECT_EQ(aggregate->m_Bodies.size(), size_t(c.m_nParts));
			}
			// The data is held while the record keeps it, and only then.
			EXPECT_EQ(m_Physics.m_ModelRefs[&m_Data], 1);
		}
		EXPECT_EQ(m_Physics.m_ModelRefs[&m_Data], 0);
		EXPECT_TRUE(m_Physics.LiveBodies().empty());
		EXPECT_TRUE(m_Physics.LiveAggregates().empty());
	}
}

TEST_F(PhysModelTest, AModelWithoutPhysicsDataOrInstanceMakesNothing)
{
	m_Model.m_pPhysicsData = nullptr;
	CMapDocPhysicsBody record(m_Physics.World());
	record.UpdateFromModel(m_Input, m_pNode, MAP_PHYSICS_CHANGE_TRANSFORM | MAP_PHYSICS_CHANGE_GEOMETRY, 0, "x");
	MapDocPhysicsInput_t noInstance;
	record.UpdateFromModel(noInstance, m_pNode, MAP_PHYSICS_CHANGE_GEOMETRY, 0, "x");
	EXPECT_EQ(record.GetBody(), nullptr);
	EXPECT_TRUE(m_Physics.m_Bodies.empty());
	EXPECT_TRUE(m_Physics.m_ModelRefs.empty());
}

TEST_F(PhysModelTest, ScaleDecidesWhetherThePartsOwnShapesAreUsed)
{
	struct Case_t
	{
		const char* m_pName;
		bool m_bStaticProp;
		Vector m_vScale;
		bool m_bOwnHull;
		// The hull's far corner after scaling (own hulls keep (1, 1, 1) and carry the scale on the shape).
		Vector m_vCorner;
		float m_flShapeScale;
		float m_flSphereRadius;
		Vector m_vSphereCenter;
	};
	const Case_t cases[] = {
		{"static prop, nearly uniform", true, Vector(2, 2, 2.00001f), true, Vector(1, 1, 1), 2.0f, 2.0f, Vector(0, 0, 1)},
		{"static prop, stretched", true, Vector(2, 2, 3), false, Vector(2, 2, 3), 1.0f, 2.0f, Vector(0, 0, 3)},
		// Any other class takes the largest component for all three axes.
		{"dynamic, stretched", false, Vector(2, 2, 3), true, Vector(1, 1, 1), 3.0f, 3.0f, Vector(0, 0, 1)},
		{"dynamic, mirrored", false, Vector(-4, 1, 1), true, Vector(1, 1, 1), 4.0f, 4.0f, Vector(0, 0, 1)},
	};
	PhysModelOnePart();
	const HPhysicsHull ownHull = m_Data.m_Parts[0].m_Hulls[0].m_hHull;
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		m_Input.m_pClass = c.m_bStaticProp ? &m_StaticProp : &m_Dynamic;
		m_Input.m_vScale = c.m_vScale;
		CMapDocPhysicsBody record(m_Physics.World());
		record.UpdateFromModel(m_Input, m_pNode, 0, 0, "x");
		ASSERT_NE(record.GetBody(), nullptr);
		CPhysRecorder::Shape_t* hull = PhysModelShape(record, PHYSICS_SHAPE_HULL);
		ASSERT_NE(hull, nullptr);
		EXPECT_EQ(hull->m_pHull == reinterpret_cast<CPhysRecorder::Hull_t*>(ownHull), c.m_bOwnHull);
		EXPECT_EQ(record.GetCreatedHullCount(), c.m_bOwnHull ? 0 : 1);
		EXPECT_FLOAT_EQ(hull->m_flHullScale, c.m_flShapeScale);
		PhysModelExpectVector(hull->m_pHull->m_Corners[7], c.m_vCorner, "hull corner");
		CPhysRecorder::Shape_t* sphere = PhysModelShape(record, PHYSICS_SHAPE_SPHERE);
		ASSERT_NE(sphere, nullptr);
		EXPECT_FLOAT_EQ(sphere->m_flRadius, c.m_flSphereRadius);
		PhysModelExpectVector(sphere->m_vPoints[0], c.m_vSphereCenter, "sphere centre");
		EXPECT_EQ(CPhysRecorder::B(record.GetBody())->m_nFinished, 1);
	}
}

TEST_F(PhysModelTest, ARestTransformPerPartScalesThePartInModelSpace)
{
	PhysModelOnePart();
	m_Data.m_RestTransforms.AddToTail(PhysModelTranslation(Vector(10, 0, 0)));
	m_Input.m_pClass = &m_StaticProp;
	m_Input.m_vScale = Vector(2, 1, 1);
	m_Input.m_vPosition = Vector(0, 0, 5);
	CMapDocPhysicsBody record(m_Physics.World());
	record.UpdateFromModel(m_Input, m_pNode, 0, 0, "x");
	ASSERT_NE(record.GetBody(), nullptr);
	// The body stands at the input's placement composed with the part's rest transform.
	PhysModelExpectVector(CPhysRecorder::B(record.GetBody())->m_vPosition, Vector(10, 0, 5), "body");
	// inverse(rest) x scale x rest: the corner (1, 1, 1) becomes (2 x 11 - 10, 1, 1).
	CPhysRecorder::Shape_t* hull = PhysModelShape(record, PHYSICS_SHAPE_HULL);
	ASSERT_NE(hull, nullptr);
	PhysModelExpectVector(hull->m_pHull->m_Corners[7], Vector(12, 1, 1), "hull corner");
	CPhysRecorder::Shape_t* capsule = PhysModelShape(record, PHYSICS_SHAPE_CAPSULE);
	ASSERT_NE(capsule, nullptr);
	PhysModelExpectVector(capsule->m_vPoints[0], Vector(10, 0, 0), "capsule start");
	EXPECT_FLOAT_EQ(capsule->m_flRadius, 1.0f);
}

TEST_F(PhysModelTest, ShapesTakeTheirAttributesAndSurfacesFromTheDataTables)
{
	PhysicsModelPart_t& part = PhysModelAddPart("root");
	part.m_Spheres.AddToTail(PhysicsModelSphere_t{Vector(0, 0, 0), 1.0f, PhysModelInfo(1, 1)});
	// An attribute index outside the table falls back to the data's default record.
	part.m_Spheres.AddToTail(PhysicsModelSphere_t{Vector(0, 0, 0), 1.0f, PhysModelInfo(7, 0)});
	PhysicsCollisionAttributes_t first, second;
	first.m_nCollisionGroup = 2;
	first.m_nInteractsAs = 0x400 | 0x1;
	second.m_nCollisionGroup = 3;
	second.m_nInteractsAs = 0x400 | 0x2;
	m_Data.m_CollisionAttributes.AddToTail(first);
	m_Data.m_CollisionAttributes.AddToTail(second);
	m_Data.m_nDefaultCollisionAttributes = 0;
	PhysicsModelSurface_t surface;
	surface.m_Block[3] = 33;
	m_Data.m_Surfaces.AddToTail(PhysicsModelSurface_t());
	m_Data.m_Surfaces.AddToTail(surface);

	struct Case_t
	{
		bool m_bNotSolid;
		const CGameDataClass* m_pClass;
		uint8 m_nGroups[2];
		uint64 m_nInteractsAs[2];
	};
	const Case_t cases[] = {
		// A static prop keeps bit 10; any other class loses it and interacts with simulated objects.
		{false, &m_StaticProp, {3, 2}, {0x402, 0x401}},
		{false, &m_Dynamic, {3, 2}, {0x2, 0x1}},
		// A not-solid instance gets the default attributes with group 1.
		{true, &m_StaticProp, {1, 1}, {0, 0}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(int(c.m_bNotSolid) * 10 + int(c.m_pClass == &m_StaticProp));
		m_Input.m_bNotSolid = c.m_bNotSolid;
		m_Input.m_pClass = c.m_pClass;
		CMapDocPhysicsBody record(m_Physics.World());
		record.UpdateFromModel(m_Input, m_pNode, 0, 0, "x");
		for (int i = 0; i < 2; ++i)
		{
			CPhysRecorder::Shape_t* shape = PhysModelShape(record, PHYSICS_SHAPE_SPHERE, i);
			ASSERT_NE(shape, nullptr);
			EXPECT_TRUE(shape->m_bAttributesSet);
			EXPECT_EQ(shape->m_Attributes.m_nCollisionGroup, c.m_nGroups[i]) << i;
			EXPECT_EQ(shape->m_Attributes.m_nInteractsAs, c.m_nInteractsAs[i]) << i;
		}
		EXPECT_EQ(PhysModelShape(record, PHYSICS_SHAPE_SPHERE, 0)->m_Surface[3], 33u);
		EXPECT_EQ(PhysModelShape(record, PHYSICS_SHAPE_SPHERE, 1)->m_Surface[3], 0u);
	}
	// The dynamic class also interacts with simulated objects.
	m_Input.m_bNotSolid = false;
	m_Input.m_pClass = &m_Dynamic;
	CMapDocPhysicsBody record(m_Physics.World());
	record.UpdateFromModel(m_Input, m_pNode, 0, 0, "x");
	EXPECT_NE(PhysModelShape(record, PHYSICS_SHAPE_SPHERE)->m_Attributes.m_nInteractsWith, 0u);
}

TEST_F(PhysModelTest, OnlyWhatChangedIsRebuilt)
{
	PhysModelOnePart();
	m_Input.m_vScale = Vector(2, 2, 3);
	m_Input.m_pClass = &m_StaticProp;
	CMapDocPhysicsBody record(m_Physics.World());
	record.UpdateFromModel(m_Input, m_pNode, 0, 0, "x");
	CPhysRecorder::Body_t* body = CPhysRecorder::B(record.GetBody());
	ASSERT_NE(body, nullptr);
	ASSERT_EQ(body->m_nFinished, 1);
	const size_t hulls = m_Physics.m_Hulls.size();

	// The same input again: nothing moves, nothing is rebuilt.
	record.UpdateFromModel(m_Input, m_pNode, 0, 0, "x");
	EXPECT_EQ(body->m_nFinished, 1);
	EXPECT_EQ(m_Physics.m_Hulls.size(), hulls);

	// A move places the body without touching the shapes.
	m_Input.m_vPosition = Vector(5, 0, 0);
	record.UpdateFromModel(m_Input, m_pNode, 0, 0, "x");
	EXPECT_EQ(body->m_nFinished, 1);
	EXPECT_FLOAT_EQ(body->m_vPosition.x, 5.0f);

	// A new scale rebuilds the shapes and releases the hull made for the old one.
	m_Input.m_vScale = Vector(1, 1, 4);
	record.UpdateFromModel(m_Input, m_pNode, 0, 0, "x");
	EXPECT_EQ(body->m_nFinished, 2);
	ASSERT_EQ(m_Physics.m_Hulls.size(), hulls + 1);
	EXPECT_TRUE(m_Physics.m_Hulls[hulls - 1]->m_bReleased);
	EXPECT_EQ(record.GetCreatedHullCount(), 1);
	EXPECT_EQ(body->m_Shapes.size(), 3u);

	// Another model, or another not-solid answer, starts over.
	CModelAccess other;
	other.m_pPhysicsData = &m_Data;
	CBaseToolsModelInstance otherInstance;
	otherInstance.SetModel(m_Resources.Add("models/other.zmdl", &other, true));
	m_Input.m_pInstance = &otherInstance;
	record.UpdateFromModel(m_Input, m_pNode, 0, 0, "x");
	EXPECT_TRUE(body->m_bDestroyed);
	ASSERT_NE(record.GetBody(), nullptr);
	EXPECT_NE(CPhysRecorder::B(record.GetBody()), body);
	EXPECT_EQ(m_Physics.m_ModelRefs[&m_Data], 1);
}

TEST_F(PhysModelTest, ABentModelTakesItsShapesAsMeshesAndARebuildOnEveryMove)
{
	PhysModelOnePart();
	CLatticeDeformer lattice;
	m_Input.m_pDeformer = &lattice;
	CMapDocPhysicsBody record(m_Physics.World());
	record.UpdateFromModel(m_Input, m_pNode, 0, 0, "x");
	CPhysRecorder::Body_t* body = CPhysRecorder::B(record.GetBody());
	ASSERT_NE(body, nullptr);
	// Sphere (5 around, 12 rings), capsule (12 around, 2 rings per cap) and the hull's faces, each a made mesh.
	ASSERT_EQ(body->m_Shapes.size(), 3u);
	const size_t vertices[] = {5 * 12 + 2, 12 * 4 + 2, 8};
	const int triangles[] = {2 * 5 * 11 + 2 * 5, 2 * 12 * 3 + 2 * 12, 12};
	for (size_t i = 0; i < 3; ++i)
	{
		SCOPED_TRACE(i);
		ASSERT_EQ(body->m_Shapes[i]->m_nType, PHYSICS_SHAPE_MESH);
		EXPECT_EQ(body->m_Shapes[i]->m_pMesh->m_Vertices.size(), vertices[i]);
		EXPECT_EQ(body->m_Shapes[i]->m_pMesh->m_nTriangles, triangles[i]);
	}
	EXPECT_EQ(record.GetCreatedMeshCount(), 3);
	EXPECT_EQ(body->m_nFinished, 1);

	// A move of a bent model bends its shapes anew.
	m_Input.m_vPosition = Vector(0, 0, 32);
	record.UpdateFromModel(m_Input, m_pNode, 0, 0, "x");
	EXPECT_EQ(body->m_nFinished, 2);
	EXPECT_EQ(record.GetCreatedMeshCount(), 3);
	EXPECT_EQ(m_Physics.LiveMeshes(), 3);
}

TEST_F(PhysModelTest, AggregateBodiesStandAtTheirBonesScaledAndPlaced)
{
	PhysModelAddPart("root");
	PhysModelAddPart("arm");
	m_Data.m_RestTransforms.AddToTail(PhysModelTranslation(Vector(0, 0, 0)));
	m_Data.m_RestTransforms.AddToTail(PhysModelTranslation(Vector(0, 0, 4)));
	// The pose knows the root bone; the arm falls back to its rest transform.
	CBonePose pose;
	pose.AddBone("root", PhysModelBone(Vector(1, 0, 0)));
	m_pNode->SetBonePose(pose);
	m_Input.m_vPosition = Vector(100, 0, 0);
	m_Input.m_vScale = Vector(2, 1, 1);
	CMapDocPhysicsBody record(m_Physics.World());
	record.UpdateFromModel(m_Input, m_pNode, 0, 0, "x");
	CPhysRecorder::Aggregate_t* aggregate = CPhysRecorder::A(record.GetAggregate());
	ASSERT_NE(aggregate, nullptr);
	// Not a static prop: the scale is made uniform (2).
	EXPECT_FLOAT_EQ(aggregate->m_flScale, 2.0f);
	PhysModelExpectVector(CPhysRecorder::B(aggregate->m_Bodies[0])->m_vPosition, Vector(102, 0, 0), "root");
	PhysModelExpectVector(CPhysRecorder::B(aggregate->m_Bodies[1])->m_vPosition, Vector(100, 0, 8), "arm");

	// A name finds its body; no name finds the first one.
	EXPECT_EQ(record.FindRigidBody("arm"), aggregate->m_Bodies[1]);
	EXPECT_EQ(record.FindRigidBody(""), aggregate->m_Bodies[0]);
	EXPECT_EQ(record.FindRigidBody("leg"), nullptr);
}

TEST_F(PhysModelTest, TheSimulatedPoseDividesByTheAggregateScaleUnlessItIsZero)
{
	PhysModelAddPart("root");
	PhysModelAddPart("arm");
	CMapDocPhysicsBody record(m_Physics.World());
	record.UpdateFromModel(m_Input, m_pNode, 0, 0, "x");
	CPhysRecorder::Aggregate_t* aggregate = CPhysRecorder::A(record.GetAggregate());
	ASSERT_NE(aggregate, nullptr);
	CPhysRecorder::B(aggregate->m_Bodies[0])->m_vPosition = Vector(4, 0, 0);
	CPhysRecorder::B(aggregate->m_Bodies[1])->m_vPosition = Vector(0, 8, 0);
	struct Case_t
	{
		float m_flScale;
		float m_flArmY;
	};
	const Case_t cases[] = {{2.0f, 4.0f}, {1.0f, 8.0f}, {0.0f, 8.0f}};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_flScale);
		aggregate->m_flScale = c.m_flScale;
		matrix3x4_t root;
		MapDocBonePose_t bones;
		ASSERT_TRUE(record.GetSimulatedPose(Vector(0, 0, 0), Quaternion(), root, bones));
		ASSERT_EQ(bones.m_Names.Count(), 2);
		EXPECT_STREQ(bones.m_Names[1].Get(), "arm");
		EXPECT_TRUE(std::isfinite(bones.m_Transforms[1].m_Values[1]));
		EXPECT_FLOAT_EQ(bones.m_Transforms[1].m_Values[1], c.m_flArmY);
		// The root follows the first body (no rest transforms: as it is).
		EXPECT_FLOAT_EQ(root.GetOrigin().x, 4.0f);
	}
}

TEST_F(PhysModelTest, ClothIsMadeHeldAndReadBack)
{
	m_Data.m_bHasCloth = true;
	m_Data.m_ClothBones.AddToTail("cape");
	m_Data.m_ClothBones.AddToTail("hem");
	CMapDocPhysicsBody record(m_Physics.World());
	record.UpdateFromModel(m_Input, m_pNode, 0, 0, "x");
	// No parts: no body, but the cloth, with its option set and on hold.
	EXPECT_EQ(record.GetBody(), nullptr);
	CPhysRecorder::Cloth_t* cloth = CPhysRecorder::C(record.GetCloth());
	ASSERT_NE(cloth, nullptr);
	EXPECT_EQ(cloth->m_nOption, 1);
	EXPECT_EQ(cloth->m_nHold, 1);

	// Particles follow the bones of the node's pose; the cloth's scale is the cube root of the node's scale product.
	CBonePose pose;
	pose.AddBone("hem", PhysModelBone(Vector(0, 0, 6)));
	pose.AddBone("cape", PhysModelBone(Vector(0, 0, 9)));
	m_pNode->SetBonePose(pose);
	m_pNode->SetScalesValue(Vector(1, 2, 4));
	record.UpdateCloth(m_pNode, 1);
	EXPECT_FLOAT_EQ(cloth->m_flScale, 2.0f);
	PhysModelExpectVector(cloth->m_Particles[0].m_vPosition, Vector(0, 0, 9), "cape");
	PhysModelExpectVector(cloth->m_Particles[1].m_vPrevious, Vector(0, 0, 6), "hem");
	EXPECT_TRUE(cloth->m_BoneNames.empty());
	record.UpdateCloth(m_pNode, 2);
	EXPECT_EQ(cloth->m_BoneNames, (std::vector<std::string>{"hem", "cape"}));

	// Read back: positions divided by the cloth's scale (a zero scale leaves them), the root at the bounds' centre.
	cloth->m_vMins = Vector(-2, -2, 0);
	cloth->m_vMaxs = Vector(2, 2, 10);
	for (float scale : {2.0f, 0.0f})
	{
		SCOPED_TRACE(scale);
		cloth->m_flScale = scale;
		matrix3x4_t root;
		MapDocBonePose_t bones;
		ASSERT_TRUE(record.GetSimulatedPose(Vector(50, 0, 0), Quaternion(), root, bones));
		PhysModelExpectVector(root.GetOrigin(), Vector(0, 0, 5), "root");
		ASSERT_EQ(bones.m_Names.Count(), 2);
		EXPECT_STREQ(bones.m_Names[0].Get(), "cape");
		EXPECT_FLOAT_EQ(bones.m_Transforms[0].m_Values[2], scale == 0.0f ? 9.0f : 4.5f);
	}
	record.ReleasePhysicsObjects();
	EXPECT_TRUE(cloth->m_bDestroyed);
}

TEST_F(PhysModelTest, APoseIsMatchedAgainstTheModelsBones)
{
	MapDocBonePose_t bones;
	bones.m_Names.AddToTail("b");
	bones.m_Transforms.AddToTail(PhysModelBone(Vector(2, 0, 0)));
	bones.m_Names.AddToTail("extra");
	bones.m_Transforms.AddToTail(PhysModelBone(Vector(3, 0, 0)));

	// Without a model the lists are set as they are.
	CMapDocPhysicsBody plain(m_Physics.World());
	plain.ApplyPoseToNode(m_pNode, bones);
	ASSERT_NE(m_pNode->GetBonePose(), nullptr);
	ASSERT_EQ(m_pNode->GetBonePose()->GetBoneCount(), 2);
	EXPECT_STREQ(m_pNode->GetBonePose()->GetBoneName(1), "extra");

	// With a model: its bones in model order; a bone the simulation does not move keeps the node's transform.
	modeltest::AppendTestRootBone(m_Model, "a");
	modeltest::AppendTestRootBone(m_Model, "b");
	CBonePose current;
	current.AddBone("a", PhysModelBone(Vector(7, 0, 0)));
	m_pNode->SetBonePose(current);
	PhysModelAddPart("root");
	CMapDocPhysicsBody record(m_Physics.World());
	record.UpdateFromModel(m_Input, m_pNode, 0, 0, "x");
	record.ApplyPoseToNode(m_pNode, bones);
	const CBonePose* pose = m_pNode->GetBonePose();
	ASSERT_EQ(pose->GetBoneCount(), 2);
	EXPECT_STREQ(pose->GetBoneName(0), "a");
	EXPECT_FLOAT_EQ(pose->GetBoneTransform(0).m_Values[0], 7.0f);
	EXPECT_STREQ(pose->GetBoneName(1), "b");
	EXPECT_FLOAT_EQ(pose->GetBoneTransform(1).m_Values[0], 2.0f);
}

TEST_F(PhysModelTest, ARenderMeshBodyIsSkinnedWithTheNodesBones)
{
	CRenderMesh& mesh = *modeltest::AppendTestRenderMesh(m_Model, "physics");
	mesh.m_bPhysics = true;
	const Vector positions[] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)};
	for (const Vector& p : positions)
	{
		mesh.m_CollisionPositions.AddToTail(p);
		mesh.m_CollisionBones.AddToTail(&p == &positions[2] ? "tip" : "base");
	}
	// The second triangle names a vertex that does not exist.
	const int32 indices[] = {0, 1, 2, 0, 2, 9};
	for (int32 i : indices)
		mesh.m_CollisionIndices.AddToTail(i);
	CBonePose pose;
	pose.AddBone("tip", PhysModelBone(Vector(0, 0, 5)));
	m_pNode->SetBonePose(pose);
	m_Input.m_nRenderMeshIndex = 0;
	m_Input.m_vScale = Vector(1, 1, 2);

	CMapDocPhysicsBody record(m_Physics.World());
	record.UpdateFromModel(m_Input, m_pNode, 0, 0, "(3) prop");
	ASSERT_NE(record.GetBody(), nullptr);
	CPhysRecorder::Shape_t* shape = PhysModelShape(record, PHYSICS_SHAPE_MESH);
	ASSERT_NE(shape, nullptr);
	ASSERT_EQ(shape->m_pMesh->m_nTriangles, 1);
	// The bone "base" is not posed (identity); "tip" lifts its vertex.
	PhysModelExpectVector(shape->m_pMesh->m_Vertices[1], Vector(1, 0, 0), "base vertex");
	PhysModelExpectVector(shape->m_pMesh->m_Vertices[2], Vector(0, 1, 5), "tip vertex");
	PhysModelExpectVector(shape->m_vMeshScale, Vector(1, 1, 2), "mesh scale");
	EXPECT_EQ(record.GetCreatedMeshCount(), 1);
	// The model's physics data is not used for such a body.
	EXPECT_EQ(record.GetAggregate(), nullptr);

	// A render mesh without collision geometry makes nothing.
	m_Input.m_nRenderMeshIndex = 5;
	CMapDocPhysicsBody none(m_Physics.World());
	none.UpdateFromModel(m_Input, m_pNode, 0, 0, "x");
	EXPECT_EQ(none.GetBody(), nullptr);
}

TEST_F(PhysModelTest, SpheresAndCapsulesTessellateOntoTheirSurface)
{
	struct Case_t
	{
		bool m_bCapsule;
		int m_nAround;
		int m_nRings;
		int m_nVertices;
		int m_nTriangles;
	};
	const Case_t cases[] = {
		{false, 5, 12, 5 * 12 + 2, 2 * 5 * 11 + 2 * 5},
		{true, 12, 2, 12 * 4 + 2, 2 * 12 * 3 + 2 * 12},
	};
	const Vector start(1, 2, 3), end(1, 2, 9);
	const float radius = 2.0f;
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_bCapsule);
		CUtlVector<float> vertices;
		CUtlVector<int32> indices;
		if (c.m_bCapsule)
			TessellateCapsule(start, end, radius, vertices, indices, c.m_nAround, c.m_nRings);
		else
			TessellateSphere(start, radius, vertices, indices, c.m_nAround, c.m_nRings);
		ASSERT_EQ(vertices.Count(), c.m_nVertices * 6);
		ASSERT_EQ(indices.Count(), c.m_nTriangles * 3);
		for (int v = 0; v < c.m_nVertices; ++v)
		{
			const Vector p(vertices[v * 6], vertices[v * 6 + 1], vertices[v * 6 + 2]);
			const Vector n(vertices[v * 6 + 3], vertices[v * 6 + 4], vertices[v * 6 + 5]);
			EXPECT_NEAR(n.Length(), 1.0f, 1e-4f) << v;
			// Distance to the segment (a point for the sphere) is the radius, along the normal.
			const Vector axis = c.m_bCapsule ? end - start : Vector(0, 0, 0);
			const float t = c.m_bCapsule ? std::clamp(DotProduct(p - start, axis) / DotProduct(axis, axis), 0.0f, 1.0f) : 0.0f;
			const Vector nearest = start + axis * t;
			EXPECT_NEAR((p - nearest).Length(), radius, 1e-3f) << v;
			PhysModelExpectVector(nearest + n * radius, p, "normal");
		}
		for (int32 i : indices)
			ASSERT_TRUE(i >= 0 && i < c.m_nVertices);
	}
}

// Model entities in the document physics world --------------------------------------------------------------------

class PhysModelWorldTest : public PhysModelTest
{
protected:
	void SetUp() override
	{
		PhysModelTest::SetUp();
	}
	void TearDown() override
	{
		if (m_pDoc)
			m_pDoc->SetPhysicsWorld(nullptr);
		if (m_pEntity && m_pDoc)
			m_pEntity->RemoveAllHelpers(m_pDoc.get());
		PhysModelTest::TearDown();
	}
	// An entity showing the model, re-checked by the world (its helper arrives after it joined the document).
	CMapGameDataNode* PhysModelEntity(CMapDocPhysicsWorld* world, CMapNode* parent = nullptr)
	{
		m_pEntity = static_cast<CMapGameDataNode*>(MakeNode("CMapGameDataNode", "physprop"));
		m_pDoc->AddObject(m_pEntity, parent);
		const CGameDataHelper declaration = Declaration("studio", {"models/physbox.mdl"});
		CBaseHelper* helper = CModelHelper::Create(&declaration, m_pEntity);
		EXPECT_NE(helper, nullptr);
		if (helper)
			m_pEntity->AddHelpers(&helper, 1, m_pDoc.get());
		m_pHelper = static_cast<CModelHelper*>(helper);
		world->SetNodeFlags(m_pEntity, MAP_PHYSICS_CHANGE_MEMBERSHIP | MAP_PHYSICS_CHANGE_RESET);
		return m_pEntity;
	}
	CMapDocPhysicsBody* PhysModelRecord(CMapDocPhysicsWorld* world)
	{
		const CUtlVector<CMapDocPhysicsNode*>* entries = world->GetNodeEntries(m_pEntity);
		if (!entries || entries->Count() != 1 || (*entries)[0]->GetBodies().Count() != 1)
			return nullptr;
		return (*entries)[0]->GetBodies()[0];
	}

	CMapGameDataNode* m_pEntity = nullptr;
	CModelHelper* m_pHelper = nullptr;
};

TEST_F(PhysModelWorldTest, MembershipFollowsTheModelsPhysicsData)
{
	struct Case_t
	{
		const char* m_pName;
		int m_nParts;
		bool m_bCloth;
		bool m_bPhysicsFlag;
		bool m_bAccepted;
	};
	const Case_t cases[] = {
		{"no physics", 0, false, false, false},
		{"one part", 1, false, false, true},
		{"two parts without the flag", 2, false, false, false},
		{"two parts with the flag", 2, false, true, true},
		{"cloth with the flag", 0, true, true, true},
		{"cloth without the flag", 0, true, false, false},
	};
	CMapDocPhysicsWorld* world = AttachWorld();
	CMapGameDataNode* entity = PhysModelEntity(world);
	ASSERT_NE(m_pHelper, nullptr);
	ASSERT_NE(m_pHelper->GetInstance(), nullptr);
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		m_Data = PhysicsModelData_t();
		for (int p = 0; p < c.m_nParts; ++p)
			PhysModelAddPart(p == 0 ? "root" : "arm");
		m_Data.m_bHasCloth = c.m_bCloth;
		m_pHelper->GetInstance()->SetPhysicsFlag(c.m_bPhysicsFlag);
		EXPECT_EQ(world->ShouldSimulate(entity), c.m_bAccepted);
		world->SetNodeFlags(entity, MAP_PHYSICS_CHANGE_MEMBERSHIP);
		EXPECT_EQ(world->HasNode(entity), c.m_bAccepted);
	}
}

TEST_F(PhysModelWorldTest, AResetHoldsAndWakesModelBodiesAggregatesAndCloth)
{
	struct Case_t
	{
		const char* m_pName;
		int m_nParts;
		bool m_bMeshShape;
		int m_nWokenMotion;
	};
	const Case_t cases[] = {
		{"hull part", 1, false, PHYSICS_MOTION_DYNAMIC},
		// A triangle mesh stays where it is.
		{"mesh part", 1, true, PHYSICS_MOTION_STATIC},
		{"aggregate", 2, false, -1},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		m_Data = PhysicsModelData_t();
		for (int p = 0; p < c.m_nParts; ++p)
		{
			PhysicsModelPart_t& part = PhysModelAddPart(p == 0 ? "root" : "arm");
			part.m_Hulls.AddToTail(PhysicsModelHull_t{m_Physics.MakeModelHull({Vector(0, 0, 0), Vector(1, 1, 1)}), {}});
			if (c.m_bMeshShape)
				part.m_Meshes.AddToTail(PhysicsModelMesh_t{m_Physics.MakeModelMesh({Vector(0, 0, 0), Vector(1, 0, 0),
																			  Vector(0, 1, 0)}, {0, 1, 2}),
					{}});
		}
		m_Data.m_bHasCloth = true;
		m_Data.m_ClothBones.AddToTail("cape");
		CMapDocPhysicsWorld* world = AttachWorld();
		CMapGameDataNode* entity = PhysModelEntity(world);
		ASSERT_NE(m_pHelper, nullptr);
		m_pHelper->GetInstance()->SetPhysicsFlag(true);
		world->SetNodeFlags(entity, MAP_PHYSICS_CHANGE_MEMBERSHIP);
		world->Update();
		CMapDocPhysicsBody* record = PhysModelRecord(world);
		ASSERT_NE(record, nullptr);
		HPhysicsCloth clothHandle = record->GetCloth();
		ASSERT_NE(clothHandle, nullptr);
		EXPECT_EQ(CPhysRecorder::C(clothHandle)->m_nHold, 1);

		CMapDocPhysicsNode* entry = (*world->GetNodeEntries(entity))[0];
		entry->SetSimulating(true);
		CPhysRecorder::Aggregate_t* oldAggregate = CPhysRecorder::A(record->GetAggregate());
		CPhysRecorder::Body_t* oldBody = CPhysRecorder::B(record->GetBody());
		world->SetNodeFlags(entity, MAP_PHYSICS_CHANGE_RESET);
		world->Update();
		// The old objects were held before they went: aggregates state 3, bodies static, cloth held and reset.
		if (oldAggregate)
		{
			EXPECT_EQ(oldAggregate->m_nState, PHYSICS_AGGREGATE_HELD);
			EXPECT_TRUE(oldAggregate->m_bDestroyed);
		}
		if (oldBody)
		{
			EXPECT_TRUE(oldBody->m_bDestroyed);
		}
		EXPECT_EQ(CPhysRecorder::C(clothHandle)->m_nResets, 1);
		EXPECT_TRUE(CPhysRecorder::C(clothHandle)->m_bDestroyed);

		// The rebuilt ones are woken.
		record = PhysModelRecord(world);
		ASSERT_NE(record, nullptr);
		EXPECT_TRUE(entry->IsSimulating());
		if (c.m_nWokenMotion >= 0)
			EXPECT_EQ(CPhysRecorder::B(record->GetBody())->m_nMotion, c.m_nWokenMotion);
		else
			EXPECT_EQ(CPhysRecorder::A(record->GetAggregate())->m_nState, PHYSICS_AGGREGATE_RUNNING);
		CPhysRecorder::Cloth_t* cloth = CPhysRecorder::C(record->GetCloth());
		ASSERT_NE(cloth, nullptr);
		EXPECT_EQ(cloth->m_nHold, 0);
		EXPECT_EQ(cloth->m_nRestarts, 1);
		m_pDoc->SetPhysicsWorld(nullptr);
		EXPECT_TRUE(m_Physics.LiveBodies().empty());
		EXPECT_TRUE(m_Physics.LiveCloths().empty());
		EXPECT_EQ(m_Physics.m_ModelRefs[&m_Data], 0);
		m_pEntity->RemoveAllHelpers(m_pDoc.get());
		m_pDoc->RemoveObjectDefault(m_pEntity);
		m_pEntity = nullptr;
	}
}

// The bodies of a model stand for the model helper that shows it: once the helper leaves the document, the node's
// bodies leave the physics world, and a node showing no model keeps none.
TEST_F(PhysModelWorldTest, RemovingTheModelHelperTakesTheNodesBodiesOutOfTheWorld)
{
	PhysicsModelPart_t& part = PhysModelAddPart("root");
	part.m_Hulls.AddToTail(PhysicsModelHull_t{m_Physics.MakeModelHull({Vector(0, 0, 0), Vector(1, 1, 1)}), {}});
	CMapDocPhysicsWorld* world = AttachWorld();
	CMapGameDataNode* entity = PhysModelEntity(world);
	ASSERT_NE(m_pHelper, nullptr);
	world->Update();
	ASSERT_TRUE(world->HasNode(entity));
	ASSERT_NE(PhysModelRecord(world), nullptr);
	ASSERT_FALSE(m_Physics.LiveBodies().empty());

	entity->RemoveAllHelpers(m_pDoc.get());
	m_pHelper = nullptr;
	EXPECT_FALSE(world->HasNode(entity));
	EXPECT_TRUE(m_Physics.LiveBodies().empty());
	world->Update();
	EXPECT_FALSE(world->HasNode(entity));
}

TEST_F(PhysModelWorldTest, PinsHoldANamedAggregateBodyAndTheSimulationPosesTheNode)
{
	PhysModelAddPart("root");
	PhysModelAddPart("arm");
	modeltest::AppendTestRootBone(m_Model, "root");
	modeltest::AppendTestRootBone(m_Model, "arm");
	CMapDocPhysicsWorld* world = AttachWorld();
	CMapGameDataNode* entity = PhysModelEntity(world);
	ASSERT_NE(m_pHelper, nullptr);
	m_pHelper->GetInstance()->SetPhysicsFlag(true);
	world->SetNodeFlags(entity, MAP_PHYSICS_CHANGE_MEMBERSHIP);
	auto* pin = static_cast<CMapPhysicsPin*>(MakeNode("CMapPhysicsPin", "pin"));
	pin->SetTargetBodyName("arm");
	m_pDoc->AddObject(pin, entity);
	world->SetNodeFlags(entity, MAP_PHYSICS_CHANGE_PINS);
	world->Update();
	CMapDocPhysicsBody* record = PhysModelRecord(world);
	ASSERT_NE(record, nullptr);
	CPhysRecorder::Aggregate_t* aggregate = CPhysRecorder::A(record->GetAggregate());
	ASSERT_NE(aggregate, nullptr);
	CMapDocPhysicsNode* entry = (*world->GetNodeEntries(entity))[0];
	ASSERT_EQ(entry->GetPins().Count(), 1);
	EXPECT_EQ(entry->GetPins()[0].m_hTarget, aggregate->m_Bodies[1]);

	// The simulation carries the node to the root body and hands the bodies to the model's bones.
	CPhysRecorder::B(aggregate->m_Bodies[0])->m_vPosition = Vector(0, 0, -3);
	CPhysRecorder::B(aggregate->m_Bodies[1])->m_vPosition = Vector(0, 6, -3);
	world->ActivateEntry(entry);
	world->Simulate(0.0f);
	EXPECT_FLOAT_EQ(entity->GetOriginValue().z, -3.0f);
	const CBonePose* pose = entity->GetBonePose();
	ASSERT_NE(pose, nullptr);
	ASSERT_EQ(pose->GetBoneCount(), 2);
	EXPECT_STREQ(pose->GetBoneName(1), "arm");
	EXPECT_FLOAT_EQ(pose->GetBoneTransform(1).m_Values[1], 6.0f);
}

TEST_F(PhysModelWorldTest, AModelSeenThroughTwoInstancesHasABodyPerPlacement)
{
	PhysModelAddPart("root");
	CMapDocPhysicsWorld* world = AttachWorld();
	CMapNode* target = AddNode("target");
	CMapGameDataNode* entity = PhysModelEntity(world, target);
	entity->SetOrigin(Vector(0, 0, 8));
	CTestLocalInstance* first = AddInstance("first", target);
	CTestLocalInstance* second = AddInstance("second", target);
	first->SetOrigin(Vector(100, 0, 0));
	second->SetOrigin(Vector(0, 200, 0));
	world->AddNode(entity);
	world->Update();
	const CUtlVector<CMapDocPhysicsNode*>* entries = world->GetNodeEntries(entity);
	ASSERT_NE(entries, nullptr);
	ASSERT_EQ(entries->Count(), 2);
	// Each placement's body stands where that instance puts the entity.
	for (CMapDocPhysicsNode* entry : *entries)
	{
		ASSERT_EQ(entry->GetBodies().Count(), 1);
		const Vector expected = entry->GetInstancePath().Tail() == first ? Vector(100, 0, 8) : Vector(0, 200, 8);
		PhysModelExpectVector(CPhysRecorder::B(entry->GetBodies()[0]->GetBody())->m_vPosition, expected, "body");
	}
	EXPECT_EQ(m_Physics.m_ModelRefs[&m_Data], 2);
}
