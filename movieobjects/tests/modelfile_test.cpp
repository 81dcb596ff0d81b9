// A model file by hand: joints, an axis system, a mesh with its fields, face sets, materials and a delta state, and
// operators. It loads as typed elements, one evaluation pass gives the values computed by hand, and it saves back
// to the checked text, also after a trip through the binary encoding.
#include <movieobjects/dmeaxissystem.h>
#include <movieobjects/dmedag.h>
#include <movieobjects/dmeexpressionoperator.h>
#include <movieobjects/dmefaceset.h>
#include <movieobjects/dmematerial.h>
#include <movieobjects/dmemesh.h>
#include <movieobjects/dmemodel.h>
#include <movieobjects/dmetransform.h>
#include <movieobjects/dmeoperator.h>
#include <movieobjects/dmevertexdata.h>

#include <datamodel/dmelementframework.h>
#include <mathlib/quaternion.h>
#include <datamodel/dmxfileio.h>
#include <dmxtestsupport/dmxtest.h>
#include <plinth0/utlbuffer.h>
#include <testsupport/filebytes.h>

#include <string>

namespace
{
const std::string s_DataDir = QUARN_TEST_SOURCE_DIR "/data/";

class ModelFileTest : public DmxTest
{
protected:
	// The framework outlives the test's data model: it must not keep operators of elements that are gone.
	void TearDown() override
	{
		g_pDmElementFramework->SetOperators(CUtlVector<IDmeOperator*>());
		DmxTest::TearDown();
	}
	CDmElement* Load(const std::string& bytes, bool bText, int flags = 0)
	{
		CUtlBuffer buf(bytes.data(), static_cast<int>(bytes.size()),
			(bText ? CUtlBuffer::TEXT_BUFFER : 0) | CUtlBuffer::READ_ONLY);
		DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
		if (!g_pDmxFileIO->Unserialize(buf, nullptr, "model", nullptr, "model.dmx", CR_DELETE_NEW, &hRoot, flags))
			return nullptr;
		return g_pDataModel->GetElement(hRoot);
	}
	std::string Save(CDmElement* pRoot, const char* encoding)
	{
		const bool bText = std::string(encoding) == "keyvalues2";
		CUtlBuffer buf(0, 0, bText ? CUtlBuffer::TEXT_BUFFER : 0);
		EXPECT_TRUE(g_pDmxFileIO->Serialize(buf, encoding, "model", pRoot->GetHandle()));
		return std::string(static_cast<const char*>(buf.Base()), static_cast<size_t>(buf.TellPut()));
	}
	// Every operator of the root's "operators" array through one framework pass.
	static void OperateAll(CDmElement* pRoot)
	{
		CUtlVector<IDmeOperator*> operators;
		const CDmAttribute* pList = pRoot->FindAttribute("operators");
		for (int i = 0; pList && i < pList->GetArrayCount(); ++i)
		{
			if (CDmeOperator* pOperator =
					CDmeOperator::FromElement(g_pDataModel->GetElement(pList->ArrayStorage<DmElementHandle_t>()[i])))
				operators.AddToTail(pOperator);
		}
		g_pDmElementFramework->SetOperators(operators);
		g_pDmElementFramework->Operate();
		g_pDmElementFramework->FlushChanges();
	}
};

TEST_F(ModelFileTest, LoadsAsTypedElements)
{
	CDmElement* pRoot = Load(testsupport::ReadFileBytes(s_DataDir + "model.dmx"), true);
	ASSERT_NE(pRoot, nullptr);
	auto* pModel = g_pDataModel->GetElement<CDmeModel>(pRoot->GetValue<DmElementHandle_t>("model"));
	ASSERT_NE(pModel, nullptr);
	ASSERT_EQ(pModel->GetJointCount(), 2);
	EXPECT_STREQ(pModel->GetJoint(1)->GetName(), "knee");
	EXPECT_STREQ(pModel->GetUpAxis(), "Z");
	ASSERT_NE(pModel->GetAxisSystem(), nullptr);
	EXPECT_EQ(pModel->GetAxisSystem()->GetUpAxis(), 3);
	EXPECT_EQ(pModel->GetAxisSystem()->GetForwardParity(), 1);

	ASSERT_EQ(pModel->GetChildCount(), 3);
	auto* pMesh = g_pDataModel->GetElement<CDmeMesh>(pModel->GetChild(1)->GetShape()->GetHandle());
	ASSERT_NE(pMesh, nullptr);
	const CDmeVertexData* pBind = pMesh->GetCurrentBaseState();
	ASSERT_NE(pBind, nullptr);
	EXPECT_EQ(pMesh->FindBaseState("BIND"), pBind);
	EXPECT_EQ(pBind->VertexCount(), 5);
	EXPECT_EQ(pBind->GetStandardFieldIndex(VERTEX_FIELD_POSITION), 0);
	EXPECT_EQ(pBind->GetStandardFieldIndex(VERTEX_FIELD_NORMAL), 1);
	EXPECT_EQ(pBind->GetStandardFieldIndex(VERTEX_FIELD_TEXCOORD0), 2);
	const CUtlVector<int>& firstUv = pBind->FindVertexIndicesFromDataIndex(2, 0);
	EXPECT_EQ(std::vector<int>(firstUv.begin(), firstUv.end()), (std::vector<int>{0, 4}));

	Vec3D<float> min, max;
	pMesh->GetBoundingBox(min, max);
	EXPECT_EQ(min, Vec3D<float>(0, 0, 0));
	EXPECT_EQ(max, Vec3D<float>(2, 4, 0));

	ASSERT_EQ(pMesh->FaceSetCount(), 2);
	const CDmeFaceSet* pEyes = pMesh->GetFaceSet(1);
	ASSERT_NE(pEyes, nullptr);
	EXPECT_STREQ(static_cast<CDmeMaterial*>(pEyes->GetMaterial())->GetMaterialName(), "materials/eyes");
	CUtlVector<int> triangles;
	pMesh->TriangulateFaceSetPolygon(pBind, pMesh->GetFaceSet(0), 0, triangles);
	EXPECT_EQ(triangles.Count(), 6);

	ASSERT_EQ(pMesh->DeltaStateCount(), 1);
	EXPECT_TRUE(pMesh->GetDeltaState(0)->IsVertexDeltaData());
	EXPECT_EQ(pMesh->FindDeltaStateIndex("smile"), 0);
	EXPECT_EQ(pMesh->DeltaStateWeightCount(0), 1);
}

TEST_F(ModelFileTest, OnePassGivesTheHandComputedValues)
{
	CDmElement* pRoot = Load(testsupport::ReadFileBytes(s_DataDir + "model.dmx"), true);
	ASSERT_NE(pRoot, nullptr);
	OperateAll(pRoot);
	const CDmAttribute* pOperators = pRoot->FindAttribute("operators");
	ASSERT_NE(pOperators, nullptr);
	auto operatorNamed = [&](const char* name) -> const CDmElement* {
		for (int i = 0; i < pOperators->GetArrayCount(); ++i)
		{
			const CDmElement* pOperator = g_pDataModel->GetElement(pOperators->ArrayStorage<DmElementHandle_t>()[i]);
			if (pOperator && std::string(pOperator->GetName()) == name)
				return pOperator;
		}
		return nullptr;
	};
	const CDmElement* pLift = operatorNamed("lift");
	const CDmElement* pSmile = operatorNamed("smile");
	const CDmElement* pPack = operatorNamed("pack");
	const CDmElement* pUnpack = operatorNamed("unpack");
	const CDmElement* pRules = operatorNamed("rules");
	ASSERT_TRUE(pLift && pSmile && pPack && pUnpack && pRules);
	// x * y + 1 with x 1.5 and y 4.
	EXPECT_EQ(pLift->GetValue<float>("result"), 7.0f);
	EXPECT_EQ(pPack->GetValue<Vec3D<float>>("vector"), Vec3D<float>(1.0f, -2.0f, 0.25f));
	EXPECT_EQ(pUnpack->GetValue<float>("x"), 1.0f);
	EXPECT_EQ(pUnpack->GetValue<float>("z"), 3.0f);
	// The combination's one-name control spreads (0.4, 0.6) over its raw control "smile" unchanged (ramp 0, 1, 10,
	// 11) into the flex rules' weight of the rule "smile"; the pass-through rule takes the left amount, and the flex
	// rules write it as both weights of the mesh's delta state of that name.
	const CDmAttribute* pRuleWeights = pRules->FindAttribute("deltaStateWeights");
	ASSERT_NE(pRuleWeights, nullptr);
	EXPECT_EQ(pRuleWeights->ArrayStorage<Vec2D<float>>()[0], Vec2D<float>(0.4f, 0.6f));
	EXPECT_EQ(pSmile->GetValue<float>("result"), 0.4f);
	auto* pModelForMesh = g_pDataModel->GetElement<CDmeModel>(pRoot->GetValue<DmElementHandle_t>("model"));
	ASSERT_NE(pModelForMesh, nullptr);
	const auto* pMesh = g_pDataModel->GetElement<CDmeMesh>(pModelForMesh->GetChild(1)->GetShape()->GetHandle());
	ASSERT_NE(pMesh, nullptr);
	EXPECT_EQ(pMesh->GetDeltaStateWeight(0, 0), Vec2D<float>(0.4f, 0.4f));
	EXPECT_EQ(pMesh->GetDeltaStateWeight(0, 1), Vec2D<float>(0.0f, 0.0f));

	// The hip takes the ball's orientation (a turn about z with cos 0.8, sin 0.6 at half angle); the knee is put at
	// the ball (5, 6, 7) plus the target offset (0, 0, 1), under the turned hip at (0, 0, 40).
	auto* pModel = g_pDataModel->GetElement<CDmeModel>(pRoot->GetValue<DmElementHandle_t>("model"));
	ASSERT_NE(pModel, nullptr);
	const CDmeDag* pHip = pModel->GetJoint(0);
	const CDmeDag* pKnee = pModel->GetJoint(1);
	ASSERT_NE(pKnee, nullptr);
	Quaternion hipOrientation;
	pHip->GetWorldOrientation(hipOrientation);
	EXPECT_NEAR(hipOrientation.z, 0.6f, 1e-6f);
	EXPECT_NEAR(hipOrientation.w, 0.8f, 1e-6f);
	Vec3D<float> world;
	pKnee->GetWorldPosition(world);
	EXPECT_NEAR(world.x, 5.0f, 1e-4f);
	EXPECT_NEAR(world.y, 6.0f, 1e-4f);
	EXPECT_NEAR(world.z, 8.0f, 1e-4f);
	// In the hip's frame: (5, 6, -32) turned back by the hip's rotation (cos 0.28, sin 0.96 about z).
	const Vec3D<float> local = pKnee->GetTransform()->GetPosition();
	EXPECT_NEAR(local.x, 0.28f * 5.0f + 0.96f * 6.0f, 1e-4f);
	EXPECT_NEAR(local.y, -0.96f * 5.0f + 0.28f * 6.0f, 1e-4f);
	EXPECT_NEAR(local.z, -32.0f, 1e-4f);
}

TEST_F(ModelFileTest, SavesBackToTheCheckedTextAlsoThroughBinary)
{
	const std::string expected = testsupport::ReadFileBytes(s_DataDir + "model_saved.dmx");
	CDmElement* pRoot = Load(testsupport::ReadFileBytes(s_DataDir + "model.dmx"), true);
	ASSERT_NE(pRoot, nullptr);
	OperateAll(pRoot);
	const std::string text = Save(pRoot, "keyvalues2");
	EXPECT_EQ(text, expected);

	const std::string binary = Save(pRoot, "binary");
	g_pDataModel->UnloadFile(pRoot->GetFileId());
	CDmElement* pAgain = Load(binary, false);
	ASSERT_NE(pAgain, nullptr);
	EXPECT_EQ(Save(pAgain, "keyvalues2"), expected);
}
// Files are outside data: a mesh that lists itself among the elements it owns, and a model whose axis system is
// the model itself, are destroyed without destroying themselves a second time.
TEST_F(ModelFileTest, OwnersListingThemselvesAreDestroyedOnce)
{
	const std::string text = "<!-- dmx encoding keyvalues2 4 format model 22 -->\n"
							 "\"DmElement\" {\n"
							 " \"id\" \"elementid\" \"00000000-0000-0000-0000-0000000000a0\"\n"
							 " \"mesh\" \"DmeMesh\" {\n"
							 "  \"id\" \"elementid\" \"00000000-0000-0000-0000-0000000000a1\"\n"
							 "  \"faceSets\" \"element_array\" [ \"element\" \"00000000-0000-0000-0000-0000000000a1\" ]\n"
							 "  \"baseStates\" \"element_array\" [ \"element\" \"00000000-0000-0000-0000-0000000000a1\" ]\n"
							 " }\n"
							 " \"model\" \"DmeModel\" {\n"
							 "  \"id\" \"elementid\" \"00000000-0000-0000-0000-0000000000a2\"\n"
							 "  \"axisSystem\" \"element\" \"00000000-0000-0000-0000-0000000000a2\"\n"
							 " }\n"
							 "}\n";
	CDmElement* pRoot = Load(text, true);
	ASSERT_NE(pRoot, nullptr);
	const DmElementHandle_t hMesh = pRoot->GetValue<DmElementHandle_t>("mesh");
	const DmElementHandle_t hModel = pRoot->GetValue<DmElementHandle_t>("model");
	ASSERT_NE(g_pDataModel->GetElement(hMesh), nullptr);
	ASSERT_NE(g_pDataModel->GetElement(hModel), nullptr);
	// The arrays take the mesh as read; the model's element attribute refuses a model as its axis system.
	EXPECT_EQ(g_pDataModel->GetElement(hMesh)->FindAttribute("faceSets")->GetArrayCount(), 1);
	g_pDataModel->DestroyElement(hMesh);
	g_pDataModel->DestroyElement(hModel);
	EXPECT_EQ(g_pDataModel->GetElement(hMesh), nullptr);
	EXPECT_EQ(g_pDataModel->GetElement(hModel), nullptr);
	EXPECT_NE(g_pDataModel->GetElement(pRoot->GetHandle()), nullptr);
}
// A file that holds element ids twice (a fuzzer's mutation of the model above) keeps the elements read first;
// the second copies are deleted after the read, and with them what they own. References read into owned elements
// that went with them are left alone instead of written into attributes that are gone.
TEST_F(ModelFileTest, DuplicateOwnersTakeWhatTheyOwnWithoutItBeingTouchedAgain)
{
	const std::string bytes = testsupport::ReadFileBytes(s_DataDir + "duplicate_ids.dmx");
	ASSERT_FALSE(bytes.empty());
	// The mutated text also breaks off mid-element, so the read ends in failure, after its references were resolved.
	EXPECT_EQ(Load(bytes, true, DMX_READ_AS_IS), nullptr);
}
} // namespace

namespace
{
// Transforms pass changes on to the elements that refer to them; two transforms that refer to each other (extra
// attributes of a file) pass a change around the loop once instead of without end.
TEST_F(ModelFileTest, TransformsReferringToEachOtherPassAChangeOnOnce)
{
	CDmElement* a = NewElement("DmeTransform", "a");
	CDmElement* b = NewElement("DmeTransform", "b");
	ASSERT_TRUE(a && b);
	a->SetValue<DmElementHandle_t>("peer", b->GetHandle());
	b->SetValue<DmElementHandle_t>("peer", a->GetHandle());
	a->SetValue<Vec3D<float>>("position", Vec3D<float>(1, 2, 3));
	EXPECT_EQ(a->GetValue<Vec3D<float>>("position"), Vec3D<float>(1, 2, 3));
}
} // namespace
