// Sampled values worked into a layer over a time selection, and the resample times merged into curved falloffs.
#include "logstacktest.h"
#include "logtestlayers.h"

#include "src/dmelog_blend.h"

#include <vector>

namespace
{
std::vector<int> Ticks(const CUtlVector<DmeTime_t>& times)
{
	std::vector<int> out;
	for (int i = 0; i < times.Count(); ++i)
		out.push_back(times[i].GetTenthsOfMS());
	return out;
}

CUtlVector<DmeTime_t> TimeList(std::initializer_list<int> ticks)
{
	CUtlVector<DmeTime_t> out;
	for (int t : ticks)
		out.AddToTail(DmeTime_t(t));
	return out;
}

template <typename T>
CUtlVector<T> ValueList(std::initializer_list<T> values)
{
	CUtlVector<T> out;
	for (const T& v : values)
		out.AddToTail(v);
	return out;
}

class LogTimeSelectTest : public LogTest, public LogKeyChecks
{
protected:
	const DmeTime_t m_Selection[4] = {DmeTime_t(0), DmeTime_t(100), DmeTime_t(200), DmeTime_t(300)};
};
} // namespace

TEST(LogResampleTimes, GeneratedTimesMergeBeforeEqualOnes)
{
	struct Row
	{
		std::initializer_list<int> in;
		int startIndex, start, end, interval;
		std::vector<int> out;
	};
	const Row rows[] = {
		{{0, 1000}, 1, 0, 1000, 300, {0, 300, 600, 900, 1000}},
		{{0, 450, 1000}, 1, 0, 1000, 300, {0, 300, 450, 600, 900, 1000}},
		{{0, 600, 1000}, 1, 0, 1000, 300, {0, 300, 600, 600, 900, 1000}},
		{{0, 1000}, 1, 0, 300, 300, {0, 1000}}, // end <= start + interval: nothing generated
		{{0, 100, 1000}, 2, 0, 1000, 400, {0, 100, 400, 800, 1000}}, // entries before startIndex stay put
		{{0, 1000, 1200}, 1, 0, 1000, 500, {0, 500, 1000, 1200}},
		{{}, 0, 0, 100, 40, {40, 80}},
		// A step that never reaches the end adds nothing.
		{{0, 1000}, 1, 0, 1000, 0, {0, 1000}},
		{{0, 1000}, 1, 0, 1000, -5, {0, 1000}},
	};
	for (const Row& row : rows)
	{
		CUtlVector<DmeTime_t> times = TimeList(row.in);
		AddResampleTimes(times, row.startIndex, DmeTime_t(row.start), DmeTime_t(row.end), DmeTime_t(row.interval));
		EXPECT_EQ(Ticks(times), row.out) << row.startIndex << " " << row.interval;
	}
}

TEST_F(LogTimeSelectTest, SamplesPullKeysInsideTheSelection)
{
	CDmeFloatLogLayer* pLayer = NewLog<float>()->GetTypedLayer(0);
	SetKeys<float>(pLayer, {{0, 0.f}, {100, 0.f}, {200, 0.f}, {300, 0.f}});
	pLayer->BlendTypedValuesUsingTimeSelection(m_Selection, TimeList({100, 200}), ValueList<float>({10, 10}), 1.0f, 7);
	ExpectKeys(pLayer, {{0, 0}, {100, 10}, {200, 10}, {300, 0}});

	SetKeys<float>(pLayer, {{0, 0.f}, {100, 0.f}, {200, 0.f}, {300, 0.f}});
	pLayer->BlendTypedValuesUsingTimeSelection(m_Selection, TimeList({150}), ValueList<float>({8}), 0.5f, 7);
	ExpectKeys(pLayer, {{0, 0}, {100, 4}, {150, 4}, {200, 4}, {300, 0}});

	// Falloffs ramp linearly; samples outside the selection add nothing; keys outside stay. The sample at T0 gets
	// the layer's own value there (weight 0); the key at 250 blends toward the samples interpolated at 250.
	SetKeys<float>(pLayer, {{-50, 1.f}, {50, 0.f}, {250, 0.f}, {400, 1.f}});
	pLayer->BlendTypedValuesUsingTimeSelection(
		m_Selection, TimeList({-20, 0, 150, 350}), ValueList<float>({9, 8, 8, 9}), 1.0f, 7);
	ExpectKeys(pLayer, {{-50, 1}, {0, 0.5f}, {50, 4}, {150, 8}, {250, 4.25f}, {400, 1}});

	// Keys all after the selection: the sample key goes before them.
	SetKeys<float>(pLayer, {{500, 1.f}, {600, 2.f}});
	pLayer->BlendTypedValuesUsingTimeSelection(m_Selection, TimeList({100}), ValueList<float>({5}), 1.0f, 7);
	ExpectKeys(pLayer, {{100, 5}, {500, 1}, {600, 2}});
}

TEST_F(LogTimeSelectTest, SelectionWithoutFalloffsPullsItsEdgesByTheFullWeight)
{
	// With no falloff on a side the hold reaches the selection's outer time: keys and samples there take the whole
	// weight instead of the zero weight a falloff starts from, and nothing beyond the edges moves.
	const DmeTime_t noFalloffs[4] = {DmeTime_t(100), DmeTime_t(100), DmeTime_t(200), DmeTime_t(200)};
	CDmeFloatLogLayer* pLayer = NewLog<float>()->GetTypedLayer(0);
	SetKeys<float>(pLayer, {{0, 0.f}, {100, 0.f}, {200, 0.f}, {300, 0.f}});
	pLayer->BlendTypedValuesUsingTimeSelection(noFalloffs, TimeList({100, 200}), ValueList<float>({10, 10}), 0.5f, 7);
	ExpectKeys(pLayer, {{0, 0}, {100, 5}, {200, 5}, {300, 0}});

	// A single instant: the one sample there is taken in full, and the neighbouring keys stay.
	const DmeTime_t instant[4] = {DmeTime_t(150), DmeTime_t(150), DmeTime_t(150), DmeTime_t(150)};
	SetKeys<float>(pLayer, {{100, 0.f}, {200, 2.f}});
	pLayer->BlendTypedValuesUsingTimeSelection(instant, TimeList({140, 150, 160}), ValueList<float>({7, 9, 7}), 1.0f, 7);
	ExpectKeys(pLayer, {{100, 0}, {150, 9}, {200, 2}});
}

TEST_F(LogTimeSelectTest, NothingToBlendLeavesTheLayer)
{
	CDmeFloatLogLayer* pLayer = NewLog<float>()->GetTypedLayer(0);
	pLayer->BlendTypedValuesUsingTimeSelection(m_Selection, TimeList({100}), ValueList<float>({5}), 1.0f, 7);
	EXPECT_EQ(pLayer->GetKeyCount(), 0) << "a layer without keys gets none";

	SetKeys<float>(pLayer, {{0, 1.f}, {300, 1.f}});
	pLayer->BlendTypedValuesUsingTimeSelection(m_Selection, TimeList({}), ValueList<float>({}), 1.0f, 7);
	ExpectKeys(pLayer, {{0, 1}, {300, 1}});

	// The generic form with a holder of another type reads no samples.
	TypedAttributeValue holder(AT_VECTOR3_ARRAY);
	holder.As<CUtlVector<Vec3D<float>>>().AddToTail(Vec3D<float>(9, 9, 9));
	pLayer->BlendValuesUsingTimeSelection(m_Selection, TimeList({100}), holder, 1.0f, 7);
	ExpectKeys(pLayer, {{0, 1}, {300, 1}});

	TypedAttributeValue floats(AT_FLOAT_ARRAY);
	floats.As<CUtlVector<float>>().AddToTail(5.0f);
	pLayer->BlendValuesUsingTimeSelection(m_Selection, TimeList({100}), floats, 1.0f, 7);
	ExpectKeys(pLayer, {{0, 1}, {100, 5}, {300, 1}});

	// A value list shorter than the times pairs with the first times only.
	SetKeys<float>(pLayer, {{0, 0.f}, {300, 0.f}});
	pLayer->BlendTypedValuesUsingTimeSelection(m_Selection, TimeList({100, 200}), ValueList<float>({6}), 1.0f, 7);
	ExpectKeys(pLayer, {{0, 0}, {100, 6}, {300, 0}});
}

TEST_F(LogTimeSelectTest, BlendByValueType)
{
	CDmeTypedLogLayer<int>* pInts = NewLog<int>()->GetTypedLayer(0);
	SetKeys<int>(pInts, {{0, 1}, {300, 1}});
	pInts->BlendTypedValuesUsingTimeSelection(m_Selection, TimeList({100, 200}), ValueList<int>({7, 9}), 1.0f, 7);
	EXPECT_EQ(KeysOf(pInts), (Keys<int>{{0, 1}, {100, 1}, {200, 1}, {300, 1}}));

	CDmeTypedLogLayer<Vec3D<float>>* pVectors = NewLog<Vec3D<float>>()->GetTypedLayer(0);
	SetKeys<Vec3D<float>>(pVectors, {{150, Vec3D<float>(0, 0, 0)}});
	pVectors->BlendTypedValuesUsingTimeSelection(
		m_Selection, TimeList({150}), ValueList<Vec3D<float>>({Vec3D<float>(2, 4, 6)}), 1.0f, 5);
	EXPECT_EQ(pVectors->GetKeyValueAt(0), Vec3D<float>(2, 0, 6));

	CDmeTypedLogLayer<Color>* pColors = NewLog<Color>()->GetTypedLayer(0);
	SetKeys<Color>(pColors, {{150, Color(0, 0, 0, 0)}});
	pColors->BlendTypedValuesUsingTimeSelection(
		m_Selection, TimeList({150}), ValueList<Color>({Color(255, 3, 0, 0)}), 0.5f, 7);
	EXPECT_EQ(pColors->GetKeyValueAt(0), Color(128, 2, 0, 0)) << "127.5 and 1.5 round to even";

	CDmeTypedLogLayer<DmeTime_t>* pTimes = NewLog<DmeTime_t>()->GetTypedLayer(0);
	SetKeys<DmeTime_t>(pTimes, {{150, DmeTime_t(0)}});
	pTimes->BlendTypedValuesUsingTimeSelection(
		m_Selection, TimeList({150}), ValueList<DmeTime_t>({DmeTime_t(3)}), 0.5f, 7);
	EXPECT_EQ(pTimes->GetKeyValueAt(0), DmeTime_t(1));
}

TEST_F(LogTimeSelectTest, CurveTypesAndCompressedLayersStayConsistent)
{
	CDmeFloatLog* pLog = NewLog<float>();
	NewCurveInfo(pLog)->SetDefaultCurveType(5);
	CDmeFloatLogLayer* pLayer = pLog->GetTypedLayer(0);
	SetKeys<float>(pLayer, {{0, 0.f}, {100, 0.f}, {300, 0.f}});
	SetCurveTypes(pLayer, {1, 2, 3});
	pLayer->BlendTypedValuesUsingTimeSelection(m_Selection, TimeList({150, 200}), ValueList<float>({4, 4}), 1.0f, 7);
	ASSERT_EQ(pLayer->GetKeyCount(), 5);
	const std::vector<int> expected = {1, 2, 5, 5, 3};
	ASSERT_EQ(pLayer->CurveTypes().Count(), 5);
	for (int i = 0; i < 5; ++i)
		EXPECT_EQ(pLayer->CurveTypes()[i], expected[i]) << i;

	// A compressed layer is decompressed before its keys are read by index.
	CDmeTypedLogLayer<Vec3D<float>>* pVectors = NewLog<Vec3D<float>>()->GetTypedLayer(0);
	SetKeys<Vec3D<float>>(pVectors,
		{{0, Vec3D<float>(0, 0, 0)}, {100, Vec3D<float>(1, 1, 1)}, {200, Vec3D<float>(2, 2, 2)},
			{300, Vec3D<float>(3, 3, 3)}});
	pVectors->Compress();
	pVectors->BlendTypedValuesUsingTimeSelection(
		m_Selection, TimeList({150}), ValueList<Vec3D<float>>({Vec3D<float>(8, 8, 8)}), 1.0f, 7);
	EXPECT_FALSE(pVectors->IsCompressed());
	ASSERT_EQ(pVectors->GetKeyCount(), 5);
	EXPECT_EQ(pVectors->Values().Count(), 5);
	EXPECT_EQ(pVectors->GetKeyValueAt(2), Vec3D<float>(8, 8, 8));
}

TEST_F(LogTimeSelectTest, KeysAndSamplesAtTheLatestTimeOfAnOpenSelection)
{
	// The latest time is also the mark of a walk that has run out; a key or a sample there is still one of its own.
	constexpr int LATEST = 2147483647;
	const DmeTime_t open[4] = {DmeTime_t(0), DmeTime_t(100), DMETIME_MAXTIME, DMETIME_MAXTIME};
	struct Row
	{
		const char* what;
		std::vector<std::pair<int, float>> keys;
		std::initializer_list<int> sampleTimes;
		std::initializer_list<float> sampleValues; // a longer list pairs with the times only
		float weight;
		std::vector<std::pair<int, float>> expected;
	};
	const Row rows[] = {
		{"a sample there, after the last key", {{0, 0}, {100, 0}}, {LATEST}, {10}, 1.0f,
			{{0, 0}, {100, 10}, {LATEST, 10}}},
		{"a sample there, half weight", {{0, 0}, {100, 0}}, {LATEST}, {10}, 0.5f, {{0, 0}, {100, 5}, {LATEST, 5}}},
		{"a key there, after the last sample", {{0, 0}, {100, 0}, {LATEST, 0}}, {100}, {10, 99}, 1.0f,
			{{0, 0}, {100, 10}, {LATEST, 10}}},
		{"a key and a sample there", {{0, 0}, {LATEST, 0}}, {50, LATEST}, {4, 8}, 1.0f,
			{{0, 0}, {50, 2}, {LATEST, 8}}},
	};
	for (const Row& row : rows)
	{
		SCOPED_TRACE(row.what);
		CDmeFloatLogLayer* pLayer = NewLog<float>()->GetTypedLayer(0);
		SetKeys<float>(pLayer, row.keys);
		pLayer->BlendTypedValuesUsingTimeSelection(
			open, TimeList(row.sampleTimes), ValueList<float>(row.sampleValues), row.weight, 7);
		ExpectKeys(pLayer, row.expected);
	}
}
