// Key choices that come from models (sequences, parent attachments, animation graphs), the help keys of an entity's
// embedded properties, and map variables reaching the keys bound to them.
#include "gamedatanodetestsupport.h"
#include "modelhelpertestsupport.h"

#include <modeltestsupport/testanimationdata.h>

#include <mapdoclib/entities/boxhelpers.h>
#include <mapdoclib/nodes/mapnodefactory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> ChoiceValues(const CUtlVector<KeyChoice>& choices)
{
	std::vector<std::string> values;
	for (const KeyChoice& choice : choices)
		values.push_back(choice.m_Value.Get() ? choice.m_Value.Get() : "");
	return values;
}

class GameDataNodeModelChoicesTest : public ModelHelperTest
{
protected:
	// A model helper showing the model on the entity, owned by the entity.
	CModelHelper* Show(CMapGameDataNode* entity, const char* model)
	{
		const CGameDataHelper declaration = Declaration("studio", {model});
		CBaseHelper* helper = CModelHelper::Create(&declaration, entity);
		EXPECT_NE(helper, nullptr) << model;
		if (helper)
			entity->AddHelpers(&helper, 1, m_pDoc.get());
		return static_cast<CModelHelper*>(helper);
	}
	CMapGameDataNode* NewNamed(const char* name)
	{
		auto* entity = static_cast<CMapGameDataNode*>(MakeNode("CMapGameDataNode", name));
		m_pDoc->AddObject(entity, nullptr);
		entity->SetTargetName(name, false);
		return entity;
	}
	std::unique_ptr<CModelAccess> AddModel(const char* name, std::vector<const char*> attachments)
	{
		modeltest::TestModelDesc_t desc = modeltest::DescribeMeshes(name, {{3}}, Vector(-1, -2, -3), Vector(1, 2, 3));
		for (const char* attachment : attachments)
			desc.m_Attachments.push_back(attachment);
		auto model = modeltest::MakeTestModel(desc, modeltest::SharedTestMaterials());
		m_Resources.Add(name, model.get());
		return model;
	}
	// A sequence of the box model (its animation data made at the first).
	void AddSequence(const char* name, bool hidden = false)
	{
		if (!m_pBox->m_pAnimationData)
			m_pBox->m_pAnimationData = &m_BoxAnimation;
		m_BoxAnimation.AddSequence(name).m_bHidden = hidden;
	}

	modeltest::CTestAnimationData m_BoxAnimation;
};
} // namespace

TEST_F(GameDataNodeModelChoicesTest, SequencesComeFromTheSequenceListHelperElseTheModel)
{
	CUtlVector<KeyChoice> choices;
	m_pEntity->GetSequenceChoices(&choices);
	EXPECT_TRUE(choices.IsEmpty()); // neither helper

	AddSequence("idle");
	AddSequence("@internal");
	AddSequence("hidden", true);
	AddSequence("run");
	AddSequence("idle");
	Show(m_pEntity, "models/box.mdl");
	m_pEntity->GetSequenceChoices(&choices);
	std::vector<std::string> sequences = ChoiceValues(choices);
	std::sort(sequences.begin(), sequences.end());
	EXPECT_EQ(sequences, (std::vector<std::string>{"idle", "run"}));

	// A sequence-list helper answers instead of the model: its key names nothing, so no sequences.
	const CGameDataHelper list = Declaration("sequenceList", {"model", "listmodel"});
	CBaseHelper* helper = CreateSequenceListHelper(&list, m_pEntity);
	ASSERT_NE(helper, nullptr);
	m_pEntity->AddHelpers(&helper, 1, m_pDoc.get());
	choices.RemoveAll();
	m_pEntity->GetSequenceChoices(&choices);
	EXPECT_TRUE(choices.IsEmpty());
}

TEST_F(GameDataNodeModelChoicesTest, ParentAttachmentsAreThoseEveryNamedParentHas)
{
	const auto first = AddModel("models/a.zmdl", {"hand", "head", "foot"});
	const auto second = AddModel("models/b.zmdl", {"foot", "hand", "tail"});
	Show(NewNamed("door"), "models/a.zmdl");
	CMapGameDataNode* child = NewNamed("child");

	CUtlVector<KeyChoice> choices;
	child->GetParentAttachmentChoices(&choices);
	EXPECT_TRUE(choices.IsEmpty()); // no "parentname"

	child->SetKeyValue("parentname", "door");
	child->GetParentAttachmentChoices(&choices);
	EXPECT_EQ(ChoiceValues(choices), (std::vector<std::string>{"hand", "head", "foot"}));
	EXPECT_STREQ(choices[0].m_DisplayText.Get(), "hand");

	Show(NewNamed("door"), "models/b.zmdl");
	choices.RemoveAll();
	child->GetParentAttachmentChoices(&choices);
	EXPECT_EQ(ChoiceValues(choices), (std::vector<std::string>{"hand", "foot"}));

	// A parent without a model leaves no candidate.
	NewNamed("door");
	choices.RemoveAll();
	child->GetParentAttachmentChoices(&choices);
	EXPECT_TRUE(choices.IsEmpty());

	child->SetKeyValue("parentname", "nobody");
	child->GetParentAttachmentChoices(&choices);
	EXPECT_TRUE(choices.IsEmpty());
}

TEST_F(GameDataNodeModelChoicesTest, AnimationGraphChoicesComeFromTheModelHelper)
{
	CUtlVector<KeyChoice> graphs;
	m_pEntity->GetAnimGraphChoices(&graphs);
	EXPECT_TRUE(graphs.IsEmpty());
	CUtlVector<KeyChoice> parameters;
	m_pEntity->GetAnimGraphParameterChoices("speed", &parameters);
	ASSERT_EQ(parameters.Count(), 1);
	EXPECT_STREQ(parameters[0].m_DisplayText.Get(), "No Animgraph Selected");

	AddSequence("idle");
	Show(m_pEntity, "models/box.mdl");
	m_pEntity->GetAnimGraphChoices(&graphs);
	ASSERT_EQ(graphs.Count(), 1);
	EXPECT_STREQ(graphs[0].m_Value.Get(), "");
	EXPECT_STREQ(graphs[0].m_DisplayText.Get(), "No matching animgraphs.");
}

TEST_F(GameDataNodeDocTest, EmbeddedPropertiesOfABoundEntityNameItsClass)
{
	CMapGameDataNode* bound = AddEntity("info_node");
	CUtlString context, id;
	bound->GetEmbeddedPropertyKeys(bound->GetToolAttrTableInstance(), &context, &id);
	EXPECT_STREQ(id.Get(), "Element.info_node");
	const char* classContext = bound->GetClass()->GetHelpContextName();
	EXPECT_STREQ(context.Get() ? context.Get() : "", classContext ? classContext : "");

	CMapGameDataNode* unbound = AddEntity("no_such_class");
	unbound->GetEmbeddedPropertyKeys(unbound->GetToolAttrTableInstance(), &context, &id);
	EXPECT_STREQ(id.Get(), "EmbeddedNode.CMapGameDataNode");
}

TEST_F(GameDataNodeDocTest, AMapVariableSetsItsKeysAndAnnouncesEachChange)
{
	CMapGameDataNode* door = AddEntity("info_node", "door1");
	CMapGameDataNode* marker = AddEntity("zone_marker", "m");
	marker->SetKeyValue("target", "door1");
	ASSERT_TRUE(door->ConnectAttributeToVariable("targetname", "doorName"));
	door->SetKeyValue("health", "5");
	ASSERT_TRUE(door->ConnectAttributeToVariable("health", "other"));

	// The key changes, and the change is announced: references to the old name follow.
	ApplyNodeVariableValue(door, "DOORNAME", "gate1");
	EXPECT_EQ(Key(door, "targetname"), "gate1");
	EXPECT_EQ(Key(marker, "target"), "gate1");
	EXPECT_EQ(Key(door, "health"), "5");

	// A value equal but for case is stored without an announcement.
	ApplyNodeVariableValue(door, "doorName", "GATE1");
	EXPECT_EQ(Key(door, "targetname"), "GATE1");
	EXPECT_EQ(Key(marker, "target"), "gate1");

	ApplyNodeVariableValue(door, "unbound", "x");
	EXPECT_EQ(Key(door, "targetname"), "GATE1");
}

// A plain key takes the value straight; a flag bit, a tag, or a "#" name that names neither goes through the key's
// attribute, exactly as an edit of that attribute would.
TEST_F(GameDataNodeTest, AMapVariableReachesEveryKindOfBoundKeyAsItsAttributeWould)
{
	struct Case_t
	{
		const char* m_pszKey;     // the key whose stored text is checked
		const char* m_pszStart;   // its text before
		const char* m_pszBound;   // the attribute bound to the variable
		const char* m_pszValue;   // the variable's value
		const char* m_pszExpected;
	};
	const Case_t cases[] = {
		{"note", "a", "note", "b", "b"},
		{"note", "a", "note", "A", "A"},
		{"spawnflags", "1", "spawnflags#2", "1", "5"},
		{"spawnflags", "5", "spawnflags#0", "0", "4"},
		{"customtags", "a,b", "customtags#c", "1", "a,b,c"},
		{"customtags", "a,b", "customtags#a", "0", "b"},
		{"note#1", "x", "note#1", "y", "y"},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(std::string(c.m_pszBound) + "=" + c.m_pszValue);
		CMapGameDataNode* zone = NewEntity("trigger_zone");
		zone->SetKeyValue(c.m_pszKey, c.m_pszStart);
		ASSERT_TRUE(zone->ConnectAttributeToVariable(c.m_pszBound, "v"));
		ApplyNodeVariableValue(zone, "V", c.m_pszValue);
		EXPECT_EQ(Key(zone, c.m_pszKey), c.m_pszExpected);
	}
}
