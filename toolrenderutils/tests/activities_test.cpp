// Activities of sequences: resolution through the activity registry, the per-model activity table, the modifier
// weights file (read once per process), the best-matching sequences for an activity with modifiers and the weighted
// pick over the process-wide random stream.
#include <toolrenderutils/activities.h>
#include <toolrenderutils/activityregistry.h>
#include <toolrenderutils/animationservices.h>
#include <toolrenderutils/modellib/model.h>

#include <logtestsupport/logcapture.h>
#include <modeltestsupport/testanimationdata.h>
#include <testsupport/scratchfolder.h>

#include <plinth0/filesystem.h>
#include <plinth0/plat_module.h>
#include <plinth0/uniformrandomstream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace
{
using modeltest::CTestAnimationData;
using modeltest::CTestSequence;

// A sequence as the cases describe it: name, activity (null for none), weight and modifiers.
struct SequenceDesc_t
{
	const char* m_pName;
	const char* m_pActivity;
	float m_flWeight = 1.0f;
	std::vector<const char*> m_Modifiers = {};
};

// A model over test animation data, with an activity registry installed as the animation system.
class ActivityTest : public testing::Test
{
protected:
	void SetUp() override
	{
		SetAnimationSystem(&m_Registry);
		ResetActivityModifierWeights();
	}
	void TearDown() override
	{
		SetAnimationSystem(nullptr);
		ResetActivityModifierWeights();
	}

	CModel& MakeModel(const std::vector<SequenceDesc_t>& sequences)
	{
		for (const SequenceDesc_t& desc : sequences)
		{
			CTestSequence& sequence = m_Data.AddSequence(desc.m_pName, nullptr);
			if (desc.m_pActivity)
				sequence.AddActivityEntry(desc.m_pActivity, desc.m_flWeight);
			for (const char* modifier : desc.m_Modifiers)
				sequence.AddActivityEntry(modifier, 1.0f);
		}
		m_Model.m_Name = "models/activity_test.zmdl";
		m_Model.m_pAnimationData = &m_Data;
		return m_Model;
	}

	static std::vector<CUtlSymbol> Modifiers(const std::vector<const char*>& names)
	{
		std::vector<CUtlSymbol> symbols;
		for (const char* name : names)
			symbols.push_back(GetActivityModifierSymbols().AddString(name));
		return symbols;
	}

	CActivityRegistry m_Registry;
	CTestAnimationData m_Data;
	CModel m_Model;
};

// The real file-system module over a scratch "MOD" folder that holds the weights file; g_pFullFileSystem for the
// fixture's life.
class CWeightsFileMod
{
public:
	CWeightsFileMod()
	{
		m_pModule = Plat_LoadModule("filesystem_stdio");
		CreateInterfaceFn factory = m_pModule ? Plat_GetModuleInterfaceFactory(m_pModule) : nullptr;
		m_pFileSystem = factory ? static_cast<IFileSystem*>(factory(FILESYSTEM_INTERFACE_VERSION, nullptr)) : nullptr;
		if (!m_pFileSystem)
			return;
		m_pPrevious = g_pFullFileSystem;
		g_pFullFileSystem = m_pFileSystem;
		m_pFileSystem->AddSearchPath(m_Scratch.Root().c_str(), "MOD");
	}
	~CWeightsFileMod()
	{
		if (m_pFileSystem)
		{
			m_pFileSystem->RemoveSearchPath(m_Scratch.Root().c_str(), "MOD");
			g_pFullFileSystem = m_pPrevious;
		}
		if (m_pModule)
			Plat_UnloadModule(m_pModule);
	}
	bool IsReady() const { return m_pFileSystem != nullptr; }
	IFileSystem* FileSystem() const { return m_pFileSystem; }
	void Write(const std::string& text) const { m_Scratch.Write(kActivityModifierWeightsFile, text); }
	void Remove() const { std::filesystem::remove(m_Scratch.Path(kActivityModifierWeightsFile)); }

private:
	testsupport::CScratchFolder m_Scratch{"activity_weights"};
	PlatModule_t m_pModule = nullptr;
	IFileSystem* m_pFileSystem = nullptr;
	IFileSystem* m_pPrevious = nullptr;
};

TEST_F(ActivityTest, ActivityNamesResolveToRegistryIndicesStoredInTheSequences)
{
	CModel& model = MakeModel({{"run", "ACT_RUN"}, {"idle", "ACT_IDLE"}, {"sprint", "act_run"}, {"pose", ""}});
	for (int32 i = 0; i < 4; ++i)
		EXPECT_FALSE(model.GetSequence(i)->HasFlag(kSequenceActivityResolved)) << i;

	ResolveSequenceActivity(&model, 1);
	ResolveSequenceActivity(&model, 0);
	ResolveSequenceActivity(&model, 2);
	// Registered in order of first resolution; the name is compared ignoring case.
	EXPECT_EQ(model.GetSequence(1)->GetActivityIndex(0), 0);
	EXPECT_EQ(model.GetSequence(0)->GetActivityIndex(0), 1);
	EXPECT_EQ(model.GetSequence(2)->GetActivityIndex(0), 1);
	EXPECT_EQ(m_Registry.GetActivityCount(), 2);
	EXPECT_STREQ(m_Registry.GetActivityName(1), "ACT_RUN");

	// An empty activity name marks the sequence resolved and leaves its index alone.
	ResolveSequenceActivity(&model, 3);
	EXPECT_TRUE(model.GetSequence(3)->HasFlag(kSequenceActivityResolved));
	EXPECT_EQ(model.GetSequence(3)->GetActivityIndex(0), -1);
	EXPECT_EQ(m_Registry.GetActivityCount(), 2);
}

TEST_F(ActivityTest, ABadSequenceIndexIsReportedAndChangesNoSequence)
{
	CModel& model = MakeModel({{"run", "ACT_RUN"}});
	testsupport::CLogCapture log;
	ResolveSequenceActivity(&model, 4);
	EXPECT_EQ(log.All(), "Bad sequence in GetSequenceActivityName() for model 'models/activity_test.zmdl'!\n");
	EXPECT_FALSE(model.GetSequence(0)->HasFlag(kSequenceActivityResolved));
	EXPECT_EQ(model.GetSequence(0)->GetActivityIndex(0), -1);
	EXPECT_EQ(m_Registry.GetActivityCount(), 0);
	ResolveSequenceActivity(nullptr, 0);
	EXPECT_EQ(log.m_Lines.size(), 1u);
}

TEST_F(ActivityTest, FindActivityByNameTakesTheFirstSequenceOfThatActivity)
{
	CModel& model = MakeModel({{"walk", "ACT_WALK"}, {"run", "ACT_RUN"}, {"run2", "ACT_RUN"}});
	EXPECT_EQ(FindActivityByName(&model, "act_run"), 0);
	EXPECT_TRUE(model.GetSequence(1)->HasFlag(kSequenceActivityResolved));
	// Only the first match is resolved.
	EXPECT_FALSE(model.GetSequence(2)->HasFlag(kSequenceActivityResolved));
	EXPECT_FALSE(model.GetSequence(0)->HasFlag(kSequenceActivityResolved));
	EXPECT_EQ(FindActivityByName(&model, "ACT_WALK"), 1);
	EXPECT_EQ(FindActivityByName(&model, "ACT_JUMP"), -1);
	EXPECT_EQ(FindActivityByName(&model, nullptr), -1);
	EXPECT_EQ(FindActivityByName(nullptr, "ACT_RUN"), 0);
}

TEST_F(ActivityTest, WithoutAnAnimationSystemActivitiesResolveToMinusOneAndNothingIsChosen)
{
	SetAnimationSystem(nullptr);
	CModel& model = MakeModel({{"run", "ACT_RUN"}, {"run2", "ACT_RUN"}});
	EXPECT_EQ(FindActivityByName(&model, "ACT_RUN"), -1);
	EXPECT_EQ(SelectWeightedSequence(&model, -1, nullptr, 0), -1);
	EXPECT_EQ(SelectWeightedSequence(&model, 0, nullptr, 0), -1);
}

TEST_F(ActivityTest, TheActivityTableGroupsSequencesByActivityWithTheirWeights)
{
	CModel& model = MakeModel({{"run", "ACT_RUN", 2.0f}, {"idle", "ACT_IDLE", 0.0f}, {"pose", nullptr},
		{"run_fast", "ACT_RUN", -3.7f}, {"idle2", "ACT_IDLE", 5.0f}});
	const CActivityToSequenceMap* map = GetActivityToSequenceMap(&model);
	ASSERT_NE(map, nullptr);
	EXPECT_EQ(model.m_pActivityMap, map);
	EXPECT_EQ(map->GetModel(), &model);
	EXPECT_EQ(map->GetEntryCount(), 4);
	const int32 run = m_Registry.LookupActivity("ACT_RUN");
	const int32 idle = m_Registry.LookupActivity("ACT_IDLE");
	ASSERT_GE(run, 0);
	ASSERT_GE(idle, 0);

	struct Expected_t
	{
		int32 m_nActivity;
		int64 m_nTotal; // weights as read: 0 adds nothing
		std::vector<std::pair<int32, int32>> m_Entries; // sequence, weight (at least 1)
	};
	const Expected_t expected[] = {
		{run, 2 + 3, {{0, 2}, {3, 3}}},
		{idle, 0 + 5, {{1, 1}, {4, 5}}},
	};
	std::set<int32> firsts;
	for (const Expected_t& e : expected)
	{
		const ActivitySequenceRecord_t* record = map->FindRecord(e.m_nActivity);
		ASSERT_NE(record, nullptr) << e.m_nActivity;
		EXPECT_EQ(record->m_nTotalWeight, e.m_nTotal);
		ASSERT_EQ(record->m_nEntryCount, int32(e.m_Entries.size()));
		firsts.insert(record->m_nFirstEntry);
		for (int32 j = 0; j < record->m_nEntryCount; ++j)
		{
			EXPECT_EQ(map->GetEntry(record->m_nFirstEntry + j).m_nSequence, e.m_Entries[size_t(j)].first);
			EXPECT_EQ(map->GetEntry(record->m_nFirstEntry + j).m_nWeight, e.m_Entries[size_t(j)].second);
		}
	}
	// The two activities take the two halves of the entry array.
	EXPECT_EQ(firsts, (std::set<int32>{0, 2}));
	EXPECT_EQ(map->FindRecord(run + idle + 5), nullptr);

	// The table is built once.
	EXPECT_EQ(GetActivityToSequenceMap(&model), map);
	EXPECT_EQ(map->GetEntryCount(), 4);
}

// One case of the best-sequence search: the activity's sequences, the weights file (none: not loaded), the
// modifiers asked for and the names of the sequences that qualify with the best score.
struct BestSequenceCase_t
{
	const char* m_pWhat;
	std::vector<SequenceDesc_t> m_Sequences;
	const char* m_pWeightsFile;
	std::vector<const char*> m_Requested;
	std::set<std::string> m_Best;
};

TEST_F(ActivityTest, BestSequencesFollowTheModifierScores)
{
	CWeightsFileMod mod;
	ASSERT_TRUE(mod.IsReady());
	const BestSequenceCase_t cases[] = {
		// A matched modifier of the default weight 10 scores 1 + 10 = 11, a sequence without modifiers 1; one with an
		// unmatched modifier is no candidate.
		{"default weight", {{"plain", "ACT"}, {"a", "ACT", 1.0f, {"A"}}, {"ab", "ACT", 1.0f, {"A", "B"}}}, nullptr,
			{"A"}, {"a"}},
		// Pinning 11: against B of weight 10 it ties, 11 beats it, 9 loses to it.
		{"11 ties 1 + 10", {{"a", "ACT", 1.0f, {"A"}}, {"b", "ACT", 1.0f, {"B"}}}, "w { B 10 }", {"A", "B"},
			{"a", "b"}},
		{"11 loses to 1 + 11", {{"a", "ACT", 1.0f, {"A"}}, {"b", "ACT", 1.0f, {"B"}}}, "w { B 11 }", {"A", "B"},
			{"b"}},
		{"11 beats 1 + 9", {{"a", "ACT", 1.0f, {"A"}}, {"b", "ACT", 1.0f, {"B"}}}, "w { B 9 }", {"A", "B"}, {"a"}},
		// Pinning 1: a modifier of weight 0 scores 1 like no modifier at all.
		{"weight 0 ties no modifier", {{"plain", "ACT"}, {"a", "ACT", 1.0f, {"A"}}}, "w { A 0 }", {"A"},
			{"plain", "a"}},
		{"weight -5 excludes", {{"plain", "ACT"}, {"a", "ACT", 1.0f, {"A"}}}, "w { A -5 }", {"A"}, {"plain"}},
		// Names in the file and on the sequences compare ignoring case.
		{"case-blind", {{"plain", "ACT"}, {"a", "ACT", 1.0f, {"mod_A"}}}, "w { MOD_a 0 }", {"Mod_A"},
			{"plain", "a"}},
		{"same modifier twice", {{"plain", "ACT"}, {"a", "ACT", 1.0f, {"A"}}}, nullptr, {"A", "A"}, {"plain"}},
		{"nothing asked", {{"plain", "ACT"}, {"a", "ACT", 1.0f, {"A"}}}, nullptr, {}, {"plain"}},
		{"no candidate", {{"ab", "ACT", 1.0f, {"A", "B"}}}, nullptr, {"A"}, {}},
		// The largest weight the file can hold still scores above 0 (scores are summed in 64 bits).
		{"largest file weight", {{"plain", "ACT"}, {"a", "ACT", 1.0f, {"A"}}}, "w { A 2147483647 }", {"A"}, {"a"}},
		{"two largest weights", {{"plain", "ACT"}, {"ab", "ACT", 1.0f, {"A", "B"}}},
			"w { A 2147483647 B 2147483647 }", {"A", "B"}, {"ab"}},
	};
	for (const BestSequenceCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pWhat);
		CTestAnimationData data;
		for (const SequenceDesc_t& desc : c.m_Sequences)
		{
			CTestSequence& sequence = data.AddSequence(desc.m_pName, nullptr);
			sequence.AddActivityEntry(desc.m_pActivity, desc.m_flWeight);
			for (const char* modifier : desc.m_Modifiers)
				sequence.AddActivityEntry(modifier, 1.0f);
		}
		CModel model;
		model.m_pAnimationData = &data;
		ResetActivityModifierWeights();
		if (c.m_pWeightsFile)
			mod.Write(c.m_pWeightsFile);
		else
			mod.Remove();
		const int32 activity = FindActivityByName(&model, "ACT");
		ASSERT_GE(activity, 0);
		const CActivityToSequenceMap* map = GetActivityToSequenceMap(&model);
		const std::vector<CUtlSymbol> modifiers = Modifiers(c.m_Requested);
		CUtlVector<int32> entries;
		int64 total = -1;
		const ActivitySequenceRecord_t* record = map->FindBestSequences(activity, GetActivityModifierSymbols(),
			modifiers.data(), int32(modifiers.size()), entries, &total);
		ASSERT_NE(record, nullptr);
		EXPECT_EQ(LoadActivityModifierWeights().IsLoaded(), c.m_pWeightsFile != nullptr);
		std::set<std::string> best;
		for (const int32 j : entries)
			best.insert(model.GetSequence(map->GetEntry(record->m_nFirstEntry + j).m_nSequence)->GetName());
		EXPECT_EQ(best, c.m_Best);
		EXPECT_EQ(total, int64(c.m_Best.size()));
		// The choice picks one of them, or none.
		const int32 chosen = SelectWeightedSequence(&model, activity, modifiers.data(), int32(modifiers.size()));
		if (c.m_Best.empty())
			EXPECT_EQ(chosen, -1);
		else
			EXPECT_EQ(c.m_Best.count(model.GetSequence(chosen)->GetName()), 1u);
	}
}

TEST_F(ActivityTest, WeightedPickFollowsTheSeededStreamInProportionOneToThree)
{
	CModel& model = MakeModel({{"other", "ACT_OTHER"}, {"light", "ACT_IDLE", 1.0f}, {"heavy", "ACT_IDLE", 3.0f}});
	const int32 idle = FindActivityByName(&model, "ACT_IDLE");
	constexpr int kSeed = 1234;
	constexpr int kDraws = 4000;
	RandomSeed(kSeed);
	CUniformRandomStreamImpl reference(kSeed);
	int heavy = 0;
	for (int i = 0; i < kDraws; ++i)
	{
		// r in [0, 3]: 0 lands on the light sequence (weight 1), 1 to 3 on the heavy one (weight 3).
		const int r = reference.RandomInt(0, 3);
		const int32 expected = r < 1 ? 1 : 2;
		const int32 chosen = SelectWeightedSequence(&model, idle, nullptr, 0);
		ASSERT_EQ(chosen, expected) << i;
		heavy += chosen == 2;
	}
	// The proportion 1 : 3 within a few percent.
	EXPECT_NEAR(double(heavy) / kDraws, 0.75, 0.03);
}

TEST_F(ActivityTest, AnActivityWeightOfZeroCountsAsOne)
{
	CModel& model = MakeModel({{"zero", "ACT_IDLE", 0.0f}, {"one", "ACT_IDLE", 1.0f}});
	const int32 idle = FindActivityByName(&model, "ACT_IDLE");
	RandomSeed(77);
	CUniformRandomStreamImpl reference(77);
	for (int i = 0; i < 200; ++i)
		ASSERT_EQ(SelectWeightedSequence(&model, idle, nullptr, 0), reference.RandomInt(0, 1) < 1 ? 0 : 1) << i;
}

TEST_F(ActivityTest, AModelWithOneSequence)
{
	const std::vector<CUtlSymbol> a = Modifiers({"A"});
	{
		CTestAnimationData data;
		data.AddSequence("idle", "ACT_IDLE");
		CModel model;
		model.m_pAnimationData = &data;
		const int32 idle = FindActivityByName(&model, "ACT_IDLE");
		// Without modifiers it is its activity's sequence whatever is asked, and no table is made.
		EXPECT_EQ(SelectWeightedSequence(&model, idle, a.data(), 1), 0);
		EXPECT_EQ(SelectWeightedSequence(&model, idle, nullptr, 0), 0);
		EXPECT_EQ(model.m_pActivityMap, nullptr);
		EXPECT_EQ(SelectWeightedSequence(&model, idle + 1, nullptr, 0), -1);
	}
	{
		// With a modifier the search decides.
		CTestAnimationData data;
		data.AddSequence("idle", "ACT_IDLE").AddActivityEntry("A", 1.0f);
		CModel model;
		model.m_pAnimationData = &data;
		const int32 idle = FindActivityByName(&model, "ACT_IDLE");
		EXPECT_EQ(SelectWeightedSequence(&model, idle, a.data(), 1), 0);
		EXPECT_EQ(SelectWeightedSequence(&model, idle, nullptr, 0), -1);
	}
	CModel empty;
	EXPECT_EQ(SelectWeightedSequence(&empty, 0, nullptr, 0), -1);
	EXPECT_EQ(SelectWeightedSequence(nullptr, 0, nullptr, 0), -1);
}

TEST_F(ActivityTest, HugeAndNonFiniteActivityWeightsAreClampedAndSummedIn64Bits)
{
	constexpr int64 kLargest = 2147483520; // the largest float below 2^31
	CModel& model = MakeModel({{"light", "ACT_IDLE", 1.0f}, {"huge", "ACT_IDLE", 3.0e9f},
		{"nan", "ACT_NAN", std::numeric_limits<float>::quiet_NaN()},
		{"inf", "ACT_NAN", -std::numeric_limits<float>::infinity()}, {"huge2", "ACT_TWO", 3.0e9f},
		{"huge3", "ACT_TWO", 5.0e9f}});
	const CActivityToSequenceMap* map = GetActivityToSequenceMap(&model);
	const ActivitySequenceRecord_t* idle = map->FindRecord(FindActivityByName(&model, "ACT_IDLE"));
	const ActivitySequenceRecord_t* nan = map->FindRecord(FindActivityByName(&model, "ACT_NAN"));
	const ActivitySequenceRecord_t* two = map->FindRecord(FindActivityByName(&model, "ACT_TWO"));
	ASSERT_TRUE(idle && nan && two);
	EXPECT_EQ(map->GetEntry(idle->m_nFirstEntry + 1).m_nWeight, int32(kLargest));
	EXPECT_EQ(idle->m_nTotalWeight, 1 + kLargest);
	// NaN counts as 0 (entry weight 1), an infinite weight as the largest.
	EXPECT_EQ(map->GetEntry(nan->m_nFirstEntry).m_nWeight, 1);
	EXPECT_EQ(map->GetEntry(nan->m_nFirstEntry + 1).m_nWeight, int32(kLargest));
	EXPECT_EQ(nan->m_nTotalWeight, kLargest);
	EXPECT_EQ(two->m_nTotalWeight, 2 * kLargest);

	CUtlVector<int32> entries;
	int64 total = 0;
	map->FindBestSequences(two->m_nActivity, GetActivityModifierSymbols(), nullptr, 0, entries, &total);
	EXPECT_EQ(total, 2 * kLargest);

	// The light sequence is chosen only for a draw of 0 out of 1 + kLargest.
	RandomSeed(5);
	CUniformRandomStreamImpl reference(5);
	for (int i = 0; i < 100; ++i)
	{
		const int32 expected = reference.RandomInt(0, int32(kLargest)) == 0 ? 0 : 1;
		ASSERT_EQ(SelectWeightedSequence(&model, idle->m_nActivity, nullptr, 0), expected) << i;
	}
	// A total above the int32 range still picks both sequences.
	std::set<int32> picked;
	for (int i = 0; i < 100; ++i)
		picked.insert(SelectWeightedSequence(&model, two->m_nActivity, nullptr, 0));
	EXPECT_EQ(picked, (std::set<int32>{4, 5}));
}

TEST(ActivityModifierWeights, TheReaderTakesEveryKeyBelowTheRoot)
{
	CUtlSymbolTable symbols(0, 16, true);
	CActivityModifierWeights weights;
	const std::string text = "\"ACTIVITY WEIGHTS\"\n{\n\t\"aim\" \"5\"\n\t\"crouch\" \"-3\"\n\t\"text\" \"abc\"\n"
							 "\t\"block\" { \"x\" \"1\" }\n\t\"AIM\" \"7\"\n\t\"big\" \"99999999999\"\n}\n";
	ASSERT_TRUE(weights.ReadFromText(text.c_str(), int32(text.size()), symbols));
	EXPECT_TRUE(weights.IsLoaded());
	const struct
	{
		const char* m_pName;
		int32 m_nWeight;
	} expected[] = {{"aim", 5}, {"crouch", -3}, {"text", 0}, {"block", 0}, {"AIM", 7}, {"big", 2147483647}};
	ASSERT_EQ(weights.GetWeights().Count(), 6);
	for (int32 i = 0; i < 6; ++i)
	{
		EXPECT_STREQ(symbols.String(weights.GetWeights()[i].m_Symbol), i == 4 ? "aim" : expected[i].m_pName);
		EXPECT_EQ(weights.GetWeights()[i].m_nWeight, expected[i].m_nWeight) << expected[i].m_pName;
	}
	// The first record of a name wins.
	int32 weight = 0;
	EXPECT_TRUE(weights.Find(symbols.Find("Aim"), &weight));
	EXPECT_EQ(weight, 5);
	EXPECT_FALSE(weights.Find(symbols.AddString("absent"), &weight));
	EXPECT_EQ(weight, 5);

	// Text that does not parse leaves the table empty and not loaded.
	const std::string broken = "\"ACTIVITY WEIGHTS\" { \"aim\" ";
	testsupport::CLogCapture log;
	EXPECT_FALSE(weights.ReadFromText(broken.c_str(), int32(broken.size()), symbols));
	EXPECT_FALSE(weights.IsLoaded());
	EXPECT_EQ(weights.GetWeights().Count(), 0);
}

TEST(ActivityModifierWeights, TheProcessTableIsReadOnceFromTheModPath)
{
	CWeightsFileMod mod;
	ASSERT_TRUE(mod.IsReady());
	ResetActivityModifierWeights();
	// A missing file leaves the table empty and is not tried again.
	EXPECT_FALSE(LoadActivityModifierWeights().IsLoaded());
	mod.Write("w { aim 4 }");
	EXPECT_FALSE(LoadActivityModifierWeights().IsLoaded());

	ResetActivityModifierWeights();
	const CActivityModifierWeights& weights = LoadActivityModifierWeights();
	ASSERT_TRUE(weights.IsLoaded());
	int32 weight = 0;
	EXPECT_TRUE(weights.Find(GetActivityModifierSymbols().Find("AIM"), &weight));
	EXPECT_EQ(weight, 4);
	// Never reloaded.
	mod.Write("w { aim 9 }");
	EXPECT_TRUE(LoadActivityModifierWeights().Find(GetActivityModifierSymbols().Find("aim"), &weight));
	EXPECT_EQ(weight, 4);
	ResetActivityModifierWeights();
}
} // namespace
