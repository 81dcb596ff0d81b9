/*
 * Builds game data classes and their variables from schema class bindings and the metadata
 * attached to them. Adding a class finds or creates its counterpart and populates it, which in
 * turn pulls in its bases and, for a polymorphic root, its derived classes. Once they are in, the
 * choice lists of derived classes are filled and the lists cached for that are dropped. Module
 * names stored in a class's metadata stop it from being populated twice and also end the
 * recursion. Two locked registries turn function names found in metadata into functions, so
 * functions must be registered before a class that names them is added.
 */
#include <gamedata/fgdfromschema.h>

#include <gamedata/gamedata.h>
#include <gamedata/gamedataclass.h>
#include <gamedata/gamedatavariable.h>
#include <gamedata/schemametadatakeys.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/texttokenizer.h>
#include <plinth0/bufferstring.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_text.h>
#include <schemasystem/schemabinding.h>
#include <schemasystem/schemafielditerator.h>
#include <schemasystem/schemasystem.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

IToolService* g_pToolService = nullptr;

namespace
{
// Maps names to functions under a lock. An unknown or null name gives a null function, which
// callers take as not registered.
template <class Fn>
struct NamedRegistry_t
{
	std::mutex m_Mutex;
	std::map<std::string, Fn> m_Functions;

	void Register(const char* name, Fn function)
	{
		if (!name || !*name || !function)
			return;
		std::lock_guard<std::mutex> lock(m_Mutex);
		// Emplacing leaves an existing entry alone, so the first function registered under a name
		// stays.
		m_Functions.emplace(name, function);
	}
	Fn Find(const char* name)
	{
		if (!name)
			return nullptr;
		std::lock_guard<std::mutex> lock(m_Mutex);
		auto it = m_Functions.find(name);
		return it == m_Functions.end() ? nullptr : it->second;
	}
};

NamedRegistry_t<SchemaClassDefaultsFn_t>& ClassDefaults()
{
	// A local static exists as soon as it is first asked for, so registration also works from
	// static constructors in other source files.
	static NamedRegistry_t<SchemaClassDefaultsFn_t> s_Registry;
	return s_Registry;
}

NamedRegistry_t<LeafChoiceProviderFn_t>& LeafProviders()
{
	static NamedRegistry_t<LeafChoiceProviderFn_t> s_Registry;
	return s_Registry;
}

// ---- metadata lookups ----

const SchemaMetadataEntryData_t* ClassEntry(const SchemaClassBinding* c, const char* name)
{
	// The search includes the bases, so a class inherits the keys of its bases for each lookup
	// made through this function.
	return c->FindMetadataEntry(name, SCHEMA_WALK_ALL_BASES);
}

// Null can mean that the key is absent or that it has no data. Callers for whom the difference
// matters ask for the entry first.
const char* ClassText(const SchemaClassBinding* c, const char* name)
{
	const SchemaMetadataEntryData_t* e = ClassEntry(c, name);
	return e ? static_cast<const char*>(e->m_pData) : nullptr;
}

// Looks at the field's own metadata only; nothing is inherited from the class.
const SchemaMetadataEntryData_t* FieldEntry(const SchemaFieldIterator& field, const char* name)
{
	const SchemaClassFieldData_t* f = field.GetField();
	return f ? FindSchemaMetadataEntry({f->m_nMetadataCount, f->m_pMetadata}, name) : nullptr;
}

const char* FieldText(const SchemaFieldIterator& field, const char* name)
{
	const SchemaMetadataEntryData_t* e = FieldEntry(field, name);
	return e ? static_cast<const char*>(e->m_pData) : nullptr;
}

// The fallback covers both a missing entry and one without data.
int32 IntValue(const SchemaMetadataEntryData_t* e, int32 fallback)
{
	return e && e->m_pData ? *static_cast<const int32*>(e->m_pData) : fallback;
}

bool IsEmptyText(const char* text)
{
	return !text || !*text;
}

void SetBoolKey(KeyValues3& table, const KV3MemberName_t& name)
{
	table.SetMemberBool(name, true);
}

// "biased <min> <max>", "<min> <max>", anything else an empty range; parts are separated by single blanks.
void ApplyAttributeRange(CGameDataVariable* variable, const char* range)
{
	std::vector<std::string> parts;
	if (range)
	{
		const std::string all(range);
		std::size_t start = 0;
		while (true)
		{
			// A blank ends a part even if the part is empty: "0 10" gives two parts, while "0  10"
			// with two blanks gives "0", "" and "10".
			const std::size_t blank = all.find(' ', start);
			parts.push_back(all.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
			if (blank == std::string::npos)
				break;
			start = blank + 1;
		}
	}
	// A first word other than "biased" is dropped, but its range still counts: "log 1 5" sets 1 to
	// 5 unbiased.
	if (parts.size() == 3)
		variable->SetMinMaxBiased(parts[1].c_str(), parts[2].c_str(), Z_stricmp_fast(parts[0].c_str(), "biased") == 0);
	else if (parts.size() == 2)
		variable->SetMinMaxBiased(parts[0].c_str(), parts[1].c_str(), false);
	else
		variable->SetMinMaxBiased("", "", false);
}
} // namespace

void RegisterSchemaClassDefaultsFn(const char* name, SchemaClassDefaultsFn_t function)
{
	ClassDefaults().Register(name, function);
}

SchemaClassDefaultsFn_t FindSchemaClassDefaultsFn(const char* name)
{
	return ClassDefaults().Find(name);
}

void RegisterSchemaLeafProviderFn(const char* name, LeafChoiceProviderFn_t function)
{
	LeafProviders().Register(name, function);
}

LeafChoiceProviderFn_t FindSchemaLeafProviderFn(const char* name)
{
	return LeafProviders().Find(name);
}

// ---- free functions ----

void CollectClassMetadata(const SchemaClassBinding* schemaClass, const char* name, CUtlVector<const void*>& out,
	int32 mode)
{
	// Appends the data of the class's own matching entries, then those of its bases, depth first.
	// Null data is added too, so readers of the list test each item. Nothing is removed as a
	// duplicate, and out is not cleared, so a caller that reuses it has to empty it.
	if (!schemaClass || !name)
		return;
	for (int i = 0; i < schemaClass->m_nMetadataCount; ++i)
		if (std::strcmp(schemaClass->m_pMetadata[i].m_pszName, name) == 0)
			out.AddToTail(schemaClass->m_pMetadata[i].m_pData);
	if (mode == SCHEMA_WALK_CLASS_ONLY)
		return;
	// In first-base mode the recursion follows one base at each level, in the other remaining
	// modes each base.
	const int bases = mode == SCHEMA_WALK_FIRST_BASES ? (schemaClass->m_nBaseClassCount > 0 ? 1 : 0)
													  : schemaClass->m_nBaseClassCount;
	for (int i = 0; i < bases; ++i)
		CollectClassMetadata(schemaClass->m_pBaseClasses[i].m_pClass, name, out, mode);
}

// Splits a text at semicolons into an array member: "A;B" gives two elements. An old array is
// emptied first, and a null text leaves it empty, so the member exists either way.
void SetStringArrayFromList(const char* text, KeyValues3& table, const char* memberName)
{
	KeyValues3* array = table.FindOrCreateMember(KV3MemberName_t(memberName));
	array->SetToEmptyArray();
	if (!text)
		return;
	CTextTokenizer tokenizer(text, "(None)");
	tokenizer.SetBreakChar(';', true);
	TextToken token;
	while (tokenizer.NextToken(&token))
	{
		// The separator comes back from the tokenizer as a token of its own and is not an element.
		if (token.Equals(";", true))
			continue;
		const char* t = token.GetText();
		array->ArrayAddToTail()->SetString(t ? t : "");
	}
}

// Records which field names the elements of an array. If that field is an enum, a second table
// maps enumerator names to their friendly names.
void SetArrayElementNameKey(const char* keyText, KeyValues3& classMetadata, const SchemaClassBinding* schemaClass)
{
	classMetadata.SetMemberString("element_name_key", keyText ? keyText : "");
	if (!schemaClass || !keyText)
		return;
	const SchemaClassFieldData_t* field = schemaClass->FindField(keyText, SCHEMA_WALK_ALL_BASES, nullptr);
	if (!field || !field->m_pType || field->m_pType->GetCategory() != SCHEMA_TYPE_DECLARED_ENUM)
		return;
	const SchemaEnumBinding* e = field->m_pType->GetEnumBinding();
	if (!e)
		return;
	KeyValues3* map = nullptr;
	for (int i = 0; i < e->m_nEnumeratorCount; ++i)
	{
		const SchemaEnumeratorInfoData_t& en = e->m_pEnumerators[i];
		const char* friendly = static_cast<const char*>(
			FindSchemaMetadata({en.m_nMetadataCount, en.m_pMetadata}, "MPropertyFriendlyName"));
		if (!friendly)
			continue;
		// The table is made with the first friendly name, so an enum that has none leaves no empty
		// table behind.
		if (!map)
			map = classMetadata.SetMemberEmptyTable("element_name_key_friendly_name_map");
		map->SetMemberString(KV3MemberName_t(en.m_pszName), friendly);
	}
}

// Splits a helper text into a name and a KV3 table. "sphere{ radius = 5 }" gives "sphere" and a
// table with radius, and "sphere" alone gives an empty table. "sphere 5" fails, because what
// follows the name must start with a brace.
bool SplitNameAndKV3Args(const char* text, CUtlString& name, KeyValues3& arguments)
{
	if (!text)
		return false;
	const char* p = text;
	while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
		++p;
	const char* start = p;
	while (*p && *p != '{' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
		++p;
	if (p == start)
		return false;
	const std::string nameText(start, p);
	while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
		++p;
	// Parsing goes into a local value and the outputs are written last, so a failure leaves both
	// of them as they were.
	KeyValues3 parsed;
	if (*p)
	{
		if (*p != '{')
			return false;
		CUtlString error;
		if (!LoadKV3Text_NoHeader(&parsed, &error, p, "generic") || !parsed.IsTable())
			return false;
	}
	else
		parsed.SetToEmptyTable();
	name.Set(nameText.c_str());
	arguments.CopyFrom(parsed);
	return true;
}

bool MergeCustomFGDMetadata(const char* text, KeyValues3& metadata)
{
	KeyValues3 loaded;
	CUtlString error;
	if (!text || !LoadKV3Text_NoHeader(&loaded, &error, text, "generic") || !loaded.IsTable())
		return false;
	// No recursion into tables; arrays appended: the existing elements follow the text's.
	if (metadata.IsTable())
		loaded.MergeFrom(metadata, 0, 1);
	// The merged result was built in the loaded value and now replaces the old one. If the text
	// cannot be read as a table, metadata is left unchanged.
	metadata.CopyFrom(loaded);
	return true;
}

// ---- the generator ----

CFgdFromSchema::~CFgdFromSchema()
{
	for (auto& [gameDataClass, list] : m_DerivedCache)
		delete list;
}

void CFgdFromSchema::SetTarget(GameData* gameData, const char* scopeName)
{
	m_pGameData = gameData;
	m_ScopeName.Set(scopeName ? scopeName : "");
}

// Asked before a class is looked up or created. An answer of true would make the class count as
// absent, with null going back to the caller.
bool CFgdFromSchema::ShouldSkipClass(const SchemaClassBinding*)
{
	return false;
}

void CFgdFromSchema::AddClassByName(const char* className, bool addDerived)
{
	if (const SchemaClassBinding* schemaClass = SchemaSystem()->GlobalTypeScope()->FindDeclaredClass(className))
		AddClass(schemaClass, addDerived);
}

// The one place where classes come into being. With existingOnly, a class already present is
// returned untouched, while a missing one is still created and populated. Without it, an existing
// class goes through population again, which ends at once if its module has already been there.
// Null means no binding, no target or a skipped class.
CGameDataClass* CFgdFromSchema::FindOrCreatePopulated(const SchemaClassBinding* schemaClass, bool existingOnly,
	bool* created)
{
	if (created)
		*created = false;
	if (!schemaClass || !m_pGameData || ShouldSkipClass(schemaClass))
		return nullptr;
	CGameDataClass* gameDataClass = m_pGameData->FindClass(schemaClass->m_pszName);
	if (gameDataClass && existingOnly)
		return gameDataClass;
	if (!gameDataClass)
	{
		gameDataClass = new CGameDataClass();
		gameDataClass->SetGameData(m_pGameData);
		gameDataClass->SetName(schemaClass->m_pszName);
		// Added before it is populated, because population recurses into bases and derived classes
		// that lead back here. They then find this class and do not create a second one of the
		// same name.
		m_pGameData->AddClass(gameDataClass);
		if (created)
			*created = true;
	}
	PopulateClass(gameDataClass, schemaClass);
	// A class that may not be allocated is marked as a base class, which later keeps it out of the
	// lists of selectable classes.
	if ((schemaClass->m_nFlags & SCHEMA_CF_ALLOC_MASK) != SCHEMA_CF_ALLOW_ALLOC)
		gameDataClass->SetClassType(GDCT_BASECLASS);
	return gameDataClass;
}

CGameDataClass* CFgdFromSchema::GetOrCreateClass(const SchemaClassBinding* schemaClass, bool existingOnly)
{
	return FindOrCreatePopulated(schemaClass, existingOnly, nullptr);
}

CGameDataClass* CFgdFromSchema::AddClass(const SchemaClassBinding* schemaClass, bool addDerived)
{
	CGameDataClass* result = FindOrCreatePopulated(schemaClass, false, nullptr);
	if (addDerived && schemaClass)
		AddDerivedClasses(schemaClass, nullptr);
	// Runs over the whole class list, not just the new class, since a new class may belong in the
	// choices of one added earlier. It must follow the adding of derived classes, or they would be
	// missing from the choices.
	if (m_pGameData)
		for (int i = 0; i < m_pGameData->GetClassCount(); ++i)
			FillDerivedClassChoices(m_pGameData->GetClass(i));
	// The cached lists describe the classes present now; a later call may add more, so they are
	// dropped and built again then.
	for (auto& [gameDataClass, list] : m_DerivedCache)
		delete list;
	m_DerivedCache.clear();
	return result;
}

// Adds what the type scope lists as derived from the class. The output, if wanted, also receives
// classes that existed before the call.
void CFgdFromSchema::AddDerivedClasses(const SchemaClassBinding* schemaClass, CUtlVector<CGameDataClass*>* out)
{
	if (!schemaClass)
		return;
	CUtlVector<const SchemaClassBinding*> derived;
	SchemaSystem()->GlobalTypeScope()->FindClassesDerivedFrom(schemaClass, derived);
	for (const SchemaClassBinding* d : derived)
	{
		CGameDataClass* gameDataClass = FindOrCreatePopulated(d, false, nullptr);
		if (!gameDataClass)
			continue;
		if (out)
			out->AddToTail(gameDataClass);
		// Only a class without a type gets this one, so the base class mark given to a class that
		// may not be allocated stays.
		if (gameDataClass->GetClassType() == GDCT_NONE)
			gameDataClass->SetClassType(GDCT_ZDATADERIVED);
	}
}

// Returns the class itself and the classes derived from it, built by one pass over the game data
// and kept for further calls. The reference is good until AddClass clears the cache, so it must
// not be stored.
const CUtlVector<CGameDataClass*>& CFgdFromSchema::GetDerivedGameDataClasses(CGameDataClass* gameDataClass)
{
	auto it = m_DerivedCache.find(gameDataClass);
	if (it != m_DerivedCache.end())
		return *it->second;
	CUtlVector<CGameDataClass*>* list = new CUtlVector<CGameDataClass*>;
	for (int i = 0; m_pGameData && i < m_pGameData->GetClassCount(); ++i)
	{
		CGameDataClass* c = m_pGameData->GetClass(i);
		if (c == gameDataClass || c->IsDerivedFrom(gameDataClass))
			list->AddToTail(c);
	}
	m_DerivedCache.emplace(gameDataClass, list);
	return *list;
}

// Fills the choices of the variable that selects an object's class. The root class is named in the
// variable's own metadata, which PopulateClass writes, so a class without such a variable or name
// is left alone.
void CFgdFromSchema::FillDerivedClassChoices(CGameDataClass* gameDataClass)
{
	if (!gameDataClass || !m_pGameData)
		return;
	CGameDataVariable* variable = gameDataClass->FindPolymorphicVariable();
	if (!variable)
		return;
	KeyValues3& metadata = variable->GetMetadata();
	const KeyValues3* root = metadata.IsTable() ? metadata.FindMemberNoHint("auto_populate_derived_classes") : nullptr;
	if (!root || !root->IsString())
		return;
	CGameDataClass* rootClass = m_pGameData->FindClass(root->GetString());
	if (!rootClass)
		return;
	// A new set is built on each call instead of adding to the old one, so repeated calls do not
	// double the items.
	CGameDataItemSet* items = new CGameDataItemSet(GDVT_CHOICES);
	for (CGameDataClass* c : GetDerivedGameDataClasses(rootClass))
	{
		// Base classes may not be allocated and so are not offered, even though they are in the
		// derived list.
		if (c->GetClassType() == GDCT_BASECLASS)
			continue;
		KeyValues3* hidden = c->GetMetaData().IsTable()
			? c->GetMetaData().FindMemberNoHint("MHideInPolymorphicClassList")
			: nullptr;
		if (hidden && hidden->GetBool())
			continue;
		CGameDataItem& item = items->m_Items[items->m_Items.AddToTail()];
		item.m_Value = c->GetName();
		item.m_FriendlyName = c->GetDisplayName();
		// A class without a description shows its name in that place.
		item.m_Description = *c->GetDescription() ? c->GetDescription() : c->GetName();
	}
	variable->SetItemSet(items);
}

// Fills a class in steps whose order matters. Bases come before fields, fields before the
// overrides that find variables by name, and class keys come last because custom metadata is
// merged over the finished table.
void CFgdFromSchema::PopulateClass(CGameDataClass* gameDataClass, const SchemaClassBinding* schemaClass)
{
	KeyValues3& metadata = gameDataClass->GetMetaData();
	if (!metadata.IsTable())
		metadata.SetToEmptyTable();

	// 1. Each declaring module populates a class once.
	const char* module = schemaClass->GetModuleName();
	KeyValues3* modules = metadata.FindOrCreateMember("__populated_from_schema_modules");
	if (!modules->IsArray())
		modules->SetToEmptyArray();
	for (int i = 0; i < modules->GetArrayElementCount(); ++i)
		if (std::strcmp(modules->GetArrayElement(i)->GetString(), module) == 0)
			return;
	// Recorded before any recursion. Visiting the bases and derived classes can come back to this
	// class, and this entry is what makes the second visit return and the recursion end.
	modules->ArrayAddToTail()->SetString(module);

	// 2. Bases.
	for (int i = 0; i < schemaClass->m_nBaseClassCount; ++i)
		if (CGameDataClass* base = GetOrCreateClass(schemaClass->m_pBaseClasses[i].m_pClass, false))
			gameDataClass->AddBaseClass(base);

	// 3. Polymorphic root.
	if (ClassEntry(schemaClass, "MPropertyPolymorphicClass"))
	{
		// The key is also found through the bases, so classes derived from a polymorphic root get
		// here as well. The check keeps a class from gaining another such variable where one is
		// already found.
		if (!gameDataClass->FindPolymorphicVariable())
		{
			CGameDataVariable* variable = m_pGameData->NewVariable();
			GameDataFullType type;
			type.m_eType = GDVT_POLYMORPHIC_CLASS;
			variable->SetFullType(type);
			variable->SetName("_class");
			variable->SetLongNameAndDescription("Class Name", "What type of object this is.");
			if (!variable->GetMetadata().IsTable())
				variable->GetMetadata().SetToEmptyTable();
			// The root is stored by name, because its derived classes are not all present yet;
			// FillDerivedClassChoices turns the name into items later.
			variable->GetMetadata().SetMemberString("auto_populate_derived_classes", schemaClass->m_pszName);
			gameDataClass->AddVariable(variable);
			// The derived classes are needed as choices, so they are added even when the caller
			// did not ask for them.
			AddDerivedClasses(schemaClass, nullptr);
		}
	}
	else if (schemaClass->m_nFlags & SCHEMA_CF_POLYMORPHIC)
		metadata.SetMemberBool("is_polymorphic", true);

	// 4. Class defaults, from the function the key names.
	KeyValues3 defaults;
	// Stays false when no function is named or the name is not registered, and the fields then
	// receive no table of defaults.
	bool hasDefaults = false;
	if (const char* defaultsFn = ClassText(schemaClass, "MGetKV3ClassDefaults"))
		if (SchemaClassDefaultsFn_t fn = FindSchemaClassDefaultsFn(defaultsFn))
		{
			defaults.SetToEmptyTable();
			fn(defaults);
			hasDefaults = true;
		}

	// 5. Fields, bases first; a running group ends where the declaring class changes.
	CUtlString runningGroup;
	const SchemaClassBinding* previous = nullptr;
	for (SchemaFieldIterator it(schemaClass, 4); it.IsValid(); it.Next())
	{
		if (it.GetClass() != previous)
			runningGroup.Set("");
		previous = it.GetClass();
		AddField(gameDataClass, it, hasDefaults ? &defaults : nullptr, runningGroup);
	}

	// 6. Editor overrides: (field name, editor name).
	CUtlVector<const void*> values;
	CollectClassMetadata(schemaClass, "MPropertyAttributeEditorOverride", values, SCHEMA_WALK_ALL_BASES);
	for (const void* v : values)
	{
		const SchemaMetaPair_t* pair = static_cast<const SchemaMetaPair_t*>(v);
		if (!pair)
			continue;
		// Variables are looked up by the name they were given, which is the transfer name where a
		// field has one. A name that matches none is skipped.
		if (CGameDataVariable* variable = gameDataClass->FindVariable(pair->m_pszFirst))
			variable->GetMetadata().SetMemberString("editor", pair->m_pszSecond ? pair->m_pszSecond : "");
	}

	// 7. Suppressed base fields.
	values.RemoveAll();
	CollectClassMetadata(schemaClass, "MPropertySuppressBaseClassField", values, SCHEMA_WALK_ALL_BASES);
	for (const void* v : values)
		if (CGameDataVariable* variable = gameDataClass->FindVariable(static_cast<const char*>(v)))
			variable->GetMetadata().SetMemberBool("suppressed_field", true);

	// 8. Helpers.
	values.RemoveAll();
	CollectClassMetadata(schemaClass, "MFgdHelper", values, SCHEMA_WALK_ALL_BASES);
	for (const void* v : values)
	{
		CUtlString name;
		KeyValues3 arguments;
		// A helper text that cannot be split is passed over without a message, and the others are
		// still added.
		if (!SplitNameAndKV3Args(static_cast<const char*>(v), name, arguments))
			continue;
		CGameDataHelper* helper = new CGameDataHelper;
		helper->m_Name = name;
		helper->m_bKV3Parameters = true;
		helper->m_ParametersKV3.CopyFrom(arguments);
		gameDataClass->AddHelper(helper);
	}

	// 9, 10. Names and help context.
	const char* friendly = ClassText(schemaClass, "MPropertyFriendlyName");
	// The lookup goes through the bases, so a class without a friendly name or description of its
	// own takes over that of a base.
	gameDataClass->SetFriendlyName(friendly ? friendly : "");
	const char* description = ClassText(schemaClass, "MPropertyDescription");
	gameDataClass->SetDescription(description ? description : "");
	if (!m_ScopeName.IsEmpty())
		gameDataClass->SetHelpContextName(m_ScopeName.Get());

	// 11.
	ApplyClassLevelKeys(gameDataClass, schemaClass);
}

// Translates class metadata into members of the class's metadata table. Some keys count by being
// present, others carry text or a number. Where presence decides, a key without text is still
// written, with an empty string.
void CFgdFromSchema::ApplyClassLevelKeys(CGameDataClass* gameDataClass, const SchemaClassBinding* schemaClass)
{
	KeyValues3& m = gameDataClass->GetMetaData();
	auto has = [&](const char* key) { return ClassEntry(schemaClass, key) != nullptr; };
	auto text = [&](const char* key) { return ClassText(schemaClass, key); };

	if (has("MPropertyAutoExpandSelf"))
		SetBoolKey(m, "autoexpand_self_class");
	if (has("MHideInPolymorphicClassList"))
		SetBoolKey(m, "MHideInPolymorphicClassList");
	// Both type numbers are written for each class, as 0 where the key is absent, unlike the flags
	// around them.
	m.SetMemberInt(g_MZDataNodeType, IntValue(ClassEntry(schemaClass, "MZDataNodeType"), 0), KV3_SUBTYPE_INT32);
	m.SetMemberInt(g_MZDataOverlayType, IntValue(ClassEntry(schemaClass, "MZDataOverlayType"), 0), KV3_SUBTYPE_INT32);
	if (has("MZDataUseLinkedEntityClasses"))
		SetBoolKey(m, g_MZDataUseLinkedEntityClasses);
	if (has("MZDataSingleton"))
		SetBoolKey(m, g_MZDataSingleton);
	const std::pair<const SchemaMetadataKey*, const char*> strings[] = {
		{&g_MZDataFileExtension, "MZDataFileExtension"}, {&g_MZDataPreviewWidget, "MZDataPreviewWidget"},
		{&g_MZDataGroupNodeClass, "MZDataGroupNodeClass"}, {&g_MZDataClassGroup, "MZDataClassGroup"},
		{&g_MZDataExperimentalNodeSet, "MZDataExperimentalNodeSet"}};
	// These texts are written only if there is one, so a key without data leaves no member.
	for (const auto& [key, name] : strings)
		if (const char* value = text(name))
			m.SetMemberString(*key, value);
	if (has("MZDataUsesComponentEditor"))
		SetBoolKey(m, g_MZDataUsesComponentEditor);
	if (const SchemaMetadataEntryData_t* tint = ClassEntry(schemaClass, "MZDataNodeTintColor"))
	{
		// The lowest byte comes first: 0x80402010 gives the colour 16, 32, 64 with alpha 128. A
		// key without data has the four bytes full.
		const uint32 rgba = tint->m_pData ? *static_cast<const uint32*>(tint->m_pData) : 0xFFFFFFFFu;
		m.SetMemberColor(g_MZDataNodeTintColor, Color(uint8(rgba), uint8(rgba >> 8), uint8(rgba >> 16), uint8(rgba >> 24)));
	}
	const std::pair<const SchemaMetadataKey*, const char*> lists[] = {
		{&g_MZDataComponentValidParents, "MZDataComponentValidParents"},
		{&g_MZDataComponentValidGrandParents, "MZDataComponentValidGrandParents"},
		{&g_MZDataComponentRequiresAncestor, "MZDataComponentRequiresAncestor"}};
	// A key that is present without text gives an empty array, which readers can tell from a
	// missing member.
	for (const auto& [key, name] : lists)
		if (has(name))
			SetStringArrayFromList(text(name), m, key->m_pszName);
	if (has("MZDataAnonymousNode"))
		SetBoolKey(m, "zdata_anonymous_node");
	// Node functions are written as the names they were registered under.
	for (const char* fn : {"MZDataVirtualNodeFactoryFn", "MZDataPreLoadFixupFn", "MZDataPostSaveFixupFn",
			 "MZDataOutlinerLeafNameFn", "MZDataOutlinerLeafColorFn", "MZDataOutlinerLeafDetailFn"})
		if (has(fn))
			m.SetMemberString(fn, text(fn) ? text(fn) : "");
	const std::pair<const char*, const char*> expressions[] = {
		{"MZDataOutlinerIconExpr", "zdata_outliner_icon_expr"},
		{"MZDataOutlinerDetailExpr", "zdata_outliner_details_expr"},
		{"MZDataOutlinerNameExpr", "zdata_outliner_name_expr"},
		{"MZDataOutlinerAssetNameExpr", "zdata_outliner_asset_name_expr"},
		{"MZDataOutlinerLabelExpr", "zdata_outliner_label_expr"}};
	for (const auto& [key, member] : expressions)
		if (has(key))
			m.SetMemberString(member, text(key) ? text(key) : "");
	// Written only if the key is there, so a stored false differs from no setting. Missing data
	// counts as false.
	if (const SchemaMetadataEntryData_t* expanded = ClassEntry(schemaClass, "MZDataOutlinerDefaultExpanded"))
		m.SetMemberBool("zdata_outliner_default_expanded",
			expanded->m_pData && *static_cast<const uint8*>(expanded->m_pData) != 0);
	if (has("MPropertyArrayElementNameKey"))
		SetArrayElementNameKey(text("MPropertyArrayElementNameKey"), m, schemaClass);
	if (has("MZDataHideNodeClass"))
		SetBoolKey(m, g_MZDataHideNodeClass);
	// Merged last so that the custom text works on the complete set of generated members.
	if (const char* custom = text("MCustomFGDMetadata"))
		MergeCustomFGDMetadata(custom, m);
}

// Makes the variable for one field, or returns null when the field is marked to be skipped, its
// name is already taken or its type has no game data counterpart. Since fields arrive bases first,
// a later field of the same name does not replace the earlier one.
CGameDataVariable* CFgdFromSchema::AddField(CGameDataClass* gameDataClass, const SchemaFieldIterator& field,
	const KeyValues3* defaults, CUtlString& runningGroup)
{
	const char* transferName = FieldText(field, "MKV3TransferName");
	// The transfer name wins over the C++ name, so the variable carries the name under which the
	// data is stored. Defaults and overrides are matched against it too.
	const char* name = transferName ? transferName : field.GetFieldName();
	if (!name || gameDataClass->FindVariable(name) || FieldEntry(field, "MFgdFromSchemaCompletelySkipField"))
		return nullptr;
	CGameDataVariable* variable = m_pGameData->NewVariable();
	GameDataFullType type;
	if (!GetFieldType(field.GetField(), field.GetFieldType(), type, variable))
	{
		// The variable has not been added to the class yet, so it can simply be given back.
		m_pGameData->FreeVariable(variable);
		return nullptr;
	}
	variable->SetFullType(type);
	variable->SetName(name);
	gameDataClass->AddVariable(variable);

	const char* friendly = FieldText(field, "MPropertyFriendlyName");
	// Declared outside the branch because friendly may point into it until the names have been
	// set.
	CBufferString longName;
	if (IsEmptyText(friendly))
	{
		Z_TryAndMakeFriendlyNameFromCppName(longName, name, 1);
		friendly = longName.Get();
	}
	const char* description = FieldText(field, "MPropertyDescription");
	variable->SetLongNameAndDescription(friendly, description ? description : "");
	ApplyFieldLevelKeys(gameDataClass, variable, field, defaults, runningGroup);
	return variable;
}

// Turns a field's metadata into settings of its variable. It also changes two things outside the
// variable: the running group, which carries over to the next field, and the class metadata, for
// the enable key.
void CFgdFromSchema::ApplyFieldLevelKeys(CGameDataClass* gameDataClass, CGameDataVariable* variable,
	const SchemaFieldIterator& field, const KeyValues3* defaults, CUtlString& runningGroup)
{
	KeyValues3& m = variable->GetMetadata();
	if (!m.IsTable())
		m.SetToEmptyTable();
	auto has = [&](const char* key) { return FieldEntry(field, key) != nullptr; };
	auto text = [&](const char* key) { return FieldText(field, key); };

	if (has("MPropertyRequired"))
		SetBoolKey(m, "required");
	if (has("MPropertyReadOnly"))
		SetBoolKey(m, "propattr_force_readonly");
	if (has("MPropertyAutoExpandSelf"))
		SetBoolKey(m, "autoexpand_self");
	// Set for each field, so a field without the key is made visible explicitly.
	variable->SetHidden(has("MPropertyHideField"));
	if (has("MPropertySuppressField"))
		SetBoolKey(m, "suppressed_field");
	if (const SchemaMetadataEntryData_t* e = FieldEntry(field, "MPropertySortPriority"))
		m.SetMemberInt("sort_priority", IntValue(e, 0), KV3_SUBTYPE_INT32);
	if (has("MPropertyFlattenIntoParentRow"))
		SetBoolKey(m, "propattr_flatten_into_parent_row");
	// A factor of -1 means none: neither that value nor a key without data writes a member.
	if (const SchemaMetadataEntryData_t* e = FieldEntry(field, "MPropertyFlattenStretchFactor"))
		if (IntValue(e, -1) != -1)
			m.SetMemberInt("propattr_flatten_stretch_factor", IntValue(e, -1), KV3_SUBTYPE_INT32);
	if (has("MPropertyFlattenIncludeLabel"))
		SetBoolKey(m, "propattr_flatten_include_label");

	// Group: a start group runs on over the following fields of its class; a group name applies to its field only.
	if (has("MPropertyStartGroup"))
	{
		// Kept by the caller between fields. A start group with empty text ends the run for the
		// fields that follow.
		runningGroup.Set(text("MPropertyStartGroup") ? text("MPropertyStartGroup") : "");
		variable->SetGroup(runningGroup.Get());
	}
	else if (has("MPropertyGroupName"))
	{
		// A single group name also ends the running group. With a start group A on the first
		// field, a group name B on the second and nothing on the third, the groups are A, B and
		// none.
		runningGroup.Set("");
		variable->SetGroup(text("MPropertyGroupName") ? text("MPropertyGroupName") : "");
	}
	else if (!runningGroup.IsEmpty())
		variable->SetGroup(runningGroup.Get());

	// Defaults are matched by variable name. The cast is needed for the lookup alone; the value
	// found is copied.
	if (defaults && defaults->IsTable())
		if (KeyValues3* d = const_cast<KeyValues3*>(defaults)->FindMemberNoHint(KV3MemberName_t(variable->GetName())))
			variable->GetDefaultKV3().CopyFrom(*d);

	const char* choiceName = text("MPropertyAttributeChoiceName");
	const char* suggestionName = text("MPropertyAttributeSuggestionName");
	// A fixed choice name comes before a suggestion name, and either of them before a provider
	// function, so one field gets at most one of these sources.
	if (choiceName)
		m.SetMemberString("choice_name", choiceName);
	else if (suggestionName)
		m.SetMemberString("suggestion_name", suggestionName);
	else
	{
		// Providers are registered with the tool-attribute host under "<declaring class>::<field>"; the host's
		// answer is the name written.
		const bool choice = has("MPropertyLeafChoiceProviderFn");
		const char* provider = choice ? text("MPropertyLeafChoiceProviderFn") : text("MPropertyLeafSuggestionProviderFn");
		// Presence is tested apart from the text, so a provider key without data is registered
		// too.
		if (choice || has("MPropertyLeafSuggestionProviderFn"))
		{
			CUtlString key;
			// Uses the C++ field name and not the transfer name: a field m_nKind declared in CFoo
			// gives "CFoo::m_nKind". The class is the declaring one, so a derived class that shows
			// the same field forms the same key.
			key.Format("%s::%s", field.GetClass()->m_pszName, field.GetFieldName());
			LeafChoiceProviderFn_t fn = FindSchemaLeafProviderFn(provider);
			// A provider that is not registered is replaced by a function that adds no choices, so
			// the field still gets a name to refer to.
			ToolAttrLeafChoiceFn_t wrapper = fn ? CreateLeafChoiceWrapperThunk(fn)
				: ToolAttrLeafChoiceFn_t([](const HToolAttrTableInstance&, const IBaseToolAttr*,
											 CUtlVector<ToolAttrGenericChoice_t>*) {});
			CBufferString registered;
			RegisterLeafChoiceFunction(&registered, key.Get(), std::move(wrapper));
			m.SetMemberString(choice ? "choice_name" : "suggestion_name", registered.Get());
		}
	}
	if (const char* editor = text("MPropertyAttributeEditor"))
		m.SetMemberString("editor", editor);
	if (has("MZDataUniqueMonotonicInt"))
		m.SetMemberString("MZDataUniqueMonotonicInt", text("MZDataUniqueMonotonicInt") ? text("MZDataUniqueMonotonicInt") : "");
	// The name of this field goes into the class's metadata, not its own. If several fields have
	// the key, the last one processed is the one kept.
	if (has("MZDataEnableKey"))
	{
		KeyValues3& classMetadata = gameDataClass->GetMetaData();
		classMetadata.SetMemberString(g_MZDataEnableKey, variable->GetName());
	}
	if (has("MPropertySuppressExpr"))
		m.SetMemberString("suppress_expr", text("MPropertySuppressExpr") ? text("MPropertySuppressExpr") : "");
	if (has("MPropertyReadonlyExpr"))
		m.SetMemberString("readonly_expr", text("MPropertyReadonlyExpr") ? text("MPropertyReadonlyExpr") : "");
	if (has("MPropertyAutoRebuildOnChange"))
		SetBoolKey(m, "rebuild_propertyeditor_on_change");
	if (has("MPropertyProvidesEditContextString"))
	{
		SetBoolKey(m, "rebuild_propertyeditor_on_change");
		m.SetMemberString("MPropertyProvidesEditContextString",
			text("MPropertyProvidesEditContextString") ? text("MPropertyProvidesEditContextString") : "");
	}
	CUtlVector<const void*> pairs;
	field.CollectMetadataValues("MPropertyEditContextOverrideValue", pairs);
	// Values and keys share one list, and this count marks where the keys begin. With two values
	// and one key, items 0 and 1 are literal values and item 2 gets the mark that its text names a
	// key.
	const int32 valueCount = pairs.Count();
	field.CollectMetadataValues("MPropertyEditContextOverrideKey", pairs);
	for (int32 i = 0; i < pairs.Count(); ++i)
	{
		const SchemaMetaPair_t* pair = static_cast<const SchemaMetaPair_t*>(pairs[i]);
		if (!pair || !pair->m_pszFirst)
			continue;
		KeyValues3* overrides = m.FindOrCreateMember("edit_context_override");
		if (!overrides->IsTable())
			overrides->SetToEmptyTable();
		// Entries are filed under the pair's first text. As keys come after values, a key with the
		// same first text overwrites the value's text and adds the mark.
		KeyValues3* entry = overrides->FindOrCreateMember(KV3MemberName_t(pair->m_pszFirst));
		if (!entry->IsTable())
			entry->SetToEmptyTable();
		entry->SetMemberString("value", pair->m_pszSecond ? pair->m_pszSecond : "");
		if (i >= valueCount)
			entry->SetMemberBool("value_is_key_name", true);
	}
	// Without the key the variable's range is left alone; with the key but no usable text it is
	// set to an empty one.
	if (has("MPropertyAttributeRange"))
		ApplyAttributeRange(variable, text("MPropertyAttributeRange"));
	// Comes last, so the custom text is merged with the members written above.
	if (const char* custom = text("MCustomFGDMetadata"))
		MergeCustomFGDMetadata(custom, m);
}
