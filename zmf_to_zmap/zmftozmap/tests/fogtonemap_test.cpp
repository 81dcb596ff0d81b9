// Fog controllers, tonemap inputs and the pass over the old map's connections that rewrites them.
#include "../fogcontroller.h"
#include "../tonemapinputs.h"
#include "lighttestsupport.h"
#include "zmftozmaptestsupport.h"

#include <plinth0/strtools_text.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Held as a one-character string so that it can be joined into expected texts with +; the tests
// give connections with commas and expect this separator back.
const std::string kFogTonemapEsc(1, char(27));

// The registered entities the connection pass finds in these tests: name, class and the registry's block copy.
struct FogTonemapRegistered_t
{
	std::string m_Name;
	std::string m_ClassName;
	KeyValues* m_pBlock;
};
// The lookup below takes no registry argument, so it reaches the running test's entities through
// this pointer. It is set in SetUp and null between tests.
std::vector<FogTonemapRegistered_t>* g_pFogTonemapRegistry = nullptr;

// Appends the matching entities in the order they were registered, ignoring case, and appends
// nothing when none match. A trailing '*' compares only the characters before it: "light*"
// compares 5 and finds both light_a and light_b.
void FogTonemapFindTargets(const CZMFtoZMAP&, const char* name, CUtlVector<ZmfConnectionTarget_t>& out)
{
	const size_t length = std::strlen(name);
	// The length is tested first because an empty name has no last character to look at.
	const bool prefix = length > 0 && name[length - 1] == '*';
	for (const FogTonemapRegistered_t& entry : *g_pFogTonemapRegistry)
	{
		const bool match = prefix ? Z_strnicmp_fast(entry.m_Name.c_str(), name, int(length - 1)) == 0
								  : Z_stricmp_fast(entry.m_Name.c_str(), name) == 0;
		// The class name handed over points into the registry entry's own string, so entries must
		// not be added or removed while a pass is using its targets.
		if (match)
			out.AddToTail(ZmfConnectionTarget_t{entry.m_ClassName.c_str(), entry.m_pBlock});
	}
}

// Keeps two separate sets of blocks: the registry's copies, which receive settings such as
// MinExposure, and the map tree, whose connections are rewritten. A test registers targets, adds
// blocks, calls RunPass and then reads the results from either side.
class ZmfFogTonemapTest : public ZmfConverterTest
{
protected:
	void SetUp() override
	{
		ZmfConverterTest::SetUp();
		g_pFogTonemapRegistry = &m_Registry;
		m_pConnTree = new KeyValues("map");
	}
	void TearDown() override
	{
		// Cleared before the blocks go, so that no lookup can reach a freed block.
		g_pFogTonemapRegistry = nullptr;
		for (FogTonemapRegistered_t& entry : m_Registry)
			entry.m_pBlock->deleteThis();
		// Frees the blocks that AddBlock attached too; a test that deletes one earlier must first
		// take it out of the tree.
		m_pConnTree->deleteThis();
		ZmfConverterTest::TearDown();
	}
	// A registered entity; its block is the registry's own copy.
	KeyValues* Register(const std::string& name, const std::string& className)
	{
		KeyValues* block = new KeyValues("entity");
		block->SetString("classname", className.c_str());
		block->SetString("targetname", name.c_str());
		m_Registry.push_back({name, className, block});
		return block;
	}
	// A top-level block of the map with key lines and a "connections" block of (output, value) lines.
	KeyValues* AddBlock(const std::string& blockName, const std::string& keys,
		const std::vector<std::pair<std::string, std::string>>& connections)
	{
		// The first closing brace written below ends "connections", the second ends the block
		// itself. An empty connection list still leaves a "connections" block.
		std::string text = blockName + "\n{\n" + keys + "connections\n{\n";
		for (const auto& c : connections)
			text += "\"" + c.first + "\" \"" + c.second + "\"\n";
		text += "}\n}\n";
		KeyValues* block = new KeyValues(blockName.c_str());
		// EXPECT rather than ASSERT, because ASSERT returns without a value and this method has to
		// return the block.
		EXPECT_TRUE(block->LoadFromBuffer(blockName.c_str(), text.c_str()));
		m_pConnTree->AddSubKey(block);
		return block;
	}
	// Starts at the first top-level block, so blocks must be added before the call. The result is
	// false when a connection could not be converted.
	bool RunPass(CZMFtoZMAP& converter)
	{
		converter.m_pFindConnectionTargets = FogTonemapFindTargets;
		return converter.ConvertConnections(m_pConnTree->GetFirstSubKey());
	}
	static std::string Connection(KeyValues* block, const char* output)
	{
		KeyValues* connections = block->FindKey("connections");
		const KeyValues* key = connections ? connections->FindKey(output) : nullptr;
		return key ? connections->GetString(output) : "<none>";
	}

	// Each entry's block is freed in TearDown, also when a test pushes the entry directly instead
	// of calling Register.
	std::vector<FogTonemapRegistered_t> m_Registry;
	KeyValues* m_pConnTree = nullptr;
};
} // namespace

TEST(ZmfConnectionFields, ValuesSplitAndJoin)
{
	struct FogTonemapFieldCase_t
	{
		std::string m_Text;
		bool m_bOk;
		// A null target skips the comparison of the target name; it is used for the long name that
		// must parse.
		const char* m_pTarget, *m_pInput, *m_pParameter;
		float m_flDelay;
		int32 m_nTimes;
	};
	// With escape separators a comma is ordinary text, so "a,b" stays one parameter. The last two
	// rows mark the length limit: a target of 260 characters is refused and one of 259 is
	// accepted.
	const FogTonemapFieldCase_t cases[] = {
		{"door,Open,,1.5,1", true, "door", "Open", "", 1.5f, 1},
		{"door" + kFogTonemapEsc + "SetSpeed" + kFogTonemapEsc + "a,b" + kFogTonemapEsc + "0" + kFogTonemapEsc + "-1",
			true, "door", "SetSpeed", "a,b", 0.0f, -1},
		// An empty input is "Use"; 0 or no times to fire is unlimited.
		{"relay,,,,0", true, "relay", "Use", "", 0.0f, -1},
		{"relay", true, "relay", "Use", "", 0.0f, -1},
		{"", false, "", "", "", 0.0f, -1},
		// A field too long to keep whole is refused rather than cut.
		{std::string(260, 'n') + ",Use,,0,-1", false, "", "", "", 0.0f, -1},
		{std::string(259, 'n') + ",Use,,0,-1", true, nullptr, "Use", "", 0.0f, -1},
	};
	for (const FogTonemapFieldCase_t& c : cases)
	{
		// Cut to 40 characters so that the long names do not flood a failure message.
		SCOPED_TRACE(c.m_Text.substr(0, 40));
		ZmfConnectionFields_t fields;
		ASSERT_EQ(ParseConnectionFields(c.m_Text.c_str(), fields), c.m_bOk);
		if (!c.m_bOk)
			continue;
		if (c.m_pTarget)
		{
			EXPECT_STREQ(fields.m_Target.Get(), c.m_pTarget);
		}
		EXPECT_STREQ(fields.m_Input.Get(), c.m_pInput);
		EXPECT_STREQ(fields.m_Parameter.Get(), c.m_pParameter);
		// The flag follows the text: an empty parameter field counts as having no parameter.
		EXPECT_EQ(fields.m_bHasParameter, *c.m_pParameter != 0);
		EXPECT_EQ(fields.m_flDelay, c.m_flDelay);
		EXPECT_EQ(fields.m_nTimesToFire, c.m_nTimes);
	}

	ZmfConnectionFields_t fields;
	// Formatting normalises as well as joins: "0.50" comes back as 0.5 and 0 times to fire as -1.
	// The empty parameter keeps its place, which gives two separators in a row.
	ASSERT_TRUE(ParseConnectionFields("lift_1,Open,,0.50,0", fields));
	EXPECT_STREQ(FormatConnectionFields(fields).Get(),
		("lift_1" + kFogTonemapEsc + "Open" + kFogTonemapEsc + kFogTonemapEsc + "0.5" + kFogTonemapEsc + "-1").c_str());
}

TEST(ZmfTonemapInput, MapStartSettingsBecomeKeysAndOthersAreRenamed)
{
	struct FogTonemapInputCase_t
	{
		const char* m_pInput;
		bool m_bAtStart;
		// The expected return value: true means that the setting now lives on the target and the
		// connection is no longer needed.
		bool m_bConsumed;
		const char* m_pNewInput;
		const char* m_pKey; // set on the target; null: none
	};
	// A consumed input keeps its text, even in lower case, since only the target changes. An empty
	// new input means there is no counterpart, while "Kill" passes through unchanged and without a
	// warning.
	const FogTonemapInputCase_t cases[] = {
		{"SetAutoExposureMin", true, true, "SetAutoExposureMin", "MinExposure"},
		{"setautoexposuremax", true, true, "setautoexposuremax", "MaxExposure"},
		{"SetTonemapRate", true, true, "SetTonemapRate", "rate"},
		{"SetAutoExposureMin", false, false, "SetMinExposure", nullptr},
		{"SetTonemapPercentBrightPixels", false, false, "SetPercentBrightPixels", nullptr},
		// Inputs without a map-start key are renamed even at map start.
		{"UseDefaultAutoExposure", true, false, "Disable", nullptr},
		{"SetTonemapMinAvgLum", false, false, "SetMinAverageLuminosity", nullptr},
		{"SetBloomExponent", false, false, "", nullptr},
		{"BlendTonemapScale", true, false, "", nullptr},
		{"Kill", true, false, "Kill", nullptr},
	};
	for (const FogTonemapInputCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pInput);
		testsupport::CLogCapture log;
		// A new target for each case, so a key set by an earlier case cannot satisfy a later one.
		ZmfLightBlock_t target("\"classname\" \"env_tonemap_controller\"\n");
		ZmfConnectionFields_t fields;
		ASSERT_TRUE(ParseConnectionFields((std::string("tonemap,") + c.m_pInput + ",0.5,0,-1").c_str(), fields));
		EXPECT_EQ(ConvertTonemapInput(fields, target.Get(), c.m_bAtStart), c.m_bConsumed);
		EXPECT_STREQ(fields.m_Input.Get(), c.m_pNewInput);
		// Checks all three keys, so a value written under the wrong key fails as well as a missing
		// one.
		for (const char* key : {"MinExposure", "MaxExposure", "rate"})
			EXPECT_EQ(target.Has(key), c.m_pKey && std::strcmp(key, c.m_pKey) == 0) << key;
		if (c.m_pKey)
		{
			EXPECT_FLOAT_EQ(target->GetFloat(c.m_pKey), 0.5f);
		}
		const bool warned = *c.m_pNewInput == 0;
		EXPECT_EQ(log.Has("does not map to a Quarn2 input"), warned);
		if (warned)
		{
			// The message repeats the input's old name, although the field itself has been emptied
			// by then.
			EXPECT_TRUE(log.Contains(std::string("Quarn1 env_tonemap_controller input \"") + c.m_pInput +
				"\" does not map to a Quarn2 input"));
		}
	}
}

TEST(ZmfTonemapInput, DamagedMapStartValuesBecomeNumbersAMapCanHold)
{
	struct FogTonemapValueCase_t
	{
		const char* m_pParameter;
		float m_flExpected;
	};
	// Values that are not finite become 0, and so does an empty one. 1e39 is finite but above the
	// largest float, about 3.4e38, so it is held at FLT_MAX with its sign kept.
	const FogTonemapValueCase_t cases[] = {
		{"nan", 0.0f},
		{"inf", 0.0f},
		{"-inf", 0.0f},
		{"1e39", FLT_MAX},
		{"-1e39", -FLT_MAX},
		{"", 0.0f},
		{"2.5", 2.5f},
	};
	for (const FogTonemapValueCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pParameter);
		ZmfLightBlock_t target("\"classname\" \"env_tonemap_controller\"\n");
		ZmfConnectionFields_t fields;
		ASSERT_TRUE(ParseConnectionFields(
			(std::string("tonemap,SetAutoExposureMax,") + c.m_pParameter + ",0,-1").c_str(), fields));
		EXPECT_TRUE(ConvertTonemapInput(fields, target.Get(), true));
		// The default of -1 tells a missing key from a stored 0.
		EXPECT_EQ(target->GetFloat("MaxExposure", -1.0f), c.m_flExpected);
	}
}

TEST_F(ZmfFogTonemapTest, FogControllersBecomeGradientFogOnlyForBrix)
{
	for (const bool brix : {true, false})
	{
		SCOPED_TRACE(brix);
		// ConvertFogController is given only the block, so the mod has to be selected before the
		// call.
		UseOldMod(brix ? "brix" : "othermod");
		ZmfLightBlock_t fog("\"classname\" \"env_fog_controller\"\n\"fogenable\" \"1\"\n\"fogdir\" \"1 0 0\"\n"
							"\"ZoomFogScale\" \"2\"\n\"fogstart\" \"64\"\n");
		ConvertFogController(fog.Get());
		EXPECT_EQ(fog.Key("classname"), brix ? "env_gradient_fog" : "env_fog_controller");
		EXPECT_EQ(fog.Key("heightfog"), brix ? "0" : "<none>");
		EXPECT_EQ(fog.Has("fogenable"), !brix);
		EXPECT_EQ(fog.Has("fogdir"), !brix);
		EXPECT_EQ(fog.Has("ZoomFogScale"), !brix);
		// The start distance keeps its key and value in both mods.
		EXPECT_EQ(fog.Key("fogstart"), "64");
		if (brix)
		{
			EXPECT_FLOAT_EQ(fog->GetFloat("fogendheight"), 200.0f);
			EXPECT_FLOAT_EQ(fog->GetFloat("fogfalloffexponent"), 2.0f);
			EXPECT_FLOAT_EQ(fog->GetFloat("fogverticalexponent"), 1.0f);
			EXPECT_FLOAT_EQ(fog->GetFloat("fogstrength"), 1.0f);
		}
	}
	// The loop ends with "othermod" selected, so the name lookup itself does not depend on the
	// mod. It ignores case, returns SetFarZ under its own name and gives null for an input with no
	// counterpart.
	EXPECT_STREQ(FindFogControllerInput("setstartdist"), "SetFogStartDistance");
	EXPECT_STREQ(FindFogControllerInput("SetColor"), "SetFogColor");
	EXPECT_STREQ(FindFogControllerInput("SetFarZ"), "SetFarZ");
	EXPECT_EQ(FindFogControllerInput("TurnOn"), nullptr);
}

TEST_F(ZmfFogTonemapTest, MapStartExposureOfTheMasterBecomesItsSetting)
{
	KeyValues* master = Register("tonemap", "env_tonemap_controller");
	Register("relay", "logic_relay");
	// Two connections share the output OnMapSpawn, so removing the first must not disturb the
	// second.
	KeyValues* start = AddBlock("entity", "\"classname\" \"logic_auto\"\n",
		{{"OnMapSpawn", "tonemap,SetAutoExposureMin,0.5,0,-1"}, {"OnMapSpawn", "relay,Trigger,,2,1"}});
	// The same exposure input as above, but sent from OnTrigger: it can fire at any time during
	// play, so it cannot become a fixed setting.
	KeyValues* relay = AddBlock("entity", "\"classname\" \"logic_relay\"\n",
		{{"OnTrigger", "tonemap,SetAutoExposureMin,0.5,0,-1"}, {"OnSpawn", "tonemap,SetBloomExponent,2,0,-1"}});
	CZMFtoZMAP converter;
	ASSERT_TRUE(RunPass(converter));

	// Sent at map start: the connection goes and the master's registry copy holds the setting.
	EXPECT_EQ(converter.m_pMasterTonemapController, master);
	// The setting is read from the registry's block, which is the one the lookup hands to the
	// pass.
	EXPECT_FLOAT_EQ(master->GetFloat("MinExposure", -1.0f), 0.5f);
	KeyValues* startConnections = start->FindKey("connections");
	ASSERT_NE(startConnections->GetFirstValue(), nullptr);
	EXPECT_STREQ(startConnections->GetFirstValue()->GetString(),
		("relay" + kFogTonemapEsc + "Trigger" + kFogTonemapEsc + kFogTonemapEsc + "2" + kFogTonemapEsc + "1").c_str());
	// Nothing follows the relay connection, so exactly one of the two is left.
	EXPECT_EQ(startConnections->GetFirstValue()->GetNextValue(), nullptr);
	// From another output the input is renamed; an input the new controller lacks hides the connection.
	EXPECT_EQ(Connection(relay, "OnTrigger"), "tonemap" + kFogTonemapEsc + "SetMinExposure" + kFogTonemapEsc + "0.5" +
		kFogTonemapEsc + "0" + kFogTonemapEsc + "-1");
	EXPECT_EQ(Connection(relay, "OnSpawn"), "hidden");
	EXPECT_TRUE(Logged().find("Quarn1 env_tonemap_controller input \"SetBloomExponent\"") != std::string::npos);
	// Three connections address the same controller; meeting it again must not count as a second
	// one.
	EXPECT_EQ(Logged().find("More than one env_tonemap_controller"), std::string::npos);
}

TEST_F(ZmfFogTonemapTest, ASecondTonemapControllerIsNotTheMaster)
{
	KeyValues* first = Register("tonemap_a", "env_tonemap_controller");
	KeyValues* second = Register("tonemap_b", "env_tonemap_controller");
	AddBlock("entity", "\"classname\" \"logic_auto\"\n",
		{{"OnMapSpawn", "tonemap_a,SetAutoExposureMax,2,0,-1"}, {"OnMapSpawn", "tonemap_b,SetAutoExposureMax,3,0,-1"}});
	CZMFtoZMAP converter;
	ASSERT_TRUE(RunPass(converter));
	// tonemap_a comes first both in the registry and among the connections, so it becomes the
	// master and the later controller does not replace it.
	EXPECT_EQ(converter.m_pMasterTonemapController, first);
	EXPECT_FLOAT_EQ(first->GetFloat("MaxExposure"), 2.0f);
	// The second copy takes its value too, but the post-processing reads only the master.
	EXPECT_FLOAT_EQ(second->GetFloat("MaxExposure"), 3.0f);
	EXPECT_NE(Logged().find("More than one env_tonemap_controller found, ignoring this one and assuming first one "
							"found is the master.\n"),
		std::string::npos);
}

TEST_F(ZmfFogTonemapTest, FoundTargetsAreRewrittenAndUnfoundOnesWarned)
{
	Register("light_a", "light");
	Register("light_b", "light");
	Register("fog", "env_fog_controller");
	// The block has a targetname but no origin, which is why the warning expected below names
	// "btn" and reports an unknown location.
	KeyValues* button = AddBlock("entity", "\"classname\" \"func_button\"\n\"targetname\" \"btn\"\n",
		{{"OnPressed", "light*,TurnOn,,0,-1"}, {"OnDamaged", "fog,SetColor,255 0 0,0,-1"},
			{"OnUseLocked", "fog,TurnOff,,0,-1"}, {"OnIn", "nobody,Kill,x,0,-1"}, {"OnOut", "none*,Kill,,0,-1"}});
	CZMFtoZMAP converter;
	ASSERT_TRUE(RunPass(converter));
	// Two lights of one class: converted once, written with escape separators.
	EXPECT_EQ(Connection(button, "OnPressed"),
		"light*" + kFogTonemapEsc + "TurnOn" + kFogTonemapEsc + kFogTonemapEsc + "0" + kFogTonemapEsc + "-1");
	// The parameter contains spaces and must come through whole; only the input name and the
	// separators change.
	EXPECT_EQ(Connection(button, "OnDamaged"), "fog" + kFogTonemapEsc + "SetFogColor" + kFogTonemapEsc + "255 0 0" +
		kFogTonemapEsc + "0" + kFogTonemapEsc + "-1");
	EXPECT_EQ(Connection(button, "OnUseLocked"), "hidden");
	EXPECT_NE(Logged().find("Quarn1 env_fog_controller input \"TurnOff\" does not map to a Quarn2 input"),
		std::string::npos);
	// An unknown name stays as it was, with a warning naming both ends; an unmatched wildcard stays quietly.
	EXPECT_EQ(Connection(button, "OnIn"), "nobody,Kill,x,0,-1");
	EXPECT_NE(Logged().find("Unable to find class mapping for Entity I/O\n\tTarget Entity: \"nobody\"\n\tTarget Input: "
							"\"Kill(x)\"\n\tSource Entity: \"btn\"\n\tSource Class: \"func_button\"\n\tSource Origin: "
							"unknown location\n"),
		std::string::npos);
	EXPECT_EQ(Connection(button, "OnOut"), "none*,Kill,,0,-1");
	// The warning quotes the target name, so the quoted wildcard must not appear anywhere in the
	// log.
	EXPECT_EQ(Logged().find("\"none*\""), std::string::npos);
}

TEST_F(ZmfFogTonemapTest, FogInputsKeepTheirNamesOutsideBrixAndNestedEntitiesAreNotVisited)
{
	// Has to come before the pass, which decides by mod whether fog inputs are renamed.
	UseOldMod("othermod");
	Register("fog", "env_fog_controller");
	KeyValues* button = AddBlock("entity", "\"classname\" \"func_button\"\n", {{"OnPressed", "fog,TurnOff,,1,-1"}});
	KeyValues* hidden = AddBlock("hidden", "", {});
	KeyValues* inner = new KeyValues("entity");
	ASSERT_TRUE(inner->LoadFromBuffer("entity", "entity\n{\n\"classname\" \"func_button\"\nconnections\n{\n"
												"\"OnPressed\" \"fog,TurnOff,,1,-1\"\n}\n}\n"));
	// The "hidden" block now owns the inner entity, and the tree frees both.
	hidden->AddSubKey(inner);
	CZMFtoZMAP converter;
	ASSERT_TRUE(RunPass(converter));
	// The new separators show that the connection was converted, even though its input keeps its
	// name. The nested one below still has its commas, because the pass walks only top-level
	// blocks.
	EXPECT_EQ(Connection(button, "OnPressed"),
		"fog" + kFogTonemapEsc + "TurnOff" + kFogTonemapEsc + kFogTonemapEsc + "1" + kFogTonemapEsc + "-1");
	EXPECT_EQ(Connection(inner, "OnPressed"), "fog,TurnOff,,1,-1");
}

TEST_F(ZmfFogTonemapTest, DisagreeingTargetsSharingANameFailTheMap)
{
	// At map start the tonemap controller would consume this input and the relay would keep it, so
	// one connection cannot serve both.
	Register("shared", "env_tonemap_controller");
	Register("shared", "logic_relay");
	KeyValues* start = AddBlock("entity", "\"classname\" \"logic_auto\"\n",
		{{"OnMapSpawn", "shared,SetAutoExposureMin,0.5,0,-1"}});
	CZMFtoZMAP converter;
	EXPECT_FALSE(RunPass(converter));
	EXPECT_NE(Logged().find("Conversion of entity I/O \"SetAutoExposureMin( 0.5 )\" for entity target classes "
							"\"env_tonemap_controller\" and \"logic_relay\" sharing target name \"shared\" did not "
							"agree on the conversion result\n"),
		std::string::npos);
	// The refused connection keeps its old text, commas included.
	EXPECT_EQ(Connection(start, "OnMapSpawn"), "shared,SetAutoExposureMin,0.5,0,-1");

	// Classes that agree (the same rewrite) pass.
	m_Registry.push_back({"pair", "logic_relay", new KeyValues("entity")});
	m_Registry.push_back({"pair", "func_door", new KeyValues("entity")});
	KeyValues* other = AddBlock("entity", "\"classname\" \"logic_auto\"\n", {{"OnMapSpawn", "pair,Trigger,,0,-1"}});
	// This block still holds the connection that fails, so it must leave the tree before the
	// second pass. Once removed it is no longer freed with the tree and has to be deleted here.
	m_pConnTree->RemoveSubKey(start);
	start->deleteThis();
	CZMFtoZMAP again;
	EXPECT_TRUE(RunPass(again));
	EXPECT_EQ(Connection(other, "OnMapSpawn"),
		"pair" + kFogTonemapEsc + "Trigger" + kFogTonemapEsc + kFogTonemapEsc + "0" + kFogTonemapEsc + "-1");
}

// Map-start exposure connections leave the block; everything else keeps its place, sub-blocks included, whatever the
// mix. Values are written here with '|' for the escape separator the pass writes back.
TEST_F(ZmfFogTonemapTest, RemovedMapStartConnectionsLeaveTheRestInOrder)
{
	struct Case_t
	{
		const char* m_pName;
		std::vector<std::pair<std::string, std::string>> m_Connections;
		// Written as "name=value;" for each connection and "name{};" for each sub-block, in block
		// order.
		std::string m_Remaining;
	};
	const std::string setMin = "tonemap,SetAutoExposureMin,0.5,0,-1";
	const std::string setMax = "tonemap,SetAutoExposureMax,2,0,-1";
	const std::string relay = "relay,Trigger,,0,-1";
	const std::string relayOut = "relay|Trigger||0|-1";
	// In "kept ones first" the OnUser1 connection stays because it is not sent at map start: its
	// input is only renamed. In "last kept" the unknown target keeps its commas, as nothing
	// rewrites it.
	const std::vector<Case_t> cases = {
		{"all removed", {{"OnMapSpawn", setMin}, {"OnMapSpawn", setMax}}, ""},
		{"interleaved", {{"OnMapSpawn", setMin}, {"OnMapSpawn", relay}, {"OnMapSpawn", setMax}, {"OnUser1", relay}},
			"OnMapSpawn=" + relayOut + ";OnUser1=" + relayOut + ";"},
		{"kept ones first",
			{{"OnMapSpawn", relay}, {"OnUser1", setMin}, {"OnMapSpawn", setMin}, {"OnMapSpawn", setMax}},
			"OnMapSpawn=" + relayOut + ";OnUser1=tonemap|SetMinExposure|0.5|0|-1;"},
		{"last kept", {{"OnMapSpawn", setMax}, {"OnMapSpawn", setMin}, {"OnUser2", "nobody,Kill,,0,-1"}},
			"OnUser2=nobody,Kill,,0,-1;"},
		{"block between", {{"OnMapSpawn", setMin}, {"nested", "{}"}, {"OnMapSpawn", setMax}, {"OnMapSpawn", relay}},
			"nested{};OnMapSpawn=" + relayOut + ";"},
	};
	Register("tonemap", "env_tonemap_controller");
	Register("relay", "logic_relay");
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		std::string text = "entity\n{\n\"classname\" \"logic_auto\"\nconnections\n{\n";
		// The value "{}" stands for an empty sub-block and is written as braces instead of a
		// quoted value.
		for (const auto& connection : c.m_Connections)
		{
			text += connection.second == "{}" ? "\"" + connection.first + "\"\n{\n}\n"
											  : "\"" + connection.first + "\" \"" + connection.second + "\"\n";
		}
		text += "}\n}\n";
		KeyValues* block = new KeyValues("entity");
		ASSERT_TRUE(block->LoadFromBuffer("entity", text.c_str()));
		m_pConnTree->AddSubKey(block);
		CZMFtoZMAP converter;
		ASSERT_TRUE(RunPass(converter));
		std::string remaining;
		// Walks with GetNextKey so that sub-blocks are seen along with the values.
		for (KeyValues* key = block->FindKey("connections")->GetFirstSubKey(); key; key = key->GetNextKey())
		{
			// An empty sub-block has no first key, so its data type is tested as well.
			std::string value = key->GetFirstSubKey() || key->GetDataType() == KeyValues::TYPE_NONE
				? "{}"
				: std::string(key->GetString());
			for (char& ch : value)
				ch = ch == kFogTonemapEsc[0] ? '|' : ch;
			remaining += std::string(key->GetName()) + (value == "{}" ? "{};" : "=" + value + ";");
		}
		EXPECT_EQ(remaining, c.m_Remaining);
		// Taken out and freed so that the next case's pass sees only its own block.
		m_pConnTree->RemoveSubKey(block);
		block->deleteThis();
	}
}

// A map that fails on a connection keeps the removals made before it and leaves the later connections as they were.
TEST_F(ZmfFogTonemapTest, AFailedConnectionKeepsTheEarlierRemovals)
{
	Register("tonemap", "env_tonemap_controller");
	Register("shared", "env_tonemap_controller");
	Register("shared", "logic_relay");
	// The order carries the test: the first connection is consumed, the second renamed, the third
	// fails on the shared name, and the fourth, which would otherwise be consumed, is never
	// reached.
	KeyValues* start = AddBlock("entity", "\"classname\" \"logic_auto\"\n",
		{{"OnMapSpawn", "tonemap,SetAutoExposureMin,0.5,0,-1"}, {"OnUser1", "tonemap,SetAutoExposureMin,1,0,-1"},
			{"OnMapSpawn", "shared,SetAutoExposureMin,0.5,0,-1"}, {"OnMapSpawn", "tonemap,SetAutoExposureMax,2,0,-1"}});
	CZMFtoZMAP converter;
	EXPECT_FALSE(RunPass(converter));
	std::string remaining;
	for (KeyValues* key = start->FindKey("connections")->GetFirstSubKey(); key; key = key->GetNextKey())
		remaining += std::string(key->GetName()) + "=" + key->GetString() + ";";
	EXPECT_EQ(remaining,
		"OnUser1=tonemap" + kFogTonemapEsc + "SetMinExposure" + kFogTonemapEsc + "1" + kFogTonemapEsc + "0" +
			kFogTonemapEsc + "-1;OnMapSpawn=shared,SetAutoExposureMin,0.5,0,-1;OnMapSpawn=tonemap,"
			"SetAutoExposureMax,2,0,-1;");
}

// One connection converted alone leaves the block itself when it becomes a static value.
TEST_F(ZmfFogTonemapTest, OneConnectionConvertedAloneLeavesTheBlockWhenConsumed)
{
	KeyValues* master = Register("tonemap", "env_tonemap_controller");
	Register("relay", "logic_relay");
	KeyValues* start = AddBlock("entity", "\"classname\" \"logic_auto\"\n",
		{{"OnMapSpawn", "relay,Trigger,,0,-1"}, {"OnMapSpawn", "tonemap,SetAutoExposureMin,0.5,0,-1"}});
	CZMFtoZMAP converter;
	// RunPass is not used here, so the lookup has to be set by hand before the first conversion.
	converter.m_pFindConnectionTargets = FogTonemapFindTargets;
	KeyValues* connections = start->FindKey("connections");
	KeyValues* kept = connections->GetFirstValue();
	// Converts the second connection first. The result is true although the connection is removed:
	// it reports success, not whether the connection is still there.
	ASSERT_TRUE(converter.ConvertConnection(start, kept->GetNextValue(), connections));
	EXPECT_FLOAT_EQ(master->GetFloat("MinExposure", -1.0f), 0.5f);
	// The consumed connection has unlinked itself, leaving the relay as both first and last key.
	ASSERT_EQ(connections->GetFirstSubKey(), kept);
	EXPECT_EQ(kept->GetNextKey(), nullptr);
	ASSERT_TRUE(converter.ConvertConnection(start, kept, connections));
	EXPECT_STREQ(kept->GetString(),
		("relay" + kFogTonemapEsc + "Trigger" + kFogTonemapEsc + kFogTonemapEsc + "0" + kFogTonemapEsc + "-1").c_str());
	EXPECT_EQ(connections->GetFirstSubKey(), kept);
}
