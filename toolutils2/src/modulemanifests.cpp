/*
 * Describes a manifest record, and a module record holding a list of them, to the schema system,
 * and writes both as KV3 members. Static link objects pass on one descriptor per class, which
 * carries the functions for the binding, the defaults and saving. Defaults are produced with the
 * same save functions as real records, so a new member belongs in both the Describe and the Save
 * function of its class.
 */
#include <toolutils2/modulemanifests.h>

#include <toolutils2/toolrecordtransfer.h>
#include <toolutils2/toolschemaregistration.h>

#include "toolrecordfiles.h"

#include <keyvalues3/kv3transfercontext.h>

const int g_nToolUtils2ModuleManifestsFile = 0;

namespace
{
// The field names are plain strings repeated in SaveManifestInfo; nothing ties the two at compile
// time, so a rename has to touch both.
const SchemaClassBinding* DescribeManifest(const ToolUtils2TypeTable_t& types)
{
	using T = CManifestInfo;
	CToolClassBuilder<T, true> b("CManifestInfo", 0);
	b.AddField("m_Name", TOOL_SCHEMA_OFFSET(T, m_Name), types.m_pUtlString, {});
	b.AddField("m_Group", TOOL_SCHEMA_OFFSET(T, m_Group), types.m_pUtlString, {});
	b.AddField("m_Mod", TOOL_SCHEMA_OFFSET(T, m_Mod), types.m_pUtlString, {});
	b.AddField("m_SourceFile", TOOL_SCHEMA_OFFSET(T, m_SourceFile), types.m_pUtlString, {});
	b.AddField("m_nSourceLine", TOOL_SCHEMA_OFFSET(T, m_nSourceLine), types.m_pInt32, {});
	b.AddField("m_Resources", TOOL_SCHEMA_OFFSET(T, m_Resources), GetToolStringListType(), {});
	b.AddMetadata({SCHEMA_META("MGetKV3ClassDefaults", "CManifestInfo::GetKV3ClassDefaults")});
	return b.Finish();
}

// The type table goes unused because the only field is a record list, whose type is built from its
// element class; the parameter stays to fit the descriptor.
const SchemaClassBinding* DescribeModule(const ToolUtils2TypeTable_t&)
{
	using T = CModuleManifests;
	CToolClassBuilder<T, true> b("CModuleManifests", 0);
	b.AddField("m_Manifests", TOOL_SCHEMA_OFFSET(T, m_Manifests), ToolRecordListType<CManifestInfo>("CManifestInfo"),
		{});
	b.AddMetadata({SCHEMA_META("MGetKV3ClassDefaults", "CModuleManifests::GetKV3ClassDefaults")});
	return b.Finish();
}

// Turns a typed save function into one taking an untyped record. The cast checks nothing, so the
// record must really be a T.
template <class T, void (*Save)(const T&, CKV3TransferSaveContext*)>
void SaveRecord(CKV3TransferSaveContext* context, const void* record)
{
	Save(*static_cast<const T*>(record), context);
}

const ToolUtils2ClassDesc_t k_ManifestClass = {"CManifestInfo", &DescribeManifest, &CManifestInfo::GetKV3ClassDefaults,
	nullptr, &SaveRecord<CManifestInfo, &SaveManifestInfo>};
const ToolUtils2ClassDesc_t k_ModuleClass = {"CModuleManifests", &DescribeModule,
	&CModuleManifests::GetKV3ClassDefaults, nullptr, &SaveRecord<CModuleManifests, &SaveModuleManifests>};
// Defined after the descriptors because objects in one file are initialized in order of
// definition.
const CToolUtils2ClassLink s_ManifestLink(k_ManifestClass);
const CToolUtils2ClassLink s_ModuleLink(k_ModuleClass);
} // namespace

CModuleManifests::~CModuleManifests()
{
	// Removes manifests one at a time so that the last is destroyed first; Purge then releases the
	// emptied storage.
	while (m_Manifests.Count() > 0)
		m_Manifests.RemoveMultipleFromTail(1);
	m_Manifests.Purge();
}

const KV3TransferScope* CManifestInfo::GetKV3ClassDefaults()
{
	// The names record and context are supplied by the macro, not by this function.
	TOOL_CLASS_DEFAULTS(CManifestInfo, nullptr, SaveManifestInfo(record, context));
}

const KV3TransferScope* CModuleManifests::GetKV3ClassDefaults()
{
	TOOL_CLASS_DEFAULTS(CModuleManifests, nullptr, SaveModuleManifests(record, context));
}

void SaveManifestInfo(const CManifestInfo& record, CKV3TransferSaveContext* context)
{
	SaveToolMemberUtlString(context, "m_Name", record.m_Name);
	SaveToolMemberUtlString(context, "m_Group", record.m_Group);
	SaveToolMemberUtlString(context, "m_Mod", record.m_Mod);
	SaveToolMemberUtlString(context, "m_SourceFile", record.m_SourceFile);
	context->SaveMemberInt32(KV3MemberName_t("m_nSourceLine"), record.m_nSourceLine);
	SaveToolMemberStringVector(context, "m_Resources", record.m_Resources);
}

void SaveModuleManifests(const CModuleManifests& record, CKV3TransferSaveContext* context)
{
	// The lambda only swaps the arguments: the list helper passes the context first, the save
	// function takes it second.
	SaveToolRecordList(context, "m_Manifests", record.m_Manifests,
		[](CKV3TransferSaveContext* c, const CManifestInfo& manifest) { SaveManifestInfo(manifest, c); });
}

int64 ManifestInfoListOps(int32 operation, void* list, int32 a, int32 b)
{
	return ToolRecordListOps<CManifestInfo>(operation, list, a, b);
}
