// Physics props: client-side or debris from the old model's own physics settings, its prop data chain or its size;
// old model headers are read on a copy, every offset checked against the file.
#include "../propconversion.h"
#include "../propmodelheader.h"

#include "entitytestsupport.h"
#include "zmftozmaptestsupport.h"

#include <bsptestsupport/detaillumpwriter.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
// Models are written below a search path of the test's own, and one converter serves the whole
// test, so answers it remembers about a model carry over from one Converted call to the next.
class ZmfPhysicsPropTest : public ZmfConverterTest
{
protected:
	void SetUp() override
	{
		ZmfConverterTest::SetUp();
		m_ExportContent = m_pTree->Path("q2/export/newmod");
		m_pTree->MakeDir("q2/export/newmod/models");
		// The converter looks for old models under this path id and names it in its warnings.
		g_pFullFileSystem->AddSearchPath(m_ExportContent.c_str(), "EXPORT_CONTENT", PATH_ADD_TO_TAIL);
		// With this setting the model decides about a prop. Under an empty block prop_physics is
		// left as it is, as DebrisPropsAndDisabledAutodetectAreLeftAlone shows.
		SetImportBlock("\"removePropPhysicsAutodetect\" \"1\"");
		m_pConverter = std::make_unique<CZMFtoZMAP>();
	}
	void TearDown() override
	{
		m_pConverter.reset();
		// The file system is global, so the path is taken out again before the next test adds its
		// own.
		g_pFullFileSystem->RemoveSearchPath(m_ExportContent.c_str(), "EXPORT_CONTENT");
		ZmfConverterTest::TearDown();
	}
	void WriteModel(const std::string& relative, const std::string& bytes)
	{
		m_pTree->Write("q2/export/newmod/" + relative, bytes);
	}
	// A model of a cube hull with the given side and embedded key-value text.
	void WriteCubeModel(const std::string& relative, float side, const std::string& keyValues = "")
	{
		// The cube is centred on the origin: side 10 gives a hull from -5 to 5 on each axis, a
		// volume of 1000.
		bsptest::OldModelDesc_t desc;
		for (int i = 0; i < 3; ++i)
		{
			desc.m_HullMin[i] = -side / 2;
			desc.m_HullMax[i] = side / 2;
		}
		desc.m_KeyValues = keyValues;
		WriteModel(relative, bsptest::BuildOldModel(desc));
	}
	void ClearLog()
	{
		m_pLog->m_Text.clear();
		m_pLog->m_Lines.clear();
	}
	// Converts a prop body with the fixture's converter (one map); returns the block (the caller deletes it).
	KeyValues* Converted(const std::string& body) { return ConvertedBy(*m_pConverter, body); }
	// Takes the converter as an argument, so a test can convert with a fresh one for each prop or
	// share one among several. The block returned must be freed with deleteThis.
	static KeyValues* ConvertedBy(CZMFtoZMAP& conv, const std::string& body)
	{
		KeyValues* block = ZmfEntityBlock(body);
		ConvertPhysicsProp(conv, block);
		return block;
	}
	// Every key of the block, in order.
	static std::string KeysText(KeyValues* block)
	{
		// Names and values are joined in the block's own order, so two blocks also differ when
		// only the order of their keys does.
		std::string text;
		for (KeyValues* key = block->GetFirstSubKey(); key; key = key->GetNextKey())
			text.append(key->GetName()).append("=").append(key->GetString()).append(";");
		return text;
	}
	static int Occurrences(const std::string& text, const std::string& part)
	{
		// Counts matches that do not overlap. The part must not be empty, because the search moves
		// on by its length.
		int count = 0;
		for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
			++count;
		return count;
	}

	std::string m_ExportContent;
	std::unique_ptr<CZMFtoZMAP> m_pConverter;
};

// Wooden.Small has no mode of its own and takes 2 from Wooden.Tiny. Loop.A and Loop.B name each
// other and never reach a mode. Stone has mode 0, which leaves the decision to the size.
const char* const kPropPhysicsPropData = "\"PropData.txt\"\n{\n"
										 "\t\"Wooden.Tiny\" { \"physicsmode\" \"2\" }\n"
										 "\t\"Wooden.Small\" { \"base\" \"Wooden.Tiny\" }\n"
										 "\t\"Metal.Large\" { \"physicsmode\" \"3\" }\n"
										 "\t\"Loop.A\" { \"base\" \"Loop.B\" }\n"
										 "\t\"Loop.B\" { \"base\" \"Loop.A\" }\n"
										 "\t\"Stone\" { \"physicsmode\" \"0\" }\n"
										 "}\n";
} // namespace

// The model's own physicsmode comes first, then the one found along its base chain, and the hull's
// volume only when neither decides. The cases name .zmdl models while the files written are .mdl:
// the old model is looked up under its old extension.
TEST_F(ZmfPhysicsPropTest, ModelSettingsOrSizeDecideClientSideOrDebris)
{
	WriteOldGameFile("scripts/propdata.txt", kPropPhysicsPropData);
	WriteCubeModel("models/small.mdl", 10);
	WriteCubeModel("models/large.mdl", 20);
	WriteCubeModel("models/crate.mdl", 40, "mdlkeyvalue { prop_data { \"base\" \"Wooden.Small\" } }");
	WriteCubeModel("models/barrel.mdl", 40, "mdlkeyvalue { prop_data { \"base\" \"Metal.Large\" } }");
	WriteCubeModel("models/own.mdl", 5, "mdlkeyvalue { prop_data { \"physicsmode\" \"1\" \"base\" \"Metal.Large\" } }");
	WriteCubeModel("models/loop.mdl", 40, "mdlkeyvalue { prop_data { \"base\" \"Loop.A\" } }");
	WriteCubeModel("models/stone.mdl", 10, "mdlkeyvalue { prop_data { \"base\" \"Stone\" } }");
	WriteCubeModel("models/nodata.mdl", 10, "mdlkeyvalue { physics { \"mass\" \"3\" } }");
	struct PropPhysicsCase_t
	{
		const char* m_pModel;
		const char* m_pClientSide;
		const char* m_pSpawnFlags;
	};
	// Mode 2 makes debris, mode 3 client-side, and mode 1 neither. The sizes are chosen against
	// the mode: barrel with 64000 units is client-side only by mode 3, and own with 125 units
	// would be client-side by size, but its mode 1 wins over the 3 of its base.
	const PropPhysicsCase_t cases[] = {
		// 1000 cubic units is below the limit, 8000 is not.
		{"models/small.zmdl", "1", "<absent>"},
		{"models/large.zmdl", "<absent>", "<absent>"},
		// The base chain's mode decides whatever the size.
		{"models/crate.zmdl", "<absent>", "8193"},
		{"models/barrel.zmdl", "1", "<absent>"},
		{"models/own.zmdl", "<absent>", "<absent>"},
		// A chain that comes back to itself decides nothing; the size test follows.
		{"models/loop.zmdl", "<absent>", "<absent>"},
		{"models/stone.zmdl", "1", "<absent>"},
		{"models/nodata.zmdl", "1", "<absent>"},
	};
	for (const PropPhysicsCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pModel);
		// The debris case starts with flag 1 so that the result, 1 + 8192 = 8193, shows the debris
		// bit being added to the flags and not replacing them.
		KeyValues* block = Converted(std::string("\"classname\" \"prop_physics\" \"model\" \"") + c.m_pModel + "\"" +
			(std::string(c.m_pSpawnFlags) == "<absent>" ? "" : " \"spawnflags\" \"1\""));
		EXPECT_EQ(ZmfEntityKey(block, "clientSideEntity"), c.m_pClientSide);
		if (std::string(c.m_pSpawnFlags) != "<absent>")
		{
			EXPECT_EQ(ZmfEntityKey(block, "spawnflags"), c.m_pSpawnFlags);
		}
		EXPECT_EQ(ZmfEntityKey(block, "classname"), "prop_physics");
		block->deleteThis();
	}
}

TEST_F(ZmfPhysicsPropTest, DebrisPropsAndDisabledAutodetectAreLeftAlone)
{
	WriteCubeModel("models/small.mdl", 10);
	// 8192 is the debris flag. The model is small enough to make the prop client-side, so only the
	// flag can keep the key away.
	KeyValues* debris = Converted("\"classname\" \"prop_physics\" \"model\" \"models/small.zmdl\" \"spawnflags\" \"8192\"");
	EXPECT_EQ(ZmfEntityKey(debris, "clientSideEntity"), "<absent>");
	debris->deleteThis();

	// The setting is looked at when a prop is converted, so the converter made in SetUp follows
	// the change.
	SetImportBlock("");
	for (const char* className : {"prop_physics", "physics_prop", "prop_physics_override", "prop_physics_multiplayer"})
	{
		SCOPED_TRACE(className);
		KeyValues* block = Converted(std::string("\"classname\" \"") + className + "\" \"model\" \"models/small.zmdl\"");
		EXPECT_EQ(ZmfEntityKey(block, "clientSideEntity"), "<absent>");
		EXPECT_EQ(ZmfEntityKey(block, "classname"), className);
		block->deleteThis();
	}
	// This class becomes a client-side prop_physics even with the autodetection off and whatever
	// its capitals. No large model is written in this test: the class name alone decides.
	KeyValues* clientSide = Converted("\"classname\" \"Prop_Physics_ClientSide\" \"model\" \"models/large.zmdl\"");
	EXPECT_EQ(ZmfEntityKey(clientSide, "classname"), "prop_physics");
	EXPECT_EQ(ZmfEntityKey(clientSide, "clientSideEntity"), "1");
	clientSide->deleteThis();
}

TEST_F(ZmfPhysicsPropTest, UnusableModelsWarnNamingTheSearchPathAndChangeNothing)
{
	// The file is there and is 518 bytes long, so it is its content and not a missing or tiny file
	// that makes it unusable.
	WriteModel("models/text.mdl", std::string("not a model at all") + std::string(500, ' '));
	struct PropMissingCase_t
	{
		const char* m_pModel;
		// True where no file is found, which adds a warning of its own; the loading error is
		// expected in every case.
		bool m_bNotFound;
	};
	const PropMissingCase_t cases[] = {
		{"models/absent.zmdl", true},
		// Another extension names no old model.
		{"models/small.mdl", true},
		{"models/text.zmdl", false},
	};
	for (const PropMissingCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pModel);
		ClearLog();
		KeyValues* block = Converted(std::string("\"classname\" \"prop_physics\" \"model\" \"") + c.m_pModel + "\"");
		EXPECT_EQ(ZmfEntityKey(block, "clientSideEntity"), "<absent>");
		const std::string notFound = std::string("Error unable to find studio model \"") + c.m_pModel +
			"\" in \"EXPORT_CONTENT\" referred to by prop_physics!";
		// Comparing with the flag checks both ways: the line must be there for a missing file and
		// must not be for one that was found but could not be read.
		EXPECT_EQ(Logged().find(notFound) != std::string::npos, c.m_bNotFound) << Logged();
		EXPECT_NE(Logged().find("Error loading studio model \""), std::string::npos);
		EXPECT_EQ(Logged().find("QUARN_1_EXPORT_CONTENT_PATH_ID"), std::string::npos);
		block->deleteThis();
	}
	ClearLog();
	// For a file that was found, the error gives its full path on disk with the old extension, not
	// the name the entity used.
	KeyValues* text = Converted("\"classname\" \"prop_physics\" \"model\" \"models/text.zmdl\"");
	EXPECT_NE(Logged().find("Error loading studio model \"" + m_ExportContent + "/models/text.mdl\" referred to by "
							"prop_physics!"),
		std::string::npos)
		<< Logged();
	text->deleteThis();
}

TEST_F(ZmfPhysicsPropTest, ModelPathsLeavingTheContentTreeAreNotRead)
{
	// A small model where the climbing path would land: it must not make the prop client-side.
	WriteCubeModel("small.mdl", 10);
	// The first path climbs from models to newmod and on to its parent, then comes back into
	// newmod, where small.mdl lies. It is refused all the same, since it leaves the tree on its
	// way. The other two start at a drive and at the root.
	for (const char* model : {"models/../../newmod/small.zmdl", "C:/game/small.zmdl", "/etc/small.zmdl"})
	{
		SCOPED_TRACE(model);
		ClearLog();
		KeyValues* block = Converted(std::string("\"classname\" \"prop_physics\" \"model\" \"") + model + "\"");
		EXPECT_EQ(ZmfEntityKey(block, "clientSideEntity"), "<absent>");
		EXPECT_NE(Logged().find("paths must stay inside the content tree"), std::string::npos) << Logged();
		block->deleteThis();
	}
}

TEST(ZmfOldModelHeader, HeaderOffsetsAreCheckedAgainstTheFile)
{
	bsptest::OldModelDesc_t desc;
	desc.m_KeyValues = "mdlkeyvalue { prop_data { \"physicsmode\" \"3\" } }";
	desc.m_FullName = "props/full_name.mdl";
	const std::string good = bsptest::BuildOldModel(desc);
	struct PropHeaderCase_t
	{
		const char* m_pWhat;
		int m_nOffset;
		int32 m_nValue;
	};
	const int size = int(good.size());
	// The built file ends with a 64 byte secondary header, the full name and its terminator. With
	// the 19 characters of this name the secondary header starts 84 bytes before the end.
	const int secondary = int(good.size() - 64 - desc.m_FullName.size() - 1);
	// The fields patched are the offset of the key-value text at 312, its size at 316 and the
	// offset of the secondary header at 400. The name offset at secondary + 20 counts from the
	// secondary header, so -secondary - 4 points 4 bytes before the file. With size - 8 only 8
	// bytes are left for a header of 64.
	const PropHeaderCase_t cases[] = {
		{"key-value text beyond the file", 312, size},
		{"key-value text running off the end", 316, size},
		{"negative key-value size", 316, -4},
		{"secondary header beyond the file", 400, size - 8},
		{"negative secondary header", 400, -1},
		{"full name beyond the file", secondary + 20, 1 << 20},
		{"full name before the file", secondary + 20, -secondary - 4},
	};
	OldModelPhysicsHeader_t header;
	// The untouched bytes must read well first; otherwise the refusals below would prove nothing.
	ASSERT_TRUE(ReadOldModelPhysicsHeader(good.data(), size, header));
	// The full name from the secondary header is the one reported.
	EXPECT_EQ(header.m_Name, "props/full_name.mdl");
	EXPECT_EQ(header.m_KeyValues, desc.m_KeyValues);
	EXPECT_FLOAT_EQ(header.m_HullMax[2] - header.m_HullMin[2], 10.0f);
	for (const PropHeaderCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pWhat);
		// Each case patches a fresh copy, so exactly one field is wrong at a time.
		std::string bad = good;
		bsptest::PatchOldModelInt(bad, c.m_nOffset, c.m_nValue);
		EXPECT_FALSE(ReadOldModelPhysicsHeader(bad.data(), int(bad.size()), header));
	}
	// The field at 400 takes 4 bytes and needs 404, so a file cut to 403 ends inside the header.
	EXPECT_FALSE(ReadOldModelPhysicsHeader(good.data(), 403, header));
	std::string ident = good;
	ident[0] = 'X';
	EXPECT_FALSE(ReadOldModelPhysicsHeader(ident.data(), size, header));
	ident = good;
	// A second ident is accepted as well, with the rest of the file unchanged.
	std::memcpy(ident.data(), "IDAG", 4);
	EXPECT_TRUE(ReadOldModelPhysicsHeader(ident.data(), size, header));
}

TEST(ZmfOldModelHeader, NamesEndWithinTheirFieldsAndTheCallersBytesStay)
{
	bsptest::OldModelDesc_t desc;
	desc.m_nVersion = 44;
	desc.m_Name = std::string(64, 'n');
	std::string model = bsptest::BuildOldModel(desc);
	// A name filling its whole field runs into the hull: only its 64 characters are taken.
	const std::string before = model;
	OldModelPhysicsHeader_t header;
	ASSERT_TRUE(ReadOldModelPhysicsHeader(model.data(), int(model.size()), header));
	EXPECT_EQ(header.m_Name, std::string(64, 'n'));
	EXPECT_FALSE(header.m_bHasKeyValues);
	// The reader must leave the caller's bytes as they were, even where it has to cut an
	// unterminated name.
	EXPECT_EQ(model, before);

	// A full name without its terminator before the end of the file is refused.
	desc.m_Name = "short.mdl";
	desc.m_FullName = "full";
	model = bsptest::BuildOldModel(desc);
	// The full name is the last thing in the file, so dropping one byte takes just its terminator.
	model.pop_back();
	EXPECT_FALSE(ReadOldModelPhysicsHeader(model.data(), int(model.size()), header));
	// Key-value text ends at its size even without a terminator.
	bsptest::OldModelDesc_t text;
	text.m_KeyValues = "abc";
	model = bsptest::BuildOldModel(text);
	// The size field is set to 2 while the text is "abc", so only "ab" belongs to it.
	bsptest::PatchOldModelInt(model, 316, 2);
	ASSERT_TRUE(ReadOldModelPhysicsHeader(model.data(), int(model.size()), header));
	EXPECT_EQ(header.m_KeyValues, "ab");
}

// A converter may remember what it learned about a model, but this must not show: props sharing a
// model have to log the same lines, with their own class names, and get the same keys as if each
// were the only prop of its map.
TEST_F(ZmfPhysicsPropTest, PropsSharingAModelOfAMapKeysAndWarnAsEachPropAlone)
{
	WriteModel("models/text.mdl", std::string("not a model at all") + std::string(500, ' '));
	WriteCubeModel("models/badtext.mdl", 10, "mdlkeyvalue { prop_data { \"base\" ");
	WriteCubeModel("models/crate.mdl", 40, "mdlkeyvalue { prop_data { \"base\" \"Wooden.Small\" } }");
	WriteCubeModel("models/plain.mdl", 10);
	// The outer bracket is never closed, so the whole prop data file fails to parse.
	WriteOldGameFile("scripts/propdata.txt", "\"PropData.txt\"\n{\n\t\"Wooden.Small\" { \"physicsmode\" \"2\" }\n");
	struct PropSharedCase_t
	{
		const char* m_pModel;
		// What one prop alone prints: the lines looked for, and how often.
		const char* m_pLine;
		// Counted for each prop, so the whole map must show three times as many; 0 means the line
		// must not appear at all.
		int m_nLinesPerProp;
		bool m_bModelWarnings;
	};
	// The warning for badtext names props/crate.mdl: it uses the name inside the model's header,
	// not the path the file was found under.
	const PropSharedCase_t cases[] = {
		{"models/absent.zmdl", "Error unable to find studio model \"models/absent.zmdl\"", 1, true},
		{"models/other.mdl", "Error unable to find studio model \"models/other.mdl\"", 1, true},
		{"models/text.zmdl", "/models/text.mdl\" referred to by", 1, true},
		// Embedded text that does not parse: the parser's warning names the model.
		{"models/badtext.zmdl", "props/crate.mdl(", 1, false},
		// A prop data file that does not parse: its warning comes with every prop whose model names a base.
		{"models/crate.zmdl", "scripts/propdata.txt(", 1, false},
		{"models/plain.zmdl", "referred to by", 0, false},
	};
	const char* const classes[] = {"prop_physics", "prop_physics_multiplayer", "physics_prop"};
	for (const PropSharedCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pModel);
		// Each prop alone, as a map of one prop would convert it.
		std::string aloneLog;
		std::string aloneKeys;
		for (const char* className : classes)
		{
			// A new converter for each prop, so nothing is remembered from the one before; this
			// gives the text the shared run is measured against.
			CZMFtoZMAP alone;
			ClearLog();
			// Flag 4 is not the debris flag, so the conversion goes on to look at the model.
			KeyValues* block = ConvertedBy(alone, std::string("\"classname\" \"") + className + "\" \"model\" \"" +
				c.m_pModel + "\" \"spawnflags\" \"4\"");
			aloneLog += Logged();
			aloneKeys += KeysText(block) + "\n";
			block->deleteThis();
		}
		// The same props one after another in one map.
		CZMFtoZMAP map;
		ClearLog();
		std::string mapKeys;
		for (const char* className : classes)
		{
			KeyValues* block = ConvertedBy(map, std::string("\"classname\" \"") + className + "\" \"model\" \"" +
				c.m_pModel + "\" \"spawnflags\" \"4\"");
			mapKeys += KeysText(block) + "\n";
			block->deleteThis();
		}
		// Equal text also means equal order: a remembered warning has to come at the prop it
		// belongs to, not all at the start.
		EXPECT_EQ(Logged(), aloneLog);
		EXPECT_EQ(mapKeys, aloneKeys);
		EXPECT_EQ(Occurrences(Logged(), c.m_pLine), 3 * c.m_nLinesPerProp) << Logged();
		// The model warnings name each prop's own class.
		for (const char* className : classes)
		{
			// Parser warnings name a file and not the entity, so for badtext and crate no class
			// may appear.
			EXPECT_EQ(Logged().find(std::string("referred to by ") + className + "!") != std::string::npos,
				c.m_bModelWarnings)
				<< className;
		}
	}
}

TEST_F(ZmfPhysicsPropTest, ModelAnswersLastForOneMapsEntityConversion)
{
	WriteCubeModel("models/swap.mdl", 10);
	// Within one map the answer stays, even when the file goes.
	KeyValues* first = Converted("\"classname\" \"prop_physics\" \"model\" \"models/swap.zmdl\"");
	EXPECT_EQ(ZmfEntityKey(first, "clientSideEntity"), "1");
	first->deleteThis();
	// With the file gone, only the converter's remembered answer can still make the second prop
	// client-side.
	std::filesystem::remove(m_ExportContent + "/models/swap.mdl");
	KeyValues* second = Converted("\"classname\" \"prop_physics\" \"model\" \"models/swap.zmdl\"");
	EXPECT_EQ(ZmfEntityKey(second, "clientSideEntity"), "1");
	second->deleteThis();

	// A map's walk starts and ends without them: a model changed after the walk is read again.
	WriteCubeModel("models/swap.mdl", 10);
	// The walk converts a prop with the same model while its side is 10. Had that answer outlived
	// the walk, the prop converted after it would still be client-side; the new side of 40 gives
	// 64000 units and no key.
	ASSERT_TRUE(WalkMap(*m_pConverter,
		ZmfMapText("", ZmfEntityText("prop_physics", "\t\"model\" \"models/swap.mdl\"\n"))));
	WriteCubeModel("models/swap.mdl", 40);
	KeyValues* after = Converted("\"classname\" \"prop_physics\" \"model\" \"models/swap.zmdl\"");
	EXPECT_EQ(ZmfEntityKey(after, "clientSideEntity"), "<absent>");
	after->deleteThis();
	// Reset drops the answers too: the one for side 40 was just remembered, and only reading the
	// file again can find side 10.
	m_pConverter->Reset();
	WriteCubeModel("models/swap.mdl", 10);
	KeyValues* reset = Converted("\"classname\" \"prop_physics\" \"model\" \"models/swap.zmdl\"");
	EXPECT_EQ(ZmfEntityKey(reset, "clientSideEntity"), "1");
	reset->deleteThis();
}
