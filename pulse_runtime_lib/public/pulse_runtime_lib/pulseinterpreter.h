// The instruction interpreter: register access of a frame, the passing of named values between argument lists
// and registers, the execution of one instruction, and the warning output of a running graph.
#pragma once

#include <pulse_runtime_lib/pulseids.h>

class CPulseArgumentList;
class CPulseExecCursor;
class CPulseGraphDef;
class CPulseVariant;
class CPulse_InvokeBinding;
class KeyValues3;
class PulseExecFrame;
struct PGDInstruction_t;

// One step with the meaning its code gives it; codes past the last one do nothing.
void ExecutePulseInstruction(CPulseExecCursor* cursor, const CPulseGraphDef* graph, const PGDInstruction_t& instr);

// Whether executing the code may run code outside the interpreter (cells, functions, other cursors, the instance's
// variable writes, the Pulse system); the typed arithmetic, comparisons, jumps and register moves never do.
bool PulseInstructionMayCallOut(PulseInstructionCode_t code);

// Warnings of a running graph: to the active execution log when there is one, else on the "Pulse" channel
// followed by a separate line end.
void ReportPulseWarning(const char* format, ...) PLINTH0_PRINTF(1, 2);

// Stores the variant into the register when its value fits the register's type or converts to it; a register
// the frame lacks, or a value that neither fits nor converts, leaves everything unchanged.
void StoreVariantInRegister(PulseExecFrame& frame, int32 reg, const CPulseVariant& value);
// For each member (name -> register) of the map: the list's own value of that name goes into the register.
// Register numbers the chunk lacks are skipped.
void WriteArgumentsToRegisters(PulseExecFrame& frame, const KeyValues3& outparams, const CPulseArgumentList* values);
// For each member (name -> register) of the map: the register's value goes into the list, by the binding's
// parameter positions when a binding is given, else by order.
void ReadRegistersIntoArguments(PulseExecFrame& frame, const KeyValues3& inparams, const CPulse_InvokeBinding* binding,
	CPulseArgumentList* out);
