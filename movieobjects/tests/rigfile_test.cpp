// A rig read from a keyvalues2 file (a joint chain and nodes driven by IK, point, orient and aim constraints): it
// loads as typed elements, one evaluation pass gives the hand-computed placements, and it saves back byte for byte,
// through the binary encoding too.
#include "constrainttest.h"

#include <movieobjects/dmerigaimikconstraints.h>

#include <datamodel/dmelementframework.h>
#include <datamodel/dmxfileio.h>
#include <dmxtestsupport/dmxtest.h>
#include <testsupport/filebytes.h>
#include <plinth0/utlbuffer.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
std::string ReadFixture(const char* name)
{
	return testsupport::ReadFileBytes(std::string(QUARN_TEST_SOURCE_DIR "/data/") + name);
}

class RigFileTest : public DmxTest
{
protected:
	CDmElement* Load(const std::string& bytes, const char* encoding, const char* fileName)
	{
		return LoadDmxBytes(bytes, encoding == nullptr || std::string(encoding) != "binary", fileName);
	}
	std::string Save(CDmElement* pRoot, const char* encoding) { return SaveDmxBytes(pRoot, encoding); }
	template <class T>
	T* Find(CDmElement* pRoot, const char* array, const char* name)
	{
		const CDmAttribute* pArray = pRoot->FindAttribute(array);
		for (const DmElementHandle_t h : pArray->ArrayStorage<DmElementHandle_t>())
		{
			CDmElement* pElement = g_pDataModel->GetElement(h);
			if (pElement && !strcmp(pElement->GetName(), name))
				return dynamic_cast<T*>(pElement);
		}
		return nullptr;
	}
};

TEST_F(RigFileTest, LoadsTypedAndOnePassGivesTheHandComputedPlacements)
{
	CDmElement* pRoot = Load(ReadFixture("rig.dmx"), nullptr, "rig.dmx");
	ASSERT_NE(pRoot, nullptr);
	auto* pIK = Find<CDmeRigIKConstraintOperator>(pRoot, "operators", "armIK");
	auto* pPoint = Find<CDmeRigPointConstraintOperator>(pRoot, "operators", "follow");
	auto* pOrient = Find<CDmeRigOrientConstraintOperator>(pRoot, "operators", "orient");
	auto* pAim = Find<CDmeRigAimConstraintOperator>(pRoot, "operators", "aim");
	ASSERT_TRUE(pIK && pPoint && pOrient && pAim);
	CDmeDag* pShoulder = Find<CDmeDag>(pRoot, "nodes", "shoulder");
	ASSERT_NE(pShoulder, nullptr);
	EXPECT_TRUE(pShoulder->IsA(CDmeDag::GetStaticTypeSymbol()));
	CDmeDag* pElbow = pShoulder->GetChild(0);
	ASSERT_NE(pElbow, nullptr);
	CDmeDag* pWrist = pElbow->GetChild(0);
	ASSERT_NE(pWrist, nullptr);
	EXPECT_EQ(pIK->GetRootSlaveDag(), pShoulder);

	CUtlVector<IDmeOperator*> operators;
	for (CDmeOperator* pOperator : {static_cast<CDmeOperator*>(pIK), static_cast<CDmeOperator*>(pPoint),
			 static_cast<CDmeOperator*>(pOrient), static_cast<CDmeOperator*>(pAim)})
		operators.AddToTail(pOperator);
	g_pDmElementFramework->SetOperators(operators);
	g_pDmElementFramework->Operate();
	g_pDmElementFramework->FlushChanges();

	// Hand-computed: the arm (lengths 10 and 10) reaches (10, 10, 0) from the origin, bending towards +Z: the elbow
	// lies at s = h = 10 / sqrt(2) along the reach and the pole.
	const float s = 7.0710678f;
	EXPECT_TRUE(NearVector(NodeWorldPosition(pElbow), Vector(5.0f, 5.0f, s), 1e-3f));
	EXPECT_TRUE(NearVector(NodeWorldPosition(pWrist), Vector(10.0f, 10.0f, 0.0f), 1e-3f));
	const Quaternion quarterTurn(0.0f, 0.0f, 0.70710678f, 0.70710678f);
	EXPECT_TRUE(SameRotation(NodeWorldOrientation(pWrist), quarterTurn)); // the single target's
	// Half weight: halfway from the base (origin) to the target.
	EXPECT_TRUE(NearVector(NodeWorldPosition(Find<CDmeDag>(pRoot, "nodes", "follower")),
		Vector(5.0f, 5.0f, 0.0f)));
	EXPECT_TRUE(SameRotation(Find<CDmeDag>(pRoot, "nodes", "orienter")->GetTransform()->GetOrientation(), quarterTurn));
	// (0, 0, 5) aims at (0, 10, 5) with Z up: a quarter turn about Z.
	EXPECT_TRUE(SameRotation(Find<CDmeDag>(pRoot, "nodes", "aimer")->GetTransform()->GetOrientation(), quarterTurn));

	CUtlVector<IDmeOperator*> none;
	g_pDmElementFramework->SetOperators(none);
}

TEST_F(RigFileTest, SavesBackEqualAndRoundTripsThroughBinary)
{
	// The writer's form: referenced nodes after the root, values equal to their defaults left out.
	const std::string saved = ReadFixture("rig_saved.dmx");
	CDmElement* pRoot = Load(ReadFixture("rig.dmx"), nullptr, "rig.dmx");
	ASSERT_NE(pRoot, nullptr);
	const std::string text = Save(pRoot, "keyvalues2");
	EXPECT_EQ(text, saved);
	if (getenv("QUARN_WRITE_FIXTURES"))
		std::ofstream(QUARN_TEST_SOURCE_DIR "/data/rig_saved.dmx", std::ios::binary) << text;
	const std::string binary = Save(pRoot, "binary");
	g_pDataModel->UnloadFile(pRoot->GetFileId());

	CDmElement* pAgain = Load(binary, "binary", "rig_binary.dmx");
	ASSERT_NE(pAgain, nullptr);
	EXPECT_NE(dynamic_cast<CDmeRigIKConstraintOperator*>(g_pDataModel->GetElement(
				  pAgain->FindAttribute("operators")->ArrayStorage<DmElementHandle_t>()[0])),
		nullptr);
	EXPECT_EQ(Save(pAgain, "keyvalues2"), saved);
}
} // namespace
