// The run loop with its guards, and the mechanics of jumps, calls, returns, asynchronous fires, invocations and
// the passing of named values between registers and argument lists.
#include <pulse_runtime_lib/pulseinterpreter.h>

#include <cstdarg>
#include <plinth0/bufferstring.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>
#include <pulse_runtime_lib/pulseargumentlist.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulsebreakpoints.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulsegraphdef.h>
#include <pulse_runtime_lib/pulsestartup.h>

// The message is formatted once and goes to a single place: the active execution log if there is
// one, otherwise the log channel, provided that warnings are enabled on it.
void ReportPulseWarning(const char* format, ...)
{
	CBufferString text;
	va_list args;
	va_start(args, format);
	text.AppendFormatV(format, args);
	va_end(args);
	if (IPulseExecLog* log = GetActivePulseExecLog())
	{
		log->Warning(text.Get());
		return;
	}
	const LoggingChannelID_t channel = GetPulseLogChannel();
	if (!LoggingSystem_IsChannelEnabled(channel, LS_WARNING))
		return;
	// The finished text is passed as an argument, so a percent sign in a function name is not
	// taken for a format.
	Log_Warning(channel, "%s", text.Get());
	Log_Warning(channel, "\n");
}

// ---- registers and argument lists ----

namespace
{
// A register number of a map: its low 16 bits, signed.
int32 MapRegister(const KeyValues3& value)
{
	// The cast to a signed 16-bit number turns 65535 into -1, while 5 stays 5.
	return int16(uint16(uint32(ReadRegisterMapNumber(value)) & 0xFFFFu));
}

// A parameter declared as an array of any element takes every array as it is: no conversion leads to an array of
// unknown elements, and the function reads the element type from the slot.
bool TakesArrayAsItIs(const CPulseValueFullType& slot, const CPulseValueFullType& value)
{
	return slot.IsType(PVAL_ARRAY) && value.IsType(PVAL_ARRAY) && slot.GetElementType() &&
		slot.GetElementType()->IsType(PVAL_UNKNOWN);
}
} // namespace

// Copies the value when the register's type can take it as it is, and otherwise tries a
// conversion. If neither works, the register keeps its old value and its detached mark.
void StoreVariantInRegister(PulseExecFrame& frame, int32 reg, const CPulseVariant& value)
{
	void* storage = frame.GetRegister(reg);
	const CPulseValueFullType* type = frame.GetRegisterType(reg);
	if (!storage || !type || !value.IsValid())
		return;
	// An array shares its block, which is laid out by its element type: it is copied only into a register of the
	// same element chain, and otherwise converted element by element (or not stored).
	const CPulseValueFullType& from = value.GetType();
	const bool sameLayout = !from.IsType(PVAL_ARRAY) || CPulseValueFullType::Matches(&from, type);
	if (sameLayout && from.IsValueCompatibleWith(value.GetData(), *type))
	{
		frame.SetDetached(reg, false);
		type->CopyValue(value.GetData(), storage);
		return;
	}
	if (value.GetType().CanConvertTo(*type))
	{
		// The conversion goes through a temporary of the register's own type, because CopyValue of
		// that type needs a source laid out the same way.
		CPulseVariant converted;
		converted.SetConvertedValue(*type, value);
		frame.SetDetached(reg, false);
		type->CopyValue(converted.GetData(), storage);
	}
}

// The map drives the loop, not the list: each member name selects a slot and its number selects
// the target register. Members whose register or slot does not exist are passed over, so a partly
// matching map still delivers the rest.
void WriteArgumentsToRegisters(PulseExecFrame& frame, const KeyValues3& outparams, const CPulseArgumentList* values)
{
	if (!values || !outparams.IsTable())
		return;
	const int32 count = outparams.GetMemberCount();
	for (int32 i = 0; i < count; ++i)
	{
		const int32 reg = MapRegister(*outparams.GetMember(i));
		if (!frame.GetRegister(reg))
			continue;
		const int32 slot = values->FindSlotByName(outparams.GetMemberNameText(i));
		// A slot without a value of its own is skipped, which leaves the register as it was.
		if (slot < 0 || !values->HasOwnValue(slot))
			continue;
		CPulseVariant value;
		values->CopySlotValue(slot, value);
		// One variant layer is removed when the register is not a variant, so that the content,
		// not the wrapper, is matched against the register's type.
		if (value.GetType().IsType(PVAL_VARIANT) && !frame.GetRegisterType(reg)->IsType(PVAL_VARIANT))
		{
			// The inner value is copied out first, since assigning it directly would overwrite the
			// object it is being read from.
			const CPulseVariant inner = value.As<CPulseVariant>();
			value = inner;
		}
		StoreVariantInRegister(frame, reg, value);
	}
}

// With a parameter list, names are matched without regard to case and decide the position, and
// undeclared names are dropped. Without one, the position is the order in the map. A slot then
// gets the register's storage itself, a converted value or a copy, depending on its declared type.
void ReadRegistersIntoArguments(PulseExecFrame& frame, const KeyValues3& inparams, const CPulse_InvokeBinding* binding,
	CPulseArgumentList* out)
{
	if (!out || !inparams.IsTable())
		return;
	const PulseBindingFunction_t* function = binding ? binding->m_pFunction : nullptr;
	const PulseBindingParam_t* params = function && function->m_pfnGetParams ? function->m_pfnGetParams() : nullptr;
	const int32 paramCount = params ? function->m_nParamCount : 0;
	int32 running = 0;
	const int32 count = inparams.GetMemberCount();
	for (int32 i = 0; i < count; ++i)
	{
		const char* name = inparams.GetMemberNameText(i);
		int32 position = running;
		if (params)
		{
			position = -1;
			for (int32 p = 0; p < paramCount; ++p)
				if (Z_stricmp_fast(params[p].m_pszName, name) == 0)
				{
					position = p;
					break;
				}
			if (position < 0)
				continue;
		}
		// Counted before the register is checked, so a missing register leaves a gap instead of
		// shifting the rest: of three open arguments with the second register missing, the others
		// still land at 0 and 2.
		++running;
		const int32 reg = MapRegister(*inparams.GetMember(i));
		void* storage = frame.GetRegister(reg);
		const CPulseValueFullType* type = frame.GetRegisterType(reg);
		if (!storage)
			continue;
		// The reverse of the unwrapping in WriteArgumentsToRegisters: a plain register value is
		// put inside a variant. This must come before the slot type test, which would otherwise
		// see two different types and try a conversion.
		if (params && position < paramCount && params[position].m_Type.IsType(PVAL_VARIANT) &&
			!type->IsType(PVAL_VARIANT))
		{
			CPulseVariant wrapped;
			wrapped.SetType(CPulseValueFullType(PVAL_VARIANT));
			wrapped.As<CPulseVariant>().SetValue(*type, storage);
			out->SetSlotFromVariant(name, position, wrapped);
			continue;
		}
		CPulseValueFullType slotType;
		out->GetSlotType(position, slotType);
		if (slotType.IsValid())
		{
			// The slot is handed the register's storage, so the frame must stay alive and in place
			// for as long as the list is used.
			if (slotType == *type || TakesArrayAsItIs(slotType, *type))
				out->SetExternalSlot(name, position, *type, storage);
			else
			{
				CPulseVariant converted;
				converted.SetType(slotType);
				// If the conversion fails the slot is not set, and the function sees it as it was
				// initialised.
				if (type->ConvertValue(storage, slotType, converted.GetData()))
					out->SetSlotFromVariant(name, position, converted);
			}
			continue;
		}
		// A slot without a valid type takes a copy in the register's own type, and only if the
		// list declares it.
		if (!out->IsDeclaredSlot(position))
			continue;
		CPulseVariant copy;
		copy.SetValue(*type, storage);
		out->SetSlotFromVariant(name, position, copy);
	}
}

// ---- the run loop ----

void CPulseExecCursor::FillHostInterfaces()
{
	m_pHostInterfaces = new PulseHostInterfaceSet();
	// The instance is asked last, so its answer replaces the cursor's when both offer the same
	// interface. It is used without a check and must be set by now.
	IPulseHost_Unknown* sources[2] = {static_cast<IPulseHost_Unknown*>(this), m_pInstance};
	for (IPulseHost_Unknown* source : sources)
	{
		void* answers[PULSE_HOST_QUERY_COUNT] = {source->GetHostInterface0(), source->GetHostInterface1(),
			source->GetHostInterface2(), source->GetHostInterface3(), source->GetHostInterface4()};
		for (int32 k = 0; k < PULSE_HOST_QUERY_COUNT; ++k)
			if (answers[k])
			{
				m_pHostInterfaces->m_pInterfaces[k] = answers[k];
				// Bit k stands for entry k: answers at 0 and 3 give the mask 9. Invoke compares
				// this mask with what a function requires.
				m_pHostInterfaces->m_nPresentMask |= 1u << k;
			}
	}
}

// ---- jumps, calls and returns ----

void CPulseExecCursor::MarkFlowChangedWhileInvoking()
{
	if (m_nFlags & kFlagInvoking)
		m_nFlags |= kFlagFlowChanged;
}

// A target of -1 and -1 ends the flow. With call info the present frame is saved first and the
// arguments are carried over to the callee; without it this is a plain change of position.
void CPulseExecCursor::Jump(PulseRuntimeChunkIndex_t chunk, int32 instruction, PulseRuntimeCallInfoIndex_t callInfo)
{
	if (chunk.m_Value == -1 && instruction == -1)
	{
		EndFlow();
		return;
	}
	const CPulseGraphDef* graph = GetGraphDef();
	CPulseArgumentList values;
	const IPulseMethodCell* method = nullptr;
	if (callInfo.m_Value != -1 && graph)
	{
		if (const CPulse_CallInfo* info = graph->GetCallInfo(callInfo))
		{
			// The arguments are read from this copy and not from the active frame, because slots
			// may point into its registers and SetUp is about to replace the active ones. The
			// stack keeps the copy until EndFlow deletes it.
			PulseExecFrame* caller = new PulseExecFrame();
			caller->CopyFrom(m_ActiveFrame);
			m_FrameStack.AddToTail(caller);
			values.Init(nullptr);
			ReadRegistersIntoArguments(*caller, info->m_RegisterMap.m_Inparams, nullptr, &values);
			method = dynamic_cast<const IPulseMethodCell*>(graph->FindCellByEditorNodeID(info->m_CallMethodID));
		}
	}
	MarkFlowChangedWhileInvoking();
	m_ActiveFrame.SetUp(chunk, instruction, graph ? graph->GetChunk(chunk) : nullptr);
	// Must follow SetUp, as the target registers are those of the new chunk. The call's in map
	// named the caller's registers; the method cell's out map names the callee's.
	if (method)
		WriteArgumentsToRegisters(m_ActiveFrame, method->GetMethodRegisterMap().m_Outparams, &values);
	ClearAdvance();
}

// With no saved frame the cursor is complete; otherwise control goes back to the caller on top of
// the stack.
void CPulseExecCursor::EndFlow()
{
	if (m_FrameStack.Count() == 0)
	{
		CompleteCursor(PulseCursorExecResult_t::Succeeded);
		return;
	}
	PulseExecFrame* caller = m_FrameStack.Tail();
	const CPulseGraphDef* graph = GetGraphDef();
	// The saved position is that of the call instruction, so the call info is found again from it
	// and needs no storage in the frame.
	const CPulse_CallInfo* info =
		graph ? graph->GetCallInfoForInstruction(caller->m_nChunkIndex, caller->m_nInstruction) : nullptr;
	if (!info)
	{
		CompleteCursor(PulseCursorExecResult_t::Succeeded);
		return;
	}
	CPulseArgumentList values;
	values.Init(nullptr);
	// The return value has to be taken now, because restoring the caller overwrites the active
	// frame. Its slot name must match the member name in the call's out map.
	if (dynamic_cast<const IPulseMethodCell*>(graph->FindCellByEditorNodeID(info->m_CallMethodID)) &&
		m_ActiveFrame.m_ReturnValue.IsValid())
		values.SetSlotFromVariant("retval", 0, m_ActiveFrame.m_ReturnValue);
	MarkFlowChangedWhileInvoking();
	m_ActiveFrame.CopyFrom(*caller);
	WriteArgumentsToRegisters(m_ActiveFrame, info->m_RegisterMap.m_Outparams, &values);
	// Kept in locals, since the frame is deleted before the jump uses them.
	const PulseRuntimeChunkIndex_t chunk = caller->m_nChunkIndex;
	const int32 instruction = caller->m_nInstruction;
	delete caller;
	m_FrameStack.Remove(m_FrameStack.Count() - 1);
	Jump(chunk, instruction, -1);
	// Must come after Jump, which clears the advance mark; without it the cursor would stand on
	// the call instruction again.
	SetAdvance();
}

// Starts a child cursor on the target while this cursor keeps its own frame and position. Nothing
// is started unless the call info leads to a method cell, whose map says where the arguments go.
void CPulseExecCursor::FireAsync(PulseRuntimeCallInfoIndex_t callInfo, PulseRuntimeChunkIndex_t chunk,
	int32 instruction)
{
	const CPulseGraphDef* graph = GetGraphDef();
	const CPulse_CallInfo* info = graph ? graph->GetCallInfo(callInfo) : nullptr;
	if (!info)
		return;
	const auto* method = dynamic_cast<const IPulseMethodCell*>(graph->FindCellByEditorNodeID(info->m_CallMethodID));
	if (!method)
		return;
	CPulseArgumentList values;
	values.Init(nullptr);
	ReadRegistersIntoArguments(m_ActiveFrame, info->m_RegisterMap.m_Inparams, nullptr, &values);
	CPulseExecCursor* child = m_pInstance->CreateCursor(this);
	if (!child)
		return;
	child->InheritTags(*this, true);
	PulseCursorRunArgs run;
	run.m_pArgs = &values;
	run.m_pRegisterMap = &method->GetMethodRegisterMap();
	child->RunCursor(chunk, instruction, &run);
	// The child may be gone after this call, so it has to be the last use of the pointer.
	child->ReleaseIfFinished();
}

// ---- invocations ----

void CPulseExecCursor::Invoke(const CPulse_InvokeBinding& binding, CPulseCell_Base* cell)
{
	const PulseBindingFunction_t* function = binding.m_pFunction;
	const char* name = binding.m_FuncName.Get() ? binding.m_FuncName.Get() : "";
	if (!function || !function->m_pfnInvoke)
	{
		ReportPulseWarning("Could not execute '%s' because no function of that name is registered", name);
		return;
	}
	const uint32 present = m_pHostInterfaces ? m_pHostInterfaces->m_nPresentMask : 0u;
	// Every required bit must be present: required 5 with present 4 leaves 4, which is not 5, so
	// the call is refused.
	if ((function->m_nRequiredHostMask & present) != function->m_nRequiredHostMask)
	{
		ReportPulseWarning("Could not execute '%s' because this graph domain does not support the required IPulseHost",
			name);
		return;
	}
	// A function without a parameter list takes open arguments, placed by order.
	const PulseArgumentDescriptors_t inputs{function->m_nParamCount,
		function->m_pfnGetParams ? function->m_pfnGetParams() : nullptr};
	const PulseArgumentDescriptors_t outputs{function->m_nResultCount,
		function->m_pfnGetResults ? function->m_pfnGetResults() : nullptr};
	CPulseArgumentList in;
	in.Init(inputs.m_pParams ? &inputs : nullptr);
	ReadRegistersIntoArguments(m_ActiveFrame, binding.m_RegisterMap.m_Inparams, &binding, &in);
	CPulseArgumentList out;
	out.Init(outputs.m_pParams ? &outputs : nullptr);
	const KeyValues3& outparams = binding.m_RegisterMap.m_Outparams;
	// Results whose type equals the register's are written by the function straight into the
	// register. The others stay in the list and are converted afterwards by
	// WriteArgumentsToRegisters.
	if (outparams.IsTable())
		for (int32 i = 0; i < outparams.GetMemberCount(); ++i)
		{
			const char* result = outparams.GetMemberNameText(i);
			const int32 slot = out.FindSlotByName(result);
			const int32 reg = int16(uint16(uint32(ReadRegisterMapNumber(*outparams.GetMember(i))) & 0xFFFFu));
			const CPulseValueFullType* regType = m_ActiveFrame.GetRegisterType(reg);
			if (slot < 0 || !regType)
				continue;
			CPulseValueFullType slotType;
			out.GetSlotType(slot, slotType);
			if (!(slotType == *regType))
				continue;
			m_ActiveFrame.SetDetached(reg, false);
			out.SetExternalSlot(result, slot, slotType, m_ActiveFrame.GetRegister(reg));
		}
	// An old flow mark is cleared along with setting the invoking flag, so that only a jump made
	// during this call counts.
	m_nFlags = uint8((m_nFlags | kFlagInvoking) & ~kFlagFlowChanged);
	const int32 answer = function->m_pfnInvoke(GetGraphInstance(), this, cell, m_pHostInterfaces, &in, 0u, &out);
	m_nFlags &= uint8(~kFlagInvoking);
	if (answer == 0)
	{
		// After a jump the active frame belongs to other code, and writing the results would
		// overwrite unrelated registers there.
		if (m_nFlags & kFlagFlowChanged)
			m_nFlags &= uint8(~(kFlagFlowChanged | kFlagInvoking));
		else
			WriteArgumentsToRegisters(m_ActiveFrame, outparams, &out);
		return;
	}
	if (answer == -2)
		ReportPulseWarning("Did not execute '%s' because the 'Target' object was missing", name);
	else
		ReportPulseWarning("Invoke '%s' failed with code %d", name, answer);
}
