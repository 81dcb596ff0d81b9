// The "keyvalues" import encoding: a plain KeyValues text file read as an element graph, and written back. Keys with
// sub-keys become elements (nested ones listed in an element_array "subkeys"), keys with values become attributes.
// The file carries no DMX header; what it reads counts as format "dmx" version 1.
#pragma once

#include <datamodel/idmserializer.h>

#include <vector>

class CDmAttribute;
class CDmElement;
class CDmxFileIO;
class KeyValues;

class CDmSerializerKeyValues : public IDmSerializer
{
public:
	const char* GetName() const override { return "keyvalues"; }
	const char* GetDescription() const override { return "KeyValues"; }
	bool IsBinaryFormat() const override { return false; }
	bool StoresVersionInFile() const override { return false; }
	int GetCurrentVersion() const override { return 0; }
	bool Serialize(CUtlBuffer& buf, CDmElement* pRoot) override;
	bool Unserialize(CUtlBuffer& buf, const char* encodingName, int encodingVersion, const char* formatName,
		int formatVersion, DmFileHandle_t file, DmIdConflictMode_t idConflict, CDmElement** ppRoot,
		int flags) override;
	const char* GetImportedFormat() const override { return "dmx"; }
	int GetImportedVersion() const override { return 1; }

private:
	CDmElement* CreateReadElement(const char* typeName, const char* name);
	CDmElement* ReadElement(KeyValues* pKey, int depth);
	void SetAttributeFromKey(CDmElement* pElement, KeyValues* pKey);
	void WriteElementList(CUtlBuffer& buf, const CDmAttribute* pList);
	void WriteAttributes(CUtlBuffer& buf, const CDmElement* pElement);

	std::vector<DmElementHandle_t> m_Created;
	DmElementHandle_t m_hRoot = DMELEMENT_HANDLE_INVALID;
	DmFileHandle_t m_hFile = DMFILEID_INVALID;
	// Elements on the path of the current write: a graph that refers back up cannot be nested as text.
	std::vector<const CDmElement*> m_WritePath;
};

// Registers the one keyvalues encoding object with the DMX registries.
void InstallKeyValuesSerializer(CDmxFileIO& fileIO);
