// One instruction of a graph chunk: its code, operands and the two runtime-only words preparation fills in.
#pragma once

#include <plinth0/utlvector.h>
#include <pulse_runtime_lib/pulseids.h>
#include <pulse_runtime_lib/pulseoutflow.h>

class CKV3TransferLoadContext;
class CKV3TransferSaveContext;
class KeyValues3;

struct PGDInstruction_t
{
	DECLARE_SCHEMA_CLASS(PGDInstruction_t);

	PulseInstructionCode_t m_nCode = PulseInstructionCode_t::INVALID; // set by the creator
	PulseRuntimeVarIndex_t m_nVar;
	PulseRuntimeRegisterIndex_t m_nReg0;
	PulseRuntimeRegisterIndex_t m_nReg1;
	PulseRuntimeRegisterIndex_t m_nReg2;
	PulseRuntimeInvokeIndex_t m_nInvokeBindingIndex;
	PulseRuntimeChunkIndex_t m_nChunk;
	int32 m_nDestInstruction = 0;
	PulseRuntimeCallInfoIndex_t m_nCallInfoIndex;
	PulseRuntimeConstantIndex_t m_nConstIdx;
	PulseRuntimeDomainValueIndex_t m_nDomainValueIdx;
	PulseRuntimeBlackboardReferenceIndex_t m_nBlackboardReferenceIdx;
	// Runtime only, never stored: the resolved invoke target, and the constant's address (GET_CONST) or the
	// constant itself (GET_CONST_INLINE_STORAGE).
	const void* m_pInvokeTarget = nullptr;
	alignas(8) uint8 m_ConstantStorage[8] = {};

	// All twelve members into the current table, in order.
	void SaveToKV3(CKV3TransferSaveContext* context) const;
	// The table of a default instruction, built once.
	static const KeyValues3* GetKV3ClassDefaults();
};

// Outflows of a node that are only known when the graph is built.
struct PulseNodeDynamicOutflows_t
{
	DECLARE_SCHEMA_CLASS(PulseNodeDynamicOutflows_t);

	struct DynamicOutflow_t
	{
		DECLARE_SCHEMA_CLASS(DynamicOutflow_t);

		CGlobalSymbol m_OutflowID;
		CPulse_OutflowConnection m_Connection;

		// "m_OutflowID" (the empty text for the null name) and "m_Connection" into the current table.
		void SaveToKV3(CKV3TransferSaveContext* context) const;
		void LoadFromKV3(CKV3TransferLoadContext* context);
		static const KeyValues3* GetKV3ClassDefaults();
	};

	CUtlVector<DynamicOutflow_t> m_Outflows;

	// "m_Outflows": an array of the outflows' tables.
	void SaveToKV3(CKV3TransferSaveContext* context) const;
	void LoadFromKV3(CKV3TransferLoadContext* context);
	static const KeyValues3* GetKV3ClassDefaults();
};
