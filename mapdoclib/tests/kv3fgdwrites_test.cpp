// Writing through game-data attributes: the value-change scope, nested creation, subtypes, defaults and overrides.
#include "kv3fgdtestfixture.h"

using Events = std::vector<std::string>;

TEST_F(KV3FGDAttributes, AWriteIsOneValueChangeOnTheAttribute)
{
	CKV3FGDToolAttr* count = Find("count");
	EXPECT_TRUE(Write(count, "7"));
	EXPECT_EQ(m_Root.m_Events, (Events{"changing:count", "changed:count"}));
	EXPECT_EQ(Keys(), kv3fgdtest::KV3Text([] {
		KeyValues3 expected(KV3_TYPE_TABLE);
		expected.SetMemberInt("count", 7, KV3_SUBTYPE_INT64);
		return expected;
	}()));
	EXPECT_EQ(Text(count), "7");
	// The change scope is closed again: a second write notifies afresh.
	EXPECT_TRUE(Write(count, "8"));
	EXPECT_EQ(m_Root.m_Events.size(), 4u);
}

TEST_F(KV3FGDAttributes, TextIsConvertedByTheVariableType)
{
	struct Case
	{
		const char* m_pName;
		const char* m_pText;
		const char* m_pStored; // the member in KeyValues3 text
		const char* m_pReadBack;
	};
	const Case cases[] = {
		{"count", "12", "12", "12"},
		{"speed", "2.25", "2.25", "2.25"},
		{"enabled", "false", "false", "false"},
		{"tint", "1 2 3", "[ 1, 2, 3 ]", "1 2 3"},
		{"origin_offset", "1 2.5 3", "[ 1.0, 2.5, 3.0 ]", "1 2.5 3"},
		{"target", "door_1", "entity_name:\"door_1\"", "door_1"},
		{"noise", "Hit.Metal", "soundevent:\"Hit.Metal\"", "Hit.Metal"},
		{"label", "hello", "\"hello\"", "hello"},
	};
	for (const Case& c : cases)
	{
		m_Entity.m_Keys.SetToEmptyTable();
		CKV3FGDToolAttr* attribute = Find(c.m_pName);
		ASSERT_NE(attribute, nullptr);
		EXPECT_TRUE(Write(attribute, c.m_pText)) << c.m_pName;
		const KeyValues3* member = m_Entity.m_Keys.FindMemberNoHint(c.m_pName);
		ASSERT_NE(member, nullptr) << c.m_pName;
		KeyValues3 expected;
		ASSERT_TRUE(kv3fgdtest::ParseKV3((std::string("{ v = ") + c.m_pStored + " }").c_str(), expected));
		EXPECT_TRUE(member->IsEqual(*expected.FindMemberNoHint("v")))
			<< c.m_pName << ": " << kv3fgdtest::KV3Text(m_Entity.m_Keys);
		EXPECT_EQ(Text(attribute), c.m_pReadBack) << c.m_pName;
	}
}

TEST_F(KV3FGDAttributes, AWriteBringsAPlainStringToTheSubtypeOfTheDefault)
{
	// A sound written elsewhere as a plain string becomes a sound event string before the write, so the text
	// survives a write that leaves it alone (a value handler that handles nothing).
	SetKeys("{ noise = \"Old.Sound\" }");
	CKV3FGDToolAttr* noise = Find("noise");
	KeyValues3* value = noise->GetKV3ForModify(Instance(), 0);
	ASSERT_NE(value, nullptr);
	EXPECT_EQ(value->GetSubType(), KV3_SUBTYPE_SOUNDEVENT);
	EXPECT_STREQ(value->GetString(), "Old.Sound");
	noise->EndKV3Modify(Instance(), 0);
	EXPECT_EQ(m_Root.m_Events, (Events{"changing:noise", "changed:noise"}));
}

TEST_F(KV3FGDAttributes, WritingThroughAMissingStructCreatesItAndNotifiesOnceOnTheRoot)
{
	CKV3FGDToolAttr* centre = Find("centre");
	const HToolAttrTableInstance sub = centre->GetSubTableInstance(Instance());
	ASSERT_TRUE(sub.IsValid());
	IBaseToolAttr* x = sub.m_pTable->FindAttribute(sub, "x");
	ASSERT_NE(x, nullptr);
	// Absent: the member's default.
	CUtlString text;
	x->AsValue()->GetValueAsString(sub, &text);
	EXPECT_STREQ(text.Get(), "0");
	EXPECT_TRUE(x->AsValue()->SetValueFromString(sub, "4.5", 0));
	EXPECT_EQ(Keys(), "{\n\tcentre =\n\t{\n\t\tx = 4.5\n\t}\n}\n");
	// One scope, opened and closed on the root of the chain.
	EXPECT_EQ(m_Root.m_Events, (Events{"changing:centre", "changed:centre"}));
	x->AsValue()->GetValueAsString(sub, &text);
	EXPECT_STREQ(text.Get(), "4.5");
}

TEST_F(KV3FGDAttributes, DefaultsAreAnsweredFromTheVariable)
{
	CKV3FGDToolAttr* label = Find("label");
	bool supported = false;
	EXPECT_TRUE(label->IsDefaultValue(Instance(), &supported));
	EXPECT_TRUE(supported);

	SetKeys("{ label = \"unnamed\" count = 3 extra = 1 }");
	// Equal to the default value, or at the default by the game-data rules.
	EXPECT_TRUE(Find("label")->IsDefaultValue(Instance(), &supported));
	EXPECT_FALSE(Find("count")->IsDefaultValue(Instance(), &supported));
	// Without a variable nothing is at a default, but the question is answered.
	supported = false;
	EXPECT_FALSE(Find("extra")->IsDefaultValue(Instance(), &supported));
	EXPECT_TRUE(supported);

	// A reset writes a copy of the default value as one change.
	m_Root.m_Events.clear();
	EXPECT_TRUE(Find("count")->ResetToDefaultValue(Instance()));
	EXPECT_EQ(Text(Find("count")), "2");
	EXPECT_TRUE(m_Entity.m_Keys.FindMemberNoHint("count") != nullptr);
	EXPECT_EQ(m_Root.m_Events, (Events{"changing:count", "changed:count"}));
}

TEST_F(KV3FGDAttributes, SetOverrideCopiesTheShownValueOrRemovesIt)
{
	CKV3FGDToolAttr* label = Find("label");
	// Absent: the default is written, with one change.
	label->SetOverride(Instance(), true);
	EXPECT_STREQ(m_Entity.m_Keys.GetMemberString("label"), "unnamed");
	EXPECT_EQ(m_Root.m_Events, (Events{"changing:label", "changed:label"}));

	// Present: nothing changes, and the change is still announced.
	SetKeys("{ label = \"mine\" }");
	m_Root.m_Events.clear();
	label->SetOverride(Instance(), true);
	EXPECT_EQ(Keys(), "{\n\tlabel = \"mine\"\n}\n");
	EXPECT_EQ(m_Root.m_Events, (Events{"changing:label", "changed:label"}));

	// Off: the member goes and the default shows again.
	m_Root.m_Events.clear();
	label->SetOverride(Instance(), false);
	EXPECT_EQ(m_Entity.m_Keys.FindMemberNoHint("label"), nullptr);
	EXPECT_EQ(Text(label), "unnamed");
	EXPECT_EQ(m_Root.m_Events, (Events{"changing:label", "changed:label"}));
	// Removing what is not there answers false.
	EXPECT_FALSE(label->RemoveOverride(Instance()));
	// Values that are no tables have no override state with resolvers that keep no class information.
	EXPECT_EQ(label->GetOverrideState(Instance()), 0);
}

TEST_F(KV3FGDAttributes, RemovingAStructMemberGoesThroughTheStruct)
{
	SetKeys("{ centre = { x = 1.0 y = 2.0 } }");
	const HToolAttrTableInstance sub = Find("centre")->GetSubTableInstance(Instance());
	IBaseToolAttr* y = sub.m_pTable->FindAttribute(sub, "y");
	ASSERT_NE(y, nullptr);
	EXPECT_TRUE(y->RemoveOverride(sub));
	EXPECT_EQ(Keys(), "{\n\tcentre =\n\t{\n\t\tx = 1.0\n\t}\n}\n");
	EXPECT_EQ(m_Root.m_Events, (Events{"changing:centre", "changed:centre"}));
}

namespace
{
// Takes over the text writes of one attribute name, recording every call.
class CRecordingHandler final : public IKV3FGDValueHandler
{
public:
	void OnValueChanged(const HToolAttrTableInstance&, CKV3FGDToolAttr* attribute) override
	{
		m_Calls.push_back(std::string("changed:") + attribute->GetName());
	}
	void AddCustomCommands(const HToolAttrTableInstance&, CKV3FGDToolAttr*,
		CUtlVector<ToolAttrCommandDescription_t>* list) override
	{
		(*list)[list->AddToTail()].m_sCommandName = "from_handler";
	}
	int ExecuteCustomCommand(const HToolAttrTableInstance&, CKV3FGDToolAttr*, const char* command) override
	{
		m_Calls.push_back(std::string("execute:") + command);
		return 1;
	}
	bool IsValueDefault(const HToolAttrTableInstance&, bool*, bool*) override { return false; }
	bool ResetValueToDefault(const HToolAttrTableInstance&, CKV3FGDToolAttr*, bool*) override { return false; }
	bool SetValueFromString(const HToolAttrTableInstance&, CKV3FGDToolAttr* attribute, const char* text, uint32,
		bool* result) override
	{
		if (std::string(attribute->GetName()) != m_Handled)
			return false;
		m_Calls.push_back(std::string("set:") + text);
		*result = false;
		return true;
	}
	bool GetValueAsString(const HToolAttrTableInstance&, CKV3FGDToolAttr* attribute, CUtlString* out) override
	{
		if (std::string(attribute->GetName()) != m_Handled)
			return false;
		out->Set("from handler");
		return true;
	}

	std::string m_Handled;
	std::vector<std::string> m_Calls;
};
} // namespace

TEST_F(KV3FGDAttributes, AValueHandlerTakesOverWhatItHandles)
{
	CRecordingHandler handler;
	handler.m_Handled = "label";
	m_Resolver.m_pHandler = &handler;

	EXPECT_FALSE(Write(Find("label"), "x"));
	EXPECT_EQ(Text(Find("label")), "from handler");
	EXPECT_EQ(m_Entity.m_Keys.FindMemberNoHint("label"), nullptr);
	EXPECT_TRUE(m_Root.m_Events.empty());

	// Not handled: the attribute writes, and the handler hears of the change before the scope closes.
	EXPECT_TRUE(Write(Find("count"), "3"));
	EXPECT_EQ(handler.m_Calls, (Events{"set:x", "changed:count"}));
	EXPECT_EQ(m_Root.m_Events, (Events{"changing:count", "changed:count"}));

	CUtlVector<ToolAttrCommandDescription_t> commands;
	Find("count")->GetCustomCommands(Instance(), &commands);
	ASSERT_EQ(commands.Count(), 1);
	EXPECT_STREQ(commands[0].m_sCommandName.Get(), "from_handler");
	EXPECT_EQ(Find("count")->ExecuteCustomCommand(Instance(), "go"), 1);
	m_Resolver.m_pHandler = nullptr;
	EXPECT_EQ(Find("count")->ExecuteCustomCommand(Instance(), "go"), 0);
}
