// The data model's side of DMX files: the registries of encodings, formats and legacy formats, the header line, the
// buffer operations Serialize / Unserialize, the file operations SaveToFile / RestoreFromFile and the conversion of
// older files through the outside converter "rararizedo".
#pragma once

#include <datamodel/idmserializer.h>
#include <plinth0/utlvector.h>

#include <string>

class CDmxFileIO
{
public:
	// Registries: the first object of a name wins; names compare exactly.
	void AddSerializer(IDmSerializer* pSerializer);
	void AddLegacyUpdater(IDmLegacyUpdater* pUpdater);
	void AddFormatUpdater(IDmFormatUpdater* pUpdater);
	IDmSerializer* FindSerializer(const char* encoding) const;
	IDmLegacyUpdater* FindLegacyUpdater(const char* name) const;
	IDmFormatUpdater* FindFormatUpdater(const char* format) const;
	// Empties the serializer list (the data model's shut-down); the updater lists stay.
	void RemoveAllSerializers() { m_Serializers.RemoveAll(); }

	int GetEncodingCount() const { return m_Serializers.Count(); }
	const char* GetEncodingName(int index) const;
	int GetFormatCount() const { return m_FormatUpdaters.Count(); }
	const char* GetFormatName(int index) const;
	const char* GetFormatExtension(const char* format) const;
	const char* GetFormatDescription(const char* format) const;
	const char* GetDefaultEncoding(const char* format) const;
	bool IsEncodingBinary(const char* encoding) const;
	bool DoesEncodingStoreVersionInFile(const char* encoding) const;
	bool IsFormatVersionStoredByDefault(const char* format) const;
	static bool IsLegacyFormat(const char* formatName);

	// Buffers.
	bool Serialize(CUtlBuffer& buf, const char* encoding, const char* format, DmElementHandle_t hRoot,
		int formatVersion = -1, int encodingVersion = -1, const char* headerEncoding = nullptr);
	bool Unserialize(CUtlBuffer& buf, const char* encoding, const char* format, const char* encodingHint,
		const char* fileName, DmIdConflictMode_t idConflict, DmElementHandle_t* phRoot, int flags = 0);
	bool UpdateUnserializedElements(const char* formatName, int formatVersion, DmFileHandle_t file,
		DmIdConflictMode_t idConflict, CDmElement** ppRoot);

	// Files.
	bool SaveToFile(const char* fileName, const char* pathId, const char* encoding, const char* format,
		CDmElement* pRoot, int formatVersion = -1, int encodingVersion = -1, const char* headerEncoding = nullptr);
	DmFileHandle_t RestoreFromFile(const char* fileName, const char* pathId, const char* encodingHint,
		CDmElement** ppRoot, DmIdConflictMode_t idConflict = CR_DELETE_NEW, DmxHeader_t* pHeader = nullptr,
		int flags = 0);

	// Headers. The buffer's read position is back at 0 after IsDMXFormat, after the header after ReadDMXHeader.
	bool IsDMXFormat(CUtlBuffer& buf) const;
	bool ReadDMXHeader(CUtlBuffer& buf, char* formatOut, const char* extra, char* encodingOut, int size) const;
	bool IsFileFormatCurrent(const char* fileName, const char* pathId);
	// The header reader: false when neither the current nor a legacy header is at the buffer's start.
	static bool ReadHeader(CUtlBuffer& buf, DmxHeader_t* pHeader);

	// The converter program; empty: "rararizedo" in the executable's folder. Never looked up on PATH.
	void SetConverterPath(const char* path) { m_ConverterPath = path ? path : ""; }
	const std::string& GetConverterPath() const { return m_ConverterPath; }
	// How long a conversion may run before the converter is stopped and the read fails (ten minutes).
	static constexpr int DEFAULT_CONVERTER_TIME_LIMIT_MS = 10 * 60 * 1000;
	void SetConverterTimeLimit(int ms) { m_nConverterTimeLimitMs = ms > 0 ? ms : DEFAULT_CONVERTER_TIME_LIMIT_MS; }
	int GetConverterTimeLimit() const { return m_nConverterTimeLimitMs; }

private:
	// bConverted: the buffer is the converter's output, which is never sent to the converter again.
	bool UnserializeBuffer(CUtlBuffer& buf, const char* encoding, const char* format, const char* fileName,
		DmIdConflictMode_t idConflict, DmElementHandle_t* phRoot, int flags, bool bConverted);
	bool ConvertAndUnserialize(CUtlBuffer& buf, const DmxHeader_t& header, const char* convertFormat,
		const char* fileName, DmIdConflictMode_t idConflict, DmElementHandle_t* phRoot, int flags);
	std::string FindConverter() const;

	CUtlVector<IDmSerializer*> m_Serializers;
	CUtlVector<IDmLegacyUpdater*> m_LegacyUpdaters;
	CUtlVector<IDmFormatUpdater*> m_FormatUpdaters;
	std::string m_ConverterPath;
	int m_nConverterTimeLimitMs = DEFAULT_CONVERTER_TIME_LIMIT_MS;
};

extern CDmxFileIO* g_pDmxFileIO;

// A full path for a name under a path id: absolute names as they are, else the file system's path under the id,
// else the name joined to the current directory. Forward slashes. False when no path could be made.
bool GenerateDmxFullPath(const char* fileName, const char* pathId, std::string& out);

// A version of a DMX header line: an optional sign and digits, held at the ends of the int range, so that a version
// a file cannot mean never comes back as whatever the low bits of its number spell (4294967318 as 22).
int DmxHeaderVersion(const char* begin, const char* end);
