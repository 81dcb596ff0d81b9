/*
 * Takes CPulseGraphDef from stored KV3 text through loading, preparation, lookup, saving and
 * dumping, along with the cells, outflows, register maps and instruction texts that belong to it.
 * Many tests parse one shared fixture afresh, edit the tree in memory, and then call LoadFromKV3
 * followed by Prepare, which must come before register offsets, instance data offsets or bound
 * functions are read. The fixture's library call finds its function only while the test library is
 * on the global binding registry. Whole saved and dumped texts are compared with data files, so a
 * change of format means changing those files too.
 */
#include <gtest/gtest.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/resourcehandle.h>
#include <logtestsupport/logcapture.h>
#include <plinth0/bufferstring.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulseentrypointcells.h>
#include <pulse_runtime_lib/pulsegraphdef.h>
#include <pulse_runtime_lib/pulseinstructiontext.h>
#include <pulse_runtime_lib/pulsestartup.h>
#include <pulse_runtime_lib/pulsetransferinterfaces.h>
#include <schemasystem/schemaregistration.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace
{
// Opens in binary mode so that line ends reach the exact text comparisons as they are stored. A
// file that cannot be opened gives an empty string, so it shows up later as a failed parse or
// comparison and not here.
std::string ReadFile(const char* name)
{
	std::ifstream in(std::string(QUARN_TEST_SOURCE_DIR "/data/") + name, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// The caller gets its own tree and may edit it freely. A parse error is recorded as a test
// failure, but the value is still returned, because GoogleTest's fatal checks cannot be used in a
// function that returns something.
KeyValues3 ParseText(const std::string& text)
{
	KeyValues3 value;
	CUtlString error;
	EXPECT_TRUE(LoadKV3Text_NoHeader(&value, &error, text.c_str())) << error.Get();
	return value;
}

std::string ToText(const KeyValues3& value)
{
	CUtlString text, error;
	EXPECT_TRUE(SaveKV3Text_NoHeader(&value, &error, &text)) << error.Get();
	return text.Get();
}

// Reads and parses the file again on each call, so an edit made for one case cannot leak into the
// next.
KeyValues3 Fixture()
{
	return ParseText(ReadFile("graph_fixture.kv3"));
}

// The element of an array member of a table.
KeyValues3* Element(KeyValues3& table, const char* member, int index)
{
	// Null when the table lacks the member. Otherwise the pointer leads into the table itself, so
	// a change made through it changes the stored graph that is loaded afterwards.
	KeyValues3* array = table.FindMemberNoHint(member);
	return array ? array->GetArrayElement(index) : nullptr;
}

// A library the fixture's library call binds to.
const PulseBindingFunction_t kTwice = {"CTestFixtureLib::Twice", "Twice", "Doubles its argument", 0, nullptr, 0, nullptr,
	0, nullptr, 1, 0, {0, 0}, 0, 0, nullptr};
// Not const, unlike the function record: registration works on this very object, and the registry
// later gives back its address. It offers one function, kTwice.
PulseBindingClass_t g_TestFixtureLib = {nullptr, "BaseDomain", 0, 1, &kTwice, {nullptr, nullptr}, "CTestFixtureLib", 0, 0};

// Keeps the library registered for exactly one scope. The destructor also runs when an ASSERT
// returns early, so the registry is left as it was for later tests, one of which checks that the
// library is absent.
struct RegisteredLibrary_t
{
	RegisteredLibrary_t() { RegisterPulseBindingClass(&g_TestFixtureLib); }
	~RegisteredLibrary_t() { UnregisterPulseBindingClass(&g_TestFixtureLib); }
};
} // namespace

TEST(PulseGraphDef, FixtureLoadsPreparesSavesAndDumpsAsExpected)
{
	// Has to be registered before the definition is prepared, because that is when the fixture's
	// library call is tied to its function.
	RegisteredLibrary_t library;
	KeyValues3 stored = Fixture();
	CPulseGraphDef graph;
	CUtlString error;
	// Capturing starts before the load, since the warning about the unknown cell class is counted
	// below. Other lines may be logged as well; the loop picks by severity and channel.
	testsupport::CLogCapture log;
	ASSERT_TRUE(graph.LoadFromKV3(stored, &error)) << error.Get();
	ASSERT_TRUE(graph.Prepare(&error)) << error.Get();
	EXPECT_TRUE(graph.IsPrepared());

	// The unknown cell class is reported once, by name, on the Pulse channel.
	int warnings = 0;
	for (const testsupport::LoggedLine_t& line : log.m_Lines)
		if (line.m_Severity == LS_WARNING && line.m_ChannelID == GetPulseLogChannel())
		{
			++warnings;
			EXPECT_EQ(line.m_Text,
				"Missing cell schema 'CPulseCell_FromAnotherModule', replacing with 'CPulseCell_Unknown'\n");
		}
	EXPECT_EQ(warnings, 1);
	ASSERT_EQ(graph.m_Cells.Count(), 4);
	ASSERT_NE(graph.m_Cells[1], nullptr);
	EXPECT_STREQ(graph.m_Cells[1]->GetClassNameText(), "CPulseCell_Unknown");
	EXPECT_EQ(graph.m_Cells[1]->m_nEditorNodeID.m_Value, 31);
	EXPECT_EQ(graph.m_Cells[2], nullptr);
	EXPECT_EQ(graph.m_Cells[3]->m_nEditorNodeID.m_Value, -1); // missing member: the class default

	KeyValues3 saved;
	// Saved after Prepare, so this also shows that nothing preparation works out finds its way
	// into the stored form.
	ASSERT_TRUE(graph.SaveToKV3(&saved, &error)) << error.Get();
	EXPECT_EQ(ToText(saved), ReadFile("graph_fixture_saved.kv3"));
	// The unknown cell comes back exactly as it was stored.
	EXPECT_TRUE(Element(saved, "m_Cells", 1)->IsEqual(*Element(stored, "m_Cells", 1)));

	CBufferString dump;
	graph.AppendDumpText(dump);
	EXPECT_EQ(std::string(dump.Get()), ReadFile("graph_fixture_dump.txt"));

	// Saving again from what was saved gives the same text: nothing is lost on the way round.
	CPulseGraphDef reloaded;
	// Loads what was just saved instead of the original fixture. Defaults filled in by the first
	// save are therefore present now, and a second save must add or drop nothing.
	ASSERT_TRUE(reloaded.LoadFromKV3(saved, &error)) << error.Get();
	KeyValues3 savedAgain;
	ASSERT_TRUE(reloaded.SaveToKV3(&savedAgain, &error));
	EXPECT_EQ(ToText(savedAgain), ToText(saved));
}

// An empty definition still prints its headings: four lines for the title, domain, parent map and
// blackboards, and seven counts of zero. That makes the 11 log entries expected below, one for
// each line.
TEST(PulseGraphDef, DumpGoesToTheMessageOutputLineByLine)
{
	CPulseGraphDef graph;
	testsupport::CLogCapture log;
	graph.Dump();
	std::string text;
	for (const testsupport::LoggedLine_t& line : log.m_Lines)
		text += line.m_Text;
	EXPECT_EQ(text, "== PulseGraphDef ==\nDomain: \nParent Map: <none>\nGame Blackboards: <none>\n0 Cells:\n0 Vars:\n"
					"0 PublicOutputs:\n0 OutputConnections:\n0 CallInfos:\n0 InvokeBindings:\n0 Chunks:\n");
	EXPECT_EQ(log.m_Lines.size(), 11u);
}

TEST(PulseGraphDef, DumpNamesTheMethodEnteringEachChunkAndItsRegisters)
{
	CPulseGraphDef graph;
	// Cells 0 and 2 both enter chunk 0: the lower index names it. Cell 1 enters chunk 5, which does not exist.
	const char* names[] = {"Open", "Elsewhere", "Close"};
	const int32 chunks[] = {0, 5, 0};
	for (int c = 0; c < 3; ++c)
	{
		// Cells go into the definition as raw pointers and the test does not delete them; they are
		// the definition's from here on.
		auto* method = new CPulseCell_Inflow_Method;
		MakePulseSymbol(method->m_MethodName, names[c]);
		method->m_EntryChunk = chunks[c];
		graph.m_Cells.AddToTail(method);
	}
	auto* first = static_cast<CPulseCell_Inflow_Method*>(graph.m_Cells[0]);
	// Seen from an entry cell the map's directions are turned round: an entry in m_Inparams is
	// shown as a return value and one in m_Outparams as an argument. So register 1 gets both
	// notes, "Retval 'result'" and "Arg 'count'".
	first->m_RegisterMap.m_Inparams = ParseText("{ result = 1 }");
	first->m_RegisterMap.m_Outparams = ParseText("{ speed = 0 count = 1 }");
	// Points at register 0 of the same chunk, but cell 2 does not name the chunk, so 'other' must
	// not appear in the dump.
	static_cast<CPulseCell_Inflow_Method*>(graph.m_Cells[2])->m_RegisterMap.m_Outparams = ParseText("{ other = 0 }");
	// Two chunks only: chunk 1 has no entry cell and prints a bare heading, and index 5, which
	// cell 1 enters, stays out of range.
	for (int c = 0; c < 2; ++c)
	{
		CPulse_Chunk* chunk = new CPulse_Chunk;
		graph.m_Chunks.AddToTail(chunk);
		for (int r = 0; r < 2; ++r)
		{
			CPulse_RegisterInfo& info = chunk->m_Registers[chunk->m_Registers.AddToTail()];
			info.m_nReg = int16(r);
			info.m_Type = CPulseValueFullType(r == 0 ? PVAL_FLOAT : PVAL_INT);
		}
	}

	CBufferString dump;
	graph.AppendDumpText(dump);
	const std::string text = dump.Get();
	const size_t chunksAt = text.find("2 Chunks:\n");
	ASSERT_NE(chunksAt, std::string::npos) << text;
	// Compared from the chunk heading to the end of the dump, which leaves the cell list before it
	// out of this test. The "I-1" marks are the defaults of registers whose writer and last reader
	// were not set.
	EXPECT_EQ(text.substr(chunksAt),
		"2 Chunks:\n"
		"[ Chunk0 ] ** Entrypoint For Method 'Open'\n"
		"2 register(s) 0 byte(s)\n"
		"  R0:      PVAL_FLOAT                           [ written by I-1 last-read I-1 ] <-- Arg 'speed'\n"
		"  R1:        PVAL_INT                           [ written by I-1 last-read I-1 ] <-- Retval 'result' <-- Arg 'count'\n"
		"0 instruction(s)\n"
		"\n"
		"[ Chunk1 ]\n"
		"2 register(s) 0 byte(s)\n"
		"  R0:      PVAL_FLOAT                           [ written by I-1 last-read I-1 ]\n"
		"  R1:        PVAL_INT                           [ written by I-1 last-read I-1 ]\n"
		"0 instruction(s)\n"
		"\n");
}

// Checks what Prepare adds to a loaded definition: codes typed by their operand registers, call
// targets, constant storage, and the two layouts, one for a chunk's registers and one for an
// instance's data.
TEST(PulseGraphDef, PreparationLaysOutTypedCodesConstantsAndTargets)
{
	RegisteredLibrary_t library;
	KeyValues3 stored = Fixture();
	CPulseGraphDef graph;
	CUtlString error;
	testsupport::CLogCapture log;
	ASSERT_TRUE(graph.LoadFromKV3(stored, &error));
	ASSERT_TRUE(graph.Prepare(&error)) << error.Get();

	const CPulse_Chunk& chunk = *graph.GetChunk(0);
	EXPECT_EQ(chunk.m_Instructions[2].m_nCode, PulseInstructionCode_t::ADD_INT);
	EXPECT_EQ(chunk.m_Instructions[7].m_nCode, PulseInstructionCode_t::EQ_INT);
	// The target stands both on the instruction and on the binding, and both must name the same
	// function. A binding whose function is not registered stays null and does not make Prepare
	// fail, as the second binding shows.
	EXPECT_EQ(chunk.m_Instructions[4].m_pInvokeTarget, &kTwice);
	EXPECT_EQ(graph.GetInvokeBinding(0)->m_pFunction, &kTwice);
	EXPECT_EQ(graph.GetInvokeBinding(1)->m_pFunction, nullptr); // no "CPulseCell_BaseFlow::Run" is registered

	// GET_CONST carries the address of the constant's value, the inline form the value itself.
	const void* address = nullptr;
	// The storage is a plain byte buffer that holds a pointer for this code, so the pointer is
	// copied out and not read through a cast. It leads into the definition's own constants and is
	// good only while the definition lives.
	std::memcpy(&address, chunk.m_Instructions[0].m_ConstantStorage, sizeof(address));
	// An ASSERT because the next line reads through the address.
	ASSERT_EQ(address, graph.GetConstantValue(0));
	EXPECT_EQ(*static_cast<const int32*>(address), 3);
	float inlineValue = 0.0f;
	std::memcpy(&inlineValue, graph.GetChunk(1)->m_Instructions[0].m_ConstantStorage, sizeof(float));
	EXPECT_EQ(inlineValue, 0.25f);

	// Registers: one offset per register number, aligned, inside the block, not overlapping.
	ASSERT_EQ(chunk.m_RegisterOffsets.Count(), 5);
	// Four ints take bytes 0 to 15 and the bool takes byte 16, so the size is 17. The block's size
	// is not rounded up to the alignment of its largest member.
	EXPECT_EQ(chunk.m_nRegisterBlockSize, 17); // four ints and a bool
	for (int r = 0; r < 4; ++r)
		EXPECT_EQ(chunk.m_RegisterOffsets[r].m_Value, 4 * r);

	// Instance data: every variable has aligned storage within the block; no two overlap.
	const int32 size = graph.GetInstanceDataLayout().m_nSize;
	for (int i = 0; i < graph.m_Vars.Count(); ++i)
	{
		int32 bytes, alignment;
		graph.m_Vars[i].m_Type.GetStorageSize(&bytes, &alignment);
		const int32 offset = graph.m_Vars[i].m_nInstanceDataOffset.m_Value;
		// Stops here when no offset was given, since the mark for "none" would make the sums below
		// meaningless.
		ASSERT_NE(offset, PULSE_NO_STATE_OFFSET) << i;
		EXPECT_EQ(offset % alignment, 0) << i;
		EXPECT_LE(offset + bytes, size) << i;
		// Running j below i compares each pair of variables once.
		for (int j = 0; j < i; ++j)
		{
			int32 otherBytes, otherAlignment;
			graph.m_Vars[j].m_Type.GetStorageSize(&otherBytes, &otherAlignment);
			const int32 other = graph.m_Vars[j].m_nInstanceDataOffset.m_Value;
			// Two ranges are apart when one starts at or after the end of the other. For example,
			// a 4-byte value at 0 and another at 4 pass because 4 >= 0 + 4, while a start at 2
			// would fail both halves.
			EXPECT_TRUE(offset >= other + otherBytes || other >= offset + bytes) << i << " overlaps " << j;
		}
	}
	EXPECT_NE(graph.m_DomainValues[0].m_nInstanceDataOffset.m_Value, PULSE_NO_STATE_OFFSET);
	EXPECT_TRUE(graph.m_CellsWithInstanceState.IsEmpty()); // no cell here keeps instance state
}

// Preparation runs typed forms, but a saved definition keeps each code as it was stored: a generic code stays
// generic and a typed one typed, prepared or not.
TEST(PulseGraphDef, SavedCodesAreTheStoredOnes)
{
	// Puts a generic code and typed ones side by side. ADD works on register 0, an int, so
	// preparation turns it into ADD_INT, which makes it equal in memory to the second instruction
	// although the two must be saved differently.
	const char* text = R"({ m_DomainIdentifier = "BaseDomain" m_Chunks = [ { m_Instructions = [
		{ m_nCode = "ADD" m_nReg0 = 0 m_nReg1 = 0 m_nReg2 = 0 },
		{ m_nCode = "ADD_INT" m_nReg0 = 0 m_nReg1 = 0 m_nReg2 = 0 },
		{ m_nCode = "SUB_GAMETIME_FLOAT" m_nReg0 = 1 m_nReg1 = 1 m_nReg2 = 2 },
		{ m_nCode = "RETURN_VOID" } ]
	m_Registers = [ { m_nReg = 0 m_Type = "PVAL_INT" }, { m_nReg = 1 m_Type = "PVAL_GAMETIME" },
		{ m_nReg = 2 m_Type = "PVAL_FLOAT" } ]
	m_InstructionEditorIDs = [ 1, 2, 3, 4 ] } ] })";
	const char* expected[] = {"ADD", "ADD_INT", "SUB_GAMETIME_FLOAT", "RETURN_VOID"};
	// The same text is saved once straight after loading and once after preparation, and both must
	// give the same list of codes.
	for (const bool prepare : {false, true})
	{
		SCOPED_TRACE(prepare ? "prepared" : "as loaded");
		CPulseGraphDef graph;
		CUtlString error;
		ASSERT_TRUE(graph.LoadFromKV3(ParseText(text), &error)) << error.Get();
		if (prepare)
		{
			ASSERT_TRUE(graph.Prepare(&error)) << error.Get();
			// Proves that the code really was replaced in memory. Without this check the
			// comparison of saved codes would also pass if Prepare had left the instruction alone.
			EXPECT_EQ(graph.GetChunk(0)->m_Instructions[0].m_nCode, PulseInstructionCode_t::ADD_INT);
		}
		KeyValues3 saved;
		ASSERT_TRUE(graph.SaveToKV3(&saved, &error)) << error.Get();
		KeyValues3* instructions = Element(saved, "m_Chunks", 0)->FindMemberNoHint("m_Instructions");
		ASSERT_NE(instructions, nullptr);
		ASSERT_EQ(instructions->GetArrayElementCount(), 4);
		for (int i = 0; i < 4; ++i)
			EXPECT_STREQ(instructions->GetArrayElement(i)->FindMemberNoHint("m_nCode")->GetString(""), expected[i]) << i;
	}
}

// Every index of a definition is outside data: one bad index refuses the whole definition, naming it.
TEST(PulseGraphDef, ABadIndexRefusesTheDefinition)
{
	// One row holds a label, the edit that damages a fresh fixture, and the exact message wanted.
	// The edits are kept as std::function because some of the lambdas capture the helper below.
	struct Case_t
	{
		const char* m_pszWhat;
		std::function<void(KeyValues3&)> m_Edit;
		const char* m_pszError;
	};
	auto instruction = [](KeyValues3& g, int chunk, int index) {
		return Element(*Element(g, "m_Chunks", chunk), "m_Instructions", index);
	};
	// Many of the numbers sit just past an end. Chunk 0 has ten instructions and five registers,
	// chunk 1 has four and three. So jump destination 10 is bad in chunk 0, and register 4, good
	// in chunk 0, is bad in chunk 1. The call destination 4 is refused because it is measured
	// against the called chunk, not the calling one.
	const Case_t cases[] = {
		{"register", [&](KeyValues3& g) { instruction(g, 0, 2)->SetMemberInt("m_nReg2", 9); },
			"C0:I2: bad register index 9 (m_nReg2)"},
		{"required register", [&](KeyValues3& g) { instruction(g, 0, 3)->SetMemberInt("m_nReg0", -1); },
			"C0:I3: bad register index -1 (m_nReg0)"},
		{"register of another chunk", [&](KeyValues3& g) { instruction(g, 1, 3)->SetMemberInt("m_nReg0", 4); },
			"C1:I3: bad register index 4 (m_nReg0)"},
		{"variable", [&](KeyValues3& g) { instruction(g, 0, 1)->SetMemberInt("m_nVar", 7); },
			"C0:I1: bad variable index 7"},
		{"constant", [&](KeyValues3& g) { instruction(g, 0, 0)->SetMemberInt("m_nConstIdx", 3); },
			"C0:I0: bad constant index 3"},
		{"domain value", [&](KeyValues3& g) { instruction(g, 1, 1)->SetMemberInt("m_nDomainValueIdx", 1); },
			"C1:I1: bad domain value index 1"},
		{"blackboard", [&](KeyValues3& g) { instruction(g, 1, 2)->SetMemberInt("m_nBlackboardReferenceIdx", -2); },
			"C1:I2: bad blackboard reference index -2"},
		{"invoke binding", [&](KeyValues3& g) { instruction(g, 0, 4)->SetMemberInt("m_nInvokeBindingIndex", 2); },
			"C0:I4: bad invoke binding index 2"},
		{"call info", [&](KeyValues3& g) { instruction(g, 0, 6)->SetMemberInt("m_nCallInfoIndex", -1); },
			"C0:I6: bad call info index -1"},
		{"chunk", [&](KeyValues3& g) { instruction(g, 0, 6)->SetMemberInt("m_nChunk", 2); },
			"C0:I6: bad chunk index 2"},
		{"call destination", [&](KeyValues3& g) { instruction(g, 0, 6)->SetMemberInt("m_nDestInstruction", 4); },
			"C0:I6: bad destination instruction index 4"},
		{"jump destination", [&](KeyValues3& g) { instruction(g, 0, 8)->SetMemberInt("m_nDestInstruction", 10); },
			"C0:I8: bad destination instruction index 10"},
		{"unused operand out of range", [&](KeyValues3& g) { instruction(g, 0, 9)->SetMemberInt("m_nConstIdx", 12); },
			"C0:I9: bad constant index 12"},
		{"instruction code", [&](KeyValues3& g) { instruction(g, 0, 9)->SetMemberInt("m_nCode", 200); },
			"C0:I9: unknown instruction code 200"},
		{"binding cell", [&](KeyValues3& g) { Element(g, "m_InvokeBindings", 1)->SetMemberInt("m_nCellIndex", 4); },
			"invoke binding 1: bad cell index 4"},
		{"binding source",
			[&](KeyValues3& g) { Element(g, "m_InvokeBindings", 0)->SetMemberInt("m_nSrcInstruction", 10); },
			"invoke binding 0: bad source instruction index 10"},
		{"binding register map",
			[&](KeyValues3& g) {
				// Register maps are stored as tables from a parameter name to a register number,
				// so the message names the parameter. 5 is one past the last register of chunk 0.
				Element(g, "m_InvokeBindings", 0)->FindMemberNoHint("m_RegisterMap")->FindMemberNoHint("m_Outparams")->SetMemberInt(
					"retval", 5);
			},
			"invoke binding 0: bad register index 5 for 'retval'"},
		{"call info source", [&](KeyValues3& g) { Element(g, "m_CallInfos", 0)->SetMemberInt("m_nSrcChunk", 2); },
			"call info 0: bad source chunk index 2"},
		{"call info register map",
			[&](KeyValues3& g) {
				Element(g, "m_CallInfos", 0)->FindMemberNoHint("m_RegisterMap")->FindMemberNoHint("m_Inparams")->SetMemberInt(
					"a", 8);
			},
			"call info 0: bad register index 8 for 'a'"},
		{"register written by",
			[&](KeyValues3& g) {
				// Chunk 1 ends at instruction 3, so 4 is the first bad writer index.
				Element(*Element(g, "m_Chunks", 1), "m_Registers", 1)->SetMemberInt("m_nWrittenByInstruction", 4);
			},
			"chunk 1 register 1: bad instruction index 4 (written by)"},
		{"register described twice",
			[&](KeyValues3& g) { Element(*Element(g, "m_Chunks", 1), "m_Registers", 2)->SetMemberInt("m_nReg", 1); },
			"chunk 1 register info 2: register index 1 is described twice"},
		{"missing chunk", [&](KeyValues3& g) { Element(g, "m_Chunks", 1)->SetToNull(); }, "chunk 1 is missing"},
		{"untyped operands",
			[&](KeyValues3& g) {
				// Here both indexes are valid and only the types clash: register 4 becomes a
				// string and is compared with an int, a pair for which EQ has no typed code.
				Element(*Element(g, "m_Chunks", 0), "m_Registers", 4)->SetMemberString("m_Type", "PVAL_STRING");
				instruction(g, 0, 7)->SetMemberInt("m_nReg1", 4);
			},
			"C0:I7: EQ has no typed form for PVAL_STRING and PVAL_INT"},
	};
	for (const Case_t& c : cases)
	{
		KeyValues3 stored = Fixture();
		c.m_Edit(stored);
		CPulseGraphDef graph;
		CUtlString error;
		testsupport::CLogCapture log;
		// The result of the load is left unchecked, because the refusal under test is the one
		// Prepare makes. The text compared below is the one present after both calls.
		graph.LoadFromKV3(stored, &error);
		EXPECT_FALSE(graph.Prepare(&error)) << c.m_pszWhat;
		EXPECT_STREQ(error.Get(), c.m_pszError) << c.m_pszWhat;
		EXPECT_FALSE(graph.IsPrepared()) << c.m_pszWhat;
		// A refusal is reported twice, in the error string and in the log, where the same message
		// follows a fixed prefix.
		EXPECT_NE(log.m_Text.find(std::string("Pulse graph definition refused: ") + c.m_pszError + "\n"), std::string::npos)
			<< c.m_pszWhat;
		// A refused definition must not keep a half-built layout, so the size stays 0.
		EXPECT_EQ(graph.GetInstanceDataLayout().m_nSize, 0) << c.m_pszWhat;
	}
}

// A chunk may leave register numbers undescribed (its tables run to the largest number), but the chunks of one graph
// together only so many: a file of one-line chunks each naming register 32,767 would otherwise cost gigabytes.
TEST(PulseGraphDef, RegisterNumbersMayLeaveGapsWithinTheGraphsBudget)
{
	// Chunk 1 gains a register numbered 40: numbers 3 to 39 are described by none.
	auto addRegister = [](KeyValues3& chunk, int32 number) {
		// Adds one register to a chunk by copying its last one and changing the number, so the new
		// register has the same type as the one before it.
		KeyValues3* registers = chunk.FindMemberNoHint("m_Registers");
		const int count = registers->GetArrayElementCount();
		registers->SetArrayElementCount(count + 1);
		// Elements are fetched again after the array has grown and not kept from before, since
		// growing may move them.
		registers->GetArrayElement(count)->CopyFrom(*registers->GetArrayElement(count - 1));
		registers->GetArrayElement(count)->SetMemberInt("m_nReg", number);
	};
	{
		KeyValues3 stored = Fixture();
		addRegister(*Element(stored, "m_Chunks", 1), 40);
		CPulseGraphDef graph;
		CUtlString error;
		graph.LoadFromKV3(stored, &error);
		ASSERT_TRUE(graph.Prepare(&error)) << error.Get();
		const CPulse_Chunk* chunk = graph.GetChunk(1);
		// The offset table is indexed by register number, so the highest number, 40, calls for 41
		// entries even though four registers are described.
		ASSERT_EQ(chunk->m_RegisterOffsets.Count(), 41);
		// The new int follows the chunk's last one; the numbers between take no room.
		EXPECT_EQ(chunk->m_RegisterOffsets[40].m_Value, chunk->m_RegisterOffsets[2].m_Value + 4);
		EXPECT_EQ(chunk->m_nRegisterBlockSize, chunk->m_RegisterOffsets[40].m_Value + 4);
	}
	// 33 chunks each naming register 32,767 leave more than 32 chunks' worth of numbers undescribed: the 33rd is
	// refused, whatever comes after it.
	KeyValues3 stored = Fixture();
	// Each copied chunk describes 4 of the numbers 0 to 32,767 and leaves 32,764 undescribed. 32
	// such chunks leave 1,048,448, still within 1,048,576; the 33rd brings the sum to 1,081,212
	// and is refused.
	KeyValues3* chunks = stored.FindMemberNoHint("m_Chunks");
	const int first = chunks->GetArrayElementCount();
	chunks->SetArrayElementCount(first + 33);
	// The fixture's own two chunks come first and leave no gaps, so the copies have indexes 2 to
	// 34. That is why the 33rd copy is called chunk 34, and the added register is info 3, after
	// the three that were copied.
	for (int c = first; c < first + 33; ++c)
	{
		chunks->GetArrayElement(c)->CopyFrom(*chunks->GetArrayElement(1));
		addRegister(*chunks->GetArrayElement(c), 32767);
	}
	CPulseGraphDef graph;
	CUtlString error;
	testsupport::CLogCapture log;
	graph.LoadFromKV3(stored, &error);
	EXPECT_FALSE(graph.Prepare(&error));
	EXPECT_STREQ(error.Get(), "chunk 34 register info 3: register index 32767 leaves the graph's chunks more than "
							  "1048576 register numbers that no register describes");
}

// A stored type that names no type refuses the load with the member's place; null is the stored form of no type.
TEST(PulseGraphDef, AnUnreadableTypeRefusesTheLoad)
{
	struct Case_t
	{
		const char* m_pszWhat;
		std::function<void(KeyValues3&)> m_Edit;
		const char* m_pszError; // "" when the load succeeds
	};
	// A message starts with the path to the member, indexes included. Number 5 is refused although
	// it is a plain integer, because types are stored by name, and a bare PVAL_ARRAY is refused
	// because it lacks an element type.
	const Case_t cases[] = {
		{"register",
			[](KeyValues3& g) {
				Element(*Element(g, "m_Chunks", 0), "m_Registers", 1)->SetMemberString("m_Type", "PVAL_INTEGER");
			},
			"m_Chunks[0].m_Registers[1].m_Type: Unknown Pulse value type 'PVAL_INTEGER'"},
		{"variable", [](KeyValues3& g) { Element(g, "m_Vars", 2)->SetMemberInt("m_Type", 5); },
			"m_Vars[2].m_Type: Expected a Pulse value type name, found a 'int'"},
		{"array without elements", [](KeyValues3& g) { Element(g, "m_Constants", 1)->SetMemberString("m_Type", "PVAL_ARRAY"); },
			"m_Constants[1].m_Type: Unknown Pulse value type 'PVAL_ARRAY'"},
		{"empty text", [](KeyValues3& g) { g.SetMemberString("m_DomainSubType", ""); },
			"m_DomainSubType: Unknown Pulse value type ''"},
		{"null", [](KeyValues3& g) { Element(g, "m_DomainValues", 0)->SetMemberNull("m_RequiredRuntimeType"); }, ""},
	};
	for (const Case_t& c : cases)
	{
		KeyValues3 stored = Fixture();
		c.m_Edit(stored);
		CPulseGraphDef graph;
		CUtlString error;
		testsupport::CLogCapture log;
		// An empty expected message stands for success, so its first character decides the wanted
		// result and one table serves both outcomes.
		EXPECT_EQ(graph.LoadFromKV3(stored, &error), !*c.m_pszError) << c.m_pszWhat;
		EXPECT_STREQ(error.Get(), c.m_pszError) << c.m_pszWhat;
	}
}

TEST(PulseGraphDef, OffsetsStayBelowTheNoneMark)
{
	// 4,200 vec4 variables need 67,200 bytes: the 4,097th would start at 65,536, past the last 16-bit offset.
	CPulseGraphDef graph;
	graph.m_Vars.SetCount(4200);
	for (CPulse_Variable& variable : graph.m_Vars)
		variable.m_Type = CPulseValueFullType(PVAL_VEC4);
	CUtlString error;
	// Variable 4095 starts at 4095 * 16 = 65,520 and still fits. The next one would start at
	// 65,536, while the last usable offset is 65,534, one below the largest 16-bit number.
	EXPECT_FALSE(graph.Prepare(&error));
	EXPECT_STREQ(error.Get(), "variable 4096: instance data offsets end at 65534");
}

// The definition is loaded but not prepared, so these lookups must work without anything Prepare
// builds.
TEST(PulseGraphDef, LookupsCheckTheirRange)
{
	KeyValues3 stored = Fixture();
	CPulseGraphDef graph;
	testsupport::CLogCapture log;
	ASSERT_TRUE(graph.LoadFromKV3(stored));

	EXPECT_EQ(graph.GetChunk(-1), nullptr);
	EXPECT_EQ(graph.GetChunk(2), nullptr); // past the end: null, not a read beyond the list
	EXPECT_NE(graph.GetChunk(1), nullptr);
	EXPECT_EQ(graph.GetVariable(-1), nullptr);
	EXPECT_EQ(graph.GetVariable(7), nullptr);
	// Index 2 is within the list, but the entry itself is null. A caller therefore has to test the
	// result even for an index it knows to be in range.
	EXPECT_EQ(graph.GetCell(2), nullptr);
	EXPECT_EQ(graph.GetInvokeBinding(2), nullptr);
	EXPECT_EQ(graph.GetCallInfo(-1), nullptr);
	EXPECT_EQ(graph.GetConstant(3), nullptr);
	EXPECT_EQ(graph.GetDomainValue(1), nullptr);
	EXPECT_EQ(graph.GetBlackboardReference(1), nullptr);
	EXPECT_STREQ(graph.GetPublicOutputName(-1), "");
	EXPECT_STREQ(graph.GetPublicOutputName(1), "");
	EXPECT_STREQ(graph.GetPublicOutputName(0), "OnOpened");
	EXPECT_EQ(graph.GetVariableEditorNodeID(7).m_Value, -1);
	// The accessors for a variable's default value and type return a pointer that can be read even
	// for a bad index, to a null value or an invalid type. The lookups above return a null pointer
	// instead.
	EXPECT_TRUE(graph.GetVariableDefaultValue(-5)->IsNull());
	EXPECT_FALSE(graph.GetVariableType(7)->IsValid());
	EXPECT_EQ(graph.GetVariableKeysSource(1), PulseVariableKeysSource_t::ZMAP);
	EXPECT_EQ(int32(graph.GetVariableKeysSource(3)), 7); // a number without enumerator is kept
	// The stored name is "Speed", so the match ignores letter case.
	EXPECT_EQ(graph.FindVariableByName("speed"), 1);
	EXPECT_EQ(graph.FindVariableByName("nothing"), -1);
	EXPECT_EQ(graph.FindVariableByEditorNodeID(44), 4);
	EXPECT_EQ(graph.FindCellByEditorNodeID(31), graph.m_Cells[1]);

	// Takes a chunk and an instruction index. Instruction 6 of chunk 0 is a call that has a call
	// info; an instruction of another kind, one past the end of the chunk, and a chunk that does
	// not exist give null.
	EXPECT_EQ(graph.GetCallInfoForInstruction(0, 6), graph.GetCallInfo(0));
	EXPECT_EQ(graph.GetCallInfoForInstruction(0, 5), nullptr); // a CELL_INVOKE
	EXPECT_EQ(graph.GetCallInfoForInstruction(0, 10), nullptr);
	EXPECT_EQ(graph.GetCallInfoForInstruction(3, 0), nullptr);

	CUtlVector<CPulseCell_Base*> flows;
	// The search takes in derived classes: asking for the common base below returns the three
	// cells present, each of another or a more derived class.
	graph.FindCellsOfClass("CPulseCell_BaseFlow", flows);
	ASSERT_EQ(flows.Count(), 1);
	EXPECT_EQ(flows[0], graph.m_Cells[0]);
	CUtlVector<CPulseCell_Base*> all;
	graph.FindCellsOfClass("CPulseCell_Base", all);
	EXPECT_EQ(all.Count(), 3); // the null cell is skipped
}

TEST(PulseGraphDef, CellsByEditorNodeIDAreFoundTheSameBeforeAndAfterPreparation)
{
	// Ids out of order, repeated ids (the first cell in the list wins), a null entry between two of them, and a
	// null entry replacing a cell after preparation (the next cell of that id answers).
	const char* text = R"({ m_DomainIdentifier = "BaseDomain" m_Cells = [
		{ _class = "CPulseCell_BaseFlow" m_nEditorNodeID = 70 }, { _class = "CPulseCell_BaseFlow" m_nEditorNodeID = 12 },
		null, { _class = "CPulseCell_BaseFlow" m_nEditorNodeID = 70 }, { _class = "CPulseCell_BaseFlow" m_nEditorNodeID = 5 },
		{ _class = "CPulseCell_BaseFlow" m_nEditorNodeID = 12 }, { _class = "CPulseCell_BaseFlow" m_nEditorNodeID = 40 },
		{ _class = "CPulseCell_BaseFlow" m_nEditorNodeID = 40 } ] })";
	KeyValues3 stored;
	CUtlString error;
	ASSERT_TRUE(LoadKV3Text_NoHeader(&stored, &error, text)) << error.Get();
	// Two definitions are loaded from one text and only one is prepared, so the two ways of
	// looking up can be compared on equal cells.
	CPulseGraphDef loaded, prepared;
	ASSERT_TRUE(loaded.LoadFromKV3(stored, &error)) << error.Get();
	ASSERT_TRUE(prepared.LoadFromKV3(stored, &error)) << error.Get();
	ASSERT_TRUE(prepared.Prepare(&error)) << error.Get();

	struct CaseOfCellLookup_t
	{
		int32 m_nID;
		int32 m_nCell; // -1: none
	};
	// 70 is held by cells 0 and 3, 12 by cells 1 and 5, and 40 by cells 6 and 7, and the lower
	// index must answer. The misses lie below the stored IDs (-1 and 0), between two of them (6)
	// and above them (71 and 1000), where a search in sorted order could go wrong.
	const CaseOfCellLookup_t cases[] = {{70, 0}, {12, 1}, {5, 4}, {40, 6}, {-1, -1}, {0, -1}, {6, -1}, {71, -1}, {1000, -1}};
	for (const CaseOfCellLookup_t& c : cases)
	{
		// The two definitions own separate cell objects, so each result is compared with the cell
		// at the expected index of its own list.
		EXPECT_EQ(loaded.FindCellByEditorNodeID(c.m_nID), c.m_nCell < 0 ? nullptr : loaded.m_Cells[c.m_nCell])
			<< "unprepared, id " << c.m_nID;
		EXPECT_EQ(prepared.FindCellByEditorNodeID(c.m_nID), c.m_nCell < 0 ? nullptr : prepared.m_Cells[c.m_nCell])
			<< "prepared, id " << c.m_nID;
	}

	// The entry is set to null directly after the delete, so neither the lookup nor the
	// definition's own clean-up meets the freed cell. The prepared lookup has to notice the change
	// and move on to cell 7.
	delete prepared.m_Cells[6];
	prepared.m_Cells[6] = nullptr;
	EXPECT_EQ(prepared.FindCellByEditorNodeID(40), prepared.m_Cells[7]);
}

TEST(PulseGraphDef, VariablesByEditorNodeIDAndNameAreFoundTheSameBeforeAndAfterPreparation)
{
	// Ids out of order and repeated, names repeated in other letter case (the first variable in the list wins), a
	// variable without id or name.
	const char* text = R"({ m_DomainIdentifier = "BaseDomain" m_Vars = [
		{ m_Name = "Speed" m_Type = "PVAL_INT" m_nEditorNodeID = 70 },
		{ m_Name = "Count" m_Type = "PVAL_INT" m_nEditorNodeID = 12 },
		{ m_Name = "SPEED" m_Type = "PVAL_INT" m_nEditorNodeID = 70 },
		{ m_Name = "" m_Type = "PVAL_INT" },
		{ m_Name = "count" m_Type = "PVAL_INT" m_nEditorNodeID = 5 },
		{ m_Name = "Last" m_Type = "PVAL_INT" m_nEditorNodeID = 12 } ] })";
	KeyValues3 stored;
	CUtlString error;
	ASSERT_TRUE(LoadKV3Text_NoHeader(&stored, &error, text)) << error.Get();
	CPulseGraphDef loaded, prepared;
	ASSERT_TRUE(loaded.LoadFromKV3(stored, &error)) << error.Get();
	ASSERT_TRUE(prepared.LoadFromKV3(stored, &error)) << error.Get();
	ASSERT_TRUE(prepared.Prepare(&error)) << error.Get();

	struct CaseOfIdLookup_t
	{
		int32 m_nID;
		int32 m_nVar;
	};
	// Unlike in the cell test, -1 finds something here: variable 3 has no stored ID and so keeps
	// the default -1, which is matched like any other number.
	const CaseOfIdLookup_t ids[] = {{70, 0}, {12, 1}, {5, 4}, {-1, 3}, {0, -1}, {6, -1}, {71, -1}, {1000, -1}};
	for (const CaseOfIdLookup_t& c : ids)
	{
		EXPECT_EQ(loaded.FindVariableByEditorNodeID(c.m_nID).m_Value, c.m_nVar) << "unprepared, id " << c.m_nID;
		EXPECT_EQ(prepared.FindVariableByEditorNodeID(c.m_nID).m_Value, c.m_nVar) << "prepared, id " << c.m_nID;
	}
	struct CaseOfNameLookup_t
	{
		const char* m_pszName;
		int32 m_nVar;
	};
	// An empty name and a null name both find the variable without a name. "Spee" and "Speeds"
	// differ from a stored name by one letter at the end and must miss, so the whole name is
	// compared and not a prefix.
	const CaseOfNameLookup_t names[] = {{"Speed", 0}, {"speed", 0}, {"COUNT", 1}, {"last", 5}, {"", 3},
		{nullptr, 3}, {"Spee", -1}, {"Speeds", -1}, {"Nothing", -1}};
	for (const CaseOfNameLookup_t& c : names)
	{
		const char* shown = c.m_pszName ? c.m_pszName : "(null)";
		EXPECT_EQ(loaded.FindVariableByName(c.m_pszName).m_Value, c.m_nVar) << "unprepared, name " << shown;
		EXPECT_EQ(prepared.FindVariableByName(c.m_pszName).m_Value, c.m_nVar) << "prepared, name " << shown;
	}
}

TEST(PulseGraphDef, GameBlackboardsAreDistinctInFirstOrder)
{
	CPulseGraphDef graph;
	// "a" is the same name as "A" when letter case is ignored, and the empty name is skipped, so
	// only two of the four are added.
	const char* names[] = {"A", "B", "", "a"};
	for (const char* name : names)
		MakePulseSymbol(graph.m_BlackboardReferences[graph.m_BlackboardReferences.AddToTail()].m_BlackboardResource,
			name);
	CUtlVector<PulseSymbol_t> out;
	// An entry already in the list must survive, because the names are appended: one existing plus
	// two new ones gives three.
	out.AddToTail(MakePulseSymbol("existing"));
	graph.GetGameBlackboards(out);
	ASSERT_EQ(out.Count(), 3);
	EXPECT_STREQ(out[1].Get(), "A");
	EXPECT_STREQ(out[2].Get(), "B");
}

TEST(PulseGraphDef, RegisterLiveness)
{
	CPulse_RegisterInfo info;
	info.m_nWrittenByInstruction = 2;
	info.m_nLastReadByInstruction = 5;
	// Written by instruction 2 and last read by 5, the register is live at 3, 4 and 5. The writing
	// instruction itself does not count, the last reading one does.
	const bool live[] = {false, false, false, true, true, true, false};
	for (int i = 0; i <= 6; ++i)
		EXPECT_EQ(info.IsLiveAt(i, false), live[i]) << i;
	// With the second argument true, index 6, just past the last read, counts as live too.
	EXPECT_TRUE(info.IsLiveAt(6, true));
	// A last reader of -1 sets no upper end, so the register stays live at any later index, while
	// the lower end at the writer still holds.
	info.m_nLastReadByInstruction = -1;
	EXPECT_TRUE(info.IsLiveAt(100, false));
	EXPECT_FALSE(info.IsLiveAt(2, false));
}

TEST(PulseGraphDef, InstanceDataLoadsFromKeyTablesAndSaves)
{
	KeyValues3 stored = Fixture();
	CPulseGraphDef graph;
	testsupport::CLogCapture log;
	ASSERT_TRUE(graph.LoadFromKV3(stored));
	ASSERT_TRUE(graph.Prepare());
	// Raw bytes for one instance, 16 more than the layout asks for. The values in it must be
	// constructed before the load and destructed at the end of the test, as the vector frees
	// memory but knows nothing of what lives in it.
	std::vector<uint8> block(size_t(graph.GetInstanceDataLayout().m_nSize) + 16);
	graph.ConstructInstanceData(block.data());

	KeyValues3 privateKeys = ParseText("{ Counter = 9 }");
	KeyValues3 mapKeys = ParseText("{ Other = 1 }"); // "Speed" (keys source 2) is missing: its default applies
	// The index into this array is a variable's keys source: slot 0 serves "Counter" and slot 2
	// serves "Speed". A slot without a table is null.
	const KeyValues3* tables[5] = {&privateKeys, nullptr, &mapKeys, nullptr, nullptr};
	CKV3TransferLoadContext load;
	// Is given the load context and lives until the end of the test, so it is in place while the
	// instance data is read.
	CPulseInterfaceHelpers_Load_NoOp interfaces(&load, false);
	graph.LoadInstanceData(block.data(), tables, &load);
	EXPECT_TRUE(load.IsOk()) << load.GetErrorText().Get();
	// Offsets lead into a byte buffer, so the value is copied out and not read through a cast
	// pointer.
	int32 counter = 0;
	std::memcpy(&counter, block.data() + graph.m_Vars[0].m_nInstanceDataOffset.m_Value, 4);
	EXPECT_EQ(counter, 9);
	float speed = 0.0f;
	std::memcpy(&speed, block.data() + graph.m_Vars[1].m_nInstanceDataOffset.m_Value, 4);
	EXPECT_EQ(speed, 1.5f);

	KeyValues3 out;
	out.SetToEmptyTable();
	// The saved value 9 must replace this 1, and the clash is recorded as an error on the context
	// without stopping the save.
	out.SetMemberInt("Counter", 1); // already there: reported and written over
	CKV3TransferSaveContext save;
	save.PushValue(&out);
	graph.SaveInstanceData(block.data(), &save);
	save.PopValue();
	EXPECT_STREQ(save.GetErrorText().Get(), "Double-save to Member 'Counter'");
	EXPECT_EQ(out.GetMemberInt("Counter"), 9);
	ASSERT_NE(out.FindMemberNoHint("_cells"), nullptr);
	EXPECT_TRUE(out.FindMemberNoHint("_cells")->IsNull()); // no cell keeps state here
	graph.DestructInstanceData(block.data());
}

TEST(PulseCell, StoredFormDefaultsAndNonTables)
{
	// Defaults are the stored form of a newly made cell, class name included. A class of which no
	// instance can be made has none, and the lookup gives null for it.
	const KeyValues3* defaults = GetPulseCellClassDefaults(CPulseCell_BaseFlow::Schema_StaticBinding());
	ASSERT_NE(defaults, nullptr);
	EXPECT_EQ(ToText(*defaults), "{\n\t_class = \"CPulseCell_BaseFlow\"\n\tm_nEditorNodeID = -1\n}\n");
	EXPECT_EQ(GetPulseCellClassDefaults(CPulseCell_BaseYieldingInflow::Schema_StaticBinding()), nullptr);

	// A cell read from a non-table keeps its defaults; from a string the read is reported.
	CPulseCell_BaseValue cell;
	// Set to a value other than the default, so that the -1 found after the load proves that Load
	// resets the cell and does not merely leave it alone.
	cell.m_nEditorNodeID = 12;
	KeyValues3 text = ParseText("\"oops\"");
	CKV3TransferLoadContext context;
	context.PushValue(&text);
	cell.Load(&context);
	context.PopValue();
	EXPECT_EQ(cell.m_nEditorNodeID.m_Value, -1);
	EXPECT_STREQ(context.GetErrorText().Get(), "Class data is a 'string', not a table");

	// A null value is treated as absent: the cell is read without an error, whereas the string
	// above was reported.
	KeyValues3 null;
	CKV3TransferLoadContext quiet;
	quiet.PushValue(&null);
	cell.Load(&quiet);
	quiet.PopValue();
	EXPECT_TRUE(quiet.IsOk());

	// The test climbs the base classes, so a value cell is also a base cell. A sibling class and a
	// name that is not registered at all both give false.
	EXPECT_TRUE(cell.IsSchemaClass("CPulseCell_Base"));
	EXPECT_FALSE(cell.IsSchemaClass("CPulseCell_BaseFlow"));
	EXPECT_FALSE(cell.IsSchemaClass("CNoSuchClass"));
	CBufferString description;
	cell.GetDebugDescription(nullptr, description);
	EXPECT_STREQ(description.Get(), "CPulseCell_BaseValue");
}

TEST(PulseOutflow, StoredFormsAndTexts)
{
	// A new connection is unconnected. Its -1 targets are written out, but its empty register map
	// is not.
	CPulse_OutflowConnection connection;
	KeyValues3 out;
	out.SetToEmptyTable();
	CKV3TransferSaveContext save;
	save.PushValue(&out);
	SaveOutflowConnection(connection, &save);
	save.PopValue();
	EXPECT_EQ(ToText(out), "{\n\tm_SourceOutflowName = \"\"\n\tm_nDestChunk = -1\n\tm_nInstruction = -1\n}\n");

	// Only the movable set: no map is written.
	connection.m_OutflowRegisterMap.m_InparamsWhichCanBeMoved = ParseText("{ a = true }");
	KeyValues3 out2;
	out2.SetToEmptyTable();
	CKV3TransferSaveContext save2;
	save2.PushValue(&out2);
	SaveOutflowConnection(connection, &save2);
	save2.PopValue();
	EXPECT_EQ(out2.FindMemberNoHint("m_OutflowRegisterMap"), nullptr);

	// Missing targets read 0, not -1.
	KeyValues3 stored = ParseText("{ m_SourceOutflowName = \"OnDone\" m_OutflowRegisterMap = { m_Inparams = { x = 1 } } }");
	CPulse_OutflowConnection loaded;
	CKV3TransferLoadContext load;
	load.PushValue(&stored);
	LoadOutflowConnection(loaded, &load);
	load.PopValue();
	EXPECT_EQ(loaded.m_nDestChunk.m_Value, 0);
	EXPECT_EQ(loaded.m_nInstruction, 0);
	EXPECT_STREQ(loaded.m_SourceOutflowName.Get(), "OnDone");
	EXPECT_EQ(loaded.m_OutflowRegisterMap.m_Inparams.GetMemberInt("x"), 1);
	EXPECT_TRUE(loaded.m_OutflowRegisterMap.m_InparamsWhichCanBeMoved.IsNull());

	CPulse_ResumePoint point;
	CBufferString text;
	point.m_nDestChunk = 3;
	point.m_nInstruction = 7;
	DescribeResumePoint(point, text);
	EXPECT_STREQ(text.Get(), "JumpOrLeap( C3:I7 )");
	// An instruction of -1 means there is nowhere to go on, even with a chunk still set. The text
	// was not cleared in between, so DescribeResumePoint replaces what the buffer holds and does
	// not append.
	point.m_nInstruction = -1;
	DescribeResumePoint(point, text);
	EXPECT_STREQ(text.Get(), "Terminate()");

	PulseRegisterMap_t map;
	text.Clear();
	DescribeRegisterMap(text, map);
	EXPECT_STREQ(text.Get(), " in {} out {}");
	// Register numbers are read leniently: the string "2" becomes R2, and 3.9 below is cut to R3.
	// The movable set names "B" and still marks "b", because parameter names are matched without
	// regard to letter case.
	map.m_Inparams = ParseText("{ a = 1 b = \"2\" }");
	map.m_InparamsWhichCanBeMoved = ParseText("{ B = true }");
	map.m_Outparams = ParseText("{ retval = 3.9 }");
	text.Clear();
	DescribeRegisterMap(text, map);
	EXPECT_STREQ(text.Get(), " in { R1->a, R2*MOVE=>b } out { retval->R3 }");

	EXPECT_TRUE(PulseSymbolEquals(MakePulseSymbol("Name"), MakePulseSymbol("nAME")));
	EXPECT_FALSE(PulseSymbolEquals(MakePulseSymbol("Name"), MakePulseSymbol("Names")));
	EXPECT_EQ(PulseSymbolHash(PulseSymbol_t()), 0u);
	// Names that compare equal must also hash equal, or a hashed lookup would miss a name written
	// in other letter case.
	EXPECT_EQ(PulseSymbolHash(MakePulseSymbol("Name")), PulseSymbolHash(MakePulseSymbol("NAME")));
}

TEST(PulseInstructionText, FormsByCode)
{
	KeyValues3 stored = Fixture();
	CPulseGraphDef graph;
	testsupport::CLogCapture log;
	// Loaded only, with neither Prepare nor the test library registered, so the texts have to come
	// from the stored members. The library call below is still printed by its stored name.
	ASSERT_TRUE(graph.LoadFromKV3(stored));
	const CPulse_Chunk& chunk = *graph.GetChunk(0);
	using Code = PulseInstructionCode_t;
	struct Case_t
	{
		int32 m_nCode;
		int16 m_nReg0, m_nReg1, m_nReg2;
		int32 m_nOther; // the variable, binding or destination the code reads
		const char* m_pszText;
	};
	// Type suffixes do not show: ADD_STRING and ADD_GAMETIME_FLOAT print the same text. The last
	// two kinds of odd input differ as well: the end mark of the stored codes prints "[INVALID]",
	// while 200, which has no enumerator, prints its number.
	const Case_t cases[] = {
		{int32(Code::ADD_STRING), 0, 1, 2, -1, "Add R0 <- R1 + R2"},
		{int32(Code::ADD_GAMETIME_FLOAT), 0, 1, 2, -1, "Add R0 <- R1 + R2"},
		{int32(Code::MOD_INT), 0, 1, 2, -1, "Mod R0 <- R1 % R2"},
		{int32(Code::OR), 4, 0, 1, -1, "Or R4 <- R0 || R1"},
		{int32(Code::SCALE_INV_VEC2), 0, 1, 2, -1, "Scale INV R0 <- R1 / R2"},
		{int32(Code::SET_VAR_ARRAY_ELEMENT_1D), 0, 1, 2, 4, "SetVarArrayElement1D V4 (Offsets) [ R2 ] <- R0 R1"},
		{int32(Code::SET_VAR_OBSERVABLE), 3, -1, -1, 1, "SetVar V1 (Speed) <- R3 [*OBSERVABLE*]"},
		{int32(Code::GET_VAR_DETACH), 1, -1, -1, 0, "GetVar R1 <=MOVE*V0 (Counter)"},
		{int32(Code::JUMP), -1, -1, -1, 3, "Jump to Instr I3"},
		{int32(Code::CONVERT_VALUE), 4, 0, -1, -1, "Convert PVAL_BOOL R4 <- PVAL_INT R0"},
		{int32(Code::RETURN_VALUE), -1, -1, -1, -1, "[RETURN R-1]"},
		{int32(Code::LAST_SERIALIZED_CODE), -1, -1, -1, -1, "[INVALID]"},
		{int32(Code::CELL_INVOKE), -1, -1, -1, 1, "Invoke Cell0 [eid=30] 'Run' in {} out {}"},
		{int32(Code::LIBRARY_INVOKE), -1, -1, -1, 0, "Invoke Lib 'CTestFixtureLib::Twice' in { R2*MOVE=>value } out { retval->R3 }"},
		{int32(Code::GET_CONST), 0, -1, -1, 2, "GetConst R0 <- C2 (gate)"},
		{int32(Code::SET_BLACKBOARD_REFERENCE), 2, -1, -1, 0, "SetBlackboardReference BR0 (shared/harbour_state::HarbourState (60)) <- R2 "},
		{int32(Code::GET_DOMAIN_VALUE), 1, -1, -1, 0, "GetDomainValue R1 <- DV0 (EntityName 'north_gate' (PVAL_ENTITY_NAME))"},
		{200, -1, -1, -1, -1, "[***INVALID INSTRUCTION 200 ([unknown])***]\n"},
	};
	for (const Case_t& c : cases)
	{
		PGDInstruction_t instruction;
		instruction.m_nCode = Code(c.m_nCode);
		instruction.m_nReg0 = c.m_nReg0;
		instruction.m_nReg1 = c.m_nReg1;
		instruction.m_nReg2 = c.m_nReg2;
		// The one number is put into each of these index fields, and the code decides which field
		// is read. The others then hold a number meant for something else, which must not show in
		// the text.
		instruction.m_nVar = c.m_nOther;
		instruction.m_nInvokeBindingIndex = c.m_nOther;
		instruction.m_nDestInstruction = c.m_nOther;
		instruction.m_nConstIdx = int16(c.m_nOther);
		instruction.m_nDomainValueIdx = int16(c.m_nOther);
		instruction.m_nBlackboardReferenceIdx = int16(c.m_nOther);
		CBufferString text;
		AppendInstructionText(graph, chunk, instruction, text);
		EXPECT_STREQ(text.Get(), c.m_pszText) << c.m_nCode;
	}

	// A binding naming a cell the definition lacks.
	graph.m_InvokeBindings[1]->m_nCellIndex = 9;
	PGDInstruction_t invoke;
	invoke.m_nCode = Code::CELL_INVOKE;
	invoke.m_nInvokeBindingIndex = 1;
	CBufferString text;
	AppendInstructionText(graph, chunk, invoke, text);
	// Describing a broken binding must not fail: the cell index is printed as stored, the editor
	// ID falls back to -1, and the missing cell is named as such.
	EXPECT_STREQ(text.Get(), "Invoke Cell9 [eid=-1] NULL CELL 'Run' in {} out {}");
}

TEST(PulseBindings, RegistryFindsFunctionsByQualifiedName)
{
	EXPECT_EQ(FindPulseBindingFunction("CTestFixtureLib::Twice"), nullptr);
	{
		RegisteredLibrary_t library;
		// The head of the list is the record registered last, and it is the test's own object, not
		// a copy.
		EXPECT_EQ(GetPulseBindingRegistry(), &g_TestFixtureLib);
		EXPECT_EQ(FindPulseBindingFunction("CTestFixtureLib::Twice"), &kTwice);
		// Qualified names are matched exactly, letter case included, unlike the variable and
		// symbol names elsewhere in these tests.
		EXPECT_EQ(FindPulseBindingFunction("ctestfixturelib::twice"), nullptr);
		EXPECT_EQ(FindPulseBindingMethod("CTestFixtureLib", "Twice"), &kTwice);
		EXPECT_EQ(FindPulseBindingMethod("CTestFixtureLib", "Thrice"), nullptr);
	}
	// Leaving the block ran the destructor of RegisteredLibrary_t, so the name must be gone again.
	EXPECT_EQ(FindPulseBindingFunction("CTestFixtureLib::Twice"), nullptr);
}

TEST(PulseGraphDef, InterfaceEntriesAndDomainValues)
{
	KeyValues3 stored = Fixture();
	CPulseGraphDef graph;
	testsupport::CLogCapture log;
	ASSERT_TRUE(graph.LoadFromKV3(stored));

	CUtlVector<PulseGraphInterfaceEntry_t> entries;
	graph.GetGraphInterfaceEntries(entries);
	// The order is fixed: the output is entry 0, the seven variables are entries 1 to 7, and the
	// connection is entry 8. Variable 1, "Speed", is therefore entry 2.
	ASSERT_EQ(entries.Count(), 1 + 7 + 1); // the output, the variables, the connection (base cells add none)
	EXPECT_EQ(entries[0].m_nKind, 1);
	EXPECT_STREQ(entries[0].m_Name.Get(), "OnOpened");
	EXPECT_TRUE(entries[0].m_bIsPublic);
	ASSERT_EQ(entries[0].m_Args.Count(), 1);
	EXPECT_STREQ(entries[0].m_Args[0].m_Name.Get(), "Who");
	// The name keeps its spelling for display, but its token equals that of the lower-case form,
	// so members are matched without regard to letter case.
	EXPECT_EQ(entries[0].m_Args[0].m_Name.GetToken(), KV3MemberToken("who"));
	EXPECT_STREQ(entries[0].m_Args[0].m_pszDescription, "The opener");
	EXPECT_EQ(entries[2].m_nKind, 2);
	EXPECT_STREQ(entries[2].m_Name.Get(), "Speed");
	EXPECT_STREQ(entries[2].m_pszDescription, "");
	EXPECT_TRUE(entries[2].m_bIsObservable);
	EXPECT_EQ(entries[2].m_DefaultValue.GetDouble(), 1.5);
	EXPECT_EQ(entries[8].m_nKind, 3);
	EXPECT_STREQ(entries[8].m_pszDescription, "OnOpened");
	EXPECT_STREQ(entries[8].m_TargetInput.Get(), "Trigger");

	CUtlVector<const char*> names;
	graph.GetDomainValuesOfType(PulseDomainValueType_t::ENTITY_NAME, names);
	ASSERT_EQ(names.Count(), 1);
	EXPECT_STREQ(names[0], "north_gate");
	// Emptied first, so the count of 0 below speaks for the second query alone.
	names.RemoveAll();
	graph.GetDomainValuesOfType(PulseDomainValueType_t::PANEL_ID, names);
	EXPECT_EQ(names.Count(), 0);
}

// A blackboard's resource name is stored normalised as any resource name is; a name the fix-up refuses (a full
// path, a name without extension) is stored empty, never as it came.
TEST(PulseGraphDef, BlackboardResourceNamesAreStoredNormalised)
{
	struct Case_t
	{
		const char* m_pszHandleName;
		const char* m_pszStored;
	};
	// Accepted names come out in lower case with forward slashes and keep their extension.
	const Case_t cases[] = {
		{"Shared\\Boards\\Harbour.ZPULSE", "shared/boards/harbour.zpulse"},
		{"Shared/Board.VPULSE", "shared/board.vpulse"},
		{"/home/maker/boards/harbour.zpulse", ""},
		{"shared/boards/harbour", ""},
		{"", ""},
	};
	for (const Case_t& c : cases)
	{
		// The handle is built by hand from a name record and a handle record, both on the stack,
		// so no resource has to be loaded. The two records are declared before the definition and
		// so outlive its reference to them.
		ResourceNameRecord_t name;
		name.m_pszName = c.m_pszHandleName;
		ResourceHandleRecord_t handle;
		handle.m_pName = &name;
		handle.m_nRefCount = 2; // the test's own reference outlives the definition's
		CPulseGraphDef graph;
		CPulse_BlackboardReference& reference = graph.m_BlackboardReferences[graph.m_BlackboardReferences.AddToTail()];
		reference.m_hBlackboardResource = &handle;
		KeyValues3 saved;
		CUtlString error;
		testsupport::CLogCapture log;
		ASSERT_TRUE(graph.SaveToKV3(&saved, &error)) << error.Get();
		const KeyValues3* stored = Element(saved, "m_BlackboardReferences", 0)->FindMemberNoHint("m_hBlackboardResource");
		ASSERT_NE(stored, nullptr) << c.m_pszHandleName;
		// Even a refused, empty name is still stored as a resource reference and not as a plain
		// string.
		EXPECT_EQ(stored->GetSubType(), KV3_SUBTYPE_RESOURCE) << c.m_pszHandleName;
		EXPECT_STREQ(stored->GetString(), c.m_pszStored) << c.m_pszHandleName;
	}
}

TEST(PulseGraphDef, CellsOfClassesThatAreNotCellsAreRefusedByTheLoad)
{
	// Two different faults in one list: a registered class that is not a cell, and an entry with
	// no class key. Both are reported, one to a line, so the load goes on after the first.
	KeyValues3 stored = ParseText("{ m_Cells = [ { _class = \"CPulseGraphDef\" }, { m_nEditorNodeID = 3 } ] }");
	CPulseGraphDef graph;
	CUtlString error;
	testsupport::CLogCapture log;
	EXPECT_FALSE(graph.LoadFromKV3(stored, &error));
	EXPECT_STREQ(error.Get(), "m_Cells[0]: Class 'CPulseGraphDef' is not derived from 'CPulseCell_Base'\n"
							  "m_Cells[1]: Tried to load a polymorphic pointer with no '_class' key");
	// Refused entries keep their place as null, so the indexes of the cells after them would not
	// shift.
	ASSERT_EQ(graph.m_Cells.Count(), 2);
	EXPECT_EQ(graph.m_Cells[0], nullptr);
	EXPECT_EQ(graph.m_Cells[1], nullptr);
}

// These cell bases are made only through their derived cells; a stored graph naming one is refused by class name
// rather than stopping the program.
TEST(PulseGraphDef, CellsOfBaseClassesAreRefusedByName)
{
	for (const char* name : {"CPulseCell_BaseYieldingInflow", "CPulseCell_BaseLerp", "CPulseCell_BaseState"})
	{
		KeyValues3 stored = ParseText((std::string("{ m_Cells = [ { _class = \"") + name + "\" } ] }").c_str());
		CPulseGraphDef graph;
		CUtlString error;
		testsupport::CLogCapture log;
		EXPECT_FALSE(graph.LoadFromKV3(stored, &error)) << name;
		// The reason differs from that for a class that is no cell at all: these classes pass the
		// check on their base, and it is making the instance that fails.
		EXPECT_EQ(std::string(error.Get()), std::string("m_Cells[0]: Failed to allocate an instance of class '") + name + "'");
		ASSERT_EQ(graph.m_Cells.Count(), 1);
		EXPECT_EQ(graph.m_Cells[0], nullptr);
	}
}

namespace
{
// A cell whose alignment the heap of a class binding does not promise: its binding allows allocation, yet an
// instance may not be made.
class CTestOverAlignedCell : public CPulseCell_Base
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CTestOverAlignedCell);
	const char* GetClassNameText() const override { return "CTestOverAlignedCell"; }
	// Aligning this member raises the alignment of the whole class to 32 bytes, which is what
	// makes an allocation of it fail.
	alignas(32) float m_Lanes[8] = {};
};
} // namespace

// Registers the class by name so that stored text can refer to it. The base entry is needed as
// well: without it the load would refuse the class as not derived from CPulseCell_Base, and the
// allocation would never be tried.
SCHEMA_BEGIN_CLASS(CTestOverAlignedCell)
SCHEMA_BASE(CPulseCell_Base)
SCHEMA_END_CLASS()

// A stored graph may name any registered cell; one that cannot be made is refused by name, not a fatal stop.
TEST(PulseGraphDef, CellsThatCannotBeMadeAreRefusedByName)
{
	KeyValues3 stored = ParseText("{ m_Cells = [ { _class = \"CTestOverAlignedCell\" m_nEditorNodeID = 2 } ] }");
	CPulseGraphDef graph;
	CUtlString error;
	testsupport::CLogCapture log;
	EXPECT_FALSE(graph.LoadFromKV3(stored, &error));
	EXPECT_STREQ(error.Get(), "m_Cells[0]: Failed to allocate an instance of class 'CTestOverAlignedCell'");
	ASSERT_EQ(graph.m_Cells.Count(), 1);
	EXPECT_EQ(graph.m_Cells[0], nullptr);
	// Nor does asking for its class defaults stop the program: it has none.
	EXPECT_EQ(GetPulseCellClassDefaults(CTestOverAlignedCell::Schema_StaticBinding()), nullptr);
}

TEST(PulseGraphDef, RegisterBlocksConstructCopyAndDestroyTheirValues)
{
	CPulseGraphDef graph;
	CPulse_Chunk* chunk = new CPulse_Chunk;
	graph.m_Chunks.AddToTail(chunk);
	// The infos are added for registers 2, 1 and 0 in turn, so the bool is register 2, the string
	// register 1 and the int register 0.
	const int32 kinds[] = {PVAL_BOOL, PVAL_STRING, PVAL_INT};
	for (int r = 0; r < 3; ++r)
	{
		CPulse_RegisterInfo& info = chunk->m_Registers[chunk->m_Registers.AddToTail()];
		info.m_nReg = int16(2 - r); // described out of order: the offsets follow the register numbers
		info.m_Type = CPulseValueFullType(kinds[r]);
	}
	PGDInstruction_t halt;
	halt.m_nCode = PulseInstructionCode_t::RETURN_VOID;
	chunk->m_Instructions.AddToTail(halt);
	CUtlString error;
	ASSERT_TRUE(graph.Prepare(&error)) << error.Get();
	ASSERT_EQ(chunk->m_RegisterOffsets.Count(), 3);
	EXPECT_EQ(chunk->m_RegisterOffsets[0].m_Value, 0); // the int
	// The int ends at byte 4, and the string moves up to the next multiple of 8. It takes 8 bytes,
	// which puts the bool at 16.
	EXPECT_EQ(chunk->m_RegisterOffsets[1].m_Value, 8); // the string, pointer-aligned
	EXPECT_EQ(chunk->m_RegisterOffsets[2].m_Value, 16); // the bool

	std::vector<uint8> a(size_t(chunk->m_nRegisterBlockSize)), b(size_t(chunk->m_nRegisterBlockSize));
	// Both blocks are constructed before anything is loaded or copied, because the string register
	// needs a live value to be assigned to; zeroed bytes are not enough.
	chunk->ConstructRegisters(a.data());
	chunk->ConstructRegisters(b.data());
	const CPulseValueFullType text(PVAL_STRING);
	KeyValues3 stored;
	stored.SetString("harbour");
	CKV3TransferLoadContext load;
	load.PushValue(&stored);
	text.LoadValueFromKV3(a.data() + 8, &load);
	load.PopValue();
	ASSERT_TRUE(load.IsOk()) << load.GetErrorText().Get();
	chunk->CopyRegisters(a.data(), b.data());
	EXPECT_TRUE(text.ValuesEqual(a.data() + 8, b.data() + 8));
	chunk->DestructRegisters(a.data());
	chunk->DestructRegisters(b.data()); // the copy owns its own text: no double free, no leak
}

namespace
{
// A concrete waiting cell, as the later cells derive them.
class CTestLerpCell : public CPulseCell_BaseLerp
{
public:
	// Adds no members to its base. It exists because the base cannot be made by itself, so its
	// stored form can only be seen through a derived class.
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CTestLerpCell);
	const char* GetClassNameText() const override { return "CTestLerpCell"; }
};
} // namespace

SCHEMA_BEGIN_CLASS(CTestLerpCell)
SCHEMA_BASE(CPulseCell_BaseLerp)
SCHEMA_END_CLASS()

TEST(PulseCell, LerpCellsKeepTheirWakeResumePoint)
{
	const KeyValues3* defaults = GetPulseCellClassDefaults(CTestLerpCell::Schema_StaticBinding());
	ASSERT_NE(defaults, nullptr);
	EXPECT_EQ(ToText(*defaults), "{\n\t_class = \"CTestLerpCell\"\n\tm_nEditorNodeID = -1\n\tm_WakeResume =\n\t{\n"
								 "\t\tm_SourceOutflowName = \"\"\n\t\tm_nDestChunk = -1\n\t\tm_nInstruction = -1\n\t}\n}\n");
	// The base has no defaults, since no instance of it can be made to save them from.
	EXPECT_EQ(GetPulseCellClassDefaults(CPulseCell_BaseLerp::Schema_StaticBinding()), nullptr);

	KeyValues3 stored = ParseText("{ m_Cells = [ { _class = \"CTestLerpCell\" m_nEditorNodeID = 4 "
								  "m_WakeResume = { m_SourceOutflowName = \"OnWake\" m_nDestChunk = 2 m_nInstruction = 5 } },"
								  " { _class = \"CTestLerpCell\" } ] }");
	CPulseGraphDef graph;
	CUtlString error;
	ASSERT_TRUE(graph.LoadFromKV3(stored, &error)) << error.Get();
	// A static_cast is enough here, because the stored text above fixes the class of both cells.
	const auto* lerp = static_cast<const CTestLerpCell*>(graph.GetCell(0));
	EXPECT_EQ(lerp->m_WakeResume.m_nDestChunk.m_Value, 2);
	EXPECT_EQ(lerp->m_WakeResume.m_nInstruction, 5);
	EXPECT_STREQ(lerp->m_WakeResume.m_SourceOutflowName.Get(), "OnWake");
	// Missing: the class default, an unconnected resume point.
	const auto* bare = static_cast<const CTestLerpCell*>(graph.GetCell(1));
	// With the whole member left out, the targets keep the class default of -1. That differs from
	// a connection that is stored without its targets, which reads them as 0.
	EXPECT_FALSE(bare->m_WakeResume.IsConnected());
	EXPECT_EQ(bare->m_WakeResume.m_nDestChunk.m_Value, -1);
	// The class named here is neither the cell's own nor its direct base CPulseCell_BaseLerp, so
	// the check has to climb more than one level.
	EXPECT_TRUE(graph.GetCell(0)->IsSchemaClass("CPulseCell_BaseYieldingInflow"));
}
