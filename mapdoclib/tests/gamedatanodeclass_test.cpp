// Binding game-data nodes to classes: defaults, flag remapping, duplicate keys, class changes, copies and class rules.
#include "gamedatanodetestsupport.h"

#include <logtestsupport/logcapture.h>
#include <mapdoclib/nodes/mapnodeevents.h>

#include <string>

// Binds nodes to game-data classes and reads back what the binding left in the key texts, the
// class pointer, the angles and the class rules. SetClassName stores the name, looks the class up
// and fills in defaults, and true as its second argument also repairs the spelling of keys and
// extends tag lists. ChangeClass goes further and drops leftover defaults of the old class, while
// CopyFrom and CopyKeysFrom carry a class over from another node. Order matters throughout: a key
// set before the binding counts as the user's own, and one set after it overwrites a default.
TEST_F(GameDataNodeTest, ANameWithBlanksAroundItBindsTheTrimmedClass)
{
	CMapGameDataNode* entity = NewEntity("");
	entity->SetClassName("  info_node\t\r\n", false);
	EXPECT_STREQ(entity->GetClassName(), "info_node");
	EXPECT_EQ(entity->GetClass(), Class("info_node"));
	EXPECT_EQ(Key(entity, "classname"), "info_node");

	// The node was bound to info_node a moment ago, so this also shows that an unknown name clears
	// the old class pointer instead of leaving it stale.
	entity->SetClassName("no_such_class", false);
	EXPECT_STREQ(entity->GetClassName(), "no_such_class");
	EXPECT_EQ(entity->GetClass(), nullptr);
}

TEST_F(GameDataNodeTest, AnOverlongClassNameIsCutAndReported)
{
	CMapGameDataNode* entity = NewEntity("");
	// With 255 characters kept, 45 of these 300 are lost; the report gives the length before the
	// cut.
	const std::string name(300, 'x');
	testsupport::CLogCapture capture;
	entity->SetClassName(name.c_str(), false);
	EXPECT_EQ(std::string(entity->GetClassName()), std::string(255, 'x'));
	ASSERT_EQ(capture.m_Lines.size(), 1u);
	EXPECT_TRUE(capture.Has("is 300 characters long")) << capture.All();
	EXPECT_TRUE(capture.Has("Entity ")) << capture.All();
}

TEST_F(GameDataNodeTest, ClassDefaultsFillOnlyMissingKeys)
{
	CMapGameDataNode* zone = NewEntity("");
	// Has to come before the binding: a key already present is what keeps the class default out.
	zone->SetKeyValue("amount", "9");
	zone->SetClassName("trigger_zone", false);
	EXPECT_EQ(Key(zone, "amount"), "9");          // kept
	EXPECT_EQ(Key(zone, "spawnflags"), "5");      // flag defaults
	EXPECT_EQ(Key(zone, "target"), "");           // created even without a default text
	EXPECT_EQ(Key(zone, "start"), "0 0 0");
	EXPECT_EQ(Key(zone, "origin"), "<absent>");   // placement keys are the node's own
	EXPECT_EQ(Key(zone, "angles"), "<absent>");
	EXPECT_EQ(zone->GetAngles(), QAngle(0, 90, 0)); // the angles default turns the node

	CMapGameDataNode* turned = NewEntity("");
	// A roll of 30 alone marks the node as turned, so the class's yaw of 90 is not applied.
	turned->SetAngles(QAngle(0, 0, 30));
	turned->SetClassName("trigger_zone", false);
	EXPECT_EQ(turned->GetAngles(), QAngle(0, 0, 30));
}

TEST_F(GameDataNodeTest, SpawnFlagsKeepTheBitsBothClassesDefineAlike)
{
	struct Case_t
	{
		const char* newClass;
		const char* expected;
	};
	// Old: 1 "Shared", 4 "Dropped"; the key holds 1|4.
	const Case_t cases[] = {
		{"flags_after", "3"},   // 1 kept (same value and caption), 2 from the new default, 4 gone
		{"flags_renamed", "2"}, // bit 1 has another caption: the new default (off) wins
		{"info_node", "5"},     // the new class has no flags: nothing is remapped
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.newClass);
		CMapGameDataNode* entity = NewEntity("flags_before");
		// Written after the binding, so it replaces whatever default flags_before supplied and
		// both old bits are on.
		entity->SetKeyValue("spawnflags", "5");
		entity->SetClassName(c.newClass, false);
		EXPECT_EQ(Key(entity, "spawnflags"), c.expected);
	}
}

TEST_F(GameDataNodeTest, FixUpKeepsTheSpellingTheClassDeclaresAndLogsEachDuplicate)
{
	CMapGameDataNode* prop = NewEntity("");
	CEditGameClassProps* props = prop->GetProperties();
	// Stored on the element because SetKeyValue would fold the second spelling into the first and
	// leave no duplicate to find.
	props->SetValue<CUtlSymbolLarge>("Model", g_pDataModel->GetSymbol("models/a.zmdl"));
	props->SetValue<CUtlSymbolLarge>("model", g_pDataModel->GetSymbol("models/b.zmdl"));
	// A single key in another spelling is no duplicate, which is why just one line is logged
	// below.
	props->SetValue<CUtlSymbolLarge>("TargetName", g_pDataModel->GetSymbol("x"));
	testsupport::CLogCapture capture;
	prop->SetClassName("prop_static", true);
	// FindAttribute on the element compares letter case, unlike the node's own key look-up, so it
	// can tell the two spellings apart.
	EXPECT_NE(props->FindAttribute("model"), nullptr);
	EXPECT_EQ(props->FindAttribute("Model"), nullptr);
	EXPECT_EQ(Key(prop, "model"), "models/b.zmdl");
	ASSERT_EQ(capture.m_Lines.size(), 1u) << capture.All();
	EXPECT_EQ(capture.m_Lines[0].m_Text, "Found duplicate attributes: 'model' and 'Model', keeping 'model' "
										 "< models/b.zmdl > and removing 'Model' < models/a.zmdl >\n");

	// Without fix-up both spellings stay.
	CMapGameDataNode* other = NewEntity("");
	other->GetProperties()->SetValue<CUtlSymbolLarge>("Model", g_pDataModel->GetSymbol("a"));
	other->GetProperties()->SetValue<CUtlSymbolLarge>("model", g_pDataModel->GetSymbol("b"));
	other->SetClassName("prop_static", false);
	EXPECT_NE(other->GetProperties()->FindAttribute("Model"), nullptr);
}

TEST_F(GameDataNodeTest, FixUpAddsTheTagsOfADynamicListToTheSharedClass)
{
	CGameDataVariable* variable = Class("trigger_zone")->FindVariable("customtags");
	ASSERT_NE(variable, nullptr);
	ASSERT_NE(variable->GetItemSet(), nullptr);
	// The item set hangs on the class rather than on a node, so the test counts from whatever it
	// already holds.
	const int before = variable->GetItemSet()->Count();
	CMapGameDataNode* zone = NewEntity("");
	// Commas and blanks both separate tags. The text names red, Blue and green, with red twice;
	// two items are added, since red is in the set already.
	zone->SetKeyValue("customtags", "red,Blue green, red");
	zone->SetClassName("trigger_zone", true);
	const CGameDataItemSet* items = variable->GetItemSet();
	ASSERT_EQ(items->Count(), before + 2);
	// The value is stored in capitals while the friendly name keeps the letters as typed.
	EXPECT_STREQ(items->GetItem(before).m_Value.Get(), "BLUE");
	EXPECT_STREQ(items->GetItem(before).m_FriendlyName.Get(), "Blue");
	EXPECT_TRUE(items->GetItem(before).m_bCustom);
	EXPECT_STREQ(items->GetItem(before + 1).m_Value.Get(), "GREEN");

	// A second node with the same tags adds nothing more.
	CMapGameDataNode* again = NewEntity("");
	// Matches the stored BLUE in spite of its letter case, so the count stays at before + 2.
	again->SetKeyValue("customtags", "blue");
	again->SetClassName("trigger_zone", true);
	EXPECT_EQ(variable->GetItemSet()->Count(), before + 2);
}

TEST_F(GameDataNodeTest, AClassChangeDropsOnlyUntouchedKeysTheNewClassLacks)
{
	CMapGameDataNode* zone = NewEntity("trigger_zone");
	zone->SetKeyValue("amount", "7");      // changed by the user: stays
	zone->SetKeyValue("custom", "mine");   // no variable of the old class: stays
	// The same class in other letters is no change: the call answers false and the untouched
	// default of "start" survives.
	EXPECT_FALSE(zone->ChangeClass("TRIGGER_ZONE", false));
	EXPECT_EQ(Key(zone, "start"), "0 0 0");

	EXPECT_TRUE(zone->ChangeClass("info_node", false));
	EXPECT_EQ(zone->GetClass(), Class("info_node"));
	EXPECT_EQ(Key(zone, "start"), "<absent>");    // untouched default: gone
	EXPECT_EQ(Key(zone, "amount"), "7");
	EXPECT_EQ(Key(zone, "custom"), "mine");
	EXPECT_EQ(Key(zone, "targetname"), "");       // declared by the new class too
	EXPECT_EQ(Key(zone, "nodeid"), "0");          // the new class's default
	// The sweep of old keys must spare the class name itself, which the binding rests on.
	EXPECT_NE(zone->FindKeyAttribute("classname"), nullptr);

	// The node is an info_node already, yet true as the second argument makes the change go
	// through where false answered that nothing was done.
	EXPECT_TRUE(zone->ChangeClass("info_node", true));
}

TEST_F(GameDataNodeTest, APropStaticNamesTheModelAssetNotItsCompiledForm)
{
	CMapGameDataNode* prop = NewEntity("prop_static");
	CMapGameDataNode* other = NewEntity("info_node");
	for (CMapGameDataNode* entity : {prop, other})
	{
		// Both nodes get the same text, so a difference after Resolve can come from their class
		// alone.
		entity->SetKeyValue("model", "models/a.zmdl_c");
		entity->GetProperties()->Resolve();
	}
	EXPECT_EQ(Key(prop, "model"), "models/a.zmdl");
	EXPECT_EQ(Key(other, "model"), "models/a.zmdl_c");
	// The compiled suffix is matched with its letter case, so this spelling passes through Resolve
	// unchanged.
	prop->SetKeyValue("model", "models/b.ZMDL_C");
	prop->GetProperties()->Resolve();
	EXPECT_EQ(Key(prop, "model"), "models/b.ZMDL_C");
}

TEST_F(GameDataNodeTest, SolidClassesAcceptTheChildrenTheirRulesName)
{
	CMapGameDataNode* zone = NewEntity("trigger_zone");
	EXPECT_EQ(zone->GetDrawLinesToChildrenMode(), GAMEDATANODE_LINES_WHEN_SELECTED);
	EXPECT_EQ(zone->GetDrawLineToParentMode(), GAMEDATANODE_LINES_NEVER);
	EXPECT_STREQ(zone->GetAutoApplyMaterial(), "materials/tools/trigger.zmat");
	EXPECT_FALSE(zone->IsLassoSelectable());
	// A null child asks whether the node takes children at all; a node whose class is info_node
	// answers false further down.
	EXPECT_TRUE(zone->AcceptsChild(nullptr));
	ASSERT_EQ(zone->GetValidChildMapClasses().Count(), 4);
	EXPECT_STREQ(zone->GetValidChildMapClasses()[0], "CMapMesh");

	struct Case_t
	{
		const char* childClass;
		bool accepted;
	};
	const Case_t cases[] = {
		{"prop_static", true}, // the fixed class of solid classes
		{"light_spot", true},  // "@pointclass"
		{"info_node", true},   // named, and a point class
		{"path_corner", false}, // a path-node class
		{"trigger_zone", false},
		{"", false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.childClass);
		EXPECT_EQ(zone->CanAddChild(NewEntity(c.childClass)), c.accepted);
	}
	// A child is refused when one of its own children would be.
	CMapGameDataNode* light = NewEntity("light_spot");
	// A light_spot alone was accepted in the table above, so the refusal comes from the
	// path_corner beneath it.
	light->AddChild(NewEntity("path_corner"));
	EXPECT_FALSE(zone->CanAddChild(light));

	CMapGameDataNode* plain = NewEntity("info_node");
	EXPECT_FALSE(plain->AcceptsChild(nullptr));
	EXPECT_TRUE(plain->IsLassoSelectable());
}

TEST_F(GameDataNodeTest, ARequiredParentClassIsCheckedOnEveryReparenting)
{
	CMapGameDataNode* zone = NewEntity("trigger_zone", m_pWorld);
	CMapGameDataNode* marker = NewEntity("zone_marker", m_pWorld);
	EXPECT_EQ(marker->GetRequiredParentClass(), Class("trigger_zone"));
	EXPECT_EQ(marker->GetDrawLineToParentMode(), GAMEDATANODE_LINES_ALWAYS);
	// Masking with the flag keeps other rule bits out of the comparison.
	EXPECT_EQ(marker->GetClassRuleFlags() & GAMEDATANODE_RULE_PARENT_INVALID, GAMEDATANODE_RULE_PARENT_INVALID);
	m_pWorld->RemoveChild(marker, false);
	// The flag has to follow the move itself; the class is not bound again here.
	zone->AddChild(marker);
	EXPECT_EQ(marker->GetClassRuleFlags() & GAMEDATANODE_RULE_PARENT_INVALID, 0);
	zone->RemoveChild(marker, false);
	m_pWorld->AddChild(marker);
	EXPECT_EQ(marker->GetClassRuleFlags() & GAMEDATANODE_RULE_PARENT_INVALID, GAMEDATANODE_RULE_PARENT_INVALID);
	// A class without the rule clears it.
	marker->SetClassName("info_node", false);
	EXPECT_EQ(marker->GetClassRuleFlags(), 0);
}

TEST_F(GameDataNodeTest, CopyingKeysMirrorsTheOtherNode)
{
	CMapGameDataNode* source = NewEntity("info_node");
	source->SetKeyValue("targetname", "n1");
	source->SetKeyValue("extra", "e");
	source->GetNestedKeys()->SetToEmptyTable();
	source->GetNestedKeys()->FindOrCreateMember(KV3MemberName_t("table"))->SetString("v");
	// A record of key types: the element holds an attribute named after the key, and that
	// attribute's type is the key's type.
	CDmElement* types = NewElement("DmElement", "types");
	types->SetValue<int>("extra", 1);
	source->GetProperties()->SetValue<DmElementHandle_t>(kEntityKeyTypesAttributeName, types->GetHandle());
	source->SetAuxiliaryText("aux");

	// Starts out with another class, so the copy has to rebind the node and discard the keys
	// trigger_zone gave it.
	CMapGameDataNode* target = NewEntity("trigger_zone");
	target->CopyFrom(source, 0);
	EXPECT_EQ(target->GetClass(), Class("info_node"));
	EXPECT_EQ(Key(target, "targetname"), "n1");
	EXPECT_EQ(Key(target, "extra"), "e");
	EXPECT_EQ(Key(target, "spawnflags"), "<absent>"); // the old class's key is gone
	EXPECT_STREQ(target->GetAuxiliaryText(), "aux");
	EXPECT_EQ(target->GetProperties()->GetKeyType("extra"), AT_INT);
	EXPECT_NE(target->GetProperties()->GetKeyTypesElement(), types); // a copy, not the same element
	ASSERT_TRUE(target->GetNestedKeys()->IsTable());
	EXPECT_STREQ(target->GetNestedKeys()->GetMemberString("table"), "v");
	// Changing the source after the copy shows that the nested table was duplicated and is not
	// shared.
	source->GetNestedKeys()->FindOrCreateMember(KV3MemberName_t("table"))->SetString("changed");
	EXPECT_STREQ(target->GetNestedKeys()->GetMemberString("table"), "v");
}

TEST_F(GameDataNodeDocTest, ACopyThatChangesTheClassAnnouncesTheNewAttributeListOnce)
{
	CMapGameDataNode* source = AddEntity("info_node", "a");
	CMapGameDataNode* target = AddEntity("trigger_zone", "b");
	// Adding the entities announces events of its own, so the record is emptied before the call
	// under test.
	m_Events.m_Lines.clear();
	target->CopyKeysFrom(source, 0);
	// One line for the whole list, with no separate "value" line for each key the copy changes.
	EXPECT_EQ(m_Events.Lines(), "list");

	CMapGameDataNode* quiet = AddEntity("trigger_zone", "c");
	m_Events.m_Lines.clear();
	// With 1 instead of 0 the same copy announces nothing.
	quiet->CopyKeysFrom(source, 1);
	EXPECT_EQ(m_Events.Lines(), "");
}

TEST_F(GameDataNodeTest, UndoAndRedoOfAClassChangeBindTheClassTheNameRestores)
{
	// Undo records changes of elements that belong to a file, so the node is created in one and
	// made its root instead of coming from NewEntity.
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("classundo.vmap");
	CMapGameDataNode* zone = CMapGameDataNode::CreateNode(file, "entity", __FILE__, __LINE__);
	ASSERT_NE(zone, nullptr);
	g_pDataModel->SetFileRoot(file, zone->GetHandle());
	zone->SetClassName("trigger_zone", false);
	zone->SetKeyValue("amount", "7");
	ASSERT_EQ(zone->GetClass(), Class("trigger_zone"));
	// False for trigger_zone and true for info_node, so it shows whether undo brings back the
	// class rules along with the name.
	const bool lassoBefore = zone->IsLassoSelectable();

	// Switched on after the set-up, so the class change is the one operation Undo can take back.
	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("class", "class");
	EXPECT_TRUE(zone->ChangeClass("info_node", false));
	g_pDataModel->PopUndo();
	ASSERT_EQ(zone->GetClass(), Class("info_node"));

	g_pDataModel->Undo();
	EXPECT_STREQ(zone->GetClassName(), "trigger_zone");
	// Undo restores attributes, and the class pointer is not one of them: it has to be looked up
	// again from the restored name.
	EXPECT_EQ(zone->GetClass(), Class("trigger_zone"));
	EXPECT_EQ(zone->IsLassoSelectable(), lassoBefore);
	EXPECT_EQ(Key(zone, "start"), "0 0 0"); // the key the change removed is back
	EXPECT_EQ(Key(zone, "amount"), "7");
	EXPECT_EQ(Key(zone, "nodeid"), "<absent>");

	g_pDataModel->Redo();
	EXPECT_STREQ(zone->GetClassName(), "info_node");
	EXPECT_EQ(zone->GetClass(), Class("info_node"));
	EXPECT_EQ(Key(zone, "start"), "<absent>");
	EXPECT_EQ(Key(zone, "nodeid"), "0");
	g_pDataModel->SetUndoEnabled(false);
}
