// The entity stages one after another, as the document walk runs them on an old map: the entity walk rewrites the
// blocks and records the names, each entity block becomes a node with its basics, editor block and obsolete keys,
// and the connection pass links the nodes by the recorded names.
#include "entitytestsupport.h"
#include "zmftozmaptestsupport.h"

#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <plinth0/keyvalues.h>

#include <string>
#include <vector>

namespace
{
const char* const kPipeMap = R"zmf("map"
{
	"entity"
	{
		"id" "2"
		"classname" "func_button"
		"targetname" "button"
		"sounds" "3"
		"connections"
		{
			"OnPressed" "door1,Open,,0,-1"
			"OnPressed" "speaker,PlaySound,#ambient/Bell.wav,0.5,1"
			"OnPressed" "relay_*,Trigger,(null),1,0"
			"OnDamaged" "!activator,Kill,,0,-1"
		}
	}
	"entity"
	{
		"id" "3"
		"classname" "func_door"
		"targetname" "door1"
		"noise1" "doors/Door_Move.wav"
	}
	"entity"
	{
		"id" "4"
		"classname" "ambient_generic"
		"targetname" "speaker"
	}
	"entity"
	{
		"id" "5"
		"classname" "logic_relay"
		"targetname" "relay_a"
		"spawnflags" "1"
	}
	"entity"
	{
		"id" "6"
		"classname" "logic_relay"
		"targetname" "relay_b"
	}
}
)zmf";
} // namespace

TEST_F(ZmfConverterTest, EntityStagesComposeIntoLinkedNodes)
{
	KeyValues* tree = new KeyValues("map");
	ASSERT_TRUE(tree->LoadFromBuffer("pipe.zmf", kPipeMap));
	CZMFtoZMAP converter;
	CMapDoc* doc = NewDocument();
	converter.m_pDoc = doc;

	ZmfEntityWalkState_t state;
	for (KeyValues* block = tree->GetFirstTrueSubKey(); block; block = block->GetNextTrueSubKey())
		converter.ConvertEntityTree(block, nullptr, state, false);

	std::vector<CMapEntity*> nodes;
	for (KeyValues* block = tree->GetFirstTrueSubKey(); block; block = block->GetNextTrueSubKey())
	{
		CMapEntity* node = CMapEntity::CreateNode(doc->GetFileId(), "", __FILE__, __LINE__);
		doc->AddObject(node, nullptr);
		converter.ApplyEntityBasics(node, block);
		converter.ApplyEditorBlock(node, block);
		converter.RemoveObsoleteEntityKeys(node);
		converter.m_CreatedNodes.AddToTail(ZmfCreatedNode_t{node, block});
		nodes.push_back(node);
	}
	for (const ZmfCreatedNode_t& created : converter.m_CreatedNodes)
		converter.ConvertEntityConnections(created.m_pNode, created.m_pBlock);

	ASSERT_EQ(nodes.size(), 5u);
	CMapEntity* button = nodes[0];
	EXPECT_STREQ(button->GetTargetName(), "button");
	EXPECT_EQ(button->GetKeyValue("sounds"), nullptr);
	ASSERT_EQ(button->GetConnectionCount(), 3);
	const CMapEntityConnection* open = button->GetConnection(0);
	EXPECT_STREQ(open->GetSenderName(), "button");
	EXPECT_STREQ(open->GetTargetName(), "door1");
	EXPECT_STREQ(open->GetInputName(), "Open");
	// The sound in the parameter was rewritten before the connection was made; the target stayed.
	const CMapEntityConnection* sound = button->GetConnection(1);
	EXPECT_STREQ(sound->GetTargetName(), "speaker");
	EXPECT_STREQ(sound->GetOverrideParam(), "#sounds/ambient/bell.zsnd");
	EXPECT_EQ(sound->m_flDelay, 0.5f);
	EXPECT_EQ(sound->m_nTimesToFire, 1);
	const CMapEntityConnection* relays = button->GetConnection(2);
	EXPECT_STREQ(relays->GetTargetName(), "relay_*");
	EXPECT_STREQ(relays->GetOverrideParam(), "");
	EXPECT_EQ(relays->m_nTimesToFire, -1);

	EXPECT_STREQ(nodes[1]->GetKeyValue("noise1"), "sounds/doors/door_move.zsnd");
	EXPECT_STREQ(nodes[3]->GetKeyValue("TriggerOnce"), "1");
	EXPECT_EQ(nodes[3]->GetKeyValue("spawnflags"), nullptr);
	converter.m_pDoc = nullptr;
	tree->deleteThis();
}
