// Building a class's default-value record: a fresh instance saved once into a KV3 context that lives until exit.
#pragma once

#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3transfercontext.h>
#include <smartprops/smartpropclassdefaults.h>

// Saves the instance into a new record; className non-null makes the table carry "_class" first.
template <class T>
const KV3TransferScope* BuildClassDefaultsRecord(const T& instance, const char* className)
{
	static KeyValues3 s_Fallback(KV3_TYPE_NULL, KV3_SUBTYPE_UNSPECIFIED);
	static CKeyValues3Context s_Context;
	KeyValues3* root = s_Context.Root();
	CKV3TransferSaveContext save;
	save.PrepareClassTable(root,
		className ? CKV3TransferSaveContext::CLASS_KIND_POLYMORPHIC : CKV3TransferSaveContext::CLASS_KIND_PLAIN, className);
	save.PushValue(root);
	if (save.CheckDepth())
		instance.Save(&save);
	save.PopValue();
	KeyValues3* table = root;
	if (!save.IsOk())
	{
		root->SetToNull();
		table = nullptr;
	}
	static const KV3TransferScope s_Scope(table, &s_Fallback);
	return &s_Scope;
}

// Names a class's record for the readers that find it through the class's "MGetKV3ClassDefaults" metadata (the
// game-data generation from schema), under the text that metadata holds.
bool NameSmartPropClassDefaults(const char* name, void (*copy)(KeyValues3& out));

template <class T>
void CopySmartPropClassDefaults(KeyValues3& out)
{
	const KV3TransferScope* scope = GetClassDefaults<T>();
	if (IsUsableClassDefaults(scope))
		out.CopyFrom(*scope->m_pDefaults);
}

// Defines GetClassDefaults<T> for a class and names it "T::GetKV3ClassDefaults"; the arguments after polymorphic
// construct the saved instance.
#define SMARTPROP_CLASS_DEFAULTS(T, polymorphic, ...)                                                                \
	template <>                                                                                                      \
	const KV3TransferScope* GetClassDefaults<T>()                                                                    \
	{                                                                                                                \
		static const KV3TransferScope* s_pScope = [] {                                                               \
			T instance __VA_ARGS__;                                                                          \
			return BuildClassDefaultsRecord<T>(instance, (polymorphic) ? #T : nullptr);                              \
		}();                                                                                                         \
		return s_pScope;                                                                                             \
	}                                                                                                                \
	static const bool s_bSmartPropClassDefaultsNamed_##T =                                                           \
		NameSmartPropClassDefaults(#T "::GetKV3ClassDefaults", &CopySmartPropClassDefaults<T>);

// Replaces the "use your own record" marker by the class's record.
inline const KV3TransferScope* ResolveClassDefaults(const KV3TransferScope* given, const KV3TransferScope* own)
{
	return given == NoClassDefaults() ? own : given;
}
