// Game-data text: a generated ~5 MB file of a few thousand classes, parsed into a GameData, beside a bare pass of
// the text tokenizer over the same text with the same token rules (the floor; goal: within 3x). KeyValues3
// transfer: imprint, clean-up and stripping of a large tree beside a deep copy of the same tree (the floor). Wide
// classes, key removals, long choice lists, large global groups, many included files, many exclusions, many tags and
// overrides of many helpers at several sizes, whose cost grows linearly.
#include <gamedata/gamedata.h>
#include <gamedata/gamedatamemorysource.h>
#include <gamedata/kv3gamedatatransfer.h>
#include <keyvalues3/texttokenizer.h>

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
std::string MakeGameDataText(size_t targetBytes)
{
	std::string text = "// generated\n@BaseClass color(200 100 50) size(-8 -8 0, 8 8 32) = gen_base : \"Base\"\n[\n"
					   "\ttargetname(target_source) : \"Name\" : : \"The name\"\n"
					   "\tinput Kill(void) : \"Removes it\"\n\toutput OnKilled(void) : \"Fired\"\n]\n";
	for (int i = 0; text.size() < targetBytes; ++i)
	{
		const std::string n = std::to_string(i);
		text += "@PointClass base(gen_base) studio(\"models/gen_" + n + ".zmdl\") metadata { auto_apply = true order = " + n +
				" } = gen_class_" + n + " : \"Generated class \" + \"number " + n + "\"\n[\n";
		text += "\thealth_" + n + "(integer) [ group = \"Stats\", min = \"0\" ] : \"Health\" : 100 : \"Hit points\"\n";
		text += "\tspeed(float) : \"Speed\" : \"1.5\" : \"How fast it moves\"\n";
		text += "\tmodel(resource:model) : \"Model\" : \"models/gen.zmdl\"\n";
		text += "\ttint(color255) : \"Tint\" : \"255 255 255\"\n";
		text += "\tmode(choices) : \"Mode\" : \"Idle\" : \"Behaviour\" =\n\t[\n\t\t\"0\" : \"Idle\"\n\t\t\"1\" : \"Walk\"\n\t\t\"2\" : \"Run\"\n\t]\n";
		text += "\tspawnflags(flags) =\n\t[\n\t\t1 : \"Start on\" : 1\n\t\t2 : \"Silent\" : 0\n\t\t4 : \"Hidden\" : 0\n\t]\n";
		text += "\tinput SetHealth(integer) : \"Sets the health\"\n\toutput OnDone_" + n + "(void) : \"Fired when done\"\n]\n\n";
	}
	return text;
}

const std::string& GameDataText()
{
	static const std::string s_Text = MakeGameDataText(5u << 20);
	return s_Text;
}

void BM_ParseGameDataText(benchmark::State& state)
{
	const std::string& text = GameDataText();
	CGameDataMemoryFileSource source;
	source.AddFile("gen.fgd", text.c_str(), int(text.size()));
	int classes = 0;
	for (auto _ : state)
	{
		GameData* gameData = new GameData();
		gameData->SetFileSource(&source);
		if (!gameData->LoadFGDFile("gen.fgd", nullptr, nullptr))
			state.SkipWithError("the generated text did not load");
		classes = gameData->GetClassCount();
		benchmark::DoNotOptimize(classes);
		// Freeing the classes is not parsing; it is measured on its own below.
		state.PauseTiming();
		delete gameData;
		state.ResumeTiming();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
	state.counters["classes"] = classes;
}
BENCHMARK(BM_ParseGameDataText)->Unit(benchmark::kMillisecond);

void BM_FreeParsedGameData(benchmark::State& state)
{
	const std::string& text = GameDataText();
	CGameDataMemoryFileSource source;
	source.AddFile("gen.fgd", text.c_str(), int(text.size()));
	for (auto _ : state)
	{
		state.PauseTiming();
		GameData* gameData = new GameData();
		gameData->SetFileSource(&source);
		gameData->LoadFGDFile("gen.fgd", nullptr, nullptr);
		state.ResumeTiming();
		delete gameData;
	}
}
BENCHMARK(BM_FreeParsedGameData)->Unit(benchmark::kMillisecond);

void BM_TokenizeGameDataTextFloor(benchmark::State& state)
{
	const std::string& text = GameDataText();
	int64_t tokens = 0;
	for (auto _ : state)
	{
		CTextTokenizer tokenizer;
		tokenizer.SetText(text.c_str(), int(text.size()), "gen.fgd");
		tokenizer.SetBreakSet(" \t\n\r\v\f@()[]{}=&,:*|;!");
		TextToken token;
		tokens = 0;
		while (tokenizer.NextToken(&token))
			++tokens;
		benchmark::DoNotOptimize(tokens);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
	state.counters["tokens"] = double(tokens);
}
BENCHMARK(BM_TokenizeGameDataTextFloor)->Unit(benchmark::kMillisecond);

// Shapes whose cost must stay linear in the number of keys or classes: one class declaring N keys and N/4 inputs
// and outputs, an override that replaces half of the keys and some declarations and adds as many, a class
// inheriting them all (resolved by the inheritance pass), a second file that overrides the inherited declarations
// (then a second pass), and N classes in one global group.
// A mod's file that takes half of a game's classes out again: n point classes, then an exclusion of every second
// one, newest first. The floor parses the same classes without the exclusions.
std::string MakeExcludedClassesText(int classes, bool withExclusions)
{
	std::string text;
	for (int i = 0; i < classes; ++i)
		text += "@PointClass = point_" + std::to_string(i) + " []\n";
	if (withExclusions)
		for (int i = classes - 1; i >= 0; i -= 2)
			text += "@exclude point_" + std::to_string(i) + "\n";
	return text;
}

void ParseExcludedClasses(benchmark::State& state, bool withExclusions)
{
	const int classes = int(state.range(0));
	const std::string text = MakeExcludedClassesText(classes, withExclusions);
	CGameDataMemoryFileSource source;
	source.AddFile("mod.fgd", text.c_str(), int(text.size()));
	const int expected = withExclusions ? classes / 2 : classes;
	for (auto _ : state)
	{
		GameData gameData;
		gameData.SetFileSource(&source);
		if (!gameData.LoadFGDFile("mod.fgd", nullptr, nullptr) || gameData.GetClassCount() != expected)
			state.SkipWithError("the generated text did not load as written");
		benchmark::DoNotOptimize(gameData.FindClass("point_0"));
	}
	state.SetComplexityN(state.range(0));
}

void BM_ParseHalfTheClassesExcluded(benchmark::State& state)
{
	ParseExcludedClasses(state, true);
}
BENCHMARK(BM_ParseHalfTheClassesExcluded)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ParseTheSameClassesFloor(benchmark::State& state)
{
	ParseExcludedClasses(state, false);
}
BENCHMARK(BM_ParseTheSameClassesFloor)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Unit(benchmark::kMillisecond)->Complexity();

std::string MakeWideClassText(int keys)
{
	std::string text = "@BaseClass = wide [\n";
	for (int i = 0; i < keys; ++i)
		text += "\tkey_" + std::to_string(i) + "(string) : \"Key\" : \"v\" : \"A key\"\n";
	for (int i = 0; i < keys; i += 4)
		text += "\tinput In_" + std::to_string(i) + "(void)\n\toutput Out_" + std::to_string(i) + "(void)\n";
	text += "]\n@PointClass base(wide) = narrow [ key_0(integer) ]\n@OverrideClass = wide [\n";
	for (int i = 0; i < keys; i += 2)
		text += "\tkey_" + std::to_string(i) + "(integer)\n\tnew_key_" + std::to_string(i) + "(string)\n";
	for (int i = 0; i < keys; i += 8)
		text += "\tinput In_" + std::to_string(i) + "(integer)\n\tinput New_" + std::to_string(i) + "(void)\n"
				"\toutput Out_" + std::to_string(i) + "(integer)\n";
	text += "]\n";
	return text;
}

std::string MakeWideOverrideText(int keys)
{
	std::string text = "@OverrideClass = narrow [\n";
	for (int i = 0; i < keys; i += 8)
		text += "\tinput In_" + std::to_string(i) + "(string)\n\toutput Out_" + std::to_string(i) + "(string)\n";
	return text + "]\n";
}

std::string MakeGlobalGroupText(int classes)
{
	std::string text;
	for (int i = 0; i < classes; ++i)
		text += "@PointClass global(everything) = member_" + std::to_string(i) + " []\n";
	return text;
}

void BM_ParseAndInheritWideClass(benchmark::State& state)
{
	const std::string text = MakeWideClassText(int(state.range(0)));
	const std::string overrides = MakeWideOverrideText(int(state.range(0)));
	CGameDataMemoryFileSource source;
	source.AddFile("wide.fgd", text.c_str(), int(text.size()));
	source.AddFile("wide2.fgd", overrides.c_str(), int(overrides.size()));
	for (auto _ : state)
	{
		GameData gameData;
		gameData.SetFileSource(&source);
		for (const char* file : {"wide.fgd", "wide2.fgd"})
		{
			if (!gameData.LoadFGDFile(file, nullptr, nullptr))
				state.SkipWithError("the generated text did not load");
			for (int i = 0; i < gameData.GetClassCount(); ++i)
				gameData.GetClass(i)->ResolveInheritance();
		}
		benchmark::DoNotOptimize(gameData.FindClass("narrow")->GetVariableCount());
	}
	state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseAndInheritWideClass)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond)->Complexity();

// One class declaring n tags in its header, then an override giving n more of which half it has already, beside
// the same names given as helper parameters, which are kept without a search (the floor).
std::string MakeManyTagsText(int tags, bool asTags)
{
	const char* const property = asTags ? "tags" : "tagnames";
	std::string text = std::string("@PointClass ") + property + "(";
	for (int i = 0; i < tags; ++i)
		text += (i ? ", tag_" : "tag_") + std::to_string(i);
	text += std::string(") = tagged []\n@OverrideClass ") + property + "(";
	for (int i = 0; i < tags; ++i)
		text += (i ? ", Tag_" : "Tag_") + std::to_string(i + tags / 2);
	return text + ") = tagged []\n";
}

void ParseManyTags(benchmark::State& state, bool asTags)
{
	const int tags = int(state.range(0));
	const std::string text = MakeManyTagsText(tags, asTags);
	CGameDataMemoryFileSource source;
	source.AddFile("tags.fgd", text.c_str(), int(text.size()));
	for (auto _ : state)
	{
		GameData gameData;
		gameData.SetFileSource(&source);
		if (!gameData.LoadFGDFile("tags.fgd", nullptr, nullptr))
			state.SkipWithError("the generated text did not load");
		const CGameDataClass* tagged = gameData.FindClass("tagged");
		// Tags: n of the header, n / 2 new ones of the override, and the class type's "point".
		if (asTags && tagged->GetTagCount() != tags + tags / 2 + 1)
			state.SkipWithError("the tags are not those written");
		benchmark::DoNotOptimize(tagged->GetTagCount());
	}
	state.SetComplexityN(state.range(0));
}

void BM_ParseManyTagsOfOneClass(benchmark::State& state)
{
	ParseManyTags(state, true);
}
BENCHMARK(BM_ParseManyTagsOfOneClass)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ParseManyHelperParametersFloor(benchmark::State& state)
{
	ParseManyTags(state, false);
}
BENCHMARK(BM_ParseManyHelperParametersFloor)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Unit(benchmark::kMillisecond)->Complexity();

// One class with n helpers, then an override giving n helpers of which half the class has already (ignoring case):
// each is matched to the class's helper of its name. The floor parses the same two classes as unrelated ones.
std::string MakeManyHelpersText(int helpers, bool asOverride)
{
	std::string text = "@PointClass";
	for (int i = 0; i < helpers; ++i)
		text += " helper_" + std::to_string(i) + "(x)";
	text += " = helped []\n";
	text += asOverride ? "@OverrideClass" : "@PointClass";
	for (int i = 0; i < helpers; ++i)
		text += " Helper_" + std::to_string(i + helpers / 2) + "(y)";
	return text + (asOverride ? " = helped []\n" : " = other []\n");
}

void ParseManyHelpers(benchmark::State& state, bool asOverride)
{
	const int helpers = int(state.range(0));
	const std::string text = MakeManyHelpersText(helpers, asOverride);
	CGameDataMemoryFileSource source;
	source.AddFile("helpers.fgd", text.c_str(), int(text.size()));
	for (auto _ : state)
	{
		GameData gameData;
		gameData.SetFileSource(&source);
		if (!gameData.LoadFGDFile("helpers.fgd", nullptr, nullptr))
			state.SkipWithError("the generated text did not load");
		const CGameDataClass* helped = gameData.FindClass("helped");
		if (asOverride && helped->m_Helpers.Count() != helpers + helpers / 2)
			state.SkipWithError("the helpers are not those written");
		benchmark::DoNotOptimize(helped->m_Helpers.Count());
	}
	state.SetComplexityN(state.range(0));
}

void BM_ParseOverrideOfManyHelpers(benchmark::State& state)
{
	ParseManyHelpers(state, true);
}
BENCHMARK(BM_ParseOverrideOfManyHelpers)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ParseManyHelpersWithoutOverrideFloor(benchmark::State& state)
{
	ParseManyHelpers(state, false);
}
BENCHMARK(BM_ParseManyHelpersWithoutOverrideFloor)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ParseOneGlobalGroup(benchmark::State& state)
{
	const std::string text = MakeGlobalGroupText(int(state.range(0)));
	CGameDataMemoryFileSource source;
	source.AddFile("global.fgd", text.c_str(), int(text.size()));
	for (auto _ : state)
	{
		GameData gameData;
		gameData.SetFileSource(&source);
		if (!gameData.LoadFGDFile("global.fgd", nullptr, nullptr))
			state.SkipWithError("the generated text did not load");
		benchmark::DoNotOptimize(gameData.GetGlobalGroupCount());
	}
	state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseOneGlobalGroup)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond)->Complexity();

// Key removals at several sizes: a wide base, a class that declares N keys and removes every other one in its own
// body, a derived class that removes every other inherited key (resolved twice, as after two files), and an
// override of the base that removes every other key the base has left.
std::string MakeRemovalText(int keys)
{
	std::string text = "@BaseClass = wide [\n";
	for (int i = 0; i < keys; ++i)
		text += "\tkey_" + std::to_string(i) + "(string)\n";
	text += "]\n@PointClass = own [\n";
	for (int i = 0; i < keys; ++i)
		text += "\tkey_" + std::to_string(i) + "(string)\n";
	for (int i = 0; i < keys; i += 2)
		text += "\tkey_" + std::to_string(i) + "(remove_key)\n";
	text += "]\n@PointClass base(wide) = derived [\n";
	for (int i = 0; i < keys; i += 2)
		text += "\tkey_" + std::to_string(i) + "(remove_key)\n";
	text += "]\n@OverrideClass = wide [\n";
	for (int i = 1; i < keys; i += 4)
		text += "\tkey_" + std::to_string(i) + "(remove_key)\n";
	return text + "]\n";
}

void BM_ParseAndInheritKeyRemovals(benchmark::State& state)
{
	const std::string text = MakeRemovalText(int(state.range(0)));
	CGameDataMemoryFileSource source;
	source.AddFile("removals.fgd", text.c_str(), int(text.size()));
	for (auto _ : state)
	{
		GameData gameData;
		gameData.SetFileSource(&source);
		if (!gameData.LoadFGDFile("removals.fgd", nullptr, nullptr))
			state.SkipWithError("the generated text did not load");
		for (int pass = 0; pass < 2; ++pass)
			for (int i = 0; i < gameData.GetClassCount(); ++i)
				gameData.GetClass(i)->ResolveInheritance();
		benchmark::DoNotOptimize(gameData.FindClass("derived")->GetVariableCount());
	}
	state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseAndInheritKeyRemovals)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Unit(benchmark::kMillisecond)->Complexity();

// A main file that includes N files of one class each, every class in one global group: groups are gathered after
// every file, so the cost must not grow with files times classes.
void BM_ParseManyIncludes(benchmark::State& state)
{
	const int files = int(state.range(0));
	std::vector<std::pair<std::string, std::string>> texts;
	std::string main;
	for (int i = 0; i < files; ++i)
	{
		const std::string n = std::to_string(i);
		main += "@include \"part_" + n + ".fgd\"\n";
		texts.emplace_back("part_" + n + ".fgd", "@PointClass global(everything) = part_" + n + " []\n");
	}
	CGameDataMemoryFileSource source;
	source.AddFile("main.fgd", main.c_str(), int(main.size()));
	for (const auto& text : texts)
		source.AddFile(text.first.c_str(), text.second.c_str(), int(text.second.size()));
	for (auto _ : state)
	{
		GameData gameData;
		gameData.SetFileSource(&source);
		if (!gameData.LoadFGDFile("main.fgd", nullptr, nullptr))
			state.SkipWithError("the generated text did not load");
		benchmark::DoNotOptimize(gameData.GetGlobalGroup(0)->m_Classes.Count());
	}
	state.SetComplexityN(files);
}
BENCHMARK(BM_ParseManyIncludes)->RangeMultiplier(4)->Range(1 << 8, 1 << 12)->Unit(benchmark::kMillisecond)->Complexity();

// Choice lists of N entries: a tag list and a flag set, the tag list declared again by an override and the flag set
// again by a derived class, so the lists merge once when read and again in the inheritance pass.
std::string MakeLongListText(int entries)
{
	std::string text = "@BaseClass = lists [ tags(tag_list) = [\n";
	for (int i = 0; i < entries; ++i)
		text += "\t\"tag_" + std::to_string(i) + "\" : \"Tag\" : 0\n";
	text += "]\nbits(flags) = [\n";
	for (int i = 0; i < entries; ++i)
		text += "\t" + std::to_string(i) + " : \"Bit\" : 0\n";
	text += "] ]\n@OverrideClass = lists [ tags(tag_list) = [\n";
	for (int i = 0; i < entries; ++i)
		text += "\t\"other_" + std::to_string(i) + "\" : \"Tag\" : 0\n";
	text += "] ]\n@PointClass base(lists) = derived [ bits(flags) = [\n";
	for (int i = 0; i < entries; ++i)
		text += "\t" + std::to_string(i + entries) + " : \"Bit\" : 0\n";
	return text + "] ]\n";
}

void BM_ParseAndInheritLongChoiceLists(benchmark::State& state)
{
	const std::string text = MakeLongListText(int(state.range(0)));
	CGameDataMemoryFileSource source;
	source.AddFile("lists.fgd", text.c_str(), int(text.size()));
	for (auto _ : state)
	{
		GameData gameData;
		gameData.SetFileSource(&source);
		if (!gameData.LoadFGDFile("lists.fgd", nullptr, nullptr))
			state.SkipWithError("the generated text did not load");
		for (int i = 0; i < gameData.GetClassCount(); ++i)
			gameData.GetClass(i)->ResolveInheritance();
		benchmark::DoNotOptimize(gameData.FindClass("derived")->FindVariable("bits")->GetItemSet()->Count());
	}
	state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseAndInheritLongChoiceLists)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Unit(benchmark::kMillisecond)->Complexity();

// A chain of N classes, each based on the one before with one key and one tag of its own: class k inherits k keys
// and k tags, so the output grows as N squared and the work must not grow faster.
std::string MakeChainText(int classes)
{
	std::string text = "@BaseClass tags(tag_0) = link_0 [ key_0(string) ]\n";
	for (int i = 1; i < classes; ++i)
	{
		const std::string n = std::to_string(i);
		text += "@BaseClass base(link_" + std::to_string(i - 1) + ") tags(tag_" + n + ") = link_" + n + " [ key_" + n +
				"(string) ]\n";
	}
	return text;
}

void BM_ParseAndInheritChain(benchmark::State& state)
{
	const std::string text = MakeChainText(int(state.range(0)));
	CGameDataMemoryFileSource source;
	source.AddFile("chain.fgd", text.c_str(), int(text.size()));
	for (auto _ : state)
	{
		GameData gameData;
		gameData.SetFileSource(&source);
		if (!gameData.LoadFGDFile("chain.fgd", nullptr, nullptr))
			state.SkipWithError("the generated text did not load");
		for (int i = 0; i < gameData.GetClassCount(); ++i)
			gameData.GetClass(i)->ResolveInheritance();
		benchmark::DoNotOptimize(gameData.GetClass(gameData.GetClassCount() - 1)->GetTagCount());
	}
	state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseAndInheritChain)->RangeMultiplier(2)->Range(1 << 8, 1 << 11)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNSquared);

// Classes of a particle-like system: a root with an array of polymorphic operators, each with a struct member.
struct TransferData_t
{
	GameData m_GameData;
	CGameDataClass* m_pRoot = nullptr;
	KeyValues3 m_Tree;

	static CGameDataVariable* Add(CGameDataClass* owner, const char* name, const char* type, double defaultValue)
	{
		CGameDataVariable* variable = CreateGameDataVariableFromSchemaField(owner, name, name, "", nullptr);
		variable->m_FullType.Parse(type);
		if (defaultValue == defaultValue)
			variable->GetDefaultKV3().SetDouble(defaultValue);
		return variable;
	}

	TransferData_t()
	{
		const double none = __builtin_nan("");
		CGameDataClass* range = m_GameData.FindOrAddClass("Range", [&](CGameDataClass* c) {
			Add(c, "m_flMin", "float", 0.0);
			Add(c, "m_flMax", "float", 1.0);
		});
		CGameDataClass* op = m_GameData.FindOrAddClass("Operator", [&](CGameDataClass* c) {
			c->GetMetaData().SetMemberBool("is_polymorphic", true);
			Add(c, "m_flOpStrength", "float", 1.0);
			Add(c, "m_Range", "struct:Range", none)->GetDefaultKV3().SetToEmptyTable();
		});
		for (int k = 0; k < 8; ++k)
		{
			const std::string name = "Operator_" + std::to_string(k);
			m_GameData.FindOrAddClass(name.c_str(), [&](CGameDataClass* c) {
				c->InheritFrom(op, nullptr);
				for (int v = 0; v < 12; ++v)
					Add(c, ("m_flValue" + std::to_string(v)).c_str(), "float", double(v));
			});
		}
		m_pRoot = m_GameData.FindOrAddClass("System", [&](CGameDataClass* c) {
			Add(c, "m_nMaxParticles", "integer", 1000.0);
			Add(c, "m_Operators", "array:struct:Operator", none)->GetDefaultKV3().SetToEmptyArray();
		});
		(void)range;
		m_Tree.SetToEmptyTable();
		m_Tree.SetMemberInt("m_nMaxParticles", 64);
		KeyValues3* operators = m_Tree.FindOrCreateMember("m_Operators");
		operators->SetToEmptyArray();
		for (int i = 0; i < 20000; ++i)
		{
			KeyValues3* element = operators->ArrayAddToTail();
			element->SetToEmptyTable();
			element->SetMemberString("_class", ("Operator_" + std::to_string(i % 8)).c_str());
			for (int v = 0; v < 12; v += 2)
				element->SetMemberDouble(("m_flValue" + std::to_string(v)).c_str(), (i + v) % 3 == 0 ? double(v) : 0.5);
			element->SetMemberInt("m_nStale", i);
			KeyValues3* rangeValue = element->FindOrCreateMember("m_Range");
			rangeValue->SetToEmptyTable();
			rangeValue->SetMemberDouble("m_flMin", 0.0);
			rangeValue->SetMemberDouble("m_flMax", i % 2 ? 2.0 : 1.0);
		}
	}
};

TransferData_t& Transfer()
{
	static TransferData_t s_Data;
	return s_Data;
}

void BM_ImprintCleanStrip(benchmark::State& state)
{
	TransferData_t& data = Transfer();
	for (auto _ : state)
	{
		state.PauseTiming();
		KeyValues3 tree(data.m_Tree);
		state.ResumeTiming();
		ImprintGameDataClassOnKV3(tree, data.m_pRoot);
		CleanKV3ByGameData(tree, &data.m_GameData);
		RemoveKeysInKV3AtGameDataDefault(tree, data.m_pRoot);
		benchmark::DoNotOptimize(tree);
		state.PauseTiming();
		{
			KeyValues3 discard;
			discard.MoveFrom(tree);
		}
		state.ResumeTiming();
	}
	state.counters["operators"] = 20000;
}
BENCHMARK(BM_ImprintCleanStrip)->Unit(benchmark::kMillisecond);

void BM_DeepCopyFloor(benchmark::State& state)
{
	TransferData_t& data = Transfer();
	for (auto _ : state)
	{
		KeyValues3 tree(data.m_Tree);
		benchmark::DoNotOptimize(tree);
		state.PauseTiming();
		{
			KeyValues3 discard;
			discard.MoveFrom(tree);
		}
		state.ResumeTiming();
	}
}
BENCHMARK(BM_DeepCopyFloor)->Unit(benchmark::kMillisecond);
} // namespace
