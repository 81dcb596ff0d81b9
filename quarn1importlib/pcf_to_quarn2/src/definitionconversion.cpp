/*
 * Converts one old particle system definition from a data-model element into a KeyValues3 table
 * and saves that as a text file. ImportOneParticleSystemDefinition fills the table with the
 * definition's own attributes, its operator lists, its children and its two system references,
 * passes it through a binary save and load, repairs the resource names and writes the result.
 * Fallback and low-violence names are resolved through the remap table here, but child names are
 * taken as they stand in the entries, so they must have been renamed beforehand. Nothing goes to
 * disk until both saves have succeeded.
 */
#include <pcf_to_quarn2/pcf_to_quarn2.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmattribute.h>
#include <datamodel/dmelement.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/resourcename.h>
#include <p4lib/p4file.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/nameremaptable.h>
#include <quarn1importlib/p4funcs.h>
#include <quarn1importlib/particlematerials.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace
{
KV3ID_t MakeFormat(const char* name, const char* guid)
{
	KV3ID_t id{name, {}};
	// The result of the parse is not looked at, so the guid has to be a well-formed literal.
	KV3ParseGuid(guid, int(std::strlen(guid)), id.m_Guid);
	return id;
}

const KV3ID_t& FormatZpcf1()
{
	// Built on the first call and shared afterwards, so the guid is parsed once and the returned
	// reference stays valid.
	static const KV3ID_t s_Format = MakeFormat("zpcf1", "d47d07e6-072c-49cb-9718-5bfd8d6c3d21");
	return s_Format;
}

const KV3ID_t& FormatZpcf63()
{
	static const KV3ID_t s_Format = MakeFormat("zpcf63", "a6e6a69e-52d3-4527-8b9c-ff3bb91aca3e");
	return s_Format;
}

// Looks an old system name up in the remap table; empty when it is not there.
std::string LookupSystem(const char* oldName)
{
	// The remap context comes from the shared import paths, so those must describe the old file
	// that is being converted at the moment.
	char found[PARTICLE_PATH_SIZE] = {};
	if (!NameRemapTable_LookupParticleSystem(GetParticleImportPaths().m_szRemapContext, "zpcf", oldName, found,
	                                         sizeof(found)))
		return std::string();
	return found;
}

std::string StringAttribute(const CDmElement* element, const char* name, bool* present = nullptr)
{
	const CDmAttribute* attribute = element->FindAttribute(name);
	// A string attribute counts as present even when its text is empty. That lets
	// ImportSystemReference tell an empty name from a missing attribute.
	const bool isString = attribute && attribute->GetType() == AT_STRING;
	if (present)
		*present = isString;
	return isString && attribute->GetStringValue() ? attribute->GetStringValue() : "";
}

std::string Lower(std::string text)
{
	// The parameter is an unsigned char because std::tolower is undefined for negative values,
	// which a plain char can hold for bytes above 127.
	std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
	return text;
}

// A fallback or low-violence reference: the new name of the old system, never the definition itself.
void ImportSystemReference(CDmElement* definition, KeyValues3* root, const char* definitionPath, const char* attribute,
                           const char* member, const char* verboseFormat, const char* circularFormat)
{
	// The member is created up front and always written at the end. It holds an empty string when
	// the attribute is missing, the name is empty, the remap table does not know it, or the system
	// names itself.
	KeyValues3* value = root->FindOrCreateMember(member);
	bool present = false;
	const std::string oldName = StringAttribute(definition, attribute, &present);
	std::string found;
	if (present)
	{
		if (IsVerbose())
			Msg(verboseFormat, CDisplayText(oldName.c_str()).Get());
		if (!oldName.empty())
			found = LookupSystem(oldName.c_str());
		// Both sides have to be resource paths relative to the export root for this to match,
		// which is why the caller passes the relative path and not the full one.
		if (!found.empty() && strcasecmp(found.c_str(), definitionPath) == 0)
		{
			ReportParticleImportWarningF(circularFormat, CDisplayText(definitionPath).Get());
			found.clear();
		}
	}
	value->SetString(found.c_str(), KV3_SUBTYPE_STRING);
}

// A number for the sleep-time rule: bool, integers, doubles and number strings; none for anything else.
bool ReadNumber(const KeyValues3* value, double& out)
{
	switch (value->GetType())
	{
	case KV3_TYPE_BOOL:
		out = value->GetBool() ? 1.0 : 0.0;
		return true;
	case KV3_TYPE_INT:
	case KV3_TYPE_UINT:
	case KV3_TYPE_DOUBLE:
		out = value->GetDouble();
		return true;
	case KV3_TYPE_STRING:
		// Text that is not a number reads as 0 and still counts as a number, while "nan" gives
		// NaN. The sleep-time rule raises both to its minimum.
		out = std::strtof(value->GetString(), nullptr);
		return true;
	default:
		return false;
	}
}
} // namespace

void ImportChildren(CDmElement* definition, KeyValues3* root, const char* definitionPath)
{
	// Created before the checks, so a definition without children still gets the member.
	KeyValues3* children = root->FindOrCreateMember("m_Children");
	const CDmAttribute* old = definition->FindAttribute("children");
	if (!old || old->GetType() != AT_ELEMENT_ARRAY)
		return;
	// The cast is needed only to reach the array storage; the handles are just read.
	const CUtlVector<DmElementHandle_t>& handles = const_cast<CDmAttribute*>(old)->ArrayStorage<DmElementHandle_t>();
	// One slot is made for each old entry, usable or not, so positions match the old list. An
	// entry that can't be resolved remains a table holding only its class name.
	children->SetArrayElementCount(handles.Count());
	for (int i = 0; i < handles.Count(); ++i)
	{
		KeyValues3* child = children->GetArrayElement(i);
		child->SetToEmptyTable();
		SetParticleClassName(child, "ParticleChildrenInfo_t");
		CDmElement* entry = g_pDataModel->GetElement(handles[i]);
		if (!entry)
			continue;
		ImportElementAttributes(entry, child);
		// The reference is the entry's own name, not the name of the child element behind it.
		// RepointChildren has to have put the new resource path there before.
		const std::string path = Lower(entry->GetName() ? entry->GetName() : "");
		if (IsVerbose())
			Msg("setting child path to %s\n", CDisplayText(path.c_str()).Get());
		if (strcasecmp(path.c_str(), definitionPath) == 0)
		{
			ReportParticleImportWarningF("ImportChildren! WARNING! Circular particle dependency found! %s\n",
			                             CDisplayText(definitionPath).Get());
			// A system that lists itself keeps its slot and the settings imported above, but its
			// m_ChildRef is not set here.
			continue;
		}
		child->SetMemberString("m_ChildRef", path.c_str(), KV3_SUBTYPE_STRING);
	}
}

// Both format strings handed on must take exactly one string argument.
void ImportFallback(CDmElement* definition, KeyValues3* root, const char* definitionPath)
{
	ImportSystemReference(definition, root, definitionPath, "fallback replacement definition", "m_hFallback",
	                      "oldfallback name = %s\n", "ImportFallback! WARNING! Circular particle dependency found! %s\n");
}

void ImportLowViolence(CDmElement* definition, KeyValues3* root, const char* definitionPath)
{
	ImportSystemReference(definition, root, definitionPath, "low violence definition", "m_hLowViolenceDef",
	                      "old low violence definition name = %s\n",
	                      "ImportLowViolence! WARNING! Circular particle dependency found! %s\n");
}

// Walks the whole tree, going down through arrays and tables. A null value is accepted and ends
// the walk there.
void FixupResourceReferences(KeyValues3* value)
{
	if (!value)
		return;
	// Only non-empty strings tagged as resources are touched; plain strings stay as they are even
	// if they look like paths, such as the child references written above.
	if (value->IsString() && value->GetSubType() == KV3_SUBTYPE_RESOURCE && *value->GetString())
	{
		// The fixup works on a copy, so a name it rejects stays unchanged in the table and is
		// reported in that form.
		CBufferString name(value->GetString());
		if (FixupResourceName(name))
			value->SetString(name.Get(), KV3_SUBTYPE_RESOURCE);
		else
			ReportParticleImportWarningF("WARNING: Bad resource reference \"%s\"!\n",
			                             CDisplayText(value->GetString()).Get());
	}
	if (value->IsArray())
		for (int i = 0; i < value->GetArrayElementCount(); ++i)
			FixupResourceReferences(value->GetArrayElement(i));
	else if (value->IsTable())
		for (int i = 0; i < value->GetMemberCount(); ++i)
			FixupResourceReferences(value->GetMember(i));
}

ParticleSystemWriteResult_t ImportOneParticleSystemDefinition(const char* outputPath, CDmElement* definition)
{
	// A missing flag counts as false, so only definitions that carry it are left out.
	if (definition->GetValue<bool>("load in tools only", false))
	{
		Log_Warning(LOG_PARTICLEIMPORT, "Skipping import of tools only particle system \"%s\"\n",
		            CDisplayText(outputPath).Get());
		return PARTICLE_SYSTEM_SKIPPED_TOOLS_ONLY;
	}
	CBufferString relative;
	// The later directory and file calls rely on this test of the file system pointer. The
	// relative path is needed as well, since self-references are recognised by it.
	if (!g_pFullFileSystem || !g_pFullFileSystem->FullPathToRelativePathEx(outputPath, "EXPORT_CONTENT", relative))
	{
		ReportParticleImportWarningF("ERROR: Particle system \"%s\" would be written to \"%s\", which is not under "
		                             "EXPORT_CONTENT; it is not converted.\n",
		                             CDisplayText(definition->GetName()).Get(), CDisplayText(outputPath).Get());
		return PARTICLE_SYSTEM_NOT_UNDER_EXPORT;
	}
	std::string definitionPath = relative.Get();
	std::replace(definitionPath.begin(), definitionPath.end(), '\\', '/');

	KeyValues3 root(KV3_TYPE_TABLE);
	SetParticleClassName(&root, "CParticleSystemDefinition");
	root.SetMemberBool("m_bShouldHitboxesFallbackToRenderBounds", false);
	ImportElementAttributes(definition, &root);
	// Each pair holds the old attribute name first and the new member name second; the call below
	// passes them the other way round.
	static const char* const s_Lists[][2] = {{"renderers", "m_Renderers"},     {"operators", "m_Operators"},
	                                         {"initializers", "m_Initializers"}, {"emitters", "m_Emitters"},
	                                         {"forces", "m_ForceGenerators"},    {"constraints", "m_Constraints"}};
	for (const auto& list : s_Lists)
		ImportOperatorList(definition, &root, list[1], list[0], definitionPath.c_str());
	ImportChildren(definition, &root, definitionPath.c_str());
	ImportFallback(definition, &root, definitionPath.c_str());
	ImportLowViolence(definition, &root, definitionPath.c_str());

	const char* modName = GetQuarn2ModName();
	if (modName && strcasestr(modName, "orra"))
		if (KeyValues3* sleep = root.FindMemberNoHint("m_flNoDrawTimeToGoToSleep"))
		{
			// Stays 0 when the value can't be read, and the member becomes 2 in any case. A time
			// of 1.5 is raised to 2, while 3 is left as it is, and a definition without the member
			// does not get one.
			double seconds = 0.0;
			// NaN is no number either: a plain "below 2" would let it through.
			if (!ReadNumber(sleep, seconds) || !(seconds >= 2.0))
				sleep->SetDouble(2.0, KV3_SUBTYPE_FLOAT32);
		}

	// Through the binary "zpcf1" form and back, where format updates would run.
	CUtlString error;
	CUtlBuffer binary;
	KeyValues3 reloaded(KV3_TYPE_NULL);
	if (!SaveKV3(g_KV3Encoding_Binary, FormatZpcf1(), &root, &error, &binary) ||
	    !LoadKV3(&reloaded, &error, binary.Base(), binary.TellPut(), outputPath))
	{
		ReportParticleImportWarningF("%s - Error writing kv3 data: \"%s\"\n", CDisplayText(outputPath).Get(),
		                             CDisplayText(error.Get()).Get());
		return PARTICLE_SYSTEM_SAVE_FAILED;
	}
	if (IsVerbose())
		Msg("Writing file \"%s\"\n", CDisplayText(outputPath).Get());
	NoteParticleSystemsUnimprinted();
	// Applied to the reloaded table, because that is the one written out; changes to the first
	// table would no longer reach the file.
	FixupResourceReferences(&reloaded);

	CUtlBuffer text;
	if (!SaveKV3(g_KV3Encoding_Text, FormatZpcf63(), &reloaded, &error, &text))
	{
		ReportParticleImportWarningF("%s - Error writing kv3 data: \"%s\"\n", CDisplayText(outputPath).Get(),
		                             CDisplayText(error.Get()).Get());
		return PARTICLE_SYSTEM_SAVE_FAILED;
	}

	CP4File file(outputPath);
	// The status decides on two steps: 2 opens the file for edit before the write, since Perforce
	// normally keeps files read-only until then, and anything other than 1 or 2 is added after the
	// write. A failed write returns before the add.
	const int status = file.GetStatus();
	if (status == 2)
		file.OpenForEdit();
	std::string folder = outputPath;
	const size_t slash = folder.find_last_of("/\\");
	if (slash != std::string::npos)
		g_pFullFileSystem->CreateDirHierarchy(folder.substr(0, slash).c_str(), nullptr);
	if (!g_pFullFileSystem->WriteFile(outputPath, nullptr, text))
	{
		ReportParticleImportWarningF("WARNING: Failed to save file '%s' - could not write file.\n",
		                             CDisplayText(outputPath).Get());
		return PARTICLE_SYSTEM_WRITE_FAILED;
	}
	CheckIfIdenticalFileIsHigherInPath(outputPath);
	// A new file goes to the depot only once it exists.
	if (status != 1 && status != 2)
		file.OpenForAdd();
	++GetParticleConversionCounts().m_nSystemsWritten;
	return PARTICLE_SYSTEM_WRITTEN;
}
