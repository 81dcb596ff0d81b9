// Flattening logs read from a keyvalues2 file: the stack the file gives (with an entry of another type and a layer
// with fewer values than times), curve types, and undo and redo on elements of a file.
#include "logstacktest.h"

#include <dmxtestsupport/dmxtest.h>
#include <movieobjects/dmelog.h>

#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmxfileio.h>
#include <plinth0/utlbuffer.h>

#include <string>

namespace
{
// Loads two logs from keyvalues2 text held in memory and checks that flattening treats elements
// made by the file reader as it treats logs built in code. The fixture parses the text before each
// test and hands out a float log, whose layers are complete, and a vector log, whose stack also
// holds an int layer and a layer short of one value. Each test flattens one of them and compares
// the base layer's keys. The text gives times in seconds while the checks use ticks of a tenth of
// a millisecond, so 0.012 is expected as 120.
const char kLogs[] = "<!-- dmx encoding keyvalues2 4 format dmx 22 -->\n"
R"("DmElement"
{
	"id" "elementid" "00000000-0000-0000-0000-000000000001"
	"name" "string" "root"
	"logs" "element_array"
	[
		"DmeFloatLog"
		{
			"id" "elementid" "00000000-0000-0000-0000-000000000002"
			"name" "string" "float log"
			"layers" "element_array"
			[
				"DmeFloatLogLayer"
				{
					"id" "elementid" "00000000-0000-0000-0000-000000000003"
					"name" "string" "float log"
					"times" "time_array" [ "0", "0.01", "0.02", "0.03" ]
					"curvetypes" "int_array" [ "1542", "1542", "1542", "1542" ]
					"values" "float_array" [ "0", "5", "-3", "7" ]
				},
				"DmeFloatLogLayer"
				{
					"id" "elementid" "00000000-0000-0000-0000-000000000004"
					"name" "string" "float log"
					"times" "time_array" [ "0.012", "0.018" ]
					"curvetypes" "int_array" [ "1542", "1542" ]
					"values" "float_array" [ "10", "20" ]
				}
			]
			"curveinfo" "DmeFloatCurveInfo"
			{
				"id" "elementid" "00000000-0000-0000-0000-000000000005"
				"name" "string" "curveinfo"
				"defaultCurveType" "int" "1542"
				"minvalue" "float" "-100"
				"maxvalue" "float" "100"
			}
		},
		"DmeVector3Log"
		{
			"id" "elementid" "00000000-0000-0000-0000-000000000006"
			"name" "string" "vector3 log"
			"layers" "element_array"
			[
				"DmeVector3LogLayer"
				{
					"id" "elementid" "00000000-0000-0000-0000-000000000007"
					"name" "string" "vector3 log"
					"times" "time_array" [ "0", "1" ]
					"values" "vector3_array" [ "0 0 0", "1 2 3" ]
				},
				"DmeIntLogLayer"
				{
					"id" "elementid" "00000000-0000-0000-0000-000000000008"
					"name" "string" "int log"
					"times" "time_array" [ "0.5" ]
					"values" "int_array" [ "4" ]
				},
				"DmeVector3LogLayer"
				{
					"id" "elementid" "00000000-0000-0000-0000-000000000009"
					"name" "string" "vector3 log"
					"times" "time_array" [ "0.25", "0.75" ]
					"values" "vector3_array" [ "5 5 5" ]
				}
			]
		}
	]
}
)";

class LogFlattenFileTest : public DmxTest
{
protected:
	// A failed ASSERT returns from SetUp and googletest then skips the test body, so the tests can
	// use both log pointers without checking them again.
	void SetUp() override
	{
		DmxTest::SetUp();
		// sizeof counts the array's terminating null; taking one off keeps it out of the parsed
		// text.
		CUtlBuffer buf(kLogs, static_cast<int>(sizeof(kLogs) - 1), CUtlBuffer::READ_ONLY | CUtlBuffer::TEXT_BUFFER);
		DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
		ASSERT_TRUE(g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, "logs.dmx", CR_DELETE_NEW, &hRoot, 0));
		CDmElement* pRoot = g_pDataModel->GetElement(hRoot);
		ASSERT_NE(pRoot, nullptr);
		CDmAttribute* pLogs = pRoot->FindAttribute("logs");
		ASSERT_NE(pLogs, nullptr);
		CDmArrayRef<DmElementHandle_t> logs(pLogs);
		ASSERT_EQ(logs.Count(), 2);
		// The indices follow the "logs" array in the text: entry 0 is the DmeFloatLog, entry 1 the
		// DmeVector3Log. Reordering the text means changing them here too.
		m_pFloatLog = g_pDataModel->GetElement<CDmeFloatLog>(logs[0]);
		m_pVectorLog = g_pDataModel->GetElement<CDmeVector3Log>(logs[1]);
		ASSERT_NE(m_pFloatLog, nullptr);
		ASSERT_NE(m_pVectorLog, nullptr);
	}

	CDmeFloatLog* m_pFloatLog = nullptr;
	CDmeVector3Log* m_pVectorLog = nullptr;
};

TEST_F(LogFlattenFileTest, AReadStackFlattensAndOneUndoStepTakesItBack)
{
	// Kept across the flattening, Undo and Redo, so the later key checks also rely on the base
	// staying the same element.
	CDmeFloatLogLayer* pBase = m_pFloatLog->GetTypedLayer(0);
	ASSERT_NE(pBase, nullptr);
	ASSERT_EQ(m_pFloatLog->GetNumLayers(), 2);
	const LogKeyChecks::Keys<float> before = {{0, 0.0f}, {100, 5.0f}, {200, -3.0f}, {300, 7.0f}};
	const LogKeyChecks::Keys<float> merged = {
		{0, 0.0f}, {100, 5.0f}, {119, 3.48f}, {120, 10.0f}, {180, 20.0f}, {181, -1.48f}, {200, -3.0f}, {300, 7.0f}};

	g_pDataModel->SetUndoEnabled(true);
	// The flattening sits between PushUndo and PopUndo so that one Undo takes back both the
	// rewritten base keys and the removal of the upper layer.
	g_pDataModel->PushUndo("flatten", "flatten");
	m_pFloatLog->FlattenLayers(-1.0f, 0, 0);
	g_pDataModel->PopUndo();
	ASSERT_EQ(m_pFloatLog->GetNumLayers(), 1);
	LogKeyChecks::ExpectKeys(pBase, merged);
	// Every key keeps or takes a linear curve type.
	ASSERT_EQ(pBase->CurveTypes().Count(), 8);
	// The text's 1542 is 0x0606, used both for the stored keys and as defaultCurveType. The helper
	// keys at 119, 180 and 181 take that default; the others bring their own type from the file.
	for (int i = 0; i < 8; ++i)
		EXPECT_EQ(pBase->CurveTypes()[i], 0x0606) << "key " << i;

	g_pDataModel->Undo();
	ASSERT_EQ(m_pFloatLog->GetNumLayers(), 2);
	LogKeyChecks::ExpectKeys(pBase, before);
	LogKeyChecks::ExpectKeys(m_pFloatLog->GetTypedLayer(1), {{120, 10.0f}, {180, 20.0f}});
	g_pDataModel->Redo();
	ASSERT_EQ(m_pFloatLog->GetNumLayers(), 1);
	LogKeyChecks::ExpectKeys(pBase, merged);
	g_pDataModel->SetUndoEnabled(false);
}

TEST_F(LogFlattenFileTest, EntriesOfAnotherTypeAndMissingValuesDoNotReachTheMergedKeys)
{
	using V = Vec3D<float>;
	ASSERT_EQ(m_pVectorLog->GetNumLayers(), 3);
	// The count of 3 before this call shows that the reader keeps the int layer on the stack, so
	// the flattening itself has to pass over it. Without helper keys the result holds no extra
	// ticks beside the layer's edges.
	m_pVectorLog->FlattenLayers(-1.0f, FLATTEN_NO_HELPER_KEYS, 0);
	ASSERT_EQ(m_pVectorLog->GetNumLayers(), 1);
	const CDmeVector3LogLayer* pBase = m_pVectorLog->GetTypedLayer(0);
	// The int layer's key at 0.5 s would show up as 5000 and the top layer's second time, which
	// has no value, as 7500; neither may appear. That layer's one complete key, 0.25 s with 5 5 5,
	// lands at 2500.
	const LogKeyChecks::Keys<V> expected = {{0, V(0, 0, 0)}, {2500, V(5, 5, 5)}, {10000, V(1, 2, 3)}};
	EXPECT_EQ(LogKeyChecks::KeysOf(pBase), expected);
}
} // namespace
