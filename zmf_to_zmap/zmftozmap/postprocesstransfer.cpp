// Transfer pieces shared by the post-processing records, layers and data.
#include "postprocesstransfer.h"

#include <zmftozmap/postprocessparams.h>
#include <zmftozmap/zmftozmap.h>

#include <keyvalues3/keyvalues3.h>
#include <mathlib/vector.h>
#include <plinth0/bufferstring.h>
#include <plinth0/logging.h>
#include <plinth0/utlstring.h>
#include <schemasystem/schemabinding.h>
#include <schemasystem/schemaregistration.h>
#include <schemasystem/schemasystem.h>

#include <map>
#include <mutex>
#include <utility>

// Since the first declaration wins, a later call with the same name but another size or alignment
// does not change the type.
const CSchemaType* PostProcessAtomicType(const char* name, int32 size, int32 alignment)
{
	SchemaAtomicDecl_t decl;
	decl.m_pszName = name;
	decl.m_nSize = size;
	decl.m_nAlignment = alignment;
	// Declaring again gives the first declaration's type.
	return SchemaSystem()->GlobalTypeScope()->DeclareAtomicType(decl);
}

// Only the element type and the count form the key; elementSize is used just when the entry is
// made. For example, elementSize 12 and count 5 give an m_nSize of 60.
const CSchemaType* PostProcessFixedArrayType(const CSchemaType* element, int32 count, int32 elementSize)
{
	static std::mutex s_Mutex;
	// Map nodes do not move when others are added, so the returned addresses stay valid. A
	// container that relocates its elements would leave callers with dangling types.
	static std::map<std::pair<const CSchemaType*, int32>, CSchemaType> s_Types;
	// Held until the new entry is filled, so that another thread cannot receive a half-made type.
	std::lock_guard<std::mutex> lock(s_Mutex);
	auto [it, added] = s_Types.try_emplace({element, count});
	if (added)
	{
		CSchemaType& t = it->second;
		t.m_nCategory = SCHEMA_TYPE_FIXED_ARRAY;
		t.m_nSize = elementSize * count;
		t.m_nAlignment = element ? element->GetAlignment() : 1;
		t.m_nElementCount = count;
		t.m_pElementType = element;
	}
	return &it->second;
}

const CSchemaType* PostProcessVectorType()
{
	return PostProcessAtomicType("Vector", int32(sizeof(Vector)), int32(alignof(Vector)));
}

const CSchemaType* PostProcessVector2DType()
{
	return PostProcessAtomicType("Vector2D", int32(sizeof(Vector2D)), int32(alignof(Vector2D)));
}

namespace
{
// The schema's accessor of a CUtlVector of Vector2D (count, element address, swap, insert, remove, resize).
int64 Vec2DVectorAccessor(int32 operation, void* collection, int32 a, int32 b)
{
	return SchemaVectorCollectionOps<Vector2D>(operation, collection, a, b);
}
} // namespace

const CSchemaType* PostProcessVector2DVectorType()
{
	// Built on the first call, which also declares the Vector2D element type; later calls return
	// the same address.
	static const CSchemaType s_Type = [] {
		CSchemaType t;
		t.m_nCategory = SCHEMA_TYPE_ATOMIC_COLLECTION;
		t.m_nSize = int32(sizeof(CUtlVector<Vector2D>));
		t.m_nAlignment = uint8(alignof(CUtlVector<Vector2D>));
		t.m_pElementType = PostProcessVector2DType();
		t.m_pfnCollectionOps = &Vec2DVectorAccessor;
		return t;
	}();
	return &s_Type;
}

// Compares addresses only. A null scope is not the marker and is handed back as null.
const KV3TransferScope* ResolvePostProcessDefaults(const KV3TransferScope* given, const KV3TransferScope* own)
{
	return given == g_KV3ClassDefaultsMarker ? own : given;
}

void LoadPostProcessFloats(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults,
	float* out, int n)
{
	bool pushed;
	const KeyValues3* value = context->BeginMember(KV3MemberName_t(name), defaults, &pushed);
	// Cleared first, so that entries GetFloatArray does not write read as 0 and callers may pass
	// uninitialised arrays.
	for (int i = 0; i < n; ++i)
		out[i] = 0.0f;
	const_cast<KeyValues3*>(value)->GetFloatArray(n, out);
	context->EndMember(pushed);
}

void SavePostProcessFloats(CKV3TransferSaveContext* context, const char* name, const float* values, int n)
{
	if (KeyValues3* member = context->CreateMember(KV3MemberName_t(name)))
		member->SetFloatArray(n, values, KV3_SUBTYPE_ARRAY);
}

void LoadPostProcessEnum(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults,
	const SchemaEnumBinding* binding, int32* out)
{
	bool pushed;
	const KeyValues3* value = context->BeginMember(KV3MemberName_t(name), defaults, &pushed);
	// Only strings are looked up by name. Numbers, unknown names and a null binding all go on to
	// KV3ToInt32.
	const SchemaEnumeratorInfoData_t* named =
		value->IsString() && binding ? binding->FindEnumeratorByName(value->GetString()) : nullptr;
	if (named)
		*out = int32(named->m_nValue);
	else
		KV3ToInt32(context, *value, out);
	context->EndMember(pushed);
}

void SavePostProcessEnum(CKV3TransferSaveContext* context, const char* name, const SchemaEnumBinding* binding,
	int32 value)
{
	KeyValues3* member = context->CreateMember(KV3MemberName_t(name));
	if (!member)
		return;
	// A null binding counts as no match, so the value is then written as a number.
	if (const SchemaEnumeratorInfoData_t* e = binding ? binding->FindEnumeratorByValue(value) : nullptr)
		member->SetString(e->m_pszName, KV3_SUBTYPE_STRING);
	else
		member->SetInt(value, KV3_SUBTYPE_INT32);
}

// The caller receives a new instance and has to take care of its lifetime.
void* LoadPostProcessPointer(CKV3TransferLoadContext* context, const KeyValues3& value, const SchemaClassBinding* base,
	void (*load)(void* object, CKV3TransferLoadContext* context))
{
	// Null is a valid stored pointer, so nothing is reported.
	if (value.IsNull())
		return nullptr;
	CUtlString className;
	// A value that is not a table leaves className empty and ends in the same report as a table
	// without the key.
	if (value.IsTable())
		const_cast<KeyValues3&>(value).GetMemberAsText(KV3MemberName_t("_class"), className, "");
	if (className.IsEmpty())
	{
		CBufferString text;
		Log_Msg(LOG_ZMFTOZMAP, "%s\n", value.ToString(text));
		ReportTransferError(context, "Tried to load a polymorphic pointer with no '%s' key", "_class");
		return nullptr;
	}
	const SchemaClassBinding* binding = SchemaSystem()->GlobalTypeScope()->FindDeclaredClass(className.Get());
	// Only classes that sit at the start of their object can be handed out as a base pointer.
	if (!binding || !binding->AllowsAllocation() || !binding->IsDerivedFrom(base) || binding->FindBaseOffset(base) != 0)
	{
		ReportTransferError(context, "Failed to allocate an instance of class '%s'", className.Get());
		return nullptr;
	}
	// The file names the class: one that cannot be made (alignment, no memory) is reported, not fatal.
	void* instance = binding->TryCreateInstance();
	if (!instance)
	{
		ReportTransferError(context, "Failed to allocate an instance of class '%s'", className.Get());
		return nullptr;
	}
	// Makes the value current, so that load finds its members inside it. At the depth limit load
	// is skipped and the instance stays as constructed.
	context->PushValue(const_cast<KeyValues3*>(&value));
	if (context->CheckDepth())
		load(instance, context);
	context->PopValue();
	// Returned even if load reported errors. The zero base offset checked above is what lets
	// LoadPostProcessPointerAs cast this untyped pointer straight to Base.
	return instance;
}
