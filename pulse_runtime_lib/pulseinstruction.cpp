// The instruction record's schema registration, stored form and class defaults.
#include <pulse_runtime_lib/pulseinstruction.h>

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3transfercontext.h>
#include <pulse_runtime_lib/pulseschema.h>

SCHEMA_BEGIN_CLASS(PGDInstruction_t)
SCHEMA_FIELD(m_nCode)
SCHEMA_FIELD(m_nVar)
SCHEMA_FIELD(m_nReg0)
SCHEMA_FIELD(m_nReg1)
SCHEMA_FIELD(m_nReg2)
SCHEMA_FIELD(m_nInvokeBindingIndex)
SCHEMA_FIELD(m_nChunk)
SCHEMA_FIELD(m_nDestInstruction)
SCHEMA_FIELD(m_nCallInfoIndex)
SCHEMA_FIELD(m_nConstIdx)
SCHEMA_FIELD(m_nDomainValueIdx)
SCHEMA_FIELD(m_nBlackboardReferenceIdx)
SCHEMA_CLASS_METADATA(SCHEMA_META("MGetKV3ClassDefaults", "PGDInstruction_t::GetKV3ClassDefaults"))
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()

void PGDInstruction_t::SaveToKV3(CKV3TransferSaveContext* context) const
{
	if (const char* name = PulseInstructionCodeName(int32(m_nCode)))
	{
		if (KeyValues3* code = context->CreateMember("m_nCode"))
			code->SetString(name, KV3_SUBTYPE_STRING);
	}
	else
		context->SaveMemberInt32("m_nCode", int32(m_nCode));
	const auto save = [context](const char* name, int32 value) { context->SaveMemberInt32(name, value); };
	save("m_nVar", m_nVar);
	save("m_nReg0", m_nReg0);
	save("m_nReg1", m_nReg1);
	save("m_nReg2", m_nReg2);
	save("m_nInvokeBindingIndex", m_nInvokeBindingIndex);
	save("m_nChunk", m_nChunk);
	save("m_nDestInstruction", m_nDestInstruction);
	save("m_nCallInfoIndex", m_nCallInfoIndex);
	save("m_nConstIdx", m_nConstIdx);
	save("m_nDomainValueIdx", m_nDomainValueIdx);
	save("m_nBlackboardReferenceIdx", m_nBlackboardReferenceIdx);
}

const KeyValues3* PGDInstruction_t::GetKV3ClassDefaults()
{
	static CKeyValues3Context s_Context;
	static const KeyValues3* s_pDefaults = [] {
		KeyValues3* root = s_Context.Root();
		root->SetToEmptyTable();
		CKV3TransferSaveContext save;
		save.PushValue(root);
		PGDInstruction_t().SaveToKV3(&save);
		save.PopValue();
		return root;
	}();
	return s_pDefaults;
}
