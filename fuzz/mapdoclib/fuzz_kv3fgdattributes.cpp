// Arbitrary KeyValues3 text as the keys of one entity of the fixture game data: every attribute is listed, read,
// written back and queried, and the array and map operations run with indexes and keys taken from the input.
// Every change scope that opens must close.
#include "kv3fgdtestsupport.h"

#include <gamedata/toolattrhost.h>
#include <plinth0/utlsymbol.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
// The game data is parsed on the first call and kept for every later input, so callers must treat
// it as shared and leave it unchanged. A fixture without test_entity aborts at once, because no
// input could be exercised without that class.
GameData& FixtureGameData()
{
	static GameData* s_pGameData = [] {
		GameData* gameData = new GameData();
		kv3fgdtest::LoadGameData(*gameData, kv3fgdtest::ReadFile(KV3FGD_FIXTURE_PATH));
		if (!gameData->FindClass("test_entity"))
			std::abort();
		return gameData;
	}();
	return *s_pGameData;
}

// Numbers drawn from the input bytes, over and over.
class CInputNumbers
{
public:
	// The bytes are not copied, so the input must outlive this object.
	CInputNumbers(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
	int Next(int span)
	{
		if (!m_nSize)
			return 0;
		// The position wraps at the end of the input, and the remainder keeps the sign of the
		// byte, so results run from -(span + 2) to span + 2. With a span of 4, byte 9 gives 2,
		// byte -9 gives -2 and byte -128 gives 4000. The span must not be negative, since -3 would
		// divide by zero.
		const int value = int(int8_t(m_pData[m_nPosition++ % m_nSize]));
		// Mostly small indexes around the elements, sometimes far outside.
		return value == -128 ? span * 1000 : value % (span + 3);
	}

private:
	const uint8_t* m_pData;
	size_t m_nSize;
	size_t m_nPosition = 0;
};

// One walk is passed by reference through the whole recursion, so the number position and the
// visit count carry on from one attribute to the next.
struct Walk_t
{
	CInputNumbers m_Numbers;
	int m_nVisited = 0;
};

void Visit(IBaseToolAttr* attribute, const HToolAttrTableInstance& instance, Walk_t& walk, int depth);

void VisitTable(const HToolAttrTableInstance& sub, Walk_t& walk, int depth)
{
	CUtlVector<IBaseToolAttr*> members;
	sub.m_pTable->GetAttributes(sub, &members);
	CUtlString title, context, id;
	sub.m_pTable->GetInstanceDisplayName(sub, &title);
	sub.m_pTable->GetInstanceHelpInfo(sub, &context, &id);
	CToolEditContextQuery_String query("shape_name");
	sub.m_pTable->GetInstanceEditContext(sub, &query);
	// Members go one level deeper, which lets the depth limit in Visit end tables that nest in
	// themselves.
	for (IBaseToolAttr* member : members)
		Visit(member, sub, walk, depth + 1);
}

void Visit(IBaseToolAttr* attribute, const HToolAttrTableInstance& instance, Walk_t& walk, int depth)
{
	// Both limits are needed: depth stops endless nesting, while the total of 4000 visits bounds
	// wide trees whose branches would multiply.
	if (!attribute || depth > 6 || ++walk.m_nVisited > 4000)
		return;
	CUtlString text, context, id;
	bool flag = false;
	attribute->GetDisplayName(instance, &text);
	attribute->GetHelpInfo(&context, &id);
	attribute->IsDefaultValue(instance, &flag);
	attribute->IsValueEmpty(instance);
	attribute->GetOverrideState(instance);
	attribute->GetEditorWidget();
	attribute->GetEditorKind();
	attribute->IsWritable(instance);
	CUtlVector<ToolAttrCommandDescription_t> commands;
	attribute->GetCustomCommands(instance, &commands);
	CToolEditContextQuery_String query("lookup");
	attribute->GetEditContext(instance, &query);
	// Each visited attribute must offer a KeyValues3 view with a value behind it. The value, array
	// and map views below are optional and tested first.
	if (const KeyValues3* value = attribute->AsKV3()->GetKV3(instance); !value)
		std::abort();

	if (IToolAttr_Value* value = attribute->AsValue())
	{
		// The attribute's own text is written straight back, so the setter runs on a string that
		// the getter produced.
		value->GetValueAsString(instance, &text);
		value->SetValueFromString(instance, text.Get(), 0);
		CUtlVector<ToolAttrGenericChoice_t> choices;
		value->GetGenericChoices(nullptr, instance, &choices);
	}
	if (IToolAttr_Array* array = attribute->AsArray())
	{
		// The count is taken before any edit. The insert, swap and remove below draw their indexes
		// around this old length, so they also meet negative and past-the-end positions.
		const int count = array->GetCount(instance);
		for (int i = 0; i < count && i < 8; ++i)
			Visit(array->GetElementAttribute(instance, i), instance, walk, depth + 1);
		array->GetElementAttribute(instance, walk.m_Numbers.Next(count));
		array->InsertElement(instance, walk.m_Numbers.Next(count));
		array->SwapElements(instance, walk.m_Numbers.Next(count), walk.m_Numbers.Next(count));
		array->RemoveElements(instance, walk.m_Numbers.Next(count), walk.m_Numbers.Next(count));
		KeyValues3 params;
		// The length is read again here because the edits above may have changed it.
		if (array->GetNewElementParams(instance, &params) && params.GetArrayElementCount() > 0)
			array->InsertElementFromParams(instance, walk.m_Numbers.Next(array->GetCount(instance)),
				params.GetArrayElement(0));
	}
	const HToolAttrTableInstance sub = attribute->GetSubTableInstance(instance);
	if (sub.IsValid())
		VisitTable(sub, walk, depth);
	if (IToolAttr_Map* map = attribute->AsMap())
	{
		CUtlSymbolTable keys;
		map->GetKeys(instance, &keys);
		char key[16];
		std::snprintf(key, sizeof(key), "%d", walk.m_Numbers.Next(4));
		map->AddKey(instance, key);
		// The value is visited while its key still has the name just added; the rename and removal
		// come afterwards.
		Visit(map->GetValueAttribute(instance, key, false), instance, walk, depth + 1);
		char renamed[16];
		// The leading zero makes the new name differ from the key: 3 becomes "03" and 0 becomes
		// "00".
		std::snprintf(renamed, sizeof(renamed), "0%d", walk.m_Numbers.Next(4));
		map->RenameKey(instance, key, renamed);
		map->RemoveKey(instance, renamed);
		map->GetKeySuggestions(&keys);
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 16))
		return 0;
	kv3fgdtest::TestEntity_t entity;
	CUtlString error;
	if (!LoadKV3Text_NoHeader(&entity.m_Keys, &error, reinterpret_cast<const char*>(data), int(size), "fuzz") ||
		!entity.m_Keys.IsTable())
		return 0;
	GameData& gameData = FixtureGameData();
	entity.m_pClass = gameData.FindClass("test_entity");

	// The attributes live as long as the cache: a fresh one per input keeps inputs apart.
	kv3fgdtest::CTestResolver resolver(&gameData);
	kv3fgdtest::CRecordingNotifyRoot root;
	CKV3FGDToolAttrCache cache;
	kv3fgdtest::CEntityTable table(&cache, &resolver);
	const HToolAttrTableInstance instance = kv3fgdtest::MakeInstance(&entity, &table, &root);

	// The same bytes that were parsed as the entity's keys also supply the indexes.
	Walk_t walk{CInputNumbers(data, size)};
	CUtlVector<IBaseToolAttr*> attributes;
	table.GetAttributes(instance, &attributes);
	for (IBaseToolAttr* attribute : attributes)
		Visit(attribute, instance, walk, 0);

	// Every change that began has ended.
	size_t open = 0;
	// An event starting with "changing:" opens a scope and any other event closes one, so two
	// nested changes count 1, 2, 1, 0. A lone close wraps the unsigned count to a huge value,
	// which fails the test as well.
	for (const std::string& event : root.m_Events)
		open = event.rfind("changing:", 0) == 0 ? open + 1 : open - 1;
	if (open != 0)
		std::abort();
	// Balanced events are not enough: the instance must also have dropped its own record of each
	// top-level attribute, where -1 means none is pending.
	for (IBaseToolAttr* attribute : attributes)
		if (instance.FindPendingChange(attribute) != -1)
			std::abort();
	return 0;
}
