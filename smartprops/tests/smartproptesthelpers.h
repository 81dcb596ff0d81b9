// Shared helpers of the smart-prop tests: KV3 text in and out of records through the transfer contexts.
#pragma once

#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/utlstring.h>

#include <string>

namespace smartproptest
{
inline KeyValues3 ParseText(const char* text)
{
	KeyValues3 value;
	CUtlString error;
	if (!LoadKV3Text_NoHeader(&value, &error, text))
		value.SetString(error.Get());
	return value;
}

inline std::string ToText(const KeyValues3& value)
{
	CUtlString error, out;
	SaveKV3Text_NoHeader(&value, &error, &out);
	return out.Get();
}

// Loads a record from KV3 text (the record is the context's current value); the transfer errors are returned.
template <class T>
std::string LoadFromText(T& record, const char* text)
{
	KeyValues3 value = ParseText(text);
	CKV3TransferLoadContext context;
	context.PushValue(&value);
	record.Load(&context);
	context.PopValue();
	return context.GetErrorText().Get();
}

// Saves a record into a plain table and returns its text.
template <class T>
std::string SaveToText(const T& record, const char* className = nullptr, std::string* errors = nullptr)
{
	KeyValues3 value;
	CKV3TransferSaveContext context;
	context.PrepareClassTable(&value,
		className ? CKV3TransferSaveContext::CLASS_KIND_POLYMORPHIC : CKV3TransferSaveContext::CLASS_KIND_PLAIN, className);
	context.PushValue(&value);
	record.Save(&context);
	context.PopValue();
	if (errors)
		*errors = context.GetErrorText().Get();
	return ToText(value);
}

// Loads a record from KV3 text that sits `depth` values deep on the load context (tables above it pushed first), as a
// record deep in a definition file is loaded; the transfer errors are returned.
template <class T>
std::string LoadAtDepth(T& record, const char* text, int depth)
{
	KeyValues3 value = ParseText(text);
	KeyValues3 outer[64];
	CKV3TransferLoadContext context;
	for (int i = 0; i + 1 < depth && i < 64; ++i)
	{
		outer[i].SetToEmptyTable();
		context.PushValue(&outer[i]);
	}
	context.PushValue(&value);
	record.Load(&context);
	while (context.GetDepth() > 0)
		context.PopValue();
	return context.GetErrorText().Get();
}

// Saves a record into a plain table that sits `depth` values deep on the save context (the tables above it are
// pushed first), as a record deep in a definition tree is saved; the errors and the counted bytes are handed back.
template <class T>
KeyValues3 SaveAtDepth(const T& record, int depth, std::string* errors, uint64* savedBytes = nullptr)
{
	KeyValues3 outer[64];
	KeyValues3 value;
	CKV3TransferSaveContext context;
	for (int i = 0; i + 1 < depth && i < 64; ++i)
	{
		context.PrepareClassTable(&outer[i], CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr);
		context.PushValue(&outer[i]);
	}
	context.PrepareClassTable(&value, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr);
	context.PushValue(&value);
	record.Save(&context);
	while (context.GetDepth() > 0)
		context.PopValue();
	*errors = context.GetErrorText().Get();
	if (savedBytes)
		*savedBytes = context.m_nSavedBytes;
	return value;
}
} // namespace smartproptest
