// The schema module "toolutils2": its type table, its three enumerations and its 22 classes, installed in the
// phases the application frame's InstallSchemaBindings runs (0 types, 1 the enumerations, 2 the classes, 3 done).
// A file that defines records links each class into the module with a static CToolUtils2ClassLink; phase 2
// installs the linked classes in the module's order.
#pragma once

#include <keyvalues3/kv3context.h>
#include <plinth0/platform.h>
#include <toolutils2/toolrecordtransfer.h>
#include <schemasystem/schemabinding.h>
#include <schemasystem/schemaregistration.h>
#include <schemasystem/schematype.h>

#include <new>
#include <type_traits>

class CSchemaRegistrationNode;

inline constexpr const char* kToolUtils2ModuleName = "toolutils2";

// Types resolved in phase 0, to which member types refer.
struct ToolUtils2TypeTable_t
{
	const CSchemaType* m_pInt32 = nullptr;
	const CSchemaType* m_pFloat32 = nullptr;
	const CSchemaType* m_pBool = nullptr;
	const CSchemaType* m_pQAngle = nullptr;
	const CSchemaType* m_pColor = nullptr;
	const CSchemaType* m_pUtlString = nullptr;
	const CSchemaType* m_pBufferString = nullptr;
};
// Filled by phase 0 (all null before).
const ToolUtils2TypeTable_t& GetToolUtils2TypeTable();

// ---- the module's classes ----

// One class as the module describes it.
struct ToolUtils2ClassDesc_t
{
	const char* m_pszName;
	// Builds the class description with the type table; phase 2 installs it.
	const SchemaClassBinding* (*m_pfnDescribe)(const ToolUtils2TypeTable_t& types);
	const KV3TransferScope* (*m_pfnClassDefaults)();
	// The class's own load of a record from the load context's current value, or null: members are then loaded
	// through the description (LoadToolRecordThroughSchema).
	void (*m_pfnLoad)(CKV3TransferLoadContext* context, void* record);
	// Writes a record into the save context's current table.
	void (*m_pfnSave)(CKV3TransferSaveContext* context, const void* record);
};

// Links a class into the module; a static object beside the class's definition.
class CToolUtils2ClassLink
{
public:
	explicit CToolUtils2ClassLink(const ToolUtils2ClassDesc_t& desc);
	const ToolUtils2ClassDesc_t* m_pDesc;
	CToolUtils2ClassLink* m_pNext = nullptr;
};

// The module's classes in installation order (22 names).
int32 GetToolUtils2ClassCount();
const char* GetToolUtils2ClassName(int32 index);
// The linked description of a class of the module (null when no file linked it).
const ToolUtils2ClassDesc_t* FindToolUtils2Class(const char* name);
const ToolUtils2ClassDesc_t* FindToolUtils2Class(const SchemaClassBinding* binding);
// The installed class description (null before phase 2).
const SchemaClassBinding* FindToolUtils2ClassBinding(const char* name);

// The module's enumerations in declaration order.
int32 GetToolUtils2EnumCount();
const ToolEnumTable_t& GetToolUtils2Enum(int32 index);
const SchemaEnumBinding* FindToolUtils2EnumBinding(const char* name);

// The registration node the frame walks.
CSchemaRegistrationNode* GetToolUtils2SchemaRegistration();

// A new record of the class: null for a class that is not registered or whose flags forbid creating it.
void* CreateToolRecordByClass(const char* className);
// The class's operations through its description (3: destroy and free; null is accepted).
void DestroyToolRecord(const SchemaClassBinding* binding, void* record);

// ---- building descriptions ----

// The description each class's operations answer with (set when its description is built).
template <class T>
struct ToolSchemaBinding
{
	static inline const SchemaClassBinding* s_pBinding = nullptr;
};

// The class operations callback: 0 the description when the class has member types composed for it (else 0);
// 2 a new default-constructed object (null when memory is exhausted); 3 destroy and free (null accepted), 1;
// 4 construct in the memory given; 5 destroy in place, 1; 6 the description of the object's class; others 0.
template <class T, bool ComposedMembers>
void* ToolRecordClassOps(int32 operation, void* object, void* /*unused*/)
{
	switch (operation)
	{
	case 0:
		return ComposedMembers ? const_cast<SchemaClassBinding*>(ToolSchemaBinding<T>::s_pBinding) : nullptr;
	case 2:
		return new (std::nothrow) T();
	case 3:
		delete static_cast<T*>(object);
		return reinterpret_cast<void*>(uintptr_t(1));
	case 4:
		return object ? ::new (object) T() : nullptr;
	case 5:
		if (object)
			static_cast<T*>(object)->~T();
		return reinterpret_cast<void*>(uintptr_t(1));
	case 6:
		if constexpr (std::is_polymorphic_v<T>)
			return object ? const_cast<SchemaClassBinding*>(static_cast<T*>(object)->GetSchemaBinding()) : nullptr;
		else
			return const_cast<SchemaClassBinding*>(ToolSchemaBinding<T>::s_pBinding);
	default:
		return nullptr;
	}
}

// A builder for class T of the module, with T's size, alignment and class operations; flags 0x100 and those given.
template <class T, bool ComposedMembers>
struct CToolClassBuilder : CSchemaClassBuilder
{
	CToolClassBuilder(const char* name, int32 flags)
		: CSchemaClassBuilder(name, int32(sizeof(T)), int32(alignof(T)), &ToolRecordClassOps<T, ComposedMembers>, false)
	{
		SetModuleName(kToolUtils2ModuleName);
		SetFlags(flags, 0);
	}
	const SchemaClassBinding* Finish()
	{
		ToolSchemaBinding<T>::s_pBinding = CSchemaClassBuilder::Finish();
		return ToolSchemaBinding<T>::s_pBinding;
	}
};

// Offset of a member within an object of its class, for the field lists.
#define TOOL_SCHEMA_OFFSET(Class, member)                                                                           \
	[] {                                                                                                             \
		SCHEMA_PRAGMA_PUSH_OFFSETOF                                                                                  \
		return int32(offsetof(Class, member));                                                                       \
		SCHEMA_PRAGMA_POP                                                                                            \
	}()

// Member types composed for the module's classes (each made once, kept until the program ends).
// A registered class of the module held by value.
template <class T>
const CSchemaType* ToolDeclaredClassType(const char* className)
{
	static const CSchemaType s_Type = [className] {
		CSchemaType t;
		t.m_nCategory = SCHEMA_TYPE_DECLARED_CLASS;
		t.m_nSize = int32(sizeof(T));
		t.m_nAlignment = uint8(alignof(T));
		t.m_pszName = className;
		t.m_pfnClass = [] { return ToolSchemaBinding<T>::s_pBinding; };
		return t;
	}();
	return &s_Type;
}
// A CUtlVector of a record held by value, edited through ToolRecordListOps.
const CSchemaType* MakeToolRecordListType(const CSchemaType* element, int32 size, int32 alignment,
	SchemaCollectionOpsFn ops);
template <class T>
const CSchemaType* ToolRecordListType(const char* elementName)
{
	static const CSchemaType* s_pType = MakeToolRecordListType(ToolDeclaredClassType<T>(elementName),
		int32(sizeof(CUtlVector<T>)), int32(alignof(CUtlVector<T>)), &ToolRecordListOps<T>);
	return s_pType;
}
// A CUtlVector of CUtlString.
const CSchemaType* GetToolStringListType();
// A registered enumeration of the module (by its name).
const CSchemaType* GetToolEnumType(const char* enumName);
// An atomic type of the global scope, declared on first use.
const CSchemaType* DeclareToolAtomicType(const char* name, int32 size, int32 alignment);

// ---- loading through the descriptions ----

// Loads a record of a class of the module from the context's current value: the class's own load when it has one,
// else member by member in description order (bases first), each member the current table's, else the class
// defaults table's, else the null value.
void LoadToolRecordThroughSchema(CKV3TransferLoadContext* context, const SchemaClassBinding* binding, void* record);
// Converts one value into an object of the given member type.
void LoadToolValueThroughSchema(CKV3TransferLoadContext* context, const KeyValues3& value, const CSchemaType* type,
	void* destination);

// How such loads read a member of an atomic type, by the type's name; a static object beside the type's users.
using ToolAtomicLoadFn = void (*)(CKV3TransferLoadContext* context, const KeyValues3& value, void* destination);
class CToolAtomicLoadLink
{
public:
	CToolAtomicLoadLink(const char* typeName, ToolAtomicLoadFn load);
	const char* m_pszTypeName;
	ToolAtomicLoadFn m_pfnLoad;
	CToolAtomicLoadLink* m_pNext = nullptr;
};
ToolAtomicLoadFn FindToolAtomicLoad(const char* typeName);
