// The node's key table answers as a walk of the properties element's attribute list does, whatever changed the list
// behind the node's back: direct adds and removals, renames (a change of letter case only included), undo and redo,
// a replaced properties element, and readers on several threads.
#include "gamedatanodetestsupport.h"

#include <datamodel/datamodel.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Spellings asked after every change: present, absent, and every case of the names the steps use.
const char* const kProbeNames[] = {"targetname", "TARGETNAME", "TargetName", "alpha", "ALPHA", "Alpha", "beta", "BETA",
	"gamma", "Gamma", "delta", "classname", "name", "radius_scale", "missing", "", "filler3", "FILLER15"};

// What the walk of the list finds for name, as "spelling=value" ("<none>" when nothing).
std::string WalkAnswer(const CMapGameDataNode* entity, const char* name)
{
	const CEditGameClassProps* props = entity->GetProperties();
	const CDmAttribute* found = props ? props->FindKeyAttribute(name) : nullptr;
	if (!found)
		return "<none>";
	const char* value = found->GetStringValue();
	return std::string(found->GetName()) + "=" + (value ? value : "<typed>");
}

std::string NodeAnswer(const CMapGameDataNode* entity, const char* name)
{
	const CDmAttribute* found = entity->FindKeyAttribute(name);
	if (!found)
		return "<none>";
	const char* value = entity->GetKeyValue(name);
	return std::string(found->GetName()) + "=" + (value ? value : "<typed>");
}

// Asks every probe several times, so the table is built over the list as it now is, and compares each answer with
// the walk (the same attribute, not just the same text).
void ExpectNodeAgreesWithWalk(const CMapGameDataNode* entity, const std::string& after)
{
	for (int round = 0; round < 3; ++round)
	{
		for (const char* name : kProbeNames)
		{
			const CEditGameClassProps* props = entity->GetProperties();
			EXPECT_EQ(entity->FindKeyAttribute(name), props ? props->FindKeyAttribute(name) : nullptr)
				<< "after " << after << ", round " << round << ", key \"" << name << "\": node " << NodeAnswer(entity, name)
				<< ", walk " << WalkAnswer(entity, name);
		}
	}
}

// Enough keys that the node keeps a table rather than walking the list.
void AddFillerKeys(CDmElement* properties)
{
	for (int i = 0; i < 16; ++i)
		properties->SetValue(("filler" + std::to_string(i)).c_str(), "f");
}

class GameDataNodeKeyIndexTest : public GameDataNodeTest
{
protected:
	void TearDown() override
	{
		g_pDataModel->SetUndoEnabled(false);
		GameDataNodeTest::TearDown();
	}
	// An entity whose elements belong to a file: undo records changes only of such elements.
	CMapGameDataNode* NewEntityInFile()
	{
		const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("keyindex.vmap");
		CMapGameDataNode* entity = CMapGameDataNode::CreateNode(file, "entity", __FILE__, __LINE__);
		EXPECT_NE(entity, nullptr);
		if (entity)
			g_pDataModel->SetFileRoot(file, entity->GetHandle());
		return entity;
	}
	// One undoable operation.
	static void Undoable(const char* what, const std::function<void()>& change)
	{
		g_pDataModel->PushUndo(what, what);
		change();
		g_pDataModel->PopUndo();
	}
};
} // namespace

TEST_F(GameDataNodeKeyIndexTest, EveryKindOfListChangeIsSeenByTheNextLookUp)
{
	CMapGameDataNode* entity = NewEntityInFile();
	ASSERT_NE(entity, nullptr);
	CEditGameClassProps* props = entity->GetProperties();
	ASSERT_NE(props, nullptr);
	AddFillerKeys(props);
	entity->SetKeyValue("targetname", "first");
	entity->SetKeyValue("alpha", "1");
	g_pDataModel->SetUndoEnabled(true);
	ExpectNodeAgreesWithWalk(entity, "set-up");

	// Applied in order, each on the list the steps before it left.
	const struct
	{
		const char* m_pWhat;
		std::function<void()> m_Change;
		const char* m_pKey;      // a key whose answer the step changes, checked by text
		const char* m_pExpected; // its value afterwards ("<absent>" when none)
	} steps[] = {
		{"a key set through the node", [&] { entity->SetKeyValue("beta", "2"); }, "BETA", "2"},
		{"a key added on the element", [&] { props->SetValue("gamma", "3"); }, "gamma", "3"},
		{"a newer spelling added on the element", [&] { props->SetValue("ALPHA", "newer"); }, "alpha", "newer"},
		{"undo of that add", [&] { g_pDataModel->Undo(); }, "Alpha", "1"},
		{"redo of that add", [&] { g_pDataModel->Redo(); }, "alpha", "newer"},
		{"the newer spelling removed", [&] { props->RemoveAttribute("ALPHA"); }, "alpha",
			"1"},
		{"undo of the removal", [&] { g_pDataModel->Undo(); }, "alpha", "newer"},
		{"redo of the removal", [&] { g_pDataModel->Redo(); }, "alpha", "1"},
		{"a rename", [&] { props->RenameAttribute("gamma", "delta"); }, "gamma",
			"<absent>"},
		{"undo of the rename", [&] { g_pDataModel->Undo(); }, "gamma", "3"},
		{"redo of the rename", [&] { g_pDataModel->Redo(); }, "delta", "3"},
		// "beta" is newer than "alpha", so once it is spelt "Alpha" it is the first of that name in the list.
		{"a rename onto another key's name in other letters",
			[&] { props->RenameAttribute("beta", "Alpha"); }, "ALPHA", "2"},
		{"undo of that rename", [&] { g_pDataModel->Undo(); }, "alpha", "1"},
		{"a rename of letter case only",
			[&] { props->RenameAttribute("targetname", "TargetName"); }, "targetname",
			"first"},
		{"undo of the case rename", [&] { g_pDataModel->Undo(); }, "TARGETNAME", "first"},
		{"redo of the case rename", [&] { g_pDataModel->Redo(); }, "targetname", "first"},
		{"a key removed through the node", [&] { entity->RemoveKeyAttribute(entity->FindKeyAttribute("delta")); },
			"delta", "<absent>"},
		{"a value changed in place", [&] { entity->SetKeyValue("alpha", "changed"); }, "alpha", "changed"},
		{"a key's type changed in place", [&] { props->FindAttribute("alpha")->ChangeType(AT_INT); }, "alpha",
			"<absent>"}, // GetKeyValue has no text for a typed key
	};
	ASSERT_NE(props->GetFileId(), DMFILEID_INVALID);
	for (const auto& step : steps)
	{
		// Every change but an undo or a redo is one undoable operation.
		const std::string what = step.m_pWhat;
		if (what.rfind("undo", 0) == 0 || what.rfind("redo", 0) == 0)
			step.m_Change();
		else
			Undoable(step.m_pWhat, step.m_Change);
		ExpectNodeAgreesWithWalk(entity, step.m_pWhat);
		const char* value = entity->GetKeyValue(step.m_pKey);
		EXPECT_EQ(value ? std::string(value) : std::string("<absent>"), step.m_pExpected) << step.m_pWhat;
	}
	// A case-only rename shows its new spelling through the attribute found.
	g_pDataModel->SetUndoEnabled(false);
	props->RenameAttribute("TargetName", "TARGETNAME");
	ASSERT_NE(entity->FindKeyAttribute("targetname"), nullptr);
	EXPECT_STREQ(entity->FindKeyAttribute("targetname")->GetName(), "TARGETNAME");
}

TEST_F(GameDataNodeKeyIndexTest, ManyChangesBetweenLookUpsStillCount)
{
	// More changes than the element's change count holds before it wraps: the stamp still tells.
	CMapGameDataNode* entity = NewEntity("");
	ASSERT_NE(entity, nullptr);
	CEditGameClassProps* props = entity->GetProperties();
	AddFillerKeys(props);
	props->SetValue("alpha", "kept");
	ExpectNodeAgreesWithWalk(entity, "set-up");
	for (int i = 0; i < 256; ++i)
	{
		props->SetValue(("k" + std::to_string(i)).c_str(), "x");
		if (i % 2 == 0)
			props->RemoveAttribute(("k" + std::to_string(i)).c_str());
	}
	// 384 changes: a multiple of 128, so only the wrap guard can tell the list changed.
	props->SetValue("ALPHA", "shadowing");
	props->RemoveAttribute("k1");
	ExpectNodeAgreesWithWalk(entity, "many changes");
	EXPECT_EQ(Key(entity, "alpha"), "shadowing");
	EXPECT_EQ(Key(entity, "k1"), "<absent>");
	EXPECT_EQ(Key(entity, "K3"), "x");
}

TEST_F(GameDataNodeKeyIndexTest, AReplacedPropertiesElementIsLookedUpAfresh)
{
	CMapGameDataNode* entity = NewEntity("");
	ASSERT_NE(entity, nullptr);
	AddFillerKeys(entity->GetProperties());
	entity->SetKeyValue("alpha", "old element");
	ExpectNodeAgreesWithWalk(entity, "set-up");

	// The node's properties attribute pointed at another element, as a load or an undo does it.
	const DmElementHandle_t replacement = g_pDataModel->CreateElement("EditGameClassProps", "props", DMFILEID_INVALID);
	CDmElement* element = g_pDataModel->GetElement(replacement);
	ASSERT_NE(element, nullptr);
	AddFillerKeys(element);
	element->SetValue("ALPHA", "new element");
	element->SetValue("beta", "2");
	entity->SetValue<DmElementHandle_t>("entity_properties", replacement);
	ASSERT_EQ(entity->GetProperties(), element);
	ExpectNodeAgreesWithWalk(entity, "the replacement");
	EXPECT_EQ(Key(entity, "alpha"), "new element");
	EXPECT_EQ(Key(entity, "beta"), "2");

	// The node's attribute takes only a properties element: a plain one is refused and the keys stay.
	const DmElementHandle_t plain = g_pDataModel->CreateElement("DmElement", "plain", DMFILEID_INVALID);
	g_pDataModel->GetElement(plain)->SetValue("alpha", "not a key");
	entity->SetValue<DmElementHandle_t>("entity_properties", plain);
	EXPECT_EQ(entity->GetProperties(), element);
	EXPECT_EQ(Key(entity, "alpha"), "new element");
	g_pDataModel->DestroyElement(plain);
}

TEST_F(GameDataNodeKeyIndexTest, ADestroyedElementsTableIsNotTakenForItsSuccessor)
{
	// Element records come from pools, so a new properties element may take the old one's place; its keys are its
	// own.
	CMapGameDataNode* entity = NewEntity("");
	ASSERT_NE(entity, nullptr);
	const DmElementHandle_t first = g_pDataModel->CreateElement("EditGameClassProps", "props", DMFILEID_INVALID);
	AddFillerKeys(g_pDataModel->GetElement(first));
	g_pDataModel->GetElement(first)->SetValue("alpha", "first");
	entity->SetValue<DmElementHandle_t>("entity_properties", first);
	EXPECT_EQ(Key(entity, "alpha"), "first");
	EXPECT_EQ(Key(entity, "alpha"), "first");
	EXPECT_EQ(Key(entity, "alpha"), "first");
	g_pDataModel->DestroyElement(first);
	EXPECT_EQ(entity->GetProperties(), nullptr);
	EXPECT_EQ(entity->FindKeyAttribute("alpha"), nullptr);

	const DmElementHandle_t second = g_pDataModel->CreateElement("EditGameClassProps", "props", DMFILEID_INVALID);
	AddFillerKeys(g_pDataModel->GetElement(second));
	g_pDataModel->GetElement(second)->SetValue("beta", "second");
	entity->SetValue<DmElementHandle_t>("entity_properties", second);
	ExpectNodeAgreesWithWalk(entity, "the successor");
	EXPECT_EQ(Key(entity, "alpha"), "<absent>");
	EXPECT_EQ(Key(entity, "beta"), "second");
}

TEST_F(GameDataNodeKeyIndexTest, ReadersOnSeveralThreadsGetTheWalksAnswers)
{
	CMapGameDataNode* entity = NewEntity("");
	ASSERT_NE(entity, nullptr);
	for (int i = 0; i < 40; ++i)
		entity->SetKeyValue(("key" + std::to_string(i)).c_str(), std::to_string(i).c_str());
	entity->GetProperties()->SetValue("KEY7", "shadow");
	std::vector<std::string> expected;
	for (int i = 0; i < 40; ++i)
		expected.push_back(WalkAnswer(entity, ("Key" + std::to_string(i)).c_str()));

	// The list changed after the last look-up, so the readers race to rebuild the table.
	std::vector<int> mismatches(4, 0);
	std::vector<std::thread> readers;
	for (int t = 0; t < 4; ++t)
	{
		readers.emplace_back([&, t] {
			for (int round = 0; round < 200; ++round)
			{
				for (int i = 0; i < 40; ++i)
				{
					if (NodeAnswer(entity, ("Key" + std::to_string(i)).c_str()) != expected[size_t(i)])
						++mismatches[size_t(t)];
				}
			}
		});
	}
	for (std::thread& reader : readers)
		reader.join();
	for (int t = 0; t < 4; ++t)
		EXPECT_EQ(mismatches[size_t(t)], 0) << "reader " << t;
	EXPECT_EQ(Key(entity, "key7"), "shadow");
}

TEST_F(GameDataNodeKeyIndexTest, KeysSetOneAfterAnotherAreFoundAsTheWalkFindsThem)
{
	CMapGameDataNode* entity = NewEntityInFile();
	ASSERT_NE(entity, nullptr);
	CEditGameClassProps* props = entity->GetProperties();
	ASSERT_NE(props, nullptr);
	AddFillerKeys(props);
	g_pDataModel->SetUndoEnabled(true);
	// Enough new keys that the table fills and is made larger several times while they are set.
	for (int i = 0; i < 150; ++i)
	{
		const std::string name = "Key" + std::to_string(i);
		Undoable("set", [&] { entity->SetKeyValue(name.c_str(), std::to_string(i).c_str()); });
		// The key just made, in another letter case, and every one made before it.
		std::string lower = name;
		lower[0] = 'k';
		ASSERT_STREQ(entity->GetKeyValue(lower.c_str()), std::to_string(i).c_str()) << name;
		if (i % 37 == 0)
		{
			for (int j = 0; j <= i; ++j)
				ASSERT_STREQ(entity->GetKeyValue(("KEY" + std::to_string(j)).c_str()), std::to_string(j).c_str());
		}
	}
	ExpectNodeAgreesWithWalk(entity, "the keys set");

	const struct
	{
		const char* m_pWhat;
		std::function<void()> m_Change;
		const char* m_pKey;
		const char* m_pExpected;
	} steps[] = {
		{"undo of the last key set", [&] { g_pDataModel->Undo(); }, "key149", "<absent>"},
		{"the same key set again", [&] { entity->SetKeyValue("key149", "again"); }, "KEY149", "again"},
		// Made behind the node's back, then a key set through it: the table must not miss the first.
		{"a key added on the element", [&] { props->SetValue("epsilon", "e"); }, "EPSILON", "e"},
		{"a key set through the node after it", [&] { entity->SetKeyValue("zeta", "z"); }, "Epsilon", "e"},
		{"a newer spelling of a key added on the element", [&] { props->SetValue("KEY3", "newer"); }, "key3", "newer"},
		{"another key set through the node", [&] { entity->SetKeyValue("eta", "h"); }, "Key3", "newer"},
		{"the newer spelling removed", [&] { props->RemoveAttribute("KEY3"); }, "key3", "3"},
	};
	for (const auto& step : steps)
	{
		if (std::string(step.m_pWhat).rfind("undo", 0) == 0)
			step.m_Change();
		else
			Undoable(step.m_pWhat, step.m_Change);
		ExpectNodeAgreesWithWalk(entity, step.m_pWhat);
		const char* value = entity->GetKeyValue(step.m_pKey);
		EXPECT_EQ(value ? std::string(value) : std::string("<absent>"), step.m_pExpected) << step.m_pWhat;
	}
	EXPECT_STREQ(entity->GetKeyValue("ZETA"), "z");
	EXPECT_STREQ(entity->GetKeyValue("eta"), "h");
}
