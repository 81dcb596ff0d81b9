/*
 * Loads old particle files, works out a new file name for each system in them and either converts
 * the systems or only records the old and new names. ImportPCFFile goes over the definitions
 * twice: first it moves each into a data-model file of its own and reports the name pairs, then it
 * repoints the children, copies each definition and has the copy converted. The order matters,
 * since a callback that fills the remap table must have seen all names before child names are
 * looked up in it. ImportPCFFileToRemapTable stops after the first half. The import paths and the
 * blacklist are shared state that outlives a call.
 */
#include <pcf_to_quarn2/pcf_to_quarn2.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmattribute.h>
#include <datamodel/dmelement.h>
#include <datamodel/dmxfileio.h>
#include <keyvalues3/resourcename.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/nameremaptable.h>
#include <quarn1importlib/particlematerials.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <strings.h>
#include <unordered_set>
#include <vector>

namespace
{
// Blacklisted system names, lower-cased: a definition's name is found without walking the list.
std::unordered_set<std::string> s_Blacklist;

const Color kGreen(0, 255, 0, 255);

std::string Lower(std::string text)
{
	std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
	return text;
}

std::string OutputPath(const std::string& fileName)
{
	// The folder comes from the shared import paths, so those must be set up first. The name is
	// lower-cased but the folder is not: "Fire_01" becomes "fire_01.zpcf" in the folder as given.
	std::string folder = GetParticleImportPaths().m_szOutputFolder;
	if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
		folder += '/';
	return folder + Lower(fileName) + ".zpcf";
}

// The output path relative to the export root, as a resource name; false when it cannot be named.
bool MakeResourceName(const std::string& outputPath, std::string& out)
{
	// Slashes are unified and trailing ones dropped before comparing. With the root
	// "C:\game\content\" the path "C:/game/content/particles/fire.zpcf" leaves
	// "particles/fire.zpcf" for the fixup.
	std::string root = GetParticleImportPaths().m_szExportRoot;
	std::replace(root.begin(), root.end(), '\\', '/');
	std::string path = outputPath;
	std::replace(path.begin(), path.end(), '\\', '/');
	while (!root.empty() && root.back() == '/')
		root.pop_back();
	// The length test comes first so that the character behind the root can be read. That
	// character must be a slash, or the folder "content2" would pass as lying under the root
	// "content".
	if (root.empty() || path.size() <= root.size() + 1 || strncasecmp(path.c_str(), root.c_str(), root.size()) != 0 ||
	    path[root.size()] != '/')
		return false;
	CBufferString name(path.c_str() + root.size() + 1);
	// On failure the output string is left untouched.
	if (!FixupResourceName(name))
		return false;
	out = Lower(name.Get());
	return true;
}

std::string RawName(const CDmElement* definition)
{
	// A null definition and a nameless one both give an empty string, which callers treat as
	// having no name.
	return definition && definition->GetName() ? definition->GetName() : "";
}

std::string ReplacementName(const CDmElement* definition)
{
	const CDmAttribute* attribute = definition->FindAttribute("reference replacement definition");
	// An empty result means there is no replacement, so an attribute with empty text does not
	// cause a system to be skipped.
	if (!attribute || attribute->GetType() != AT_STRING || !attribute->GetStringValue())
		return std::string();
	return attribute->GetStringValue();
}

// The definitions of a loaded old file (empty when the root has none).
std::vector<CDmElement*> Definitions(CDmElement* root)
{
	std::vector<CDmElement*> out;
	const CDmAttribute* list = root ? root->FindAttribute("particleSystemDefinitions") : nullptr;
	if (!list || list->GetType() != AT_ELEMENT_ARRAY)
		return out;
	const CUtlVector<DmElementHandle_t>& handles = const_cast<CDmAttribute*>(list)->ArrayStorage<DmElementHandle_t>();
	// Handles that no longer resolve are dropped, so the elements returned are never null but may
	// be fewer than the handles. The order of the file is kept.
	for (int i = 0; i < handles.Count(); ++i)
		if (CDmElement* definition = g_pDataModel->GetElement(handles[i]))
			out.push_back(definition);
	return out;
}

// Moves a definition and what it reaches into a data-model file of its own. The walk stops at the file's other
// definitions (children reach them), which move into their own files on their turn: a walk through them moved a
// whole line of children once for every system of the line.
DmFileHandle_t MoveIntoFile(CDmElement* definition, const std::string& outputPath,
                            const std::unordered_set<uint32>& definitionsOfFile)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId(outputPath.c_str());
	// Nothing has been moved at this point, so the definition stays in its old data-model file.
	if (file == DMFILEID_INVALID)
		return file;
	g_pDataModel->MarkFileLoaded(file);
	std::vector<CDmElement*> pending{definition};
	std::unordered_set<uint32> seen{uint32(definition->GetHandle())};
	while (!pending.empty())
	{
		CDmElement* element = pending.back();
		pending.pop_back();
		// TD_NONE moves just this element; the loop itself reaches the rest. An element shared by
		// several definitions ends up in the file of the last one that reaches it.
		element->SetFileId(file, TD_NONE);
		element->ForEachReference(TD_ALL, [&](CDmAttribute*, int, DmElementHandle_t handle) {
			CDmElement* reached = g_pDataModel->GetElement(handle);
			// The insertion succeeds only the first time a handle is met, so shared elements are
			// queued once and circular references come to an end.
			if (reached && !definitionsOfFile.count(uint32(handle)) && seen.insert(uint32(handle)).second)
				pending.push_back(reached);
		});
	}
	return file;
}

std::unordered_set<uint32> HandlesOf(const std::vector<CDmElement*>& definitions)
{
	std::unordered_set<uint32> handles;
	for (const CDmElement* definition : definitions)
		handles.insert(uint32(definition->GetHandle()));
	return handles;
}

void Unload(std::vector<DmFileHandle_t>& files, DmFileHandle_t oldFile)
{
	for (DmFileHandle_t file : files)
		if (file != oldFile)
			g_pDataModel->RemoveFileId(file);
	g_pDataModel->RemoveFileId(oldFile);
}

// The record of an old file's paths, or a report naming the file when one of them does not fit the record.
bool SetUpPaths(ParticleImportPaths_t& paths, const char* oldPath, const char* exportRoot)
{
	if (SetupPCFImportPaths(paths, oldPath, exportRoot))
		return true;
	ReportParticleImportWarningF("ERROR: The paths of particle file '%s' are longer than %d characters; it is not "
	                             "converted.\n",
	                             CDisplayPath(oldPath ? oldPath : "").Get(), PARTICLE_PATH_SIZE - 1);
	return false;
}

DmFileHandle_t LoadOldFile(const char* oldPath, CDmElement** root)
{
	*root = nullptr;
	const DmFileHandle_t file = g_pDmxFileIO ? g_pDmxFileIO->RestoreFromFile(oldPath, nullptr, nullptr, root)
	                                         : DMFILEID_INVALID;
	// Success needs both a file id and a root element. A file that loaded without a root is
	// removed right here, so callers have something to release only when they get a valid id.
	if (file == DMFILEID_INVALID || !*root)
	{
		if (file != DMFILEID_INVALID)
			g_pDataModel->RemoveFileId(file);
		Warning("WARNING: Encountered an error reading file \"%s\"!\n", CDisplayPath(oldPath).Get());
		return DMFILEID_INVALID;
	}
	return file;
}

// Writes the new resource name of each child into the entry's own name, which is where
// ImportChildren reads it. It changes the loaded elements themselves, so it has to run before the
// definition is copied.
void RepointChildren(CDmElement* definition, const std::string& fileName)
{
	CDmAttribute* children = definition->FindAttribute("children");
	if (!children || children->GetType() != AT_ELEMENT_ARRAY)
		return;
	const CUtlVector<DmElementHandle_t>& handles = children->ArrayStorage<DmElementHandle_t>();
	for (int j = 0; j < handles.Count(); ++j)
	{
		CDmElement* entry = g_pDataModel->GetElement(handles[j]);
		CDmAttribute* name = entry ? entry->FindAttribute("name") : nullptr;
		CDmAttribute* child = entry ? entry->FindAttribute("child") : nullptr;
		// An entry without either attribute is reported and skipped; the remaining children are
		// still handled.
		if (!name || !child)
		{
			Warning("WARNING: Invalid child or attr for child %d of %s\n", j,
			        CDisplayText(RawName(definition).c_str()).Get());
			continue;
		}
		// The conversion of this system reads only the entry's name: a copy that followed the child element would
		// copy the child's whole line of descendants, for every system of the line.
		child->AddFlag(FATTRIB_NEVERCOPY);
		char found[PARTICLE_PATH_SIZE] = {};
		const char* context = GetParticleImportPaths().m_szRemapContext;
		if (CDmElement* target = child->GetValueElement())
		{
			if (IsVerbose())
				Msg("\tChild %d = %s (%s)\n", j, CDisplayText(RawName(target).c_str()).Get(),
				    CDisplayText(MakeParticleSystemFileName(RawName(target).c_str()).c_str()).Get());
			// The name of the child element is looked up, not that of the entry. When the table
			// does not know it, the entry keeps its old name and the problem is reported.
			if (NameRemapTable_LookupParticleSystem(context, "zpcf", RawName(target).c_str(), found, sizeof(found)))
				entry->SetName(found);
			else
				ReportParticleImportWarningF("ERROR: unable to find quarn 2 name for system %s. Run importer with "
				                             "-rebuildparticleremaptable.\n",
				                             CDisplayText(fileName.c_str()).Get());
			continue;
		}
		// Without a child element the entry's own name is the only lead. If the lookup fails here
		// the name stays as it is, without a report.
		const std::string own = RawName(entry);
		if (own.empty())
			entry->SetName("");
		else if (NameRemapTable_LookupParticleSystem(context, "zpcf", own.c_str(), found, sizeof(found)))
			entry->SetName(found);
	}
}
} // namespace

// Letters and digits are kept in lower case, and each run of other characters becomes a single
// underscore: "Fire -- Big 01" gives "fire_big_01" and "!!!" gives "_". Different names can
// therefore meet in one file name, as "fire-1" and "fire 1" do. A null name gives an empty string.
std::string MakeParticleSystemFileName(const char* rawName)
{
	std::string out;
	bool inRun = false;
	for (const char* p = rawName ? rawName : ""; *p; ++p)
	{
		const unsigned char c = static_cast<unsigned char>(*p);
		if (std::isalpha(c) || std::isdigit(c))
		{
			out += char(std::tolower(c));
			inRun = false;
		}
		else if (!inRun)
		{
			out += '_';
			inRun = true;
		}
	}
	return out;
}

void AddParticleRemapEntry(const char* oldName, const char* newResourceName)
{
	AddRemapEntry("zpcf", oldName, newResourceName, false);
}

void AddBlacklistedParticleSystem(const char* name)
{
	// The system's own name is stored, not its file name form, so "Fire 1" does not cover
	// "fire_1". Lower-casing here and in the lookup makes the match independent of case.
	if (name)
		s_Blacklist.insert(Lower(name));
}

bool IsParticleSystemBlacklisted(const char* name)
{
	return name && !s_Blacklist.empty() && s_Blacklist.count(Lower(name)) != 0;
}

void ClearBlacklistedParticleSystems()
{
	s_Blacklist.clear();
}

int AddReferenceReplacementRecord(std::vector<ParticleReplacementRecord_t>& records, const char* newResourceName,
                                  const char* oldName, const char* replacementName)
{
	records.push_back({newResourceName ? newResourceName : "", oldName ? oldName : "",
	                   replacementName ? replacementName : ""});
	// The index of the record just added. Null names are stored as empty strings.
	return int(records.size()) - 1;
}

// Returns true when no system failed. Skipped systems don't count as failures, and neither does a
// filter that matches nothing.
bool ImportPCFFile(const char* oldPath, const char* exportRoot, const char* systemFilter, char* outPath,
                   int outPathSize, PcfRemapCallback_t remap, PcfImportResult_t* result)
{
	PcfImportResult_t local;
	// The counts and lists are added to and never reset, so a caller should pass a fresh result:
	// failed systems left from an earlier call would make this one return false as well.
	PcfImportResult_t& outcome = result ? *result : local;
	ParticleImportPaths_t& paths = GetParticleImportPaths();
	if (!SetUpPaths(paths, oldPath, exportRoot))
		return false;
	SetParticleExportRoot(paths.m_szExportRoot);
	CDmElement* root = nullptr;
	const DmFileHandle_t oldFile = LoadOldFile(oldPath, &root);
	if (oldFile == DMFILEID_INVALID)
		return false;

	if (g_pFullFileSystem)
		g_pFullFileSystem->CreateDirHierarchy(paths.m_szOutputFolder, nullptr);
	LoggingSystem_Log(LOG_PARTICLEIMPORT, LS_MESSAGE, "* Importing ");
	LoggingSystem_Log(LOG_PARTICLEIMPORT, LS_MESSAGE, kGreen, "%s\n", CDisplayText(paths.m_szOldFilePath).Get());
	LoggingSystem_Log(LOG_PARTICLEIMPORT, LS_MESSAGE, "* Into folder ");
	LoggingSystem_Log(LOG_PARTICLEIMPORT, LS_MESSAGE, kGreen, "%s\n", CDisplayText(paths.m_szOutputFolder).Get());

	const std::vector<CDmElement*> definitions = Definitions(root);
	const std::unordered_set<uint32> definitionHandles = HandlesOf(definitions);
	std::vector<DmFileHandle_t> files;
	std::map<std::string, std::string> outputs; // output path -> the first raw name written there
	// The filter is deliberately absent from this pass: the callback has to learn the names of the
	// other systems too, because a filtered system may have them as children.
	for (CDmElement* definition : definitions)
	{
		const std::string raw = RawName(definition);
		const std::string fileName = raw.empty() ? "_error_" : MakeParticleSystemFileName(raw.c_str());
		const std::string outputPath = OutputPath(fileName);
		// Done before the skip tests, because the walks from other definitions stop at this one
		// and would leave it in the old file.
		files.push_back(MoveIntoFile(definition, outputPath, definitionHandles));
		if (IsParticleSystemBlacklisted(raw.c_str()))
		{
			Warning("Skipping blacklisted particle system %s\n", CDisplayText(raw.c_str()).Get());
			continue;
		}
		if (!ReplacementName(definition).empty())
			continue;
		std::string resource;
		if (!MakeResourceName(outputPath, resource))
		{
			// Cuts as many characters as the export root has, to show a shorter path; the minimum
			// keeps the pointer from running past the end.
			Warning("Skipping particle system %s. Unable to fixup resource name.\n",
			        CDisplayText(outputPath.c_str() + std::min(outputPath.size(), std::strlen(paths.m_szExportRoot)))
			            .Get());
			continue;
		}
		if (remap)
			remap(raw.c_str(), resource.c_str());
	}

	for (CDmElement* definition : definitions)
	{
		const std::string raw = RawName(definition);
		// Compared with the old system name, ignoring case, and not with the new file name. A null
		// filter lets all systems through.
		if (systemFilter && strcasecmp(raw.c_str(), systemFilter) != 0)
			continue;
		const std::string fileName = raw.empty() ? "_error_" : MakeParticleSystemFileName(raw.c_str());
		if (IsParticleSystemBlacklisted(raw.c_str()))
		{
			Warning("Skipping blacklisted particle system %s\n", CDisplayText(raw.c_str()).Get());
			++outcome.m_nSkipped;
			continue;
		}
		const std::string replacement = ReplacementName(definition);
		if (!replacement.empty())
		{
			Log_Msg(LOG_PARTICLEIMPORT,
			        "Skipping particle system %s because it has a reference replacement definition '%s'\n",
			        CDisplayText(raw.c_str()).Get(), CDisplayText(replacement.c_str()).Get());
			++outcome.m_nSkipped;
			continue;
		}
		const std::string outputPath = OutputPath(fileName);
		// Each system that gets this far overwrites the buffer, so without a filter it ends with
		// the last path. A path that is too long is cut to fit, with its terminator.
		if (outPath && outPathSize > 0)
			std::snprintf(outPath, size_t(outPathSize), "%s", outputPath.c_str());
		std::string resource;
		if (!MakeResourceName(outputPath, resource))
		{
			Warning("Skipping particle system %s. Unable to fixup resource name.\n", CDisplayText(raw.c_str()).Get());
			++outcome.m_nSkipped;
			continue;
		}
		// The map keeps the first name for a path, so a third system with the same path is again
		// reported against the first. The clash is only a warning; the conversion goes on and the
		// file is written again.
		const auto [earlier, first] = outputs.emplace(outputPath, raw);
		if (!first)
			ReportParticleImportWarningF("WARNING: Particle systems '%s' and '%s' of '%s' are both written to '%s'; "
			                             "the later one replaces the earlier.\n",
			                             CDisplayText(earlier->second.c_str()).Get(), CDisplayText(raw.c_str()).Get(),
			                             CDisplayText(paths.m_szOldFilePath).Get(),
			                             CDisplayText(outputPath.c_str()).Get());
		if (IsVerbose())
		{
			Msg("%s\n%s\n", std::string(69, '=').c_str(), std::string(69, '=').c_str());
			Warning("  \t%s to %s\n", CDisplayText(fileName.c_str()).Get(), CDisplayText(outputPath.c_str()).Get());
		}
		LoggingSystem_Log(LOG_PARTICLEIMPORT, LS_MESSAGE, " * Importing Particle System Definition: ");
		LoggingSystem_Log(LOG_PARTICLEIMPORT, LS_MESSAGE, kGreen, "%s\n", CDisplayText(fileName.c_str()).Get());
		if (IsVerbose())
			Msg("%s\n", std::string(69, '-').c_str());
		// Must come before the copy, which then carries the new child names and leaves out the
		// child elements flagged here.
		RepointChildren(definition, fileName);

		CDmElement* copy = definition->Copy(TD_DEEP);
		// A copy that could not be made is treated like a failed save, so the system appears in
		// the final report.
		const ParticleSystemWriteResult_t written =
		    copy ? ImportOneParticleSystemDefinition(outputPath.c_str(), copy) : PARTICLE_SYSTEM_SAVE_FAILED;
		if (written == PARTICLE_SYSTEM_WRITTEN)
		{
			++outcome.m_nWritten;
			outcome.m_OutputPaths.push_back(outputPath);
		}
		else if (written == PARTICLE_SYSTEM_SKIPPED_TOOLS_ONLY)
			++outcome.m_nSkipped;
		else
			outcome.m_FailedSystems.push_back(raw);
		if (IsVerbose())
			Msg("\n\n\n");
	}
	if (IsVerbose())
		Msg("\n");
	// The definitions must not be used after this; the loop below needs only the names stored in
	// the result.
	Unload(files, oldFile);

	for (const std::string& failed : outcome.m_FailedSystems)
		ReportParticleImportWarningF("ERROR: Particle system '%s' of '%s' was not written.\n",
		                             CDisplayText(failed.c_str()).Get(), CDisplayText(paths.m_szOldFilePath).Get());
	return outcome.m_FailedSystems.empty();
}

void ImportPCFFileToRemapTable(const char* oldPath, const char* exportRoot,
                               std::vector<ParticleReplacementRecord_t>& records, PcfRemapCallback_t remap)
{
	// There is no return value, so a path that does not fit or a file that can't be read shows
	// only in the log, and the records stay as they were.
	if (!SetUpPaths(GetParticleImportPaths(), oldPath, exportRoot))
		return;
	CDmElement* root = nullptr;
	const DmFileHandle_t oldFile = LoadOldFile(oldPath, &root);
	if (oldFile == DMFILEID_INVALID)
		return;
	const std::vector<CDmElement*> definitions = Definitions(root);
	const std::unordered_set<uint32> definitionHandles = HandlesOf(definitions);
	std::vector<DmFileHandle_t> files;
	for (CDmElement* definition : definitions)
	{
		const std::string raw = RawName(definition);
		const std::string outputPath = OutputPath(MakeParticleSystemFileName(raw.c_str()));
		files.push_back(MoveIntoFile(definition, outputPath, definitionHandles));
		std::string resource;
		MakeResourceName(outputPath, resource);
		const std::string replacement = ReplacementName(definition);
		// A system with a replacement gets a record and is still passed to the callback, unlike in
		// ImportPCFFile, which leaves such systems out.
		if (!replacement.empty())
			AddReferenceReplacementRecord(records, resource.c_str(), raw.c_str(), replacement.c_str());
		if (remap)
		{
			if (IsVerbose())
				Log_Msg(LOG_PARTICLEIMPORT, " ImportPCFFileToRemapTable: adding map %s to %s\n",
				        CDisplayText(raw.c_str()).Get(), CDisplayText(resource.c_str()).Get());
			remap(raw.c_str(), resource.c_str());
		}
	}
	Unload(files, oldFile);
}

bool ListParticleSystems(const char* oldPath, std::vector<ParticleSystemSummary_t>& out)
{
	CDmElement* root = nullptr;
	const DmFileHandle_t oldFile = LoadOldFile(oldPath, &root);
	if (oldFile == DMFILEID_INVALID)
		return false;
	// Neither the import paths nor separate data-model files are needed just to read names, so
	// only the old file has to be removed afterwards. The summaries are appended to whatever the
	// list already holds, and a material that is missing or not a string is given as empty.
	for (CDmElement* definition : Definitions(root))
	{
		const CDmAttribute* material = definition->FindAttribute("material");
		out.push_back({RawName(definition), material && material->GetType() == AT_STRING && material->GetStringValue()
		                                        ? material->GetStringValue()
		                                        : ""});
	}
	g_pDataModel->RemoveFileId(oldFile);
	return true;
}
