/*
 * Checks how console variables and commands are registered, and how their handles, value types and
 * store behave. Registrar tests put CFakeCvar in place of the store; it notes names, flags and
 * batch state in call order, which shows what the registrar sends and when. Other tests use the
 * ICvar that Plinth0_CreateInterface returns. Its entries can outlast a test, so these tests use
 * names of their own, take their entries out again and clear the gameinfo defaults they set. The
 * command line is global too, so registrar tests set it before they build a registrar.
 */
#include <appframework/convar.h>
#include <appframework/interfaces.h>
#include <plinth0/bufferstring.h>
#include <plinth0/commandline.h>
#include <plinth0/interface.h>
#include <plinth0/keyvalues.h>
#include <plinth0/utlstring.h>

#include <gtest/gtest.h>
#include <logtestsupport/logcapture.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Records what reaches the store, in order.
class CFakeCvar final : public CBaseAppSystem<ICvar>
{
public:
	void RegisterConVar(const ConVarRegistration_t& reg, uint64, ConVarHandleFields_t* handle,
	                    ConVarData** dataField) override
	{
		m_Order.push_back(std::string("var ") + reg.m_pszName);
		m_Flags.push_back(reg.m_nFlags);
		// Sampled at each variable, so a test can tell that batch mode was on during the flush,
		// which its state afterwards would not show.
		m_BatchDuring.push_back(m_bBatch);
		// The entry is already in m_Order, so the first id is 1. The data field gets the
		// placeholder of the type, which gives the handle a readable record without a real store.
		handle->m_nConVarId = static_cast<int32>(m_Order.size());
		*dataField = GetConVarPlaceholder(reg.m_Setup.m_eType);
	}
	void UnregisterConVar(int32) override {}
	void SetBatchMode(bool on) override { m_bBatch = on; }
	ConVarData* GetConVarData(int32, int16) override { return nullptr; }
	int GetSlotCount() override { return 4; }
	uint16 RegisterConCommand(const ConCommandRegistration_t& reg, uint64) override
	{
		m_Order.push_back(std::string("cmd ") + reg.m_pszName);
		m_Flags.push_back(reg.m_nFlags);
		return static_cast<uint16>(m_Order.size());
	}
	void UnregisterConCommand(uint16) override {}
	void SetGameInfoDefaults(KeyValues*) override {}
	int32 FindConVar(const char*) override { return -1; }
	uint16 FindConCommand(const char*) override { return CONCOMMAND_INVALID_ID; }
	bool SetConVarValueFromText(int32, const char*) override { return false; }
	bool IsInBatchMode() override { return m_bBatch; }

	std::vector<std::string> m_Order;
	std::vector<uint64> m_Flags;
	std::vector<bool> m_BatchDuring;
	bool m_bBatch = false;
};

ICvar* RealStore()
{
	return static_cast<ICvar*>(Plinth0_CreateInterface(CVAR_INTERFACE_VERSION, nullptr));
}

// Replaces the whole command line; the first argument stands for the program name, so switches
// start at the second.
void SetCommandLine(std::vector<const char*> args)
{
	CommandLine()->CreateCmdLine(static_cast<int>(args.size()), args.data());
}
} // namespace

TEST(ConVarRegistration, QueuedRegistrationsReachTheStoreNewestChunkFirstCommandsBeforeVariables)
{
	SetCommandLine({"test"});
	ICvar* cvar = nullptr;
	// The registrar gets the address of the store pointer, not the store. Setting cvar later is
	// therefore enough to connect it.
	CConVarRegistrar registrar(&cvar);
	std::vector<ConVarHandle> handles(250);
	std::vector<std::string> names;
	// All names are added before the first c_str is taken, because a growing vector moves its
	// strings and would leave queued registrations with stale pointers. The handles vector has its
	// final size from the start for the same reason: the flush writes into those handles.
	for (int i = 0; i < 250; ++i)
		names.push_back("v" + std::to_string(i));
	ConVarSetup_t setup;
	setup.m_eType = EConVarType_Int32;
	for (int i = 0; i < 250; ++i)
		registrar.RegisterConVar(&handles[i], names[i].c_str(), 0, nullptr, setup);
	ConCommandHandle command;
	registrar.RegisterConCommand(&command, "c0", {}, nullptr, 0, {});
	// Only variables are counted here; the queued command does not make it 251. Until the flush
	// the handles are invalid but already point at the placeholder of their type, so reading them
	// is possible.
	EXPECT_EQ(registrar.GetQueuedConVarCount(), 250);
	EXPECT_FALSE(handles[0].IsValid());
	EXPECT_EQ(handles[0].GetData(), GetConVarPlaceholder(EConVarType_Int32));

	registrar.Register(0); // no store: nothing happens
	EXPECT_EQ(registrar.GetQueuedConVarCount(), 250);

	CFakeCvar fake;
	cvar = &fake;
	registrar.Register(42);
	std::vector<std::string> expected = {"cmd c0"};
	// The queue is split into chunks of 100. The 250 variables fill 0 to 99, 100 to 199 and 200 to
	// 249, and the newest chunk goes first: v200 to v249, then v100 to v199, then v0 to v99.
	// Inside a chunk the order of registration is kept.
	for (int block : {200, 100, 0})
		for (int i = block; i < block + 100 && i < 250; ++i)
			expected.push_back("var v" + std::to_string(i));
	EXPECT_EQ(fake.m_Order, expected);
	// Commands add no entry to m_BatchDuring, so index 1 is the second variable sent, not the
	// second entry of m_Order.
	EXPECT_TRUE(fake.m_BatchDuring[1]);
	EXPECT_FALSE(fake.m_bBatch);
	EXPECT_TRUE(handles[249].IsValid());
	EXPECT_TRUE(command.IsValid());
	EXPECT_EQ(registrar.GetOwner(), 42u);

	// Now registrations go straight to the store; a second flush does nothing until reset.
	ConVarHandle late;
	registrar.RegisterConVar(&late, "late", 0, nullptr, setup);
	EXPECT_EQ(fake.m_Order.back(), "var late");
	const size_t count = fake.m_Order.size();
	// The registrar has already flushed, so this call leaves owner 42 in place. After the reset
	// the flush runs again and takes owner 7, but the queue is empty and the store receives
	// nothing new.
	registrar.Register(7);
	EXPECT_EQ(registrar.GetOwner(), 42u);
	registrar.ResetRegistered();
	registrar.Register(7);
	EXPECT_EQ(registrar.GetOwner(), 7u);
	EXPECT_EQ(fake.m_Order.size(), count);
}

TEST(ConVarRegistration, FlagRuleDependsOnTheToolsSwitch)
{
	struct Case_t
	{
		bool m_bTools;
		uint64 m_nDeclared;
		uint64 m_nExpected;
	};
	// Without the switch, 0x100000002 is added unless the declared flags already hold 0x2 or
	// 0x10000000: 0x2000 becomes 0x100002002, while 0x2 stays 0x2. With the switch the declared
	// flags arrive unchanged. Variables and commands follow the same rule.
	const Case_t cases[] = {
	    {false, 0x2000, 0x100002002ull},
	    {false, 0x2, 0x2},
	    {false, 0x10000000, 0x10000000},
	    {false, 0x0, 0x100000002ull},
	    {true, 0x2000, 0x2000},
	};
	for (const Case_t& c : cases)
	{
		SetCommandLine(c.m_bTools ? std::vector<const char*>{"test", "-TOOLS"} : std::vector<const char*>{"test"});
		CFakeCvar fake;
		ICvar* cvar = &fake;
		CConVarRegistrar registrar(&cvar);
		// Flushing the empty queue first makes the registrations below go straight to the fake, so
		// m_Flags holds the variable's flags and then the command's.
		registrar.Register(0);
		ConVarHandle handle;
		ConVarSetup_t setup;
		setup.m_eType = EConVarType_Bool;
		registrar.RegisterConVar(&handle, "flagged", c.m_nDeclared, nullptr, setup);
		ConCommandHandle command;
		registrar.RegisterConCommand(&command, "flaggedcmd", {}, nullptr, c.m_nDeclared, {});
		ASSERT_EQ(fake.m_Flags.size(), 2u);
		EXPECT_EQ(fake.m_Flags[0], c.m_nExpected) << std::hex << c.m_nDeclared;
		EXPECT_EQ(fake.m_Flags[1], c.m_nExpected) << std::hex << c.m_nDeclared;
	}
	// The last row left the tools switch on, so the command line is set back before the reference
	// is tested.
	SetCommandLine({"test"});
	CFakeCvar fake;
	ICvar* cvar = &fake;
	CConVarRegistrar registrar(&cvar);
	registrar.Register(0);
	ConVarHandle handle;
	registrar.RegisterConVarReference(&handle, "ref", EConVarType_Float32);
	// A reference carries 0x400 besides the 0x100000002 added without the tools switch, which
	// together make 0x100000402.
	EXPECT_EQ(fake.m_Flags[0], 0x100000402ull);
}

TEST(ConVarRegistration, RefusedRegistrationAfterFlushIsFatal)
{
	SetCommandLine({"test"});
	CFakeCvar fake;
	ICvar* cvar = &fake;
	CConVarRegistrar registrar(&cvar);
	registrar.Register(0);
	// Refusal has two forms: RegisterConVar leaves the handle as it was, and RegisterConCommand
	// returns the invalid id. The registrar has to notice both.
	struct CRefusing final : public CBaseAppSystem<ICvar>
	{
		void RegisterConVar(const ConVarRegistration_t&, uint64, ConVarHandleFields_t*, ConVarData**) override {}
		void UnregisterConVar(int32) override {}
		void SetBatchMode(bool) override {}
		ConVarData* GetConVarData(int32, int16) override { return nullptr; }
		int GetSlotCount() override { return 1; }
		uint16 RegisterConCommand(const ConCommandRegistration_t&, uint64) override { return CONCOMMAND_INVALID_ID; }
		void UnregisterConCommand(uint16) override {}
		void SetGameInfoDefaults(KeyValues*) override {}
		int32 FindConVar(const char*) override { return -1; }
		uint16 FindConCommand(const char*) override { return CONCOMMAND_INVALID_ID; }
		bool SetConVarValueFromText(int32, const char*) override { return false; }
		bool IsInBatchMode() override { return false; }
	} refusing;
	// The flush went to the fake. Changing the pointer now redirects later registrations, because
	// the registrar looks through it again at each call.
	cvar = &refusing;
	ConVarHandle handle;
	ConVarSetup_t setup;
	EXPECT_EXIT(registrar.RegisterConVar(&handle, "nope", 0, nullptr, setup), ::testing::ExitedWithCode(1),
	            "RegisterConVar: Unknown error registering convar \"nope\"!");
	ConCommandHandle command;
	EXPECT_EXIT(registrar.RegisterConCommand(&command, "nocmd", {}, nullptr, 0, {}), ::testing::ExitedWithCode(1),
	            "RegisterConCommand: Unknown error registering con command \"nocmd\"!");
}

TEST(ConVarHandleValues, SlotsOfOrdinaryAndPerSlotVariables)
{
	ICvar* store = RealStore();
	ASSERT_NE(store, nullptr);
	ConVarRegistration_t reg{};
	reg.m_pszName = "af_test_slots";
	reg.m_nFlags = FCVAR_PER_USER;
	reg.m_Setup.m_eType = EConVarType_Int16;
	g_pCVar = store; // the handle asks the connected store for the slot count
	ConVarHandle perSlot;
	// Registered with the store directly, without a registrar, so the flags arrive exactly as set
	// above.
	store->RegisterConVar(reg, 0, &perSlot, &perSlot.m_pConVarData);
	ASSERT_TRUE(perSlot.IsValid());
	const int slots = store->GetSlotCount();
	// Values of the slots lie side by side, two bytes each for Int16, so slot 3 starts 6 bytes
	// after slot 0. Slot -1 is accepted and means slot 0; -2 and the slot count itself lie outside
	// the range and give null. Asking for slot 3 presumes a store with at least four slots.
	uint8* base = static_cast<uint8*>(perSlot.GetValuePtr(0));
	EXPECT_EQ(perSlot.GetValuePtr(-1), base);
	EXPECT_EQ(perSlot.GetValuePtr(3), base + 3 * 2);
	EXPECT_EQ(perSlot.GetValuePtr(-2), nullptr);
	EXPECT_EQ(perSlot.GetValuePtr(slots), nullptr);
	// Released before g_pCVar is cleared. The handle then falls back to the placeholder, so it
	// still has a record to read.
	perSlot.Release();
	EXPECT_EQ(perSlot.GetData(), GetConVarPlaceholder(EConVarType_Int16));
	g_pCVar = nullptr;

	ConVarHandle ordinary;
	// Nothing is registered here and g_pCVar is null again: a variable without per-slot values has
	// one slot and needs no store to find it. Slot 1 is therefore already out of range.
	ordinary.m_pConVarData = GetConVarPlaceholder(EConVarType_Int32);
	EXPECT_NE(ordinary.GetValuePtr(0), nullptr);
	EXPECT_EQ(ordinary.GetValuePtr(-1), ordinary.GetValuePtr(0));
	EXPECT_EQ(ordinary.GetValuePtr(1), nullptr);
	EXPECT_EQ(*static_cast<int32*>(ordinary.GetValuePtr(0)), 0); // placeholder reads as zero
	EXPECT_STREQ(ordinary.GetData()->m_pszName, "<undefined>");
}

TEST(ConVarTypes, TextFormsEqualityAndClamps)
{
	struct Case_t
	{
		int m_nType;
		const char* m_pText;
		const char* m_pFormatted;
	};
	// Text does not always come back as it went in. A color drops an alpha of 255 but keeps 128,
	// "1" as a bool becomes "true", and floats are written with six decimals.
	const Case_t cases[] = {
	    {EConVarType_Color, "10 20 30 255", "10 20 30"},  {EConVarType_Color, "10 20 30 128", "10 20 30 128"},
	    {EConVarType_Int16, "-5", "-5"},                  {EConVarType_UInt16, "65535", "65535"},
	    {EConVarType_Bool, "1", "true"},                  {EConVarType_Float32, "1.5", "1.500000"},
	    {EConVarType_Bool, "false", "false"},             {EConVarType_Bool, "true", "true"},
	    {EConVarType_Vector2, "1 2", "1.000000 2.000000"}, {EConVarType_Int64, "-9000000000", "-9000000000"},
	    {EConVarType_String, "Hello", "Hello"},
	};
	for (const Case_t& c : cases)
	{
		const ConVarTypeInfo_t* info = GetConVarTypeInfo(c.m_nType);
		ASSERT_NE(info, nullptr);
		alignas(16) CVValue_t value = {};
		// The type functions work on raw storage, so the test has to pair construct and destroy
		// itself, with parse and format between them.
		info->m_pfnConstruct(&value);
		ASSERT_TRUE(info->m_pfnParse(c.m_pText, &value)) << c.m_pText;
		CBufferString out;
		info->m_pfnFormat(&value, out);
		EXPECT_STREQ(out.Get(), c.m_pFormatted);
		info->m_pfnDestroy(&value);
	}

	const ConVarTypeInfo_t* str = GetConVarTypeInfo(EConVarType_String);
	CUtlString a("Abc"), b("aBC"), c("abd");
	// String values compare without case, so "Abc" equals "aBC".
	EXPECT_TRUE(str->m_pfnEqual(&a, &b));
	EXPECT_FALSE(str->m_pfnEqual(&a, &c));
	const float nan = std::nanf("");
	// NaN is unequal even to itself, as in ordinary float comparison; both arguments here are the
	// same object.
	EXPECT_FALSE(GetConVarTypeInfo(EConVarType_Float32)->m_pfnEqual(&nan, &nan));

	uint16 v = 70, lo = 10, hi = 60;
	// Clamping works in place: 70 with the range 10 to 60 becomes 60.
	GetConVarTypeInfo(EConVarType_UInt16)->m_pfnClamp(&v, &lo, &hi);
	EXPECT_EQ(v, 60);
	int32 s = -3, smin = -2;
	// A null bound leaves that side open. Only the minimum applies, and -3 becomes -2.
	GetConVarTypeInfo(EConVarType_Int32)->m_pfnClamp(&s, &smin, nullptr);
	EXPECT_EQ(s, -2);
	uint8 col[4] = {5, 200, 100, 255}, cmin[4] = {10, 0, 0, 0}, cmax[4] = {255, 150, 255, 255};
	// Each channel is clamped by its own bounds: the first rises from 5 to 10 and the second falls
	// from 200 to 150.
	GetConVarTypeInfo(EConVarType_Color)->m_pfnClamp(col, cmin, cmax);
	EXPECT_EQ(col[0], 10);
	EXPECT_EQ(col[1], 150);
	// An unknown type has no type record, so callers must check for null. The placeholder lookup
	// differs: type -1 has a placeholder of its own.
	EXPECT_EQ(GetConVarTypeInfo(15), nullptr);
	EXPECT_EQ(GetConVarPlaceholder(-1)->m_eVarType, -1);
}

// A mod author who mistypes a vector variable learns which kind of value was expected; the value stays as it was.
TEST(ConVarTypes, FailedParseReportsTheValueTypeAndKeepsTheValue)
{
	struct Case_t
	{
		int m_nType;
		const char* m_pText;
		const char* m_pReport;
	};
	// The rows cover too few components, a component that is no number, and a number out of range:
	// 40000 is above the int16 maximum of 32767.
	const Case_t cases[] = {
	    {EConVarType_Vector2, "1", "Unable to parse \"1\" as vector2\n"},
	    {EConVarType_Vector3, "1 2", "Unable to parse \"1 2\" as vector3\n"},
	    {EConVarType_Vector4, "1 2 x 4", "Unable to parse \"1 2 x 4\" as vector4\n"},
	    {EConVarType_Qangle, "90 0", "Unable to parse \"90 0\" as qangle\n"},
	    {EConVarType_Int16, "40000", "Unable to parse \"40000\" as int16\n"},
	    {EConVarType_Color, "1 2", "Unable to parse \"1 2\" as color\n"},
	};
	for (const Case_t& c : cases)
	{
		const ConVarTypeInfo_t* info = GetConVarTypeInfo(c.m_nType);
		ASSERT_NE(info, nullptr);
		alignas(16) CVValue_t value;
		// The fill pattern makes a partial write visible. "1 2 x 4" has two good components before
		// the bad one, and neither may reach the value.
		std::memset(&value, 0x11, sizeof(value));
		// Made inside the loop, so each case compares against its own report only.
		testsupport::CLogCapture log;
		EXPECT_FALSE(info->m_pfnParse(c.m_pText, &value)) << c.m_pText;
		EXPECT_EQ(log.m_Text, c.m_pReport);
		for (int i = 0; i < info->m_nSize; ++i)
			EXPECT_EQ(value.m_Bytes[i], 0x11) << c.m_pText << " byte " << i;
	}
}

TEST(ConVarStore, GameInfoDefaultsApplyNowAndAtLaterRegistration)
{
	ICvar* store = RealStore();
	ConVarRegistration_t reg{};
	reg.m_pszName = "af_test_now";
	reg.m_Setup.m_eType = EConVarType_Float32;
	reg.m_Setup.m_bHasDefault = true;
	const float def = 2.5f;
	// Default and limits are stored as raw bytes in the setup, so the value is copied in and must
	// have the variable's own type.
	std::memcpy(reg.m_Setup.m_DefaultValue, &def, 4);
	reg.m_Setup.m_bHasMax = true;
	const float max = 100.0f;
	std::memcpy(reg.m_Setup.m_MaxValue, &max, 4);
	ConVarHandle now;
	store->RegisterConVar(reg, 0, &now, &now.m_pConVarData);
	EXPECT_EQ(*static_cast<float*>(now.GetValuePtr(0)), 2.5f);

	KeyValues block("ConVars");
	block.SetString("AF_TEST_NOW", "600"); // names are case-blind; the maximum still holds
	block.SetString("af_test_later", "hello");
	// Applies 600 to the registered variable at once, where the maximum cuts it to 100. No
	// variable has the other name yet, so "hello" waits for its registration.
	store->SetGameInfoDefaults(&block);
	EXPECT_EQ(*static_cast<float*>(now.GetValuePtr(0)), 100.0f);

	ConVarRegistration_t later{};
	later.m_pszName = "af_test_later";
	later.m_Setup.m_eType = EConVarType_String;
	ConVarHandle laterHandle;
	store->RegisterConVar(later, 0, &laterHandle, &laterHandle.m_pConVarData);
	EXPECT_STREQ(static_cast<CUtlString*>(laterHandle.GetValuePtr(0))->Get(), "hello");

	// A second registration of the name gives the same variable; a different type is refused.
	ConVarHandle again;
	store->RegisterConVar(later, 0, &again, &again.m_pConVarData);
	EXPECT_EQ(again.m_nConVarId, laterHandle.m_nConVarId);
	ConVarRegistration_t clash = later;
	clash.m_Setup.m_eType = EConVarType_Int32;
	ConVarHandle refused;
	store->RegisterConVar(clash, 0, &refused, &refused.m_pConVarData);
	EXPECT_EQ(refused.m_nConVarId, CONVAR_INVALID_ID);

	// Drops the defaults, so they cannot reach variables that later tests register.
	store->SetGameInfoDefaults(nullptr);
	// Three calls for two variables: af_test_later was registered twice and has to be unregistered
	// twice before its name is gone. The refused handle received no id and needs no call.
	for (int32 id : {now.m_nConVarId, laterHandle.m_nConVarId, again.m_nConVarId})
		store->UnregisterConVar(id);
	EXPECT_EQ(store->FindConVar("af_test_later"), CONVAR_INVALID_ID);
}

namespace
{
std::vector<int32> g_ChangedValues;
// Notes the value found in the record when the callback runs, so the list shows that the new value
// is already stored by then. It copies four bytes and suits Int32 variables only.
void RecordChange(int32 /*id*/, ConVarData* data)
{
	int32 value = 0;
	std::memcpy(&value, data->GetValueStorage(), sizeof(value));
	g_ChangedValues.push_back(value);
}
} // namespace

TEST(ConVarStore, TheChangeCallbackRunsWhenTextSetsTheValue)
{
	ICvar* store = RealStore();
	ConVarRegistration_t reg{};
	reg.m_pszName = "af_test_changed";
	reg.m_Setup.m_eType = EConVarType_Int32;
	reg.m_Setup.m_bHasDefault = true;
	// The change callback goes into handler entry 0 as an integer holding the function's address.
	reg.m_Setup.m_Handlers[0] = reinterpret_cast<uint64>(&RecordChange);
	ConVarHandle handle;
	g_ChangedValues.clear();
	store->RegisterConVar(reg, 0, &handle, &handle.m_pConVarData);
	EXPECT_TRUE(g_ChangedValues.empty()) << "the starting value is no change";

	ASSERT_TRUE(store->SetConVarValueFromText(handle.m_nConVarId, "3"));
	EXPECT_FALSE(store->SetConVarValueFromText(handle.m_nConVarId, "three"));
	KeyValues block("ConVars");
	block.SetString("af_test_changed", "5");
	// Gameinfo defaults take the same route as text set directly, so the callback also reports
	// this 5.
	store->SetGameInfoDefaults(&block);
	EXPECT_EQ(g_ChangedValues, (std::vector<int32>{3, 5})) << "text that does not parse changes nothing";

	store->SetGameInfoDefaults(nullptr);
	store->UnregisterConVar(handle.m_nConVarId);
}

TEST(ConVarStore, CommandsAreUniqueByCaseBlindName)
{
	ICvar* store = RealStore();
	ConCommandRegistration_t reg{};
	reg.m_pszName = "af_test_cmd";
	const uint16 id = store->RegisterConCommand(reg, 0);
	ASSERT_NE(id, CONCOMMAND_INVALID_ID);
	reg.m_pszName = "AF_TEST_CMD";
	// Registering a taken name again returns the existing id and no error. An empty name is
	// refused with the invalid id.
	EXPECT_EQ(store->RegisterConCommand(reg, 0), id);
	reg.m_pszName = "";
	EXPECT_EQ(store->RegisterConCommand(reg, 0), CONCOMMAND_INVALID_ID);
	// One call removes the command although its name was registered twice. Variables differ: they
	// need one call for each registration.
	store->UnregisterConCommand(id);
	EXPECT_EQ(store->FindConCommand("af_test_cmd"), CONCOMMAND_INVALID_ID);
}

// Untyped references made before the variable's definition keep reading the variable once it is defined: the
// definition gives the one record they all point at its type, default and value, for one slot or many.
TEST(ConVarStore, ADefinitionAfterUntypedReferencesKeepsTheirRecord)
{
	ICvar* store = RealStore();
	struct Case
	{
		const char* m_pszName;
		uint64 m_nFlags;
	};
	for (const Case& c : {Case{"af_test_late_definition", 0}, Case{"af_test_late_per_slot", FCVAR_PER_USER}})
	{
		ConVarRegistration_t reference{};
		reference.m_pszName = c.m_pszName;
		reference.m_nFlags = c.m_nFlags;
		// The invalid type marks a reference that does not know what kind of variable it names.
		reference.m_Setup.m_eType = EConVarType_Invalid;
		ConVarHandle first, second;
		store->RegisterConVar(reference, 0, &first, &first.m_pConVarData);
		store->RegisterConVar(reference, 0, &second, &second.m_pConVarData);
		ASSERT_NE(first.m_nConVarId, CONVAR_INVALID_ID) << c.m_pszName;

		ConVarRegistration_t definition{};
		definition.m_pszName = c.m_pszName;
		definition.m_nFlags = c.m_nFlags;
		definition.m_Setup.m_eType = EConVarType_Int64;
		definition.m_Setup.m_bHasDefault = true;
		// The value needs more than 32 bits, so a copy of only four bytes would fail the
		// comparison.
		const int64 value = 0x123456789LL;
		std::memcpy(definition.m_Setup.m_DefaultValue, &value, sizeof(value));
		ConVarHandle defined;
		store->RegisterConVar(definition, 0, &defined, &defined.m_pConVarData);
		ASSERT_EQ(defined.m_nConVarId, first.m_nConVarId) << c.m_pszName;

		for (ConVarHandle* handle : {&first, &second})
		{
			// Both handles took their data pointer before the definition. They see the new type
			// and value only because the store fills in the existing record and does not replace
			// it.
			ASSERT_EQ(handle->m_pConVarData, defined.m_pConVarData) << c.m_pszName;
			EXPECT_EQ(handle->m_pConVarData->m_eVarType, EConVarType_Int64) << c.m_pszName;
			const int slots = c.m_nFlags & FCVAR_PER_USER ? store->GetSlotCount() : 1;
			for (int slot = 0; slot < slots; ++slot)
			{
				int64 read = 0;
				// Int64 values lie eight bytes apart, so slot 2 is read at byte 16. The default
				// must be in every slot, not just the first.
				std::memcpy(&read, static_cast<const uint8*>(handle->m_pConVarData->GetValueStorage()) + slot * 8,
				            sizeof(read));
				EXPECT_EQ(read, value) << c.m_pszName << " slot " << slot;
			}
		}
		// Two references and one definition make three registrations, and the name disappears only
		// after as many calls.
		for (int i = 0; i < 3; ++i)
			store->UnregisterConVar(defined.m_nConVarId);
		EXPECT_EQ(store->FindConVar(c.m_pszName), CONVAR_INVALID_ID);
	}
}
