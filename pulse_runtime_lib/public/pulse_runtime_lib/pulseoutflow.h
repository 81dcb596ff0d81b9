// Where a cell's outflow or a resumed cursor continues: outflow connections, their register maps and resume
// points, with their KeyValues3 forms; and the symbol operations every Pulse record shares.
#pragma once

#include <keyvalues3/keyvalues3.h>
#include <pulse_runtime_lib/pulseids.h>

class CBufferString;
class CKV3TransferLoadContext;
class CKV3TransferSaveContext;

// ---- symbols: compared and hashed by their case-insensitive part, never by text ----

// Interns the text both ways into out; returns the case-sensitive text.
const char* MakePulseSymbol(PulseSymbol_t& out, const char* text);
bool PulseSymbolEquals(const PulseSymbol_t& a, const PulseSymbol_t& b);
// The identity of the symbol's case-insensitive part, for sorted indexes: equal exactly when PulseSymbolEquals is.
// Null for the empty symbol, whose text is "" from whichever copy of the literal its caller saw.
inline const char* PulseSymbolKey(const PulseSymbol_t& symbol)
{
	return symbol.m_CaseInsensitive.IsValid() ? symbol.m_CaseInsensitive.Get() : nullptr;
}
// The case-insensitive table's hash of the text; 0 for the empty symbol.
uint32 PulseSymbolHash(const PulseSymbol_t& symbol);
void CopyPulseSymbol(PulseSymbol_t& target, const PulseSymbol_t& origin);

// A member name that owns its text: token, text.
class CKV3MemberNameWithStorage
{
public:
	CKV3MemberNameWithStorage() = default;
	explicit CKV3MemberNameWithStorage(const char* text) { Set(text); }
	void Set(const char* text);
	const char* Get() const { return m_Storage.Get(); }
	uint32 GetToken() const { return m_nToken; }
	bool IsEmpty() const { return m_Storage.IsEmpty(); }
	KV3MemberName_t AsMemberName() const { return KV3MemberName_t(m_nToken, -1, m_Storage.Get()); }

private:
	uint32 m_nToken = 0;
	CUtlString m_Storage;
};

// How named values travel between an outflow and the registers of its destination chunk. Each member starts
// null; the tables map a name to a register number.
struct PulseRegisterMap_t
{
	KeyValues3 m_Inparams;
	KeyValues3 m_InparamsWhichCanBeMoved; // names whose values may be moved; null when none
	KeyValues3 m_Outparams;

	bool IsEmpty() const { return m_Inparams.IsNull() && m_Outparams.IsNull(); }
};

struct CPulse_OutflowConnection
{
	// Both -1: unconnected; taking it ends the cursor's current flow.
	bool IsConnected() const { return m_nDestChunk.m_Value != -1 && m_nInstruction != -1; }

	PulseSymbol_t m_SourceOutflowName;
	PulseRuntimeChunkIndex_t m_nDestChunk = -1;
	int32 m_nInstruction = -1;
	PulseRegisterMap_t m_OutflowRegisterMap;
};

// Where a yielded cursor continues when it is resumed.
struct CPulse_ResumePoint : CPulse_OutflowConnection
{
};

// Stored forms. A missing "m_nDestChunk" or "m_nInstruction" reads as 0.
void SaveOutflowConnection(const CPulse_OutflowConnection& connection, CKV3TransferSaveContext* context);
void LoadOutflowConnection(CPulse_OutflowConnection& connection, CKV3TransferLoadContext* context);
// Makes the member a table holding the map's three members; a null value without a map.
void SaveRegisterMap(const PulseRegisterMap_t* map, const KV3MemberName_t& member, CKV3TransferSaveContext* context);
// The three members into / from the current table.
void SaveRegisterMapMembers(const PulseRegisterMap_t& map, CKV3TransferSaveContext* context);
void LoadRegisterMap(PulseRegisterMap_t& map, CKV3TransferLoadContext* context);

// "JumpOrLeap( C%d:I%d )", or "Terminate()" when either target is -1.
void DescribeResumePoint(const CPulse_ResumePoint& point, CBufferString& out);
// A register number in a map: ints as they are, bools 0/1, doubles truncated, decimal strings parsed, else 0.
int32 ReadRegisterMapNumber(const KeyValues3& value);
