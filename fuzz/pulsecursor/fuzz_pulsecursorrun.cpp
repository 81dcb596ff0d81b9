// Fuzzed instruction streams: the bytes become the instructions of two chunks over a fixed set of registers,
// variables, constants and a call, written as a stored graph; it is loaded and prepared, and when preparation accepts
// it every chunk is run by a cursor under the run guard. No crash, leak or hang.
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/logging.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulsegraphdef.h>

#include <string>
#include <vector>

namespace
{
// Turns the input bytes into the text of a stored graph, loads and prepares it, and runs its two
// chunks one after the other on one instance. The instance serves the graph's variables from a
// single byte buffer; most of its other host calls are stubs that answer null, zero or nothing.
// The graph has to be prepared before the instance is built, because the constructor reads its
// data layout, and has to outlive it, because the destructor calls back through the raw pointer.
class CFuzzInstance final : public IPulseCursorInstance
{
public:
	explicit CFuzzInstance(const CPulseGraphDef* graph) : m_pGraph(graph)
	{
		// The 16 spare bytes keep data() non-null even for an empty layout. The buffer is not
		// resized again, so pointers handed out by GetVariableStorage stay valid while the
		// instance lives.
		m_Data.resize(size_t(graph->GetInstanceDataLayout().m_nSize) + 16);
		graph->ConstructInstanceData(m_Data.data());
		const KeyValues3* const none[5] = {};
		CKV3TransferLoadContext context;
		graph->LoadInstanceData(m_Data.data(), none, &context);
	}
	// Pairs with ConstructInstanceData; the body runs before m_Data is freed, so the values are
	// destroyed while their memory still exists.
	~CFuzzInstance() { m_pGraph->DestructInstanceData(m_Data.data()); }

	CBasePulseGraphInstance* GetBaseGraphInstance() override { return nullptr; }
	const CPulseGraphDef* GetGraphDef() const override { return m_pGraph; }
	const void* GetDefinitionHandle() const override { return m_pGraph; }
	PulseGraphInstanceID_t GetInstanceID() const override { return 1u; }
	PulseSymbol_t GetDomainIdentifier() override { return {}; }
	PulseCursorID_t AllocateCursorId() override { return m_nNext++; }
	CPulseExecCursor* CreateCursor(CPulseExecCursor* originator) override
	{
		return new CPulseExecCursor(this, originator);
	}
	void AddSuspendedCursor(CPulseExecCursor* cursor) override { m_Suspended.push_back(cursor); }
	void RemoveSuspendedCursor(CPulseExecCursor* cursor) override
	{
		// Takes out the first match only and keeps the order of the rest; a cursor that is not
		// listed changes nothing.
		for (size_t i = 0; i < m_Suspended.size(); ++i)
			if (m_Suspended[i] == cursor)
			{
				m_Suspended.erase(m_Suspended.begin() + long(i));
				return;
			}
	}
	CPulseExecCursor* FindSuspendedCursor(PulseCursorID_t) const override { return nullptr; }
	IPulseDebugListener* GetDebugListener() const override { return nullptr; }
	float GetCurrentTime(PulseSymbol_t*) override { return 0.0f; }
	// Neither report counts as a failure: the run simply goes on to the ReleaseIfFinished check.
	void OnRunawayCursorCreation(CPulseExecCursor*, int32) override {}
	void OnInfiniteLoop(CPulseExecCursor*, int32) override {}
	bool IsPoisoned() const override { return false; }
	void* GetVariableStorage(PulseRuntimeVarIndex_t var) override
	{
		// Null means an unknown index or a variable without a place in the instance data.
		// WriteVariable then drops the write and ReadVariable returns false without touching its
		// output.
		const CPulse_Variable* v = m_pGraph->GetVariable(var);
		if (!v || v->m_nInstanceDataOffset.m_Value == PULSE_NO_STATE_OFFSET)
			return nullptr;
		return m_Data.data() + v->m_nInstanceDataOffset.m_Value;
	}
	void WriteVariable(PulseRuntimeVarIndex_t var, const void* value, CPulseExecCursor*) override
	{
		// The copy uses the variable's own type, so value must point to a value of that type.
		if (void* storage = GetVariableStorage(var))
			m_pGraph->GetVariableType(var)->CopyValue(value, storage);
	}
	void WriteVariableArrayElement(PulseRuntimeVarIndex_t, const void*, int32, CPulseExecCursor*) override {}
	void DetachVariable(PulseRuntimeVarIndex_t) override {}
	bool ReadVariable(PulseRuntimeVarIndex_t var, CPulseVariant& out) override
	{
		const void* storage = GetVariableStorage(var);
		if (!storage)
			return false;
		out.SetValue(*m_pGraph->GetVariableType(var), storage);
		return true;
	}
	void* GetDomainValueStorage(const CPulse_DomainValue&) override { return nullptr; }
	bool ResolveDomainValue(const CPulse_DomainValue&, void*) override { return false; }
	IPulseGameBlackboard* FindGameBlackboard(const PulseSymbol_t&) override { return nullptr; }
	void MarkCursorRetired(CPulseExecCursor*) override {}
	void MarkTagAdded(CPulseExecCursor*, const char*) override {}
	void MarkTagRemoved(CPulseExecCursor*, const char*) override {}
	void MarkRequirementResult(CPulseExecCursor*, PulseDocNodeID_t, bool) override {}

	const CPulseGraphDef* m_pGraph;
	std::vector<uint8> m_Data;
	std::vector<CPulseExecCursor*> m_Suspended;
	int32 m_nNext = 1;
};

// Both chunks get these same eight registers, which is why Chunk draws register operands with a
// count of 8.
const char* const kRegisters = R"(
	m_Registers = [
		{ m_nReg = 0 m_Type = "PVAL_INT" m_OriginName = "a" m_nWrittenByInstruction = -1 },
		{ m_nReg = 1 m_Type = "PVAL_INT" m_OriginName = "b" m_nWrittenByInstruction = -1 },
		{ m_nReg = 2 m_Type = "PVAL_FLOAT" m_OriginName = "f" m_nWrittenByInstruction = -1 },
		{ m_nReg = 3 m_Type = "PVAL_BOOL" m_OriginName = "c" m_nWrittenByInstruction = -1 },
		{ m_nReg = 4 m_Type = "PVAL_VEC3" m_OriginName = "v" m_nWrittenByInstruction = -1 },
		{ m_nReg = 5 m_Type = "PVAL_STRING" m_OriginName = "s" m_nWrittenByInstruction = -1 },
		{ m_nReg = 6 m_Type = "PVAL_ARRAY:PVAL_INT" m_OriginName = "list" m_nWrittenByInstruction = -1 },
		{ m_nReg = 7 m_Type = "PVAL_COLOR_RGB" m_OriginName = "rgb" m_nWrittenByInstruction = -1 } ])";

// Maps a byte onto count + 1 values so that "none" (-1) is drawn too. With count 8, byte 8 gives
// 7, byte 9 wraps to -1 and byte 255 gives 2.
int32 Operand(uint8 byte, int32 count)
{
	return int32(byte % uint32(count + 1)) - 1; // -1 .. count-1
}

// Six bytes an instruction: code, three registers, a destination and an index for the other operands.
std::string Chunk(const uint8* data, size_t count, int32 chunkCount)
{
	std::string t = "{ m_Instructions = [\n";
	const int32 n = int32(count);
	for (int32 i = 0; i < n; ++i)
	{
		// Reads b[0] to b[5], so the caller must supply count * 6 bytes.
		const uint8* b = data + size_t(i) * 6;
		const char* name = PulseInstructionCodeName(b[0] % PULSE_INSTRUCTION_CODE_COUNT);
		const int32 extra = Operand(b[5], 4);
		t += "{ m_nCode = \"" + std::string(name ? name : "NOP") + "\"";
		t += " m_nReg0 = " + std::to_string(Operand(b[1], 8)) + " m_nReg1 = " + std::to_string(Operand(b[2], 8)) +
			 " m_nReg2 = " + std::to_string(Operand(b[3], 8));
		// The range is -1 to n, and n is the index of the closing RETURN_VOID, so a jump can land
		// on it.
		t += " m_nDestInstruction = " + std::to_string(Operand(b[4], n + 1));
		// One byte feeds four operands. With b[5] = 5 and two chunks, m_nChunk is 1, m_nVar and
		// m_nConstIdx are -1, and m_nCallInfoIndex is 0.
		t += " m_nChunk = " + std::to_string(Operand(b[5], chunkCount)) + " m_nVar = " + std::to_string(extra);
		t += " m_nConstIdx = " + std::to_string(extra) + " m_nCallInfoIndex = " + std::to_string(Operand(b[5], 1));
		t += " },\n";
	}
	// Added whatever the input, so a chunk built from no bytes still has one instruction.
	t += "{ m_nCode = \"RETURN_VOID\" } ]";
	t += kRegisters;
	t += "\n m_InstructionEditorIDs = [ ";
	// Runs to n inclusive: the closing return needs an editor ID as well.
	for (int32 i = 0; i <= n; ++i)
		t += std::to_string(100 + i) + ", ";
	return t + "] },\n";
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const bool s_bQuiet = [] {
		LoggingSystem_PushLoggingState(false, true);
		return true;
	}();
	(void)s_bQuiet;
	// Leftover bytes that do not fill an instruction are ignored. 20 bytes make 3 instructions, 1
	// for the first chunk and 2 for the second.
	const size_t count = size / 6 > 128 ? 128 : size / 6;
	const size_t first = count / 2;
	std::string text = "{ m_DomainIdentifier = \"BaseDomain\" m_Chunks = [\n";
	text += Chunk(data, first, 2);
	text += Chunk(data + first * 6, count - first, 2);
	// The counts here must match Chunk's operand ranges: four variables, four constants and one
	// call info. The call maps registers 0 and 1, both PVAL_INT in kRegisters.
	text += R"(]
	m_Cells = [ { _class = "CPulseCell_BaseFlow" m_nEditorNodeID = 50 } ]
	m_Vars = [ { m_Name = "N" m_Type = "PVAL_INT" m_DefaultValue = 3 },
		{ m_Name = "F" m_Type = "PVAL_FLOAT" m_DefaultValue = 1.5 m_bIsObservable = true },
		{ m_Name = "L" m_Type = "PVAL_ARRAY:PVAL_INT" m_DefaultValue = [ 1, 2, 3 ] },
		{ m_Name = "S" m_Type = "PVAL_STRING" m_DefaultValue = "text" } ]
	m_CallInfos = [ { m_PortName = "Call" m_nEditorNodeID = 50 m_RegisterMap = { m_Inparams = { a = 0 } m_Outparams = { retval = 1 } } m_CallMethodID = 50 m_nSrcChunk = 0 m_nSrcInstruction = 0 } ]
	m_Constants = [ { m_Type = "PVAL_INT" m_Value = 7 }, { m_Type = "PVAL_FLOAT" m_Value = 2.5 },
		{ m_Type = "PVAL_STRING" m_Value = "x" }, { m_Type = "PVAL_VEC3" m_Value = [ 1.0, 2.0, 3.0 ] } ] })";
	KeyValues3 stored;
	CUtlString error;
	if (!LoadKV3Text_NoHeader(&stored, &error, text.c_str()))
		std::abort(); // the text is ours
	CPulseGraphDef graph;
	if (!graph.LoadFromKV3(stored, &error) || !graph.Prepare(&error))
		return 0;
	CFuzzInstance instance(&graph);
	// Both chunks share the instance, so the second one sees the variable values the first left
	// behind.
	for (int32 chunk = 0; chunk < 2; ++chunk)
	{
		// Nothing here deletes the cursor; ReleaseIfFinished is its only release, so it must not
		// be used after that call.
		auto* cursor = new CPulseExecCursor(&instance);
		cursor->RunCursor(chunk, 0);
		if (!cursor->ReleaseIfFinished())
			std::abort(); // nothing here yields
	}
	return 0;
}
