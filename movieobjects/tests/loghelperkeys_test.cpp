// Helper keys: the trace line and its value formats, the curve type they take, and where they land among the keys
// already in the layer.
#include "logstacktest.h"

#include "src/dmelog_flatten.h"

#include <logtestsupport/logcapture.h>

#include <mathlib/vmatrix.h>

#include <functional>
#include <string>

namespace
{
// Checks both results of adding a helper key: the text sent to the log and the key left in the
// layer. Value formatting is tested on its own first, through a small wrapper that turns the
// formatter's character buffer into a string. The remaining tests share a fixture with a new float
// log and its bottom layer; they call AddHelperKey with that log, whose curve info decides the
// curve type and the end of the trace line, then compare the captured text or the layer's arrays.
template <typename T>
std::string Traced(const T& value)
{
	char text[256];
	FormatLogTraceValue(value, text, sizeof(text));
	return text;
}

TEST(LogTraceFormat, EachValueTypePrintsItsOwnWay)
{
	// Declared before the table because the vmatrix row captures it by reference and reads it only
	// when the loop runs.
	VMatrix identity;
	SetIdentityVMatrix(identity);
	struct Row
	{
		const char* type;
		// Each row formats a different type, so the call is wrapped in a function returning a
		// string; that lets one table and one loop serve them all.
		std::function<std::string()> traced;
		const char* expected;
	};
	// Types without a format of their own share the text GenericType. A color prints its
	// components in reverse: 11 22 33 ff becomes ff332211. A time prints its tick count, and the
	// bool row joins both values into one string.
	const Row rows[] = {
		{"uint8", [] { return Traced<uint8>(7); }, "GenericType"},
		{"int", [] { return Traced<int>(-12); }, "-12"},
		{"float", [] { return Traced<float>(0.5f); }, "0.500000"},
		{"vector2", [] { return Traced(Vec2D<float>(1.0f, -2.0f)); }, "1.000000,-2.000000"},
		{"vector3", [] { return Traced(Vec3D<float>(1.0f, 2.0f, 3.0f)); }, "[1.000000 2.000000 3.000000]"},
		{"vector4", [] { return Traced(Vec4D<float>(1.0f, 2.0f, 3.0f, 4.0f)); },
			"1.000000,2.000000,3.000000,4.000000"},
		{"string", [] { return Traced(CUtlSymbolLarge()); }, "GenericType"},
		{"color", [] { return Traced(Color(0x11, 0x22, 0x33, 0xff)); }, "ff332211"},
		{"time", [] { return Traced(DmeTime_t(19999)); }, "19999"},
		{"qangle", [] { return Traced(QAngle(10.0f, 20.0f, 30.0f)); }, "[10.000000 20.000000 30.000000]"},
		{"quaternion", [] { return Traced(QuaternionStorage(0.0f, 0.5f, 0.0f, 1.0f)); },
			"[0.000000 0.500000 0.000000 1.000000]"},
		{"vmatrix", [&identity] { return Traced(identity); }, "GenericType"},
		{"uint64", [] { return Traced<uint64>(1ull << 40); }, "GenericType"},
		{"bool", [] { return Traced(true) + Traced(false); }, "truefalse"},
	};
	for (const Row& row : rows)
		EXPECT_EQ(row.traced(), row.expected) << row.type;
}

class LogHelperKeyTest : public LogStackTest
{
protected:
	void SetUp() override
	{
		LogStackTest::SetUp();
		// The new log has a layer but no curve info. Tests that expect curve types have to create
		// it first.
		m_pLog = NewLog<float>();
		m_pLayer = m_pLog->GetTypedLayer(0);
	}

	CDmeFloatLog* m_pLog = nullptr;
	CDmeFloatLogLayer* m_pLayer = nullptr;
};

TEST_F(LogHelperKeyTest, TraceLineNamesTheCurveTypeOfTheCurveInfo)
{
	m_pLog->GetOrCreateCurveInfo();
	testsupport::CLogCapture capture;
	m_pLayer->AddHelperKey(m_pLog, DmeTime_t(19999), 0.5f, "start");
	EXPECT_EQ(
		capture.All(), "Adding start helper key at 19999 value 0.500000 [curvetype curve_default_to_curve_default]\n");
	ASSERT_EQ(m_pLayer->CurveTypes().Count(), 1);
	EXPECT_EQ(m_pLayer->CurveTypes()[0], 0);

	// The high byte is named first in the trace and the low byte second: 0x06 gives
	// curve_linear_interp, 0x0F gives curve_hold.
	m_pLog->GetCurveInfo()->SetDefaultCurveType(0x060F);
	// The capture accumulates text, so it is emptied to let the next comparison see the second
	// line alone.
	capture.m_Text.clear();
	m_pLayer->AddHelperKey(m_pLog, DmeTime_t(20000), 1.0f, "end");
	EXPECT_EQ(capture.All(),
		"Adding end helper key at 20000 value 1.000000 [curvetype curve_linear_interp_to_curve_hold]\n");
	ASSERT_EQ(m_pLayer->CurveTypes().Count(), 2);
	EXPECT_EQ(m_pLayer->CurveTypes()[1], 0x060F);
}

TEST_F(LogHelperKeyTest, WithoutCurveInfoTheLineEndsAfterTheValueAndNoCurveTypeIsKept)
{
	testsupport::CLogCapture capture;
	m_pLayer->AddHelperKey(m_pLog, DmeTime_t(-5), -2.0f, "end");
	EXPECT_EQ(capture.All(), "Adding end helper key at -5 value -2.000000\n");
	m_pLayer->AddHelperKey(m_pLog, DmeTime_t(7), 3.0f, nullptr); // no label: written, not traced
	// Still the one line from the first call, while the key check below finds both keys: the label
	// controls the trace, not the write.
	EXPECT_EQ(capture.m_Lines.size(), 1u);
	ExpectKeys(m_pLayer, {{-5, -2.0f}, {7, 3.0f}});
	EXPECT_EQ(m_pLayer->CurveTypes().Count(), 0);
}

// Callers have to add helper keys in rising time order, since each call cuts off the layer from
// the given tick onwards before the new key becomes the last.
TEST_F(LogHelperKeyTest, LandsAsTheLastKeyReplacingWhatLiesAtOrAfterIt)
{
	// Three keys on a line: a redundancy test would drop the middle one, a helper key never does.
	Fill(m_pLayer, {{0, 0.0f}, {10, 1.0f}});
	m_pLayer->AddHelperKey(m_pLog, DmeTime_t(20), 2.0f, nullptr);
	ExpectKeys(m_pLayer, {{0, 0.0f}, {10, 1.0f}, {20, 2.0f}});

	m_pLayer->AddHelperKey(m_pLog, DmeTime_t(20), 5.0f, nullptr); // at the last key's tick: replaces it
	ExpectKeys(m_pLayer, {{0, 0.0f}, {10, 1.0f}, {20, 5.0f}});

	m_pLayer->AddHelperKey(m_pLog, DmeTime_t(5), 9.0f, nullptr); // before later keys: they go
	// Only the key at 0 lies before tick 5, so those at 10 and 20 are both gone, not just the
	// nearest one.
	ExpectKeys(m_pLayer, {{0, 0.0f}, {5, 9.0f}});
}

TEST_F(LogHelperKeyTest, OtherValueTypesTraceThroughTheSameLine)
{
	// Neither log gets a curve info, which is why the expected lines stop after the value.
	CDmeColorLog* pColorLog = NewLog<Color>();
	CDmeBoolLog* pBoolLog = NewLog<bool>();
	testsupport::CLogCapture capture;
	pColorLog->GetTypedLayer(0)->AddHelperKey(pColorLog, DmeTime_t(3), Color(0x11, 0x22, 0x33, 0xff), "start");
	pBoolLog->GetTypedLayer(0)->AddHelperKey(pBoolLog, DmeTime_t(4), true, "end");
	EXPECT_EQ(capture.All(), "Adding start helper key at 3 value ff332211\nAdding end helper key at 4 value true\n");
	// The stored values are read back as well, because the trace alone would not show that the
	// layer received them.
	EXPECT_EQ(pColorLog->GetTypedLayer(0)->GetKeyValueAt(0), Color(0x11, 0x22, 0x33, 0xff));
	EXPECT_TRUE(pBoolLog->GetTypedLayer(0)->GetKeyValueAt(0));
}
} // namespace
