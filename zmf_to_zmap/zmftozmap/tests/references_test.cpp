// Rewriting of file references and colours inside old entity blocks: models, materials and textures, sounds (plain
// values and connection parameters), particle systems, byte colours, and the refusal of paths that leave the tree.
#include "references.h"

#include "entitytestsupport.h"
#include "zmftozmaptestsupport.h"

#include <plinth0/keyvalues.h>
#include <quarn1importlib/nameremaptable.h>

#include <string>

namespace
{
// One value before and after a rewrite, for the tests that need no further columns.
struct RefRewriteCase_t
{
	const char* m_pOld;
	const char* m_pNew;
};
} // namespace

TEST_F(ZmfConverterTest, ModelReferencesTakeTheNewExtensionAndAreListedOnce)
{
	// The new path is lower case with forward slashes. An extension is swapped whatever its case,
	// and a name without one gets .zmdl added. Box.ZMDL already counts as new, so only its case
	// changes.
	const RefRewriteCase_t cases[] = {
		{"models/Props/Crate.mdl", "models/props/crate.zmdl"},
		{"models/Props/Crate.MDL", "models/props/crate.zmdl"},
		{"models/props/barrel", "models/props/barrel.zmdl"},
		{"models\\Props\\Lamp.mdl", "models/props/lamp.zmdl"},
		{"models/Done/Box.ZMDL", "models/done/box.zmdl"},
	};
	// One list serves every row, so the checks after the loop can see duplicates and order.
	CUtlVector<CUtlString> referenced;
	for (const RefRewriteCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pOld);
		KeyValues* block = ZmfEntityBlock(std::string("\"model\" \"") + c.m_pOld + "\"");
		ConvertModelReference(block, "model", referenced);
		EXPECT_EQ(ZmfEntityKey(block, "model"), c.m_pNew);
		block->deleteThis();
	}
	// The same model again is not listed twice; a model that already is a new one is not listed.
	KeyValues* again = ZmfEntityBlock("\"model\" \"models/Props/Crate.mdl\"");
	ConvertModelReference(again, "model", referenced);
	again->deleteThis();
	// Five rows less the box that already is new leave four entries, and the repeated crate adds
	// none. Entries keep the old text exactly, so Crate.mdl and Crate.MDL are listed separately
	// although both become the same new path.
	ASSERT_EQ(referenced.Count(), 4);
	EXPECT_STREQ(referenced[0].Get(), "models/Props/Crate.mdl");
	EXPECT_STREQ(referenced[1].Get(), "models/Props/Crate.MDL");
	EXPECT_STREQ(referenced[2].Get(), "models/props/barrel");
	EXPECT_STREQ(referenced[3].Get(), "models\\Props\\Lamp.mdl");
}

TEST_F(ZmfConverterTest, ModelReferenceLeavesAbsentAndEmptyKeys)
{
	CUtlVector<CUtlString> referenced;
	KeyValues* block = ZmfEntityBlock("\"model\" \"\" \"other\" \"x.mdl\"");
	ConvertModelReference(block, "model", referenced);
	// A key that is not there must not be created by the attempt to convert it.
	ConvertModelReference(block, "missing", referenced);
	EXPECT_EQ(ZmfEntityKey(block, "model"), "");
	EXPECT_EQ(ZmfEntityKey(block, "missing"), "<absent>");
	EXPECT_EQ(referenced.Count(), 0);
	block->deleteThis();
}

TEST_F(ZmfConverterTest, ResourceKeysBecomeMaterialPathsExceptNumbersAndNewFiles)
{
	struct RefResourceCase_t
	{
		const char* m_pOld;
		const char* m_pExtension;
		const char* m_pNew;
		const char* m_pListed; // null: nothing listed
	};
	// Whole numbers stay, even with a sign or blanks around them, and so does a lone "-". "1.5" is
	// no whole number, so it is read as a path with the extension ".5": the key becomes
	// materials/1.zmat, while the list gets materials/1.5 without .zmt. Listed names keep their
	// case and backslashes, and a value that already has a new extension is not even lowered.
	const RefResourceCase_t cases[] = {
		{"Brick/Wall01", "zmat", "materials/brick/wall01.zmat", "materials/Brick/Wall01.zmt"},
		{"Brick/Wall02.zmt", "zmat", "materials/brick/wall02.zmat", "materials/Brick/Wall02.zmt"},
		{"Decals\\Sign", "ztex", "materials/decals/sign.ztex", "materials/Decals\\Sign.zmt"},
		{"brick/wall01.zmat", "zmat", "brick/wall01.zmat", nullptr},
		{"brick/wall01.ZTEX", "ztex", "brick/wall01.ZTEX", nullptr},
		{"12", "zmat", "12", nullptr},
		{" -3 ", "zmat", " -3 ", nullptr},
		{"-", "zmat", "-", nullptr},
		{"1.5", "zmat", "materials/1.zmat", "materials/1.5"},
		{"12a", "zmat", "materials/12a.zmat", "materials/12a.zmt"},
	};
	for (const RefResourceCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pOld);
		// A list of its own for each row means that entry 0 can only come from this row.
		CUtlVector<CUtlString> referenced;
		KeyValues* block = ZmfEntityBlock(std::string("\"material\" \"") + c.m_pOld + "\"");
		ConvertResourceKey(block, "material", c.m_pExtension, referenced);
		EXPECT_EQ(ZmfEntityKey(block, "material"), c.m_pNew);
		if (c.m_pListed)
		{
			// The count is asserted because reading entry 0 of an empty list would be out of
			// bounds.
			ASSERT_EQ(referenced.Count(), 1);
			EXPECT_STREQ(referenced[0].Get(), c.m_pListed);
		}
		else
			EXPECT_EQ(referenced.Count(), 0);
		block->deleteThis();
	}
}

TEST_F(ZmfConverterTest, PathsLeavingTheContentTreeAreRefusedWithAWarningNamingTheEntity)
{
	// These climb out with "..", start at the root or name a drive, with either kind of slash. In
	// models/../../x.mdl the first ".." only undoes models; the second leaves the tree.
	const char* const refused[] = {"../../secret.mdl", "models/../../x.mdl", "/etc/x.mdl", "C:\\x.mdl", "c:x.mdl",
		"models\\..\\..\\x.mdl"};
	for (const char* path : refused)
	{
		SCOPED_TRACE(path);
		EXPECT_TRUE(IsRefusedMapDataPath(path));
		CUtlVector<CUtlString> models;
		CUtlVector<CUtlString> materials;
		// The class, name and id are there for the warning to quote; the log checks after the loop
		// look for them.
		KeyValues* block = ZmfEntityBlock(std::string("\"classname\" \"prop_dynamic\" \"targetname\" \"crate7\" \"id\" \"42\" "
												"\"model\" \"") +
									path + "\" \"material\" \"" + path + "\"");
		ConvertModelReference(block, "model", models);
		ConvertResourceKey(block, "material", "zmat", materials);
		// A refused value stays in the entity as written, and is not listed either.
		EXPECT_EQ(ZmfEntityKey(block, "model"), path);
		EXPECT_EQ(ZmfEntityKey(block, "material"), path);
		EXPECT_EQ(models.Count(), 0);
		EXPECT_EQ(materials.Count(), 0);
		block->deleteThis();
	}
	EXPECT_NE(Logged().find("crate7"), std::string::npos);
	EXPECT_NE(Logged().find("prop_dynamic"), std::string::npos);
	EXPECT_NE(Logged().find("id 42"), std::string::npos);
	// Dots inside a longer name, as in a..b or ..x, are no step upwards, and an empty path is not
	// refused.
	const char* const kept[] = {"models/a..b.mdl", "models/..x/y.mdl", "sound/x.wav", ""};
	for (const char* path : kept)
		EXPECT_FALSE(IsRefusedMapDataPath(path)) << path;
}

TEST_F(ZmfConverterTest, SoundPathsBecomeNewSoundFilesWithTheirFlags)
{
	// A leading sound/ or sounds/ is replaced by one sounds/, which is added where there was none.
	// Flag characters move in front of it, so "#^ambient/x.wav" becomes "#^sounds/ambient/x.zsnd".
	// Slashes mixed in with the flags are dropped, and an overlong run of flags is cut short.
	const RefRewriteCase_t cases[] = {
		{"ambient/Wind.WAV", "sounds/ambient/wind.zsnd"},
		{"sound/ambient/x.wav", "sounds/ambient/x.zsnd"},
		{"sounds/x.mp3", "sounds/x.zsnd"},
		{"Sound\\Ambient\\Drip.wav", "sounds/ambient/drip.zsnd"},
		{"#^ambient/x.wav", "#^sounds/ambient/x.zsnd"},
		{"*/)\\music/song.mp3", "*)sounds/music/song.zsnd"},
		{"!!!!!!!!!!!!x.wav", "!!!!!!!!!sounds/x.zsnd"},
	};
	for (const RefRewriteCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pOld);
		KeyValues* block = ZmfEntityBlock(std::string("\"message\" \"") + c.m_pOld + "\"");
		ConvertSoundReferences(block);
		EXPECT_EQ(ZmfEntityKey(block, "message"), c.m_pNew);
		block->deleteThis();
	}
}

TEST_F(ZmfConverterTest, TextThatOnlyMentionsASoundFileStays)
{
	// These values once were rewritten whole, which turned texts and connections into sound names.
	const char* const kept[] = {"play ambient/x.wav now", "x.wav.txt", ".wav", "#.wav", "models/x.mdl",
		"../../x.wav"};
	for (const char* value : kept)
	{
		SCOPED_TRACE(value);
		KeyValues* block = ZmfEntityBlock(std::string("\"message\" \"") + value + "\"");
		ConvertSoundReferences(block);
		EXPECT_EQ(ZmfEntityKey(block, "message"), value);
		block->deleteThis();
	}
}

TEST_F(ZmfConverterTest, InAConnectionOnlyTheParameterFieldIsASound)
{
	// Fields are split by commas or by the character 0x1b, and the separator used is kept. Take
	// care when editing the \x1b rows: a hex escape swallows every hex digit after it, so a
	// parameter starting with a to f or a digit, such as ambient, needs the literal split after
	// \x1b.
	KeyValues* block = ZmfEntityBlock("\"classname\" \"logic_relay\" \"noise\" \"ambient/a.wav\"\n"
								"\"connections\" {\n"
								"\"OnTrigger\" \"speaker,PlaySound,#ambient/Bell.wav,0.5,1\"\n"
								"\"OnTrigger\" \"speaker\x1bPlaySound\x1bsound/x.mp3\x1b\x1b-1\"\n"
								"\"OnTrigger\" \"snd.wav,Use,,0,-1\"\n"
								"\"OnSpawn\" \"door,Open,,0,a.wav\"\n"
								"}\n"
								"\"editor\" { \"comment\" \"ambient/b.wav\" }");
	ConvertSoundReferences(block);
	EXPECT_EQ(ZmfEntityKey(block, "noise"), "sounds/ambient/a.zsnd");
	KeyValues* connections = block->FindKey("connections");
	ASSERT_NE(connections, nullptr);
	// Two connections share the name OnTrigger, so they are reached in order as siblings, not by
	// key.
	KeyValues* first = connections->GetFirstValue();
	ASSERT_NE(first, nullptr);
	EXPECT_STREQ(first->GetString(), "speaker,PlaySound,#sounds/ambient/bell.zsnd,0.5,1");
	KeyValues* second = first->GetNextValue();
	EXPECT_EQ(std::string(second->GetString()), std::string("speaker\x1bPlaySound\x1bsounds/x.zsnd\x1b\x1b-1"));
	KeyValues* third = second->GetNextValue();
	// A sound name in the target field, or in the last field of the next connection, is left
	// alone.
	EXPECT_STREQ(third->GetString(), "snd.wav,Use,,0,-1");
	EXPECT_STREQ(third->GetNextValue()->GetString(), "door,Open,,0,a.wav");
	// Nested blocks other than connections are walked too, with their values treated as plain
	// ones.
	EXPECT_EQ(ZmfEntityKey(block->FindKey("editor"), "comment"), "sounds/ambient/b.zsnd");
	block->deleteThis();
}

TEST_F(ZmfConverterTest, ColoursAreTakenAsLinearAndWrittenWithTheSRGBCurve)
{
	// Colour channels are clamped to 0..255 and then put through the curve: 128 is 0.502 of full,
	// which becomes 0.737, or 188. Alpha is clamped but not curved, and is 255 when missing.
	// Reading stops at the first character that does not fit, so "12 7x 3" yields 12 and 7, then
	// blue 0, and "255,128,0" yields only the red. Wrapped to 32 bits, 4294967296 would read as 0
	// instead of 255.
	const RefRewriteCase_t cases[] = {
		{"255 128 0 200", "255 188 0 200"},
		{"0 0 0 255", "0 0 0 255"},
		{"255 255 255", "255 255 255 255"},
		{"300 -5 64 10", "255 0 137 10"},
		{"255,128,0", "255 0 0 255"},
		{"12 7x 3", "61 46 0 255"},
		// Damaged channels beyond an int's range are as far out of the byte range as they read, not wrapped.
		{"4294967296 128 0 200", "255 188 0 200"},
		{"0 0 0 4294967296", "0 0 0 255"},
		{"-4294967295 0 0", "0 0 0 255"},
		{"99999999999999999999 0 0 1", "255 0 0 1"},
	};
	for (const RefRewriteCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pOld);
		KeyValues* block = ZmfEntityBlock(std::string("\"_light\" \"") + c.m_pOld + "\"");
		ConvertColorKey(block, "_light");
		EXPECT_EQ(ZmfEntityKey(block, "_light"), c.m_pNew);
		block->deleteThis();
	}
	// A key stored as a colour, not as text, must keep that type and get the same numbers as the
	// text row. Text without numbers stays, and a missing key is not created.
	KeyValues* typed = new KeyValues("entity");
	typed->SetColor("rendercolor", Color(255, 128, 0, 200));
	typed->SetString("name", "not a colour");
	ConvertColorKey(typed, "rendercolor");
	ConvertColorKey(typed, "name");
	ConvertColorKey(typed, "missing");
	EXPECT_EQ(typed->GetDataType("rendercolor"), KeyValues::TYPE_COLOR);
	const Color converted = typed->GetColor("rendercolor");
	EXPECT_EQ(converted.r(), 255);
	EXPECT_EQ(converted.g(), 188);
	EXPECT_EQ(converted.b(), 0);
	EXPECT_EQ(converted.a(), 200);
	EXPECT_EQ(ZmfEntityKey(typed, "name"), "not a colour");
	EXPECT_EQ(ZmfEntityKey(typed, "missing"), "<absent>");
	typed->deleteThis();
}

TEST_F(ZmfConverterTest, ParticleSystemKeysUseTheRemapTables)
{
	// The file has to exist before the tables are loaded, and the assert stops the test if loading
	// fails, since the lookups below depend on it.
	m_pTree->Write("q2/game/newmod/" QUARN1IMPORT_NAME_REMAP_TABLE_FILE,
		"\"name_remap_table\" { \"zpcf\" { \"smoke_plume\" \"particles/smoke/smoke_plume.zpcf\" } }\n");
	ASSERT_TRUE(LoadNameRemapTables("GAME"));

	KeyValues* known = ZmfEntityBlock("\"effect_name\" \"smoke_plume\"");
	ConvertParticleSystemKeys(known);
	EXPECT_EQ(ZmfEntityKey(known, "effect_name"), "particles/smoke/smoke_plume.zpcf");
	// start_active is added as 0 only where the entity has none; the next block keeps its own 1.
	EXPECT_EQ(ZmfEntityKey(known, "start_active"), "0");
	known->deleteThis();

	KeyValues* kept = ZmfEntityBlock("\"effect_name\" \"unknown_fx\" \"start_active\" \"1\"");
	ConvertParticleSystemKeys(kept);
	// A name the table does not know is kept as it is, not cleared.
	EXPECT_EQ(ZmfEntityKey(kept, "effect_name"), "unknown_fx");
	EXPECT_EQ(ZmfEntityKey(kept, "start_active"), "1");
	kept->deleteThis();

	KeyValues* already = ZmfEntityBlock("\"effect_name\" \"particles/x.zpcf\"");
	// This value already is a .zpcf path and has no table entry, so it passes through unchanged.
	ConvertParticleReference(already, "effect_name");
	EXPECT_EQ(ZmfEntityKey(already, "effect_name"), "particles/x.zpcf");
	already->deleteThis();
	// The tables are not tied to a converter or a block, so they are released here and do not
	// carry over into other tests.
	FreeNameRemapTables();
}
