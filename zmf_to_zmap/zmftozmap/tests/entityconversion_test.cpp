// The entity walk over a parsed old map: brush model numbers, target names, key renames, the class dispatch with its
// small per-class rules, the per-class resource keys (exact class text), and the hidden flag.
#include "entityconversion.h"
#include "entitylightangles.h"

#include "entitytestsupport.h"
#include "zmftozmaptestsupport.h"

#include <plinth0/keyvalues.h>

#include <string>

namespace
{
// A parsed old map: its blocks under one root block "map".
KeyValues* EntMapTree(const std::string& blocks)
{
	// The tree belongs to the caller, who frees it with deleteThis once the last value has been
	// read from it. A parse failure is reported but does not stop the test, so the tree comes back
	// either way.
	KeyValues* tree = new KeyValues("map");
	// The outer block becomes the root itself, so the given blocks are its direct children and
	// paths such as "hidden/entity" start from them.
	const std::string text = "\"map\"\n{\n" + blocks + "\n}\n";
	EXPECT_TRUE(tree->LoadFromBuffer("test.zmf", text.c_str()));
	return tree;
}

// The n-th (0-based) "entity" block of the tree.
KeyValues* EntNth(KeyValues* tree, int n)
{
	// Only direct children of the root are seen. An entity inside a "hidden" block is therefore
	// not counted, and "world" and "hidden" blocks take no number either.
	for (KeyValues* block = tree->GetFirstTrueSubKey(); block; block = block->GetNextTrueSubKey())
	{
		// The name is tested first, so n goes down only at an entity block. For n = 1 the first
		// entity lowers it to 0 and the second one is returned.
		if (std::string(block->GetName()) == "entity" && n-- == 0)
			return block;
	}
	return nullptr;
}

void EntConvert(CZMFtoZMAP& converter, KeyValues* tree)
{
	// Each call walks with a fresh state, while what the converter itself holds, such as its key
	// lists and name records, stays from one call to the next.
	ZmfEntityWalkState_t state;
	converter.ConvertEntityTree(tree, nullptr, state, false);
}

// The first two sides name the same tool material, once in upper case with a slash and once in
// lower case with a backslash, so a rule has to match both spellings. The third side is an
// ordinary material that shows whether a rule touches the other sides too.
const char* const kEntSolid = "\"solid\" { \"id\" \"1\" \"side\" { \"material\" \"TOOLS/TOOLSNODRAW\" } "
							  "\"side\" { \"material\" \"tools\\toolsnodraw\" } \"side\" { \"material\" \"BRICK/A\" } }";
} // namespace

// A number is given per entity, not per solid: the first func_brush has two solids and takes 0,
// the hidden one takes 1 and the trigger takes 2. The world, func_detail and the area portal have
// solids but take no number and leave no gap, and the upper-case area portal shows that its class
// is matched without regard to case. An entity with no solid gets no key.
TEST_F(ZmfConverterTest, BrushEntitiesAreNumberedAtTheirFirstSolid)
{
	const std::string solid = kEntSolid;
	KeyValues* tree = EntMapTree("\"world\" { \"classname\" \"worldspawn\" " + solid + " }\n"
								 "\"entity\" { \"classname\" \"func_detail\" " + solid + solid + " }\n"
								 "\"entity\" { \"classname\" \"func_brush\" " + solid + solid + " }\n"
								 "\"hidden\" { \"entity\" { \"classname\" \"func_brush\" " + solid + " } }\n"
								 "\"entity\" { \"classname\" \"FUNC_AREAPORTAL\" " + solid + " }\n"
								 "\"entity\" { \"classname\" \"trigger_multiple\" " + solid + " }\n"
								 "\"entity\" { \"classname\" \"info_target\" }");
	CZMFtoZMAP converter;
	EntConvert(converter, tree);
	EXPECT_EQ(ZmfEntityKey(tree->FindKey("world"), "quarn1_brushmodel_index"), "<absent>");
	EXPECT_EQ(ZmfEntityKey(EntNth(tree, 0), "quarn1_brushmodel_index"), "<absent>");
	EXPECT_EQ(ZmfEntityKey(EntNth(tree, 1), "quarn1_brushmodel_index"), "0");
	// The hidden entity has to be reached by its path, since EntNth does not look inside the
	// hidden block. It shares one count with the visible entities, in the order of the file.
	EXPECT_EQ(ZmfEntityKey(tree->FindKey("hidden/entity"), "quarn1_brushmodel_index"), "1");
	EXPECT_EQ(ZmfEntityKey(EntNth(tree, 2), "quarn1_brushmodel_index"), "<absent>");
	EXPECT_EQ(ZmfEntityKey(EntNth(tree, 3), "quarn1_brushmodel_index"), "2");
	EXPECT_EQ(ZmfEntityKey(EntNth(tree, 4), "quarn1_brushmodel_index"), "<absent>");
	tree->deleteThis();
}

// A record is made only for an entity with a target name, so the third one, a func_door without a
// name, is not found by any search here.
TEST_F(ZmfConverterTest, EntitiesWithATargetNameAreRegisteredAsTheyWereBeforeTheirConversion)
{
	KeyValues* tree = EntMapTree("\"entity\" { \"classname\" \"logic_relay\" \"targetname\" \"Door_1\" "
								 "\"spawnflags\" \"1\" }\n"
								 "\"entity\" { \"classname\" \"func_door\" \"targetname\" \"door_2\" }\n"
								 "\"entity\" { \"classname\" \"func_door\" }");
	CZMFtoZMAP converter;
	EntConvert(converter, tree);
	CUtlVector<const EntityNameRecord_t*> records;
	// The star matches any ending, and letter case is ignored: "door_*" finds "Door_1", whose
	// record still has the spelling of the map. Records come back in the order of the entities.
	converter.FindEntityRecordsByName("door_*", records);
	ASSERT_EQ(records.Count(), 2);
	EXPECT_STREQ(records[0]->m_ClassName.Get(), "logic_relay");
	EXPECT_STREQ(records[0]->m_EntityName.Get(), "Door_1");
	EXPECT_TRUE(records[0]->m_InstanceName.IsEmpty());
	// The copy was taken before the relay's flags were converted.
	EXPECT_EQ(ZmfEntityKey(records[0]->m_pBlock, "spawnflags"), "1");
	// In the tree itself the relay's flags are gone, so the record's block must be a separate copy
	// and not a pointer to this entity.
	EXPECT_EQ(ZmfEntityKey(EntNth(tree, 0), "spawnflags"), "<absent>");
	EXPECT_STREQ(records[1]->m_EntityName.Get(), "door_2");
	// The vector still holds the two records of the search before. A count of 1 shows both that
	// case is ignored and that a search empties the vector before filling it.
	converter.FindEntityRecordsByName("DOOR_2", records);
	EXPECT_EQ(records.Count(), 1);
	// The vector holds pointers to the converter's records, so the ones found earlier are not read
	// again after the reset.
	converter.ResetEntityRecords();
	converter.FindEntityRecordsByName("door_*", records);
	EXPECT_EQ(records.Count(), 0);
	tree->deleteThis();
}

// The rename belongs to one class, whose name is matched without regard to case: "NPC_Dropship"
// reaches the rule, as its warning shows, while "npc_other" keeps its old key.
TEST_F(ZmfConverterTest, KeyRenamesReachSubBlocksAndKeepBothKeysWhenTheNewOneExists)
{
	KeyValues* tree = EntMapTree("\"entity\" { \"classname\" \"npc_dropship\" \"NPCTemplate\" \"soldier\" "
								 "\"connections\" { \"NPCTemplate\" \"x,Use,,0,-1\" } }\n"
								 "\"entity\" { \"classname\" \"NPC_Dropship\" \"NPCTemplate\" \"a\" "
								 "\"NPCTemplate1\" \"b\" }\n"
								 "\"entity\" { \"classname\" \"npc_other\" \"NPCTemplate\" \"c\" }");
	CZMFtoZMAP converter;
	EntConvert(converter, tree);
	KeyValues* renamed = EntNth(tree, 0);
	EXPECT_EQ(ZmfEntityKey(renamed, "NPCTemplate1"), "soldier");
	EXPECT_EQ(ZmfEntityKey(renamed, "NPCTemplate"), "<absent>");
	// The renamed key keeps its place.
	EXPECT_STREQ(renamed->GetFirstValue()->GetNextValue()->GetName(), "NPCTemplate1");
	// In the connections block the key is the name of an output, so it has to follow the rename as
	// well. Its value is left as it was.
	EXPECT_EQ(ZmfEntityKey(renamed->FindKey("connections"), "NPCTemplate1"), "x,Use,,0,-1");
	// With the new key already there, neither value is overwritten: the old key keeps "a" and the
	// new one keeps "b".
	EXPECT_EQ(ZmfEntityKey(EntNth(tree, 1), "NPCTemplate"), "a");
	EXPECT_EQ(ZmfEntityKey(EntNth(tree, 1), "NPCTemplate1"), "b");
	EXPECT_EQ(ZmfEntityKey(EntNth(tree, 2), "NPCTemplate"), "c");
	// The warning quotes the class as the map spells it, not in lower case.
	EXPECT_NE(Logged().find("Warning: Didn't rename entity key 'NPCTemplate' to 'NPCTemplate1' because the new key "
							"was already present (class 'NPC_Dropship')"),
		std::string::npos);
	tree->deleteThis();
}

namespace
{
// One row is one conversion: a single entity is walked under the given old mod and one of its keys
// is read afterwards. A rule that changes several keys takes several rows with the same body.
struct EntRuleCase_t
{
	// Many rules run only for "brix"; rows with "other" show that the same entity is then left
	// alone.
	const char* m_pOldMod;
	// The inside of the entity block, without its braces. It may hold sub-blocks such as a solid.
	const char* m_pBody;
	// Either a plain key or a path into sub-blocks, as in "solid/side/rotation".
	const char* m_pKey;
	// "<absent>" means that the key must not exist, while an empty text means that it exists with
	// no value, as for a soundscape with no name.
	const char* m_pExpected;
};

// Flags of 3 give the relay both TriggerOnce (bit 1) and FastRetrigger (bit 2), and spawnflags
// itself goes. A cubemap radius of 300.7 is cut to 300, a missing one counts as 512 and a negative
// one as 0. The minimum is the same number with a minus sign written before it, hence "-0" and
// -2147483647. The smoke volume's "3 3 4" fits the mean of its six plane points, 19/6, 19/6 and
// 27/6, cut to whole numbers.
const EntRuleCase_t kEntRuleCases[] = {
	{"brix", "\"classname\" \"filter_x\" \"Negated\" \"allow entities that match criteria\"", "Negated", "0"},
	{"brix", "\"classname\" \"filter_x\" \"Negated\" \"1\"", "Negated", "1"},
	{"brix", "\"classname\" \"logic_relay\" \"spawnflags\" \"3\"", "TriggerOnce", "1"},
	{"brix", "\"classname\" \"Logic_Relay\" \"spawnflags\" \"3\"", "FastRetrigger", "1"},
	{"brix", "\"classname\" \"logic_relay\" \"spawnflags\" \"2\"", "TriggerOnce", "<absent>"},
	{"brix", "\"classname\" \"logic_relay\" \"spawnflags\" \"3\"", "spawnflags", "<absent>"},
	{"brix", "\"classname\" \"env_tonemap_controller\" \"spawnflags\" \"1\"", "master", "1"},
	{"brix", "\"classname\" \"env_tonemap_controller\" \"spawnflags\" \"2\"", "master", "<absent>"},
	{"brix", "\"classname\" \"env_tonemap_controller\" \"spawnflags\" \"2\"", "spawnflags", "<absent>"},
	{"brix", "\"classname\" \"env_cubemap\" \"influenceradius\" \"300.7\"", "box_mins", "-300 -300 -300"},
	{"brix", "\"classname\" \"env_cubemap\" \"influenceradius\" \"300.7\"", "box_maxs", "300 300 300"},
	{"brix", "\"classname\" \"env_cubemap\"", "box_maxs", "512 512 512"},
	{"brix", "\"classname\" \"env_cubemap\"", "classname", "env_combined_light_probe_volume"},
	{"brix", "\"classname\" \"env_cubemap\" \"influenceradius\" \"-5\"", "box_mins", "-0 -0 -0"},
	{"brix", "\"classname\" \"env_cubemap\" \"influenceradius\" \"-5\"", "box_maxs", "0 0 0"},
	// A damaged radius: beyond an int's range the box saturates, NaN and a huge negative radius give a point.
	{"brix", "\"classname\" \"env_cubemap\" \"influenceradius\" \"1e30\"", "box_maxs",
		"2147483647 2147483647 2147483647"},
	{"brix", "\"classname\" \"env_cubemap\" \"influenceradius\" \"1e30\"", "box_mins",
		"-2147483647 -2147483647 -2147483647"},
	{"brix", "\"classname\" \"env_cubemap\" \"influenceradius\" \"inf\"", "box_maxs",
		"2147483647 2147483647 2147483647"},
	{"brix", "\"classname\" \"env_cubemap\" \"influenceradius\" \"nan\"", "box_maxs", "0 0 0"},
	{"brix", "\"classname\" \"env_cubemap\" \"influenceradius\" \"-1e30\"", "box_mins", "-0 -0 -0"},
	{"other", "\"classname\" \"env_cubemap\" \"influenceradius\" \"300.7\"", "box_mins", "<absent>"},
	{"other", "\"classname\" \"env_cubemap\"", "classname", "env_cubemap"},
	{"brix", "\"classname\" \"func_brush\"", "lightmapstatic", "1"},
	{"other", "\"classname\" \"func_brush\"", "lightmapstatic", "<absent>"},
	{"brix", "\"classname\" \"env_soundscape\" \"soundscape\" \"cave.drips\"", "soundevent", "cave.drips"},
	{"brix", "\"classname\" \"env_soundscape\"", "enablesoundevent", "1"},
	{"brix", "\"classname\" \"env_soundscape\"", "soundevent", ""},
	{"other", "\"classname\" \"env_soundscape\"", "enablesoundevent", "<absent>"},
	{"brix", "\"classname\" \"light_dynamic\" \"pitch\" \"-45\" \"angles\" \"0 90 0\"", "angles", "45 90 0"},
	{"brix", "\"classname\" \"prop_dynamic\" \"model\" \"models/A.mdl\"", "model", "models/a.zmdl"},
	{"brix", "\"classname\" \"info_x\" \"overlaymaterial\" \"Dev/Glow\"", "overlaymaterial", "materials/dev/glow.zmat"},
	{"brix", "\"classname\" \"info_x\" \"detailmaterial\" \"detail/grass\"", "detailmaterial",
		"materials/detail/grass.zmat"},
	{"brix", "\"classname\" \"ambient_generic\" \"message\" \"ambient/Drip.wav\"", "message",
		"sounds/ambient/drip.zsnd"},
	{"brix", "\"classname\" \"infodecal\" \"texture\" \"Decals/Sign\"", "texture", "materials/decals/sign.zmat"},
	{"brix", "\"classname\" \"sky_camera\" \"scale\" \"16\"", "scale", "16"},
	{"brix", "\"classname\" \"npc_orra_tower\" \"destruction_lvl1\" \"models/T1.mdl\"", "destruction_lvl1",
		"models/t1.zmdl"},
	{"brix", "\"classname\" \"info_particle_system\" \"effect_name\" \"fx\"", "start_active", "0"},
	// A sprite's model names its material: it is not taken for a model.
	{"other", "\"classname\" \"env_sprite\" \"model\" \"sprites/glow.zmt\"", "model", "sprites/glow.zmt"},
	// A player blocker's box becomes a nodraw solid; a smoke volume's origin comes from its solid (brix only).
	{"other", "\"classname\" \"env_player_blocker\" \"mins\" \"-8 -8 0\" \"maxs\" \"8 8 16\"", "maxs", "<absent>"},
	{"other", "\"classname\" \"env_player_blocker\" \"mins\" \"-8 -8 0\" \"maxs\" \"8 8 16\"", "solid/side/rotation",
		"1.0"},
	{"brix", "\"classname\" \"func_smokevolume\" \"solid\" { \"side\" { \"plane\" \"(0 0 0) (10 0 0) (0 10 0)\" } "
		"\"side\" { \"plane\" \"(0 0 9) (9 0 9) (0 9 9)\" } }", "origin", "3 3 4"},
	{"other", "\"classname\" \"func_smokevolume\" \"solid\" { \"side\" { \"plane\" \"(0 0 0) (10 0 0) (0 10 0)\" } }",
		"origin", "<absent>"},
	// Prop rules join with the prop conversion: until then the keys stay.
	{"brix", "\"classname\" \"prop_static\" \"skin\" \"2\"", "skin", "2"},
};
} // namespace

TEST_F(ZmfConverterTest, ClassRulesRewriteTheirEntities)
{
	for (const EntRuleCase_t& c : kEntRuleCases)
	{
		// The rows share one test body, so a failure has to say which mod, entity and key it came
		// from.
		SCOPED_TRACE(std::string(c.m_pOldMod) + ": " + c.m_pBody + " -> " + c.m_pKey);
		// Set again for each row, because rows for "brix" and "other" are mixed and the choice
		// would otherwise carry over from the row before.
		UseOldMod(c.m_pOldMod);
		KeyValues* tree = EntMapTree(std::string("\"entity\" { ") + c.m_pBody + " }");
		// A new converter for each row keeps name records and resource references of earlier rows
		// out of this one.
		CZMFtoZMAP converter;
		EntConvert(converter, tree);
		EXPECT_EQ(ZmfEntityKey(EntNth(tree, 0), c.m_pKey), c.m_pExpected);
		tree->deleteThis();
	}
}

// The two classes differ in reach: a ladder changes only its nodraw sides, while a no-wards
// trigger changes all of its sides, the brick one included.
TEST_F(ZmfConverterTest, LadderAndNoWardsSidesTakeTheirToolMaterials)
{
	const std::string solid = kEntSolid;
	KeyValues* tree = EntMapTree("\"entity\" { \"classname\" \"func_ladder\" " + solid + " }\n"
								 "\"entity\" { \"classname\" \"trigger_no_wards\" " + solid + " }");
	CZMFtoZMAP converter;
	EntConvert(converter, tree);
	// The expected materials in side order. Both spellings of nodraw turn into the same text, and
	// the brick side stays.
	const char* const ladder[] = {"TOOLS/TOOLSINVISIBLE", "TOOLS/TOOLSINVISIBLE", "BRICK/A"};
	int side = 0;
	// Only sub-blocks are visited, so the solid's "id" value is passed over and each step is a
	// side.
	for (KeyValues* s = EntNth(tree, 0)->FindKey("solid")->GetFirstTrueSubKey(); s; s = s->GetNextTrueSubKey())
		EXPECT_EQ(ZmfEntityKey(s, "material"), ladder[side++]);
	// Without this count the loop would also pass if the solid had lost its sides.
	EXPECT_EQ(side, 3);
	for (KeyValues* s = EntNth(tree, 1)->FindKey("solid")->GetFirstTrueSubKey(); s; s = s->GetNextTrueSubKey())
		EXPECT_EQ(ZmfEntityKey(s, "material"), "tools/tools_no_wards");
	tree->deleteThis();
}

// Unlike the class rules, these lists compare the class text with regard to case, so "Prop_Door"
// gets nothing from the keys of "prop_door".
TEST_F(ZmfConverterTest, PerClassResourceKeysMatchTheExactClassText)
{
	CZMFtoZMAP converter;
	// The lists are filled by hand here, in place of the game data that CollectResourceKeys reads.
	// The list a key is in decides how its value is converted.
	CZMFtoZMAP::AddClassKey("prop_door", "doormodel", converter.m_ModelKeys);
	CZMFtoZMAP::AddClassKey("prop_door", "handlematerial", converter.m_MaterialKeys);
	CZMFtoZMAP::AddClassKey("prop_door", "decaltexture", converter.m_TextureKeys);
	// Neither entity below has this key: a listed key that an entity lacks does no harm.
	CZMFtoZMAP::AddClassKey("prop_door", "sparkfx", converter.m_ParticleKeys);
	EXPECT_EQ(CZMFtoZMAP::FindOrAddClassKeyEntry(converter.m_ModelKeys, "prop_door"), 0);
	// The other spelling is not found, so a second entry is added at index 1. It has no keys,
	// which is why the second entity stays unconverted even though its class now has an entry.
	EXPECT_EQ(CZMFtoZMAP::FindOrAddClassKeyEntry(converter.m_ModelKeys, "Prop_Door"), 1);

	const std::string keys = "\"doormodel\" \"models/Door.mdl\" \"handlematerial\" \"Metal/Handle\" "
							 "\"decaltexture\" \"Decals/Scratch\"";
	KeyValues* tree = EntMapTree("\"entity\" { \"classname\" \"prop_door\" " + keys + " }\n"
								 "\"entity\" { \"classname\" \"Prop_Door\" " + keys + " }");
	EntConvert(converter, tree);
	// The list decides folder and extension: a model keeps its folder and changes its extension, a
	// material gains "materials/" and ".zmat", and a texture gains the same folder but ".ztex".
	// All are put in lower case.
	EXPECT_EQ(ZmfEntityKey(EntNth(tree, 0), "doormodel"), "models/door.zmdl");
	EXPECT_EQ(ZmfEntityKey(EntNth(tree, 0), "handlematerial"), "materials/metal/handle.zmat");
	EXPECT_EQ(ZmfEntityKey(EntNth(tree, 0), "decaltexture"), "materials/decals/scratch.ztex");
	EXPECT_EQ(ZmfEntityKey(EntNth(tree, 1), "doormodel"), "models/Door.mdl");
	EXPECT_EQ(ZmfEntityKey(EntNth(tree, 1), "handlematerial"), "Metal/Handle");
	// One entry shows that only the first entity was converted. References keep the old name with
	// its letter case, because they stand for the old file and not for the converted one.
	ASSERT_EQ(converter.m_ReferencedModels.Count(), 1);
	EXPECT_STREQ(converter.m_ReferencedModels[0].Get(), "models/Door.mdl");
	// The handle's material and the decal's texture both count as materials here. The old folder
	// and extension are added to a name that lacks them.
	ASSERT_EQ(converter.m_ReferencedMaterials.Count(), 2);
	EXPECT_STREQ(converter.m_ReferencedMaterials[0].Get(), "materials/Metal/Handle.zmt");
	tree->deleteThis();
}

// The lists are found by class through an index; entries the lists gain or lose between entities are what the next
// entity finds.
TEST_F(ZmfConverterTest, PerClassResourceKeysFollowListsChangedBetweenEntities)
{
	// One converter serves the whole test, so an index made during one conversion is still there
	// when the lists change before the next.
	CZMFtoZMAP converter;
	CZMFtoZMAP::AddClassKey("prop_crate", "cratemodel", converter.m_ModelKeys);
	const std::string keys = "\"cratemodel\" \"models/Crate.mdl\" \"lidmodel\" \"models/Lid.mdl\"";
	// Both models are given to each class, so the returned pair shows which keys the class has at
	// that moment: a lower-case ".zmdl" name was converted, the other was not. The values are
	// joined into a text of their own before the tree is freed.
	const auto convertOne = [&](const char* className) {
		KeyValues* tree = EntMapTree("\"entity\" { \"classname\" \"" + std::string(className) + "\" " + keys + " }");
		EntConvert(converter, tree);
		const std::string result = ZmfEntityKey(EntNth(tree, 0), "cratemodel") + " " + ZmfEntityKey(EntNth(tree, 0), "lidmodel");
		tree->deleteThis();
		return result;
	};
	EXPECT_EQ(convertOne("prop_crate"), "models/crate.zmdl models/Lid.mdl");
	// Another class and another key of the first class, appended behind the index.
	CZMFtoZMAP::AddClassKey("prop_box", "lidmodel", converter.m_ModelKeys);
	// This class was already looked up once, so its new key must be found too, not just a new
	// class.
	CZMFtoZMAP::AddClassKey("prop_crate", "lidmodel", converter.m_ModelKeys);
	EXPECT_EQ(convertOne("prop_box"), "models/Crate.mdl models/lid.zmdl");
	EXPECT_EQ(convertOne("prop_crate"), "models/crate.zmdl models/lid.zmdl");
	// Shortened and refilled with other classes: indexed afresh.
	converter.m_ModelKeys.Purge();
	// The list now has one entry where it had two, and its first place belongs to another class.
	// An index kept from before would give prop_crate the keys of prop_barrel.
	CZMFtoZMAP::AddClassKey("prop_barrel", "lidmodel", converter.m_ModelKeys);
	EXPECT_EQ(convertOne("prop_barrel"), "models/Crate.mdl models/lid.zmdl");
	EXPECT_EQ(convertOne("prop_crate"), "models/Crate.mdl models/Lid.mdl");
	// This class stood second before, which is now past the end of the list, so its old place must
	// not be read.
	EXPECT_EQ(convertOne("prop_box"), "models/Crate.mdl models/Lid.mdl");
	// Emptied: no class has keys.
	converter.m_ModelKeys.Purge();
	EXPECT_EQ(convertOne("prop_box"), "models/Crate.mdl models/Lid.mdl");
}

// Both switches are tried off and then on with the same two entities. The converter is made after
// the switches are set in each part.
TEST_F(ZmfConverterTest, SwitchesDecideOverlaysAndKeyframeRopes)
{
	const char* const blocks = "\"entity\" { \"classname\" \"info_overlay\" \"StartU\" \"0\" \"EndU\" \"1\" "
							   "\"StartV\" \"0\" \"EndV\" \"1\" }\n"
							   "\"entity\" { \"classname\" \"keyframe_rope\" }";
	SetImportBlock("");
	{
		KeyValues* tree = EntMapTree(blocks);
		CZMFtoZMAP converter;
		EntConvert(converter, tree);
		// With the switch off the overlay is rewritten: it gains a depth, and its texture range
		// keys get new names.
		EXPECT_EQ(ZmfEntityKey(EntNth(tree, 0), "depth"), "4.0");
		// Names compare without regard to case: the old key went, the new one has its own spelling.
		ASSERT_NE(EntNth(tree, 0)->FindKey("startu"), nullptr);
		EXPECT_STREQ(EntNth(tree, 0)->FindKey("startu")->GetName(), "startu");
		EXPECT_EQ(converter.m_PendingKeyframeRopes.Count(), 0);
		tree->deleteThis();
	}
	SetImportBlock("\"createStaticOverlays\" \"1\" \"createPathParticleRopes\" \"1\"");
	{
		KeyValues* tree = EntMapTree(blocks);
		CZMFtoZMAP converter;
		EntConvert(converter, tree);
		// With static overlays on, the entity walk leaves the overlay's keys as they were.
		EXPECT_EQ(ZmfEntityKey(EntNth(tree, 0), "depth"), "<absent>");
		EXPECT_EQ(ZmfEntityKey(EntNth(tree, 0), "StartU"), "0");
		ASSERT_EQ(converter.m_PendingKeyframeRopes.Count(), 1);
		// The list holds the rope's own block, not a copy, so it may be used only while the tree
		// lives.
		EXPECT_EQ(converter.m_PendingKeyframeRopes[0], EntNth(tree, 1));
		tree->deleteThis();
	}
}

// The two steps work on a bare block, so neither a converter nor the test fixture is needed.
TEST(ZmfLightAngles, PitchFoldsIntoTheAnglesAndLightsAimTheOtherWay)
{
	struct EntAngleCase_t
	{
		const char* m_pBody;
		const char* m_pFolded;
		const char* m_pFixed;
	};
	// Pitch takes the place of the first angle and is not added to it: 10 with a pitch of 30 gives
	// 30, then -30. A block with neither key gets no angles from the first step, but the second
	// writes them, with a minus zero that shows as "-0".
	const EntAngleCase_t cases[] = {
		{"\"pitch\" \"-45\"", "-45 0 0", "45 0 0"},
		{"\"angles\" \"10 90 0\"", "10 90 0", "-10 90 0"},
		{"\"angles\" \"10 90 5\" \"pitch\" \"30\"", "30 90 5", "-30 90 5"},
		{"", "<absent>", "-0 0 0"},
	};
	for (const EntAngleCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pBody);
		KeyValues* block = new KeyValues("entity");
		ASSERT_TRUE(block->LoadFromBuffer("t", (std::string("\"entity\" { ") + c.m_pBody + " }").c_str()));
		// The fold has to come first, since the second step turns the sign of the first angle, and
		// that is where the pitch now stands.
		FoldPitchIntoAngles(block);
		EXPECT_EQ(ZmfEntityKey(block, "angles"), c.m_pFolded);
		EXPECT_EQ(ZmfEntityKey(block, "pitch"), "<absent>");
		FixLightAngles(block);
		EXPECT_EQ(ZmfEntityKey(block, "angles"), c.m_pFixed);
		block->deleteThis();
	}
}
