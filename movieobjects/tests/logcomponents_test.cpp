// One component of a log's or layer's value as a float, and restoring the components an edit did not select.
#include "logstacktest.h"

#include "src/dmelog_blend.h"

#include <mathlib/quaternion.h>
#include <mathlib/vmatrix.h>

namespace
{
// Checks two things against small hand-built logs: reading one component of a value as a float, at
// log and layer level, and putting back the components an edit did not select. The restoring tests
// use a log's bottom layer as the reference and a layer pushed above it as the edit, then compare
// the edited keys with values worked out by hand. Each test builds its own logs.
class LogComponentsTest : public LogStackTest
{
};
} // namespace

TEST_F(LogComponentsTest, ComponentsReadAsFloats)
{
	// Logs without layers read the zero value of their type.
	auto bare = [this](auto* pLog) {
		// A log from NewLog starts with one layer, so removing it leaves nothing to evaluate and
		// forces the fallback value.
		pLog->RemoveTopLayer();
		return pLog;
	};
	EXPECT_EQ(bare(NewLog<float>())->GetComponent(DmeTime_t(0), 0), 0.0f);
	// The zero value is not zero in every component: a color is opaque (alpha 255) and a rotation
	// is the identity (w 1).
	EXPECT_EQ(bare(NewLog<Color>())->GetComponent(DmeTime_t(0), 3), 255.0f);
	EXPECT_EQ(bare(NewLog<QuaternionStorage>())->GetComponent(DmeTime_t(0), 3), 1.0f);
	CDmeTypedLog<VMatrix>* pMatrix = bare(NewLog<VMatrix>());
	EXPECT_EQ(pMatrix->GetComponent(DmeTime_t(0), 0), 1.0f);
	EXPECT_EQ(pMatrix->GetComponent(DmeTime_t(0), 1), 0.0f);
	// Matrix components are numbered through all 16 elements, four at a time: 5 = 4 + 1 is the
	// second diagonal element, 1 in an identity.
	EXPECT_EQ(pMatrix->GetComponent(DmeTime_t(0), 5), 1.0f);

	CDmeTypedLog<DmeTime_t>* pTimes = NewLog<DmeTime_t>();
	Fill<DmeTime_t>(pTimes->GetTypedLayer(0), {{0, DmeTime_t(25000)}});
	// Times read in seconds: 25000 ticks of a tenth of a millisecond are 2.5.
	EXPECT_NEAR(pTimes->GetComponent(DmeTime_t(0), 0), 2.5f, 1e-6f);

	CDmeTypedLog<CUtlSymbolLarge>* pStrings = NewLog<CUtlSymbolLarge>();
	Fill<CUtlSymbolLarge>(pStrings->GetTypedLayer(0), {{0, g_pDataModel->GetSymbol("seven")}});
	EXPECT_EQ(pStrings->GetComponent(DmeTime_t(0), 0), 0.0f);

	CDmeTypedLog<bool>* pBools = NewLog<bool>();
	Fill<bool>(pBools->GetTypedLayer(0), {{0, true}, {10, false}});
	EXPECT_EQ(pBools->GetComponent(DmeTime_t(0), 0), 1.0f);
	EXPECT_EQ(pBools->GetComponent(DmeTime_t(10), 0), 0.0f);

	CDmeTypedLog<uint8>* pBytes = NewLog<uint8>();
	Fill<uint8>(pBytes->GetTypedLayer(0), {{0, uint8(200)}});
	EXPECT_EQ(pBytes->GetComponent(DmeTime_t(0), 2), 200.0f) << "the component is not used";

	CDmeTypedLog<Color>* pColors = NewLog<Color>();
	Fill<Color>(pColors->GetTypedLayer(0), {{0, Color(1, 2, 3, 4)}});
	for (int c = 0; c < 4; ++c)
		EXPECT_EQ(pColors->GetComponent(DmeTime_t(0), c), float(c + 1));

	// A component the type does not have reads 0.
	using V = Vec3D<float>;
	CDmeTypedLog<V> *pVectors = NewLog<V>();
	Fill<V>(pVectors->GetTypedLayer(0), {{0, V(1, 2, 3)}});
	EXPECT_EQ(pVectors->GetTypedLayer(0)->GetComponent(DmeTime_t(0), 2), 3.0f);
	EXPECT_EQ(pVectors->GetComponent(DmeTime_t(0), 3), 0.0f);
	// Negative indices must be rejected as well as those past the end.
	EXPECT_EQ(pVectors->GetComponent(DmeTime_t(0), -1), 0.0f);
	EXPECT_EQ(pColors->GetComponent(DmeTime_t(0), 4), 0.0f);
	EXPECT_EQ(pMatrix->GetComponent(DmeTime_t(0), 16), 0.0f);

	// Without a curve info the default curve type is 0.
	EXPECT_EQ(NewLog<float>()->GetDefaultCurveType(), 0);
}

TEST_F(LogComponentsTest, LogReadsTheTopmostLayerHoldingTheTime)
{
	CDmeFloatLog* pLog = NewLog<float>();
	Fill<float>(pLog->GetTypedLayer(0), {{0, 1}, {100, 1}});
	// The upper layer spans only 40 to 60, so it answers at 50 but not at 80.
	PushLayer<float>(pLog, {{40, 5}, {60, 5}});
	EXPECT_EQ(pLog->GetComponent(DmeTime_t(50), 0), 5.0f);
	EXPECT_EQ(pLog->GetComponent(DmeTime_t(80), 0), 1.0f);
	EXPECT_EQ(pLog->GetComponent(DmeTime_t(500), 0), 1.0f) << "no span holds it: the bottom layer answers";
}

TEST_F(LogComponentsTest, UnselectedComponentsComeBackFromTheReference)
{
	using V = Vec3D<float>;
	CDmeTypedLog<V>* pLog = NewLog<V>();
	CDmeTypedLogLayer<V>* pReference = pLog->GetTypedLayer(0);
	Fill<V>(pReference, {{10, V(1, 2, 3)}});
	CDmeTypedLogLayer<V>* pLayer = PushLayer<V>(pLog, {{10, V(5, 5, 5)}});
	struct Row
	{
		// Bit c set keeps component c of the edit; a clear bit takes it from the reference. 6 is
		// binary 110, so x returns to 1 while y and z stay 5. 8 selects none of the three
		// components, so all are restored.
		int mask;
		V expected;
	};
	for (const Row& row : {Row{1, V(5, 2, 3)}, Row{0, V(1, 2, 3)}, Row{6, V(1, 5, 5)}, Row{15, V(5, 5, 5)},
			 Row{7, V(5, 5, 5)}, Row{8, V(1, 2, 3)}})
	{
		// Restoring overwrites the key in place, so each row needs the edit put back first.
		pLayer->SetKeyValue(0, V(5, 5, 5));
		RestoreUnmaskedComponents(pLayer, pReference, row.mask);
		EXPECT_EQ(pLayer->GetKeyValueAt(0), row.expected) << row.mask;
	}

	CDmeTypedLog<QuaternionStorage>* pRotations = NewLog<QuaternionStorage>();
	CDmeTypedLogLayer<QuaternionStorage>* pRef = pRotations->GetTypedLayer(0);
	Fill<QuaternionStorage>(pRef, {{10, AnglesToQuaternion(QAngle(10, 20, 30))}});
	CDmeTypedLogLayer<QuaternionStorage>* pEdited =
		PushLayer<QuaternionStorage>(pRotations, {{10, AnglesToQuaternion(QAngle(40, 50, 60))}});
	// For rotations the mask selects angles, not quaternion components: 2 keeps the edited second
	// angle, 50, and restores 10 and 30.
	RestoreUnmaskedComponents(pEdited, pRef, 2);
	EXPECT_LT(QuaternionAngleBetween(pEdited->GetKeyValueAt(0), AnglesToQuaternion(QAngle(10, 50, 30))), 0.01f);

	// Types without components keep their values, whatever the reference holds.
	CDmeTypedLog<Color>* pColors = NewLog<Color>();
	Fill<Color>(pColors->GetTypedLayer(0), {{10, Color(9, 9, 9, 9)}});
	CDmeTypedLogLayer<Color>* pColorLayer = PushLayer<Color>(pColors, {{10, Color(1, 2, 3, 4)}});
	RestoreUnmaskedComponents(pColorLayer, pColors->GetTypedLayer(0), 1);
	EXPECT_EQ(pColorLayer->GetKeyValueAt(0), Color(1, 2, 3, 4));

	// A compressed layer: mask 7 leaves it compressed; any other mask reads the decoded keys and leaves it plain.
	CDmeTypedLogLayer<V>* pPacked = PushLayer<V>(pLog, {{0, V(5, 5, 5)}, {10, V(6, 6, 6)}, {20, V(7, 7, 7)}});
	pPacked->Compress();
	ASSERT_TRUE(pPacked->IsCompressed());
	RestoreUnmaskedComponents(pPacked, pReference, 7);
	EXPECT_TRUE(pPacked->IsCompressed());
	RestoreUnmaskedComponents(pPacked, pReference, 15);
	EXPECT_FALSE(pPacked->IsCompressed());
	ASSERT_EQ(pPacked->Values().Count(), 3);
	// The tolerance covers one quantisation step, here 128 / 32767, about 0.0039.
	EXPECT_NEAR(pPacked->GetKeyValueAt(2).x, 7.0f, 0.004f);
	pPacked->Compress();
	RestoreUnmaskedComponents(pPacked, pReference, 1);
	EXPECT_FALSE(pPacked->IsCompressed());
	EXPECT_NEAR(pPacked->GetKeyValueAt(1).x, 6.0f, 0.004f);
	// The restored y is exact, since it is copied from the reference and not decoded.
	EXPECT_EQ(pPacked->GetKeyValueAt(1).y, 2.0f);

	// No reference of the layer's type: the edit stands.
	pLayer->SetKeyValue(0, V(5, 5, 5));
	RestoreUnmaskedComponents(pLayer, nullptr, 1);
	// With a usable reference, mask 1 would have reset y and z to 2 and 3.
	RestoreUnmaskedComponents<V>(pLayer, pColorLayer, 1);
	EXPECT_EQ(pLayer->GetKeyValueAt(0), V(5, 5, 5));
}
