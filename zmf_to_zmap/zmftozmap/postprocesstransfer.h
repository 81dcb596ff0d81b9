// Transfer pieces shared by the post-processing records, layers and data: array members, nested records, enum
// members, polymorphic pointers and the class-defaults tables every load falls back on.
#pragma once

#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/utlvector.h>

#include <cstddef>

struct SchemaClassBinding;
struct SchemaEnumBinding;
class CSchemaType;

// Makes sure every post-processing class and enum is in the schema scope (the schema module calls it when the
// bindings are installed); the number of classes.
int32 InstallPostProcessSchemaClasses();

// The schema type of an atomic the module declares ("Vector", "Vector2D", "CUtlBinaryBlock"), declared on first use.
const CSchemaType* PostProcessAtomicType(const char* name, int32 size, int32 alignment);
// A fixed array of count elements of the given type, made once per (type, count) and kept until exit.
const CSchemaType* PostProcessFixedArrayType(const CSchemaType* element, int32 count, int32 elementSize);

// "Vector" and "Vector2D", and a CUtlVector of Vector2D (whose accessor is Vec2DVectorAccessor).
const CSchemaType* PostProcessVectorType();
const CSchemaType* PostProcessVector2DType();
const CSchemaType* PostProcessVector2DVectorType();

// The given scope, or own when the caller passed the "use your own defaults" marker.
const KV3TransferScope* ResolvePostProcessDefaults(const KV3TransferScope* given, const KV3TransferScope* own);

// Plain members of a record or layer as (name, member) pairs, so that load and save walk one list in stored order.
template <class T, class V>
struct PostProcessMember_t
{
	const char* m_pszName;
	V T::*m_pMember;
};

inline void LoadPostProcessValue(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults,
	int32* out)
{
	context->LoadMemberInt32WithDefault(KV3MemberName_t(name), defaults, out);
}
inline void LoadPostProcessValue(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults,
	float* out)
{
	context->LoadMemberFloat32WithDefault(KV3MemberName_t(name), defaults, out);
}
inline void LoadPostProcessValue(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults,
	bool* out)
{
	context->LoadMemberBoolWithDefault(KV3MemberName_t(name), defaults, out);
}
inline void SavePostProcessValue(CKV3TransferSaveContext* context, const char* name, int32 value)
{
	context->SaveMemberInt32(KV3MemberName_t(name), value);
}
inline void SavePostProcessValue(CKV3TransferSaveContext* context, const char* name, float value)
{
	context->SaveMemberFloat32(KV3MemberName_t(name), value);
}
inline void SavePostProcessValue(CKV3TransferSaveContext* context, const char* name, bool value)
{
	context->SaveMemberBool(KV3MemberName_t(name), value);
}

template <class T, class V, size_t N>
void LoadPostProcessMembers(T& object, const PostProcessMember_t<T, V> (&members)[N], CKV3TransferLoadContext* context,
	const KV3TransferScope* defaults)
{
	for (const PostProcessMember_t<T, V>& m : members)
		LoadPostProcessValue(context, m.m_pszName, defaults, &(object.*m.m_pMember));
}

template <class T, class V, size_t N>
void SavePostProcessMembers(const T& object, const PostProcessMember_t<T, V> (&members)[N],
	CKV3TransferSaveContext* context)
{
	for (const PostProcessMember_t<T, V>& m : members)
		SavePostProcessValue(context, m.m_pszName, object.*m.m_pMember);
}

// n floats from the member (typed or generic arrays, or a text of numbers; null gives zeros).
void LoadPostProcessFloats(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults,
	float* out, int n);
// n floats as a plain array of float32 numbers.
void SavePostProcessFloats(CKV3TransferSaveContext* context, const char* name, const float* values, int n);

// An enum member: an exact enumerator name gives its value, anything else converts to int32 with the casts'
// reports. Saved as the enumerator's name, or as an int32 when no enumerator has the value.
void LoadPostProcessEnum(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults,
	const SchemaEnumBinding* binding, int32* out);
void SavePostProcessEnum(CKV3TransferSaveContext* context, const char* name, const SchemaEnumBinding* binding,
	int32 value);

// A record stored as a plain table (no "_class"): made, pushed, filled by save (unless the depth limit is hit),
// popped, and set to null when the context has failed by then.
template <class SaveFn>
void SavePostProcessNested(CKV3TransferSaveContext* context, const char* name, SaveFn save)
{
	KeyValues3* member = context->CreateMember(KV3MemberName_t(name));
	if (!member)
		return;
	context->PrepareClassTable(member, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr);
	context->PushValue(member);
	if (context->CheckDepth())
		save();
	context->PopValue();
	if (!context->IsOk())
		member->SetToNull();
}

// The member (or the defaults' member, or null) made current while load runs; the depth limit keeps the record as
// constructed.
template <class LoadFn>
void LoadPostProcessNested(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults,
	LoadFn load)
{
	bool pushed;
	const KeyValues3* value = context->BeginMember(KV3MemberName_t(name), defaults, &pushed);
	context->PushValue(const_cast<KeyValues3*>(value));
	if (context->CheckDepth())
		load();
	context->PopValue();
	context->EndMember(pushed);
}

// The defaults table of a class: a default-constructed instance saved once (with "_class" when className is given)
// into a context that lives until exit. Call it from a function-local static so that it runs once.
template <class T>
const KV3TransferScope* BuildPostProcessDefaults(const char* className)
{
	static KeyValues3 s_Null(KV3_TYPE_NULL, KV3_SUBTYPE_UNSPECIFIED);
	static CKeyValues3Context s_Context;
	KeyValues3* root = s_Context.Root();
	const T instance;
	CKV3TransferSaveContext save;
	save.PrepareClassTable(root,
		className ? CKV3TransferSaveContext::CLASS_KIND_POLYMORPHIC : CKV3TransferSaveContext::CLASS_KIND_PLAIN,
		className);
	save.PushValue(root);
	if (save.CheckDepth())
		instance.Save(&save);
	save.PopValue();
	if (!save.IsOk())
		root->SetToNull();
	static const KV3TransferScope s_Scope(root, &s_Null);
	return &s_Scope;
}

// Polymorphic pointers: null for a null value; otherwise the class named by "_class", which must be allocatable
// and derive from base, created and loaded by its own Load. Any failure is reported and leaves a null pointer.
void* LoadPostProcessPointer(CKV3TransferLoadContext* context, const KeyValues3& value, const SchemaClassBinding* base,
	void (*load)(void* object, CKV3TransferLoadContext* context));

template <class Base>
Base* LoadPostProcessPointerAs(CKV3TransferLoadContext* context, const KeyValues3& value)
{
	return static_cast<Base*>(LoadPostProcessPointer(context, value, Base::Schema_StaticBinding(),
		[](void* object, CKV3TransferLoadContext* c) { static_cast<Base*>(object)->Load(c); }));
}

// Writes object (or null) into value as a table with "_class" first, then its members.
template <class Base>
void SavePostProcessPointer(CKV3TransferSaveContext* context, KeyValues3* value, const Base* object)
{
	if (!object)
	{
		value->SetToNull();
		return;
	}
	context->PrepareClassTable(value, CKV3TransferSaveContext::CLASS_KIND_POLYMORPHIC, object->GetClassNameText());
	context->PushValue(value);
	if (context->CheckDepth())
		object->Save(context);
	context->PopValue();
	if (!context->IsOk())
		value->SetToNull();
}
