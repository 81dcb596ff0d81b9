#include <pcf_to_quarn2/pcf_to_quarn2.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmattribute.h>
#include <datamodel/dmelement.h>
#include <keyvalues3/keyvalues3.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/particlematerials.h>

#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace
{
// The render-operator material conversion writes a renderer's visibility inputs through this. The sub-table's
// _class is the schema class its members come from, so a loader resolves it like every other sub-table.
void ImportVisibilityInputs(CDmElement* definition, CDmElement* oldOperator, KeyValues3* newOperator)
{
	ImportPathParameters(definition, oldOperator, newOperator, "VisibilityInputs", "CParticleVisibilityInputs",
	                     ParticleVisibilityInputTable);
}

// The two warnings of an operator that is dropped because nothing converts it.
void ReportUnconvertedOperator(const char* typeName, const char* name, const char* functionName)
{
	ReportParticleImportWarningF("WARNING: Failed to convert element %s '%s' - cannot find corresponding "
	                             "'functionName' name '%s' or custom importer\n",
	                             typeName, CDisplayText(name).Get(), CDisplayText(functionName).Get());
	ReportParticleImportWarningF(
	    "WARNING: Failed to convert element %s '%s' - cannot find corresponding name or custom importer\n", typeName,
	    CDisplayText(name).Get());
	++GetParticleConversionCounts().m_nOperatorsDropped;
}
} // namespace

void FixupLockToSavedSequentialPath(const char* className, KeyValues3* table, const char* pathMember)
{
	if (!className || strcasecmp(className, "C_OP_LockToSavedSequentialPath") != 0)
		return;
	KeyValues3* sub = table->FindMemberNoHint(pathMember);
	if (!sub || !sub->IsTable())
	{
		sub = table->FindOrCreateMember(pathMember);
		sub->SetToEmptyTable();
		SetParticleClassName(sub, "CPathParameters");
	}
	if (!sub->FindMemberNoHint("m_nEndControlPointNumber"))
		sub->SetMemberInt("m_nEndControlPointNumber", 1, KV3_SUBTYPE_INT32);
}

bool ImportOperator(KeyValues3* table, CDmElement* definition, CDmElement* oldOperator, const char* listName,
                    const char* definitionPath)
{
	// A list entry whose element is gone (an id the file never defines) converts to nothing, but says so like any
	// other operator that cannot be converted.
	if (!oldOperator)
	{
		ReportUnconvertedOperator("", "", "");
		return false;
	}
	const CDmAttribute* function = oldOperator->FindAttribute("functionName");
	const std::string functionName =
	    function && function->GetType() == AT_STRING && function->GetStringValue() ? function->GetStringValue() : "";
	if (IsVerbose())
		Log_Msg(LOG_PARTICLEIMPORT, "Importing function '%s'\n", CDisplayText(functionName.c_str()).Get());

	if (ParticleCustomImporter_t importer = FindCustomImporter(functionName.c_str()))
	{
		// The renderers' material conversion writes visibility inputs through the attribute conversion of this
		// library; an operator converted on its own gets them as one of a list does.
		SetRenderOpVisibilityImporter(ImportVisibilityInputs);
		if (IsVerbose())
			Log_Msg(LOG_PARTICLEIMPORT, "(using custom importer)\n");
		table->SetToEmptyTable();
		const bool converted = importer(table, definition, oldOperator, definitionPath);
		++(converted ? GetParticleConversionCounts().m_nOperatorsConverted
		             : GetParticleConversionCounts().m_nOperatorsDropped);
		return converted;
	}

	const ParticleLookupRow_t* row = FindParticleLookupRow(ParticleOperatorLookupTable, listName, functionName.c_str());
	if (!row)
		row = FindParticleLookupRow(ParticleOperatorLookupTable, listName, oldOperator->GetName());
	if (!row)
	{
		ReportUnconvertedOperator(oldOperator->GetTypeString(), oldOperator->GetName(), functionName.c_str());
		return false;
	}
	if (IsVerbose())
		Log_Msg(LOG_PARTICLEIMPORT, "(using simple importer)\n");
	table->SetToEmptyTable();
	SetParticleClassName(table, row->m_pszNew);
	ImportElementAttributes(oldOperator, table);

	if (const ParticleLookupRow_t* owner = FindParticleLookupRow(ParticlePathParametersOwnerTable, nullptr, row->m_pszNew))
	{
		ImportPathParameters(definition, oldOperator, table, owner->m_pszNew, "CPathParameters",
		                     ParticlePathParameterTable);
		FixupLockToSavedSequentialPath(row->m_pszNew, table, owner->m_pszNew);
	}
	++GetParticleConversionCounts().m_nOperatorsConverted;
	return true;
}

void ImportOperatorList(CDmElement* definition, KeyValues3* root, const char* member, const char* listName,
                        const char* definitionPath)
{
	KeyValues3* list = root->FindOrCreateMember(member);
	const CDmAttribute* old = definition->FindAttribute(listName);
	if (!old || old->GetType() != AT_ELEMENT_ARRAY)
		return;
	const CUtlVector<DmElementHandle_t>& handles = const_cast<CDmAttribute*>(old)->ArrayStorage<DmElementHandle_t>();
	const int count = handles.Count();
	list->SetArrayElementCount(count);
	// Converted from the last down; the dropped operators then leave in one pass that keeps the survivors' order (a
	// removal per dropped operator would shift the rest of a long list each time).
	std::vector<bool> converted(size_t(count), false);
	for (int i = count - 1; i >= 0; --i)
	{
		CDmElement* oldOperator = g_pDataModel->GetElement(handles[i]);
		converted[size_t(i)] =
		    ImportOperator(list->GetArrayElement(i), definition, oldOperator, listName, definitionPath);
	}
	int kept = 0;
	for (int i = 0; i < count; ++i)
		if (converted[size_t(i)])
			list->SwapArrayElements(kept++, i);
	list->RemoveArrayElements(kept, count - kept);
}
