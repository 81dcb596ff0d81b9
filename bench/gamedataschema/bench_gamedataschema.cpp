// A polymorphic root with N derived classes (each with a dozen fields of mixed types) registered in memory, turned
// into game data by the generator, beside a bare pass of the field cursor over the same classes (the floor).
#include <gamedata/fgdfromschema.h>
#include <gamedata/gamedata.h>
#include <schemasystem/schemabinding.h>
#include <schemasystem/schemafielditerator.h>
#include <schemasystem/schemasystem.h>

#include <benchmark/benchmark.h>

#include <deque>
#include <string>
#include <vector>

namespace
{
struct Family_t
{
	std::deque<std::string> m_Names;
	std::deque<SchemaClassBinding> m_Classes;
	std::deque<std::vector<SchemaClassFieldData_t>> m_Fields;
	std::deque<SchemaBaseClassInfoData_t> m_Bases;
	const SchemaClassBinding* m_pRoot = nullptr;
	std::vector<const SchemaClassBinding*> m_All;
};

const SchemaMetadataEntryData_t kRootMeta[] = {{"MPropertyPolymorphicClass", nullptr}};
const SchemaMetadataEntryData_t kGroupMeta[] = {{"MPropertyStartGroup", "Look"}};

const CSchemaType* Builtin(SchemaBuiltinKind_t kind)
{
	return GetSchemaBuiltinType(kind);
}

// Registered once per size in the global scope (the generator finds derived classes there).
const Family_t& Family(int derivedCount)
{
	static std::deque<Family_t> s_Families;
	static std::vector<int> s_Sizes;
	for (size_t i = 0; i < s_Sizes.size(); ++i)
		if (s_Sizes[i] == derivedCount)
			return s_Families[i];
	s_Sizes.push_back(derivedCount);
	Family_t& f = s_Families.emplace_back();
	auto add = [&](const std::string& name, const SchemaClassBinding* base) {
		const std::string& stored = f.m_Names.emplace_back(name);
		std::vector<SchemaClassFieldData_t>& fields = f.m_Fields.emplace_back();
		const SchemaBuiltinKind_t kinds[] = {SCHEMA_BUILTIN_INT32, SCHEMA_BUILTIN_FLOAT32, SCHEMA_BUILTIN_BOOL,
			SCHEMA_BUILTIN_STRING};
		for (int i = 0; i < 12; ++i)
		{
			const std::string& fieldName = f.m_Names.emplace_back(name + "_f" + std::to_string(i));
			fields.push_back({fieldName.c_str(), Builtin(kinds[i % 4]), 8 + 8 * i, uint16(i == 0 ? 1 : 0),
				i == 0 ? kGroupMeta : nullptr});
		}
		SchemaClassBinding& c = f.m_Classes.emplace_back();
		c.m_pszName = stored.c_str();
		c.m_nSize = 8 + 8 * 12;
		c.m_nAlignment = 8;
		c.m_nFieldCount = uint16(fields.size());
		c.m_pFields = fields.data();
		c.m_nFlags = SCHEMA_CF_ALLOW_ALLOC;
		if (base)
		{
			f.m_Bases.push_back({0, base});
			c.m_pBaseClasses = &f.m_Bases.back();
			c.m_nBaseClassCount = 1;
		}
		else
		{
			c.m_pMetadata = kRootMeta;
			c.m_nMetadataCount = 1;
		}
		SchemaSystem()->GlobalTypeScope()->InstallClass(&c);
		f.m_All.push_back(&c);
		return &c;
	};
	const std::string prefix = "CBenchShape" + std::to_string(derivedCount) + "_";
	f.m_pRoot = add(prefix + "Root", nullptr);
	for (int i = 0; i < derivedCount; ++i)
		add(prefix + std::to_string(i), f.m_pRoot);
	return f;
}

void BM_GenerateFamily(benchmark::State& state)
{
	const Family_t& family = Family(int(state.range(0)));
	{
		// One checked run first: a game-data class for the root and every derived class.
		GameData data;
		CFgdFromSchema generator;
		generator.SetTarget(&data, "bench");
		generator.AddClass(family.m_pRoot, true);
		if (data.GetClassCount() != int(family.m_All.size()))
			return state.SkipWithError(("the generator made " + std::to_string(data.GetClassCount()) + " classes of " +
				std::to_string(family.m_All.size())).c_str());
	}
	for (auto _ : state)
	{
		GameData data;
		CFgdFromSchema generator;
		generator.SetTarget(&data, "bench");
		generator.AddClass(family.m_pRoot, true);
		benchmark::DoNotOptimize(data.GetClassCount());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(family.m_All.size()));
}

// Floor: the field cursor over every class of the family, bases first, as the generator walks them.
void BM_WalkFamilyFields(benchmark::State& state)
{
	const Family_t& family = Family(int(state.range(0)));
	{
		// Each class shows its own dozen fields, a derived one its root's dozen first.
		int fields = 0;
		for (const SchemaClassBinding* c : family.m_All)
			for (SchemaFieldIterator it(c, 4); it.IsValid(); it.Next())
				fields += it.GetFieldName()[0] != 0;
		if (fields != 12 + 24 * (int(family.m_All.size()) - 1))
			return state.SkipWithError(("the walk saw " + std::to_string(fields) + " fields").c_str());
	}
	for (auto _ : state)
	{
		int fields = 0;
		for (const SchemaClassBinding* c : family.m_All)
			for (SchemaFieldIterator it(c, 4); it.IsValid(); it.Next())
				fields += it.GetFieldName()[0] != 0;
		benchmark::DoNotOptimize(fields);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(family.m_All.size()));
}
} // namespace

BENCHMARK(BM_GenerateFamily)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkFamilyFields)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
