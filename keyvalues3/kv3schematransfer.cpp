/*
 * Converts objects described by schema bindings to and from KeyValues3 trees. The entry points set
 * up a transfer context, push the root value and walk the fields of the class; each field is
 * dispatched on its type category, and nested classes, pointers and arrays recurse through the
 * same two dispatchers. The members functions work on the value currently on top of the context,
 * so a value must be pushed before they run and popped afterwards. Loading fills members absent
 * from the tree from a cached table per class, which is made by saving a freshly created instance,
 * so loading depends on the save half.
 */
#include <keyvalues3/kv3schematransfer.h>

#include <keyvalues3/kv3file.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_format.h>
#include <plinth0/utlbuffer.h>
#include <schemasystem/schemafielditerator.h>
#include <schemasystem/schemasystem.h>
#include <schemasystem/schematype.h>

#include <map>
#include <mutex>

namespace
{
// Fields of the class and all its bases, bases first, as they appear in the saved table.
constexpr int32 kFieldOrder = 4;

// Offsets from the schema are in bytes, hence the char pointer arithmetic.
char* At(void* base, int32 offset)
{
	return static_cast<char*>(base) + offset;
}
const char* At(const void* base, int32 offset)
{
	return static_cast<const char*>(base) + offset;
}

// Copies raw bytes, so the destination needs no particular alignment or declared type. T must be
// trivially copyable, which is why strings take another path in LoadBuiltin.
template <class T>
void Store(void* destination, T value)
{
	std::memcpy(destination, &value, sizeof(T));
}

template <class T>
T Fetch(const void* source)
{
	T value;
	std::memcpy(&value, source, sizeof(T));
	return value;
}

// Reads through signed types, so small values are sign-extended: a one-byte 0xFF comes back as -1.
// Sizes other than 1, 2 and 8 are read as four bytes, as in WriteEnumStorage.
int64 ReadEnumStorage(const void* source, int32 size)
{
	switch (size)
	{
	case 1:
		return Fetch<int8>(source);
	case 2:
		return Fetch<int16>(source);
	case 8:
		return Fetch<int64>(source);
	default:
		return Fetch<int32>(source);
	}
}

void WriteEnumStorage(void* destination, int32 size, int64 value)
{
	switch (size)
	{
	case 1:
		Store(destination, int8(value));
		break;
	case 2:
		Store(destination, int16(value));
		break;
	case 8:
		Store(destination, value);
		break;
	default:
		Store(destination, int32(value));
		break;
	}
}

// Narrows an int32 into a smaller integer, reporting the loss the way every cast does.
template <class T>
void StoreNarrow(CKV3TransferLoadContext* context, void* destination, int32 value)
{
	// Converting back to int32 reveals the loss: 200 as int8 becomes -56 and is reported, while
	// 200 as uint8 stays 200. The narrowed value is stored in both cases.
	const T narrow = T(value);
	if (int32(narrow) != value)
	{
		char a[32], b[32];
		ReportTransferError(context, "Cast of %s loses value information (returning %s)\n",
			Z_Int32ToString_Unsafe(value, a), Z_Int32ToString_Unsafe(int32(narrow), b));
	}
	Store(destination, narrow);
}

KeyValues3* Mutable(const KeyValues3& value)
{
	// Loading never changes the tree, but lookups and typed-array expansion take non-const values.
	return const_cast<KeyValues3*>(&value);
}

// Returns -1 for anything but an array, so callers can tell a wrong type from an empty array.
// Typed arrays are expanded here, before LoadElements asks for individual elements.
int ArrayCount(const KeyValues3& value)
{
	if (!value.IsArray())
		return -1;
	if (value.IsTypedArray())
		Mutable(value)->ExpandTypedArray();
	return value.GetArrayElementCount();
}

// Integers up to 32 bits signed go through an int32 and are then narrowed to the field; the wider
// and unsigned 32-bit kinds need a 64-bit cast, since int32 cannot hold their range.
void LoadBuiltin(CKV3TransferLoadContext* context, const KeyValues3& value, SchemaBuiltinKind_t kind, void* destination)
{
	int32 i32 = 0;
	switch (kind)
	{
	case SCHEMA_BUILTIN_BOOL:
		Store(destination, value.GetBool());
		break;
	case SCHEMA_BUILTIN_INT8:
	case SCHEMA_BUILTIN_CHAR:
		KV3ToInt32(context, value, &i32);
		StoreNarrow<int8>(context, destination, i32);
		break;
	case SCHEMA_BUILTIN_UINT8:
		KV3ToInt32(context, value, &i32);
		StoreNarrow<uint8>(context, destination, i32);
		break;
	case SCHEMA_BUILTIN_INT16:
		KV3ToInt32(context, value, &i32);
		StoreNarrow<int16>(context, destination, i32);
		break;
	case SCHEMA_BUILTIN_UINT16:
		KV3ToInt32(context, value, &i32);
		StoreNarrow<uint16>(context, destination, i32);
		break;
	case SCHEMA_BUILTIN_INT32:
		KV3ToInt32(context, value, &i32);
		Store(destination, i32);
		break;
	case SCHEMA_BUILTIN_UINT32:
	{
		const uint64 v = value.CastToUInt64(nullptr, PARSE_REPORT_ERRORS, context);
		// For example 4294967296 is one above the limit: it is reported and 0 is stored.
		if (v > UINT32_MAX)
		{
			char a[32], b[32];
			ReportTransferError(context, "Cast of %s loses value information (returning %s)\n",
				Z_UInt64ToString_Unsafe(v, a), Z_UInt32ToString_Unsafe(uint32(v), b));
		}
		Store(destination, uint32(v));
		break;
	}
	case SCHEMA_BUILTIN_INT64:
		Store(destination, value.CastToInt64(nullptr, PARSE_REPORT_ERRORS, context));
		break;
	case SCHEMA_BUILTIN_UINT64:
		Store(destination, value.CastToUInt64(nullptr, PARSE_REPORT_ERRORS, context));
		break;
	case SCHEMA_BUILTIN_FLOAT32:
	{
		float f = 0.0f;
		context->ConvertToFloat32(&f, value);
		Store(destination, f);
		break;
	}
	case SCHEMA_BUILTIN_FLOAT64:
		Store(destination, value.CastToFloat64(nullptr, PARSE_REPORT_ERRORS, context));
		break;
	case SCHEMA_BUILTIN_STRING:
		value.ToUtlString(*static_cast<CUtlString*>(destination));
		break;
	default:
		break;
	}
}

// Accepts both forms that saving produces: an enumerator name, or a plain number for a value that
// has no name.
void LoadEnum(CKV3TransferLoadContext* context, const KeyValues3& value, const CSchemaType* type, void* destination)
{
	const SchemaEnumBinding* binding = type->GetEnumBinding();
	if (value.IsString())
	{
		const char* text = value.GetString();
		const SchemaEnumeratorInfoData_t* e = binding ? binding->FindEnumeratorByName(text) : nullptr;
		// Without a binding every name counts as unknown. The field keeps its previous contents in
		// that case.
		if (!e)
		{
			ReportTransferError(context, "Unknown enumerator '%s' for enum '%s'", text, type->GetName());
			return;
		}
		WriteEnumStorage(destination, type->GetSize(), e->m_nValue);
		return;
	}
	// Only eight-byte enums take the 64-bit cast; smaller ones go through int32 and are cut to the
	// storage size.
	if (type->GetSize() == 8)
		WriteEnumStorage(destination, 8, value.CastToInt64(nullptr, PARSE_REPORT_ERRORS, context));
	else
	{
		int32 v = 0;
		KV3ToInt32(context, value, &v);
		WriteEnumStorage(destination, type->GetSize(), v);
	}
}

} // namespace

// Looks up className first and turns to the fallback class named in the metadata of the declared
// class only when that fails. A class found by name is returned without a check against the
// declared hierarchy, so the caller must make that check itself.
const SchemaClassBinding* ResolveKV3PolymorphicClass(const SchemaClassBinding* declared, const char* className,
	bool* usedFallback)
{
	// Cleared before any return, so the flag is true only when the fallback is really handed back.
	if (usedFallback)
		*usedFallback = false;
	CSchemaSystemTypeScope* scope =
		declared && declared->m_pTypeScope ? declared->m_pTypeScope : SchemaSystem()->GlobalTypeScope();
	if (const SchemaClassBinding* named = scope->FindDeclaredClass(className ? className : ""))
		return named;
	if (!declared)
		return nullptr;
	const char* fallbackName =
		static_cast<const char*>(declared->FindMetadata(kKV3TransferFallbackClassKey, SCHEMA_WALK_FIRST_BASES));
	if (!fallbackName || !*fallbackName)
		return nullptr;
	const SchemaClassBinding* fallback = scope->FindDeclaredClass(fallbackName);
	// A fallback outside the declared hierarchy would put an object of the wrong type behind the pointer.
	if (!fallback || fallback->FindBaseOffset(declared) < 0)
		return nullptr;
	if (usedFallback)
		*usedFallback = true;
	return fallback;
}

namespace
{
void PrintValueToLog(const KeyValues3& value)
{
	CUtlString text, error;
	if (SaveKV3Text_NoHeader(&value, &error, &text))
		Msg("%s\n", text.Get());
}

void LoadPolymorphicPointer(CKV3TransferLoadContext* context, const KeyValues3& value, const CSchemaType* type,
	void* destination)
{
	// The old object is deleted and the pointer nulled before anything can fail. Each early return
	// below therefore leaves a null pointer, never one to the deleted object.
	void* old = Fetch<void*>(destination);
	if (old && type->m_pfnDelete)
		type->m_pfnDelete(old);
	Store<void*>(destination, nullptr);
	if (value.IsNull())
		return;

	// A value that is not a table yields an empty name and so ends in the same error as a table
	// without the key.
	const char* className = value.IsTable() ? Mutable(value)->GetMemberString("_class", "") : "";
	if (!className || !*className)
	{
		PrintValueToLog(value);
		ReportTransferError(context, "Tried to load a polymorphic pointer with no '%s' key", "_class");
		return;
	}
	const SchemaClassBinding* declared = type->GetClassBinding();
	const SchemaClassBinding* actual = ResolveKV3PolymorphicClass(declared, className, nullptr);
	if (!actual || !actual->AllowsAllocation())
	{
		ReportTransferError(context, "Failed to allocate an instance of class '%s'", className);
		return;
	}
	// A "_class" outside the declared hierarchy would put an object of the wrong type behind the pointer.
	const int32 baseOffset = declared ? actual->FindBaseOffset(declared) : 0;
	// The offset is negative only when a declared class exists, so its name can be used in the
	// message. Testing before creation means there is no instance to destroy on this path.
	if (baseOffset < 0)
	{
		ReportTransferError(context, "Class '%s' is not derived from '%s'", className, declared->m_pszName);
		return;
	}
	void* instance = actual->TryCreateInstance();
	if (!instance)
	{
		ReportTransferError(context, "Failed to allocate an instance of class '%s'", className);
		return;
	}
	// KV3LoadSchemaClassMembers reads its table from the top of the context. The pop runs even
	// when the depth check refuses the members, which keeps pushes and pops paired.
	context->PushValue(Mutable(value));
	if (context->CheckDepth())
		KV3LoadSchemaClassMembers(context, actual, instance);
	context->PopValue();
	// The field points to the declared base, which need not sit at the start of the object: with
	// the base at offset 16, instance + 16 is stored.
	Store<void*>(destination, At(instance, baseOffset));
}

// Fills exactly count slots, whatever the array holds. With 5 slots and 3 elements, slots 3 and 4
// are loaded from the shared null value; with 7 elements the last two are ignored. ArrayCount must
// have run on the value first, so that a typed array is already expanded.
void LoadElements(CKV3TransferLoadContext* context, const KeyValues3& value, const CSchemaType* element, int count,
	void* (*address)(void* container, const CSchemaType* type, int index), void* container, const CSchemaType* type)
{
	const int available = value.IsArray() ? value.GetArrayElementCount() : 0;
	for (int i = 0; i < count; ++i)
	{
		void* slot = address(container, type, i);
		if (i < available)
		{
			context->PushArrayIndex(i);
			KV3LoadSchemaValue(context, *Mutable(value)->GetArrayElement(i), element, slot);
			context->PopMemberName();
		}
		else
			KV3LoadSchemaValue(context, KV3SharedNullValue(), element, slot);
	}
}

void* FixedArrayAddress(void* container, const CSchemaType* type, int index)
{
	return At(container, type->GetElementType()->GetSize() * index);
}

// The result of collection operation 1 is taken as the element address. It is asked for anew at
// each index rather than computed from the element size, so the storage need not be contiguous.
void* CollectionAddress(void* container, const CSchemaType* type, int index)
{
	return reinterpret_cast<void*>(static_cast<intptr_t>(type->m_pfnCollectionOps(1, container, index, 0)));
}

struct DefaultsCache_t
{
	// Recursive because instances are created and saved while the lock is held: if that work asks
	// for the defaults of another class on the same thread, a plain mutex would deadlock.
	std::recursive_mutex m_Mutex;
	std::map<const SchemaClassBinding*, KeyValues3*> m_Tables;
};

DefaultsCache_t& Defaults()
{
	// Kept until the process ends, like the bindings it describes.
	static DefaultsCache_t* s_pCache = new DefaultsCache_t;
	return *s_pCache;
}
} // namespace

// The returned table belongs to the cache and is shared by later calls, so callers must neither
// delete nor change it. Classes that cannot be allocated have no defaults and give null.
KeyValues3* GetSchemaClassDefaults(const SchemaClassBinding* binding)
{
	if (!binding || !binding->AllowsAllocation())
		return nullptr;
	DefaultsCache_t& cache = Defaults();
	std::lock_guard<std::recursive_mutex> lock(cache.m_Mutex);
	auto it = cache.m_Tables.find(binding);
	if (it != cache.m_Tables.end())
		return it->second;
	void* instance = binding->TryCreateInstance();
	if (!instance)
		return nullptr;
	KeyValues3* table = new KeyValues3(KV3_TYPE_TABLE);
	// A failed save leaves the table as null, so it is made an empty table again. It is cached
	// even then, and the save is not repeated; a failed creation above is not cached and is tried
	// again at the next call.
	if (!SaveKV3Object(binding, instance, table, nullptr))
		table->SetToEmptyTable();
	binding->DestroyInstance(instance);
	cache.m_Tables.emplace(binding, table);
	return table;
}

// Expects the class data on top of the context and writes every field the iterator yields. A field
// missing from the data gets the class default, or the shared null value if there is none, so
// loading over an existing object does not preserve its old contents there.
void KV3LoadSchemaClassMembers(CKV3TransferLoadContext* context, const SchemaClassBinding* binding, void* object)
{
	KeyValues3* parent = context->GetCurrentValue();
	// A null value is accepted without a report and simply means that all members are missing.
	if (parent && !parent->IsNull() && !parent->IsTable())
	{
		// Reported once for the class; every member then takes its default.
		ReportTransferError(context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(parent->GetType()));
		parent = nullptr;
	}
	KeyValues3* defaults = GetSchemaClassDefaults(binding);
	int hint = -1;
	for (SchemaFieldIterator it(binding, kFieldOrder); it.IsValid(); it.Next())
	{
		const KV3MemberName_t name(it.GetFieldName());
		void* destination = At(object, it.GetFieldOffset());
		KeyValues3* member = parent && parent->IsTable() ? parent->FindMember(name, &hint) : nullptr;
		// A member that is present but null still counts as found: it is loaded as null and the
		// class default is not consulted.
		if (member)
		{
			context->PushMemberName(name);
			KV3LoadSchemaValue(context, *member, it.GetFieldType(), destination);
			context->PopMemberName();
			continue;
		}
		// The defaults are a different table, so they get a fresh hint; the one carried from field
		// to field is used with parent alone.
		int defaultHint = -1;
		KeyValues3* d = defaults ? defaults->FindMember(name, &defaultHint) : nullptr;
		KV3LoadSchemaValue(context, d ? *d : KV3SharedNullValue(), it.GetFieldType(), destination);
	}
}

void KV3LoadSchemaValue(CKV3TransferLoadContext* context, const KeyValues3& value, const CSchemaType* type,
	void* destination)
{
	switch (type->GetCategory())
	{
	case SCHEMA_TYPE_BUILTIN:
		LoadBuiltin(context, value, type->GetBuiltinKind(), destination);
		break;
	case SCHEMA_TYPE_DECLARED_ENUM:
		LoadEnum(context, value, type, destination);
		break;
	case SCHEMA_TYPE_DECLARED_CLASS:
		// The nested value must become the current one before its members are loaded, or they
		// would be looked up in the table of the enclosing class.
		context->PushValue(Mutable(value));
		if (context->CheckDepth())
			KV3LoadSchemaClassMembers(context, type->GetClassBinding(), destination);
		context->PopValue();
		break;
	case SCHEMA_TYPE_POINTER:
		LoadPolymorphicPointer(context, value, type, destination);
		break;
	case SCHEMA_TYPE_FIXED_ARRAY:
	{
		// A count of -1 covers null too, which is let through without an error: all slots are then
		// loaded from the shared null value.
		const int count = ArrayCount(value);
		if (count < 0 && !value.IsNull())
			ReportTransferError(context, "Expected an array, found a '%s'", KV3BasicTypeToString(value.GetType()));
		else if (count > type->GetElementCount())
			ReportTransferError(context, "Array has %d elements, at most %d fit", count, type->GetElementCount());
		LoadElements(context, value, type->GetElementType(), type->GetElementCount(), &FixedArrayAddress, destination,
			type);
		break;
	}
	case SCHEMA_TYPE_ATOMIC_COLLECTION:
	{
		int count = ArrayCount(value);
		if (count < 0)
		{
			if (!value.IsNull())
				ReportTransferError(context, "Expected an array, found a '%s'",
					KV3BasicTypeToString(value.GetType()));
			// Null or a value of the wrong type leaves the collection with no elements, since the
			// loading below then has nothing to do.
			count = 0;
		}
		// The collection is given its new count before any element address is requested, because
		// LoadElements writes into slots that must already exist.
		type->m_pfnCollectionOps(6, destination, count, 0);
		LoadElements(context, value, type->GetElementType(), count, &CollectionAddress, destination, type);
		break;
	}
	case SCHEMA_TYPE_ATOMIC:
		ReportTransferError(context, "No KeyValues3 transfer for atomic type '%s'", type->GetName());
		break;
	}
}

// Visits fields in the same order as the loader. A field for which no member can be created is
// skipped.
void KV3SaveSchemaClassMembers(CKV3TransferSaveContext* context, const SchemaClassBinding* binding, const void* object)
{
	for (SchemaFieldIterator it(binding, kFieldOrder); it.IsValid(); it.Next())
		if (KeyValues3* member = context->CreateMember(KV3MemberName_t(it.GetFieldName())))
			KV3SaveSchemaValue(context, member, it.GetFieldType(), At(object, it.GetFieldOffset()));
}

void KV3SaveSchemaValue(CKV3TransferSaveContext* context, KeyValues3* value, const CSchemaType* type,
	const void* source)
{
	switch (type->GetCategory())
	{
	case SCHEMA_TYPE_BUILTIN:
		switch (type->GetBuiltinKind())
		{
		case SCHEMA_BUILTIN_BOOL:
			// Read as a byte and compared with zero, because a bool object holding anything but 0
			// or 1 has no defined value in C++.
			value->SetBool(Fetch<uint8>(source) != 0);
			break;
		case SCHEMA_BUILTIN_INT8:
		case SCHEMA_BUILTIN_CHAR:
			value->SetInt(Fetch<int8>(source), KV3_SUBTYPE_INT8);
			break;
		case SCHEMA_BUILTIN_UINT8:
			value->SetUInt64(Fetch<uint8>(source), KV3_SUBTYPE_UINT8);
			break;
		case SCHEMA_BUILTIN_INT16:
			value->SetInt(Fetch<int16>(source), KV3_SUBTYPE_INT16);
			break;
		case SCHEMA_BUILTIN_UINT16:
			value->SetUInt64(Fetch<uint16>(source), KV3_SUBTYPE_UINT16);
			break;
		case SCHEMA_BUILTIN_INT32:
			value->SetInt(Fetch<int32>(source), KV3_SUBTYPE_INT32);
			break;
		case SCHEMA_BUILTIN_UINT32:
			value->SetUInt64(Fetch<uint32>(source), KV3_SUBTYPE_UINT32);
			break;
		case SCHEMA_BUILTIN_INT64:
			value->SetInt64(Fetch<int64>(source), KV3_SUBTYPE_INT64);
			break;
		case SCHEMA_BUILTIN_UINT64:
			value->SetUInt64(Fetch<uint64>(source), KV3_SUBTYPE_UINT64);
			break;
		case SCHEMA_BUILTIN_FLOAT32:
			value->SetFloat(Fetch<float>(source), KV3_SUBTYPE_FLOAT32);
			break;
		case SCHEMA_BUILTIN_FLOAT64:
			value->SetDouble(Fetch<double>(source), KV3_SUBTYPE_FLOAT64);
			break;
		case SCHEMA_BUILTIN_STRING:
		{
			const CUtlString& text = *static_cast<const CUtlString*>(source);
			// Counts longer strings in steps of 16 bytes with room for the terminator: length 15
			// adds 16, length 16 adds 32. Lengths up to 7 add nothing.
			if (text.Length() > 7)
				context->m_nSavedBytes += uint64((text.Length() & ~15) + 16);
			value->SetString(text.Get(), KV3_SUBTYPE_STRING);
			break;
		}
		default:
			break;
		}
		break;
	case SCHEMA_TYPE_DECLARED_ENUM:
	{
		const int64 v = ReadEnumStorage(source, type->GetSize());
		const SchemaEnumBinding* binding = type->GetEnumBinding();
		const SchemaEnumeratorInfoData_t* e = binding ? binding->FindEnumeratorByValue(v) : nullptr;
		// The name is preferred, as LoadEnum can look it up again. Only values without an
		// enumerator are written as numbers, in 64 bits when the storage is eight bytes.
		if (e)
			value->SetString(e->m_pszName, KV3_SUBTYPE_STRING);
		else if (type->GetSize() == 8)
			value->SetInt64(v, KV3_SUBTYPE_INT64);
		else
			value->SetInt(int32(v), KV3_SUBTYPE_INT32);
		break;
	}
	case SCHEMA_TYPE_DECLARED_CLASS:
	{
		const SchemaClassBinding* binding = type->GetClassBinding();
		// The table has to be prepared before it is pushed, since the members are created in the
		// current value.
		context->PrepareClassTable(value, CKV3TransferSaveContext::CLASS_KIND_PLAIN, binding->m_pszName);
		context->PushValue(value);
		if (context->CheckDepth())
			KV3SaveSchemaClassMembers(context, binding, source);
		context->PopValue();
		// After an error the value is nulled, so no half-filled table stays in the tree.
		if (!context->IsOk())
			value->SetToNull();
		break;
	}
	case SCHEMA_TYPE_POINTER:
	{
		const void* object = Fetch<const void*>(source);
		if (!object)
		{
			value->SetToNull();
			break;
		}
		const SchemaClassBinding* actual = type->m_pfnDynamicClass(object);
		// Field offsets of the dynamic class count from the start of the complete object, while
		// the stored pointer may address a base inside it. This is the reverse of the base offset
		// added when loading.
		const void* complete = type->m_pfnMostDerived(object);
		context->PrepareClassTable(value, CKV3TransferSaveContext::CLASS_KIND_POLYMORPHIC, actual->m_pszName);
		context->PushValue(value);
		if (context->CheckDepth())
			KV3SaveSchemaClassMembers(context, actual, complete);
		context->PopValue();
		if (!context->IsOk())
			value->SetToNull();
		break;
	}
	case SCHEMA_TYPE_FIXED_ARRAY:
	case SCHEMA_TYPE_ATOMIC_COLLECTION:
	{
		const bool fixed = type->GetCategory() == SCHEMA_TYPE_FIXED_ARRAY;
		// The collection callback takes a non-const container; saving only asks it for the count
		// and the element addresses.
		void* container = const_cast<void*>(source);
		const int count = fixed ? type->GetElementCount() : int(type->m_pfnCollectionOps(0, container, 0, 0));
		const CSchemaType* element = type->GetElementType();
		value->SetToEmptyArray();
		// Counts the element storage itself, for example 36 bytes for 3 elements of 12; long
		// strings inside the elements add their own share when they are saved.
		context->m_nSavedBytes += uint64(count) * uint64(element->GetSize());
		for (int i = 0; i < count; ++i)
		{
			KeyValues3* slot = value->ArrayAddToTail();
			KV3SaveSchemaValue(context, slot, element,
				fixed ? FixedArrayAddress(container, type, i) : CollectionAddress(container, type, i));
			if (!context->IsOk())
				slot->SetToNull();
		}
		break;
	}
	case SCHEMA_TYPE_ATOMIC:
		ReportTransferError(context, "No KeyValues3 transfer for atomic type '%s'", type->GetName());
		break;
	}
}

// A null tree is a success that leaves the object as it was. On failure the object is not rolled
// back: fields loaded before or after the error keep their new values.
bool LoadKV3ObjectInPlace(const KeyValues3* tree, const SchemaClassBinding* binding, void* object,
	const KV3TransferInterfaceEntry_t* interfaces, int interfaceCount, CUtlString* error)
{
	if (!tree || !binding || !object)
		return tree == nullptr;
	CKV3TransferLoadContext context;
	for (int i = 0; i < interfaceCount; ++i)
		context.AddInterface(interfaces[i].m_Id, interfaces[i].m_pObject);
	context.PushValue(Mutable(*tree));
	if (context.CheckDepth())
		KV3LoadSchemaClassMembers(&context, binding, object);
	context.PopValue();
	if (context.IsOk())
		return true;
	Warning("LoadKV3ObjectInPlace error: %s\n", context.GetErrorText().Get());
	if (error)
		error->Set(context.GetErrorText().Get());
	return false;
}

// Returns a new instance that the caller must destroy, or null. A null tree or binding gives null
// without setting the error text, unlike a failed allocation or load.
void* LoadKV3Object(const KeyValues3* tree, const SchemaClassBinding* binding,
	const KV3TransferInterfaceEntry_t* interfaces, int interfaceCount, CUtlString* error)
{
	if (!tree || !binding)
		return nullptr;
	void* object = binding->TryCreateInstance();
	if (!object)
	{
		Warning("Failed to allocate an instance of a class\n");
		if (error)
			error->Set("Failed to allocate an instance of a class");
		return nullptr;
	}
	CKV3TransferLoadContext context;
	for (int i = 0; i < interfaceCount; ++i)
		context.AddInterface(interfaces[i].m_Id, interfaces[i].m_pObject);
	context.PushValue(Mutable(*tree));
	if (context.CheckDepth())
		KV3LoadSchemaClassMembers(&context, binding, object);
	context.PopValue();
	if (context.IsOk())
		return object;
	Warning("LoadKV3Object error: %s\n", context.GetErrorText().Get());
	if (error)
		error->Set(context.GetErrorText().Get());
	// The instance may be only partly loaded, so it is destroyed here and not handed out.
	binding->DestroyInstance(object);
	return nullptr;
}

// On a transfer error the output becomes null, which GetSchemaClassDefaults has to undo. Null
// arguments return false and leave both the output and the error text alone.
bool SaveKV3Object(const SchemaClassBinding* binding, const void* object, KeyValues3* out, CUtlString* error)
{
	if (!binding || !object || !out)
		return false;
	CKV3TransferSaveContext context;
	context.PrepareClassTable(out, CKV3TransferSaveContext::CLASS_KIND_PLAIN, binding->m_pszName);
	context.PushValue(out);
	if (context.CheckDepth())
		KV3SaveSchemaClassMembers(&context, binding, object);
	context.PopValue();
	if (context.IsOk())
		return true;
	out->SetToNull();
	if (error)
		error->Set(context.GetErrorText().Get());
	return false;
}
