// One-line human-readable form of an instruction, as the graph dump prints it: R register, V variable, C chunk or
// constant, I instruction, DV domain value, BR blackboard reference.
#pragma once

#include <pulse_runtime_lib/pulseids.h>

class CBufferString;
class CPulseGraphDef;
class CPulse_Chunk;
struct PGDInstruction_t;

// Appends the text; only an invalid code ends with a line end.
void AppendInstructionText(const CPulseGraphDef& graph, const CPulse_Chunk& chunk, const PGDInstruction_t& instruction,
	CBufferString& out);
void AppendSetVarText(const CPulseGraphDef& graph, const CPulse_Chunk& chunk, const PGDInstruction_t& instruction,
	CBufferString& out);
// The generic code a typed arithmetic, comparison, scale or element-access code was made from (preparation makes
// them from operand types); every other code is its own.
PulseInstructionCode_t GetGenericInstructionCode(int32 code);
