// Particle conversion: old particle files (DMX, "pcf") into new particle system files (KeyValues3 text, "zpcf63"),
// the particle name remap entries, and the lookup tables that pair old operator and setting names with new ones.
#pragma once

#include <plinth0/platform.h>

#include <string>
#include <vector>

class CDmElement;
class CDmAttribute;
class KeyValues3;

// ---- Lookup tables ----

// Four texts; nullptr is an absent text ("no owner" in the fourth column).
struct ParticleLookupRow_t
{
	const char* m_pszType;    // operator table: class
	const char* m_pszOldName; // old operator or attribute name (pathowner: operator class)
	const char* m_pszNew;     // new class or member
	const char* m_pszOwner;   // operator table: category; attribute table: owner class
};

struct ParticleLookupTable_t
{
	const ParticleLookupRow_t* m_pRows;
	int32 m_nRowCount;
	bool m_bCaseSensitive; // how the old-name column compares
};

extern const ParticleLookupTable_t ParticleOperatorLookupTable;
extern const ParticleLookupTable_t ParticleAttributeLookupTable;
extern const ParticleLookupTable_t ParticleVisibilityInputTable;
extern const ParticleLookupTable_t ParticlePathParameterTable;
extern const ParticleLookupTable_t ParticlePathParametersOwnerTable;
// A table of the importer's start-up registrations that no conversion step reads: registered without rows.
extern const ParticleLookupTable_t ParticleUnreadLookupTable;

// The six table descriptors in registration order: operators, attributes, the unread table, visibility inputs,
// path parameters, path-parameter owners.
constexpr int PARTICLE_LOOKUP_TABLE_COUNT = 6;
const ParticleLookupTable_t* const* GetParticleLookupTableDescriptors();

// First row whose fourth column equals owner exactly (nullptr matches only an absent one) and whose old name equals
// oldName under the table's comparison; nullptr when none.
const ParticleLookupRow_t* FindParticleLookupRow(const ParticleLookupTable_t& table, const char* owner,
                                                 const char* oldName);
// First row with the given owner whose new member equals member (owner and member case-insensitive, absent owners
// never match): the model-reference test.
const ParticleLookupRow_t* FindParticleLookupRowByMember(const ParticleLookupTable_t& table, const char* owner,
                                                         const char* member);

// ---- Conversion context ----

constexpr int PARTICLE_PATH_SIZE = 260;

struct ParticleImportPaths_t
{
	char m_szOldFilePath[PARTICLE_PATH_SIZE];
	char m_szRelativeName[PARTICLE_PATH_SIZE];
	char m_szOutputFolder[PARTICLE_PATH_SIZE];
	char m_szLowerCasePath[PARTICLE_PATH_SIZE];
	char m_szGameFolder[PARTICLE_PATH_SIZE];
	char m_szModFolder[PARTICLE_PATH_SIZE];
	char m_szContentRoot[PARTICLE_PATH_SIZE];
	char m_szContentModFolder[PARTICLE_PATH_SIZE];
	char m_szModMaterialsFolder[PARTICLE_PATH_SIZE];
	char m_szContentMaterialSourcesFolder[PARTICLE_PATH_SIZE];
	char m_szExportRoot[PARTICLE_PATH_SIZE];
	char m_szExportMaterialsFolder[PARTICLE_PATH_SIZE];
	char m_szExportParticlesFolder[PARTICLE_PATH_SIZE];
	char m_szRemapContext[PARTICLE_PATH_SIZE];
};

// The process-wide record that every conversion step reads.
ParticleImportPaths_t& GetParticleImportPaths();
// False when a path of the record would be longer than PARTICLE_PATH_SIZE - 1 characters (the record then holds cut
// texts, and nothing may be converted with it).
bool SetupPCFImportPaths(ParticleImportPaths_t& paths, const char* oldPath, const char* exportRoot);
// Sets the table's _class (string subtype).
void SetParticleClassName(KeyValues3* table, const char* className);

// What the conversion did in this process: attribute settings converted and dropped, operators converted and
// dropped, systems written. Reset with ResetParticleConversionCounts.
struct ParticleConversionCounts_t
{
	int m_nSettingsConverted = 0;
	int m_nSettingsDropped = 0;
	int m_nOperatorsConverted = 0;
	int m_nOperatorsDropped = 0;
	int m_nSystemsWritten = 0;
};
ParticleConversionCounts_t& GetParticleConversionCounts();
void ResetParticleConversionCounts();

// ---- Attribute conversion ----

void ImportElementAttributes(CDmElement* element, KeyValues3* table);
void ImportElementAsClass(KeyValues3* value, CDmElement* element, const char* className);
std::string ConvertModelReference(const char* oldModel);
void ImportAttribute(CDmElement* element, CDmAttribute* attribute, KeyValues3* table, const char* className);
void ImportAttributeValue(CDmElement* element, CDmAttribute* attribute, KeyValues3* table, const char* member);
void ImportPathParameters(CDmElement* definition, CDmElement* oldOperator, KeyValues3* table, const char* pathMember,
                          const char* className, const ParticleLookupTable_t& pathTable);

// ---- Operators ----

void ImportOperatorList(CDmElement* definition, KeyValues3* root, const char* member, const char* listName,
                        const char* definitionPath);
// False: the operator cannot be converted and is dropped.
bool ImportOperator(KeyValues3* table, CDmElement* definition, CDmElement* oldOperator, const char* listName,
                    const char* definitionPath);
void FixupLockToSavedSequentialPath(const char* className, KeyValues3* table, const char* pathMember);

using ParticleCustomImporter_t = bool (*)(KeyValues3* table, CDmElement* definition, CDmElement* oldOperator,
                                          const char* definitionPath);
struct ParticleCustomImporterRow_t
{
	const char* m_pszFunctionName;
	ParticleCustomImporter_t m_pImporter;
};
constexpr int PARTICLE_CUSTOM_IMPORTER_COUNT = 17;
extern const ParticleCustomImporterRow_t CustomImporterTable[PARTICLE_CUSTOM_IMPORTER_COUNT];
ParticleCustomImporter_t FindCustomImporter(const char* functionName);

// ---- Systems and files ----

enum ParticleSystemWriteResult_t
{
	PARTICLE_SYSTEM_WRITTEN = 0,
	PARTICLE_SYSTEM_SKIPPED_TOOLS_ONLY, // "load in tools only": skipped for a reason of its own
	PARTICLE_SYSTEM_NOT_UNDER_EXPORT,   // the output path is not under EXPORT_CONTENT
	PARTICLE_SYSTEM_SAVE_FAILED,        // the tree could not be saved as text
	PARTICLE_SYSTEM_WRITE_FAILED,       // the file could not be written
};

// Converts one definition element and writes it to outputPath.
ParticleSystemWriteResult_t ImportOneParticleSystemDefinition(const char* outputPath, CDmElement* definition);
void ImportChildren(CDmElement* definition, KeyValues3* root, const char* definitionPath);
void ImportFallback(CDmElement* definition, KeyValues3* root, const char* definitionPath);
void ImportLowViolence(CDmElement* definition, KeyValues3* root, const char* definitionPath);
void FixupResourceReferences(KeyValues3* value);

// A definition's file name: letters lower-cased, digits kept, every run of anything else one '_'.
std::string MakeParticleSystemFileName(const char* rawName);

using PcfRemapCallback_t = void (*)(const char* oldName, const char* newResourceName);
// The callback both converters pass: a "zpcf" entry of the name remap table, saved later.
void AddParticleRemapEntry(const char* oldName, const char* newResourceName);

// What one file conversion did. A due system is one that passed the filter, the blacklist and the replacement test.
struct PcfImportResult_t
{
	int m_nWritten = 0;
	int m_nSkipped = 0;
	std::vector<std::string> m_FailedSystems; // raw names of due systems that were not written
	std::vector<std::string> m_OutputPaths;   // output path of every written system
};

// True when the file was read and every due system was written or skipped for a reason of its own; false names
// the systems that were not (warning) or reports the unreadable file.
bool ImportPCFFile(const char* oldPath, const char* exportRoot, const char* systemFilter, char* outPath,
                   int outPathSize, PcfRemapCallback_t remap, PcfImportResult_t* result = nullptr);

struct ParticleReplacementRecord_t
{
	std::string m_NewResourceName;
	std::string m_OldName;
	std::string m_ReplacementName;
};
void ImportPCFFileToRemapTable(const char* oldPath, const char* exportRoot,
                               std::vector<ParticleReplacementRecord_t>& records, PcfRemapCallback_t remap);
int AddReferenceReplacementRecord(std::vector<ParticleReplacementRecord_t>& records, const char* newResourceName,
                                  const char* oldName, const char* replacementName);

// Raw names of an old file's definitions, and the "material" of each (empty when it has none); false when the file
// cannot be read.
struct ParticleSystemSummary_t
{
	std::string m_Name;
	std::string m_Material;
};
bool ListParticleSystems(const char* oldPath, std::vector<ParticleSystemSummary_t>& out);

void AddBlacklistedParticleSystem(const char* name);
bool IsParticleSystemBlacklisted(const char* name);
void ClearBlacklistedParticleSystems();

// Logs once per run that no game data of the particle system classes exists, so systems are written unimprinted.
void NoteParticleSystemsUnimprinted();
void ResetParticleConversionState();
