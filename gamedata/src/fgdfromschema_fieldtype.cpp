/*
 * Turns the schema type of a class field into a game data variable type. GetFieldType tries its
 * rules in a fixed order and calls itself for the inner type of arrays, pointers and optionals,
 * then wraps or annotates the result. The type is built up in the shared out argument, while item
 * sets and metadata flags go onto the variable, so both travel through the whole recursion. Maps
 * pass through GetMapFieldType, which resolves the value before the key, and embedded subclasses
 * through GetEmbeddedSubclassClass, which finds or adds a game data class. SetType clears nested
 * types, so wrapping must follow the inner type.
 */
#include <gamedata/fgdfromschema.h>

#include <gamedata/gamedata.h>
#include <gamedata/gamedataclass.h>
#include <gamedata/gamedatavariable.h>
#include <schemasystem/schemabinding.h>
#include <schemasystem/schemasystem.h>

#include <cstring>

namespace
{
// Accepts a null field, which then counts as having no metadata. Use this rather than FieldText
// when only the presence of an entry matters.
const SchemaMetadataEntryData_t* FieldEntry(const SchemaClassFieldData_t* field, const char* name)
{
	return field ? FindSchemaMetadataEntry({field->m_nMetadataCount, field->m_pMetadata}, name) : nullptr;
}

// The entry's data is read as a C string without a check, so ask only for names whose data is
// text. Null means that the entry is absent or carries no data.
const char* FieldText(const SchemaClassFieldData_t* field, const char* name)
{
	const SchemaMetadataEntryData_t* e = FieldEntry(field, name);
	return e ? static_cast<const char*>(e->m_pData) : nullptr;
}

const char* TypeText(const CSchemaType* type, const char* name)
{
	return static_cast<const char*>(type->FindMetadata(name));
}

// Base classes are searched too, so a derived class takes on the text given on its base.
const char* ClassText(const SchemaClassBinding* c, const char* name)
{
	return static_cast<const char*>(c->FindMetadata(name, SCHEMA_WALK_ALL_BASES));
}

bool NonEmpty(const char* text)
{
	return text && *text;
}

// Starts the type afresh: nested types left by an earlier step are dropped, and a null subType is
// stored as an empty string.
void SetType(GameDataFullType& out, int32 type, const char* subType = "")
{
	out.m_eType = type;
	out.m_NestedTypes.RemoveAll();
	out.m_Data.Set(subType ? subType : "");
}

// Returns a reference into the variable's own metadata. An existing table is kept, so several
// rules can each add a member to the same variable; anything else is replaced by an empty table
// first.
KeyValues3& Metadata(CGameDataVariable* variable)
{
	KeyValues3& m = variable->GetMetadata();
	if (!m.IsTable())
		m.SetToEmptyTable();
	return m;
}

bool IsName(const CSchemaType* type, const char* name)
{
	return std::strcmp(type->GetName(), name) == 0;
}

bool IsIntegerBuiltin(SchemaBuiltinKind_t kind)
{
	// The range test relies on the enum listing the integer kinds without a gap from INT8 to
	// UINT64. Char is tested apart from that range.
	return (kind >= SCHEMA_BUILTIN_INT8 && kind <= SCHEMA_BUILTIN_UINT64) || kind == SCHEMA_BUILTIN_CHAR;
}
} // namespace

// Index 0 puts the newest element type in front, so the list reads from the outside in. For a
// collection of collections of integers, the inner call leaves ARRAY with [INTEGER] and the outer
// one ARRAY with [ARRAY, INTEGER].
void InsertElementType(GameDataFullType& type, int index, int32 elementType)
{
	type.m_NestedTypes.InsertBefore(index, elementType);
}

bool IsPolymorphicSchemaClass(const SchemaClassBinding* schemaClass)
{
	return schemaClass && schemaClass->HasMetadata("MPropertyPolymorphicClass", SCHEMA_WALK_ALL_BASES);
}

// The resource type is read from the class given as the handle's first argument, not from the
// handle itself. Null covers a missing handle, an argument that is not a bound class, and a class
// without the entry.
const char* GetHandleResourceType(const CSchemaType* handleAtomic)
{
	const CSchemaType* argument = handleAtomic ? handleAtomic->GetTypeArgument(0) : nullptr;
	if (!argument || argument->GetCategory() != SCHEMA_TYPE_DECLARED_CLASS || !argument->GetClassBinding())
		return nullptr;
	return ClassText(argument->GetClassBinding(), "MResourceTypeForInfoType");
}

// Goes from the atomic's integer argument to the enumerator with that value, then to the file name
// in its metadata. With an argument of 3, the enumerator whose value is 3 supplies the name. Null
// if any of these steps finds nothing.
const char* GetSubclassScopeFile(const CSchemaType* atomic)
{
	if (!atomic || atomic->GetAtomicKind() != SCHEMA_ATOMIC_I)
		return nullptr;
	const SchemaEnumBinding* scopes = SchemaSystem()->GlobalTypeScope()->FindDeclaredEnum("EntitySubclassScope_t");
	const SchemaEnumeratorInfoData_t* e = scopes ? scopes->FindEnumeratorByValue(atomic->GetAtomicIntArgument()) : nullptr;
	if (!e)
		return nullptr;
	return static_cast<const char*>(FindSchemaMetadata({e->m_nMetadataCount, e->m_pMetadata}, "MEntitySubclassScopeFile"));
}

// Returns false when no rule fits. Nothing is rolled back then, so out and the variable may
// already hold parts of an answer. The field may be null, but the variable must be valid, because
// the enum, map and several other rules write to it.
bool CFgdFromSchema::GetFieldType(const SchemaClassFieldData_t* field, const CSchemaType* type, GameDataFullType& out,
	CGameDataVariable* variable)
{
	if (!type)
		return false;
	const SchemaAtomicKind_t kind = type->IsAtomic() ? type->GetAtomicKind() : SCHEMA_ATOMIC_PLAIN;

	// 1. Collections: an array of the argument's type.
	if (type->IsAtomic() && kind == SCHEMA_ATOMIC_COLLECTION_OF_T)
	{
		// The same field is passed down, so its metadata applies to the element. A custom type
		// text on a collection field of a class type therefore gives an array of that custom type.
		if (!GetFieldType(field, type->GetTypeArgument(0), out, variable))
			return false;
		InsertElementType(out, 0, out.m_eType);
		out.m_eType = GDVT_ARRAY;
		return true;
	}
	// 2. Maps of two types.
	if (type->IsAtomic() && kind == SCHEMA_ATOMIC_TT)
	{
		// Two-argument atomics count as maps only with this marker; others are rejected before any
		// later rule can look at them.
		if (!type->HasMetadata("MAtomicTransfersAsMap"))
			return false;
		return GetMapFieldType(field, type->GetTypeArgument(0), type->GetTypeArgument(1), out, variable);
	}
	// Built-ins and fixed arrays are settled in this switch, before the field's type text is
	// looked at. The remaining categories fall out of it and go on.
	switch (type->GetCategory())
	{
	case SCHEMA_TYPE_BUILTIN:
		// 3. The registry's string built-in plays the part of a text atomic.
		if (IsIntegerBuiltin(type->GetBuiltinKind()))
			SetType(out, GDVT_INTEGER);
		else if (type->GetBuiltinKind() == SCHEMA_BUILTIN_FLOAT32 || type->GetBuiltinKind() == SCHEMA_BUILTIN_FLOAT64)
			SetType(out, GDVT_FLOAT);
		else if (type->GetBuiltinKind() == SCHEMA_BUILTIN_BOOL)
			SetType(out, GDVT_BOOLEAN);
		else if (type->GetBuiltinKind() == SCHEMA_BUILTIN_STRING)
			SetType(out, GDVT_STRING);
		else
			return false;
		return true;
	case SCHEMA_TYPE_FIXED_ARRAY:
	{
		// 4. Text buffers, small float vectors, else an array of the element.
		const CSchemaType* element = type->GetElementType();
		if (!element)
			return false;
		// A char array is text, so char[64] becomes a string, whereas a single char is an integer
		// by the rule above.
		if (element->GetCategory() == SCHEMA_TYPE_BUILTIN && element->GetBuiltinKind() == SCHEMA_BUILTIN_CHAR)
		{
			SetType(out, GDVT_STRING);
			return true;
		}
		const bool floats = element->GetCategory() == SCHEMA_TYPE_BUILTIN &&
			(element->GetBuiltinKind() == SCHEMA_BUILTIN_FLOAT32 || element->GetBuiltinKind() == SCHEMA_BUILTIN_FLOAT64);
		const int32 count = type->GetElementCount();
		// float[3] becomes a vector, while float[1] and float[5] fall through to the general array
		// rule with FLOAT as the element type.
		if (floats && count >= 2 && count <= 4)
		{
			SetType(out, count == 2 ? GDVT_VECTOR2D : count == 3 ? GDVT_VECTOR : GDVT_VECTOR4D);
			return true;
		}
		if (!GetFieldType(field, element, out, variable))
			return false;
		InsertElementType(out, 0, out.m_eType);
		out.m_eType = GDVT_ARRAY;
		return true;
	}
	default:
		break;
	}

	// 5. A type text given on the field overrides the remaining rules.
	if (const char* custom = FieldText(field, "MPropertyCustomFGDType"); NonEmpty(custom))
		return out.Parse(custom);

	switch (type->GetCategory())
	{
	case SCHEMA_TYPE_DECLARED_CLASS:
	{
		// 6.
		const SchemaClassBinding* c = type->GetClassBinding();
		if (!c)
			return false;
		// The boxed markers come before the rules that call GetOrCreateClass, so a boxed number
		// becomes a plain integer or float and no class is requested for it.
		if (c->HasMetadata("MIsBoxedIntegerType", SCHEMA_WALK_ALL_BASES))
		{
			SetType(out, GDVT_INTEGER);
			return true;
		}
		if (c->HasMetadata("MIsBoxedFloatType", SCHEMA_WALK_ALL_BASES))
		{
			SetType(out, GDVT_FLOAT);
			return true;
		}
		if (const char* editor = ClassText(c, "MPropertyCustomEditor"); NonEmpty(editor))
		{
			// The class is requested here too, although the type is KV3, as the metadata below
			// refers to it by name.
			GetOrCreateClass(c, true);
			Metadata(variable).SetMemberString("ParticleCompileBinaryIdenticalHack_underlying_struct", c->m_pszName);
			SetType(out, GDVT_KV3, editor);
			return true;
		}
		if (const char* custom = ClassText(c, "MPropertyCustomFGDType"); NonEmpty(custom))
		{
			out.Parse(custom);
			return true;
		}
		// The struct type holds just the class name, so the class has to exist in the game data
		// for that name to lead anywhere.
		GetOrCreateClass(c, true);
		SetType(out, GDVT_STRUCT, c->m_pszName);
		return true;
	}
	case SCHEMA_TYPE_ATOMIC:
		break;
	case SCHEMA_TYPE_POINTER:
	{
		// 8.
		const SchemaClassBinding* c = type->GetClassBinding();
		if (!c)
			return false;
		// A pointer is resolved as the class it points to, by way of a temporary type that borrows
		// the class callback. It lives on the stack, so it is usable only during the call below.
		CSchemaType pointee;
		pointee.m_nCategory = SCHEMA_TYPE_DECLARED_CLASS;
		pointee.m_pfnClass = type->m_pfnClass;
		if (!GetFieldType(field, &pointee, out, variable))
			return false;
		// Only the pointer rule adds this flag for a polymorphic class; the same class held by
		// value goes through the class rule and does not get it.
		if (IsPolymorphicSchemaClass(c))
			Metadata(variable).SetMemberBool("owns_polymorphic_data", true);
		return true;
	}
	case SCHEMA_TYPE_DECLARED_ENUM:
	{
		// 9.
		const SchemaEnumBinding* e = type->GetEnumBinding();
		if (!e)
			return false;
		// The second argument of the item set builder tells the cases apart: 0 for a plain enum, 1
		// for flags, 2 for flags with overlapping bits, and 3 for the enum bit vector further
		// down.
		if (e->IsFlagsEnum())
		{
			SetType(out, GDVT_FLAGCHOICES);
			variable->SetItemSet(BuildItemSetFromSchemaEnum(
				e, HasSchemaMetadata(e->GetMetadataSet(), "MEnumFlagsWithOverlappingBits") ? 2 : 1));
		}
		else
		{
			SetType(out, GDVT_CHOICES);
			variable->SetItemSet(BuildItemSetFromSchemaEnum(e, 0));
		}
		return true;
	}
	// With this return, only atomics get past the switch, which the rules below depend on.
	default:
		return false;
	}

	// 7. Other atomics.
	if (const char* editor = TypeText(type, "MPropertyCustomEditor"); NonEmpty(editor))
	{
		SetType(out, GDVT_KV3, editor);
		return true;
	}
	if (const char* custom = TypeText(type, "MPropertyCustomFGDType"); NonEmpty(custom))
	{
		out.Parse(custom);
		return true;
	}
	if (type->HasMetadata("MAtomicTransfersAsPlainString"))
	{
		SetType(out, GDVT_STRING);
		return true;
	}
	// May be null for an atomic without type arguments, so each case that needs it tests it first.
	const CSchemaType* argument = type->GetTypeArgument(0);
	switch (type->GetAtomicRole())
	{
	case SCHEMA_ATOMIC_ROLE_SOUND_EVENT_NAME:
		SetType(out, GDVT_SOUND);
		return true;
	case SCHEMA_ATOMIC_ROLE_STRING_MAP:
		if (kind != SCHEMA_ATOMIC_T || !argument)
			return false;
		// The key type is not among the atomic's arguments, so the string type is supplied here
		// and the sole argument is the value.
		return GetMapFieldType(field, GetSchemaTypeCUtlString(), argument, out, variable);
	case SCHEMA_ATOMIC_ROLE_ROTATION_VECTOR:
		SetType(out, GDVT_VECTOR);
		return true;
	case SCHEMA_ATOMIC_ROLE_SUBCLASS_NAME:
	{
		const char* file = GetSubclassScopeFile(type);
		if (!file)
			return false;
		SetType(out, GDVT_ZDATA_CHOICE, file);
		return true;
	}
	case SCHEMA_ATOMIC_ROLE_OPTIONAL:
		if (kind != SCHEMA_ATOMIC_T || !argument)
			return false;
		// Optional adds no nesting: the flag goes onto the variable and out receives the type of
		// the argument itself.
		Metadata(variable).SetMemberBool("is_optional", true);
		return GetFieldType(field, argument, out, variable);
	case SCHEMA_ATOMIC_ROLE_ENUM_BIT_VECTOR:
		if (!argument || argument->GetCategory() != SCHEMA_TYPE_DECLARED_ENUM || !argument->GetEnumBinding())
			return false;
		SetType(out, GDVT_FLAGCHOICES);
		variable->SetItemSet(BuildItemSetFromSchemaEnum(argument->GetEnumBinding(), 3));
		return true;
	case SCHEMA_ATOMIC_ROLE_EMBEDDED_SUBCLASS:
	case SCHEMA_ATOMIC_ROLE_SCOPED_EMBEDDED_SUBCLASS:
	{
		const bool scoped = type->GetAtomicRole() == SCHEMA_ATOMIC_ROLE_SCOPED_EMBEDDED_SUBCLASS;
		CGameDataClass* embedded = GetEmbeddedSubclassClass(type, scoped);
		if (!embedded)
			return false;
		SetType(out, GDVT_STRUCT, embedded->GetName());
		Metadata(variable).SetMemberBool("owns_polymorphic_data", true);
		return true;
	}
	case SCHEMA_ATOMIC_ROLE_STRONG_HANDLE:
	{
		const char* resourceType = GetHandleResourceType(type);
		// A handle without a known resource type is still accepted, with an empty subtype. The
		// data file handle below differs, as it fails when no file is found.
		SetType(out, GDVT_RESOURCE, resourceType ? resourceType : "");
		return true;
	}
	case SCHEMA_ATOMIC_ROLE_TYPED_DATA_FILE_HANDLE:
	{
		const SchemaClassBinding* c = argument && argument->GetCategory() == SCHEMA_TYPE_DECLARED_CLASS
			? argument->GetClassBinding()
			: nullptr;
		const char* file = c ? ClassText(c, "MZDataAssociatedFile") : nullptr;
		if (!file)
			return false;
		SetType(out, GDVT_ZDATA_CHOICE, file);
		return true;
	}
	default:
		break;
	}

	// Atomics known by name.
	if (IsName(type, "CUtlDict"))
	{
		if (kind != SCHEMA_ATOMIC_T || !argument)
			return false;
		return GetMapFieldType(field, GetSchemaTypeCUtlString(), argument, out, variable);
	}
	struct Named_t
	{
		const char* m_pszName;
		int32 m_nType;
	};
	static const Named_t kNamed[] = {
		{"Vector4D", GDVT_VECTOR4D}, {"QAngle", GDVT_ANGLE}, {"Vector", GDVT_VECTOR}, {"Vector2D", GDVT_VECTOR2D},
		{"KeyValues3", GDVT_KV3}, {"fltx4", GDVT_FLOAT}, {"CUtlSymbolLarge", GDVT_STRING},
	};
	// Names are compared whole, so "Vector" does not catch "Vector2D" and the order of the table
	// does not matter.
	for (const Named_t& n : kNamed)
		if (IsName(type, n.m_pszName))
		{
			SetType(out, n.m_nType);
			return true;
		}
	if (IsName(type, "Color"))
	{
		// Only the presence of the entry counts; its data is not read. A null field gives the type
		// without alpha.
		SetType(out, FieldEntry(field, "MPropertyColorPlusAlpha") ? GDVT_COLOR255ALPHA : GDVT_COLOR255);
		return true;
	}
	if (IsName(type, "CStrongHandle"))
	{
		const char* resourceType = GetHandleResourceType(type);
		SetType(out, GDVT_RESOURCE, resourceType ? resourceType : "");
		return true;
	}
	if (IsName(type, "CResourceNameTyped"))
	{
		// The argument is a handle atomic whose own argument is the resource-info class.
		const char* resourceType = argument ? GetHandleResourceType(argument) : nullptr;
		SetType(out, GDVT_RESOURCE_NAME, resourceType ? resourceType : "");
		return true;
	}
	return false;
}

bool CFgdFromSchema::GetMapFieldType(const SchemaClassFieldData_t* field, const CSchemaType* keyType,
	const CSchemaType* valueType, GameDataFullType& out, CGameDataVariable* variable)
{
	// The value goes first because resolving it overwrites out. Its type is then saved and pushed
	// down as the element type once the key has chosen the kind of map.
	if (!keyType || !GetFieldType(field, valueType, out, variable))
		return false;
	const int32 valueId = out.m_eType;
	int32 mapType = GDVT_INVALID;
	switch (keyType->GetCategory())
	{
	case SCHEMA_TYPE_DECLARED_CLASS:
		if (keyType->GetClassBinding() && keyType->GetClassBinding()->HasMetadata("MIsBoxedIntegerType", SCHEMA_WALK_ALL_BASES))
			mapType = GDVT_INTMAP;
		break;
	case SCHEMA_TYPE_BUILTIN:
		if (IsIntegerBuiltin(keyType->GetBuiltinKind()))
			mapType = GDVT_INTMAP;
		else if (keyType->GetBuiltinKind() == SCHEMA_BUILTIN_STRING)
		{
			mapType = GDVT_STRINGMAP;
			// Free text keys get this flag, while enum keys get an explicit list of names under
			// "mapkeys" instead.
			Metadata(variable).SetMemberBool("mapkeys_is_suggestion", true);
		}
		break;
	case SCHEMA_TYPE_DECLARED_ENUM:
	{
		const SchemaEnumBinding* e = keyType->GetEnumBinding();
		if (!e)
			break;
		mapType = GDVT_STRINGMAP;
		KeyValues3* keys = Metadata(variable).FindOrCreateMember("mapkeys");
		if (!keys->IsArray())
			keys->SetToEmptyArray();
		for (int i = 0; i < e->m_nEnumeratorCount; ++i)
		{
			const SchemaEnumeratorInfoData_t& en = e->m_pEnumerators[i];
			// Suppressed enumerators are left out of the key list: with three enumerators and one
			// suppressed, two names are added.
			if (!HasSchemaMetadata({en.m_nMetadataCount, en.m_pMetadata}, "MPropertySuppressEnumerator"))
				keys->ArrayAddToTail()->SetString(en.m_pszName);
		}
		break;
	}
	case SCHEMA_TYPE_ATOMIC:
		// The break inside the loop ends only the loop; the one after it leaves the switch. An
		// atomic with another name leaves mapType invalid and the map is rejected.
		for (const char* name : {"CUtlString", "CBufferString", "CGlobalSymbol", "CUtlStringToken", "CUtlStringTokenWithStorage"})
			if (IsName(keyType, name))
			{
				mapType = GDVT_STRINGMAP;
				Metadata(variable).SetMemberBool("mapkeys_is_suggestion", true);
				break;
			}
		break;
	default:
		break;
	}
	if (mapType == GDVT_INVALID)
		return false;
	// For string keys and a value that is an array of integers, out arrives as ARRAY with
	// [INTEGER] and leaves as STRINGMAP with [ARRAY, INTEGER].
	InsertElementType(out, 0, valueId);
	out.m_eType = mapType;
	return true;
}

// Finds or builds the class that stands for an embedded subclass. The name is derived from the
// scope number or the argument's class, so fields with the same argument share one class. Null
// without game data or, when unscoped, without a class binding.
CGameDataClass* CFgdFromSchema::GetEmbeddedSubclassClass(const CSchemaType* atomic, bool scoped)
{
	if (!atomic || !m_pGameData)
		return nullptr;
	CUtlString name;
	CUtlVector<CUtlString> subclasses;
	if (scoped)
	{
		// An integer argument of 2 gives "EmbeddedSubClass_Scope_2"; the unscoped form ends in the
		// class name instead.
		name.Format("EmbeddedSubClass_Scope_%d", int32(atomic->GetAtomicIntArgument()));
		if (g_pToolService)
			g_pToolService->GetSubclassNamesInFile(GetSubclassScopeFile(atomic), subclasses);
	}
	else
	{
		const CSchemaType* argument = atomic->GetTypeArgument(0);
		const SchemaClassBinding* c = argument ? argument->GetClassBinding() : nullptr;
		if (!c)
			return nullptr;
		name.Format("EmbeddedSubClass_%s", c->m_pszName);
		if (g_pToolService)
			g_pToolService->GetSubclassNamesOfClass(c->m_pszName, subclasses);
	}
	// This lookup must precede the creation below, or each further use of the same scope or class
	// would add another class under the same name.
	if (CGameDataClass* existing = m_pGameData->FindClass(name.Get()))
		return existing;

	CGameDataClass* embedded = new CGameDataClass();
	embedded->SetGameData(m_pGameData);
	embedded->SetName(name.Get());
	m_pGameData->AddClass(embedded);
	if (!embedded->GetMetaData().IsTable())
		embedded->GetMetaData().SetToEmptyTable();
	embedded->GetMetaData().SetMemberBool("IsEmbeddedSubClass", true);
	if (!m_ScopeName.IsEmpty())
		embedded->SetHelpContextName(m_ScopeName.Get());

	CGameDataVariable* myName = m_pGameData->NewVariable();
	GameDataFullType type;
	type.m_eType = GDVT_STRING;
	myName->SetFullType(type);
	myName->SetName("_my_subclass_name");
	myName->SetLongNameAndDescription("My Subclass Name",
		"A name that will be concatenated onto the end of the containing subclass name to generate the subclass "
		"name of this embedded subclass.");
	Metadata(myName).SetMemberBool("ShouldPunchThroughPolymorphism", true);
	Metadata(myName).SetMemberInt("sort_priority", -1, KV3_SUBTYPE_INT32);
	embedded->AddVariable(myName);

	CGameDataVariable* className = m_pGameData->NewVariable();
	// The type object is reused with only its kind changed, which works because the string type
	// above set no nested types or data.
	type.m_eType = GDVT_POLYMORPHIC_CLASS;
	className->SetFullType(type);
	className->SetName("_class");
	className->SetLongNameAndDescription("Class Name", "The name of the underlying class to allocate when using this subclass.");
	Metadata(className).SetMemberBool("LinkedEntityClass", true);
	CGameDataItemSet* items = new CGameDataItemSet(GDVT_CHOICES);
	// The first item gets a description but no value, so it stands for no choice. Two subclasses
	// give three items; without the tool service the list is empty and this is the only one.
	CGameDataItem& none = items->m_Items[items->m_Items.AddToTail()];
	none.m_Description = "(No class selected)";
	for (const CUtlString& subclass : subclasses)
	{
		CGameDataItem& item = items->m_Items[items->m_Items.AddToTail()];
		item.m_Value = subclass;
		item.m_FriendlyName = subclass;
	}
	className->SetItemSet(items);
	embedded->AddVariable(className);
	return embedded;
}
