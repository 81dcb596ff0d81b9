// Static attributes of Pulse cells written from smart-prop member values, and the state changes the Pulse side
// performs on an evaluation.
#include <smartprops/smartproppulsebridge.h>

#include <keyvalues3/kv3transfercontext.h>
#include <mathlib/colorgradient.h>
#include <plinth0/bufferstring.h>
#include <smartprops/evaluatedattribute.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproppulseconverter.h>
#include <smartprops/smartproptransfer.h>

#include <cmath>

namespace
{
// Last step of every SetNodeStaticAttribute_KV3Transfer overload. The attribute is set only if the
// save context has no error; otherwise the cell is left alone and the error text is reported under
// the attribute's name, with a null name shown as empty.
void HandOver(ISmartPropPulseConverter& converter, SmartPropPulseCell_t* cell, const char* name, CKV3TransferSaveContext& save,
	const KeyValues3& value)
{
	if (save.IsOk())
	{
		converter.SetCellStaticAttribute(cell, name, value);
		return;
	}
	CBufferString text;
	text.AppendFormat("SetNodeStaticAttribute_KV3Transfer( %s ) failed: %s", name ? name : "", save.GetErrorText().Get());
	converter.ReportMessage(2, text.Get());
}

// A class-like value: pushed with the depth check, nulled when anything failed.
template <class Write>
void WriteClassValue(CKV3TransferSaveContext& save, KeyValues3& value, int32 kind, Write&& write)
{
	save.PrepareClassTable(&value, kind, nullptr);
	save.PushValue(&value);
	if (save.CheckDepth())
		write();
	// Runs even when the depth check failed, to balance the push above.
	save.PopValue();
	// A write that fails midway can leave a partly filled table, so the value is reset as a whole.
	if (!save.IsOk())
		value.SetToNull();
}
} // namespace

void SetNodeStaticAttribute_KV3Transfer(ISmartPropPulseConverter& converter, SmartPropPulseCell_t* cell, const char* name,
	const CColorGradient& gradient)
{
	CKV3TransferSaveContext save;
	KeyValues3 value;
	WriteClassValue(save, value, CKV3TransferSaveContext::CLASS_KIND_PLAIN, [&] { gradient.SaveToKV3(&value); });
	HandOver(converter, cell, name, save, value);
}

// Unlike the gradient, no class table is prepared: the attribute writes its own form into the
// pushed value.
void SetNodeStaticAttribute_KV3Transfer(ISmartPropPulseConverter& converter, SmartPropPulseCell_t* cell, const char* name,
	const CEvaluatedAttribute& attribute)
{
	CKV3TransferSaveContext save;
	KeyValues3 value;
	save.PushValue(&value);
	if (save.CheckDepth())
		attribute.Save(save);
	save.PopValue();
	if (!save.IsOk())
		value.SetToNull();
	HandOver(converter, cell, name, save, value);
}

void SetNodeStaticAttribute_KV3Transfer(ISmartPropPulseConverter& converter, SmartPropPulseCell_t* cell, const char* name,
	const CUtlString& text)
{
	// Nothing is written through this context; it is here because HandOver asks it for errors.
	CKV3TransferSaveContext save;
	KeyValues3 value;
	value.SetString(text.Get() ? text.Get() : "", KV3_SUBTYPE_STRING);
	HandOver(converter, cell, name, save, value);
}

void SetNodeStaticAttribute_KV3Transfer(ISmartPropPulseConverter& converter, SmartPropPulseCell_t* cell, const char* name,
	ApplyColorMode_t mode)
{
	CKV3TransferSaveContext save;
	KeyValues3 value;
	// The typed null pointer is never read; its type selects the enum binding.
	SaveEnumMember(&value, Schema_EnumBinding(static_cast<ApplyColorMode_t*>(nullptr)), int32(mode));
	HandOver(converter, cell, name, save, value);
}

void CSmartPropEvaluationContext::ApplyLocalTransform(const CTransform& local)
{
	// The current transform is the first operand and local the second. Composition depends on
	// order, and repeated calls build on each other's result.
	SetTransform(ComposeTransforms(GetTransform(), local));
}

void CSmartPropEvaluationContext::ApplyTintColor(int32 mode, Color color)
{
	if (mode == APPLY_COLOR_REPLACE)
	{
		SetTintColor(color);
		return;
	}
	// Every mode other than replace multiplies: one starts from the object's tint, the rest from
	// the current tint, so repeated calls there keep darkening.
	const Color base = mode == APPLY_COLOR_MULTIPLY_OBJECT ? GetObjectTintColor() : GetTintColor();
	// Multiplies two channels as fractions of 255 and rounds to nearest: 128 and 128 give 64.25,
	// stored as 64, while 255 leaves the other channel unchanged. Alpha is treated the same way.
	auto channel = [](uint8 a, uint8 b) { return uint8(int(float(a) * float(b) * 0.003921569f + 0.5f)); };
	SetTintColor(Color(channel(base.r(), color.r()), channel(base.g(), color.g()), channel(base.b(), color.b()),
		channel(base.a(), color.a())));
}
