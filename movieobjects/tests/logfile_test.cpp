// A keyvalues2 file with one log of each value type (a float log with a curve info and two layers, a vector3 log
// with a compressed layer, a colour log with a default value, bookmarks on the quaternion log): it loads as typed
// elements with their layers wired to their logs, and saves back byte for byte, through the binary encoding too.
#include <movieobjects/dmelog.h>

#include <datamodel/dmxfileio.h>
#include <mathlib/quaternion.h>
#include <dmxtestsupport/dmxtest.h>
#include <plinth0/utlbuffer.h>

#include <utility>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
std::string ReadFixture(const char* name)
{
	std::ifstream in(std::string(QUARN_TEST_SOURCE_DIR "/data/") + name, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

class LogFileTest : public DmxTest
{
protected:
	CDmElement* Load(const std::string& bytes, bool bText, const char* fileName)
	{
		CUtlBuffer buf(bytes.data(), static_cast<int>(bytes.size()),
			CUtlBuffer::READ_ONLY | (bText ? CUtlBuffer::TEXT_BUFFER : 0));
		DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
		if (!g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, fileName, CR_DELETE_NEW, &hRoot, 0))
			return nullptr;
		return g_pDataModel->GetElement(hRoot);
	}
	std::string Save(CDmElement* pRoot, const char* encoding)
	{
		const bool bText = std::string(encoding) != "binary";
		CUtlBuffer buf(0, 0, bText ? CUtlBuffer::TEXT_BUFFER : 0);
		EXPECT_TRUE(g_pDmxFileIO->Serialize(buf, encoding, "dmx", pRoot->GetHandle()));
		return Bytes(buf);
	}
	// The log of the root's "logs" list at the index, as its typed class.
	template <typename T>
	CDmeTypedLog<T>* Log(CDmElement* pRoot, int index)
	{
		const CDmAttribute* pLogs = pRoot->FindAttribute("logs");
		return dynamic_cast<CDmeTypedLog<T>*>(
			g_pDataModel->GetElement(pLogs->ArrayStorage<DmElementHandle_t>()[index]));
	}
	template <typename T>
	void ExpectTypedLog(CDmElement* pRoot, int index, const char* pName, int layers, int keys)
	{
		SCOPED_TRACE(pName);
		CDmeTypedLog<T>* pLog = Log<T>(pRoot, index);
		ASSERT_NE(pLog, nullptr);
		EXPECT_STREQ(pLog->GetName(), pName);
		ASSERT_EQ(pLog->GetNumLayers(), layers);
		for (int i = 0; i < layers; ++i)
		{
			CDmeTypedLogLayer<T>* pLayer = pLog->GetTypedLayer(i);
			ASSERT_NE(pLayer, nullptr);
			EXPECT_EQ(pLayer->GetOwnerLog(), pLog);
		}
		EXPECT_EQ(pLog->GetTypedLayer(0)->GetKeyCount(), keys);
	}
};

TEST_F(LogFileTest, LoadsEveryLogAsItsTypedClassWithItsLayers)
{
	CDmElement* pRoot = Load(ReadFixture("logs.dmx"), true, "logs.dmx");
	ASSERT_NE(pRoot, nullptr);
	ExpectTypedLog<uint8>(pRoot, 0, "uint8", 1, 3);
	ExpectTypedLog<int>(pRoot, 1, "int", 1, 3);
	ExpectTypedLog<float>(pRoot, 2, "float", 2, 2);
	ExpectTypedLog<Vec2D<float>>(pRoot, 3, "vector2", 1, 2);
	ExpectTypedLog<Vec3D<float>>(pRoot, 4, "vector3", 1, 3);
	ExpectTypedLog<Vec4D<float>>(pRoot, 5, "vector4", 1, 2);
	ExpectTypedLog<CUtlSymbolLarge>(pRoot, 6, "string", 1, 2);
	ExpectTypedLog<Color>(pRoot, 7, "color", 1, 2);
	ExpectTypedLog<DmeTime_t>(pRoot, 8, "time", 1, 2);
	ExpectTypedLog<QAngle>(pRoot, 9, "qangle", 1, 2);
	ExpectTypedLog<QuaternionStorage>(pRoot, 10, "quaternion", 1, 2);
	ExpectTypedLog<VMatrix>(pRoot, 11, "vmatrix", 1, 2);
	ExpectTypedLog<uint64>(pRoot, 12, "uint64", 1, 2);
	ExpectTypedLog<bool>(pRoot, 13, "bool", 1, 3);

	// The curve info is of its own typed class; the curve types the file stores survive the read, though
	// "curveinfo" is set during it.
	CDmeTypedLog<float>* pFloat = Log<float>(pRoot, 2);
	auto* pInfo = dynamic_cast<CDmeTypedCurveInfo<float>*>(pFloat->GetCurveInfo());
	ASSERT_NE(pInfo, nullptr);
	EXPECT_EQ(pInfo->GetDefaultCurveType(), 0x0303);
	EXPECT_EQ(pInfo->GetMaxValue(), 8.0f);
	EXPECT_EQ(pInfo->GetRightEdgeTime(), DmeTime_t(20000));
	EXPECT_TRUE(pInfo->IsEdgeActive(1));
	EXPECT_EQ(pInfo->GetEdgeValue(1), 2.5f);
	EXPECT_EQ(pInfo->GetEdgeCurveType(1), 0x0606);
	const CDmeLogLayer* pBase = pFloat->GetLayer(0);
	ASSERT_EQ(pBase->CurveTypes().Count(), 2);
	EXPECT_EQ(pBase->GetKeyCurveType(1), 0x0f0f);
	EXPECT_EQ(pFloat->GetTypedLayer(1)->GetKeyValueAt(1), 6.0f);
	EXPECT_EQ(pFloat->GetKeyTime(0), DmeTime_t(2500));

	// The compressed layer keeps its times and its block, and holds no values.
	CDmeTypedLogLayer<Vec3D<float>>* pCompressed = Log<Vec3D<float>>(pRoot, 4)->GetTypedLayer(0);
	EXPECT_TRUE(pCompressed->IsCompressed());
	EXPECT_EQ(pCompressed->GetCompressedSize(), 50);
	EXPECT_EQ(pCompressed->Values().Count(), 0);

	CDmeTypedLog<Color>* pColor = Log<Color>(pRoot, 7);
	EXPECT_TRUE(pColor->IsUsingDefaultValue());
	EXPECT_TRUE(pColor->GetDefaultValue() == Color(1, 2, 3, 4));
	CDmeTypedLog<QuaternionStorage>* pQuaternion = Log<QuaternionStorage>(pRoot, 10);
	ASSERT_EQ(pQuaternion->GetBookmarks(1).Count(), 1);
	EXPECT_EQ(pQuaternion->GetBookmarks(1)[0], DmeTime_t(50));
	EXPECT_EQ(Log<CUtlSymbolLarge>(pRoot, 6)->GetTypedLayer(0)->GetKeyValueAt(1), g_pDataModel->GetSymbol("run"));
	EXPECT_EQ(Log<uint64>(pRoot, 12)->GetTypedLayer(0)->GetKeyValueAt(1), 0x123456789abcULL);
}

TEST_F(LogFileTest, SavesBackEqualAndRoundTripsThroughBinary)
{
	// The writer's form: values equal to their defaults left out.
	const std::string saved = ReadFixture("logs_saved.dmx");
	CDmElement* pRoot = Load(ReadFixture("logs.dmx"), true, "logs.dmx");
	ASSERT_NE(pRoot, nullptr);
	const std::string text = Save(pRoot, "keyvalues2");
	EXPECT_EQ(text, saved);
	if (getenv("QUARN_WRITE_FIXTURES"))
		std::ofstream(QUARN_TEST_SOURCE_DIR "/data/logs_saved.dmx", std::ios::binary) << text;
	const std::string binary = Save(pRoot, "binary");
	g_pDataModel->UnloadFile(pRoot->GetFileId());

	CDmElement* pAgain = Load(binary, false, "logs_binary.dmx");
	ASSERT_NE(pAgain, nullptr);
	ASSERT_NE(Log<Vec3D<float>>(pAgain, 4), nullptr);
	EXPECT_TRUE(Log<Vec3D<float>>(pAgain, 4)->GetTypedLayer(0)->IsCompressed());
	EXPECT_EQ(Log<float>(pAgain, 2)->GetTypedLayer(1)->GetOwnerLog(), Log<float>(pAgain, 2));
	EXPECT_EQ(Save(pAgain, "keyvalues2"), saved);
}

TEST_F(LogFileTest, PlaysTheExpectedValues)
{
	CDmElement* pRoot = Load(ReadFixture("logs.dmx"), true, "logs.dmx");
	ASSERT_NE(pRoot, nullptr);
	// The float log reads its top layer inside the top layer's span, its base layer elsewhere, both through the
	// curve info: at 0 the second key's incoming hold gives its value 10, clamped to "maxvalue" 8; at the last key
	// its outgoing hold gives 10, clamped; past "rightEdgeTime" the right edge gives 0, edge info being off.
	CDmeTypedLog<float>* pFloat = Log<float>(pRoot, 2);
	const std::pair<int, float> floats[] = {{0, 8.0f}, {2500, 4.0f}, {5000, 6.0f}, {10000, 8.0f}, {30000, 0.0f}};
	for (const auto& [ticks, expected] : floats)
	{
		EXPECT_EQ(pFloat->GetValue(DmeTime_t(ticks)), expected) << ticks;
	}

	// The compressed layer's keys decode to origin + quantised value x step, per channel; between keys they blend.
	CDmeTypedLog<Vec3D<float>>* pVector3 = Log<Vec3D<float>>(pRoot, 4);
	const Vec3D<float> keys[] = {Vec3D<float>(1, 7, 3), Vec3D<float>(2, 7, 1), Vec3D<float>(3, 7, 1)};
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_EQ(pVector3->GetTypedLayer(0)->GetKeyValueAt(i), keys[i]) << i;
	}
	EXPECT_EQ(pVector3->GetValue(DmeTime_t(50)), Vec3D<float>(1.5f, 7, 2));
	EXPECT_EQ(pVector3->GetValue(DmeTime_t(200)), Vec3D<float>(3, 7, 1));
	EXPECT_TRUE(pVector3->GetTypedLayer(0)->IsCompressed());

	// Stepping types hold the key at or before the time; the others blend.
	EXPECT_EQ(Log<uint8>(pRoot, 0)->GetValue(DmeTime_t(150)), 7);
	EXPECT_EQ(Log<int>(pRoot, 1)->GetValue(DmeTime_t(199)), -2);
	EXPECT_EQ(Log<Vec2D<float>>(pRoot, 3)->GetValue(DmeTime_t(50)), Vec2D<float>(2, -1));
	EXPECT_EQ(Log<Vec4D<float>>(pRoot, 5)->GetValue(DmeTime_t(50)), Vec4D<float>(1, 2, 3, 4));
	EXPECT_EQ(Log<CUtlSymbolLarge>(pRoot, 6)->GetValue(DmeTime_t(100)), g_pDataModel->GetSymbol("run"));
	EXPECT_EQ(Log<DmeTime_t>(pRoot, 8)->GetValue(DmeTime_t(50)), DmeTime_t(20));
	// Halfway from no turn to a half turn about z: a quarter turn about z.
	const QuaternionStorage half = Log<QuaternionStorage>(pRoot, 10)->GetValue(DmeTime_t(50));
	EXPECT_NEAR(QuaternionAngleBetween(half, QuaternionStorage(0, 0, 0, 1)), 90.0f, 0.05f);
	EXPECT_NEAR(half.x * half.x + half.y * half.y, 0.0f, 1e-6f);
	EXPECT_EQ(Log<uint64>(pRoot, 12)->GetValue(DmeTime_t(99)), 1u);
	EXPECT_EQ(Log<bool>(pRoot, 13)->GetValue(DmeTime_t(150)), true);
	EXPECT_EQ(Log<bool>(pRoot, 13)->GetValue(DmeTime_t(250)), false);
}
} // namespace
