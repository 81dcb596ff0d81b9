// The node's records through load and save: the first byte picks the configuration, the definition header, the
// part set or the attribute table; the rest is KV3 text. Saving what was loaded and loading it again gives the
// same text.
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <smartprops/smartpropattributetable.h>
#include <smartprops/smartpropconfiguration.h>
#include <smartprops/smartpropdefinitionheader.h>
#include <smartprops/smartproppartset.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Records take their context by pointer or by reference.
void CallSave(const SmartPropConfiguration_t& r, CKV3TransferSaveContext& c) { r.Save(&c); }
void CallSave(const SmartPropDefinitionHeader_t& r, CKV3TransferSaveContext& c) { r.Save(&c); }
void CallSave(const CSmartPropAttributeTable& r, CKV3TransferSaveContext& c) { r.Save(&c); }
void CallSave(const CSmartPropPartSet& r, CKV3TransferSaveContext& c) { r.Save(c); }
void CallLoad(SmartPropConfiguration_t& r, CKV3TransferLoadContext& c) { r.Load(&c); }
void CallLoad(SmartPropDefinitionHeader_t& r, CKV3TransferLoadContext& c) { r.Load(&c); }
void CallLoad(CSmartPropAttributeTable& r, CKV3TransferLoadContext& c) { r.Load(&c); }
void CallLoad(CSmartPropPartSet& r, CKV3TransferLoadContext& c) { r.Load(c); }

template <class T>
std::string Save(const T& record)
{
	KeyValues3 value;
	CKV3TransferSaveContext context;
	context.PrepareClassTable(&value, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr);
	context.PushValue(&value);
	CallSave(record, context);
	context.PopValue();
	CUtlString out, error;
	SaveKV3Text_NoHeader(&value, &error, &out);
	return out.Get();
}

template <class T>
void LoadRecord(T& record, KeyValues3& value)
{
	CKV3TransferLoadContext context;
	context.PushValue(&value);
	CallLoad(record, context);
	context.PopValue();
}

template <class T>
void RoundTrip(KeyValues3& input)
{
	T first;
	LoadRecord(first, input);
	const std::string saved = Save(first);
	KeyValues3 parsed;
	CUtlString error;
	if (!LoadKV3Text_NoHeader(&parsed, &error, saved.c_str()))
		std::abort();
	T second;
	LoadRecord(second, parsed);
	if (Save(second) != saved)
		std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1)
		return 0;
	const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
	KeyValues3 input;
	CUtlString error;
	if (!LoadKV3Text_NoHeader(&input, &error, text.c_str()))
		return 0;
	switch (data[0] % 4)
	{
	case 0:
		RoundTrip<SmartPropConfiguration_t>(input);
		break;
	case 1:
		RoundTrip<SmartPropDefinitionHeader_t>(input);
		break;
	case 2:
		RoundTrip<CSmartPropPartSet>(input);
		break;
	default:
		RoundTrip<CSmartPropAttributeTable>(input);
		break;
	}
	return 0;
}
