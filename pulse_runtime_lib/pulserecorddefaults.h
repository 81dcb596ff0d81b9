// Class-defaults tables of the runtime's plain records: a default-constructed record saved once, by the record's
// own save routine, into a private context kept for the life of the process (thread-safe on first use).
#pragma once

#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3transfercontext.h>

template <class T, void (*Save)(const T&, CKV3TransferSaveContext*)>
const KeyValues3* PulseRecordClassDefaults()
{
	static CKeyValues3Context s_Context;
	static const KeyValues3* s_pTable = [] {
		KeyValues3* root = s_Context.Root();
		root->SetToEmptyTable();
		CKV3TransferSaveContext context;
		context.PushValue(root);
		const T record = T();
		Save(record, &context);
		context.PopValue();
		if (!context.IsOk())
			root->SetToNull();
		return root;
	}();
	return s_pTable;
}

// A record's table by class name, one getter per record.
struct PulseRecordDefaults_t
{
	const char* m_pszClass;
	const KeyValues3* (*m_pfnGet)();
};

struct PulseRecordDefaultsList_t
{
	const PulseRecordDefaults_t* m_pRecords;
	int32 m_nCount;
};
#define PULSE_RECORD_DEFAULTS_LIST(records) PulseRecordDefaultsList_t{records, int32(sizeof(records) / sizeof((records)[0]))}

// The getters of each file that saves records: the graph definition's records, the instruction records, the
// selector records, the cycle states and the lerp cursor state.
PulseRecordDefaultsList_t GetPulseGraphRecordDefaults();
PulseRecordDefaultsList_t GetPulseInstructionRecordDefaults();
PulseRecordDefaultsList_t GetPulseSelectorRecordDefaults();
PulseRecordDefaultsList_t GetPulseCycleRecordDefaults();
PulseRecordDefaultsList_t GetPulseModuleRecordDefaults();
