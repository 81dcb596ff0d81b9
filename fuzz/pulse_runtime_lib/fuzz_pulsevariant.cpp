// Arbitrary KeyValues3 text loaded as a variant, saved, loaded again from what was saved and saved once more: the
// two saves must be the same text and the two variants equal in type. One exception, the format's own rule: a
// transform saved with a zero scale (a transform's zero value has one) reads back with scale 1, so a variant holding
// a transform may change once; the next round must then give the same text.
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/bufferstring.h>
#include <plinth0/logging.h>
#include <plinth0/utlstring.h>
#include <pulse_runtime_lib/pulsetransferinterfaces.h>
#include <pulse_runtime_lib/pulsevariant.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
CUtlString Saved(const CPulseVariant& variant)
{
	KeyValues3 out;
	CKV3TransferSaveContext context;
	CPulseInterfaceHelpers_Save_NoOp interfaces(&context);
	context.PushValue(&out);
	variant.SaveToKV3(&context);
	context.PopValue();
	CUtlString text, error;
	SaveKV3Text_NoHeader(&out, &error, &text);
	return text;
}

bool Reloaded(const CUtlString& text, CPulseVariant* variant)
{
	KeyValues3 form;
	CUtlString error;
	if (!LoadKV3Text_NoHeader(&form, &error, text.Get(), "fuzz"))
		return false;
	variant->LoadFromKV3Standalone(form);
	return true;
}

bool HoldsTransform(const CPulseVariant& variant)
{
	CBufferString name;
	return std::strstr(variant.GetType().GetTypeName(name), "PVAL_TRANSFORM") != nullptr;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const bool s_bQuiet = [] {
		LoggingSystem_PushLoggingState(false, true);
		return true;
	}();
	(void)s_bQuiet;
	const std::string text(reinterpret_cast<const char*>(data), size);
	KeyValues3 form;
	CUtlString error;
	if (!LoadKV3Text_NoHeader(&form, &error, text.c_str(), "fuzz"))
		return 0;
	CPulseVariant first;
	first.LoadFromKV3Standalone(form);
	const CUtlString once = Saved(first);
	CPulseVariant second;
	if (!Reloaded(once, &second))
		std::abort();
	if (!(second.GetType() == first.GetType()))
		std::abort();
	const CUtlString twice = Saved(second);
	if (std::strcmp(once.Get(), twice.Get()) == 0)
		return 0;
	if (!HoldsTransform(first))
		std::abort();
	CPulseVariant third;
	if (!Reloaded(twice, &third) || !(third.GetType() == first.GetType()))
		std::abort();
	if (std::strcmp(twice.Get(), Saved(third).Get()) != 0)
		std::abort();
	return 0;
}
