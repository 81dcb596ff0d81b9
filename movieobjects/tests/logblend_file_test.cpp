// The log file fixture edited as a whole: the float log's top layer faded into its base layer under a time
// selection and the stack flattened, the vector3 log's keys compressed again from plain values; the saved file equals
// one written by hand, and one undo step gives back the file as it was read.
#include <movieobjects/dmelog.h>

#include <datamodel/dmxfileio.h>
#include <dmxtestsupport/dmxtest.h>
#include <plinth0/utlbuffer.h>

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

class LogBlendFileTest : public DmxTest
{
protected:
	CDmElement* Load(const std::string& bytes)
	{
		CUtlBuffer buf(bytes.data(), static_cast<int>(bytes.size()), CUtlBuffer::READ_ONLY | CUtlBuffer::TEXT_BUFFER);
		DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
		if (!g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, "logs.dmx", CR_DELETE_NEW, &hRoot, 0))
			return nullptr;
		return g_pDataModel->GetElement(hRoot);
	}
	std::string Save(CDmElement* pRoot)
	{
		CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
		EXPECT_TRUE(g_pDmxFileIO->Serialize(buf, "keyvalues2", "dmx", pRoot->GetHandle()));
		return Bytes(buf);
	}
	template <typename T>
	CDmeTypedLog<T>* Log(CDmElement* pRoot, int index)
	{
		const CDmAttribute* pLogs = pRoot->FindAttribute("logs");
		return dynamic_cast<CDmeTypedLog<T>*>(
			g_pDataModel->GetElement(pLogs->ArrayStorage<DmElementHandle_t>()[index]));
	}
	void TearDown() override
	{
		g_pDataModel->SetUndoEnabled(false);
		DmxTest::TearDown();
	}
};
} // namespace

TEST_F(LogBlendFileTest, BlendFlattenCompressSavesTheHandWrittenFileAndUndoes)
{
	CDmElement* pRoot = Load(ReadFixture("logs.dmx"));
	ASSERT_NE(pRoot, nullptr);
	const std::string before = Save(pRoot);
	CDmeTypedLog<float>* pFloat = Log<float>(pRoot, 2);
	CDmeTypedLog<Vec3D<float>>* pVector = Log<Vec3D<float>>(pRoot, 4);
	ASSERT_NE(pFloat, nullptr);
	ASSERT_NE(pVector, nullptr);
	ASSERT_EQ(pFloat->GetNumLayers(), 2);

	LogTimeSelection selection;
	const int ticks[4] = {2000, 2500, 5000, 6000};
	for (int i = 0; i < 4; ++i)
		selection.SelectionTimes[i] = DmeTime_t(ticks[i]);
	selection.FalloffInCurveType = selection.FalloffOutCurveType = 6;

	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("edit logs", "edit logs");
	pFloat->BlendTopLayerWithLayer(selection, 0);
	pFloat->FlattenLayers(-1.0f, FLATTEN_NO_HELPER_KEYS, 0);
	CDmeTypedLogLayer<Vec3D<float>>* pVectorLayer = pVector->GetTypedLayer(0);
	pVectorLayer->Decompress();
	ASSERT_FALSE(pVectorLayer->IsCompressed());
	pVectorLayer->Compress();
	g_pDataModel->PopUndo();

	// Worked out by hand: the base layer reads 8 over [0, 1 s] (its second key's incoming hold gives 10, clamped to
	// the curve info's maximum), so the faded top layer holds 8 at 0.2 s (weight 0), its own 4 and 6 at 0.25 s and
	// 0.5 s (weight 1) and 8 at 0.6 s; the flattening without helper keys copies the top layer's keys up to, not
	// including, its end at 0.6 s, with the default curve type 771 (the faded layer has none of its own). The
	// vector3 keys (1 7 3), (2 7 1), (3 7 1) compress about origin (1 7 3) with steps 128 / 32767: x 0 255 511 as
	// one run of three literals, y one repeated 0, z 0 then -511 twice.
	const std::string after = Save(pRoot);
	if (getenv("QUARN_DUMP_BLENDED"))
		std::ofstream("/tmp/logs_blended_actual.dmx", std::ios::binary) << after;
	EXPECT_EQ(after, ReadFixture("logs_blended.dmx"));

	// Undo gives back every key, curve type and block. The vector3 layer's "values" attribute, touched by the edit,
	// is now written, still without entries.
	g_pDataModel->Undo();
	std::string restored = before;
	const std::string block = "\t\t\t\t\t\"compressed\" \"binary\" \n\t\t\t\t\t\"\n\t\t\t\t\t\t0000003F";
	const size_t at = restored.find(block);
	ASSERT_NE(at, std::string::npos);
	restored.insert(at, "\t\t\t\t\t\"values\" \"vector3_array\" \n\t\t\t\t\t[\n\t\t\t\t\t]\n");
	EXPECT_EQ(Save(pRoot), restored);
	EXPECT_EQ(pFloat->GetNumLayers(), 2);
	EXPECT_TRUE(pVectorLayer->IsCompressed());
	EXPECT_EQ(pVectorLayer->Values().Count(), 0);
}
