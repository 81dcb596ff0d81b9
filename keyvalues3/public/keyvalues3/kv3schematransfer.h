// Schema-driven transfer: loads and saves any registered class between KeyValues3 trees and objects, field by
// field, following the transfer-context protocol (member paths, depth limit, "_class" polymorphism).
#pragma once

#include <keyvalues3/kv3transfercontext.h>
#include <schemasystem/schemabinding.h>

#include <type_traits>

class CSchemaType;

// The table of a class's default member values (a default-constructed instance saved once); null for classes
// that cannot be allocated through their binding.
KeyValues3* GetSchemaClassDefaults(const SchemaClassBinding* binding);

// Class metadata of a polymorphic base: the name of the class that stands in for a stored "_class" that names no
// registered class, so that records of classes this program does not know still load (and can keep their data).
inline constexpr const char* kKV3TransferFallbackClassKey = "MKV3TransferFallbackClass";

// The class a stored "_class" text names under a pointer declared as `declared`: the registered class of that
// name; when there is none, the fallback class named by the declared base (the fallback flag is then set); null
// when neither exists or the fallback does not derive from the declared base.
const SchemaClassBinding* ResolveKV3PolymorphicClass(const SchemaClassBinding* declared, const char* className,
	bool* usedFallback);

// Loads the members of object (all fields of the class and its bases) from the context's current value.
void KV3LoadSchemaClassMembers(CKV3TransferLoadContext* context, const SchemaClassBinding* binding, void* object);
// Converts one value into a field of the given type.
void KV3LoadSchemaValue(CKV3TransferLoadContext* context, const KeyValues3& value, const CSchemaType* type,
	void* destination);
// Saves the members of object into the context's current value, a table made by PrepareClassTable.
void KV3SaveSchemaClassMembers(CKV3TransferSaveContext* context, const SchemaClassBinding* binding, const void* object);
void KV3SaveSchemaValue(CKV3TransferSaveContext* context, KeyValues3* value, const CSchemaType* type,
	const void* source);

// Top-level transfers. The interfaces, when given, are registered on the context first. On failure the error
// text is logged with Warning and returned in error when given.
struct KV3TransferInterfaceEntry_t
{
	KV3TransferInterfaceId_t m_Id;
	void* m_pObject;
};
bool LoadKV3ObjectInPlace(const KeyValues3* tree, const SchemaClassBinding* binding, void* object,
	const KV3TransferInterfaceEntry_t* interfaces = nullptr, int interfaceCount = 0, CUtlString* error = nullptr);
// Creates the object through its binding; null (and nothing kept) when the load failed.
void* LoadKV3Object(const KeyValues3* tree, const SchemaClassBinding* binding,
	const KV3TransferInterfaceEntry_t* interfaces = nullptr, int interfaceCount = 0, CUtlString* error = nullptr);
// Saves into out; after any error out is null and the result false.
bool SaveKV3Object(const SchemaClassBinding* binding, const void* object, KeyValues3* out, CUtlString* error = nullptr);

template <class T>
bool LoadKV3ObjectInPlace(const KeyValues3* tree, T* object, CUtlString* error = nullptr)
{
	return LoadKV3ObjectInPlace(tree, T::Schema_StaticBinding(), object, nullptr, 0, error);
}
// Saves the object as its own class (the dynamic class of a polymorphic record).
template <class T>
bool SaveKV3Object(const T* object, KeyValues3* out, CUtlString* error = nullptr)
{
	const void* complete = object;
	if constexpr (std::is_polymorphic_v<T>)
		complete = dynamic_cast<const void*>(object);
	return SaveKV3Object(object->Schema_GetBinding(), complete, out, error);
}
