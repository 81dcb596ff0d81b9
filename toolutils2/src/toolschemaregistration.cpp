// The module registration of the tool utilities, linked into the frame's list of schema registrations at start-up.
#include <toolutils2/toolschemaregistration.h>

#include <toolutils2/assetfilters.h>
#include <toolutils2/assettypesubrecords.h>
#include <toolutils2/toolrecordtransfer.h>

#include "toolrecordfiles.h"

#include <appframework/moduleexports.h>
#include <mathlib/qangle.h>
#include <plinth0/bufferstring.h>
#include <plinth0/color.h>
#include <plinth0/logging.h>
#include <plinth0/utlvector.h>
#include <schemasystem/schemasystem.h>

#include <cstring>
#include <mutex>

namespace
{
// Installation order of the module's classes.
const char* const k_ClassOrder[] = {
	"AutoTagZDataCondition_t",
	"CAssetTagInfo",
	"AssetEngineCommand_t",
	"CAssetWarningCheck",
	"CAssetWarning",
	"CSimpleAssetTypeInfo",
	"ResourceBlockTypeInfo_t",
	"CResourceAssetTypeInfo",
	"CBitmapAssetTypeInfo",
	"CMapAssetTypeInfo",
	"CZMMDAssetTypeInfo",
	"CAssetTypeConfig",
	"InfoDataFilter_t",
	"CAssetInfoFilterParams",
	"CBaseToolInfo",
	"CEngineToolInfo",
	"CExternalToolInfo",
	"CToolsConfig",
	"CManifestInfo",
	"CModuleManifests",
	"CDetailPropModel",
	"CDetailPropType",
};
// A position in k_ClassOrder is also the index into m_Classes and m_bClassesTried, so all three
// have the same length.
constexpr int32 kClassCount = int32(sizeof(k_ClassOrder) / sizeof(k_ClassOrder[0]));
static_assert(kClassCount == 22, "the module declares 22 classes");

constexpr int32 kEnumCount = 3;
// Indices other than 0 and 1, even those out of range, give the last table. A new enumeration
// needs a case here, a larger kEnumCount and another entry in k_EnumGetters.
const ToolEnumTable_t& EnumTable(int32 index)
{
	switch (index)
	{
	case 0:
		return AssetWarningFixTypeEnum();
	case 1:
		return ResourceDataEncodingTypeEnum();
	default:
		return AssetEditInfoFilterFuncEnum();
	}
}

// State shared by the registration phases, the class links and the lookups. The flags let a phase
// run again without repeating finished work.
struct ModuleState_t
{
	std::recursive_mutex m_Mutex;
	CToolUtils2ClassLink* m_pLinks = nullptr; // in link order
	CToolUtils2ClassLink* m_pLastLink = nullptr;
	ToolUtils2TypeTable_t m_Types;
	const SchemaEnumBinding* m_Enums[kEnumCount] = {};
	const SchemaClassBinding* m_Classes[kClassCount] = {};
	bool m_bTypes = false;
	bool m_bEnums = false;
	// Set before a class is described, so its describe function runs at most once. A failed class
	// stays failed and is reported again by every later run of phase 2.
	bool m_bClassesTried[kClassCount] = {};
	bool m_bComplete = false;
	int m_nClassFileMarks = 0;
};

ModuleState_t& State()
{
	// Links arrive from the static initialisers of other files, so the state is made on first use.
	static ModuleState_t* s_pState = new ModuleState_t;
	return *s_pState;
}

int32 ClassIndex(const char* name)
{
	for (int32 i = 0; name && i < kClassCount; ++i)
		if (std::strcmp(k_ClassOrder[i], name) == 0)
			return i;
	return -1;
}

// A getter takes no arguments, so the index is built into the function. It reads the state when
// called, so a type made before the enumerations are installed finds its binding afterwards.
template <int32 I>
const SchemaEnumBinding* EnumBindingAt()
{
	return State().m_Enums[I];
}
const SchemaEnumGetterFn k_EnumGetters[kEnumCount] = {&EnumBindingAt<0>, &EnumBindingAt<1>, &EnumBindingAt<2>};

void ResolveTypes(CSchemaSystemTypeScope* scope, ToolUtils2TypeTable_t& types)
{
	// Declares an atomic type with the size and alignment the compiler gives the C++ type, so
	// descriptions agree with the real layout.
	const auto atomic = [scope](const char* name, int32 size, int32 alignment) {
		SchemaAtomicDecl_t decl;
		decl.m_pszName = name;
		decl.m_nSize = size;
		decl.m_nAlignment = alignment;
		return scope->DeclareAtomicType(decl);
	};
	types.m_pInt32 = GetSchemaBuiltinType(SCHEMA_BUILTIN_INT32);
	types.m_pFloat32 = GetSchemaBuiltinType(SCHEMA_BUILTIN_FLOAT32);
	types.m_pBool = GetSchemaBuiltinType(SCHEMA_BUILTIN_BOOL);
	types.m_pQAngle = atomic("QAngle", int32(sizeof(QAngle)), int32(alignof(QAngle)));
	types.m_pColor = atomic("Color", int32(sizeof(Color)), int32(alignof(Color)));
	types.m_pUtlString = GetSchemaBuiltinType(SCHEMA_BUILTIN_STRING);
	types.m_pBufferString = atomic("CBufferString", int32(sizeof(CBufferString)), int32(alignof(CBufferString)));
}

const SchemaEnumBinding* InstallEnum(const ToolEnumTable_t& table)
{
	CSchemaEnumBuilder builder(table.m_pszName, 4);
	for (int32 i = 0; i < table.m_nCount; ++i)
	{
		const ToolEnumerator_t& e = table.m_pEnumerators[i];
		// The friendly name is optional and becomes metadata only when the table supplies one.
		if (e.m_pszFriendlyName)
			builder.AddEnumerator(e.m_pszName, e.m_nValue, {SCHEMA_META("MPropertyFriendlyName", e.m_pszFriendlyName)});
		else
			builder.AddEnumerator(e.m_pszName, e.m_nValue, {});
	}
	builder.SetFlags(table.m_nFlags);
	return builder.Finish();
}

const int* const k_ClassFiles[] = {&g_nToolUtils2AssetTypeInfoFile, &g_nToolUtils2AssetTypeSubRecordsFile,
	&g_nToolUtils2AssetFiltersFile, &g_nToolUtils2ToolInfoFile, &g_nToolUtils2ModuleManifestsFile};

bool InstallClasses(CSchemaSystemTypeScope* scope, CBufferString* error)
{
	ModuleState_t& s = State();
	// Reading each mark through its address is the reference that ties the class files to this
	// one.
	for (const int* file : k_ClassFiles)
		s.m_nClassFileMarks += *file;
	bool ok = true;
	// Carries on after a failure so that the other classes still get installed. The message is
	// formatted anew for each failure, and the result is false if one class failed.
	for (int32 i = 0; i < kClassCount; ++i)
	{
		if (s.m_Classes[i])
			continue;
		const ToolUtils2ClassDesc_t* desc = FindToolUtils2Class(k_ClassOrder[i]);
		// Such a class is not marked as tried and does not count as a failure, so a later run can
		// still install it once its link has arrived.
		if (!desc)
			continue; // no file of this program defines the class
		if (!s.m_bClassesTried[i])
		{
			s.m_bClassesTried[i] = true;
			const SchemaClassBinding* binding = desc->m_pfnDescribe(s.m_Types);
			// Accepts the binding only if the scope returns the same object for the name. If
			// another binding already holds that name, the class counts as failed.
			if (binding && scope->FindDeclaredClass(k_ClassOrder[i]) == binding)
				s.m_Classes[i] = binding;
		}
		if (!s.m_Classes[i])
		{
			ok = false;
			if (error)
				error->Format("class '%s' of module '%s' could not be installed", k_ClassOrder[i],
					kToolUtils2ModuleName);
		}
	}
	return ok;
}

class CSchemaRegistration_toolutils2 final : public CSchemaRegistrationNode
{
public:
	// Phases must come in rising order: 0 fills the type table that the describe functions receive
	// in phase 2, and 1 installs the enumerations. Phase 3 marks the end, other numbers succeed
	// without effect, and a null schema system fails.
	bool Register(ISchemaSystem* schemaSystem, int phase, CBufferString* error) override
	{
		if (!schemaSystem)
			return false;
		ModuleState_t& s = State();
		std::lock_guard<std::recursive_mutex> lock(s.m_Mutex);
		CSchemaSystemTypeScope* scope = schemaSystem->GlobalTypeScope();
		switch (phase)
		{
		case 0:
			if (!s.m_bTypes)
				ResolveTypes(scope, s.m_Types);
			s.m_bTypes = true;
			return true;
		case 1:
			if (!s.m_bEnums)
				for (int32 i = 0; i < kEnumCount; ++i)
					s.m_Enums[i] = InstallEnum(EnumTable(i));
			s.m_bEnums = true;
			return true;
		case 2:
			return InstallClasses(scope, error);
		case 3:
			s.m_bComplete = true;
			return true;
		default:
			return true;
		}
	}
};
CSchemaRegistration_toolutils2 s_Registration;
} // namespace

// Appends the link, so the list keeps construction order. A name missing from k_ClassOrder is
// warned about but still linked: lookups by name find it, while InstallClasses passes it over. The
// description is kept by pointer and must outlive the link.
CToolUtils2ClassLink::CToolUtils2ClassLink(const ToolUtils2ClassDesc_t& desc) : m_pDesc(&desc)
{
	ModuleState_t& s = State();
	std::lock_guard<std::recursive_mutex> lock(s.m_Mutex);
	if (ClassIndex(desc.m_pszName) < 0)
		Warning("Schema class '%s' is not a class of module '%s'; it is not installed\n", desc.m_pszName,
			kToolUtils2ModuleName);
	if (s.m_pLastLink)
		s.m_pLastLink->m_pNext = this;
	else
		s.m_pLinks = this;
	s.m_pLastLink = this;
}

// The entries are filled in by phase 0; the reference itself stays valid and can be taken earlier.
const ToolUtils2TypeTable_t& GetToolUtils2TypeTable()
{
	return State().m_Types;
}

int32 GetToolUtils2ClassCount()
{
	return kClassCount;
}

const char* GetToolUtils2ClassName(int32 index)
{
	return index >= 0 && index < kClassCount ? k_ClassOrder[index] : nullptr;
}

const ToolUtils2ClassDesc_t* FindToolUtils2Class(const char* name)
{
	if (!name)
		return nullptr;
	// Finds a description whether or not the class has been installed. For a name linked twice the
	// earlier link wins.
	for (const CToolUtils2ClassLink* link = State().m_pLinks; link; link = link->m_pNext)
		if (std::strcmp(link->m_pDesc->m_pszName, name) == 0)
			return link->m_pDesc;
	return nullptr;
}

const ToolUtils2ClassDesc_t* FindToolUtils2Class(const SchemaClassBinding* binding)
{
	// Matches by class name, not by the identity of the binding.
	return binding ? FindToolUtils2Class(binding->m_pszName) : nullptr;
}

const SchemaClassBinding* FindToolUtils2ClassBinding(const char* name)
{
	// The result is null for an unknown or null name, and also for a known class that is not
	// installed yet.
	const int32 index = ClassIndex(name);
	return index >= 0 ? State().m_Classes[index] : nullptr;
}

int32 GetToolUtils2EnumCount()
{
	return kEnumCount;
}

const ToolEnumTable_t& GetToolUtils2Enum(int32 index)
{
	return EnumTable(index);
}

// Gives null for a known enumeration until phase 1 has installed it.
const SchemaEnumBinding* FindToolUtils2EnumBinding(const char* name)
{
	for (int32 i = 0; name && i < kEnumCount; ++i)
		if (std::strcmp(EnumTable(i).m_pszName, name) == 0)
			return State().m_Enums[i];
	return nullptr;
}

CSchemaRegistrationNode* GetToolUtils2SchemaRegistration()
{
	return &s_Registration;
}

// Searches the whole global scope, so classes outside this module can be created too. The caller
// owns the instance and hands it back through DestroyToolRecord with the same class's binding.
void* CreateToolRecordByClass(const char* className)
{
	const SchemaClassBinding* binding =
		className ? SchemaSystem()->GlobalTypeScope()->FindDeclaredClass(className) : nullptr;
	// Null also for a class whose alignment plain allocation cannot honour, or when memory runs out.
	return binding ? binding->TryCreateInstance() : nullptr;
}

void DestroyToolRecord(const SchemaClassBinding* binding, void* record)
{
	// The class's own allocation function disposes of the record through operation 3. Without a
	// binding or such a function nothing happens and the record stays with the caller.
	if (binding && binding->m_pfnAlloc)
		binding->m_pfnAlloc(3, record, nullptr);
}

// Makes a new type on every call, so callers should keep the result, as GetToolStringListType
// does. The operations must answer the requests LoadCollection makes: 6 with a count and 1 with an
// index.
const CSchemaType* MakeToolRecordListType(const CSchemaType* element, int32 size, int32 alignment,
	SchemaCollectionOpsFn ops)
{
	CSchemaType* t = new CSchemaType(); // lives with the descriptions, until the program ends
	t->m_nCategory = SCHEMA_TYPE_ATOMIC_COLLECTION;
	t->m_pszName = "CUtlVector";
	t->m_nSize = size;
	// Stored in one byte, so the alignment must stay below 256: 8 is kept as it is, but 256 would
	// become 0.
	t->m_nAlignment = uint8(alignment);
	t->m_pElementType = element;
	t->m_pfnCollectionOps = ops;
	return t;
}

const CSchemaType* GetToolStringListType()
{
	// The module's own list type, so that its element operations refuse indices outside the list like those of
	// the record lists.
	static const CSchemaType* s_pType = MakeToolRecordListType(GetSchemaBuiltinType(SCHEMA_BUILTIN_STRING),
		int32(sizeof(CUtlVector<CUtlString>)), int32(alignof(CUtlVector<CUtlString>)), &ToolRecordListOps<CUtlString>);
	return s_pType;
}

// Makes one type per enumeration on first request and returns the same pointer from then on. An
// unknown or null name gives null.
const CSchemaType* GetToolEnumType(const char* enumName)
{
	static const CSchemaType* s_Types[kEnumCount] = {};
	static std::mutex s_Mutex;
	for (int32 i = 0; enumName && i < kEnumCount; ++i)
	{
		if (std::strcmp(EnumTable(i).m_pszName, enumName) != 0)
			continue;
		// Covers both the test and the store, so two threads asking at once cannot create two
		// types for one enumeration.
		std::lock_guard<std::mutex> lock(s_Mutex);
		if (!s_Types[i])
		{
			CSchemaType* t = new CSchemaType(); // kept until the program ends
			t->m_nCategory = SCHEMA_TYPE_DECLARED_ENUM;
			t->m_nSize = 4;
			t->m_nAlignment = 4;
			// Storing a getter, not a binding, allows the type to be made before phase 1 has run.
			t->m_pfnEnum = k_EnumGetters[i];
			s_Types[i] = t;
		}
		return s_Types[i];
	}
	return nullptr;
}

const CSchemaType* DeclareToolAtomicType(const char* name, int32 size, int32 alignment)
{
	SchemaAtomicDecl_t decl;
	decl.m_pszName = name;
	decl.m_nSize = size;
	decl.m_nAlignment = alignment;
	return SchemaSystem()->GlobalTypeScope()->DeclareAtomicType(decl);
}
