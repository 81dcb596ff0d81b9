// Loading the module's records through their class descriptions: what reads a record of a class that has no load
// routine of its own.
#include <toolutils2/toolschemaregistration.h>

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3transfercontext.h>
#include <mathlib/qangle.h>
#include <plinth0/bufferstring.h>
#include <plinth0/color.h>
#include <schemasystem/schemafielditerator.h>
#include <schemasystem/schemasystem.h>

#include <cstring>
#include <mutex>

namespace
{
// Fields of the class and all its bases, bases first, as the stored tables hold them.
constexpr int32 kBasesFirst = 4;

// List of load functions for atomic types, searched by type name. The links are the registering
// objects themselves, so the list owns none of them.
struct AtomicLinks_t
{
	std::mutex m_Mutex;
	CToolAtomicLoadLink* m_pHead = nullptr;
};
AtomicLinks_t& AtomicLinks()
{
	static AtomicLinks_t* s_pLinks = new AtomicLinks_t; // links arrive from static initialisers of other files
	return *s_pLinks;
}

void LoadQAngle(CKV3TransferLoadContext*, const KeyValues3& value, void* destination)
{
	// Components that GetFloatArray does not write keep the value 0.
	float xyz[3] = {0.0f, 0.0f, 0.0f};
	const_cast<KeyValues3&>(value).GetFloatArray(3, xyz);
	*static_cast<QAngle*>(destination) = QAngle(xyz[0], xyz[1], xyz[2]);
}
void LoadColor(CKV3TransferLoadContext*, const KeyValues3& value, void* destination)
{
	*static_cast<Color*>(destination) = const_cast<KeyValues3&>(value).GetColor(Color(0, 0, 0, 0));
}
void LoadBufferString(CKV3TransferLoadContext*, const KeyValues3& value, void* destination)
{
	CUtlString text;
	value.ToUtlString(text);
	static_cast<CBufferString*>(destination)->Set(text.Get());
}
// Constructing these objects registers the functions. The strings must equal the names the atomic
// types are declared with, since FindToolAtomicLoad compares them exactly.
const CToolAtomicLoadLink s_QAngleLoad("QAngle", &LoadQAngle);
const CToolAtomicLoadLink s_ColorLoad("Color", &LoadColor);
const CToolAtomicLoadLink s_BufferStringLoad("CBufferString", &LoadBufferString);

// The described kind alone decides which type destination is cast to, so a field's description
// must match its real C++ type. An unsupported kind is reported and leaves the destination as it
// was.
void LoadBuiltin(CKV3TransferLoadContext* context, const KeyValues3& value, const CSchemaType* type, void* destination)
{
	switch (type->GetBuiltinKind())
	{
	case SCHEMA_BUILTIN_BOOL:
		*static_cast<bool*>(destination) = value.GetBool();
		return;
	case SCHEMA_BUILTIN_INT32:
		KV3ToInt32(context, value, static_cast<int32*>(destination));
		return;
	case SCHEMA_BUILTIN_FLOAT32:
		context->ConvertToFloat32(static_cast<float*>(destination), value);
		return;
	case SCHEMA_BUILTIN_STRING:
		value.ToUtlString(*static_cast<CUtlString*>(destination));
		return;
	default:
		ReportTransferError(context, "No KeyValues3 transfer for type '%s'", type->GetName());
		return;
	}
}

void LoadEnum(CKV3TransferLoadContext* context, const KeyValues3& value, const CSchemaType* type, void* destination)
{
	const SchemaEnumBinding* binding = type->GetEnumBinding();
	int32 number = 0;
	// A missing binding is tolerated: even a string then goes through the integer conversion
	// below.
	const SchemaEnumeratorInfoData_t* named =
		value.IsString() && binding ? binding->FindEnumeratorByName(value.GetString()) : nullptr;
	if (named)
		number = int32(named->m_nValue);
	else
		KV3ToInt32(context, value, &number);
	// Writes exactly four bytes, so a field described as an enumeration must be four bytes wide.
	// Copying bytes avoids access to the enum object through an int32 pointer.
	std::memcpy(destination, &number, sizeof(number));
}

void LoadCollection(CKV3TransferLoadContext* context, const KeyValues3& value, const CSchemaType* type,
	void* destination)
{
	KeyValues3& array = const_cast<KeyValues3&>(value);
	// A typed array has to become separate KeyValues3 elements before GetArrayElement can hand
	// each one to the recursive load. This changes the source value in place, hence the
	// const_cast.
	if (array.IsTypedArray())
		array.ExpandTypedArray();
	// Anything that is not an array counts as 0 elements, so operation 6 receives 0 and the loop
	// does not run.
	const int32 n = array.IsArray() ? array.GetArrayElementCount() : 0;
	if (type->m_pfnCollectionOps(6, destination, n, 0) < 0)
		return;
	const CSchemaType* element = type->GetElementType();
	for (int32 i = 0; i < n; ++i)
	{
		// Operation 1 returns the element's address as an integer. It is asked for after operation
		// 6 has taken the new count, because growing a vector can move its elements.
		void* slot = reinterpret_cast<void*>(static_cast<intptr_t>(type->m_pfnCollectionOps(1, destination, i, 0)));
		// The index is pushed while the element loads and must be popped before the next turn, or
		// the path would grow with each element.
		context->PushArrayIndex(i);
		LoadToolValueThroughSchema(context, *array.GetArrayElement(i), element, slot);
		context->PopMemberName();
	}
}

// Replaces the pointee: the old object is deleted, the pointer cleared, the class chosen and
// checked, and only then is a new instance made and loaded.
void LoadPointer(CKV3TransferLoadContext* context, const KeyValues3& value, const CSchemaType* type, void* destination)
{
	void* old = nullptr;
	std::memcpy(&old, destination, sizeof(old));
	if (old && type->m_pfnDelete)
		type->m_pfnDelete(old);
	// Cleared before the first early return, so a null value or a failure below leaves a null
	// pointer, not one to the deleted object.
	void* none = nullptr;
	std::memcpy(destination, &none, sizeof(none));
	if (value.IsNull())
		return;
	const SchemaClassBinding* declared = type->GetClassBinding();
	// A plain class is stored without "_class": the pointee is of the declared class.
	const bool polymorphic = !declared || (declared->m_nFlags & SCHEMA_CF_POLYMORPHIC) != 0;
	// A polymorphic pointee takes its class name from the "_class" member. A value that is not a
	// table yields an empty name and ends in the error below.
	const char* className = !polymorphic ? declared->m_pszName
		: value.IsTable() ? const_cast<KeyValues3&>(value).GetMemberString("_class", "") : "";
	if (!className || !*className)
	{
		ReportTransferError(context, "Tried to load a polymorphic pointer with no '%s' key", "_class");
		return;
	}
	const SchemaClassBinding* actual =
		polymorphic ? SchemaSystem()->GlobalTypeScope()->FindDeclaredClass(className) : declared;
	if (!actual || !actual->AllowsAllocation())
	{
		ReportTransferError(context, "Failed to allocate an instance of class '%s'", className);
		return;
	}
	// Checked before the instance is made, so an unrelated class is refused with nothing to free.
	// Without a declared class the offset is 0.
	const int32 offset = declared ? actual->FindBaseOffset(declared) : 0;
	if (offset < 0)
	{
		ReportTransferError(context, "Class '%s' is not derived from '%s'", className, declared->m_pszName);
		return;
	}
	// The file names the class: one that cannot be made (alignment, no memory) is reported, not fatal.
	void* instance = actual->TryCreateInstance();
	if (!instance)
	{
		ReportTransferError(context, "Failed to allocate an instance of class '%s'", className);
		return;
	}
	// The members of the new instance are looked up in this value, so it is pushed for the nested
	// load. If CheckDepth refuses, the instance is still stored, with its fields as construction
	// left them.
	context->PushValue(const_cast<KeyValues3*>(&value));
	if (context->CheckDepth())
		LoadToolRecordThroughSchema(context, actual, instance);
	context->PopValue();
	// The field points at the declared base inside the instance: a base at offset 16 gives
	// instance + 16, which differs from the address that was allocated.
	void* base = static_cast<char*>(instance) + offset;
	std::memcpy(destination, &base, sizeof(base));
}
} // namespace

CToolAtomicLoadLink::CToolAtomicLoadLink(const char* typeName, ToolAtomicLoadFn load)
	: m_pszTypeName(typeName), m_pfnLoad(load)
{
	AtomicLinks_t& links = AtomicLinks();
	std::lock_guard<std::mutex> lock(links.m_Mutex);
	// New links go to the front, so of two links for one type name the one constructed last is
	// found first. Only pointers are kept, so the name and the link must outlive the lookups.
	m_pNext = links.m_pHead;
	links.m_pHead = this;
}

ToolAtomicLoadFn FindToolAtomicLoad(const char* typeName)
{
	AtomicLinks_t& links = AtomicLinks();
	std::lock_guard<std::mutex> lock(links.m_Mutex);
	for (const CToolAtomicLoadLink* link = links.m_pHead; typeName && link; link = link->m_pNext)
		if (std::strcmp(link->m_pszTypeName, typeName) == 0)
			return link->m_pfnLoad;
	return nullptr;
}

// Chooses the load by type category. Classes, pointers and collections come back here through
// their fields or elements, so nested records need no code of their own.
void LoadToolValueThroughSchema(CKV3TransferLoadContext* context, const KeyValues3& value, const CSchemaType* type,
	void* destination)
{
	switch (type->GetCategory())
	{
	case SCHEMA_TYPE_BUILTIN:
		LoadBuiltin(context, value, type, destination);
		return;
	case SCHEMA_TYPE_DECLARED_ENUM:
		LoadEnum(context, value, type, destination);
		return;
	case SCHEMA_TYPE_DECLARED_CLASS:
		// Push and pop stay paired even when CheckDepth refuses the nested load.
		context->PushValue(const_cast<KeyValues3*>(&value));
		if (context->CheckDepth())
			LoadToolRecordThroughSchema(context, type->GetClassBinding(), destination);
		context->PopValue();
		return;
	case SCHEMA_TYPE_POINTER:
		LoadPointer(context, value, type, destination);
		return;
	case SCHEMA_TYPE_ATOMIC_COLLECTION:
		LoadCollection(context, value, type, destination);
		return;
	case SCHEMA_TYPE_ATOMIC:
		if (ToolAtomicLoadFn load = FindToolAtomicLoad(type->GetName()))
			load(context, value, destination);
		else
			ReportTransferError(context, "No KeyValues3 transfer for atomic type '%s'", type->GetName());
		return;
	default:
		ReportTransferError(context, "No KeyValues3 transfer for type '%s'", type->GetName());
		return;
	}
}

void LoadToolRecordThroughSchema(CKV3TransferLoadContext* context, const SchemaClassBinding* binding, void* record)
{
	if (!binding || !record)
		return;
	const ToolUtils2ClassDesc_t* desc = FindToolUtils2Class(binding);
	// A class with its own load routine skips the field walk. Such a routine must not call this
	// function for the same class, or the two would call each other without end.
	if (desc && desc->m_pfnLoad)
	{
		desc->m_pfnLoad(context, record);
		return;
	}
	// Defaults come from the most derived class and serve the inherited fields too. A class the
	// module does not describe is loaded with none.
	const KV3TransferScope* defaults = desc && desc->m_pfnClassDefaults ? desc->m_pfnClassDefaults() : nullptr;
	for (SchemaFieldIterator it(binding, kBasesFirst); it.IsValid(); it.Next())
	{
		bool pushed;
		const KeyValues3* value = context->BeginMember(KV3MemberName_t(it.GetFieldName()), defaults, &pushed);
		LoadToolValueThroughSchema(context, *value, it.GetFieldType(), static_cast<char*>(record) + it.GetFieldOffset());
		context->EndMember(pushed);
	}
}
