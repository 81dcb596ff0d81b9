// Loading one member of the type file into a record made through the schema: any report of the load context
// (wrong kind of value, depth, failed allocation or a member's own report) discards the record.
#include <toolutils2/detailprops/detailproptypezdata.h>

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/resourcehandle.h>
#include <keyvalues3/resourceloadinterface.h>
#include <plinth0/logging.h>
#include <schemasystem/schemabinding.h>
#include <schemasystem/schemasystem.h>

#include <atomic>

namespace
{
const SchemaClassBinding* FindClass(const char* name)
{
	ISchemaSystem* schema = SchemaSystem();
	CSchemaSystemTypeScope* scope = schema ? schema->GlobalTypeScope() : nullptr;
	return scope ? scope->FindDeclaredClass(name) : nullptr;
}
} // namespace

CDetailPropType* CreateDetailPropTypeFromSchema(const char* className)
{
	// Looked up once for the process; two threads that race here only repeat the look-up.
	static std::atomic<const SchemaClassBinding*> s_pTypeClass{nullptr};
	const SchemaClassBinding* typeClass = s_pTypeClass.load(std::memory_order_acquire);
	if (!typeClass)
	{
		typeClass = FindClass("CDetailPropType");
		s_pTypeClass.store(typeClass, std::memory_order_release);
	}
	const SchemaClassBinding* binding = className ? FindClass(className) : typeClass;
	// A class that is not a detail-prop type would be used as one.
	if (!binding || !typeClass || !binding->IsDerivedFrom(typeClass) || !binding->AllowsAllocation())
		return nullptr;
	// Null rather than the fatal stop when the class cannot be made: the caller reports it.
	return static_cast<CDetailPropType*>(binding->TryCreateInstance());
}

CDetailPropType* CDetailPropTypeZData::LoadRecord(const KeyValues3& value, const ZDataRecordInitInfo_t& info)
{
	CKV3Transfer_AssertAlreadyLoadedResourceLoadInterface resourceLoad(m_pService,
		"Should have already been loaded via CZDataTypeManager::RegisterExtRefs");
	CKV3TransferLoadContext context;
	context.AddInterface(KV3TI_ResourceLoad, &resourceLoad);

	if (value.IsNull())
		return nullptr;
	CDetailPropType* record = CreateDetailPropTypeFromSchema();
	if (!record)
		ReportTransferError(&context, "Failed to allocate an instance of a class");
	else
	{
		context.PushValue(const_cast<KeyValues3*>(&value));
		if (context.CheckDepth())
			LoadDetailPropType(&context, record);
		context.PopValue();
	}
	if (!context.IsOk())
	{
		Warning("LoadKV3Object error: %s\n", context.GetErrorText().Get());
		// The reason alone names neither the type nor the file among those the manager holds.
		Warning("%s: detail-prop type \"%s\" is left out\n", FindFileOfMember(info.m_pszName, value), info.m_pszName);
		OnRecordLoadFailed(info.m_pszName, value, context.GetErrorText().Get());
		delete record;
		return nullptr;
	}
	return record;
}

const char* CDetailPropTypeZData::FindFileOfMember(const char* name, const KeyValues3& value) const
{
	for (ResourceHandle_t file : m_Files)
	{
		auto* root = const_cast<KeyValues3*>(m_pService ? m_pService->GetResourceKV3Data(file) : nullptr);
		if (root && root->FindMemberNoHint(KV3MemberName_t(name)) == &value)
			return GetResourceHandleName(file);
	}
	return kDetailPropTypesFileName;
}

DetailPropTypesManifestEntry_t& DetailPropTypesManifestEntry()
{
	static DetailPropTypesManifestEntry_t s_Entry;
	return s_Entry;
}
