// Shared by the tests of the tool records: the module installed once, saves into KV3 text and loads from it.
#pragma once

#include <toolutils2/toolschemaregistration.h>

#include <appframework/moduleexports.h>
#include <gtest/gtest.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <schemasystem/schemaregistration.h>
#include <schemasystem/schemasystem.h>

#include <string>

namespace toolrecordtest
{
// Runs the frame's installation (phases 0 to 3 over every registration of the program) once.
inline void InstallModule()
{
	static const bool s_bInstalled = InstallSchemaBindings("SchemaSystem_001", SchemaSystem());
	ASSERT_TRUE(s_bInstalled);
}

inline std::string Text(const KeyValues3& value)
{
	CUtlString text, error;
	EXPECT_TRUE(SaveKV3Text_NoHeader(&value, &error, &text)) << error.Get();
	return text.Get();
}

inline KeyValues3 Parse(const char* text)
{
	KeyValues3 value;
	CUtlString error;
	EXPECT_TRUE(LoadKV3Text_NoHeader(&value, &error, text)) << error.Get() << "\n" << text;
	return value;
}

// A save into a fresh plain (or, with className, polymorphic) table; the context's error text when asked.
template <class Save>
std::string SaveToText(Save&& save, const char* className = nullptr, std::string* errors = nullptr)
{
	KeyValues3 root;
	CKV3TransferSaveContext context;
	context.PrepareClassTable(&root,
		className ? CKV3TransferSaveContext::CLASS_KIND_POLYMORPHIC : CKV3TransferSaveContext::CLASS_KIND_PLAIN,
		className);
	context.PushValue(&root);
	save(&context);
	context.PopValue();
	if (errors)
		*errors = context.GetErrorText().Get();
	return Text(root);
}

// A load with the given value current; returns the context's error text ("" when it succeeded).
template <class Load>
std::string LoadFrom(const KeyValues3& value, Load&& load)
{
	CKV3TransferLoadContext context;
	context.PushValue(const_cast<KeyValues3*>(&value));
	load(&context);
	context.PopValue();
	return context.IsOk() ? std::string() : std::string(context.GetErrorText().Get());
}

// Classes derived from base (at offset 0) whose flags allow creation but of which no object can be made: one
// aligned beyond what plain allocation honours, one whose operations run out of memory. Registered once each;
// the name is kept by the description.
inline const SchemaClassBinding* RegisterUnmakeableClass(const char* name, const SchemaClassBinding* base,
	bool overAligned)
{
	struct NoMemory_t
	{
		static void* Operation(int32, void*, void*) { return nullptr; }
	};
	if (const SchemaClassBinding* known = SchemaSystem()->GlobalTypeScope()->FindDeclaredClass(name))
		return known;
	CSchemaClassBuilder builder(name, base->m_nSize, overAligned ? 64 : base->m_nAlignment,
		overAligned ? base->m_pfnAlloc : &NoMemory_t::Operation, false);
	builder.AddBase(0, base);
	return builder.Finish();
}

// Counts how often a text occurs.
inline int Occurrences(const std::string& text, const std::string& what)
{
	int n = 0;
	for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
		++n;
	return n;
}
} // namespace toolrecordtest
