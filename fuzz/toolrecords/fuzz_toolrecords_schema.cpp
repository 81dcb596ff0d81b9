// KV3 text through the schema load of a class of the module "toolutils2" (the first byte picks the class) and back
// through the class's save: what was saved loads and saves to the same text.
#include <toolutils2/toolschemaregistration.h>

#include <appframework/moduleexports.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/logging.h>
#include <schemasystem/schemasystem.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
struct Classes_t
{
	std::vector<const char*> m_Names;
	Classes_t()
	{
		// Resource-name warnings would fill the output; nothing is listened to.
		LoggingSystem_PushLoggingState(false, true);
		InstallSchemaBindings("SchemaSystem_001", SchemaSystem());
		for (int32 i = 0; i < GetToolUtils2ClassCount(); ++i)
			if (FindToolUtils2ClassBinding(GetToolUtils2ClassName(i)))
				m_Names.push_back(GetToolUtils2ClassName(i));
	}
};

std::string LoadAndSave(const char* className, const KeyValues3& input)
{
	const SchemaClassBinding* binding = FindToolUtils2ClassBinding(className);
	const ToolUtils2ClassDesc_t* desc = FindToolUtils2Class(className);
	void* record = CreateToolRecordByClass(className);
	CKV3TransferLoadContext load;
	load.PushValue(const_cast<KeyValues3*>(&input));
	if (load.CheckDepth())
		LoadToolRecordThroughSchema(&load, binding, record);
	load.PopValue();

	KeyValues3 saved;
	CKV3TransferSaveContext save;
	const bool polymorphic = (binding->m_nFlags & SCHEMA_CF_POLYMORPHIC) != 0;
	save.PrepareClassTable(&saved,
		polymorphic ? CKV3TransferSaveContext::CLASS_KIND_POLYMORPHIC : CKV3TransferSaveContext::CLASS_KIND_PLAIN,
		className);
	save.PushValue(&saved);
	desc->m_pfnSave(&save, record);
	save.PopValue();
	DestroyToolRecord(binding, record);
	if (!save.IsOk())
		std::abort(); // a loaded record always saves
	CUtlString text, error;
	if (!SaveKV3Text_NoHeader(&saved, &error, &text))
		std::abort();
	return text.Get();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const Classes_t s_Classes;
	if (size < 1 || s_Classes.m_Names.empty())
		return 0;
	const char* className = s_Classes.m_Names[data[0] % s_Classes.m_Names.size()];
	const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
	KeyValues3 input;
	CUtlString error;
	if (!LoadKV3Text_NoHeader(&input, &error, text.c_str()))
		return 0;
	const std::string first = LoadAndSave(className, input);
	KeyValues3 again;
	if (!LoadKV3Text_NoHeader(&again, &error, first.c_str()))
		std::abort();
	if (LoadAndSave(className, again) != first)
		std::abort();
	return 0;
}
