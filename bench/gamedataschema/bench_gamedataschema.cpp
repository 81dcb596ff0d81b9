// A polymorphic root with N derived classes (each with a dozen fields of mixed types) registered in memory, turned
// into game data by the generator, beside the same game data made with plain calls (the floor, checked equal to the
// generator's before timing).
#include <gamedata/fgdfromschema.h>
#include <gamedata/gamedata.h>
#include <gamedata/gamedataclass.h>
#include <gamedata/gamedatavariable.h>
#include <gamedata/schemametadatakeys.h>
#include <plinth0/bufferstring.h>
#include <plinth0/strtools_format.h>
#include <schemasystem/schemabinding.h>
#include <schemasystem/schemafielditerator.h>
#include <schemasystem/schemasystem.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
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
	// The root, then the derived classes in name order: the order the type scope hands them out, and so the order
	// of the generated classes and of the root's choice list.
	std::vector<const SchemaClassBinding*> m_InScopeOrder;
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
	f.m_InScopeOrder = f.m_All;
	std::sort(f.m_InScopeOrder.begin() + 1, f.m_InScopeOrder.end(),
		[](const SchemaClassBinding* a, const SchemaClassBinding* b) { return std::strcmp(a->m_pszName, b->m_pszName) < 0; });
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

// Floor: the same game data made with plain calls. The family's shape is known here, so nothing is looked up in
// metadata, no derived class is searched for in the type scope and no choice list is gathered from the classes made:
// each class is created, given its base, its class-name variable with its own choice list, and one typed variable
// per field the cursor shows (bases first, every field in the group its class starts), with the keys the generator
// writes for such fields.
int32 PlainFieldType(const CSchemaType* type)
{
	switch (type->GetBuiltinKind())
	{
	case SCHEMA_BUILTIN_INT32:
		return GDVT_INTEGER;
	case SCHEMA_BUILTIN_FLOAT32:
		return GDVT_FLOAT;
	case SCHEMA_BUILTIN_BOOL:
		return GDVT_BOOLEAN;
	default:
		return GDVT_STRING;
	}
}

CGameDataVariable* AddClassNameVariable(GameData& data, CGameDataClass* gameDataClass, const char* rootName)
{
	CGameDataVariable* variable = data.NewVariable();
	GameDataFullType type;
	type.m_eType = GDVT_POLYMORPHIC_CLASS;
	variable->SetFullType(type);
	variable->SetName("_class");
	variable->SetLongNameAndDescription("Class Name", "What type of object this is.");
	variable->GetMetadata().SetToEmptyTable();
	variable->GetMetadata().SetMemberString("auto_populate_derived_classes", rootName);
	gameDataClass->AddVariable(variable);
	return variable;
}

void AddChoice(CGameDataItemSet* items, const char* name)
{
	CGameDataItem& item = items->m_Items[items->m_Items.AddToTail()];
	item.m_Value = name;
	item.m_FriendlyName = name;
	item.m_Description = name;
}

void MakeFamilyByHand(const Family_t& family, GameData& data)
{
	CGameDataClass* root = nullptr;
	CGameDataItemSet* rootChoices = new CGameDataItemSet(GDVT_CHOICES);
	CGameDataVariable* rootClassName = nullptr;
	CBufferString longName;
	for (const SchemaClassBinding* schemaClass : family.m_InScopeOrder)
	{
		CGameDataClass* gameDataClass = new CGameDataClass();
		gameDataClass->SetGameData(&data);
		gameDataClass->SetName(schemaClass->m_pszName);
		data.AddClass(gameDataClass);
		KeyValues3& metadata = gameDataClass->GetMetaData();
		metadata.SetToEmptyTable();
		KeyValues3* modules = metadata.FindOrCreateMember("__populated_from_schema_modules");
		modules->SetToEmptyArray();
		modules->ArrayAddToTail()->SetString(schemaClass->GetModuleName());
		if (root)
		{
			gameDataClass->AddBaseClass(root);
			gameDataClass->SetClassType(GDCT_ZDATADERIVED);
		}
		CGameDataVariable* className = AddClassNameVariable(data, gameDataClass, schemaClass->m_pszName);
		for (SchemaFieldIterator it(schemaClass, 4); it.IsValid(); it.Next())
		{
			CGameDataVariable* variable = data.NewVariable();
			GameDataFullType type;
			type.m_eType = PlainFieldType(it.GetFieldType());
			variable->SetFullType(type);
			variable->SetName(it.GetFieldName());
			gameDataClass->AddVariable(variable);
			longName.Clear();
			Z_TryAndMakeFriendlyNameFromCppName(longName, it.GetFieldName(), 1);
			variable->SetLongNameAndDescription(longName.Get(), "");
			variable->GetMetadata().SetToEmptyTable();
			variable->SetHidden(false);
			variable->SetGroup("Look");
		}
		gameDataClass->SetFriendlyName("");
		gameDataClass->SetDescription("");
		gameDataClass->SetHelpContextName("bench");
		metadata.SetMemberInt(g_MZDataNodeType, 0, KV3_SUBTYPE_INT32);
		metadata.SetMemberInt(g_MZDataOverlayType, 0, KV3_SUBTYPE_INT32);
		AddChoice(rootChoices, schemaClass->m_pszName);
		if (!root)
		{
			root = gameDataClass;
			rootClassName = className;
			continue;
		}
		// A derived class is the root of its own (empty) family: its list names only itself.
		CGameDataItemSet* own = new CGameDataItemSet(GDVT_CHOICES);
		AddChoice(own, schemaClass->m_pszName);
		className->SetItemSet(own);
	}
	rootClassName->SetItemSet(rootChoices);
}

// Where two game data differ, or an empty text when every class, variable, key and choice is the same.
std::string FirstDifference(const GameData& a, const GameData& b)
{
	if (a.GetClassCount() != b.GetClassCount())
		return "class counts " + std::to_string(a.GetClassCount()) + " and " + std::to_string(b.GetClassCount());
	for (int c = 0; c < a.GetClassCount(); ++c)
	{
		const CGameDataClass* x = a.GetClass(c);
		const CGameDataClass* y = b.FindClass(x->GetName());
		const std::string where = std::string("class ") + x->GetName();
		if (!y)
			return where + " is missing";
		if (x->GetClassType() != y->GetClassType() || x->GetBaseClassCount() != y->GetBaseClassCount() ||
			std::string(x->GetDisplayName()) != y->GetDisplayName() ||
			std::string(x->GetDescription()) != y->GetDescription() ||
			std::string(x->GetHelpContextName()) != y->GetHelpContextName() || !x->GetMetaData().IsEqual(y->GetMetaData()))
			return where + ": type, bases, texts or keys";
		for (int i = 0; i < x->GetBaseClassCount(); ++i)
			if (std::string(x->GetBaseClass(i)->GetName()) != y->GetBaseClass(i)->GetName())
				return where + ": base " + std::to_string(i);
		if (x->GetVariableCount() != y->GetVariableCount())
			return where + ": variable counts";
		for (int v = 0; v < x->GetVariableCount(); ++v)
		{
			const CGameDataVariable* p = x->GetVariable(v);
			const CGameDataVariable* q = y->GetVariable(v);
			const std::string field = where + " variable " + p->GetName();
			if (std::string(p->GetName()) != q->GetName() || !p->GetFullType().Equals(q->GetFullType()) ||
				std::string(p->GetLongName()) != q->GetLongName() ||
				std::string(p->GetDescription()) != q->GetDescription() || !p->GetMetadata().IsEqual(q->GetMetadata()) ||
				!p->GetDefaultKV3().IsEqual(q->GetDefaultKV3()))
				return field + ": name, type, texts or keys";
			const CGameDataItemSet* pi = p->GetItemSet();
			const CGameDataItemSet* qi = q->GetItemSet();
			if (!pi != !qi || (pi && (pi->m_eType != qi->m_eType || pi->Count() != qi->Count())))
				return field + ": choice lists";
			for (int i = 0; pi && i < pi->Count(); ++i)
				if (std::string(pi->GetItem(i).m_Value.Get()) != qi->GetItem(i).m_Value.Get() ||
					std::string(pi->GetItem(i).m_FriendlyName.Get()) != qi->GetItem(i).m_FriendlyName.Get() ||
					std::string(pi->GetItem(i).m_Description.Get()) != qi->GetItem(i).m_Description.Get())
					return field + ": choice " + std::to_string(i);
		}
	}
	return {};
}

void BM_Floor_MakeFamilyByHand(benchmark::State& state)
{
	const Family_t& family = Family(int(state.range(0)));
	{
		GameData generated;
		CFgdFromSchema generator;
		generator.SetTarget(&generated, "bench");
		generator.AddClass(family.m_pRoot, true);
		GameData byHand;
		MakeFamilyByHand(family, byHand);
		const std::string difference = FirstDifference(generated, byHand);
		if (!difference.empty())
			return state.SkipWithError(("the floor's game data differs from the generator's: " + difference).c_str());
	}
	for (auto _ : state)
	{
		GameData data;
		MakeFamilyByHand(family, data);
		benchmark::DoNotOptimize(data.GetClassCount());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(family.m_All.size()));
}
} // namespace

BENCHMARK(BM_GenerateFamily)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_MakeFamilyByHand)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
