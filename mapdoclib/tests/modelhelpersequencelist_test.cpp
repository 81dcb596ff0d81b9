// The sequence list of an entity with no other model source installed: a model named by a key is loaded through the
// resource system and released after listing, and named entities answer with the models their model helpers show.
#include "modelhelpertestsupport.h"

#include <mapdoclib/entities/boxhelpers.h>
#include <mapdoclib/document/mapdoc.h>
#include <modeltestsupport/testanimationdata.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
class ModelSequenceListTest : public ModelHelperTest
{
protected:
	void SetUp() override
	{
		ModelHelperTest::SetUp();
		SetSequenceModelResolver(nullptr);
		m_pBox->m_pAnimationData = &m_BoxAnimation;
		m_BoxAnimation.AddSequence("idle");
		m_BoxAnimation.AddSequence("run");
		m_BoxAnimation.AddSequence("jump");
		m_BoxAnimation.AddSequence("hidden").m_bHidden = true;
		m_pOther = MakeModel("models/other.zmdl", {{3}});
		m_pOther->m_pAnimationData = &m_OtherAnimation;
		m_OtherAnimation.AddSequence("jump");
		m_OtherAnimation.AddSequence("idle");
		m_Resources.Add("models/other.zmdl", m_pOther.get());
	}
	CSequenceListHelper* AttachList(CMapGameDataNode* entity, const char* kind, const char* key)
	{
		const CGameDataHelper declaration = Declaration("sequenceList", {kind, key});
		CBaseHelper* helper = CreateSequenceListHelper(&declaration, entity);
		EXPECT_NE(helper, nullptr);
		if (helper)
			entity->AddHelpers(&helper, 1, m_pDoc.get());
		return static_cast<CSequenceListHelper*>(helper);
	}
	// A named entity showing a model through its own model helper (none when model is null).
	CMapGameDataNode* AddActor(const char* name, const char* model)
	{
		auto* actor = static_cast<CMapGameDataNode*>(MakeNode("CMapGameDataNode", name));
		m_pDoc->AddObject(actor, nullptr);
		actor->SetTargetName(name, false);
		m_pDoc->OnEntityTargetNameChanged(actor);
		if (model)
		{
			const CGameDataHelper declaration = Declaration("studio", {model});
			CBaseHelper* helper = CModelHelper::Create(&declaration, actor);
			EXPECT_NE(helper, nullptr) << model;
			if (helper)
				actor->AddHelpers(&helper, 1, m_pDoc.get());
		}
		return actor;
	}
	static std::vector<std::string> SortedNames(CSequenceListHelper* list)
	{
		CUtlVector<SequenceChoice_t> choices;
		list->GetSequenceNames(&choices);
		std::vector<std::string> names;
		for (const SequenceChoice_t& choice : choices)
		{
			EXPECT_STREQ(choice.m_Display.Get(), choice.m_Value.Get());
			names.push_back(choice.m_Value.Get());
		}
		std::sort(names.begin(), names.end());
		return names;
	}

	modeltest::CTestAnimationData m_BoxAnimation;
	modeltest::CTestAnimationData m_OtherAnimation;
	std::unique_ptr<CModelAccess> m_pOther;
};
} // namespace

TEST_F(ModelSequenceListTest, AModelNamedByTheKeyIsLoadedListedAndReleased)
{
	CSequenceListHelper* list = AttachList(m_pEntity, "model", "listmodel");
	ASSERT_NE(list, nullptr);
	const struct
	{
		const char* value;
		std::vector<std::string> expected;
	} cases[] = {
		{"models/box.zmdl", {"idle", "jump", "run"}},
		{"models/other.zmdl", {"idle", "jump"}},
		{"models/missing.zmdl", {}},
		{"models/box.mdl", {}},
		{"../models/box.zmdl", {}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.value);
		m_pEntity->SetKeyValue("listmodel", c.value);
		EXPECT_EQ(SortedNames(list), c.expected);
		// The reference taken for the listing is given back.
		EXPECT_EQ(m_Resources.Get("models/box.zmdl")->m_nRefs, 0);
		EXPECT_EQ(m_Resources.Get("models/other.zmdl")->m_nRefs, 0);
	}
	// A model that does not load lists nothing and keeps no reference.
	m_Resources.Add("models/broken.zmdl", m_pOther.get())->m_bLoadable = false;
	m_pEntity->SetKeyValue("listmodel", "models/broken.zmdl");
	EXPECT_TRUE(SortedNames(list).empty());
	EXPECT_EQ(m_Resources.Get("models/broken.zmdl")->m_nRefs, 0);
}

TEST_F(ModelSequenceListTest, NamedEntitiesGiveTheSequencesAllTheirModelsShare)
{
	CSequenceListHelper* list = AttachList(m_pEntity, "entity", "targets");
	ASSERT_NE(list, nullptr);
	AddActor("actor1", "models/box.zmdl");
	m_pEntity->SetKeyValue("targets", "actor*");
	EXPECT_EQ(SortedNames(list), (std::vector<std::string>{"idle", "jump", "run"}));

	AddActor("actor2", "models/other.zmdl");
	EXPECT_EQ(SortedNames(list), (std::vector<std::string>{"idle", "jump"}));

	// A named entity without a model shares nothing.
	AddActor("actor3", nullptr);
	EXPECT_TRUE(SortedNames(list).empty());
}
