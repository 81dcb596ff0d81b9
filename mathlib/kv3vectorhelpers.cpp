/*
 * Stores three-float vectors as table members and reads arrays of them into Vector lists.
 */
#include <mathlib/kv3vectorhelpers.h>

#include <keyvalues3/keyvalues3.h>
#include <plinth0/utlstring.h>

bool KV3SaveMemberVector(KeyValues3* table, const char* name, const float values[3], CUtlString* error)
{
	if (!table)
		return false;
	// Whatever a non-table node held is dropped here.
	if (!table->IsTable())
		table->SetToEmptyTable();
	bool created = false;
	KeyValues3* member = table->FindOrCreateMember(KV3MemberName_t(name), &created);
	if (!created)
	{
		if (error)
			error->Format("Double-save to Member '%s'", name ? name : "");
		// The value saved first stays; the repeat is refused.
		return false;
	}
	member->SetFloatArray(3, values, KV3_SUBTYPE_ARRAY);
	return true;
}

void KV3LoadVectorArray(const KeyValues3* source, CUtlVector<Vector>& out)
{
	KeyValues3* array = const_cast<KeyValues3*>(source);
	if (!array || !array->IsArray())
	{
		out.RemoveAll();
		return;
	}
	const int n = array->GetArrayElementCount();
	out.SetCount(n);
	for (int i = 0; i < n; ++i)
	{
		float xyz[3] = {0.0f, 0.0f, 0.0f};
		KeyValues3* e = array->GetArrayElement(i);
		// A failed element becomes a zero vector instead of being skipped, so output indices still
		// match the source.
		if (!e || !e->GetFloatArray(3, xyz))
			xyz[0] = xyz[1] = xyz[2] = 0.0f;
		out[i] = Vector(xyz[0], xyz[1], xyz[2]);
	}
}
