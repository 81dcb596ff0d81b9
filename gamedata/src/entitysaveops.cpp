/*
 * Writes variants and attribute tables into saves and reads them back. A variant is stored as its
 * type number and then its value under the field's name; restoring needs the type first, because
 * it selects the record that describes the value's layout. Values that the variant does not hold
 * inline pass through a local symbol or array on the way. An attribute table goes into its own
 * block through a KV3 transfer context, with an interface attached that turns entity handles into
 * saved numbers and back.
 */
#include <gamedata/entitysaverestore.h>

#include <gamedata/entityattributetable.h>
#include <gamedata/entityidentity.h>
#include <gamedata/variant.h>
#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/globalsymbol.h>
#include <plinth0/logging.h>

namespace
{
// Per-type records: one field at offset 0, count 1.
const DataMapField_t kBoolRecord = {6, "m_bool", 0, 1, SAVEDATA_FIELD_SAVED, nullptr, 1};
const DataMapField_t kIntRecord = {5, "m_int", 0, 1, SAVEDATA_FIELD_SAVED, nullptr, 4};
const DataMapField_t kFloatRecord = {1, "m_float", 0, 1, SAVEDATA_FIELD_SAVED, nullptr, 4};
const DataMapField_t kEHandleRecord = {13, "m_hEntity", 0, 1, SAVEDATA_FIELD_SAVED, nullptr, 4};
// Describes the symbol object, not its characters, so the address passed with it has to be that of
// a symbol.
const DataMapField_t kStringRecord = {2, "iszString", 0, 1, SAVEDATA_FIELD_SAVED, nullptr, 8};
const DataMapField_t kSymbolRecord = {79, "iszSymbol", 0, 1, SAVEDATA_FIELD_SAVED, nullptr, 8};
const DataMapField_t kColorRecord = {9, "m_uint", 0, 1, SAVEDATA_FIELD_SAVED, nullptr, 4};
const DataMapField_t kVectorRecord = {3, "vecSave", 0, 1, SAVEDATA_FIELD_SAVED, nullptr, 12};
// Same twelve bytes as the record above; the type number alone tells the two kinds of vector
// apart.
const DataMapField_t kVectorWSRecord = {14, "vecSave", 0, 1, SAVEDATA_FIELD_SAVED, nullptr, 12};
const DataMapField_t kUInt64Record = {33, "m_uint64", 0, 1, SAVEDATA_FIELD_SAVED, nullptr, 8};

// Returns a record for types whose value lies in the variant itself, so that it can be saved and
// read in place at its value address. Null sends the caller to its own switch, which handles the
// remaining types.
const DataMapField_t* InlineRecord(int32 type)
{
	switch (type)
	{
	case VFIELD_BOOLEAN:
		return &kBoolRecord;
	case VFIELD_INTEGER:
		return &kIntRecord;
	case VFIELD_FLOAT:
		return &kFloatRecord;
	case VFIELD_EHANDLE:
		return &kEHandleRecord;
	case VFIELD_COLOR32:
		return &kColorRecord;
	case VFIELD_UINT64:
		return &kUInt64Record;
	default:
		return nullptr;
	}
}

// Texts of string variants are interned in the entity system's name table. Without an entity system (the
// importer runs none) they go to this table instead, so a saved text is never lost.
CUtlSymbolLarge InternVariantText(const char* text)
{
	// Null and empty text both give the null symbol, so after a restore the two cannot be told
	// apart.
	if (!text || !*text)
		return CUtlSymbolLarge();
	if (g_pEntitySystem)
		return g_pEntitySystem->InternEntityName(text);
	// Made at first use and not deleted, so symbols taken from it stay usable until the process
	// ends.
	static CUtlSymbolTableLarge* s_pFallback = new CUtlSymbolTableLarge(0, "variant texts");
	return s_pFallback->AddString(text);
}

const char* FieldName(const SaveRestoreFieldInfo_t& field)
{
	return field.m_pTypeDesc && field.m_pTypeDesc->m_pszFieldName ? field.m_pTypeDesc->m_pszFieldName : "";
}

CVariantSaveDataOps s_VariantOps;
CAttributeDictSaveDataOps s_AttributeDictOps;
} // namespace

CVariantSaveDataOps* GetVariantSaveDataOps()
{
	return &s_VariantOps;
}

CAttributeDictSaveDataOps* GetAttributeDictSaveDataOps()
{
	return &s_AttributeDictOps;
}

// The type is written before the value is looked at. A void variant thus still stores its type,
// and so does one of an unknown type, which has no value saved and gets a warning.
void CVariantSaveDataOps::Save(const SaveRestoreFieldInfo_t& field, ISave* save)
{
	CVariant* variant = static_cast<CVariant*>(field.m_pField);
	const int32 type = variant->GetType();
	save->WriteInt("type", &type, 1);
	const char* name = FieldName(field);
	if (const DataMapField_t* record = InlineRecord(type))
	{
		save->WriteFields(name, variant->GetValueAddress(), record, 1);
		return;
	}
	switch (type)
	{
	case VFIELD_VOID:
		return;
	case VFIELD_VECTOR:
	case VFIELD_POSITION_VECTOR:
	{
		const float zero[3] = {0.0f, 0.0f, 0.0f};
		// A vector variant may have no block of floats; three zeros are saved for it, so the value
		// is present whenever the type is.
		const float* v = variant->GetFloats() ? variant->GetFloats() : zero;
		save->WriteFields(name, v, type == VFIELD_VECTOR ? &kVectorRecord : &kVectorWSRecord, 1);
		return;
	}
	case VFIELD_STRING:
	case VFIELD_CSTRING:
	{
		const CUtlSymbolLarge symbol = InternVariantText(variant->GetText());
		save->WriteFields(name, &symbol, &kStringRecord, 1);
		return;
	}
	case VFIELD_GLOBALSYMBOL:
	{
		const CGlobalSymbol symbol = _MakeGlobalSymbol(variant->GetText() ? variant->GetText() : "");
		save->WriteFields(name, &symbol, &kSymbolRecord, 1);
		return;
	}
	default:
		Warning("Bad type %d in saved CVariant\n", type);
		return;
	}
}

void CVariantSaveDataOps::Restore(const SaveRestoreFieldInfo_t& field, IRestore* restore)
{
	CVariant* variant = static_cast<CVariant*>(field.m_pField);
	variant->Reset();
	// Void is the starting type, so the variant stays empty if no type is read.
	int32 type = VFIELD_VOID;
	restore->ReadInt("type", &type, 1);
	const char* name = FieldName(field);
	if (const DataMapField_t* record = InlineRecord(type))
	{
		// Sets the type with a zero value before reading in place, so the value is defined even
		// when the field turns out to be absent.
		variant->SetRaw(VariantFieldType_t(type), 0);
		restore->ReadFields(name, variant->GetValueAddress(), record, 1);
		return;
	}
	switch (type)
	{
	case VFIELD_VOID:
		return;
	case VFIELD_STRING:
	case VFIELD_CSTRING:
	{
		CUtlSymbolLarge symbol;
		restore->ReadFields(name, &symbol, &kStringRecord, 1);
		// Both string types come back as VFIELD_STRING, since the text now belongs to a symbol
		// table.
		variant->SetInternedString(symbol.IsValid() ? symbol.String() : nullptr, VFIELD_STRING);
		return;
	}
	case VFIELD_GLOBALSYMBOL:
	{
		CGlobalSymbol symbol;
		restore->ReadFields(name, &symbol, &kSymbolRecord, 1);
		variant->SetInternedString(symbol.IsValid() ? symbol.Get() : nullptr, VFIELD_GLOBALSYMBOL);
		return;
	}
	case VFIELD_VECTOR:
	case VFIELD_POSITION_VECTOR:
	{
		float v[3] = {0.0f, 0.0f, 0.0f};
		restore->ReadFields(name, v, type == VFIELD_VECTOR ? &kVectorRecord : &kVectorWSRecord, 1);
		variant->SetFloats(VariantFieldType_t(type), v);
		return;
	}
	default:
		// The type is kept with a zero value, so saving the variant again writes the same type instead of an
		// empty value; every reading treats a pointer type without its block as no value. A number that no
		// type byte holds comes only from damaged data and stays void.
		Warning("Bad type %d in saved CVariant\n", type);
		if (type >= 0 && type <= 0xFF)
			variant->SetRaw(VariantFieldType_t(type), 0);
		return;
	}
}

// The field may be an array: it is empty when each of its variants is void, and a single non-void
// one makes the whole field count as filled. Without a type description one variant is assumed.
bool CVariantSaveDataOps::IsEmpty(const SaveRestoreFieldInfo_t& field)
{
	const CVariant* variants = static_cast<const CVariant*>(field.m_pField);
	const int32 count = field.m_pTypeDesc ? field.m_pTypeDesc->m_nCount : 1;
	for (int32 i = 0; i < count; ++i)
		if (variants[i].GetType() != VFIELD_VOID)
			return false;
	return true;
}

void CAttributeDictSaveDataOps::Save(const SaveRestoreFieldInfo_t& field, ISave* save)
{
	// The field holds a pointer to the table. A null pointer writes nothing, not even the block.
	const CEntityAttributeTable* table = *static_cast<CEntityAttributeTable* const*>(field.m_pField);
	if (!table)
		return;
	CKV3TransferSaveContext context;
	CEntity2_EHandle_Save handles(save);
	// Attribute code casts what it finds under this key back to the interface type, so the pointer
	// is converted to that type before it is stored. The local object has to outlive the use of
	// the context.
	context.AddInterface(KV3TI_EHandleSave, static_cast<IKV3TransferInterface_EHandle_Save*>(&handles));
	save->StartBlock("Attributes");
	KeyValues3* value = save->GetCurrentKV3();
	if (value)
	{
		context.PushValue(value);
		value->SetToEmptyTable();
		// The same value is on the stack twice, so two pops are needed. The first comes before the
		// check that turns a failed table into null.
		context.PushValue(value);
		if (context.CheckDepth())
			table->Save(context);
		context.PopValue();
		if (!context.IsOk())
			value->SetToNull();
		context.PopValue();
	}
	save->EndBlock();
}

void CAttributeDictSaveDataOps::Restore(const SaveRestoreFieldInfo_t& field, IRestore* restore)
{
	// A reference to the field's own pointer, so a table made below is stored in the object being
	// restored.
	CEntityAttributeTable*& table = *static_cast<CEntityAttributeTable**>(field.m_pField);
	CKV3TransferLoadContext context;
	CEntity2_EHandle_Restore handles(restore);
	context.AddInterface(KV3TI_EHandleLoad, static_cast<IKV3TransferInterface_EHandle_Load*>(&handles));
	restore->StartBlock("Attributes");
	context.PushValue(restore->GetCurrentKV3());
	// An existing table is reused and Load clears it. If the depth check refuses, it keeps what it
	// held.
	if (!table)
		table = new CEntityAttributeTable;
	if (context.CheckDepth())
		table->Load(context);
	context.PopValue();
	restore->EndBlock();
}

bool CAttributeDictSaveDataOps::IsEmpty(const SaveRestoreFieldInfo_t& field)
{
	const CEntityAttributeTable* table = *static_cast<CEntityAttributeTable* const*>(field.m_pField);
	return !table || table->IsEmpty();
}

// The field owns its table. The pointer is set to null because the other functions here take null
// as no table.
void CAttributeDictSaveDataOps::MakeEmpty(const SaveRestoreFieldInfo_t& field)
{
	CEntityAttributeTable*& table = *static_cast<CEntityAttributeTable**>(field.m_pField);
	delete table;
	table = nullptr;
}
