// Member transfer of smart-prop classes: members by name with class-defaults fallback, polymorphic pointers by
// "_class", and enum members from any KV3 value.
#include <smartprops/smartproptransfer.h>

#include <keyvalues3/kv3schematransfer.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_parse.h>
#include <schemasystem/schemasystem.h>
#include <smartprops/smartpropchoice.h>
#include <smartprops/smartpropelement.h>
#include <smartprops/smartpropmodifier.h>
#include <smartprops/smartpropparameter.h>

#include <cmath>
#include <cstdint>

// Loads and saves smart-prop members through the KV3 transfer contexts. Named members pass through
// thin wrappers that hand the defaults scope on to the context, polymorphic pointers are created
// from the class name in their value and then load themselves, and enums are read from names or
// numbers. Every BeginSmartPropMember must be matched by EndMember with the same pushed flag, as
// FindSmartPropMember does. Bad class names and lossy numbers are reported to the context and
// loading goes on, so callers have to expect null pointers.
const KeyValues3* BeginSmartPropMember(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults,
	bool* pushed)
{
	return context->BeginMember(KV3MemberName_t(name), defaults, pushed);
}

// Closes the member before returning, so the caller has nothing to end, but its further work on
// the value runs outside the member's scope.
const KeyValues3& FindSmartPropMember(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults)
{
	bool pushed;
	const KeyValues3* value = BeginSmartPropMember(context, name, defaults, &pushed);
	context->EndMember(pushed);
	return *value;
}

void LoadSmartPropInt32(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults, int32* out)
{
	context->LoadMemberInt32WithDefault(KV3MemberName_t(name), defaults, out);
}

void LoadSmartPropFloat(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults, float* out)
{
	context->LoadMemberFloat32WithDefault(KV3MemberName_t(name), defaults, out);
}

void LoadSmartPropBool(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults, bool* out)
{
	context->LoadMemberBoolWithDefault(KV3MemberName_t(name), defaults, out);
}

void LoadSmartPropString(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults, CUtlString* out)
{
	context->LoadMemberStringWithDefault(KV3MemberName_t(name), defaults, out);
}

KeyValues3* CreateSmartPropMember(CKV3TransferSaveContext* context, const char* name)
{
	return context->CreateMember(KV3MemberName_t(name));
}

// ---- polymorphic pointers ----

template <class Base>
void LoadPolymorphicPointer(CKV3TransferLoadContext* context, Base** out, const KeyValues3& value)
{
	*out = nullptr;
	// A null value is a valid empty slot and is not reported. Whatever pointer the slot held
	// before is overwritten, not deleted.
	if (value.IsNull())
		return;
	// A value that is not a table leaves the name empty and so ends in the same report as a table
	// without the key.
	CUtlString className;
	if (value.IsTable())
		const_cast<KeyValues3&>(value).GetMemberAsText(KV3MemberName_t("_class"), className, "");
	if (className.IsEmpty())
	{
		ReportTransferError(context, "Tried to load a polymorphic pointer with no '%s' key", "_class");
		return;
	}
	const SchemaClassBinding* base = Base::Schema_StaticBinding();
	const SchemaClassBinding* binding = SchemaSystem()->GlobalTypeScope()->FindDeclaredClass(className.Get());
	void* instance = nullptr;
	int32 offset = -1;
	// The class comes from the file: one the binding cannot make (abstract, refused, over-aligned) is a failed
	// allocation of this slot, never a stop.
	if (binding && binding->IsDerivedFrom(base))
	{
		// The new instance is addressed as its own class, and its Base part may lie further in, so
		// the offset is added before the pointer is stored. It is checked before creation, so no
		// instance has to be freed when it is missing.
		offset = binding->FindBaseOffset(base);
		if (offset >= 0)
			instance = binding->TryCreateInstance();
	}
	if (!instance)
	{
		ReportTransferError(context, "Failed to allocate an instance of class '%s'", className.Get());
		return;
	}
	*out = reinterpret_cast<Base*>(static_cast<char*>(instance) + offset);
	// Load reads from the value on top of the context, so this has to come first, and the pop is
	// needed even when the depth check fails. In that case the slot keeps an object that was
	// created but not loaded.
	context->PushValue(const_cast<KeyValues3*>(&value));
	if (context->CheckDepth())
		(*out)->Load(context);
	context->PopValue();
}

template <class Base>
void LoadPolymorphicPointerVector(CKV3TransferLoadContext* context, const KeyValues3& value, CUtlVector<Base*>& out)
{
	// Anything but an array counts as empty and clears the vector. Elements that fail to load stay
	// in place as null, so the positions still match those in the file.
	const int n = value.IsArray() ? value.GetArrayElementCount() : 0;
	out.SetCount(n);
	for (int i = 0; i < n && i < out.Count(); ++i)
	{
		context->PushArrayIndex(i);
		LoadPolymorphicPointer<Base>(context, &out[i], *const_cast<KeyValues3&>(value).GetArrayElement(i));
		context->PopMemberName();
	}
}

// The templates are defined only here, so a Base used elsewhere needs its own line below or it
// will not link.
#define SMARTPROP_POLYMORPHIC_TRANSFER(Base)                                                                         \
	template void LoadPolymorphicPointer<Base>(CKV3TransferLoadContext*, Base**, const KeyValues3&);                 \
	template void LoadPolymorphicPointerVector<Base>(CKV3TransferLoadContext*, const KeyValues3&, CUtlVector<Base*>&);
SMARTPROP_POLYMORPHIC_TRANSFER(CSmartPropElement)
SMARTPROP_POLYMORPHIC_TRANSFER(CSmartPropModifier)
SMARTPROP_POLYMORPHIC_TRANSFER(CSmartPropSelectionCriteria)
SMARTPROP_POLYMORPHIC_TRANSFER(CSmartPropVariable)
SMARTPROP_POLYMORPHIC_TRANSFER(CSmartPropChoice)
#undef SMARTPROP_POLYMORPHIC_TRANSFER

// ---- enum members ----

int32 LoadEnumMember(CKV3TransferLoadContext* context, const SchemaEnumBinding* binding, const KeyValues3& value)
{
	// A string that matches no enumerator is not refused here; it goes on to the integer
	// conversion at the end.
	if (value.IsString() && binding)
	{
		if (const SchemaEnumeratorInfoData_t* e = binding->FindEnumeratorByName(value.GetString()))
			return int32(e->m_nValue);
	}
	if (value.GetType() == KV3_TYPE_DOUBLE)
	{
		// NaN and values outside int32 read as INT_MIN.
		const double d = value.GetDouble();
		int32 result = INT32_MIN;
		// Casting a double outside the int32 range is undefined in C++, so the range is tested
		// first. The bounds let fractions through that truncate into range, such as 2147483647.5.
		if (!std::isnan(d) && d > -2147483649.0 && d < 2147483648.0)
			result = int32(d);
		// Casting back shows whether anything was lost: 3.0 passes silently, while 2.5 returns 2
		// with a report.
		if (std::isnan(d) || double(result) != d)
		{
			char a[64], b[64];
			ReportTransferError(context, "Cast of %s loses value information (returning %s)\n", Z_DoubleToString_Unsafe(d, a),
				Z_Int32ToString_Unsafe(result, b));
		}
		return result;
	}
	int32 result = 0;
	KV3ToInt32(context, value, &result);
	return result;
}

void SaveEnumMember(KeyValues3* out, const SchemaEnumBinding* binding, int32 value)
{
	// A value without an enumerator, or a missing binding, is saved as a number, which
	// LoadEnumMember can read back.
	const SchemaEnumeratorInfoData_t* e = binding ? binding->FindEnumeratorByValue(value) : nullptr;
	if (e)
		out->SetString(e->m_pszName, KV3_SUBTYPE_STRING);
	else
		out->SetInt(value, KV3_SUBTYPE_INT32);
}
